//! Trace context across processes: the W3C `traceparent` and `tracestate` headers.
//!
//! With the `otlp` feature every span belongs to a trace: a root span starts a new trace with a
//! random 128-bit [`TraceId`], every span has a random 64-bit [`SpanId`] (separate from the
//! process-local [`Id`]), and a child takes its parent's trace. Its [`SpanContext`]
//! is what crosses process boundaries: [`inject`] writes it into a carrier of headers for an
//! outgoing request, and [`extract`] reads one from an incoming request, to be given as the
//! parent of the span that handles it (`parent = ...` in [`span!`](macro@crate::span) and in
//! `#[instrument]`).
//!
//! ```
//! use std::collections::HashMap;
//! use wendle::{collector, propagation, span, Level};
//!
//! collector::capture(|| {
//!     // The client side: the header of the span current when the request goes out.
//!     let client = span!(target: "app", Level::INFO, "call");
//!     let mut headers = HashMap::new();
//!     propagation::inject(&client, &mut headers);
//!     let sent = &headers["traceparent"];
//!     assert!(sent.starts_with("00-") && sent.ends_with("-01"));
//!
//!     // The server side: the handler's span continues the caller's trace.
//!     let remote = propagation::extract(&headers);
//!     let handler = span!(target: "app", parent: remote, Level::INFO, "handle");
//!     let (c, h) = (client.context().unwrap(), handler.context().unwrap());
//!     assert_eq!(h.trace_id(), c.trace_id());
//!     assert_ne!(h.span_id(), c.span_id());
//! });
//! ```
//!
//! In `#[instrument]`, the remote parent is an expression like any other parent:
//!
//! ```
//! use wendle::{collector, instrument, propagation};
//!
//! #[instrument(skip(headers), parent = propagation::extract(headers))]
//! fn handle(headers: &Vec<(String, String)>) {}
//!
//! let headers = vec![("traceparent".to_owned(), "00-4bf92f3577b34da6a3ce929d0e0e4736-00f067aa0ba902b7-01".to_owned())];
//! let cap = collector::capture(|| handle(&headers));
//! assert!(cap.span("handle").is_root()); // no local parent: the parent is in another process
//! ```
//!
//! Headers are read by the W3C rules: version `00` is exactly `00-<32 hex>-<16 hex>-<2 hex>` in
//! lowercase hex, with neither id all zeros; a later version (not `ff`) is read for those same
//! four parts and whatever follows a further `-` is ignored. A header that does not read gives no
//! parent, never an error or a panic, and the span that would have continued it starts a new
//! trace. `tracestate` is passed on unchanged to the spans of the trace that came with it.
//!
//! A span whose remote parent was not sampled (flag `01` clear) keeps that flag, and the OTLP
//! exporter does not send it, as other tracing systems' default sampler does.

use crate::span::{AsSpanId, Span};
use crate::Id;
use core::fmt;
use std::cell::Cell;
use std::collections::HashMap;
use std::hash::{BuildHasher, Hasher};
use std::sync::Arc;

/// The identity of a trace: 16 bytes, never all zeros.
///
/// ```
/// use wendle::propagation::TraceId;
/// let id = TraceId::from_u128(0x4bf92f3577b34da6a3ce929d0e0e4736).unwrap();
/// assert_eq!(id.to_string(), "4bf92f3577b34da6a3ce929d0e0e4736");
/// assert_eq!(id.to_bytes()[0], 0x4b);
/// assert!(TraceId::from_u128(0).is_none());
/// ```
#[derive(Clone, Copy, PartialEq, Eq, PartialOrd, Ord, Hash)]
pub struct TraceId(u128);

/// The identity of a span within its trace: 8 bytes, never all zeros.
///
/// ```
/// use wendle::propagation::SpanId;
/// let id = SpanId::from_u64(0x00f067aa0ba902b7).unwrap();
/// assert_eq!(id.to_string(), "00f067aa0ba902b7");
/// assert_eq!(id.to_u64(), 0x00f067aa0ba902b7);
/// ```
#[derive(Clone, Copy, PartialEq, Eq, PartialOrd, Ord, Hash)]
pub struct SpanId(u64);

