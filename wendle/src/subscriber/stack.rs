//! Several outputs installed as one subscriber.
//!
//! A [`Stack`] is a subscriber whose parts are subscribers, each asked with its own filter. A
//! span or event goes to the parts that want it and to no other; the stack as a whole wants the
//! most verbose level of its parts, so a span that no part wants is disabled by the callsite's
//! one check, as with a single output. Span ids, parents and timings come from the runtime,
//! once: each part receives the same id and the same timings. A part that did not take a span
//! sees, as the parent of what happens inside it, the nearest enclosing span it did take.
//!
//! A part that panics (a field value's formatting, a subscriber of the user's) does not keep
//! the others from their notification; the panic goes on to the caller after all parts ran.

use super::{Event, NewSpan, Subscriber, Timings};
use crate::field::Field;
use crate::level::LevelFilter;
use crate::metadata::{Id, Metadata};
use crate::record::SpanData;
use std::any::Any;
use std::fmt;
use std::panic::{catch_unwind, resume_unwind, AssertUnwindSafe};
use std::sync::Arc;

/// The most parts a stack takes: one bit each in a span's membership.
const MAX_PARTS: usize = 64;

/// An empty [`Stack`]; add outputs with [`Stack::with`].
///
/// ```
/// use wendle::collector::Collector;
/// use wendle::{info, debug, subscriber, LevelFilter};
///
/// let (readable, detailed) = (Collector::new().with_max_level(LevelFilter::INFO), Collector::new());
/// let stack = subscriber::stack().with(readable.clone()).with(detailed.clone());
/// subscriber::with_default(stack, || {
///     info!("both");
///     debug!("detailed only");
/// });
/// assert_eq!(readable.snapshot().events().len(), 1);
/// assert_eq!(detailed.snapshot().events().len(), 2);
/// ```
pub fn stack() -> Stack {
    Stack { parts: Vec::new(), key: Arc::new(0) }
}

/// Subscribers installed together, each with its own filter; made by [`stack`].
#[derive(Clone)]
#[must_use = "a stack does nothing until it is installed"]
pub struct Stack {
    parts: Vec<Arc<Part>>,
    /// Its address keys the stack's slot in each span's extensions: which parts took the span.
    key: Arc<u8>,
}

struct Part {
    subscriber: Box<dyn Subscriber>,
    /// Read once, when the part was added, as the runtime reads an installed subscriber's.
    max_level: LevelFilter,
    timings: bool,
}

impl Part {
    fn wants(&self, metadata: &Metadata) -> bool {
        let level = metadata.level();
        self.max_level.allows(level)
            && self.subscriber.max_level_for(metadata.target()).allows(level)
            && self.subscriber.enabled(metadata)
    }
}

impl Stack {
    /// The same stack with `subscriber` as one more part, last. A stack takes at most 64
    /// parts; one more is reported on stderr and left out.
    ///
    /// ```
    /// use wendle::{fmt::FmtSubscriber, json::JsonSubscriber, subscriber};
    ///
    /// let stack = subscriber::stack()
    ///     .with(FmtSubscriber::new().with_filter("info".parse().unwrap()))
    ///     .with(JsonSubscriber::new(std::io::sink()).with_filter("debug".parse().unwrap()));
    /// assert_eq!(stack.len(), 2);
    /// ```
    pub fn with<S: Subscriber>(mut self, subscriber: S) -> Stack {
        if self.parts.len() == MAX_PARTS {
            eprintln!("wendle: a stack takes at most {MAX_PARTS} parts; leaving one more out");
            return self;
        }
        let max_level = subscriber.max_level();
        let timings = subscriber.wants_timings();
        self.parts.push(Arc::new(Part { subscriber: Box::new(subscriber), max_level, timings }));
        self
    }

    /// How many parts the stack has.
    pub fn len(&self) -> usize {
        self.parts.len()
    }

    /// Whether the stack has no part (it then wants nothing).
    ///
    /// ```
    /// assert!(wendle::subscriber::stack().is_empty());
    /// ```
    pub fn is_empty(&self) -> bool {
        self.parts.is_empty()
    }

    fn key(&self) -> usize {
        Arc::as_ptr(&self.key) as usize
    }

    /// The parts whose bit is set in `mask`, with their bit.
    fn members(&self, mask: u64) -> impl Iterator<Item = (u64, &Part)> {
        self.parts.iter().enumerate().map(|(i, p)| (1u64 << i, &**p)).filter(move |(bit, _)| mask & bit != 0)
    }

    fn wanting(&self, metadata: &Metadata) -> u64 {
        self.members(u64::MAX).filter(|(_, p)| p.wants(metadata)).fold(0, |m, (bit, _)| m | bit)
    }

    fn mask_of(&self, span: &SpanData) -> u64 {
        span.extensions().with(self.key(), |m: &mut u64| *m).unwrap_or(0)
    }

