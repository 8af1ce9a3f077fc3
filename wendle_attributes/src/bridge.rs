//! The request and response buffers of the engine (their layout is
//! documented in `engine/abi/buffer.h`), and the calls into it.
//!
//! Walking the input, every span gets an id, its index in `spans`, and every
//! tree a number, its index in `trees`: in the order of their records, a
//! group before its contents. `Request::walk` is the one place that numbers
//! trees here; the engine numbers them in the same order as it decodes, and
//! the round trip in `refs` mode, which sends its arguments too, fails if the
//! two disagree. The response names spans by id and refers to unchanged input
//! trees, and to the unchanged contents of input groups, by number; those are
//! re-emitted as the original handles, never rebuilt.
//!
//! The expansion walks only what the engine reads: both streams go with
//! their groups opaque, and the engine answers with the groups it needs to
//! see into; their contents are appended to the request as sections and the
//! engine is called again. Of a function's body, the engine reads its own
//! trees; the groups inside it go back to the compiler as they came, their
//! tokens never walked, unless a rule must look into them.

use proc_macro::{token_stream, Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::fmt::{self, Display};

const MAGIC: &[u8; 4] = b"WNDL";
const VERSION: u16 = 2;
const KIND_REQUEST: u8 = 1;
const KIND_TOKENS: u8 = 2;
const KIND_ERROR: u8 = 3;
const KIND_NEED: u8 = 4;
const TAG_IDENT: u8 = 1;
const TAG_PUNCT: u8 = 2;
const TAG_LITERAL: u8 = 3;
const TAG_GROUP: u8 = 4;
const TAG_REF: u8 = 5;
const TAG_GROUP_WITH_STREAM_REF: u8 = 6;
const TAG_OPAQUE: u8 = 7;
const CALL_SITE: u32 = u32::MAX;
/// Calls of the engine for one expansion, at most; it needs two or three.
const MAX_ROUNDS: u32 = 8;
/// Requests of up to this many trees run on the compiler's own thread. The
/// engine recurses as deep as its input nests, at most a few hundred bytes of
/// stack per tree (700 for a parenthesised field value at -O1), so these
/// take well under a megabyte. Larger ones, which may nest far deeper than a
/// compiler thread's stack allows, run on a thread of their own with the
/// stack the engine asks for at its deepest.
const TREES_ON_COMPILER_THREAD: usize = 512;

extern "C" {
    fn wendle_abi_version() -> u32;
    fn wendle_expand(input: *const u8, len: usize, out: *mut *mut u8, out_len: *mut usize) -> i32;
    fn wendle_roundtrip(input: *const u8, len: usize, mode: u32, out: *mut *mut u8, out_len: *mut usize) -> i32;
    fn wendle_free(buf: *mut u8, len: usize);
    fn wendle_stack_bytes() -> usize;
}

/// One call's input: the request buffer and the tables its ids index.
pub(crate) struct Request {
    out: Out,
    spans: Vec<Span>,
    trees: Vec<TokenTree>,
}

impl Request {
    /// A request with the groups of both streams opaque, or (`deep`) with
    /// everything in them.
    pub(crate) fn new(args: TokenStream, item: TokenStream, deep: bool) -> Request {
        let mut r = Request { out: Out::with_capacity(4096), spans: Vec::new(), trees: Vec::new() };
        let [v0, v1] = VERSION.to_le_bytes();
        let [m0, m1, m2, m3] = *MAGIC;
        // The header; the span count and the main length follow the walk.
        r.out.put([m0, m1, m2, m3, v0, v1, KIND_REQUEST, 0, 0, 0, 0, 0, 0, 0, 0, 0]);
        r.walk(args, deep);
        r.walk(item, deep);
        let main = (r.out.len - 16) as u32;
        r.out.patch32(12, main);
        r
    }

    /// Runs `#[instrument]` in the engine, sending the contents of the
    /// groups it asks for until it answers.
    pub(crate) fn expand(mut self) -> TokenStream {
        for _ in 0..MAX_ROUNDS {
            let out = self.call(|input, len, out, out_len| unsafe { wendle_expand(input, len, out, out_len) });
            let bytes = out.bytes();
            let mut r = Reader { bytes, pos: 0 };
            if header_kind(&mut r) != KIND_NEED {
                return self.rebuild(bytes);
            }
            let count = u32::from_le_bytes(r.fixed());
            for _ in 0..count {
                let entry: [u8; 5] = r.fixed();
                self.section(le32(&entry, 0), entry[4] == 1);
            }
        }
        panic!("wendle: the engine asked for the contents of groups more than {MAX_ROUNDS} times")
    }

    /// Appends the contents of input tree #`group`, an opaque group, as a
    /// section: its trees, with everything in them when `deep`.
    fn section(&mut self, group: u32, deep: bool) {
        let Some(TokenTree::Group(g)) = self.trees.get(group as usize) else {
            malformed("need of a tree that is not a group")
        };
        let stream = g.stream();
        let [a, b, c, d] = group.to_le_bytes();
        let [e, f, g_, h] = (self.trees.len() as u32).to_le_bytes();
        self.out.put([a, b, c, d, e, f, g_, h, 0, 0, 0, 0]);
        let start = self.out.len;
        self.walk(stream, deep);
        let len = (self.out.len - start) as u32;
        self.out.patch32(start - 4, len);
    }

    /// Sends the item through the engine's round trip in `mode`.
    pub(crate) fn roundtrip(mut self, mode: u32) -> TokenStream {
        let out = self.call(|input, len, out, out_len| unsafe { wendle_roundtrip(input, len, mode, out, out_len) });
        self.rebuild(out.bytes())
    }

    fn call(&mut self, f: impl FnOnce(*const u8, usize, *mut *mut u8, *mut usize) -> i32 + Send) -> EngineBuffer {
        let spans = self.spans.len() as u32;
        self.out.patch32(8, spans);
        let version = unsafe { wendle_abi_version() };
        assert!(
            version == u32::from(VERSION),
            "wendle: the engine speaks buffer version {version}, this glue version {VERSION}"
        );
        let input: &[u8] = &self.out.bytes[..self.out.len];
        // The engine reads and writes buffers only, never the compiler's
        // tokens, so it may run on any thread.
        let run = move || {
            let (mut ptr, mut len) = (std::ptr::null_mut(), 0);
            let status = f(input.as_ptr(), input.len(), &mut ptr, &mut len);
            (status, ptr as usize, len)
        };
        let (status, ptr, len) = if self.trees.len() <= TREES_ON_COMPILER_THREAD {
            run()
        } else {
            let stack = unsafe { wendle_stack_bytes() };
            std::thread::scope(|scope| {
                std::thread::Builder::new()
                    .name("wendle-engine".into())
                    .stack_size(stack)
                    .spawn_scoped(scope, run)
                    .unwrap_or_else(|e| panic!("wendle: cannot start a thread for a large input: {e}"))
                    .join()
                    .unwrap_or_else(|_| panic!("wendle: the engine's thread panicked"))
            })
        };
        let out = EngineBuffer { ptr: ptr as *mut u8, len };
        assert!(status == 0 && !out.ptr.is_null(), "wendle: the engine could not answer (out of memory?)");
        out
    }

    /// The id of `span`, as four bytes.
    fn span(&mut self, span: Span) -> [u8; 4] {
        let id = self.spans.len() as u32;
        self.spans.push(span);
        id.to_le_bytes()
    }

    /// Writes a token's text after its record, whose last four bytes are for
    /// the text's length. `Display` is the only way to read the text; it
    /// writes straight into the buffer.
    fn text<T: Display>(&mut self, value: &T) {
        let start = self.out.len;
        let _ = fmt::write(&mut self.out, format_args!("{value}"));
        let len = (self.out.len - start) as u32;
        self.out.patch32(start - 4, len);
    }

    /// Writes a stream, depth first, without recursion, and numbers its trees
    /// in the order of their records (see the module's comment). Each record
    /// but a text is written in one step. Unless `deep`, its groups go
    /// opaque: delimiter and spans, no contents.
    fn walk(&mut self, stream: TokenStream, deep: bool) {
        struct Level {
            iter: token_stream::IntoIter,
            count_at: usize,
            count: u32,
        }
        let mut level = Level { iter: stream.into_iter(), count_at: self.out.len, count: 0 };
        self.out.put([0; 4]);
        let mut parents = Vec::new();
        loop {
            let Some(tree) = level.iter.next() else {
                self.out.patch32(level.count_at, level.count);
                match parents.pop() {
                    Some(up) => level = up,
                    None => return,
                }
                continue;
            };
            level.count += 1;
            match &tree {
                TokenTree::Ident(i) => {
                    let [a, b, c, d] = self.span(i.span());
                    self.out.put([TAG_IDENT, a, b, c, d, a, b, c, d, 0, 0, 0, 0]);
                    self.text(i);
                }
                TokenTree::Punct(p) => {
                    let [a, b, c, d] = self.span(p.span());
                    let joint = matches!(p.spacing(), Spacing::Joint) as u8;
                    self.out.put([TAG_PUNCT, p.as_char() as u8, joint, a, b, c, d, a, b, c, d]);
                }
                TokenTree::Literal(l) => {
                    let [a, b, c, d] = self.span(l.span());
                    self.out.put([TAG_LITERAL, a, b, c, d, a, b, c, d, 0, 0, 0, 0]);
                    self.text(l);
                }
                TokenTree::Group(g) => {
                    let [a, b, c, d] = self.span(g.span());
                    let [e, f, g_, h] = self.span(g.span_open());
                    let [i, j, k, l] = self.span(g.span_close());
                    let delimiter = delimiter_code(g.delimiter());
                    let tag = if deep { TAG_GROUP } else { TAG_OPAQUE };
                    #[rustfmt::skip]
                    self.out.put([
                        tag, delimiter,
                        a, b, c, d, a, b, c, d,
                        e, f, g_, h, e, f, g_, h,
                        i, j, k, l, i, j, k, l,
                    ]);
                    if deep {
                        // The count, written when the group's trees are.
                        self.out.put([0; 4]);
                        let inner = Level { iter: g.stream().into_iter(), count_at: self.out.len - 4, count: 0 };
                        parents.push(std::mem::replace(&mut level, inner));
                    }
                }
            }
            self.trees.push(tree);
        }
    }

    /// Builds the tokens of a response, without recursion. Each record's
    /// fixed-size part is checked and read in one step, its fields by index.
    fn rebuild(&self, bytes: &[u8]) -> TokenStream {
        struct Level {
            trees: Vec<TokenTree>,
            left: u32,
            group: Option<(Delimiter, Span)>,
        }
        let mut spans = Spans::new(&self.spans);
        let inputs: &[TokenTree] = &self.trees;
        let mut r = Reader { bytes, pos: 0 };
        let kind = header_kind(&mut r);
        if kind == KIND_ERROR {
            let len: [u8; 4] = r.fixed();
            let message = r.text(u32::from_le_bytes(len) as usize);
            panic!("wendle: the engine failed: {message}");
        }
        if kind != KIND_TOKENS {
            malformed("not a response");
        }
        let left = u32::from_le_bytes(r.fixed());
        // Trees announced by the open levels and not read yet: reservations
        // stay within what the bytes left can hold, however deep the nesting.
        let mut owed = left as usize;
        let mut level = Level { trees: Vec::with_capacity(r.capacity(left, 0)), left, group: None };
        let mut parents = Vec::new();
        loop {
            if level.left == 0 {
                let stream: TokenStream = level.trees.into_iter().collect();
                let Some((delimiter, span)) = level.group else {
                    if r.pos != bytes.len() {
                        malformed("trailing bytes");
                    }
                    return stream;
                };
                let mut g = Group::new(delimiter, stream);
                g.set_span(span);
                level = parents.pop().unwrap();
                level.trees.push(g.into());
                continue;
            }
            level.left -= 1;
            owed -= 1;
            let [tag]: [u8; 1] = r.fixed();
            let tree: TokenTree = match tag {
                TAG_IDENT => {
                    let f: [u8; 12] = r.fixed();
                    let span = spans.resolve(le32(&f, 0), le32(&f, 4));
                    let text = r.text(le32(&f, 8) as usize);
                    let raw = text.len() > 2 && text.as_bytes()[0] == b'r' && text.as_bytes()[1] == b'#';
                    if raw { Ident::new_raw(&text[2..], span) } else { Ident::new(text, span) }.into()
                }
                TAG_PUNCT => {
                    let f: [u8; 10] = r.fixed();
                    let spacing = if f[1] == 1 { Spacing::Joint } else { Spacing::Alone };
                    let mut p = Punct::new(f[0] as char, spacing);
                    p.set_span(spans.resolve(le32(&f, 2), le32(&f, 6)));
                    p.into()
                }
                TAG_LITERAL => {
                    let f: [u8; 12] = r.fixed();
                    let span = spans.resolve(le32(&f, 0), le32(&f, 4));
                    let text = r.text(le32(&f, 8) as usize);
                    let mut l: Literal =
                        text.parse().unwrap_or_else(|_| panic!("wendle: the engine made an invalid literal `{text}`"));
                    l.set_span(span);
                    l.into()
                }
                TAG_GROUP => {
                    // A rebuilt group has one span for both delimiters.
                    let f: [u8; 29] = r.fixed();
                    let delimiter = delimiter_from(f[0]);
                    let span = spans.resolve(le32(&f, 1), le32(&f, 5));
                    spans.check(le32(&f, 9), le32(&f, 13));
                    spans.check(le32(&f, 17), le32(&f, 21));
                    let left = le32(&f, 25);
                    let capacity = r.capacity(left, owed);
                    owed += left as usize;
                    let inner = Level { trees: Vec::with_capacity(capacity), left, group: Some((delimiter, span)) };
                    parents.push(std::mem::replace(&mut level, inner));
                    continue;
                }
                TAG_REF => input(inputs, u32::from_le_bytes(r.fixed())).clone(),
                TAG_GROUP_WITH_STREAM_REF => {
                    let f: [u8; 29] = r.fixed();
                    let delimiter = delimiter_from(f[0]);
                    let span = spans.resolve(le32(&f, 1), le32(&f, 5));
                    spans.check(le32(&f, 9), le32(&f, 13));
                    spans.check(le32(&f, 17), le32(&f, 21));
                    let TokenTree::Group(original) = input(inputs, le32(&f, 25)) else {
                        malformed("stream reference to a tree that is not a group")
                    };
                    let mut g = Group::new(delimiter, original.stream());
                    g.set_span(span);
                    g.into()
                }
                tag => malformed(&format!("bad tag {tag}")),
            };
            level.trees.push(tree);
        }
    }
}

/// The kind of a response, its header checked.
fn header_kind(r: &mut Reader) -> u8 {
    let h: [u8; 8] = r.fixed();
    let [v0, v1] = VERSION.to_le_bytes();
    if [h[0], h[1], h[2], h[3]] != *MAGIC || h[4] != v0 || h[5] != v1 {
        malformed("bad header");
    }
    h[6]
}

/// The input tree numbered `origin`.
fn input(inputs: &[TokenTree], origin: u32) -> &TokenTree {
    if origin as usize >= inputs.len() {
        malformed("reference out of range");
    }
    &inputs[origin as usize]
}

/// The spans a response names by ids, resolved against the request's table.
struct Spans<'a> {
    table: &'a [Span],
    /// Joins made so far, by a hash of their ids: the generated code names
    /// the same few joined spans again and again, and each join is a call
    /// into the compiler.
    #[cfg(wendle_nightly)]
    joined: [(u32, u32, Span); JOIN_CACHE],
}

