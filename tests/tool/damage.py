#!/usr/bin/env python3
"""Real files from ../shared/corpus/ext damaged in seeded random ways, each
copied by quorvel, qpdf and `mutool clean`, each copy scored against the
undamaged original.

A copy scores 0 when it is missing or `qpdf --check` finds an error in it;
otherwise 1, plus 1 when it has the original's number of pages, plus 1 for
each of the original's first three pages that it draws alike at 20 dpi.

The run fails on a crash or a hang of quorvel; on a copy with nothing on
stderr that lacks what a reader still shows of the damaged input (fewer
pages, or a first page drawn as in the original there and differently in the
copy); and when quorvel scores below the better peer on more than 1 % of the
cases.

Usage: damage.py QUORVEL EXT_DIR WORK_DIR [--cases N] [--seed S] [--jobs J]
The peers' results are cached per damaged file's checksum beside WORK_DIR,
one folder per FACTS_VERSION: raise it whenever a change to this script
changes a fact worked out for a file (the damage, how a copy is judged).
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

KINDS = ["cut", "zero", "delete", "insert", "xref_tail", "startxref", "bytes"]
SMALLEST, LARGEST = 2_000, 400_000  # source sizes: real files, quick to draw
TIMEOUT = 60
FACTS_VERSION = 1


def run(cmd, **kw):
    try:
        return subprocess.run(["nice", "-n", "19"] + cmd, capture_output=True, timeout=TIMEOUT, **kw)
    except subprocess.TimeoutExpired:
        return None


def sha(data):
    return hashlib.sha256(data).hexdigest()


def page_count(pdf):
    for cmd in (["pdfinfo", pdf], ["mutool", "info", pdf]):
        r = run(cmd)
        m = r and re.search(rb"^Pages:\s+(\d+)", r.stdout, re.M)
        if m:
            return int(m.group(1))
    return 0


def renders(pdf):
    """Hashes of the first three pages drawn at 20 dpi; a page poppler cannot
    draw (a one-pixel image) hashes as 'none'."""
    d = tempfile.mkdtemp()
    try:
        run(["pdftoppm", "-r", "20", "-f", "1", "-l", "3", pdf, os.path.join(d, "p")])
        out = []
        for f in sorted(os.listdir(d)):
            data = open(os.path.join(d, f), "rb").read()
            out.append(hashlib.md5(data).hexdigest() if len(data) > 14 else "none")
        return out
    finally:
        shutil.rmtree(d)


def check_ok(pdf):
    r = run(["qpdf", "--check", pdf])
    return r is not None and r.returncode in (0, 3)


def copy_facts(pdf):
    if not os.path.exists(pdf) or os.path.getsize(pdf) == 0:
        return {"ok": False, "pages": 0, "renders": []}
    return {"ok": check_ok(pdf), "pages": page_count(pdf), "renders": renders(pdf)}


def score(copy, original):
    if not copy["ok"]:
        return 0
    alike = sum(1 for a, b in zip(copy["renders"], original["renders"]) if a == b and a != "none")
    return 1 + (copy["pages"] == original["pages"]) + alike


def cached(cache, key, compute):
    path = os.path.join(cache, key + ".json")
    if os.path.exists(path):
        return json.load(open(path))
    value = compute()
    with open(path + ".tmp", "w") as f:
        json.dump(value, f)
    os.replace(path + ".tmp", path)
    return value


# ---------------------------------------------------------------------------
# Damage


def last_startxref(data):
    at = data.rfind(b"startxref")
    if at < 0:
        return None, None
    m = re.match(rb"startxref\s+(\d+)", data[at:])
    return at, (int(m.group(1)) if m else None)


def damage(data, kind, rng):
    n = len(data)
    body = lambda: rng.randrange(min(16, n - 1), n)  # past the header
    if kind == "cut":
        return data[: n * rng.randrange(50, 100) // 100]
    if kind == "zero":
        at, size = body(), rng.randrange(1, max(2, min(4096, n // 10)))
        return data[:at] + b"\0" * len(data[at : at + size]) + data[at + size :]
    if kind == "delete":
        at = body()
        return data[:at] + data[at + rng.randrange(1, 65) :]
    if kind == "insert":
        at = body()
        return data[:at] + bytes(rng.randrange(256) for _ in range(rng.randrange(1, 65))) + data[at:]
    if kind == "xref_tail":
        at, offset = last_startxref(data)
        if at is None:
            return data[: n * 9 // 10]
        return data[:offset] if offset and 0 < offset < at else data[:at]
    if kind == "startxref":
        at, offset = last_startxref(data)
        if at is None or offset is None:
            return damage(data, "bytes", rng)
        new = rng.choice([rng.randrange(n), max(0, offset + rng.randrange(-40, 41)), offset * 10 + 7])
        m = re.match(rb"startxref\s+", data[at:])
        num_at = at + m.end()
        return data[:num_at] + str(new).encode() + data[num_at + len(str(offset)) :]
    if kind == "bytes":
        out = bytearray(data)
        for _ in range(rng.randrange(1, 9)):
            out[body()] = rng.randrange(256)
        return bytes(out)
    raise ValueError(kind)


# ---------------------------------------------------------------------------
# Sources and cases


def source_facts(path):
    r = run(["qpdf", "--requires-password", path])
    if r is None or r.returncode == 0:
        return {"usable": False}
    if not check_ok(path):
        return {"usable": False}
    pages = page_count(path)
    rend = renders(path)
    usable = pages > 0 and any(h != "none" for h in rend)
    return {"usable": usable, "pages": pages, "renders": rend}


def sources(corpus, cache, seed, wanted):
    names = sorted(f for f in os.listdir(corpus) if f.endswith(".pdf"))
    names = [f for f in names if SMALLEST <= os.path.getsize(os.path.join(corpus, f)) <= LARGEST]
    random.Random(seed).shuffle(names)
    chosen = []
    for f in names:
        path = os.path.join(corpus, f)
        data = open(path, "rb").read()
        facts = cached(cache, "src-" + sha(data), lambda: source_facts(path))
        if facts["usable"]:
            chosen.append((f, facts))
        if len(chosen) >= wanted:
            break
    return chosen


def judge(case, quorvel, corpus, work, cache):
    index, name, original, kind, seed = case
    rng = random.Random(f"{seed}:{index}")
    data = damage(open(os.path.join(corpus, name), "rb").read(), kind, rng)
    tag = f"{index:04d}-{kind}"
    damaged = os.path.join(work, tag + ".pdf")
    with open(damaged, "wb") as f:
        f.write(data)
    key = sha(data)

    def peers():
        d = tempfile.mkdtemp(dir=work)
        try:
            run(["qpdf", damaged, os.path.join(d, "q.pdf")])
            run(["mutool", "clean", damaged, os.path.join(d, "m.pdf")])
            return {
                "qpdf": copy_facts(os.path.join(d, "q.pdf")),
                "mutool": copy_facts(os.path.join(d, "m.pdf")),
                "input_pages": page_count(damaged),
                "input_renders": renders(damaged),
            }
        finally:
            shutil.rmtree(d)

    p = cached(cache, "dmg-" + key, peers)
    out = os.path.join(work, tag + ".out.pdf")
    r = run([quorvel, damaged, "output", out])
    q = copy_facts(out) if r is not None and r.returncode == 0 else {"ok": False, "pages": 0, "renders": []}
    res = {
        "case": tag,
        "source": name,
        "rc": None if r is None else r.returncode,
        "stderr": "" if r is None else r.stderr.decode("utf-8", "replace"),
        "quorvel": score(q, original),
        "qpdf": score(p["qpdf"], original),
        "mutool": score(p["mutool"], original),
        "most": 2 + len(original["renders"]),
    }
    # A copy that lacks what a reader still shows of the damaged input (its
    # pages, a first page drawn as in the original) must say why.
    shown = original["renders"]
    worse = r is not None and r.returncode == 0 and (
        q["pages"] < min(p["input_pages"], original["pages"])
        or any(p["input_renders"][k:k + 1] == [shown[k]] and q["renders"][k:k + 1] != [shown[k]]
               for k in range(len(shown)))
    )
    res["silent_loss"] = worse and not res["stderr"].strip()
    res["crash"] = r is None or r.returncode not in (0, 3, 4, 5)
    # Only the cases worth a look keep their files.
    if not (res["silent_loss"] or res["crash"] or res["quorvel"] < max(res["qpdf"], res["mutool"])):
        for f in (out, damaged):
            if os.path.exists(f):
                os.remove(f)
    return res


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("quorvel")
    ap.add_argument("corpus")
    ap.add_argument("work")
    ap.add_argument("--cases", type=int, default=40)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=2)
    a = ap.parse_args()
    for tool in ("qpdf", "mutool", "pdftoppm", "pdfinfo"):
        if not shutil.which(tool):
            sys.exit(f"missing {tool} (qpdf, poppler-utils, mupdf-tools)")
    quorvel = os.path.realpath(a.quorvel)
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    cache = os.path.join(os.path.dirname(os.path.abspath(a.work)), f"damage-peers-v{FACTS_VERSION}")
    os.makedirs(cache, exist_ok=True)

    # About four cases from each source, each source damaged in several ways.
    srcs = sources(a.corpus, cache, a.seed, max(1, a.cases // 4))
    cases = [(i, *srcs[i % len(srcs)], KINDS[i % len(KINDS)], a.seed) for i in range(a.cases)]
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        results = list(pool.map(lambda c: judge(c, quorvel, a.corpus, a.work, cache), cases))

    failed = 0
    behind = []
    totals = {"quorvel": 0, "qpdf": 0, "mutool": 0}
    wins = {"quorvel": 0, "qpdf": 0, "mutool": 0}
    for r in results:
        best = max(r["quorvel"], r["qpdf"], r["mutool"])
        for t in totals:
            totals[t] += r[t]
            wins[t] += r[t] == best
        where = f'{r["case"]} ({r["source"]})'
        if r["crash"]:
            failed += 1
            print(f'FAIL: {where}: exit {r["rc"]}: {r["stderr"].strip()[:200]}')
        if r["silent_loss"]:
            failed += 1
            print(f"FAIL: {where}: the copy lacks what the damaged input shows, and nothing on stderr")
        if r["quorvel"] < max(r["qpdf"], r["mutool"]):
            behind.append(r)
            print(f'behind: {where}: quorvel {r["quorvel"]}, qpdf {r["qpdf"]}, mutool {r["mutool"]} of {r["most"]}')
    allowed = len(results) // 100
    if len(behind) > allowed:
        failed += 1
        print(f"FAIL: behind the better peer on {len(behind)} cases, at most {allowed} allowed")
    most = sum(r["most"] for r in results)
    print(f"{len(results)} damaged files, scores of {most}: " +
          ", ".join(f"{t} {totals[t]} (best on {wins[t]})" for t in totals))
    print(f"behind the better peer: {len(behind)}; failures {failed}")
    json.dump(results, open(os.path.join(a.work, "results.json"), "w"), indent=1)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