impl TraceId {
    /// The id of this number, `None` for 0.
    pub fn from_u128(n: u128) -> Option<TraceId> {
        (n != 0).then_some(TraceId(n))
    }

    /// The id as a number.
    pub fn to_u128(self) -> u128 {
        self.0
    }

    /// The id's bytes, most significant first, as they are sent.
    pub fn to_bytes(self) -> [u8; 16] {
        self.0.to_be_bytes()
    }
}

impl SpanId {
    /// The id of this number, `None` for 0.
    pub fn from_u64(n: u64) -> Option<SpanId> {
        (n != 0).then_some(SpanId(n))
    }

    /// The id as a number.
    pub fn to_u64(self) -> u64 {
        self.0
    }

    /// The id's bytes, most significant first, as they are sent.
    pub fn to_bytes(self) -> [u8; 8] {
        self.0.to_be_bytes()
    }
}

impl fmt::Display for TraceId {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "{:032x}", self.0)
    }
}

impl fmt::Debug for TraceId {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "TraceId({self})")
    }
}

impl fmt::Display for SpanId {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "{:016x}", self.0)
    }
}

impl fmt::Debug for SpanId {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "SpanId({self})")
    }
}

/// The `sampled` bit of the trace flags.
const SAMPLED: u8 = 0x01;

/// A span's place in a distributed trace: its trace, its own id, the trace flags and the
/// vendors' `tracestate`; or, from [`extract`], the same of a span in another process.
///
/// A remote context is a parent: give it as `parent = ...` (it names no local span, so the new
/// span is a local root that continues the remote trace).
///
/// ```
/// use wendle::propagation::SpanContext;
///
/// let remote = SpanContext::from_traceparent("00-4bf92f3577b34da6a3ce929d0e0e4736-00f067aa0ba902b7-01").unwrap();
/// assert_eq!(remote.trace_id().to_string(), "4bf92f3577b34da6a3ce929d0e0e4736");
/// assert_eq!(remote.span_id().to_string(), "00f067aa0ba902b7");
/// assert!(remote.is_sampled() && remote.is_remote());
/// assert_eq!(remote.to_traceparent(), "00-4bf92f3577b34da6a3ce929d0e0e4736-00f067aa0ba902b7-01");
/// ```
#[derive(Clone, PartialEq, Eq, Hash)]
pub struct SpanContext {
    trace_id: TraceId,
    span_id: SpanId,
    flags: u8,
    remote: bool,
    state: Option<Arc<str>>,
}

impl SpanContext {
    /// Reads a `traceparent` header value by the W3C rules; `None` when it does not read.
    ///
    /// ```
    /// use wendle::propagation::SpanContext;
    /// let read = |h: &str| SpanContext::from_traceparent(h).is_some();
    /// assert!(read("00-0af7651916cd43dd8448eb211c80319c-b7ad6b7169203331-00"));
    /// assert!(!read("00-0AF7651916CD43DD8448EB211C80319C-b7ad6b7169203331-01")); // uppercase
    /// assert!(!read("00-00000000000000000000000000000000-b7ad6b7169203331-01")); // zero trace
    /// assert!(read("cc-0af7651916cd43dd8448eb211c80319c-b7ad6b7169203331-01-what-the-future-holds"));
    /// ```
    pub fn from_traceparent(value: &str) -> Option<SpanContext> {
        let (trace_id, span_id, flags) = parse_traceparent(value)?;
        Some(SpanContext { trace_id, span_id, flags, remote: true, state: None })
    }

    /// The `traceparent` header value of this context (version `00`).
    pub fn to_traceparent(&self) -> String {
        format!("00-{}-{}-{:02x}", self.trace_id, self.span_id, self.flags)
    }

    /// The same context, with `state` as its `tracestate` (an empty one is none).
    ///
    /// ```
    /// use wendle::propagation::SpanContext;
    /// let c = SpanContext::from_traceparent("00-0af7651916cd43dd8448eb211c80319c-b7ad6b7169203331-01").unwrap();
    /// assert_eq!(c.with_trace_state("congo=t61rcWkgMzE").trace_state(), Some("congo=t61rcWkgMzE"));
    /// ```
    pub fn with_trace_state(mut self, state: &str) -> SpanContext {
        self.state = (!state.is_empty()).then(|| Arc::from(state));
        self
    }

