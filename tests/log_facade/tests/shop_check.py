"""Checks the outputs of `src/bin/shop.rs` against what each output's filter lets through.

The program's work is modelled here as a tree per thread; each output's filter is applied to it
with this file's own reading of the directives, and the expected lines are compared with the
real ones: the readable lines (stderr) line by line per thread, the JSON lines as parsed objects,
the trace file's slices and instants per thread, the reports of directives that do not read, and
the lines each output lost.

    shop_check.py DIR SHOP_LOG SHOP_JSON SHOP_TRACE BROKEN BOMB

DIR holds the program's `stderr` and `stdout` beside the files it wrote; BROKEN is `fail`,
`panic` or empty, BOMB `1` or `0`.
"""
import json
import sys

LEVELS = ["TRACE", "DEBUG", "INFO", "WARN", "ERROR"]
WORDS = {"trace": 0, "debug": 1, "info": 2, "warn": 3, "error": 4, "off": 5}


def read_filter(text):
    """(default rank, {target: rank}, [bad directives])."""
    default, targets, bad = 2, {}, []
    for d in (x.strip() for x in (text or "").split(",")):
        if not d:
            continue
        if "=" in d:
            t, _, l = d.partition("=")
            t, l = t.strip(), l.strip().lower()
            if t and " " not in t and l in WORDS:
                targets[t] = WORDS[l]
            else:
                bad.append(d)
        elif d.lower() in WORDS:
            default = WORDS[d.lower()]
        else:
            bad.append(d)
    return default, targets, bad


def allows(flt, target, level):
    default, targets, _ = flt
    best = None
    for t, r in targets.items():
        if target == t or target.startswith(t + "::"):
            if best is None or len(t) > len(best[0]):
                best = (t, r)
    rank = best[1] if best else default
    return LEVELS.index(level) >= rank


def span(level, target, name, fields, *children):
    return ("span", level, target, name, fields, list(children))


def event(level, target, text, message=None, log=False):
    return ("event", level, target, text, message, log)


def model():
    workers = {}
    items = {1: ["tea"], 2: ["tea", "cup", "pot"], 3: ["cup"], 4: ["pot", "lid"], 5: ["kettle"],
             6: ["tea", "tea", "tea", "cup"]}
    for w, ids in (("worker-1", [1, 2, 3]), ("worker-2", [4, 5, 6])):
        seq = []
        for i in ids:
            raw = "[" + ", ".join(str(b) for b in i.to_bytes(4, "big")) + "]"
            inner = [event("TRACE", "shop::db", f"raw key {raw}", f"raw key {raw}")]
            if i == 5:
                inner.append(event("ERROR", "shop::db", "error=order 5: out of stock"))
                seq.append(span("INFO", "shop", "fulfil", f"id={i}",
                                event("INFO", "shop", f"order {i} accepted customer=ann", f"order {i} accepted"),
                                span("DEBUG", "shop::db", "lookup", f"order={i}", *inner),
                                event("ERROR", "shop", "error=order 5: out of stock")))
                seq.append(event("ERROR", "shop", "giving up on order: order 5: out of stock order=5",
                                 "giving up on order: order 5: out of stock"))
                continue
            inner += [event("DEBUG", "shop::db", f"row {i} found rows=1 table=stock", f"row {i} found"),
                      event("DEBUG", "shop::db", f"return={i * 100}")]
            n = len(items[i])
            weigh = []
            if n > 2:
                shown = "[" + ", ".join(f'"{x}"' for x in items[i]) + "]"
                weigh.append(event("WARN", "shop::pack", f"heavy parcel: {n} items count={n} items={shown}",
                                   f"heavy parcel: {n} items"))
            seq.append(span("INFO", "shop", "fulfil", f"id={i}",
                            event("INFO", "shop", f"order {i} accepted customer=ann", f"order {i} accepted"),
                            span("DEBUG", "shop::db", "lookup", f"order={i}", *inner),
                            span("INFO", "shop::pack", "pack", f"items={n}",
                                 span("TRACE", "shop::pack", "weigh", f"n={n}", *weigh)),
                            event("DEBUG", "shop::legacy", f"legacy bookkeeping for {i}", f"legacy bookkeeping for {i}", log=True)))
        workers[w] = seq
    main_before = [event("INFO", "shop", "shop starting with 2 workers version=1.0", "shop starting with 2 workers")]
    built = ("built glob set; 0 literals, 0 basenames, 1 extensions, 0 prefixes, 0 suffixes, "
             "0 required extensions, 0 regexes")
    main_after = [span("INFO", "shop", "load_rules", "pattern=*.rs",
                       event("DEBUG", "globset", built, built, log=True),
                       event("INFO", "shop", "return=1"))]
    # The bomb's event: its message never formats, so no output has its line; each output that
    # takes it counts one lost line.
    main_after += [span("TRACE", "shop", "shutdown", "",
                        event("TRACE", "shop", "trace from log", "trace from log", log=True)),
                   event("INFO", "shop", "shop stopped", "shop stopped")]
    return main_before, workers, main_after


