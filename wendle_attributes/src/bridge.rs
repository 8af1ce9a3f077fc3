//! The request and response buffers of the engine (their layout is
//! documented in `engine/abi/buffer.h`), and the calls into it.
//!
//! Walking the input, every span gets an id, its index in `spans`, and every
//! tree a number, its index in `trees`: preorder over the argument stream and
//! then the item stream, a group before its contents. `Request::walk` is the
//! one place that numbers trees here; the engine numbers them in the same
//! order (`walk_preorder` in `engine/abi/buffer.cc`), and the round trip in
//! `refs` mode, which sends its arguments too, fails if the two disagree. The
//! response names spans by id and refers to unchanged input trees, and to the
//! unchanged contents of input groups, by number; those are re-emitted as the
//! original handles, never rebuilt.

use proc_macro::{token_stream, Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::fmt::{self, Display};

const MAGIC: &[u8; 4] = b"WNDL";
const VERSION: u16 = 1;
const KIND_REQUEST: u8 = 1;
const KIND_TOKENS: u8 = 2;
const KIND_ERROR: u8 = 3;
const TAG_IDENT: u8 = 1;
const TAG_PUNCT: u8 = 2;
const TAG_LITERAL: u8 = 3;
const TAG_GROUP: u8 = 4;
const TAG_REF: u8 = 5;
const TAG_GROUP_WITH_STREAM_REF: u8 = 6;
const CALL_SITE: u32 = u32::MAX;

extern "C" {
    fn wendle_abi_version() -> u32;
    fn wendle_expand(input: *const u8, len: usize, out: *mut *mut u8, out_len: *mut usize) -> i32;
    fn wendle_roundtrip(input: *const u8, len: usize, mode: u32, out: *mut *mut u8, out_len: *mut usize) -> i32;
    fn wendle_free(buf: *mut u8, len: usize);
}

/// One call's input: the request buffer and the tables its ids index.
pub(crate) struct Request {
    buf: Vec<u8>,
    spans: Vec<Span>,
    trees: Vec<TokenTree>,
}

impl Request {
    pub(crate) fn new(args: TokenStream, item: TokenStream) -> Request {
        let mut r = Request { buf: Vec::with_capacity(4096), spans: Vec::new(), trees: Vec::new() };
        r.buf.extend_from_slice(MAGIC);
        r.buf.extend_from_slice(&VERSION.to_le_bytes());
        r.buf.extend_from_slice(&[KIND_REQUEST, 0]);
        let span_count_at = r.placeholder();
        r.walk(args);
        r.walk(item);
        let n = r.spans.len() as u32;
        r.patch(span_count_at, n);
        r
    }

    /// Runs `#[instrument]` in the engine.
    pub(crate) fn expand(self) -> TokenStream {
        let out = self.call(|input, len, out, out_len| unsafe { wendle_expand(input, len, out, out_len) });
        self.rebuild(out.bytes())
    }

    /// Sends the item through the engine's round trip in `mode`.
    pub(crate) fn roundtrip(self, mode: u32) -> TokenStream {
        let out = self.call(|input, len, out, out_len| unsafe { wendle_roundtrip(input, len, mode, out, out_len) });
        self.rebuild(out.bytes())
    }

    fn call(&self, f: impl FnOnce(*const u8, usize, *mut *mut u8, *mut usize) -> i32) -> EngineBuffer {
        let version = unsafe { wendle_abi_version() };
        assert!(
            version == u32::from(VERSION),
            "wendle: the engine speaks buffer version {version}, this glue version {VERSION}"
        );
        let mut out = EngineBuffer { ptr: std::ptr::null_mut(), len: 0 };
        let status = f(self.buf.as_ptr(), self.buf.len(), &mut out.ptr, &mut out.len);
        assert!(status == 0 && !out.ptr.is_null(), "wendle: the engine could not answer (out of memory?)");
        out
    }

    fn placeholder(&mut self) -> usize {
        self.buf.extend_from_slice(&[0; 4]);
        self.buf.len() - 4
    }

    fn patch(&mut self, at: usize, value: u32) {
        self.buf[at..at + 4].copy_from_slice(&value.to_le_bytes());
    }

    fn span(&mut self, span: Span) {
        let id = (self.spans.len() as u32).to_le_bytes();
        self.spans.push(span);
        self.buf.extend_from_slice(&id);
        self.buf.extend_from_slice(&id);
    }

    /// Writes a token's text, its length first. `Display` is the only way to
    /// read the text; it writes straight into the buffer.
    fn text<T: Display>(&mut self, value: &T) {
        let at = self.placeholder();
        let _ = fmt::write(&mut Sink(&mut self.buf), format_args!("{value}"));
        let len = (self.buf.len() - at - 4) as u32;
        self.patch(at, len);
    }

    /// Writes a stream, depth first, without recursion, and numbers its trees
    /// in the order of their records (see the module's comment).
    fn walk(&mut self, stream: TokenStream) {
        struct Level {
            iter: token_stream::IntoIter,
            count_at: usize,
            count: u32,
        }
        let count_at = self.placeholder();
        let mut stack = vec![Level { iter: stream.into_iter(), count_at, count: 0 }];
        while let Some(level) = stack.last_mut() {
            let Some(tree) = level.iter.next() else {
                let done = stack.pop().unwrap();
                self.patch(done.count_at, done.count);
                continue;
            };
            level.count += 1;
            let mut inner = None;
            match &tree {
                TokenTree::Ident(i) => {
                    self.buf.push(TAG_IDENT);
                    self.span(i.span());
                    self.text(i);
                }
                TokenTree::Punct(p) => {
                    let joint = p.spacing() == Spacing::Joint;
                    self.buf.extend_from_slice(&[TAG_PUNCT, p.as_char() as u8, joint as u8]);
                    self.span(p.span());
                }
                TokenTree::Literal(l) => {
                    self.buf.push(TAG_LITERAL);
                    self.span(l.span());
                    self.text(l);
                }
                TokenTree::Group(g) => {
                    self.buf.extend_from_slice(&[TAG_GROUP, delimiter_code(g.delimiter())]);
                    self.span(g.span());
                    self.span(g.span_open());
                    self.span(g.span_close());
                    inner = Some(Level { iter: g.stream().into_iter(), count_at: self.placeholder(), count: 0 });
                }
            }
            self.trees.push(tree);
            stack.extend(inner);
        }
    }

    /// Builds the tokens of a response, without recursion.
    fn rebuild(&self, bytes: &[u8]) -> TokenStream {
        struct Level {
            trees: Vec<TokenTree>,
            left: u32,
            group: Option<(Delimiter, Span)>,
        }
        let mut r = Reader { bytes, pos: 0 };
        if r.take(4) != MAGIC || r.take(2) != VERSION.to_le_bytes() {
            malformed("bad header");
        }
        let kind = r.u8();
        r.u8();
        if kind == KIND_ERROR {
            let len = r.u32() as usize;
            let message = std::str::from_utf8(r.take(len)).unwrap_or_else(|_| malformed("message not utf-8"));
            panic!("wendle: the engine failed: {message}");
        }
        if kind != KIND_TOKENS {
            malformed("not a response");
        }
        let left = r.u32();
        // Trees announced by the open levels and not read yet: reservations
        // stay within what the bytes left can hold, however deep the nesting.
        let mut owed = left as usize;
        let mut stack = vec![Level { trees: Vec::with_capacity(r.capacity(left, 0)), left, group: None }];
        loop {
            let level = stack.last_mut().unwrap();
            if level.left == 0 {
                let done = stack.pop().unwrap();
                let stream: TokenStream = done.trees.into_iter().collect();
                let Some((delimiter, span)) = done.group else {
                    if r.pos != bytes.len() {
                        malformed("trailing bytes");
                    }
                    return stream;
                };
                let mut g = Group::new(delimiter, stream);
                g.set_span(span);
                stack.last_mut().unwrap().trees.push(g.into());
                continue;
            }
            level.left -= 1;
            owed -= 1;
            let tree: TokenTree = match r.u8() {
                TAG_IDENT => {
                    let span = self.resolve(&mut r);
                    let text = r.text();
                    match text.strip_prefix("r#") {
                        Some(raw) => Ident::new_raw(raw, span),
                        None => Ident::new(text, span),
                    }
                    .into()
                }
                TAG_PUNCT => {
                    let ch = r.u8() as char;
                    let spacing = if r.u8() == 1 { Spacing::Joint } else { Spacing::Alone };
                    let mut p = Punct::new(ch, spacing);
                    p.set_span(self.resolve(&mut r));
                    p.into()
                }
                TAG_LITERAL => {
                    let span = self.resolve(&mut r);
                    let text = r.text();
                    let mut l: Literal = text
                        .parse()
                        .unwrap_or_else(|_| panic!("wendle: the engine made an invalid literal `{text}`"));
                    l.set_span(span);
                    l.into()
                }
                TAG_GROUP => {
                    let delimiter = delimiter_from(r.u8());
                    let span = self.resolve(&mut r);
                    // A rebuilt group has one span for both delimiters.
                    self.resolve(&mut r);
                    self.resolve(&mut r);
                    let left = r.u32();
                    let capacity = r.capacity(left, owed);
                    owed += left as usize;
                    let level = Level { trees: Vec::with_capacity(capacity), left, group: Some((delimiter, span)) };
                    stack.push(level);
                    continue;
                }
                TAG_REF => self.input(r.u32()).clone(),
                TAG_GROUP_WITH_STREAM_REF => {
                    let delimiter = delimiter_from(r.u8());
                    let span = self.resolve(&mut r);
                    self.resolve(&mut r);
                    self.resolve(&mut r);
                    let TokenTree::Group(original) = self.input(r.u32()) else {
                        malformed("stream reference to a tree that is not a group")
                    };
                    let mut g = Group::new(delimiter, original.stream());
                    g.set_span(span);
                    g.into()
                }
                tag => malformed(&format!("bad tag {tag}")),
            };
            stack.last_mut().unwrap().trees.push(tree);
        }
    }

    fn input(&self, origin: u32) -> &TokenTree {
        self.trees.get(origin as usize).unwrap_or_else(|| malformed("reference out of range"))
    }

    fn resolve(&self, r: &mut Reader) -> Span {
        let (lo, hi) = (r.u32(), r.u32());
        if lo == CALL_SITE && hi == CALL_SITE {
            return Span::call_site();
        }
        let span = |id: u32| *self.spans.get(id as usize).unwrap_or_else(|| malformed("span id out of range"));
        if lo == hi {
            span(lo)
        } else {
            join(span(lo), span(hi))
        }
    }
}

/// Appends what it is given to the request.
struct Sink<'a>(&'a mut Vec<u8>);

