//! `#[__roundtrip(mode)]`: the item through the engine's buffer and back.
//! The expansion fails when the tokens that come back differ from the input
//! in kind, text, spacing, delimiter or span (line and column of both ends,
//! where the compiler tells them: 1.88 and later);
//! `#[__roundtrip(mode, unchecked)]` skips that comparison, for timing. The
//! arguments go to the engine as the argument stream, so that the item's
//! trees are numbered after them, as in an expansion.

use crate::bridge::Request;
use proc_macro::{TokenStream, TokenTree};

pub(crate) fn run(args: TokenStream, item: TokenStream) -> TokenStream {
    let text = args.to_string();
    let (mode, check) = match text.split(',').map(str::trim).collect::<Vec<_>>()[..] {
        [mode] => (mode, true),
        [mode, "unchecked"] => (mode, false),
        _ => panic!("`__roundtrip` takes a mode and perhaps `unchecked`, not `{text}`"),
    };
    let mode = match mode {
        "full" => 0,
        "refs" => 1,
        "streams" => 2,
        other => panic!("`__roundtrip` modes are `full`, `refs` and `streams`, not `{other}`"),
    };
    if !check {
        return Request::new(args, item, true).roundtrip(mode);
    }
    let out = Request::new(args, item.clone(), true).roundtrip(mode);
    if let Err(difference) = compare(&item, &out) {
        panic!("wendle: the round trip changed the tokens: {difference}");
    }
    out
}

fn compare(a: &TokenStream, b: &TokenStream) -> Result<(), String> {
    let (a, b): (Vec<TokenTree>, Vec<TokenTree>) = (a.clone().into_iter().collect(), b.clone().into_iter().collect());
    if a.len() != b.len() {
        return Err(format!("{} trees became {}", a.len(), b.len()));
    }
    for (x, y) in a.iter().zip(&b) {
        let same = match (x, y) {
            (TokenTree::Ident(p), TokenTree::Ident(q)) => p.to_string() == q.to_string(),
            (TokenTree::Punct(p), TokenTree::Punct(q)) => p.as_char() == q.as_char() && p.spacing() == q.spacing(),
            (TokenTree::Literal(p), TokenTree::Literal(q)) => p.to_string() == q.to_string(),
            (TokenTree::Group(p), TokenTree::Group(q)) => {
                p.delimiter() == q.delimiter() && {
                    compare(&p.stream(), &q.stream())?;
                    true
                }
            }
            _ => false,
        };
        if !same {
            return Err(format!("`{x}` became `{y}`"));
        }
        // Built only where the compiler has these (see build.rs).
        #[cfg(wendle_span_location)]
        #[allow(clippy::incompatible_msrv)]
        {
            let (s, t) = (x.span(), y.span());
            let place = |s: proc_macro::Span| (s.line(), s.column(), s.end().line(), s.end().column());
            if place(s) != place(t) {
                return Err(format!("the span of `{x}` moved from {:?} to {:?}", place(s), place(t)));
            }
        }
    }
    Ok(())
}
