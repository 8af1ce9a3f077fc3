//! Level filters by target: what `WENDLE_LEVEL` says.
//!
//! A [`Filter`] is read from a comma-separated list of directives:
//!
//! - a bare level (`trace`, `debug`, `info`, `warn`, `error`, `off`, any letter case) sets the
//!   level of every target that no other directive names; `info` when none is given;
//! - `target=level` sets the level of that target and of every target under it, by `::` path:
//!   `my_app::db=trace` covers `my_app::db` and `my_app::db::pool`, not `my_app::dbx`.
//!
//! The longest matching target wins; of two directives for the same target, or two bare
//! levels, the later wins. Blank directives (a trailing comma) are skipped. A directive that
//! does not read is left out and reported (see [`Filter::parse`]); the others still apply.
//!
//! ```
//! use wendle::filter::Filter;
//! use wendle::LevelFilter;
//!
//! let filter: Filter = "warn,my_app=info,my_app::db=trace,my_app::db::noisy=off".parse().unwrap();
//! assert_eq!(filter.level_for("other"), LevelFilter::WARN);
//! assert_eq!(filter.level_for("my_app::http"), LevelFilter::INFO);
//! assert_eq!(filter.level_for("my_app::db::pool"), LevelFilter::TRACE);
//! assert_eq!(filter.level_for("my_app::dbx"), LevelFilter::INFO);
//! assert_eq!(filter.level_for("my_app::db::noisy"), LevelFilter::OFF);
//! assert_eq!(filter.max_level(), LevelFilter::TRACE);
//! ```

use crate::level::{Level, LevelFilter};
use core::fmt;
use core::str::FromStr;

/// A default level and levels for targets, as read from directives.
///
/// ```
/// use wendle::filter::Filter;
/// use wendle::{Level, LevelFilter};
///
/// let filter = Filter::new(LevelFilter::INFO).with_target("net", LevelFilter::DEBUG);
/// assert!(filter.allows("net::tcp", Level::DEBUG));
/// assert!(!filter.allows("db", Level::DEBUG));
/// assert_eq!(filter.to_string(), "info,net=debug");
/// ```
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Filter {
    default: LevelFilter,
    /// Longest target first, so the first match is the longest.
    targets: Vec<(String, LevelFilter)>,
}

impl Default for Filter {
    /// `info` for every target.
    fn default() -> Self {
        Filter::new(LevelFilter::INFO)
    }
}

impl From<LevelFilter> for Filter {
    fn from(default: LevelFilter) -> Self {
        Filter::new(default)
    }
}

/// A directive that did not read: the directive and what was expected.
///
/// ```
/// let (_, errors) = wendle::filter::Filter::parse("info,db=loud");
/// assert_eq!(errors[0].directive(), "db=loud");
/// assert_eq!(
///     errors[0].to_string(),
///     "`db=loud`: expected a level after `=` (`trace`, `debug`, `info`, `warn`, `error` or `off`)"
/// );
/// ```
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct DirectiveError {
    directive: String,
    expected: &'static str,
}

impl DirectiveError {
    /// The directive as written, without surrounding blanks.
    pub fn directive(&self) -> &str {
        &self.directive
    }
}

impl fmt::Display for DirectiveError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "`{}`: expected {}", self.directive, self.expected)
    }
}

impl std::error::Error for DirectiveError {}

const EXPECTED_DIRECTIVE: &str = "a level (`trace`, `debug`, `info`, `warn`, `error` or `off`) or `target=level`";
const EXPECTED_LEVEL: &str = "a level after `=` (`trace`, `debug`, `info`, `warn`, `error` or `off`)";

/// directive: level | target `=` level
fn directive(text: &str) -> Result<Directive<'_>, &'static str> {
    let Some((target, level)) = text.split_once('=') else {
        return text.parse().map(Directive::Default).map_err(|_| EXPECTED_DIRECTIVE);
    };
    let (target, level) = (target.trim(), level.trim());
    if target.is_empty() {
        return Err("a target before `=`");
    }
    if target.contains(char::is_whitespace) {
        return Err("a target without blanks before `=`");
    }
    if level.contains('=') {
        return Err("one `=` between the target and the level");
    }
    level.parse().map(|level| Directive::Target(target, level)).map_err(|_| EXPECTED_LEVEL)
}

