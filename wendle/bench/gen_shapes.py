#!/usr/bin/env python3
"""Writes a crate of N functions in the shapes `#[instrument]` expands to.

usage: gen_shapes.py OUT_DIR N WENDLE_DIR MODE

MODE `macros` writes the expansions as they are; `removed` writes the same functions with every
runtime macro call replaced by a plain expression of the same type (`::wendle::Span::none()` for
`span!`, `()` for `event!`, `false` for the two level checks), so that the two crates differ only
in the macro calls. The functions cycle through the plain forms (no event, return event, error
event, both) and the async ones; every third also has custom fields with `%` and `?` sigils,
and every thirtieth a braced field name.
"""

import os
import sys

FAKE_RETURN_ALLOW = (
    "#[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, "
    "clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::unreachable)]"
)


def body(ret_type, expr):
    return (
        "{ " + FAKE_RETURN_ALLOW + " if false { let __wendle_attr_fake_return: " + ret_type
        + " = loop {}; return __wendle_attr_fake_return; } { " + expr + " } }"
    )


class Calls:
    def __init__(self, removed):
        self.removed = removed

    def span(self, name, fields):
        if self.removed:
            return "::wendle::Span::none()"
        return f'::wendle::span!(target: module_path!(), ::wendle::Level::INFO, "{name}", {fields})'

    def event(self, level, field):
        if self.removed:
            return "()"
        return f"::wendle::event!(target: module_path!(), ::wendle::Level::{level}, {field})"

    def enabled(self):
        if self.removed:
            return "false || false"
        return ("::wendle::level_enabled!(::wendle::Level::INFO) || "
                "::wendle::if_log_enabled!(::wendle::Level::INFO, { true } else { false })")


def prelude(c, span):
    return (
        "let __wendle_attr_span; let __wendle_attr_guard; "
        f"if {c.enabled()} {{ __wendle_attr_span = {span}; "
        "__wendle_attr_guard = __wendle_attr_span.enter(); }"
    )


def match_arms(c, ret):
    ok = "Ok(x) => Ok(x),"
    if ret:
        ok = "Ok(x) => { " + c.event("INFO", "return = ?x") + "; Ok(x) },"
    return ("#[allow(clippy::unit_arg)] " + ok
            + " Err(e) => { " + c.event("ERROR", "error = %e") + "; Err(e) }")


def function(i, c):
    kind = i % 8
    name = f"f{i}"
    fields = "a = a, s = s, v = ::wendle::field::debug(&v),"
    if i % 3 == 0:
        fields += " extra = %s, ?v, len = v.len(),"
    if i % 30 == 0:
        fields += " { KEY } = ?a"
    params = "a: u32, s: &str, v: Vec<u8>"
    span = c.span(name, fields)
    if kind < 4:
        if kind in (0, 1):
            ret_type, expr = "u32", "a + s.len() as u32 + v.len() as u32"
        else:
            ret_type, expr = "Result<u32, String>", "if a > 3 { Ok(a) } else { Err(s.to_owned()) }"
        b = body(ret_type, expr)
        if kind == 0:
            inner = ("#[allow(clippy::suspicious_else_formatting)] { " + prelude(c, span)
                     + " #[warn(clippy::suspicious_else_formatting)] " + b + " }")
        elif kind == 1:
            inner = (prelude(c, span) + " #[allow(clippy::redundant_closure_call)] let x = (move || " + b
                     + ")(); " + c.event("INFO", "return = ?x") + "; x")
        else:
            inner = (prelude(c, span) + " #[allow(clippy::redundant_closure_call)] match (move || " + b
                     + ")() { " + match_arms(c, kind == 3) + " }")
        return f"pub fn {name}({params}) -> {ret_type} {{ {{}} {inner} }}\n"
    if kind in (4, 5):
        ret_type, expr = "u32", "a + s.len() as u32 + v.len() as u32"
    else:
        ret_type, expr = "Result<u32, String>", "if a > 3 { Ok(a) } else { Err(s.to_owned()) }"
    b = body(ret_type, expr)
    if kind == 4:
        fut = "async move " + b
    elif kind == 5:
        fut = ("async move { let x = async move " + b + ".await; "
               + c.event("INFO", "return = ?x") + "; x }")
    elif kind == 6:
        fut = "async move { match async move " + b + ".await { " + match_arms(c, False) + " } }"
    else:
        fut = ("async move { let __match_scrutinee = async move " + b + ".await; match __match_scrutinee { "
               + match_arms(c, True) + " } }")
    inner = (
        f"let __wendle_attr_span = {span}; let __wendle_instrument_future = {fut}; "
        "if !__wendle_attr_span.is_disabled() { "
        "::wendle::Instrument::instrument(__wendle_instrument_future, __wendle_attr_span).await "
        "} else { __wendle_instrument_future.await }"
    )
    return f"pub async fn {name}({params}) -> {ret_type} {{ {{}} {inner} }}\n"


def main():
    out, n, wendle_dir, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    c = Calls(mode == "removed")
    os.makedirs(os.path.join(out, "src"), exist_ok=True)
    with open(os.path.join(out, "Cargo.toml"), "w") as f:
        f.write(
            '[package]\nname = "expand_shapes"\nversion = "0.0.0"\nedition = "2021"\npublish = false\n\n'
            f'[dependencies]\nwendle = {{ path = "{wendle_dir}" }}\n\n[workspace]\n'
        )
    with open(os.path.join(out, "src", "lib.rs"), "w") as f:
        f.write("#![allow(unused, clippy::all)]\nconst KEY: &str = \"key\";\n")
        for i in range(n):
            f.write(function(i, c))


if __name__ == "__main__":
    main()
