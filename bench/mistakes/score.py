#!/usr/bin/env python3
"""Score topmoist-check on a set of user mistakes: does it foresee the run, and name the cause?

For each case of cases.py, in a temporary working directory, the checker and the program run on
the mistaken files and on the files the user meant; the script then judges:

  prediction  the checker's last line against how the run on the mistaken files really ended
  cause       some diagnostic matches one of the case's patterns for its cause
  silent      the mistaken run finished, its daily output differs from the meant run's, and the
              checker gave no error and no warning
  hint        whether a hint says "create" or suggests an iFM / option, and whether that matches
              the fix (a mismatch is harmful); "proxy" says whether a hint mentions what the fix
              changes, a rough stand-in for "useful" that a human should judge from --hints

It is a benchmark, not a test: it always exits 0.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import cases as C  # noqa: E402
from field import write_tree  # noqa: E402

USER = 65534
AS_USER = ["setpriv", f"--reuid={USER}", f"--regid={USER}", "--clear-groups"]
TIMEOUT = 60

ECHO = re.compile(r"^\s*(\d+ )?\| ")
PLACE = re.compile(r"^\S.*?: (?=(error|warning|note): )")
SEVERE = re.compile(r"(^|: )(error|warning): ")
HINT = re.compile(r"^\s*hint: ")
REPORT = re.compile(r"kalvex: severe \((\d+)\): .*?unit (\d+)")
CREATE = re.compile(r"\bcreate\b|\bmkdir\b", re.I)
OPTION = re.compile(r"\b(set|use|make|change|write|put|give|try)\b[^.;]*?\b(iFM|option)\b", re.I)
OPTION_VALUE = re.compile(r"\b(?:iFM|option)\s*(?:to|=|of)?\s*(\d+)", re.I)


def own_tree(root, modes):
    for dirpath, dirnames, filenames in os.walk(root):
        for name in [dirpath] + [os.path.join(dirpath, n) for n in dirnames + filenames]:
            os.lchown(name, USER, USER)
    for path, mode, owner in modes:
        full = os.path.join(root, path)
        uid = 0 if owner == "root" else USER
        os.lchown(full, uid, uid)
        os.chmod(full, mode)


def environment(work, extra):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8", "HOME": work}
    for key, value in extra.items():
        env[key] = value.replace("{work}", work)
    return env


def run(command, cwd, env, as_user):
    if as_user:
        command = AS_USER + command
    started = time.monotonic()
    try:
        done = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=TIMEOUT)
        return done.returncode, done.stdout, done.stderr, time.monotonic() - started
    except subprocess.TimeoutExpired as e:
        return None, e.stdout or b"", e.stderr or b"", TIMEOUT


def daily_output_name(stdout):
    lines = stdout.decode("latin-1").split("\r\n")
    for i, text in enumerate(lines):
        if text.strip() == "...Opening files..." and i + 4 < len(lines):
            return lines[i + 4].strip(" \0")
    return None


def daily_output(cwd, stdout, before):
    """The bytes of the daily output the run wrote, or None when it wrote none."""
    name = daily_output_name(stdout)
    if not name:
        return None
    path = os.path.join(cwd, name)
    if not os.path.exists(path):
        path = os.path.join(cwd, name.replace("\\", "/"))  # the run takes "\" for "/" too
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    if before.get(os.path.realpath(path)) == data:
        return None  # left as it was before the run
    return data


def snapshot(root):
    out = {}
    for dirpath, _, filenames in os.walk(root):
        for n in filenames:
            p = os.path.join(dirpath, n)
            try:
                with open(p, "rb") as f:
                    out[os.path.realpath(p)] = f.read()
            except OSError:
                pass
    return out


def records(data):
    # Daily records are 87 or 97 characters; the listing's first line, written into the same
    # file when the user names them alike, is not one.
    return 0 if not data else sum(len(l) in (87, 97) for l in data.split(b"\r\n"))


def ending(rc, stdout, stderr, data):
    """How the run ended, in words, for the case's line."""
    if rc is None:
        return "timed out"
    m = REPORT.search(stderr.decode("latin-1"))
    if m:
        return f"report {m.group(1)} unit {m.group(2)} after {records(data)}"
    if rc == 0 and b"...FINISHED!..." in stdout:
        return f"finished {records(data)}"
    return f"status {rc}"


def prediction_right(last, rc, stdout, stderr, data):
    """True, False, or None where the checker declines to foresee the ending."""
    if "cannot be foreseen" in last:
        return None
    m = re.search(r"the run will finish: (\d+) daily records", last)
    if m:
        return rc == 0 and b"...FINISHED!..." in stdout and records(data) == int(m.group(1))
    m = re.search(r"the run will end with report (\d+) \(.*?\) on unit (\d+)(.*)", last)
    if m:
        got = REPORT.search(stderr.decode("latin-1"))
        if not got or rc != int(m.group(1)) or got.group(1) != m.group(1) or got.group(2) != m.group(2):
            return False
        after = re.search(r"after (\d+) daily records?", m.group(3))
        return not after or records(data) == int(after.group(1))
    m = re.search(r'the run will end with the message "(.*)" \(status (\d+)\)', last)
    if m:
        return rc == int(m.group(2)) and m.group(1).encode() in stdout
    m = re.search(r"the run will end with its usage text \(status (\d+)\)", last)
    if m:
        return rc == int(m.group(1)) and b"Usage:" in stdout
    return False


