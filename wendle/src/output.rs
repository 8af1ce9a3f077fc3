//! What every output shares: the [`Sink`] its lines go to, the [`Output`] shape each output
//! has, and the lock helper that every part of the runtime uses.
//!
//! The outputs ([`FmtSubscriber`](crate::fmt::FmtSubscriber),
//! [`JsonSubscriber`](crate::json::JsonSubscriber),
//! [`TraceSubscriber`](crate::trace::TraceSubscriber)) are siblings: each is one file, a cheap
//! `Clone` handle with a [`Filter`] of its own and a [`Sink`], built the same way:
//!
//! ```
//! use wendle::fmt::FmtSubscriber;
//! use wendle::json::JsonSubscriber;
//! use wendle::output::{Output, Sink};
//! use wendle::trace::TraceSubscriber;
//!
//! fn quiet<O: Output>(output: O) -> O {
//!     output.with_filter("warn,app=debug".parse().unwrap()).with_sink(Sink::new(std::io::sink()))
//! }
//! let outputs = (quiet(FmtSubscriber::new()), quiet(JsonSubscriber::default()), quiet(TraceSubscriber::default()));
//! assert_eq!(outputs.0.dropped() + outputs.1.dropped() + outputs.2.dropped(), 0);
//! ```
//!
//! Every line is built in a `String` of its own before the sink is touched, so the sink's lock
//! is held only for one `write_all` and lines of different threads never interleave.

use crate::filter::Filter;
use crate::level::LevelFilter;
use crate::subscriber::Subscriber;
use std::fmt;
use std::io::{self, Write};
use std::panic::{catch_unwind, AssertUnwindSafe};
use std::sync::atomic::{AtomicU64, Ordering};
use std::sync::{Arc, Mutex, MutexGuard, PoisonError};

/// Locks `mutex`, taking over the state of a thread that panicked while holding it: no lock of
/// the runtime stays poisoned.
pub(crate) fn lock<T: ?Sized>(mutex: &Mutex<T>) -> MutexGuard<'_, T> {
    mutex.lock().unwrap_or_else(PoisonError::into_inner)
}

/// Where an output's lines go: a writer, and the count of lines it lost.
///
/// A sink is a handle: clones share the writer and the count, so one can be kept to read
/// [`dropped`](Sink::dropped) or to [`flush`](Sink::flush) after the output was installed. A
/// writer that fails or panics loses that line, which is counted; nothing reaches the span or
/// event that wrote it. The writer is flushed when the last handle is dropped.
///
/// ```
/// use std::io;
/// use wendle::output::Sink;
///
/// struct Full;
/// impl io::Write for Full {
///     fn write(&mut self, _: &[u8]) -> io::Result<usize> { Err(io::ErrorKind::StorageFull.into()) }
///     fn flush(&mut self) -> io::Result<()> { Ok(()) }
/// }
///
/// let sink = Sink::new(Full);
/// sink.write_line(b"lost\n");
/// assert_eq!(sink.clone().dropped(), 1);
/// assert_eq!(Sink::stderr().dropped(), 0);
/// ```
#[derive(Clone)]
pub struct Sink {
    inner: Arc<SinkInner>,
}

struct SinkInner {
    out: Box<dyn LineWriter>,
    dropped: AtomicU64,
    stderr: bool,
}

/// A writer that takes whole lines.
trait LineWriter: Send + Sync {
    fn write_line(&self, line: &[u8]) -> io::Result<()>;
    fn flush(&self) -> io::Result<()>;
}

/// A writer used through `&mut`: one line at a time, under its lock.
struct Locked<W>(Mutex<W>);

impl<W: Write + Send> LineWriter for Locked<W> {
    fn write_line(&self, line: &[u8]) -> io::Result<()> {
        lock(&self.0).write_all(line)
    }
    fn flush(&self) -> io::Result<()> {
        lock(&self.0).flush()
    }
}

/// A writer that threads share through `&W`, whose `write_all` keeps a line whole.
struct Shared<W>(W);

impl<W: Send + Sync> LineWriter for Shared<W>
where
    for<'a> &'a W: Write,
{
    fn write_line(&self, line: &[u8]) -> io::Result<()> {
        (&self.0).write_all(line)
    }
    fn flush(&self) -> io::Result<()> {
        (&self.0).flush()
    }
}

