"""Reliability figures of the qvexport command, measured as a user and an
attacker would: kills at random moments, a full disk, damaged files, odd
values, rejected settings, large CSV input. Prints one line per item and a
table at the end; exit status 1 when an item fails.

Run by scripts/measure/reliability.sh, which builds the programs; here:
  QVX_CLI       the release build of qvexport
  QVX_SAN_CLI   qvexport built with AddressSanitizer and UBSan (optional)
  QVX_APPEND_KILL  the killed-appends test to reuse (tests/oracles/test_append_kill.py)
  QVX_MEASURE_SEED  seed of the random kill times (random by default)
  QVX_MEASURE_ONLY  comma list of item keys to run (all by default)
"""
import io
import json
import os
import random
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import traceback
import zipfile

def program(path):
    return os.path.abspath(path) if os.sep in path else path


CLI = program(os.environ.get("QVX_CLI", "qvexport"))
SAN_CLI = program(os.environ.get("QVX_SAN_CLI", "")) if os.environ.get("QVX_SAN_CLI") else ""
APPEND_KILL = os.environ.get("QVX_APPEND_KILL", "")
SEED = int(os.environ.get("QVX_MEASURE_SEED", "0")) or random.randrange(1, 1 << 30)
ONLY = [k for k in os.environ.get("QVX_MEASURE_ONLY", "").split(",") if k]
RNG = random.Random(SEED)
BIG_ROWS = 150000

RESULTS = []  # (key, item, verdict, figure)
TMP = [None]  # the work folder, written DIR in the figures
SANITIZER_REPORTS = []
# Items run a second time with the sanitizer build (no timing in them).
SANITIZER_PASS = ["disk", "bad-append", "dup", "odd", "spec", "csv-errors", "html-img", "sql-quote",
                  "format"]


def record(key, item, ok, figure):
    verdict = {True: "holds", False: "FAILS", None: "info"}[ok]
    if TMP[0]:
        figure = figure.replace(TMP[0], "DIR")
    RESULTS.append((key, item, verdict, figure))
    print("[%s] %s: %s" % (verdict, item, figure), flush=True)


def run(args, cwd=None, env=None, timeout=300):
    e = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    if env:
        e.update(env)
    p = subprocess.run([CLI] + args if args[0].startswith("--") else args, cwd=cwd, env=e,
                       capture_output=True, timeout=timeout)
    err = p.stderr.decode("utf-8", "replace")
    m = re.search(r"(runtime error: .*|ERROR: \w+Sanitizer: .*)", err)
    if m:
        SANITIZER_REPORTS.append("%s: %s" % (" ".join(args[:6]), m.group(1)[:200]))
    return p.returncode, p.stdout.decode("utf-8", "replace"), err


def first_line(text):
    lines = [l for l in text.strip().splitlines() if l.strip()]
    return lines[0].strip() if lines else "(no message)"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def listing(folder):
    return sorted(os.listdir(folder))


def zip_parts(data):
    z = zipfile.ZipFile(io.BytesIO(data))
    if z.testzip() is not None:
        raise ValueError("damaged entry")
    return {n: z.read(n) for n in z.namelist() if n != "docProps/core.xml"}


def same_file(ext, a, b):
    """Same content; for zip formats the entries without the time of writing,
    for DBF without the date of the last update."""
    if ext in ("xlsx", "docx"):
        try:
            return zip_parts(a) == zip_parts(b)
        except (zipfile.BadZipFile, ValueError):
            return False
    if ext == "dbf":
        return a[:1] + a[4:] == b[:1] + b[4:]
    return a == b


class Work:
    """The temporary folder with the source database."""

    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="qvx-measure-")
        TMP[0] = self.tmp
        self.db = os.path.join(self.tmp, "src.db")
        c = sqlite3.connect(self.db)
        c.execute("create table t(id integer, name text, h1 text, h2 text, amount real, note blob)")
        # Texts of one width (fitted DBF fields of the first rows match the
        # whole table's); hex texts so that zipped formats stay large.
        r = random.Random(7)
        c.executemany("insert into t values(?,?,?,?,?,?)",
                      ((i, "name %06d" % i, "%032x" % r.getrandbits(128),
                        "%032x" % r.getrandbits(128), i + 0.25, b"memo %06d" % i)
                       for i in range(100000, 100000 + BIG_ROWS)))
        c.execute("create table odd(id integer, d DATETIME)")
        c.executemany("insert into odd values(?,?)",
                      [(1, "2024-01-02 03:04:05"), (2, "not a date"), (3, "2024-02-03 00:00:00"),
                       (4, "also bad")])
        c.execute("create table f(id integer, v text)")
        c.executemany("insert into f values(?,?)",
                      [(1, '=HYPERLINK("http://example.com/","click")'), (2, "+1"), (3, "-1+2"),
                       (4, "@x"), (5, "plain")])
        c.execute("create table pics(id integer, logo GRAPHIC)")
        png = make_png()
        c.executemany("insert into pics values(?,?)",
                      [(1, png), (2, png), (3, png), (4, b"this is not a picture")])
        c.commit()
        c.close()

    def folder(self, name):
        p = os.path.join(self.tmp, name)
        shutil.rmtree(p, ignore_errors=True)
        os.makedirs(p)
        return p

    def args(self, out, table="t", query=None, sets=()):
        a = ["--db", self.db]
        a += ["--query", query] if query else ["--table", table]
        a += ["--output", out]
        for s in sets:
            a += ["--set", s]
        return a