    /// The trace.
    pub fn trace_id(&self) -> TraceId {
        self.trace_id
    }

    /// The span.
    pub fn span_id(&self) -> SpanId {
        self.span_id
    }

    /// The trace flags (bit `01`: sampled).
    pub fn flags(&self) -> u8 {
        self.flags
    }

    /// Whether the trace is sampled: recorded and exported.
    pub fn is_sampled(&self) -> bool {
        self.flags & SAMPLED != 0
    }

    /// Whether the span lives in another process (the context was extracted).
    pub fn is_remote(&self) -> bool {
        self.remote
    }

    /// The `tracestate` that came with the trace, unchanged.
    pub fn trace_state(&self) -> Option<&str> {
        self.state.as_deref()
    }

    /// The context of a new span: a child of `parent` (its trace, flags and state), or the root
    /// of a new sampled trace.
    pub(crate) fn child_of(parent: Option<&SpanContext>) -> SpanContext {
        let span_id = SpanId(random_nonzero_u64());
        match parent {
            // Flags this version does not define are not passed on.
            Some(p) => SpanContext {
                trace_id: p.trace_id,
                span_id,
                flags: p.flags & SAMPLED,
                remote: false,
                state: p.state.clone(),
            },
            None => {
                let trace = (u128::from(random_nonzero_u64()) << 64) | u128::from(random_u64());
                SpanContext { trace_id: TraceId(trace), span_id, flags: SAMPLED, remote: false, state: None }
            }
        }
    }
}

impl fmt::Debug for SpanContext {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("SpanContext")
            .field("trace_id", &self.trace_id)
            .field("span_id", &self.span_id)
            .field("flags", &self.flags)
            .field("remote", &self.remote)
            .field("trace_state", &self.trace_state())
            .finish()
    }
}

/// A remote context names no local span; as a parent it gives the new span its trace.
impl AsSpanId for SpanContext {
    fn span_id(&self) -> Option<Id> {
        None
    }

    fn __span_context(&self) -> Option<&SpanContext> {
        Some(self)
    }
}

/// Reads `version-traceid-parentid-flags`. Optional whitespace around the value, which HTTP
/// allows, is not part of it.
fn parse_traceparent(value: &str) -> Option<(TraceId, SpanId, u8)> {
    let v = value.trim_matches([' ', '\t']).as_bytes();
    if v.len() < 55 || v[2] != b'-' || v[35] != b'-' || v[52] != b'-' {
        return None;
    }
    let version = hex(&v[0..2])? as u8;
    match version {
        0xff => return None,
        // Version 00 has exactly these four parts.
        0 if v.len() != 55 => return None,
        // A later version may add parts, each after a `-`.
        _ if v.len() > 55 && v[55] != b'-' => return None,
        _ => {}
    }
    let trace_id = TraceId::from_u128(hex(&v[3..35])?)?;
    let span_id = SpanId::from_u64(hex(&v[36..52])? as u64)?;
    let flags = hex(&v[53..55])? as u8;
    // Version 00 defines only the sampled bit, but its other bits are carried as they came.
    Some((trace_id, span_id, flags))
}

/// The value of at most 32 lowercase hex digits; `None` for any other character.
fn hex(digits: &[u8]) -> Option<u128> {
    digits.iter().try_fold(0u128, |n, &d| {
        let digit = match d {
            b'0'..=b'9' => d - b'0',
            b'a'..=b'f' => d - b'a' + 10,
            _ => return None,
        };
        Some(n << 4 | u128::from(digit))
    })
}

/// Whether `state` may be passed on: printable ASCII, and not more than the size vendors are
/// asked to propagate at least (32 members of up to 256 + 1 + 256 bytes).
fn valid_trace_state(state: &str) -> bool {
    state.len() <= 32 * 514 && state.bytes().all(|b| (0x20..0x7f).contains(&b) || b == b'\t')
}