    /// The nearest span from `span` up that the part of `bit` took.
    fn nearest<'s>(&self, bit: u64, span: Option<&'s SpanData>) -> Option<&'s SpanData> {
        span?.scope().find(|s| self.mask_of(s) & bit != 0)
    }

    /// Calls `f` on each part of `mask`; a part that panics does not stop the others, and the
    /// first panic goes on to the caller once all have run.
    fn each(&self, mask: u64, mut f: impl FnMut(u64, &Part)) {
        let mut panic: Option<Box<dyn Any + Send>> = None;
        for (bit, part) in self.members(mask) {
            if let Err(p) = catch_unwind(AssertUnwindSafe(|| f(bit, part))) {
                panic.get_or_insert(p);
            }
        }
        if let Some(panic) = panic {
            resume_unwind(panic);
        }
    }

    fn by_id(&self, id: Id, f: impl FnOnce(&SpanData)) {
        if let Some(span) = SpanData::find(id) {
            f(&span);
        }
    }
}

impl fmt::Debug for Stack {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("Stack").field("parts", &self.parts.len()).finish_non_exhaustive()
    }
}

impl Subscriber for Stack {
    fn max_level(&self) -> LevelFilter {
        self.parts.iter().map(|p| p.max_level).min_by_key(|l| l.rank()).unwrap_or(LevelFilter::OFF)
    }

    fn max_level_for(&self, target: &str) -> LevelFilter {
        let stricter = |a: LevelFilter, b: LevelFilter| if a.rank() > b.rank() { a } else { b };
        self.parts
            .iter()
            .map(|p| stricter(p.max_level, p.subscriber.max_level_for(target)))
            .min_by_key(|l| l.rank())
            .unwrap_or(LevelFilter::OFF)
    }

    fn enabled(&self, metadata: &Metadata) -> bool {
        self.parts.iter().any(|p| p.wants(metadata))
    }

    fn wants_timings(&self) -> bool {
        self.parts.iter().any(|p| p.timings)
    }

    fn new_span(&self, span: &NewSpan<'_>) {
        let mask = self.wanting(span.metadata);
        if mask == 0 {
            return;
        }
        span.span.extensions().insert(self.key(), mask);
        let parent = span.span.parent().map(|p| &**p);
        // Most spans are taken by the parts that took their parent; then no walk is needed.
        let parent_mask = parent.map_or(0, |p| self.mask_of(p));
        self.each(mask, |bit, part| {
            let parent = if parent_mask & bit != 0 { span.parent } else { self.nearest(bit, parent).map(SpanData::id) };
            part.subscriber.new_span(&NewSpan { parent, ..*span });
        });
    }

    fn record(&self, id: Id, fields: &[Field<'_>]) {
        self.by_id(id, |span| self.on_record(span, fields));
    }

    fn follows_from(&self, id: Id, cause: Id) {
        let mask = |id| SpanData::find(id).map_or(0, |s| self.mask_of(&s));
        self.each(mask(id) & mask(cause), |_, part| part.subscriber.follows_from(id, cause));
    }

    fn enter(&self, id: Id) {
        self.by_id(id, |span| self.on_enter(span));
    }

    fn exit(&self, id: Id) {
        self.by_id(id, |span| self.on_exit(span));
    }

    fn close(&self, id: Id) {
        self.by_id(id, |span| self.on_close(span, None));
    }

    fn timed_close(&self, id: Id, timings: Timings) {
        self.by_id(id, |span| self.on_close(span, Some(timings)));
    }

    fn on_enter(&self, span: &SpanData) {
        self.each(self.mask_of(span), |_, part| part.subscriber.on_enter(span));
    }

    fn on_exit(&self, span: &SpanData) {
        self.each(self.mask_of(span), |_, part| part.subscriber.on_exit(span));
    }

    fn on_record(&self, span: &SpanData, fields: &[Field<'_>]) {
        self.each(self.mask_of(span), |_, part| part.subscriber.on_record(span, fields));
    }

    fn on_close(&self, span: &SpanData, timings: Option<Timings>) {
        self.each(self.mask_of(span), |_, part| {
            let timings = timings.filter(|_| part.timings).or(part.timings.then(Timings::default));
            part.subscriber.on_close(span, timings)
        });
    }

    fn event(&self, event: &Event<'_>) {
        let mask = self.wanting(event.metadata);
        let parent_mask = event.span.map_or(0, |p| self.mask_of(p));
        self.each(mask, |bit, part| {
            if parent_mask & bit != 0 || event.span.is_none() {
                part.subscriber.event(event);
            } else {
                let span = self.nearest(bit, event.span);
                part.subscriber.event(&Event { parent: span.map(SpanData::id), span, ..*event });
            }
        });
    }
}