enum Directive<'a> {
    Default(LevelFilter),
    Target(&'a str, LevelFilter),
}

impl Filter {
    /// `default` for every target.
    pub fn new(default: LevelFilter) -> Self {
        Filter { default, targets: Vec::new() }
    }

    /// The same filter, with `level` for `target` and every target under it.
    pub fn with_target(mut self, target: impl Into<String>, level: LevelFilter) -> Self {
        self.set_target(target.into(), level);
        self
    }

    fn set_target(&mut self, target: String, level: LevelFilter) {
        match self.targets.iter_mut().find(|(t, _)| *t == target) {
            Some((_, old)) => *old = level,
            None => {
                let at = self.targets.partition_point(|(t, _)| t.len() >= target.len());
                self.targets.insert(at, (target, level));
            }
        }
    }

    /// Reads the directives of `text`, leaving out those that do not read; gives the filter and
    /// an error for each directive left out, in the order written.
    ///
    /// ```
    /// use wendle::filter::Filter;
    /// use wendle::LevelFilter;
    ///
    /// let (filter, errors) = Filter::parse("debug, app=tarce, =info, db=warn,");
    /// assert_eq!(filter, Filter::new(LevelFilter::DEBUG).with_target("db", LevelFilter::WARN));
    /// let bad: Vec<_> = errors.iter().map(|e| e.directive()).collect();
    /// assert_eq!(bad, ["app=tarce", "=info"]);
    /// ```
    pub fn parse(text: &str) -> (Filter, Vec<DirectiveError>) {
        let mut filter = Filter::default();
        let mut errors = Vec::new();
        for text in text.split(',').map(str::trim).filter(|d| !d.is_empty()) {
            match directive(text) {
                Ok(Directive::Default(level)) => filter.default = level,
                Ok(Directive::Target(target, level)) => filter.set_target(target.to_owned(), level),
                Err(expected) => errors.push(DirectiveError { directive: text.to_owned(), expected }),
            }
        }
        (filter, errors)
    }

    /// Reads the environment variable `var` (`WENDLE_LEVEL` for [`fmt::init`](crate::fmt::init))
    /// and writes one line on stderr for each directive that does not read, naming the variable,
    /// the directive and what was expected. Unset or not Unicode: `info` for every target.
    ///
    /// ```
    /// let filter = wendle::filter::Filter::from_env("WENDLE_DOC_UNSET_VARIABLE");
    /// assert_eq!(filter, wendle::filter::Filter::default());
    /// ```
    pub fn from_env(var: &str) -> Filter {
        let Ok(text) = std::env::var(var) else { return Filter::default() };
        let (filter, errors) = Filter::parse(&text);
        for error in errors {
            eprintln!("wendle: {var}: ignoring {error}");
        }
        filter
    }

    /// The level for `target`: that of the longest directive target that is `target` or a `::`
    /// path above it, else the default.
    pub fn level_for(&self, target: &str) -> LevelFilter {
        let covers = |t: &str| target.strip_prefix(t).is_some_and(|rest| rest.is_empty() || rest.starts_with("::"));
        self.targets.iter().find(|(t, _)| covers(t)).map_or(self.default, |(_, level)| *level)
    }

    /// Whether a span or event of `level` and `target` passes.
    pub fn allows(&self, target: &str, level: Level) -> bool {
        self.level_for(target).allows(level)
    }

    /// The least severe level any target lets through.
    pub fn max_level(&self) -> LevelFilter {
        self.targets.iter().map(|(_, l)| *l).fold(self.default, |a, b| if b.rank() < a.rank() { b } else { a })
    }
}

/// Reads every directive or fails on the first that does not read; [`Filter::parse`] keeps
/// going instead.
///
/// ```
/// use wendle::filter::Filter;
/// assert!("info,app=debug".parse::<Filter>().is_ok());
/// assert_eq!("info,app:debug".parse::<Filter>().unwrap_err().directive(), "app:debug");
/// ```
impl FromStr for Filter {
    type Err = DirectiveError;

    fn from_str(text: &str) -> Result<Self, Self::Err> {
        let (filter, mut errors) = Filter::parse(text);
        if errors.is_empty() {
            Ok(filter)
        } else {
            Err(errors.swap_remove(0))
        }
    }
}