/// Headers of a request or message, by name: what [`inject`] writes to and [`extract`] reads.
///
/// Header names are compared without regard to letter case, as HTTP does; `inject` writes them
/// lowercase.
///
/// ```
/// use wendle::propagation::Carrier;
///
/// struct One(Option<String>);
/// impl Carrier for One {
///     fn get(&self, name: &str) -> Option<&str> {
///         if name == "traceparent" { self.0.as_deref() } else { None }
///     }
///     fn set(&mut self, name: &str, value: String) {
///         if name == "traceparent" { self.0 = Some(value) }
///     }
/// }
///
/// let mut one = One(None);
/// let remote = "00-4bf92f3577b34da6a3ce929d0e0e4736-00f067aa0ba902b7-01";
/// one.set("traceparent", remote.to_owned());
/// assert_eq!(wendle::propagation::extract(&one).unwrap().to_traceparent(), remote);
/// ```
pub trait Carrier {
    /// The value of the header `name` (lowercase), if there is one.
    fn get(&self, name: &str) -> Option<&str>;

    /// Sets the header `name` (lowercase) to `value`, in place of any value it had.
    fn set(&mut self, name: &str, value: String);

    /// Every value of the header `name`, for carriers that may hold a header more than once (by
    /// default the one [`get`](Carrier::get) gives). Several `traceparent`s make the context
    /// unreadable; several `tracestate`s are one list, joined in order.
    fn get_all(&self, name: &str) -> Vec<&str> {
        self.get(name).into_iter().collect()
    }
}

impl<S: BuildHasher> Carrier for HashMap<String, String, S> {
    fn get(&self, name: &str) -> Option<&str> {
        match HashMap::get(self, name) {
            Some(value) => Some(value),
            None => self.iter().find(|(k, _)| k.eq_ignore_ascii_case(name)).map(|(_, v)| v.as_str()),
        }
    }

    fn set(&mut self, name: &str, value: String) {
        self.retain(|k, _| !k.eq_ignore_ascii_case(name));
        self.insert(name.to_owned(), value);
    }
}

impl Carrier for Vec<(String, String)> {
    fn get(&self, name: &str) -> Option<&str> {
        self.iter().find(|(k, _)| k.eq_ignore_ascii_case(name)).map(|(_, v)| v.as_str())
    }

    fn get_all(&self, name: &str) -> Vec<&str> {
        self.iter().filter(|(k, _)| k.eq_ignore_ascii_case(name)).map(|(_, v)| v.as_str()).collect()
    }

    fn set(&mut self, name: &str, value: String) {
        match self.iter().position(|(k, _)| k.eq_ignore_ascii_case(name)) {
            Some(at) => {
                self[at] = (name.to_owned(), value);
                let mut seen = 0;
                self.retain(|(k, _)| !k.eq_ignore_ascii_case(name) || std::mem::replace(&mut seen, 1) == 0);
            }
            None => self.push((name.to_owned(), value)),
        }
    }
}

impl<C: Carrier + ?Sized> Carrier for &mut C {
    fn get(&self, name: &str) -> Option<&str> {
        (**self).get(name)
    }

    fn set(&mut self, name: &str, value: String) {
        (**self).set(name, value)
    }

    fn get_all(&self, name: &str) -> Vec<&str> {
        (**self).get_all(name)
    }
}

/// Writes the `traceparent` (and `tracestate`, when the trace came with one) of `span` into
/// `carrier`; nothing for a disabled span. For the span current on the thread, pass
/// `&Span::current()`.
///
/// ```
/// use wendle::{collector, propagation, span, Level, Span};
///
/// collector::capture(|| {
///     let mut headers: Vec<(String, String)> = Vec::new();
///     let _entered = span!(target: "app", Level::INFO, "outgoing").entered();
///     propagation::inject(&Span::current(), &mut headers);
///     assert_eq!(headers[0].0, "traceparent");
/// });
/// let mut none: Vec<(String, String)> = Vec::new();
/// propagation::inject(&Span::none(), &mut none);
/// assert!(none.is_empty());
/// ```
pub fn inject<C: Carrier + ?Sized>(span: &Span, carrier: &mut C) {
    let Some(context) = span.context() else { return };
    carrier.set("traceparent", context.to_traceparent());
    if let Some(state) = context.trace_state() {
        carrier.set("tracestate", state.to_owned());
    }
}

