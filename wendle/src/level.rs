//! Verbosity levels and level filters.
//!
//! Levels are ordered by severity: `TRACE < DEBUG < INFO < WARN < ERROR`. A [`LevelFilter`]
//! names the least severe level it lets through, or lets nothing through ([`LevelFilter::OFF`]).

use core::fmt;
use core::str::FromStr;

/// How important a span or an event is.
///
/// The five levels are associated constants; any expression of type `Level`, such as a
/// constant of your own, serves wherever the macros expect a level.
///
/// Levels compare by severity, so `Level::TRACE` is the smallest and `Level::ERROR` the largest.
///
/// ```
/// use wendle::Level;
///
/// const VERBOSE: Level = Level::TRACE;
/// assert!(VERBOSE < Level::DEBUG);
/// assert!(Level::ERROR > Level::WARN);
/// assert_eq!(Level::INFO.to_string(), "INFO");
/// assert_eq!("warn".parse::<Level>(), Ok(Level::WARN));
/// ```
#[derive(Clone, Copy, PartialEq, Eq, PartialOrd, Ord, Hash)]
pub struct Level(u8);

impl Level {
    /// The most verbose level: fine-grained detail.
    pub const TRACE: Level = Level(0);
    /// Information useful while debugging.
    pub const DEBUG: Level = Level(1);
    /// Ordinary progress information; the default level of an instrumented function.
    pub const INFO: Level = Level(2);
    /// Something unexpected that the program recovered from.
    pub const WARN: Level = Level(3);
    /// A failure.
    pub const ERROR: Level = Level(4);

    /// All five levels, from the least to the most severe.
    ///
    /// ```
    /// assert_eq!(wendle::Level::ALL.len(), 5);
    /// assert_eq!(wendle::Level::ALL[0], wendle::Level::TRACE);
    /// ```
    pub const ALL: [Level; 5] = [Level::TRACE, Level::DEBUG, Level::INFO, Level::WARN, Level::ERROR];

    /// The level's name in upper case: `"TRACE"` to `"ERROR"`.
    ///
    /// ```
    /// assert_eq!(wendle::Level::DEBUG.as_str(), "DEBUG");
    /// ```
    pub const fn as_str(self) -> &'static str {
        match self.0 {
            0 => "TRACE",
            1 => "DEBUG",
            2 => "INFO",
            3 => "WARN",
            _ => "ERROR",
        }
    }

    /// The severity rank, 0 for `TRACE` to 4 for `ERROR`.
    pub(crate) const fn rank(self) -> u8 {
        self.0
    }
}

impl fmt::Display for Level {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.pad(self.as_str())
    }
}

impl fmt::Debug for Level {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "Level::{}", self.as_str())
    }
}

/// The error of parsing a [`Level`] or a [`LevelFilter`] from text.
///
/// ```
/// assert!("loud".parse::<wendle::Level>().is_err());
/// ```
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct ParseLevelError(String);

impl fmt::Display for ParseLevelError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(
            f,
            "unknown level `{}`, expected one of `trace`, `debug`, `info`, `warn`, `error`, `off` or a number 1-5",
            self.0
        )
    }
}

impl std::error::Error for ParseLevelError {}

impl FromStr for Level {
    type Err = ParseLevelError;

    /// Reads a level name, ignoring ASCII case, or a number from 1 (`TRACE`) to 5 (`ERROR`).
    fn from_str(s: &str) -> Result<Self, Self::Err> {
        let t = s.trim();
        let found = match t {
            "1" => Some(Level::TRACE),
            "2" => Some(Level::DEBUG),
            "3" => Some(Level::INFO),
            "4" => Some(Level::WARN),
            "5" => Some(Level::ERROR),
            _ => Level::ALL.into_iter().find(|l| l.as_str().eq_ignore_ascii_case(t)),
        };
        found.ok_or_else(|| ParseLevelError(s.to_owned()))
    }
}

/// A threshold: the least severe [`Level`] that is let through, or nothing at all.
///
/// ```
/// use wendle::{Level, LevelFilter};
///
/// let filter = LevelFilter::from(Level::INFO);
/// assert!(filter.allows(Level::WARN));
/// assert!(!filter.allows(Level::DEBUG));
/// assert!(!LevelFilter::OFF.allows(Level::ERROR));
/// assert_eq!("debug".parse::<LevelFilter>(), Ok(LevelFilter::DEBUG));
/// ```
#[derive(Clone, Copy, PartialEq, Eq, Hash)]
pub struct LevelFilter(u8);

impl LevelFilter {
    /// Lets every level through.
    pub const TRACE: LevelFilter = LevelFilter(0);
    /// Lets `DEBUG` and more severe levels through.
    pub const DEBUG: LevelFilter = LevelFilter(1);
    /// Lets `INFO` and more severe levels through.
    pub const INFO: LevelFilter = LevelFilter(2);
    /// Lets `WARN` and `ERROR` through.
    pub const WARN: LevelFilter = LevelFilter(3);
    /// Lets only `ERROR` through.
    pub const ERROR: LevelFilter = LevelFilter(4);
    /// Lets nothing through.
    pub const OFF: LevelFilter = LevelFilter(5);

    /// Whether a span or event of `level` passes this filter.
    ///
    /// ```
    /// assert!(wendle::LevelFilter::TRACE.allows(wendle::Level::TRACE));
    /// ```
    #[inline]
    pub const fn allows(self, level: Level) -> bool {
        level.rank() >= self.0
    }

    /// The least severe level let through, `None` for [`LevelFilter::OFF`].
    ///
    /// ```
    /// use wendle::{Level, LevelFilter};
    /// assert_eq!(LevelFilter::WARN.min_level(), Some(Level::WARN));
    /// assert_eq!(LevelFilter::OFF.min_level(), None);
    /// ```
    pub const fn min_level(self) -> Option<Level> {
        if self.0 < 5 {
            Some(Level(self.0))
        } else {
            None
        }
    }

    pub(crate) const fn rank(self) -> u8 {
        self.0
    }

    /// The filter of a rank, 0 (`TRACE`) to 5 (`OFF`); higher ranks are `OFF`.
    #[cfg_attr(not(feature = "log"), allow(dead_code))]
    pub(crate) const fn from_rank(rank: u8) -> LevelFilter {
        LevelFilter(if rank > 5 { 5 } else { rank })
    }
}

impl From<Level> for LevelFilter {
    fn from(level: Level) -> Self {
        LevelFilter(level.rank())
    }
}

impl fmt::Display for LevelFilter {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self.min_level() {
            Some(level) => f.pad(level.as_str()),
            None => f.pad("OFF"),
        }
    }
}

impl fmt::Debug for LevelFilter {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "LevelFilter::{self}")
    }
}

impl FromStr for LevelFilter {
    type Err = ParseLevelError;

    /// Reads what [`Level`] reads, and also `off` (or `0`).
    fn from_str(s: &str) -> Result<Self, Self::Err> {
        let t = s.trim();
        if t.eq_ignore_ascii_case("off") || t == "0" {
            return Ok(LevelFilter::OFF);
        }
        t.parse::<Level>().map(LevelFilter::from).map_err(|_| ParseLevelError(s.to_owned()))
    }
}