#[cfg(wendle_nightly)]
const JOIN_CACHE: usize = 64;

impl<'a> Spans<'a> {
    fn new(table: &'a [Span]) -> Spans<'a> {
        Spans {
            table,
            #[cfg(wendle_nightly)]
            joined: [(CALL_SITE, CALL_SITE, Span::call_site()); JOIN_CACHE],
        }
    }

    /// Fails unless `lo` and `hi` name a span: the call site, or two ids of
    /// the table.
    fn check(&self, lo: u32, hi: u32) {
        let call_site = lo == CALL_SITE && hi == CALL_SITE;
        if !call_site && (lo as usize >= self.table.len() || hi as usize >= self.table.len()) {
            malformed("span id out of range");
        }
    }

    /// The span from where span `lo` starts to where span `hi` ends.
    fn resolve(&mut self, lo: u32, hi: u32) -> Span {
        self.check(lo, hi);
        if lo == CALL_SITE {
            return Span::call_site();
        }
        if lo == hi {
            return self.table[lo as usize];
        }
        self.join(lo, hi)
    }

    #[cfg(wendle_nightly)]
    fn join(&mut self, lo: u32, hi: u32) -> Span {
        let slot = (lo.wrapping_mul(31) ^ hi) as usize % JOIN_CACHE;
        let (l, h, span) = self.joined[slot];
        if l == lo && h == hi {
            return span;
        }
        let (a, b) = (self.table[lo as usize], self.table[hi as usize]);
        let span = a.join(b).unwrap_or(a);
        self.joined[slot] = (lo, hi, span);
        span
    }

    /// Spans cannot be joined here: the first one stands for both.
    #[cfg(not(wendle_nightly))]
    fn join(&mut self, lo: u32, _hi: u32) -> Span {
        self.table[lo as usize]
    }
}

/// The little-endian u32 at `at`.
#[inline(always)]
fn le32(b: &[u8], at: usize) -> u32 {
    b[at] as u32 | (b[at + 1] as u32) << 8 | (b[at + 2] as u32) << 16 | (b[at + 3] as u32) << 24
}

/// The request's bytes, in a slice written by index and grown by doubling.
/// Proc macros run unoptimised in dev and check builds, where every `Vec`
/// method is a chain of calls with precondition checks: paid per token, that
/// is most of the walk. A write into a slice by index is no call.
struct Out {
    bytes: Box<[u8]>,
    len: usize,
}

impl Out {
    fn with_capacity(n: usize) -> Out {
        Out { bytes: vec![0; n].into_boxed_slice(), len: 0 }
    }