impl fmt::Write for Sink<'_> {
    fn write_str(&mut self, s: &str) -> fmt::Result {
        self.0.extend_from_slice(s.as_bytes());
        Ok(())
    }
}

/// From where `a` starts to where `b` ends, where the compiler can join spans;
/// `a` elsewhere.
#[cfg(wendle_nightly)]
fn join(a: Span, b: Span) -> Span {
    a.join(b).unwrap_or(a)
}
#[cfg(not(wendle_nightly))]
fn join(a: Span, _b: Span) -> Span {
    a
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

/// Bounds-checked reads of a response.
struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
}

impl<'a> Reader<'a> {
    fn take(&mut self, n: usize) -> &'a [u8] {
        let end = self.pos.checked_add(n).filter(|&e| e <= self.bytes.len());
        let end = end.unwrap_or_else(|| malformed("truncated"));
        let s = &self.bytes[self.pos..end];
        self.pos = end;
        s
    }
    fn u8(&mut self) -> u8 {
        self.take(1)[0]
    }
    fn u32(&mut self) -> u32 {
        u32::from_le_bytes(self.take(4).try_into().unwrap())
    }
    /// Room for `count` trees, as far as the bytes left can hold them beside
    /// the `owed` trees still to come (a reference, the smallest record,
    /// takes five).
    fn capacity(&self, count: u32, owed: usize) -> usize {
        (count as usize).min(((self.bytes.len() - self.pos) / 5).saturating_sub(owed))
    }
    fn text(&mut self) -> &'a str {
        let len = self.u32() as usize;
        std::str::from_utf8(self.take(len)).unwrap_or_else(|_| malformed("text not utf-8"))
    }
}