def judge_hints(hints, case):
    """(kind, harmful) of the hints' suggestions: kind is "", "create", "iFM N" or both."""
    kinds, harmful = [], False
    if any(CREATE.search(h) for h in hints):
        kinds.append("create")
        harmful |= "create" not in case.fix
    suggested = [h for h in hints if OPTION.search(h)]
    if suggested:
        values = sorted({int(v) for h in suggested for v in OPTION_VALUE.findall(h)})
        kinds.append("iFM " + "/".join(map(str, values)) if values else "iFM ?")
        wanted = {f"ifm:{v}" for v in values}
        if values:
            harmful |= not (wanted & case.fix)
        else:
            harmful |= not any(f.startswith("ifm:") for f in case.fix)
    return " ".join(kinds), harmful


def score_case(case, binaries, root, show_hints):
    base = os.path.join(root, case.id)
    bad, good = os.path.join(base, "bad"), os.path.join(base, "good")
    write_tree(bad, case.bad)
    write_tree(good, case.good)
    os.chmod(base, 0o755)
    if case.as_user:
        own_tree(bad, case.modes)
        own_tree(good, case.good_modes)
    check, topmoist = binaries
    bad_cwd, good_cwd = os.path.join(bad, case.cwd), os.path.join(good, case.good_cwd)
    bad_env, good_env = environment(bad, case.env), environment(good, case.good_env)

    c_rc, c_out, c_err, c_time = run([check, case.arg], bad_cwd, bad_env, case.as_user)
    before = snapshot(bad)
    rc, out, err, r_time = run([topmoist, case.arg], bad_cwd, bad_env, case.as_user)
    data = daily_output(bad_cwd, out, before)
    g_c_rc, g_c_out, _, _ = run([check, case.good_arg], good_cwd, good_env, case.as_user)
    good_before = snapshot(good)
    g_rc, g_out, g_err, _ = run([topmoist, case.good_arg], good_cwd, good_env, case.as_user)
    g_data = daily_output(good_cwd, g_out, good_before)

    text = c_out.decode("utf-8", "backslashreplace").replace("\r\n", "\n").split("\n")
    while text and not text[-1].strip():
        text.pop()
    last = text[-1] if text else ""
    body = [l for l in text[:-1] if not ECHO.match(l)]
    hints = [HINT.sub("", l) for l in body if HINT.match(l)]
    said = any(SEVERE.search(l) for l in body)

    predicted = prediction_right(last, rc, out, err, data)
    # The place (file:line:col) names a file, not a cause: the patterns see the message only.
    messages = [PLACE.sub("", l) for l in body]
    cause = any(re.search(p, l, re.I) for p in case.causes for l in messages)
    silent = rc == 0 and data != g_data and not said
    kind, harmful = judge_hints(hints, case)
    proxy = any(re.search(p, h, re.I) for p in case.fixes for h in hints)
    fix_ok = g_rc == 0 and b"...FINISHED!..." in g_out
    fix_clean = g_c_rc == 0
    # A mistake the run absorbs (the same daily output, and a clean check) is no mistake here.
    no_effect = (rc == 0 and data == g_data and c_rc == 0
                 and daily_output_name(out) == daily_output_name(g_out))

    result = {
        "case": case, "predicted": predicted, "cause": cause, "silent": silent, "kind": kind,
        "harmful": harmful, "proxy": proxy, "fix_ok": fix_ok, "fix_clean": fix_clean, "no_effect": no_effect,
        "last": last, "ended": ending(rc, out, err, data), "hints": hints, "body": body,
        "check_time": c_time, "run_time": r_time,
    }
    return result


def case_line(r):
    c = r["case"]
    pred = {True: "ok", False: "WRONG", None: "n/a"}[r["predicted"]]
    if r["predicted"] is False and c.declined:
        pred = "wrong*"
    hint = "-" if not r["kind"] else r["kind"] + (" HARMFUL" if r["harmful"] else " ok")
    first = r["hints"][0] if r["hints"] else (r["body"][0] if r["body"] else "(nothing but the outcome)")
    if r["predicted"] is not True:
        first = f"predicted: {r['last']}; the run: {r['ended']}"
    line = (f"{c.id:22} {c.family:8} pred={pred:6} cause={'y' if r['cause'] else '-'} "
            f"silent={'SILENT' if r['silent'] else '-':6} hint={hint:16} proxy={'y' if r['proxy'] else '-'} "
            f"fix={'clean' if r['fix_clean'] else 'warns'} | {first[:110]}")
    if not r["fix_ok"]:
        line += "  [the fix's own run did not finish: the case is broken]"
    elif r["no_effect"]:
        line += "  [the mistake changes nothing on this system]"
    return line


