#!/usr/bin/env python3
"""Writes the source of a consumer crate to stdout: what `bench/consumer_cost.sh` builds.

realistic N [--attr PATH|none]
    N functions of about 70 lines (the body of gen_realistic.py) in the mix a
    real crate has, per 100 functions:

      55 free functions     40 return u64, 15 return Result<u64, Error>
      20 methods            on `Store`, with `&mut self` and a `&Config`
      13 async fns          returning Result<u64, Error>
      12 generic fns        two type parameters and a `where` clause

    and attributes as people write them: bare, `level`, `name` + `target`,
    `skip` with a custom field, `ret` on plain returns, `err` (and sometimes
    `ret` too) on results. `--attr PATH` names another attribute that takes
    the same arguments, `--attr none` writes none.

params N [--attr PATH|none] [--sync]
    One `async fn` (or a plain one with --sync) with N `u8` parameters, all
    recorded by a bare attribute.

literals N [--attr PATH|none]
    One function whose attribute declares N fields `fI = I` with untyped
    integer literals.
"""
import sys

from gen_realistic import BODY, PRELUDE

FREE = ("pub fn f{i}(xs: &[u64], label: &str, limit: u64) -> u64 {{\n",
        BODY + "    adjusted + state.0 % 3\n}}\n")
FREE_RESULT = ("pub fn f{i}(xs: &[u64], label: &str, limit: u64) -> Result<u64, Error> {{\n"
               "    if xs.is_empty() {{\n        return Err(Error::Empty);\n    }}\n",
               BODY + "    if adjusted > limit * 8 {{\n        return Err(Error::TooLarge(adjusted));\n    }}\n"
               "    Ok(adjusted)\n}}\n")
METHOD = ("impl Store {{\n{attr}    pub fn f{i}(&mut self, xs: &[u64], label: &str, limit: u64, cfg: &Config) -> u64 {{\n",
          BODY + "    self.hits += passed;\n    adjusted + cfg.retries as u64\n    }}\n}}\n")
ASYNC = ("pub async fn f{i}(xs: Vec<u64>, label: String, limit: u64) -> Result<u64, Error> {{\n"
         "    let xs = &xs[..];\n    let label = label.as_str();\n    if xs.is_empty() {{\n"
         "        return Err(Error::Empty);\n    }}\n",
         BODY + "    if adjusted > limit * 8 {{\n        return Err(Error::TooLarge(adjusted));\n    }}\n"
         "    Ok(adjusted)\n}}\n")
GENERIC = ("pub fn f{i}<T, K>(xs: &[u64], label: &str, limit: u64, extra: &[T], key: K) -> u64\nwhere\n"
           "    T: Debug + Clone,\n    K: AsRef<str> + Debug,\n{{\n    let _k = key.as_ref().len() + extra.len();\n",
           BODY + "    adjusted.wrapping_add(extra.len() as u64)\n}}\n")

# The arguments for functions that return a plain value and for those that return a Result,
# cycled through by index; `{i}` is the function's number.
PLAIN_ARGS = [
    "", "", "", "", 'level = "debug"', 'level = "debug"', "ret",
    'level = "info", name = "op{i}", target = "bench::ops"', "skip(xs), fields(n = xs.len())",
    'level = "trace", ret',
]
RESULT_ARGS = ["err", "err", "", 'err, level = "debug"', "err, ret", 'err(Debug)', "skip(label), err"]


def shape(i):
    k = i % 100
    if k < 40:
        return FREE, PLAIN_ARGS
    if k < 55:
        return FREE_RESULT, RESULT_ARGS
    if k < 75:
        return METHOD, PLAIN_ARGS
    if k < 88:
        return ASYNC, RESULT_ARGS
    return GENERIC, PLAIN_ARGS


def attribute(path, args, i):
    if path == "none":
        return ""
    args = args.format(i=i)
    return f"#[{path}({args})]\n" if args else f"#[{path}]\n"


def realistic(n, path):
    out = [PRELUDE]
    for i in range(n):
        (head, body), args = shape(i)
        a = attribute(path, args[i % len(args)], i)
        if "{attr}" in head:
            out.append(head.format(i=i, attr=a.replace("#[", "    #[")))
        else:
            out.append(a + head.format(i=i))
        out.append(body.format(i=i))
    return "".join(out)


def params(n, path, sync):
    ps = ", ".join(f"p{i}: u8" for i in range(n))
    a = attribute(path, "", 0)
    kw = "" if sync else "async "
    return f"#![allow(unused)]\nuse wendle::instrument;\n{a}pub {kw}fn many({ps}) -> u8 {{\n    p0\n}}\n"


def literals(n, path):
    fs = ", ".join(f"f{i} = {i}" for i in range(n))
    a = attribute(path, f"fields({fs})", 0)
    return f"#![allow(unused)]\nuse wendle::instrument;\n{a}pub fn many() -> u8 {{\n    0\n}}\n"


def main():
    argv = sys.argv[1:]
    if len(argv) < 2:
        sys.exit(__doc__)
    kind, n = argv[0], int(argv[1])
    path = "wendle::instrument"
    if "--attr" in argv:
        path = argv[argv.index("--attr") + 1]
    if kind == "realistic":
        text = realistic(n, path)
    elif kind == "params":
        text = params(n, path, "--sync" in argv)
    elif kind == "literals":
        text = literals(n, path)
    else:
        sys.exit(__doc__)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