def fmt_lines(nodes, flt, depth=0):
    out = []
    for n in nodes:
        if n[0] == "span":
            _, level, target, name, fields, children = n
            if allows(flt, target, level):
                out.append((level, depth, f"-> {name} {fields}".rstrip(), target))
                out += fmt_lines(children, flt, depth + 1)
                out.append((level, depth, f"<- {name}", target))
            else:
                out += fmt_lines(children, flt, depth)
        elif allows(flt, n[2], n[1]):
            out.append((n[1], depth, n[3], n[2]))
    return out


def parse_fmt(stderr):
    """{thread: [(level, depth, text, target)]}, the reports of bad directives."""
    threads, reports = {}, []
    lines = iter(stderr.splitlines())
    for line in lines:
        # What the panic hook writes: a caught panic of the program's own writer or value.
        if line.startswith("thread '") and " panicked at " in line:
            next(lines)
            continue
        if not line or line.startswith("note: run with `RUST_BACKTRACE=1`"):
            continue
        if line.startswith("wendle: "):
            reports.append(line)
            continue
        level, rest = line[:5].strip(), line[6:]
        assert level in LEVELS, line
        thread = None
        head = rest.split(" ", 1)[0]
        if head in ("main", "worker-1", "worker-2"):
            thread, rest = head, rest[len(head) + 1:]
        body, _, target = rest.rpartition("  ")
        stripped = body.lstrip(" ")
        depth = (len(body) - len(stripped)) // 3
        text = stripped
        if text.startswith("<- "):
            text = text.split(" busy=")[0]
        if " log.module_path=" in text:
            text = text.split(" log.module_path=")[0]
        threads.setdefault(thread, []).append((level, depth, text, target))
    return threads, reports


def json_expected(nodes, flt, above=()):
    out = []
    for n in nodes:
        if n[0] == "span":
            _, level, target, name, fields, children = n
            if allows(flt, target, level):
                out += json_expected(children, flt, above + ((name, fields),))
                out.append(("close", level, target, name, above, None))
            else:
                out += json_expected(children, flt, above)
        elif allows(flt, n[2], n[1]):
            out.append(("event", n[1], n[2], above[-1][0] if above else None, above, n[4]))
    return out


def json_fields_text(fields):
    return " ".join(f"{k}={v}" for k, v in fields.items())


def json_actual(path):
    out = []
    for line in open(path, encoding="utf-8"):
        r = json.loads(line)
        above = tuple((s["name"], json_fields_text(s["fields"])) for s in r["spans"])
        if r["kind"] == "close":
            assert isinstance(r["busy_ns"], int) and isinstance(r["idle_ns"], int), r
            ids = [s["id"] for s in r["spans"]]
            assert r["id"] not in ids, r
            out.append(("close", r["level"], r["target"], r["span"], above, None))
        else:
            assert r.get("span") == (r["spans"][-1]["name"] if r["spans"] else None), r
            out.append(("event", r["level"], r["target"], r.get("span"), above, r["fields"].get("message")))
    return out


def trace_expected(nodes, flt):
    out = []
    for n in nodes:
        if n[0] == "span":
            _, level, target, name, fields, children = n
            if allows(flt, target, level):
                out += [("B", name)] + trace_expected(children, flt) + [("E", name)]
            else:
                out += trace_expected(children, flt)
        elif allows(flt, n[2], n[1]):
            out.append(("i", n[4] or "event"))
    return out


