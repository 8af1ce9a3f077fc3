#!/usr/bin/env python3
"""Writes a crate body of N realistic instrumented functions to stdout.

Each function is about 70 lines: two to four typed parameters, loops,
matches, closures, iterator chains, `format!`, early returns. A quarter
are methods, a quarter `async fn`s, a quarter generic with a `where`
clause. Attributes: 40% `#[instrument]`, 30% with `level`, 30% with
`level`, `name` and `target`. `--attr NAME` replaces the attribute path
(`instrument`) by NAME, `--attr none` writes no attribute at all.

usage: gen_realistic.py N [--attr PATH|none]
"""
import sys

attr_path = "instrument"

PRELUDE = """\
#![allow(dead_code, unused_variables, unused_mut, unused_imports, clippy::all)]
use std::collections::HashMap;
use std::fmt::Debug;
use wendle::instrument;

#[derive(Debug, Clone, Default)]
pub struct Config { pub retries: u32, pub name: String, pub limits: Vec<u64> }
#[derive(Debug)]
pub enum Error { Empty, TooLarge(u64), Parse(String) }
impl std::fmt::Display for Error {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result { write!(f, "{:?}", self) }
}
#[derive(Debug, Default)]
pub struct Store { pub items: Vec<(String, u64)>, pub index: HashMap<String, usize>, pub hits: u64 }
"""

# The shared body: about 60 lines of ordinary code over `xs: &[u64]`,
# `label: &str` and `limit: u64`, ending in an expression of type u64.
BODY = """\
    let mut total: u64 = 0;
    let mut seen = HashMap::new();
    let mut names: Vec<String> = Vec::with_capacity(xs.len());
    for (i, x) in xs.iter().enumerate() {{
        if *x == 0 {{
            continue;
        }}
        let key = format!("{{}}-{{}}-{i}", label, x % 7);
        let entry = seen.entry(key.clone()).or_insert(0u64);
        *entry += x;
        if *entry > limit {{
            names.push(key);
            break;
        }}
        total = total.wrapping_add(*x * (i as u64 + 1));
    }}
    let evens: Vec<u64> = xs.iter().copied().filter(|x| x % 2 == 0).map(|x| x / 2).collect();
    let odd_sum = xs.iter().filter(|&&x| x % 2 == 1).fold(0u64, |acc, x| acc.saturating_add(*x));
    let classified = match total {{
        0 => "none",
        1..=100 => "small",
        101..=10_000 => "medium",
        _ => "large",
    }};
    let mut window = [0u64; 4];
    for chunk in xs.chunks(4) {{
        for (slot, v) in window.iter_mut().zip(chunk) {{
            *slot = (*slot).max(*v);
        }}
    }}
    let text = names.iter().map(|s| s.as_str()).collect::<Vec<_>>().join(",");
    let parsed: Result<u64, _> = text.split(',').next().unwrap_or("0").parse::<u64>();
    let bonus = match parsed {{
        Ok(v) if v > 10 => v - 10,
        Ok(v) => v,
        Err(_) => 0,
    }};
    let mut state = (0u64, 1u64);
    let mut steps = 0;
    while state.1 < limit && steps < 64 {{
        state = (state.1, state.0.wrapping_add(state.1));
        steps += 1;
    }}
    let closure = |a: u64, b: u64| -> u64 {{
        if a > b {{ a - b }} else {{ b - a }}
    }};
    let spread = window.iter().fold(0u64, |acc, w| acc + closure(*w, evens.len() as u64));
    if let Some(first) = evens.first() {{
        total = total.wrapping_add(*first);
    }} else if odd_sum > limit {{
        total = total.wrapping_sub(odd_sum % (limit + 1));
    }}
    let report = format!(
        "{{}}: total={{}} class={{}} spread={{}} steps={{}} bonus={{}}",
        label, total, classified, spread, steps, bonus
    );
    let tail = report.len() as u64 + seen.len() as u64;
    let checks = [total > 0, spread < limit, !text.is_empty(), steps % 2 == 0];
    let passed = checks.iter().filter(|c| **c).count() as u64;
    let adjusted = (total ^ tail).rotate_left((passed % 64) as u32) % (limit.max(1) * 16);
"""

SHAPES = [
    # a free function
    ("pub fn f{i}(xs: &[u64], label: &str, limit: u64) -> u64 {{\n",
     BODY + "    adjusted + state.0 % 3\n}}\n"),
    # a method
    ("impl Store {{\n{attr}    pub fn f{i}(&mut self, xs: &[u64], label: &str, limit: u64, cfg: &Config) -> u64 {{\n",
     BODY + "    self.hits += passed;\n    adjusted + cfg.retries as u64\n    }}\n}}\n"),
    # an async function returning a result
    ("pub async fn f{i}(xs: Vec<u64>, label: String, limit: u64) -> Result<u64, Error> {{\n"
     "    let xs = &xs[..];\n    let label = label.as_str();\n    if xs.is_empty() {{\n        return Err(Error::Empty);\n    }}\n",
     BODY + "    if adjusted > limit * 8 {{\n        return Err(Error::TooLarge(adjusted));\n    }}\n    Ok(adjusted)\n}}\n"),
    # a generic function with a where clause
    ("pub fn f{i}<T, K>(xs: &[u64], label: &str, limit: u64, extra: &[T], key: K) -> u64\nwhere\n"
     "    T: Debug + Clone,\n    K: AsRef<str> + Debug,\n{{\n    let _k = key.as_ref().len() + extra.len();\n",
     BODY + "    adjusted.wrapping_add(extra.len() as u64)\n}}\n"),
]


def attribute(i):
    if attr_path == "none":
        return ""
    k = i % 10
    if k < 4:
        return f"#[{attr_path}]\n"
    if k < 7:
        return f'#[{attr_path}(level = "debug")]\n'
    return f'#[{attr_path}(level = "info", name = "op{i}", target = "bench::ops")]\n'


def main():
    global attr_path
    n = int(sys.argv[1])
    if len(sys.argv) > 3 and sys.argv[2] == "--attr":
        attr_path = sys.argv[3]
    out = [PRELUDE]
    for i in range(n):
        head, body = SHAPES[i % len(SHAPES)]
        a = attribute(i)
        if "{attr}" in head:
            out.append(head.format(i=i, attr=a.replace("#[", "    #[")))
        else:
            out.append(a + head.format(i=i))
        out.append(body.format(i=i))
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