def summary(results, skipped):
    fams = [f for f in C.FAMILIES if any(r["case"].family == f for r in results)]
    head = (f"{'family':9} {'cases':>5} {'pred right':>11} {'declined':>8} {'cause':>6} {'create/iFM':>10} "
            f"{'harmful':>7} {'proxy':>5} {'silent':>6} {'fix clean':>9}")
    rows = [head, "-" * len(head)]

    def row(name, rs):
        n = len(rs)
        right = sum(r["predicted"] is True for r in rs)
        judged = sum(r["predicted"] is not None for r in rs)
        declined = sum(r["predicted"] is None or (r["predicted"] is False and bool(r["case"].declined)) for r in rs)
        return (f"{name:9} {n:5} {f'{right}/{judged}':>11} {declined:8} {sum(r['cause'] for r in rs):6} "
                f"{sum(bool(r['kind']) for r in rs):10} {sum(r['harmful'] for r in rs):7} "
                f"{sum(r['proxy'] for r in rs):5} {sum(r['silent'] for r in rs):6} "
                f"{sum(r['fix_clean'] for r in rs):9}")

    for f in fams:
        rows.append(row(f, [r for r in results if r["case"].family == f]))
    rows.append("-" * len(head))
    rows.append(row("all", results))
    if skipped:
        rows.append(f"skipped {len(skipped)} case(s) that run as user {USER}: not root ({', '.join(skipped)})")
    return "\n".join(rows)


def main():
    repo = os.path.dirname(os.path.dirname(HERE))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(repo, "build", "default"),
                    help="build directory holding app/topmoist and tools/check/topmoist-check")
    ap.add_argument("--check", help="the topmoist-check to score (default: the build directory's)")
    ap.add_argument("--topmoist", help="the topmoist to run (default: the build directory's)")
    ap.add_argument("--only", metavar="FAMILY", help="only these families (comma-separated): "
                    + ", ".join(C.FAMILIES))
    ap.add_argument("--case", metavar="ID", help="only the cases whose id starts with ID")
    ap.add_argument("--hints", action="store_true", help="print every diagnostic and hint under its case")
    ap.add_argument("--keep", action="store_true", help="keep the working directories and say where")
    args = ap.parse_args()

    binaries = [args.check or os.path.join(args.build, "tools", "check", "topmoist-check"),
                args.topmoist or os.path.join(args.build, "app", "topmoist")]
    for b in binaries:
        if not os.access(b, os.X_OK):
            print(f"score.py: {b} is not built (see the README's build command)")
            return 0
    selected = C.CASES
    if args.only:
        wanted = set(args.only.split(","))
        unknown = wanted - set(C.FAMILIES)
        if unknown:
            print(f"score.py: no family {', '.join(sorted(unknown))}; the families are {', '.join(C.FAMILIES)}")
            return 0
        selected = [c for c in selected if c.family in wanted]
    if args.case:
        selected = [c for c in selected if c.id.startswith(args.case)]

    root = tempfile.mkdtemp(prefix="topmoist-mistakes-")
    os.chmod(root, 0o755)
    # The programs are copied where user 65534 can run them: the build tree may sit in a
    # directory that user cannot enter.
    os.makedirs(os.path.join(root, "bin"), mode=0o755)
    copies = []
    for b in binaries:
        copy = os.path.join(root, "bin", os.path.basename(b))
        shutil.copy2(b, copy)
        os.chmod(copy, 0o755)
        copies.append(copy)

    started = time.monotonic()
    results, skipped = [], []
    is_root = os.geteuid() == 0
    for case in selected:
        if case.as_user and not is_root:
            skipped.append(case.id)
            print(f"{case.id:22} {case.family:8} skipped: runs as user {USER}, which needs root")
            continue
        r = score_case(case, copies, root, args.hints)
        results.append(r)
        print(case_line(r))
        if args.hints:
            print(f"{'':8}cause: {case.cause}")
            for l in r["body"]:
                print(f"{'':8}{l}")
        sys.stdout.flush()
    print()
    print(summary(results, skipped))
    for r in results:
        if r["predicted"] is False:
            declined = f" [the manual page declines: {r['case'].declined}]" if r["case"].declined else ""
            print(f"wrong prediction: {r['case'].id}: {r['last']}; the run: {r['ended']}{declined}")
    for r in results:
        if r["silent"]:
            print(f"silent wrong result: {r['case'].id}: {r['case'].cause}")
    for r in results:
        if r["harmful"]:
            print(f"harmful hint: {r['case'].id}: {r['kind']}, for: {r['case'].cause}")
    print(f"{len(results)} cases in {time.monotonic() - started:.1f} s")
    if args.keep:
        print(f"working directories kept in {root}")
    else:
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