impl Sink {
    /// A sink writing to `writer`, used by one thread at a time, one line per `write_all`. For a
    /// file, pass a [`BufWriter`](std::io::BufWriter) and flush before the program ends: a
    /// global subscriber is never dropped.
    pub fn new<W: Write + Send + 'static>(writer: W) -> Sink {
        Sink::from_writer(Box::new(Locked(Mutex::new(writer))), false)
    }

    /// A sink writing to `writer` shared by every thread through `&W`, with no lock of the
    /// sink's: for writers whose `write_all` on a shared handle keeps a line whole, such as
    /// `io::stderr()`, `io::stdout()` and `io::sink()`.
    ///
    /// ```
    /// let sink = wendle::output::Sink::shared(std::io::stdout());
    /// # drop(sink);
    /// ```
    pub fn shared<W>(writer: W) -> Sink
    where
        W: Send + Sync + 'static,
        for<'a> &'a W: Write,
    {
        Sink::from_writer(Box::new(Shared(writer)), false)
    }

    /// The process's standard error, shared.
    pub fn stderr() -> Sink {
        Sink::from_writer(Box::new(Shared(io::stderr())), true)
    }

    fn from_writer(out: Box<dyn LineWriter>, stderr: bool) -> Sink {
        Sink { inner: Arc::new(SinkInner { out, dropped: AtomicU64::new(0), stderr }) }
    }

    /// Whether this is [`Sink::stderr`]: the formatter colours only that, on a terminal.
    pub(crate) fn is_stderr(&self) -> bool {
        self.inner.stderr
    }

    /// Writes one line whole (the newline included). A writer that fails or panics loses the
    /// line, which is counted.
    pub fn write_line(&self, line: &[u8]) {
        let written = catch_unwind(AssertUnwindSafe(|| self.inner.out.write_line(line)));
        if !matches!(written, Ok(Ok(()))) {
            self.count_lost();
        }
    }

    /// Counts a line that was lost before it reached the writer (its text could not be made).
    pub(crate) fn count_lost(&self) {
        self.inner.dropped.fetch_add(1, Ordering::Relaxed);
    }

    /// Flushes the writer.
    ///
    /// ```
    /// wendle::output::Sink::new(Vec::new()).flush().unwrap();
    /// ```
    pub fn flush(&self) -> io::Result<()> {
        catch_unwind(AssertUnwindSafe(|| self.inner.out.flush()))
            .unwrap_or_else(|_| Err(io::Error::other("the writer panicked while flushing")))
    }

    /// How many lines were lost so far: the writer failed or panicked, or the line's text
    /// could not be made (a field value's formatting panicked).
    pub fn dropped(&self) -> u64 {
        self.inner.dropped.load(Ordering::Relaxed)
    }
}

impl Drop for SinkInner {
    fn drop(&mut self) {
        let _ = catch_unwind(AssertUnwindSafe(|| self.out.flush()));
    }
}

impl fmt::Debug for Sink {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("Sink").field("dropped", &self.dropped()).finish_non_exhaustive()
    }
}

/// The shape every output has: a [`Filter`] of its own and a [`Sink`]. An output is a
/// [`Subscriber`] on its own, or one part of a [`stack`](crate::subscriber::stack) of them.
///
/// ```
/// use wendle::json::JsonSubscriber;
/// use wendle::output::{Output, Sink};
/// use wendle::{event, subscriber, Level};
///
/// let json = JsonSubscriber::default().with_max_level(wendle::LevelFilter::WARN).with_sink(Sink::new(Vec::new()));
/// subscriber::with_default(json.clone(), || event!(Level::ERROR, "kept"));
/// assert_eq!(json.dropped(), 0);
/// json.flush().unwrap();
/// ```
pub trait Output: Subscriber + Clone + fmt::Debug {
    /// The same output, letting through what `filter` lets through (the directives of
    /// [`filter`](crate::filter)).
    #[must_use]
    fn with_filter(self, filter: Filter) -> Self;

    /// The same output, with one level for every target.
    #[must_use]
    fn with_max_level(self, level: LevelFilter) -> Self {
        self.with_filter(Filter::new(level))
    }

    /// The same output, writing to `sink`.
    #[must_use]
    fn with_sink(self, sink: Sink) -> Self;

    /// Where the output writes.
    fn sink(&self) -> &Sink;

    /// How many lines the output lost ([`Sink::dropped`]).
    fn dropped(&self) -> u64 {
        self.sink().dropped()
    }

    /// Flushes the output's writer.
    fn flush(&self) -> io::Result<()> {
        self.sink().flush()
    }
}

/// Runs `make`, which builds a line and writes it to `sink`; a panic while the line is made (a
/// field value's `Debug` or `Display`) counts the line as lost and goes on to the caller.
pub(crate) fn guarded<R>(sink: &Sink, make: impl FnOnce() -> R) -> R {
    match catch_unwind(AssertUnwindSafe(make)) {
        Ok(r) => r,
        Err(panic) => {
            sink.count_lost();
            std::panic::resume_unwind(panic)
        }
    }
}

/// A number for the calling thread, unique in the process and never 0 (0 when asked during
/// the thread's teardown).
pub(crate) fn thread_number() -> u64 {
    static NEXT: AtomicU64 = AtomicU64::new(1);
    thread_local! {
        static NUMBER: u64 = NEXT.fetch_add(1, Ordering::Relaxed);
    }
    NUMBER.try_with(|n| *n).unwrap_or(0)
}