/// The directives that read back as this filter: the default level, then the targets.
impl fmt::Display for Filter {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "{}", self.default.to_string().to_ascii_lowercase())?;
        for (target, level) in self.targets.iter().rev() {
            write!(f, ",{target}={}", level.to_string().to_ascii_lowercase())?;
        }
        Ok(())
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn the_longest_target_wins_whatever_the_order() {
        let a: Filter = "a::b::c=trace,a=warn,a::b=error".parse().unwrap();
        let b: Filter = "a::b=error,a::b::c=trace,a=warn".parse().unwrap();
        assert_eq!(a, b);
        assert_eq!(a.level_for("a::b::c::d"), LevelFilter::TRACE);
        assert_eq!(a.level_for("a::b::x"), LevelFilter::ERROR);
        assert_eq!(a.level_for("a"), LevelFilter::WARN);
        assert_eq!(a.level_for("ab"), LevelFilter::INFO);
    }

    #[test]
    fn text_reads_back() {
        for text in ["info", "off,a=trace", "warn,a=error,a::b=debug"] {
            assert_eq!(text.parse::<Filter>().unwrap().to_string(), text);
        }
    }

    #[test]
    fn directives_as_users_write_them() {
        // (text, level for "app::db", level for "other", directives reported)
        let cases: &[(&str, LevelFilter, LevelFilter, &[&str])] = &[
            ("", LevelFilter::INFO, LevelFilter::INFO, &[]),
            ("debug", LevelFilter::DEBUG, LevelFilter::DEBUG, &[]),
            ("DEBUG", LevelFilter::DEBUG, LevelFilter::DEBUG, &[]),
            ("app=trace", LevelFilter::TRACE, LevelFilter::INFO, &[]),
            (" app = trace , warn ", LevelFilter::TRACE, LevelFilter::WARN, &[]),
            ("off,app::db=error", LevelFilter::ERROR, LevelFilter::OFF, &[]),
            ("app=debug,app=warn", LevelFilter::WARN, LevelFilter::INFO, &[]),
            ("info,,app=debug,", LevelFilter::DEBUG, LevelFilter::INFO, &[]),
            ("app::db=5", LevelFilter::ERROR, LevelFilter::INFO, &[]),
            // typos: reported, the rest applies
            ("inof", LevelFilter::INFO, LevelFilter::INFO, &["inof"]),
            ("warn,app=tarce", LevelFilter::WARN, LevelFilter::WARN, &["app=tarce"]),
            ("app:debug,error", LevelFilter::ERROR, LevelFilter::ERROR, &["app:debug"]),
            ("=debug", LevelFilter::INFO, LevelFilter::INFO, &["=debug"]),
            ("app=", LevelFilter::INFO, LevelFilter::INFO, &["app="]),
            ("app==debug", LevelFilter::INFO, LevelFilter::INFO, &["app==debug"]),
            ("app=debug=x", LevelFilter::INFO, LevelFilter::INFO, &["app=debug=x"]),
            ("my app=debug", LevelFilter::INFO, LevelFilter::INFO, &["my app=debug"]),
        ];
        for &(text, db, other, reported) in cases {
            let (filter, errors) = Filter::parse(text);
            assert_eq!(filter.level_for("app::db"), db, "{text:?}");
            assert_eq!(filter.level_for("other"), other, "{text:?}");
            let got: Vec<_> = errors.iter().map(|e| e.directive()).collect();
            assert_eq!(got, reported, "{text:?}");
        }
    }

    #[test]
    fn every_error_names_the_directive_and_what_was_expected() {
        let (_, errors) = Filter::parse("inof,=debug,app=,app=debug=x,my app=info");
        let texts: Vec<_> = errors.iter().map(ToString::to_string).collect();
        assert_eq!(
            texts,
            [
                "`inof`: expected a level (`trace`, `debug`, `info`, `warn`, `error` or `off`) or `target=level`",
                "`=debug`: expected a target before `=`",
                "`app=`: expected a level after `=` (`trace`, `debug`, `info`, `warn`, `error` or `off`)",
                "`app=debug=x`: expected one `=` between the target and the level",
                "`my app=info`: expected a target without blanks before `=`",
            ]
        );
    }
}
