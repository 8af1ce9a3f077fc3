#!/usr/bin/env python3
"""Reads what the runtime's JSON outputs wrote, with Python's own JSON parser, strictly (no NaN or
Infinity literals, no duplicate keys). Driven by the Rust tests in this directory.

    json_check.py parse ACTUAL             every line is one JSON object; prints how many
    json_check.py lines ACTUAL EXPECTED    the same, and line i equals line i of EXPECTED, types
                                           included (1 is not 1.0 nor true); "timestamp" must be
                                           RFC 3339 UTC and is then left out of the comparison
    json_check.py trace ACTUAL             a Trace Event Format file: its structure is checked and
                                           a summary of its slices is printed as JSON

Exits with status 1 and a message on stderr at the first fault.
"""

import json
import re
import sys

TIMESTAMP = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$")


def fail(message):
    sys.stderr.write(message + "\n")
    sys.exit(1)


def reject_constant(name):
    raise ValueError(f"not JSON: {name}")


def unique_keys(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError(f"duplicate key in {keys}")
    return dict(pairs)


def loads(text):
    return json.loads(text, parse_constant=reject_constant, object_pairs_hook=unique_keys)


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if text and not text.endswith("\n"):
        fail(f"{path}: the last line has no newline")
    objects = []
    for number, line in enumerate(text.splitlines(), 1):
        try:
            value = loads(line)
        except ValueError as e:
            fail(f"{path}:{number}: {e}: {line!r}")
        if not isinstance(value, dict):
            fail(f"{path}:{number}: not an object: {line!r}")
        objects.append(value)
    return objects


def same(a, b):
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


def check_lines(actual_path, expected_path):
    actual = read_lines(actual_path)
    expected = read_lines(expected_path)
    for number, (got, want) in enumerate(zip(actual, expected), 1):
        stamp = got.pop("timestamp", None)
        if not isinstance(stamp, str) or not TIMESTAMP.match(stamp):
            fail(f"line {number}: bad timestamp {stamp!r}")
        # A close record's times vary from run to run: checked for their type only.
        if got.get("kind") == "close":
            for key in ("busy_ns", "idle_ns"):
                value = got.pop(key, None)
                if not isinstance(value, int) or isinstance(value, bool) or value < 0:
                    fail(f"line {number}: bad {key} {value!r}")
        if not same(got, want):
            fail(f"line {number}:\n  got  {json.dumps(got, sort_keys=True)}\n  want {json.dumps(want, sort_keys=True)}")
    if len(actual) != len(expected):
        fail(f"{len(actual)} lines, expected {len(expected)}")
    print(len(actual))


def is_number(x):
    return isinstance(x, (int, float)) and not isinstance(x, bool)


def check_trace(path):
    with open(path, encoding="utf-8") as f:
        text = f.read().strip()
    if not text.startswith("["):
        fail("the file does not start with `[`")
    closed = text.endswith("]")
    try:
        events = loads(text if closed else text + "]")
    except ValueError as e:
        fail(f"not a JSON array (even with a closing bracket): {e}")

    thread_names = {}  # (pid, tid) -> name
    stacks = {}  # (pid, tid) -> [(name, cat, args)]
    last_ts = {}  # (pid, tid) -> ts
    slices = {}  # thread name -> [[depth, name, args]]
    instants = {}  # thread name -> [[name, args]]
    open_async = {}  # (pid, cat, id) -> (name, ts, args)
    done_async = []
    process_named = False

    for number, e in enumerate(events):
        where = f"event {number} {json.dumps(e)}"
        if not isinstance(e, dict):
            fail(f"{where}: not an object")
        ph = e.get("ph")
        pid, tid = e.get("pid"), e.get("tid")
        if not isinstance(pid, int) or not isinstance(tid, int):
            fail(f"{where}: pid and tid must be integers")
        track = (pid, tid)
        if ph == "M":
            name = e.get("args", {}).get("name")
            if not isinstance(name, str):
                fail(f"{where}: a metadata event without a name")
            if e.get("name") == "process_name":
                process_named = True
            elif e.get("name") == "thread_name":
                if track in thread_names or track in last_ts:
                    fail(f"{where}: the thread is named twice or after its first event")
                thread_names[track] = name
            else:
                fail(f"{where}: unknown metadata {e.get('name')!r}")
            continue
        ts = e.get("ts")
        if not is_number(ts) or ts < 0:
            fail(f"{where}: bad ts")
        if not isinstance(e.get("name"), str) or not isinstance(e.get("cat"), str):
            fail(f"{where}: name and cat must be strings")
        if ph in ("B", "E", "i"):
            if track not in thread_names:
                fail(f"{where}: the thread has no name")
            if track in last_ts and ts <= last_ts[track]:
                fail(f"{where}: ts {ts} is not after {last_ts[track]} on its track")
            last_ts[track] = ts
            thread = thread_names[track]
            stack = stacks.setdefault(track, [])
            if ph == "B":
                slices.setdefault(thread, []).append([len(stack), e["name"], e.get("args", {})])
                stack.append((e["name"], e["cat"]))
            elif ph == "E":
                if not stack:
                    fail(f"{where}: an end without a begin on its track")
                if stack[-1] != (e["name"], e["cat"]):
                    fail(f"{where}: ends {e['name']!r} while {stack[-1][0]!r} is the innermost slice")
                stack.pop()
            else:
                if e.get("s") != "t":
                    fail(f"{where}: an instant event not scoped to its thread")
                instants.setdefault(thread, []).append([e["name"], e.get("args", {})])
        elif ph in ("b", "e"):
            if not isinstance(e.get("id"), str):
                fail(f"{where}: an async event without an id")
            key = (pid, e["cat"], e["id"])
            if ph == "b":
                if key in open_async:
                    fail(f"{where}: the async slice begins twice")
                open_async[key] = (e["name"], ts, e.get("args", {}))
            else:
                if key not in open_async:
                    fail(f"{where}: an async end without its begin")
                name, begin, args = open_async.pop(key)
                if name != e["name"] or ts < begin:
                    fail(f"{where}: does not end its begin ({name!r} at {begin})")
                done_async.append([name, e["cat"], args])
        else:
            fail(f"{where}: unexpected phase {ph!r}")

    if not process_named:
        fail("the process has no name")
    for track, stack in stacks.items():
        if stack:
            fail(f"slices left open on thread {thread_names[track]!r}: {stack}")
    if open_async:
        fail(f"async slices left open: {list(open_async.values())}")
    summary = {"closed": closed, "slices": slices, "instants": instants, "async": sorted(done_async, key=json.dumps)}
    print(json.dumps(summary, sort_keys=True, separators=(",", ":")))


def main():
    args = sys.argv[1:]
    if args[:1] == ["parse"] and len(args) == 2:
        print(len(read_lines(args[1])))
    elif args[:1] == ["lines"] and len(args) == 3:
        check_lines(args[1], args[2])
    elif args[:1] == ["trace"] and len(args) == 2:
        check_trace(args[1])
    else:
        fail(__doc__)


if __name__ == "__main__":
    main()