/// Reads the remote parent from `carrier`'s `traceparent` and `tracestate`; `None` when there is
/// no `traceparent` or it does not read (the span given it as parent then starts a new trace).
///
/// ```
/// use std::collections::HashMap;
/// use wendle::propagation::extract;
///
/// let mut headers = HashMap::new();
/// headers.insert("TraceParent".to_owned(), "00-4bf92f3577b34da6a3ce929d0e0e4736-00f067aa0ba902b7-01".to_owned());
/// headers.insert("tracestate".to_owned(), "rojo=00f067aa0ba902b7".to_owned());
/// let remote = extract(&headers).unwrap();
/// assert_eq!(remote.trace_state(), Some("rojo=00f067aa0ba902b7"));
///
/// headers.insert("TraceParent".to_owned(), "not a header".to_owned());
/// assert!(extract(&headers).is_none());
/// ```
pub fn extract<C: Carrier + ?Sized>(carrier: &C) -> Option<SpanContext> {
    let parents = carrier.get_all("traceparent");
    let [parent] = parents.as_slice() else { return None };
    let context = SpanContext::from_traceparent(parent)?;
    let states: Vec<&str> = carrier
        .get_all("tracestate")
        .into_iter()
        .map(|s| s.trim_matches([' ', '\t']))
        .filter(|s| !s.is_empty())
        .collect();
    let state = states.join(",");
    Some(if valid_trace_state(&state) { context.with_trace_state(&state) } else { context })
}

/// A random number from the calling thread's generator (xoshiro256++), seeded from the
/// operating system's randomness through the standard library's hasher keys, mixed with the
/// time and a number of the thread so that no two threads share a sequence.
fn random_u64() -> u64 {
    thread_local! {
        static STATE: Cell<[u64; 4]> = Cell::new(seed());
    }
    STATE
        .try_with(|cell| {
            let mut s = cell.get();
            let result = s[0].wrapping_add(s[3]).rotate_left(23).wrapping_add(s[0]);
            let t = s[1] << 17;
            s[2] ^= s[0];
            s[3] ^= s[1];
            s[1] ^= s[2];
            s[0] ^= s[3];
            s[2] ^= t;
            s[3] = s[3].rotate_left(45);
            cell.set(s);
            result
        })
        // A thread being torn down draws from a fresh seed.
        .unwrap_or_else(|_| seed()[0])
}

fn random_nonzero_u64() -> u64 {
    loop {
        let n = random_u64();
        if n != 0 {
            return n;
        }
    }
}