def make_png():
    import struct
    import zlib

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + b"\xff\0\0" * 4 for _ in range(4))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class Tmpfs:
    """A 5 MB tmpfs mounted for the full-disk cases."""

    def __init__(self, path):
        self.path = path
        os.makedirs(path, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=5m", "tmpfs", path], check=True)

    def clear(self):
        for n in os.listdir(self.path):
            p = os.path.join(self.path, n)
            shutil.rmtree(p) if os.path.isdir(p) else os.remove(p)

    def close(self):
        subprocess.run(["umount", self.path], check=False)


# ---- kill -9 of new files and overwrites ------------------------------------

def item_kill_atomic(w):
    tries = 9
    q = "select * from t limit 40000"
    took_all = []
    figures = []
    ok_all = True
    for ext in ("csv", "xlsx"):
        ref_dir = w.folder("kill-ref-" + ext)
        start = time.monotonic()
        rc, _, err = run(w.args(os.path.join(ref_dir, "out." + ext), query=q))
        took = time.monotonic() - start
        took_all.append("%s %.1fs" % (ext, took))
        assert rc == 0, err
        new = read(os.path.join(ref_dir, "out." + ext))
        rc, _, err = run(w.args(os.path.join(ref_dir, "old." + ext), query="select * from t limit 10"))
        assert rc == 0, err
        old = read(os.path.join(ref_dir, "old." + ext))
        for mode in ("new file", "overwrite"):
            folder = w.folder("kill-" + ext)
            out = os.path.join(folder, "out." + ext)
            seen = {"none": 0, "old": 0, "new": 0, "bad": 0}
            left = 0
            for _ in range(tries):
                for n in listing(folder):
                    os.remove(os.path.join(folder, n))
                if mode == "overwrite":
                    with open(out, "wb") as f:
                        f.write(old)
                p = subprocess.Popen([CLI] + w.args(out, query=q), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL,
                                     env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
                time.sleep(RNG.uniform(0.0, took * 1.1))
                p.send_signal(signal.SIGKILL)
                p.wait()
                if not os.path.exists(out):
                    seen["none" if mode == "new file" else "bad"] += 1
                else:
                    got = read(out)
                    if mode == "overwrite" and got == old:
                        seen["old"] += 1
                    elif same_file(ext, got, new):
                        seen["new"] += 1
                    else:
                        seen["bad"] += 1
                left += len([n for n in listing(folder) if n != "out." + ext])
            # The next complete run clears what killed runs left beside it.
            rc, _, _ = run(w.args(out, query=q))
            after = [n for n in listing(folder) if n != "out." + ext]
            ok = seen["bad"] == 0 and rc == 0 and not after
            ok_all &= ok
            desc = ("no file %d" % seen["none"]) if mode == "new file" else ("old %d" % seen["old"])
            figures.append("%s %s: %s, complete %d, broken %d; %d stray file(s) left by kills, %d "
                           "after the next run" % (ext, mode, desc, seen["new"], seen["bad"], left,
                                                   len(after)))
    record("kill", "kill -9 at random times, new files and overwrites (%d tries each; 40,000 rows, "
           "a run takes %s)" % (tries, ", ".join(took_all)), ok_all, "; ".join(figures))


# ---- full disk --------------------------------------------------------------

FULL_FORMATS = ["csv", "sql", "xml", "json", "html", "dbf", "xlsx", "xls"]
APPEND_FORMATS = [("csv", []), ("sql", []), ("xml", []), ("dbf", ["dbt"]), ("xlsx", [])]
ENOSPC_MESSAGES = []


def item_full_disk(w, disk):
    rows = []
    ok_all = True
    ref = w.folder("full-ref")
    for ext in FULL_FORMATS:
        rc, _, err = run(w.args(os.path.join(ref, "old." + ext), query="select * from t limit 10"))
        assert rc == 0, err
        old = read(os.path.join(ref, "old." + ext))
        # New file.
        # An XLS sheet holds 65,536 rows (larger results go on with new
        # sheets only in some versions): 65,000 rows are over 5 MB too.
        big = {"query": "select * from t limit 65000"} if ext == "xls" else {}
        disk.clear()
        tmpdir = w.folder("full-tmp")
        rc, _, err = run(w.args(os.path.join(disk.path, "out." + ext), **big), env={"TMPDIR": tmpdir})
        left = listing(disk.path) + ["TMPDIR/" + n for n in listing(tmpdir)]
        ENOSPC_MESSAGES.append((ext, "new", first_line(err)))
        ok_new = rc != 0 and not left
        # Overwrite.
        disk.clear()
        target = os.path.join(disk.path, "out." + ext)
        with open(target, "wb") as f:
            f.write(old)
        rc2, _, err2 = run(w.args(target, **big), env={"TMPDIR": tmpdir})
        kept = os.path.exists(target) and read(target) == old
        left2 = [n for n in listing(disk.path) if n != "out." + ext] + \
            ["TMPDIR/" + n for n in listing(tmpdir)]
        ENOSPC_MESSAGES.append((ext, "overwrite", first_line(err2)))
        ok_over = rc2 != 0 and kept and not left2
        ok_all &= ok_new and ok_over
        rows.append("%s: new exit %d, %s; overwrite exit %d, old %s%s" % (
            ext, rc, "nothing left" if not left else "left " + ",".join(left), rc2,
            "kept" if kept else "LOST", "" if not left2 else ", left " + ",".join(left2)))
    disk.clear()
    record("disk", "full 5 MB disk: no new file, an overwritten one kept, no temporary file left "
           "(%s)" % ", ".join(FULL_FORMATS),
           ok_all, "; ".join(rows))


def item_full_disk_append(w, disk):
    rows = []
    ok_all = True
    for ext, companions in APPEND_FORMATS:
        disk.clear()
        sets = ["BLOBEncoding=beNone"] if ext == "dbf" else []
        target = os.path.join(disk.path, "out." + ext)
        rc, _, err = run(w.args(target, query="select * from t limit 100", sets=sets))
        assert rc == 0, err
        names = ["out." + e for e in [ext] + companions]
        old = {n: read(os.path.join(disk.path, n)) for n in names if
               os.path.exists(os.path.join(disk.path, n))}
        rc, _, err = run(w.args(target, sets=sets + ["Options=soMergeData"]))
        ENOSPC_MESSAGES.append((ext, "append", first_line(err)))
        now = {n: read(os.path.join(disk.path, n)) for n in listing(disk.path)}
        ok = rc != 0 and now == old
        ok_all &= ok
        rows.append("%s%s: exit %d, %s" % (
            ext, "+" + "+".join(companions) if companions else "", rc,
            "old bytes kept (%s)" % ", ".join("%d B" % len(old[n]) for n in sorted(old)) if now == old
            else "CHANGED: %s" % {n: len(b) for n, b in now.items()}))
    disk.clear()
    record("disk-append", "failed append on a full disk cut back to the old file", ok_all,
           "; ".join(rows) + " (JSON, HTML do not append: see below)")


def item_enospc_message():
    msgs = [m for m in ENOSPC_MESSAGES]
    if not msgs:
        record("enospc", "full disk message says \"No space left on device\"", None, "not run")
        return
    without = ["%s %s: %s" % m for m in msgs if "No space left on device" not in m[2]]
    record("enospc", "full disk message says \"No space left on device\"", not without,
           ("%d of %d runs; e.g. %s" % (len(msgs) - len(without), len(msgs), msgs[0][2])) +
           ("; without it: " + " | ".join(without) if without else ""))


# ---- killed appends ---------------------------------------------------------

def item_append_kill(w):
    if not APPEND_KILL or not os.path.exists(APPEND_KILL):
        record("append-kill", "kill -9 during appends", None, "test_append_kill.py not found")
        return
    env = dict(os.environ, QVX_CLI=CLI, QVX_KILL_ROUNDS="20", QVX_KILL_ROWS="100000",
               QVX_KILL_SEED=str(SEED), QT_QPA_PLATFORM="offscreen")
    p = subprocess.run(["/usr/bin/python3", APPEND_KILL, "-v"], env=env, capture_output=True,
                       timeout=900)
    out = p.stdout.decode() + p.stderr.decode()
    m = re.search(r"^(csv .*)$", out, re.M)
    fig = m.group(1) if m else first_line(out[-400:])
    if p.returncode != 0:
        fails = re.findall(r"AssertionError: (.*)", out)
        fig += "; " + "; ".join(fails[:3])
    record("append-kill", "kill -9 during appends, 20 times a format, 100,000 rows (csv, sql, xml, "
           "dbf+dbt, xlsx)", p.returncode == 0, fig)


# ---- appends that cannot be done --------------------------------------------

def item_bad_appends(w):
    rows = []
    ok_all = True
    folder = w.folder("bad-append")
    cases = [("xlsx", True), ("xls", False), ("slk", False), ("docx", False), ("json", False),
             ("html", False)]
    for ext, damage in cases:
        target = os.path.join(folder, "out." + ext)
        rc, _, err = run(w.args(target, query="select * from t limit 20"))
        assert rc == 0, err
        if damage:
            data = read(target)[:-100]
            with open(target, "wb") as f:
                f.write(data)
        before = read(target)
        before_list = listing(folder)
        rc, _, err = run(w.args(target, query="select * from t limit 5",
                                sets=["Options=soMergeData"]))
        untouched = read(target) == before and listing(folder) == before_list
        msg = first_line(err)
        ok = rc != 0 and untouched and msg != "(no message)"
        ok_all &= ok
        rows.append("%s%s: exit %d, %s, \"%s\"" % (ext, " (last 100 bytes cut)" if damage else "", rc,
                                                  "untouched" if untouched else "CHANGED", msg))
        os.remove(target)
    record("bad-append", "appending to a damaged XLSX, soMergeData on xls/slk/docx (and json/html)",
           ok_all, "; ".join(rows))


# ---- duplicate column names -------------------------------------------------

def item_duplicate_names(w):
    folder = w.folder("dup")
    q = "select 1 as a, 2 as a, 3 as b"
    rows = []
    ok_all = True
    for ext in ("csv", "xlsx", "dbf", "json"):
        out = os.path.join(folder, "dup." + ext)
        rc, _, err = run(w.args(out, query=q))
        if rc != 0:
            rows.append("%s: exit %d %s" % (ext, rc, first_line(err)))
            ok_all = False
            continue
        if ext == "csv":
            import csv
            with open(out, newline="", encoding="utf-8") as f:
                r = list(csv.reader(f))
            names, values = r[0], [float(v) for v in r[1]]
        elif ext == "xlsx":
            import openpyxl
            ws = openpyxl.load_workbook(out).active
            cells = list(ws.iter_rows(values_only=True))
            names, values = list(cells[0]), [float(v) for v in cells[1]]
        elif ext == "dbf":
            import dbfread
            t = dbfread.DBF(out, encoding="utf-8")
            names = t.field_names
            values = [float(v) for v in next(iter(t)).values()]
        else:
            with open(out, encoding="utf-8") as f:
                doc = json.load(f)
            recs = doc if isinstance(doc, list) else next(v for v in doc.values() if isinstance(v, list))
            names, values = list(recs[0].keys()), [float(v) for v in recs[0].values()]
        ok = values == [1.0, 2.0, 3.0] and len(set(n.lower() for n in names)) == 3
        ok_all &= ok
        rows.append("%s: %s = %s" % (ext, ",".join(names), ",".join("%g" % v for v in values)))
    record("dup", "duplicate column names keep their values", ok_all, "; ".join(rows))


# ---- a DATETIME column holding 'not a date' ---------------------------------

def list_formats():
    """(name, extension) of every format the command writes to a file."""
    rc, out, _ = run(["--list-formats"])
    fmts = [("csv", "csv")]
    for line in out.splitlines():
        parts = line.split("\t")
        if len(parts) < 5 or parts[4].strip() != "yes" or parts[1] == "teClipboard":
            continue
        fmts.append((parts[1], parts[2].lstrip(".").lower() or "xml"))
    return fmts


def file_holds(path, text):
    data = read(path)
    if data[:2] == b"PK":
        try:
            z = zipfile.ZipFile(path)
            data = b"".join(z.read(n) for n in z.namelist())
        except zipfile.BadZipFile:
            pass
    if data[:5] == b"%PDF-":
        p = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True)
        data = p.stdout
    return any(text.encode(enc) in data for enc in ("utf-8", "utf-16-le", "utf-16-be"))


def item_odd_dates(w):
    folder = w.folder("odd")
    rows = []
    ok_all = True
    warn_re = re.compile(r"warning: (\d+) values did not fit.*record (\d+), column \"(\w+)\"")
    for name, ext in list_formats():
        out = os.path.join(folder, "odd_%s.%s" % (name, ext))
        rc, _, err = run(w.args(out, table="odd") + ["--format", name])
        m = warn_re.search(err)
        warned = bool(m) and m.group(1) == "2" and m.group(2) == "2" and m.group(3) == "d"
        if rc != 0 or not os.path.exists(out):
            rows.append("%s: exit %d %s" % (name[2:], rc, first_line(err)))
            ok_all = False
            continue
        both = file_holds(out, "not a date") and file_holds(out, "also bad")
        blank_ok = ext in ("dbf", "sav")  # formats without a text in a date column
        ok = warned and (both or blank_ok)
        ok_all &= ok
        rows.append("%s %s%s" % (name[2:] if name != "csv" else "CSV", "text" if both else "blank", "" if warned else " NO-WARNING"))
    m = warn_re.search(err) if rows else None
    record("odd", "DATETIME 'not a date' written as text, counted, warned (record, column)", ok_all,
           ", ".join(rows) + ("; warning: \"%s\"" % first_line(err) if m else ""))


# ---- rejected settings ------------------------------------------------------

def item_bad_sets(w):
    folder = w.folder("sets")
    rows = []
    ok_all = True
    for s in ("TableType=38", "Layout=5", "CharacterSet=-1"):
        for label, cli in (("release", CLI), ("asan+ubsan", SAN_CLI)):
            if not cli:
                continue
            out = os.path.join(folder, "x.csv")
            e = dict(os.environ, QT_QPA_PLATFORM="offscreen",
                     UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1",
                     ASAN_OPTIONS="detect_leaks=0")
            p = subprocess.run([cli] + w.args(out, sets=[s]), capture_output=True, env=e)
            err = p.stderr.decode("utf-8", "replace")
            sanitizer = "runtime error" in err or "Sanitizer" in err
            made = os.path.exists(out)
            ok = p.returncode not in (0,) and not sanitizer and not made and "qvexport" in err
            ok_all &= ok
            rows.append("%s %s: exit %d%s%s, \"%s\"" % (s, label, p.returncode,
                                                       ", SANITIZER REPORT" if sanitizer else "",
                                                       ", FILE WRITTEN" if made else "",
                                                       first_line(err)))
            if made:
                os.remove(out)
    note = "" if SAN_CLI else " (no sanitizer build given)"
    record("sets", "--set TableType=38, Layout=5, CharacterSet=-1 rejected" + note, ok_all,
           "; ".join(re.sub(r"expected one of [^\"]*", "expected one of ...", r) for r in rows))
    # The same values in a specification file.
    cli = SAN_CLI or CLI
    spec = os.path.join(folder, "s.qvx")
    rc, _, err = run(w.args(os.path.join(folder, "a.csv"), table="odd") + ["--save-spec", spec])
    assert rc == 0, err
    good = read(spec)
    rows = []
    clean = True
    for key, bad in (("TableType", "38"), ("Layout", "5"), ("CharacterSet", "-1")):
        m = re.search(rb"^%s=([^\r\n]*)" % key.encode(), good, re.M)
        if not m:
            rows.append("%s: not in the file" % key)
            continue
        with open(spec, "wb") as f:
            f.write(good[:m.start(1)] + bad.encode() + good[m.end(1):])
        back = os.path.join(folder, "back.qvx")
        e = dict(os.environ, QT_QPA_PLATFORM="offscreen", ASAN_OPTIONS="detect_leaks=0")
        p = subprocess.run([cli] + w.args(os.path.join(folder, "b.csv"), table="odd") +
                           ["--spec", spec, "--save-spec", back], capture_output=True, env=e)
        err = p.stderr.decode("utf-8", "replace")
        clean &= "runtime error" not in err and "Sanitizer" not in err
        kept = re.search(rb"^%s=([^\r\n]*)" % key.encode(), read(back), re.M) if p.returncode == 0 \
            else None
        rows.append("%s=%s: exit %d, %s" % (key, bad, p.returncode,
                                            "read as %s, no message" % kept.group(1).decode()
                                            if kept else first_line(err)))
    record("sets-spec", "the same values in a specification file (%s)" % (
        "asan+ubsan" if SAN_CLI else "release"), None if clean else False,
        "; ".join(rows) + ("; sanitizer clean" if clean else "; SANITIZER REPORT"))


# ---- a lone surrogate in a specification file -------------------------------

def item_spec_surrogate(w):
    folder = w.folder("spec")
    rows = []
    ok_all = True
    out = os.path.join(folder, "a.csv")

    def saved(sub, extra):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
        path = os.path.join(folder, sub, "s.qvx")
        rc, _, err = run(w.args(out, table="odd") + extra + ["--save-spec", path])
        return rc, err, path

    for charset, enc in (("csUTF8", "utf-8"), ("csUnicode", "utf-16-le")):
        rc, err, s0 = saved("0", ["--set", "TableName=MARKER", "--set", "CharacterSet=" + charset])
        assert rc == 0, err
        data = read(s0)
        marker = "MARKER".encode(enc)
        if marker not in data:
            rows.append("%s: marker not found" % charset)
            ok_all = False
            continue
        # An escaped lone surrogate, and its raw form as another program may
        # have written it (CESU bytes in UTF-8, a lone code unit in UTF-16).
        raw = b"x\xed\xa0\x80y" if enc == "utf-8" else "x".encode(enc) + b"\x00\xd8" + "y".encode(enc)
        for label, content in (("\\uD800", data.replace(marker, "x\\uD800y".encode(enc))),
                               ("raw", data.replace(marker, raw))):
            s1 = os.path.join(folder, "1.qvx")
            with open(s1, "wb") as f:
                f.write(content)
            rc1, e1, s2 = saved("2", ["--spec", s1])
            if rc1 != 0:
                # Refusing the file with its line is sound too.
                named = re.search(r"line \d+", e1) is not None
                ok_all &= named
                rows.append("%s %s: refused, \"%s\"" % (charset, label,
                                                       first_line(e1).replace(folder, "DIR")))
                continue
            rc2, e2, s3 = saved("3", ["--spec", s2])
            a, b = read(s2), read(s3)
            same = rc2 == 0 and a == b
            text = a.decode(enc if enc == "utf-8" else "utf-16", "surrogatepass")
            line = next((l for l in text.splitlines() if l.startswith("TableName=")), "")
            ok_all &= same
            rows.append("%s %s: second save %s, %s" % (
                charset, label, "identical" if same else "DIFFERS",
                line.encode("unicode_escape", "backslashreplace").decode()))
    record("spec", "specification file with a lone surrogate saves the same twice", ok_all,
           "; ".join(rows))


# ---- CSV input --------------------------------------------------------------

def item_csv_errors(w):
    folder = w.folder("csvin")
    rows = []
    ok_all = True
    cases = [("extra field", b"a,b\r\n1,2\r\n3,4,5\r\n6,7\r\n", "3"),
             ("invalid UTF-8", b"a,b\r\n1,2\r\n3,\xff\xfe\r\n6,7\r\n", "3")]
    for label, content, line in cases:
        src = os.path.join(folder, "in.csv")
        with open(src, "wb") as f:
            f.write(content)
        out = os.path.join(folder, "out.csv")
        rc, _, err = run(["--csv", src, "--output", out])
        msg = first_line(err)
        ok = rc != 0 and re.search(r"\b%s\b" % line, msg) is not None and not os.path.exists(out)
        ok_all &= ok
        rows.append("%s: exit %d, \"%s\"" % (label, rc, msg))
    record("csv-errors", "--csv input: extra fields and invalid UTF-8 reported with the line", ok_all,
           "; ".join(rows))


def item_csv_memory(w):
    """Peak memory against the input file's size."""
    folder = w.folder("csvmem")
    peaks = []
    for mb in (10, 100):
        src = os.path.join(folder, "big%d.csv" % mb)
        line_no = 0
        with open(src, "w", encoding="utf-8", newline="") as f:
            f.write("id,name,amount,note\r\n")
            size = 0
            while size < mb * 1000000:
                line_no += 1
                s = "%d,\"name %d\",%d.25,\"a note, with a comma %08x\"\r\n" % (line_no, line_no,
                                                                               line_no, line_no)
                f.write(s)
                size += len(s)
        out = os.path.join(folder, "big.out.csv")
        start = time.monotonic()
        p = subprocess.run(["/usr/bin/time", "-f", "%M", CLI, "--csv", src, "--output", out],
                           capture_output=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        took = time.monotonic() - start
        peak_kb = int(p.stderr.decode().strip().splitlines()[-1])
        peaks.append((mb, peak_kb, took, p.returncode, line_no))
        os.remove(src)
        if os.path.exists(out):
            os.remove(out)
    ratio = peaks[1][1] / peaks[0][1]
    ok = all(p[3] == 0 for p in peaks) and ratio < 1.2
    record("csv-memory", "--csv input: memory flat in the file's size (csv to csv)", ok,
           "; ".join("%d MB (%d rows): peak %.1f MB, %.1fs, exit %d" % (mb, n, kb / 1024, t, rc)
                     for mb, kb, t, rc, n in peaks) + "; ratio %.2f" % ratio)


# ---- smaller items ----------------------------------------------------------

def item_html_pictures(w):
    folder = w.folder("html")
    out = os.path.join(folder, "pics.html")
    rc, _, err = run(w.args(out, query="select * from pics where id < 4"))
    good = listing(folder)
    for n in good:
        os.remove(os.path.join(folder, n))
    rc2, _, err2 = run(w.args(out, table="pics"))
    left = listing(folder)
    ok = rc == 0 and any("_img" in n for n in good) and rc2 != 0 and not left
    record("html-img", "a failed HTML run leaves no _img files", ok,
           "good run: exit %d, %s; failing run (row 4 not a picture): exit %d, \"%s\", left: %s" % (
               rc, ", ".join(good), rc2, first_line(err2), ", ".join(left) or "nothing"))


def item_sql_quoted(w):
    folder = w.folder("sql")
    out = os.path.join(folder, "weird.sql")
    rc, _, err = run(w.args(out, query="select 1 as \"we\"\"ird\", 'x' as b"))
    if rc != 0:
        record("sql-quote", "the SQL writer keeps column we\"ird (quoted)", False,
               "exit %d %s" % (rc, first_line(err)))
        return
    text = read(out).decode("utf-8")
    c = sqlite3.connect(":memory:")
    try:
        c.executescript(text)
        tables = [r[0] for r in c.execute("select name from sqlite_master where type='table'")]
        cols = [r[1] for r in c.execute("pragma table_info(\"%s\")" % tables[0].replace('"', '""'))]
        vals = list(c.execute("select * from \"%s\"" % tables[0].replace('"', '""')))
        ok = cols[0] == 'we"ird' and vals == [(1, "x")]
        fig = "sqlite3 reads table %s, columns %s, rows %s" % (tables[0], cols, vals)
    except sqlite3.Error as e:
        ok, fig = False, "sqlite3 rejects the script: %s" % e
    ins = next((l for l in text.splitlines() if l.upper().startswith("INSERT")), "")
    record("sql-quote", "the SQL writer keeps column we\"ird (quoted)", ok,
           fig + "; " + ins.strip()[:80])


def item_cancelled_xlsx(w):
    folder = w.folder("cancel")
    out = os.path.join(folder, "c.xlsx")
    start = time.monotonic()
    rc, _, _ = run(w.args(out))
    took = time.monotonic() - start
    os.remove(out)
    figures = []
    ok_all = True
    for frac in (0.25, 0.5):
        if os.path.exists(out):
            os.remove(out)
        p = subprocess.Popen([CLI] + w.args(out), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        time.sleep(took * frac)
        p.send_signal(signal.SIGINT)
        _, err = p.communicate()
        err = err.decode("utf-8", "replace")
        if not os.path.exists(out):
            figures.append("SIGINT at %.0f%%: exit %d, no file (%s)" % (frac * 100, p.returncode,
                                                                      first_line(err)))
            ok_all &= p.returncode == 3
            continue
        z = zipfile.ZipFile(out)
        sheet = z.read("xl/worksheets/sheet1.xml").decode()
        dim = re.search(r'<dimension ref="([^"]*)"', sheet)
        rows = re.findall(r'<row r="(\d+)"', sheet)
        last = int(rows[-1]) if rows else 0
        ref = dim.group(1) if dim else "(none)"
        m = re.match(r"[A-Z]+\d+:([A-Z]+)(\d+)$", ref)
        # A run that ended before the signal came is complete (exit 0).
        ok = p.returncode in (0, 3) and m is not None and int(m.group(2)) == last
        ok_all &= ok
        figures.append("SIGINT at %.0f%%: exit %d, %d rows, dimension %s" % (
            frac * 100, p.returncode, len(rows), ref))
    record("cancel-dim", "a cancelled XLSX's <dimension> matches its rows", ok_all, "; ".join(figures))


def item_folder_sync(w):
    folder = w.folder("sync")
    out = os.path.join(folder, "s.csv")
    trace = os.path.join(w.tmp, "strace.txt")
    p = subprocess.run(["strace", "-f", "-o", trace, "-e",
                        "trace=openat,rename,renameat,renameat2,fsync,fdatasync", CLI] +
                       w.args(out, query="select * from t limit 10"), capture_output=True,
                       env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    lines = open(trace).read().splitlines()
    dir_fds = {}
    renamed_at = None
    synced = []
    for i, l in enumerate(lines):
        m = re.search(r'openat\(AT_FDCWD, "([^"]*)", [^)]*O_DIRECTORY[^)]*\) = (\d+)', l)
        if m:
            dir_fds[m.group(2)] = m.group(1)
        if re.search(r'rename[a-z0-9]*\(.*"%s"' % re.escape(out), l):
            renamed_at = i
        m = re.search(r'\b(fsync|fdatasync)\((\d+)\)', l)
        if m and renamed_at is not None and m.group(2) in dir_fds:
            synced.append(dir_fds[m.group(2)])
    file_synced = any(re.search(r'\b(fsync|fdatasync)\(', l) for l in lines[:renamed_at or 0])
    ok = p.returncode == 0 and renamed_at is not None and os.path.realpath(folder) in \
        [os.path.realpath(s) for s in synced]
    record("dir-sync", "the folder synced after the rename", ok,
           "file data synced before the rename: %s; rename seen: %s; folders fsynced after it: %s"
           % ("yes" if file_synced else "no", "yes" if renamed_at is not None else "no",
              ", ".join(synced) or "none"))


def item_format_name(w):
    folder = w.folder("fmt")
    out = os.path.join(folder, "out.data")
    rc, _, err = run(w.args(out, query="select * from t limit 3") + ["--format", "xlsx"])
    ok = rc == 0 and os.path.exists(out) and zipfile.is_zipfile(out) and \
        "xl/workbook.xml" in zipfile.ZipFile(out).namelist()
    record("format", "--format xlsx accepted", ok,
           "exit %d, %s" % (rc, "an XLSX workbook" if ok else first_line(err)))


def item_missing_folder(w):
    base = w.folder("missing")
    out = os.path.join(base, "no", "such", "folder", "out.csv")
    rc, _, err = run(w.args(out, query="select * from t limit 3"))
    made = os.path.exists(out)
    created = listing(base)
    record("missing-dir", "a missing output folder", None,
           "exit %d, %s; \"%s\"" % (rc, "file written, folders created" if made else
                                   ("nothing created" if not created else "created " + str(created)),
                                   first_line(err)))


def item_formula_guard(w):
    folder = w.folder("guard")
    files = {}
    for label, sets in (("guarded", ["FormulaGuard=true"]), ("default", [])):
        out = os.path.join(folder, label + ".csv")
        rc, _, err = run(w.args(out, table="f", sets=sets))
        assert rc == 0, err
        files[label] = out
    profile = os.path.join(w.tmp, "lo-profile")
    conv = os.path.join(folder, "xlsx")
    subprocess.run(["soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + profile,
                    "--infilter=CSV:44,34,76", "--convert-to", "xlsx", "--outdir", conv] +
                   list(files.values()), capture_output=True, timeout=180)
    import openpyxl
    shown = {}
    for label in files:
        path = os.path.join(conv, label + ".xlsx")
        if not os.path.exists(path):
            shown[label] = None
            continue
        ws = openpyxl.load_workbook(path).active
        cells = [r[1] for r in ws.iter_rows(min_row=2, max_row=6)]
        shown[label] = [(c.value, c.data_type) for c in cells]
    guard_texts = shown["guarded"] and all(t == "s" for v, t in shown["guarded"])
    default_eval = shown["default"] and any(t != "s" for v, t in shown["default"][:4])

    def fmt(cells):
        if cells is None:
            return "conversion failed"
        return ", ".join("%r(%s)" % (v, t) for v, t in cells[:4])

    record("guard", "FormulaGuard=true: LibreOffice shows the four values as text; off by default",
           bool(guard_texts) and bool(default_eval),
           "guarded: %s; default: %s" % (fmt(shown["guarded"]), fmt(shown["default"])))


ITEMS = [
    ("kill", item_kill_atomic),
    ("disk", None),
    ("append-kill", item_append_kill),
    ("bad-append", item_bad_appends),
    ("dup", item_duplicate_names),
    ("odd", item_odd_dates),
    ("sets", item_bad_sets),
    ("spec", item_spec_surrogate),
    ("csv-errors", item_csv_errors),
    ("csv-memory", item_csv_memory),
    ("html-img", item_html_pictures),
    ("sql-quote", item_sql_quoted),
    ("dir-sync", item_folder_sync),
    ("format", item_format_name),
    ("missing-dir", item_missing_folder),
    ("guard", item_formula_guard),
    ("cancel-dim", item_cancelled_xlsx),
]


def run_items(w, keys):
    for key, fn in ITEMS:
        if key not in keys:
            continue
        started = time.monotonic()
        try:
            if key == "disk":
                if os.geteuid() != 0:
                    record("disk", "full disk cases", None, "not run: mounting a tmpfs needs root")
                    continue
                ENOSPC_MESSAGES.clear()
                disk = Tmpfs(os.path.join(w.tmp, "disk"))
                try:
                    item_full_disk(w, disk)
                    item_full_disk_append(w, disk)
                finally:
                    disk.close()
                item_enospc_message()
            else:
                fn(w)
        except Exception as e:  # a broken case is a figure too
            record(key, key, False, "measurement error: %s" % "".join(
                traceback.format_exception_only(type(e), e)).strip()[:300])
        print("    (%.1fs)" % (time.monotonic() - started), flush=True)


def main():
    global CLI
    print("qvexport: %s; sanitizer build: %s; seed %d" % (CLI, SAN_CLI or "none", SEED), flush=True)
    w = Work()
    try:
        keys = ONLY or [k for k, _ in ITEMS]
        run_items(w, keys)
        again = [k for k in SANITIZER_PASS if k in keys]
        if SAN_CLI and again:
            # The same cases with AddressSanitizer and UBSan: their verdicts
            # count too (a sanitizer report fails an item's exit status).
            print("== again with %s: %s" % (SAN_CLI, ", ".join(again)), flush=True)
            release, CLI = CLI, SAN_CLI
            before = len(RESULTS)
            SANITIZER_REPORTS.clear()
            os.environ.setdefault("ASAN_OPTIONS", "detect_leaks=0")
            os.environ.setdefault("UBSAN_OPTIONS", "print_stacktrace=1")
            try:
                run_items(w, again)
            finally:
                CLI = release
            failed = [r[1] for r in RESULTS[before:] if r[2] == "FAILS"]
            del RESULTS[before:]
            record("sanitizers", "the cases of %s again under ASan+UBSan" % ", ".join(again),
                   not SANITIZER_REPORTS and not failed,
                   "%d sanitizer report(s)%s; %s" % (
                       len(SANITIZER_REPORTS),
                       ": " + " | ".join(SANITIZER_REPORTS[:3]) if SANITIZER_REPORTS else "",
                       "every verdict the same" if not failed else "FAILS: " + "; ".join(failed)))
    finally:
        shutil.rmtree(w.tmp, ignore_errors=True)
    print()
    print("| item | now | figures |")
    print("|---|---|---|")
    for _, item, verdict, figure in RESULTS:
        print("| %s | %s | %s |" % (item.replace("|", "\\|"), verdict, figure.replace("|", "\\|")))
    return 1 if any(v == "FAILS" for _, _, v, _ in RESULTS) else 0


if __name__ == "__main__":
    sys.exit(main())