def trace_actual(path):
    text = open(path, encoding="utf-8").read().rstrip()
    if not text.endswith("]"):
        text += "]"
    records = json.loads(text)
    names = {r["tid"]: r["args"]["name"] for r in records if r["name"] == "thread_name"}
    tracks = {}
    for r in records:
        if r["ph"] in "BEi":
            tracks.setdefault(names[r["tid"]], []).append((r["ph"], r["name"]))
    return tracks


def main():
    out, fmt_filter, json_filter, trace_filter, broken, bomb = sys.argv[1:7]
    filters = {"SHOP_LOG": read_filter(fmt_filter), "SHOP_JSON": read_filter(json_filter),
               "SHOP_TRACE": read_filter(trace_filter)}
    before, workers, after = model()
    problems = []

    fmt = filters["SHOP_LOG"]
    threads, reports = parse_fmt(open(f"{out}/stderr", encoding="utf-8").read())
    want_reports = sorted(f"wendle: {var}: ignoring `{d}`" for var, f in filters.items() for d in f[2])
    got_reports = sorted(r.split(": expected")[0] for r in reports)
    if got_reports != want_reports:
        problems.append(f"directive reports: got {got_reports}, want {want_reports}")
    want = {"main": fmt_lines(before + after, fmt)}
    for w, seq in workers.items():
        want[w] = fmt_lines(seq, fmt)
    # Thread names start once a second thread writes: the lines before are the first writer's.
    first = threads.pop(None, [])
    if first:
        writer = next((t for t in want if want[t][:len(first)] == first), None)
        if writer is None:
            problems.append(f"fmt: lines before thread names belong to no thread: {first}")
        else:
            threads[writer] = first + threads.get(writer, [])
    for t in sorted(set(want) | set(threads)):
        if want.get(t, []) != threads.get(t, []):
            problems.append(f"fmt, thread {t}:\n  got  {threads.get(t)}\n  want {want.get(t)}")

    jf = filters["SHOP_JSON"]
    want_json = json_expected(before + after, jf)
    for seq in workers.values():
        want_json += json_expected(seq, jf)
    got_json = json_actual(f"{out}/shop.jsonl")
    key = lambda r: repr(r)
    if sorted(got_json, key=key) != sorted(want_json, key=key):
        missing = [r for r in want_json if r not in got_json]
        extra = [r for r in got_json if r not in want_json]
        problems.append(f"json: missing {missing}\n  extra {extra}")

    tf = filters["SHOP_TRACE"]
    want_trace = {"main": trace_expected(before + after, tf)}
    for w, seq in workers.items():
        want_trace[w] = trace_expected(seq, tf)
    got_trace = trace_actual(f"{out}/shop.trace.json")
    for t in sorted(set(want_trace) | set(got_trace)):
        if want_trace.get(t, []) != got_trace.get(t, []):
            problems.append(f"trace, thread {t}:\n  got  {got_trace.get(t)}\n  want {want_trace.get(t)}")

    # Lines lost: the bomb's, by each output that took it; every line, by the broken output.
    bombed = lambda f: int(bomb == "1" and allows(f, "shop::bomb", "WARN"))
    everything = read_filter("trace")
    lost_broken = 0
    if broken:
        lost_broken = sum(len(fmt_lines(seq, everything)) for seq in [before + after, *workers.values()])
        lost_broken += bombed(everything)
    want_dropped = (f"dropped readable={bombed(fmt)} json={bombed(jf)} trace={bombed(tf)} "
                    f"broken={lost_broken}")
    got_dropped = open(f"{out}/stdout", encoding="utf-8").read().strip()
    if got_dropped != want_dropped:
        problems.append(f"lost lines: got {got_dropped!r}, want {want_dropped!r}")

    if problems:
        print("\n".join(problems))
        sys.exit(1)
    print(f"ok: fmt {sum(map(len, threads.values()))} lines, json {len(got_json)}, trace {sum(map(len, got_trace.values()))}")


main()