    /// Makes room for `n` more bytes.
    #[inline(always)]
    fn room(&mut self, n: usize) {
        if self.bytes.len() - self.len < n {
            self.grow(n);
        }
    }

    #[cold]
    fn grow(&mut self, n: usize) {
        let mut bigger = vec![0; (self.bytes.len() * 2).max(self.len + n)].into_boxed_slice();
        bigger[..self.len].copy_from_slice(&self.bytes[..self.len]);
        self.bytes = bigger;
    }

    /// Appends a fixed-size record in one step.
    #[inline(always)]
    fn put<const N: usize>(&mut self, record: [u8; N]) {
        self.room(N);
        let at = self.len;
        self.bytes[at..at + N].copy_from_slice(&record);
        self.len = at + N;
    }

    /// Writes `v` over the four bytes at `at`.
    #[inline(always)]
    fn patch32(&mut self, at: usize, v: u32) {
        let b = &mut self.bytes;
        b[at] = v as u8;
        b[at + 1] = (v >> 8) as u8;
        b[at + 2] = (v >> 16) as u8;
        b[at + 3] = (v >> 24) as u8;
    }
}

/// Texts, from `Display`.
impl fmt::Write for Out {
    fn write_str(&mut self, s: &str) -> fmt::Result {
        let n = s.len();
        self.room(n);
        let at = self.len;
        self.bytes[at..at + n].copy_from_slice(s.as_bytes());
        self.len = at + n;
        Ok(())
    }
}

fn delimiter_code(d: Delimiter) -> u8 {
    match d {
        Delimiter::Parenthesis => 0,
        Delimiter::Brace => 1,
        Delimiter::Bracket => 2,
        Delimiter::None => 3,
    }
}

fn delimiter_from(code: u8) -> Delimiter {
    match code {
        0 => Delimiter::Parenthesis,
        1 => Delimiter::Brace,
        2 => Delimiter::Bracket,
        3 => Delimiter::None,
        _ => malformed("bad delimiter"),
    }
}

fn malformed(what: &str) -> ! {
    panic!("wendle: malformed response from the engine: {what}")
}

/// A buffer that the engine allocated; freed by the engine.
struct EngineBuffer {
    ptr: *mut u8,
    len: usize,
}

impl EngineBuffer {
    fn bytes(&self) -> &[u8] {
        // SAFETY: the engine handed out `len` initialised bytes at `ptr`.
        unsafe { std::slice::from_raw_parts(self.ptr, self.len) }
    }
}

impl Drop for EngineBuffer {
    fn drop(&mut self) {
        // SAFETY: `ptr` came from the engine and is freed once.
        unsafe { wendle_free(self.ptr, self.len) }
    }
}

/// Reads of a response, each checked against the bytes left.
struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
}

impl<'a> Reader<'a> {
    /// The next `N` bytes, in one step.
    #[inline(always)]
    fn fixed<const N: usize>(&mut self) -> [u8; N] {
        let at = self.pos;
        if self.bytes.len() - at < N {
            malformed("truncated");
        }
        let mut out = [0; N];
        out.copy_from_slice(&self.bytes[at..at + N]);
        self.pos = at + N;
        out
    }
    /// Room for `count` trees, as far as the bytes left can hold them beside
    /// the `owed` trees still to come (a reference, the smallest record,
    /// takes five).
    fn capacity(&self, count: u32, owed: usize) -> usize {
        (count as usize).min(((self.bytes.len() - self.pos) / 5).saturating_sub(owed))
    }
    /// The next `len` bytes, which must be UTF-8.
    fn text(&mut self, len: usize) -> &'a str {
        let at = self.pos;
        if self.bytes.len() - at < len {
            malformed("truncated");
        }
        self.pos = at + len;
        std::str::from_utf8(&self.bytes[at..at + len]).unwrap_or_else(|_| malformed("text not utf-8"))
    }
}