fn seed() -> [u64; 4] {
    let mut hasher = std::collections::hash_map::RandomState::new().build_hasher();
    let nanos = std::time::SystemTime::now().duration_since(std::time::UNIX_EPOCH).map_or(0, |d| d.as_nanos());
    hasher.write_u128(nanos);
    hasher.write_u64(crate::output::thread_number());
    let mut x = hasher.finish();
    let mut splitmix = || {
        x = x.wrapping_add(0x9e37_79b9_7f4a_7c15);
        let mut z = x;
        z = (z ^ (z >> 30)).wrapping_mul(0xbf58_476d_1ce4_e5b9);
        z = (z ^ (z >> 27)).wrapping_mul(0x94d0_49bb_1331_11eb);
        z ^ (z >> 31)
    };
    [splitmix(), splitmix(), splitmix(), splitmix()]
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn traceparent_reads_by_the_w3c_rules() {
        const T: &str = "0af7651916cd43dd8448eb211c80319c";
        const S: &str = "b7ad6b7169203331";
        let good = |h: String, flags: u8| (h, Some(flags));
        let bad = |h: String| (h, None);
        let cases = [
            good(format!("00-{T}-{S}-01"), 1),
            good(format!("00-{T}-{S}-00"), 0),
            good(format!("00-{T}-{S}-09"), 9), // unknown flag bits are carried
            good(format!(" \t00-{T}-{S}-01 "), 1),
            good(format!("01-{T}-{S}-01"), 1), // a later version: the same four parts
            good(format!("cc-{T}-{S}-01-extra-parts"), 1),
            good(format!("cc-{T}-{S}-01-"), 1),
            bad(format!("cc-{T}-{S}-01extra")),
            bad(format!("00-{T}-{S}-01-extra")), // version 00 has no more parts
            bad(format!("00-{T}-{S}-1")),
            bad(format!("ff-{T}-{S}-01")),
            bad(format!("0-{T}-{S}-01")),
            bad(format!("0g-{T}-{S}-01")),
            bad(format!("00-{}-{S}-01", T.to_uppercase())),
            bad(format!("00-{T}-{}-01", S.to_uppercase())),
            bad(format!("00-{T}-{S}-0A")),
            bad(format!("00-{}-{S}-01", "0".repeat(32))),
            bad(format!("00-{T}-{}-01", "0".repeat(16))),
            bad(format!("00-{T}-{S}01-")),
            bad(format!("00_{T}-{S}-01")),
            bad(format!("00-{}-{S}-01", &T[1..])),
            bad(format!("00-{T}-{S}-0\u{e9}")),
            bad(format!("00-{}\u{e9}-{S}-01", &T[..30])),
            bad(String::new()),
            bad("-".repeat(60)),
        ];
        for (header, flags) in cases {
            let read = SpanContext::from_traceparent(&header);
            assert_eq!(read.as_ref().map(SpanContext::flags), flags, "{header:?}");
            if let Some(read) = read {
                assert_eq!(read.trace_id().to_string(), T);
                assert_eq!(read.span_id().to_string(), S);
            }
        }
    }

    #[test]
    fn carriers_find_headers_in_any_case_and_replace_them() {
        let remote = "00-0af7651916cd43dd8448eb211c80319c-b7ad6b7169203331-01";
        let mut list = vec![
            ("Content-Type".to_owned(), "text/plain".to_owned()),
            ("TRACEPARENT".to_owned(), remote.to_owned()),
            ("traceparent".to_owned(), "stale".to_owned()),
            ("tracestate".to_owned(), "a=1\u{7}".to_owned()),
        ];
        assert!(extract(&list).is_none(), "two traceparent headers are not a context");
        list.remove(2);
        let context = extract(&list).unwrap();
        assert_eq!(context.to_traceparent(), remote);
        assert_eq!(context.trace_state(), None, "a state with a control character is not passed on");
        list[2].1 = "a=1".to_owned();
        list.push(("TraceState".to_owned(), " b=2 ".to_owned()));
        assert_eq!(extract(&list).unwrap().trace_state(), Some("a=1,b=2"), "several tracestates are one list");
        list.pop();
        list.push(("traceparent".to_owned(), "stale".to_owned()));
        list.set("traceparent", "new".to_owned());
        let names: Vec<_> = list.iter().map(|(k, v)| format!("{k}={v}")).collect();
        assert_eq!(names, ["Content-Type=text/plain", "traceparent=new", "tracestate=a=1"]);

        let mut map: HashMap<String, String> = HashMap::new();
        map.insert("TraceParent".to_owned(), remote.to_owned());
        assert!(extract(&map).is_some());
        map.set("traceparent", "x".to_owned());
        assert_eq!(map.len(), 1);
        assert!(extract(&map).is_none());
    }

    #[test]
    fn contexts_of_children_keep_the_trace_and_roots_get_fresh_ids() {
        let parent = SpanContext::from_traceparent("00-0af7651916cd43dd8448eb211c80319c-b7ad6b7169203331-08")
            .unwrap()
            .with_trace_state("k=v");
        let child = SpanContext::child_of(Some(&parent));
        assert_eq!(child.trace_id(), parent.trace_id());
        assert_ne!(child.span_id(), parent.span_id());
        assert!(!child.is_sampled() && !child.is_remote());
        assert_eq!(child.flags(), 0, "an undefined flag is not passed on");
        assert_eq!(child.trace_state(), Some("k=v"));

        let roots: std::collections::HashSet<_> = (0..10_000)
            .map(|_| SpanContext::child_of(None))
            .inspect(|r| assert!(r.is_sampled() && r.trace_state().is_none()))
            .map(|r| (r.trace_id(), r.span_id()))
            .collect();
        assert_eq!(roots.len(), 10_000);
        let other_thread = std::thread::spawn(|| SpanContext::child_of(None).trace_id()).join().unwrap();
        assert!(roots.iter().all(|(t, _)| *t != other_thread));
    }
}
