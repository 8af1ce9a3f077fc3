#!/usr/bin/env python3
"""Writes a crate of N functions in the shapes `#[instrument]` expands to.

usage: gen_shapes.py OUT_DIR N WENDLE_DIR MODE

MODE `macros` writes the expansions as they are; `removed` writes the same functions with every
runtime macro call replaced by a plain expression of the same type (`::wendle::Span::none()` for
`span!`, `()` for `event!`, `false` for the two level checks), so that the two crates differ only
in the macro calls. `only-span`, `only-event`, `only-level_enabled` and `only-if_log_enabled`
keep the calls of that one macro and replace the others, which gives the cost of each macro.
The number of calls of each macro the crate holds is printed on stdout (`span=N event=N ...`).

The functions cycle through the plain forms (no event, return event, error event, both) and the
async ones. Every third also has custom fields with `%` and `?` sigils, every seventh a dotted
name, a bare `%name` and an empty field, every thirtieth a braced field name. Every fifth names
a string target and the debug level, every tenth a level constant and a name constant (as
`level = VERBOSE, name = NAME` write them), and every fifteenth `parent: None`.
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


MACROS = ("span", "event", "level_enabled", "if_log_enabled")


class Calls:
    """The runtime macro calls of one function, written or replaced as the mode says."""

    def __init__(self, mode):
        self.keep = set(MACROS) if mode == "macros" else {mode[len("only-"):]} & set(MACROS)
        self.counts = dict.fromkeys(MACROS, 0)
        self.target, self.level, self.parent = "module_path!()", "::wendle::Level::INFO", ""

    def function(self, i):
        """Sets the target, level and parent that function `i` writes into each call."""
        self.target, self.level, self.parent = "module_path!()", "::wendle::Level::INFO", ""
        if i % 5 == 0:
            self.target, self.level = '"app::db"', "::wendle::Level::DEBUG"
        if i % 10 == 0:
            self.level = "VERBOSE"
        if i % 15 == 0:
            self.parent = "parent: None, "

    def _call(self, macro, args, replacement):
        if macro not in self.keep:
            return replacement
        self.counts[macro] += 1
        return f"::wendle::{macro}!({args})"

    def span(self, name, fields):
        return self._call("span", f"target: {self.target}, {self.parent}{self.level}, {name}, {fields}",
                          "::wendle::Span::none()")

    def event(self, level, field):
        return self._call("event", f"target: {self.target}, ::wendle::Level::{level}, {field}", "()")

    def enabled(self):
        return (self._call("level_enabled", self.level, "false") + " || "
                + self._call("if_log_enabled", self.level + ", { true } else { false }", "false"))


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
    c.function(i)
    fields = "a = a, s = s, v = ::wendle::field::debug(&v),"
    if i % 3 == 0:
        fields += " extra = %s, ?v, len = v.len(),"
    if i % 7 == 0:
        fields += " v.len = v.len(), %s, done = ::wendle::field::Empty,"
    if i % 30 == 0:
        fields += " { KEY } = ?a"
    params = "a: u32, s: &str, v: Vec<u8>"
    span = c.span("NAME" if i % 10 == 0 else f'"{name}"', fields)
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
    c = Calls(mode)
    os.makedirs(os.path.join(out, "src"), exist_ok=True)
    with open(os.path.join(out, "Cargo.toml"), "w") as f:
        f.write(
            '[package]\nname = "expand_shapes"\nversion = "0.0.0"\nedition = "2021"\npublish = false\n\n'
            f'[dependencies]\nwendle = {{ path = "{wendle_dir}" }}\n\n[workspace]\n'
        )
    with open(os.path.join(out, "src", "lib.rs"), "w") as f:
        f.write("#![allow(unused, clippy::all)]\nconst KEY: &str = \"key\";\nconst NAME: &str = \"named\";\n"
                "const VERBOSE: ::wendle::Level = ::wendle::Level::TRACE;\n")
        for i in range(n):
            f.write(function(i, c))
    print(" ".join(f"{m}={c.counts[m]}" for m in MACROS))


if __name__ == "__main__":
    main()
