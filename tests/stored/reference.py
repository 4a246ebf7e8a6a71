#!/usr/bin/env python3
"""An independent second implementation of a topmoist run, for the stored runs.

It computes, from a case's args and run/ directory alone, everything a run
leaves: standard output, the exit status, the report lines of standard error,
and every file of output/. It shares no code with the program: the balance,
the humidity estimate, the soil table, the listing and the fixed-column fields
are written out again here, so a fault in the program and a fault here would
have to agree byte for byte to go unseen.

    reference.py check [CASE...]     compare with the stored expected/ files
    reference.py generate CASE...    write expected/ for new or changed cases

Only what the stored runs use is covered. Input outside that (null values,
repeat counts, quoted text, open failures) makes the script stop with a
message instead of guessing.
"""

import math
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CRLF = b"\r\n"
SMALLEST_NORMAL = 2.2250738585072014e-308

VERSION = "TOPMOIST v0.7, 11/2022"
CREDIT = "topmoist developers (open-source soil water tools), topmoist@example.org"
STACK_HEADER = (
    "Image".ljust(19) + "PC".ljust(18) + "Routine".ljust(19) + "Line".ljust(12) + "Source".ljust(19)
)
# Standard error names the scratch file by this placeholder, since its name is
# generated; the test matches it against the scratch directory.
SCRATCH = "@SCRATCH@"

SOILS = {
    1: ("Sand", 0.12, 0.045),
    2: ("LoamySand", 0.15, 0.065),
    3: ("SandyLoam", 0.23, 0.11),
    4: ("Loam", 0.25, 0.12),
    5: ("SiltyLoam", 0.29, 0.15),
    6: ("Silt", 0.32, 0.17),
    7: ("SiltyClayLoam", 0.335, 0.205),
    8: ("SiltyClay", 0.36, 0.23),
    9: ("Clay", 0.36, 0.22),
}

OPTION_TEXT = {
    1: "last column RHmin            ",
    2: "last 3 columns Tmax,Tmin,cKmid",
    3: "last 2 columns RHmin,cKmid   ",
}
OTHER_OPTION_TEXT = "last 2 columns Tmax,Tmin      "


class Unsupported(Exception):
    """Input this reference does not model; the case must not rely on it."""


class Report(Exception):
    def __init__(self, number, text):
        super().__init__(text)
        self.number = number
        self.text = text


class Stop(Exception):
    def __init__(self, status):
        super().__init__(status)
        self.status = status


# ---- the processor runs with subnormals flushed to zero, in and out ----


def ftz(x):
    if x != 0.0 and abs(x) < SMALLEST_NORMAL:
        return math.copysign(0.0, x)
    return x


def add(a, b):
    return ftz(ftz(a) + ftz(b))


def sub(a, b):
    return ftz(ftz(a) - ftz(b))


def mul(a, b):
    return ftz(ftz(a) * ftz(b))


def div(a, b):
    a, b = ftz(a), ftz(b)
    if b == 0.0:
        if a == 0.0 or math.isnan(a):
            return math.nan
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    return ftz(a / b)


def exp(x):
    return ftz(math.exp(ftz(x)))


def power(x, y):
    return ftz(math.pow(ftz(x), ftz(y)))


def greater(a, b):
    return ftz(a) > ftz(b)


# ---- fixed-column fields ----


def field_f(x, w, d):
    if math.isnan(x):
        text = "NaN"
    elif math.isinf(x):
        text = next((t for t in (("Infinity", "Inf") if x > 0 else ("-Infinity", "-Inf"))
                     if len(t) <= w), None)
        if text is None:
            return "*" * w
    else:
        if abs(x) >= 1e30:
            raise Unsupported("values this large need the digit limit")
        digits = "%.*f" % (d, abs(x))
        if d == 0:
            digits += "."
        sign = "-" if x < 0.0 else ""
        if digits.startswith("0.") and d > 0 and len(sign) + len(digits) > w:
            digits = digits[1:]
        text = sign + digits
    return "*" * w if len(text) > w else text.rjust(w)


def field_i(n, w):
    text = str(n)
    return "*" * w if len(text) > w else text.rjust(w)


def field_a(text, w):
    return text[:w] if len(text) >= w else text.rjust(w)


def list_lines(text=None):
    if text is None:
        return [" "]
    return [" " + text[i:i + 79] for i in range(0, len(text), 79)]


# ---- lines and free-form values ----


def split_lines(data):
    lines = []
    for piece in data.split(b"\n"):
        lines.append(piece[:-1] if piece.endswith(b"\r") else piece)
    if data.endswith(b"\n") or data == b"":
        lines.pop()
    result = []
    for line in lines:
        if line == b"\x1a":
            break
        result.append(line.decode("latin-1"))
    return result


NUMBER = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([EeDdQq][+-]?\d+|[+-]\d+)?")
INTEGER = re.compile(r"[+-]?\d+")
TERMINATORS = " \t,"


def number_value(token):
    mantissa = re.match(r"[+-]?(\d+\.?\d*|\.\d+)", token).group(0)
    rest = token[len(mantissa):]
    if rest and rest[0] in "EeDdQq":
        rest = rest[1:]
    return float(mantissa + ("e" + rest if rest else ""))


class FreeFormReader:
    """Values from lines, separated by blanks, tabs or single commas."""

    def __init__(self, lines, unit, file_part):
        self.lines = lines
        self.next_line = 0
        self.unit = unit
        self.file_part = file_part
        self.last_line = None

    def report(self, number, text):
        if self.file_part is None:
            raise Unsupported("reports on unit %d" % self.unit)
        raise Report(number, "%s, unit %d, file %s" % (text, self.unit, self.file_part))

    def read(self, kinds, eof_wanted):
        """Reads len(kinds) values ('i' or 'd'); None at end of file if wanted."""
        values = []
        line, pos = None, 0
        after_value = False
        while len(values) < len(kinds):
            if line is None or pos >= len(line):
                if self.next_line >= len(self.lines):
                    if eof_wanted:
                        return None
                    self.report(24, "end-of-file during read")
                line = self.lines[self.next_line]
                self.last_line = self.next_line
                self.next_line += 1
                pos = 0
                continue
            c = line[pos]
            if c in " \t\r":
                pos += 1
                continue
            if c == ",":
                if not after_value:
                    raise Unsupported("null values")
                after_value = False
                pos += 1
                continue
            if c in "/'\"(*;" or c in "TtFf":
                raise Unsupported("value form %r" % c)
            end = pos
            while end < len(line) and line[end] not in TERMINATORS + "/":
                end += 1
            token = line[pos:end]
            match = NUMBER.match(token)
            if match is None or match.end() != len(token):
                self.report(59, "list-directed I/O syntax error")
            values.append(self.convert(token, kinds[len(values)]))
            after_value = True
            pos = end
        return values

    def convert(self, token, kind):
        if kind == "d":
            value = number_value(token)
            if math.isinf(value):
                self.report(64, "input conversion error")
            return value
        if INTEGER.fullmatch(token):
            value = int(token)
            if not -2**31 <= value < 2**31:
                self.report(64, "input conversion error")
            return value
        return int(number_value(token))  # truncated toward zero

    def backspace(self):
        self.next_line = self.last_line


# ---- the run ----


def padded(text, width):
    return (text + " " * width)[:width]


def trimmed_name(slot):
    return slot.lstrip(" ").rstrip(" \0")


class Case:
    def __init__(self, directory):
        self.directory = directory
        with open(os.path.join(directory, "args"), encoding="latin-1") as f:
            self.argument = f.read().rstrip("\r\n")
        self.run_dir = os.path.join(directory, "run")

    def read(self, name):
        with open(os.path.join(self.run_dir, name), "rb") as f:
            return f.read()

    def file_names(self):
        value = padded(self.argument, 50)
        if "." not in value:
            base = value.split(" ")[0]
            return [padded(n, 75) for n in ("inputs/%s.in " % base, "inputs/%s.met" % base,
                                            "output/%s.out" % base, "output/%s.met" % base)]
        if ".prj" not in value and ".lis" not in value:
            raise Unsupported("usage text")
        slots = [padded(n, 75) for n in ("inputs/dummy.in ", "output/dummy.met",
                                         "output/dummy.out")]
        for line in split_lines(self.read(trimmed_name(value))):
            line = padded(line, 200)
            equals = line.find("=")
            if equals < 0:
                continue
            for slot, key in enumerate(("in ", "met", "out")):
                if key in line[:equals]:
                    slots[slot] = padded(line[equals + 1:], 75)
        # The program names the daily output file after the listing, with .met.
        listing = trimmed_name(slots[2])
        stem, dot, _ = listing.rpartition(".")
        if not dot or "/" in listing[len(stem):] or "\\" in listing[len(stem):]:
            stem = listing
        return slots + [padded(stem + ".met", 75)]

    def run(self):
        console = list_lines() + list_lines(VERSION) + list_lines(CREDIT) + list_lines()
        names = self.file_names()
        console += list_lines("...Opening files...") + names
        files = {}
        listing = ["File: " + names[2][:40] + " " * 9 + VERSION]
        daily = []
        status, err = 0, ""
        finished = False
        try:
            p = self.parameters(trimmed_name(names[0]))
            self.daily_loop(p, trimmed_name(names[1]), daily)
            listing += listing_block(p)
            console += list_lines() + list_lines("...FINISHED!...") + list_lines()
            finished = True
        except Report as report:
            status = report.number
            err = "kalvex: severe (%d): %s\r\n%s\r\n" % (report.number, report.text, STACK_HEADER)
        except Stop as stop:
            status = stop.status
        files[os.path.basename(trimmed_name(names[2]))] = listing
        # A finished run's daily output holds that run's records, none at all
        # when it had no weather; a failed run's keeps what it did not replace.
        if daily or finished:
            files[os.path.basename(trimmed_name(names[3]))] = daily
        return console, status, err, files

    def parameters(self, name):
        reader = FreeFormReader(split_lines(self.read(name)), 1, None)
        p = {"iFM": 0, "Kcmid": 1.0}
        (soil,) = reader.read("i", False)
        p["soil"] = soil
        if soil == -1:
            reader.backspace()
            values = reader.read("iddd", True)
            if values is None:
                raise Unsupported("the parameter read error")
            _, p["OI"], p["FC"], p["WP"] = values
        elif soil in SOILS:
            _, p["FC"], p["WP"] = SOILS[soil]
            p["OI"] = p["FC"]
        else:
            raise Unsupported("the soil type error")
        values = reader.read("ddd", True)
        if values is None:
            raise Unsupported("the parameter read error")
        p["Zr"], p["pfrac"], p["H"] = values
        option = reader.read("i", True)
        if option is not None:
            p["iFM"] = option[0]
        p["TAW"] = mul(mul(sub(p["FC"], p["WP"]), 1000.0), p["Zr"])
        p["initial_Dr"] = mul(mul(sub(p["FC"], p["OI"]), 1000.0), p["Zr"])
        return p

    def daily_loop(self, p, name, daily):
        iFM = p["iFM"]
        names = {1: "P ET0 third wind fifth RHmin", 2: "P ET0 third wind fifth Tmax Tmin Kcmid",
                 3: "P ET0 third wind fifth RHmin Kcmid"}.get(iFM, "P ET0 third wind fifth Tmax Tmin")
        names = names.split()
        Dr = p["initial_Dr"]
        for line in split_lines(self.read(name))[:10000]:
            label = padded(line[:7], 7)
            data = padded(line[7:107], 100)
            staged = FreeFormReader([" " + data], 25, SCRATCH)
            w = dict(zip(names, staged.read("d" * len(names), False)))
            if "Kcmid" in w:
                p["Kcmid"] = w["Kcmid"]
            if iFM not in (1, 3):
                w["RHmin"] = estimate_RHmin(w["Tmax"], w["Tmin"])
            Dr, theta, ETa = balance_day(p, w, Dr)
            fields = [label, field_f(w["P"], 10, 2), field_f(w["ET0"], 10, 2),
                      field_f(w["third"], 10, 1), field_f(w["wind"], 10, 0),
                      field_f(w["fifth"], 10, 1)]
            if iFM in (1, 3):
                fields.append(field_f(w["RHmin"], 10, 2))
            else:
                fields += [field_f(w["Tmax"], 10, 2), field_f(w["Tmin"], 10, 2)]
            fields += [field_f(theta, 10, 3), field_f(div(ETa, 10.0), 10, 3)]
            daily.append("".join(fields))


def estimate_RHmin(Tmax, Tmin):
    a = exp(div(mul(17.625, Tmin), add(Tmin, 243.04)))
    b = exp(div(mul(17.625, Tmax), add(Tmax, 243.04)))
    RHmin = div(mul(a, 61.121), mul(b, 0.61121))
    return 100.0 if greater(RHmin, 100.0) else RHmin


def balance_day(p, w, Dr):
    TAW = p["TAW"]
    f = power(div(p["H"], 3.0), 0.3)
    u2 = div(w["wind"], 100.0)
    if greater(0.0, u2):
        u2 = 0.0
    wind_term = mul(sub(u2, 2.0), 0.04)
    humidity_term = mul(sub(w["RHmin"], 45.0), 0.004)
    Kc = add(mul(f, sub(wind_term, humidity_term)), p["Kcmid"])
    ETc = mul(mul(10.0, w["ET0"]), Kc)
    x = add(sub(Dr, mul(10.0, w["P"])), ETc)
    drained = 0.0 if greater(0.0, -x) else -x
    x = add(x, drained)
    x = 0.0 if greater(0.0, x) else x
    Dr = x if not greater(x, TAW) else TAW
    RAW = mul(add(mul(sub(5.0, ETc), 0.04), p["pfrac"]), TAW)
    Ks = div(sub(TAW, Dr), sub(TAW, RAW)) if greater(Dr, RAW) else 1.0
    ETa = mul(Ks, ETc)
    theta = div(sub(mul(mul(1000.0, p["FC"]), p["Zr"]), Dr), mul(1000.0, p["Zr"]))
    return Dr, theta, ETa


def listing_block(p):
    def value(label, text):
        return padded(label, 48) + "=" + text

    iFM = p["iFM"]
    soil = padded(SOILS[p["soil"]][0], 13) if p["soil"] in SOILS else "User"
    lines = list_lines(" ") + list_lines("TOP SOIL MOISTURE CALCULATION FAO (1998) METHOD")
    lines += list_lines(" ") + list_lines("INPUTS") + list_lines("------")
    lines.append(padded("Soil type", 43) + "=" + field_a(soil, 13))
    lines.append(value("Top soil field capacity, FC(m3/m3)", field_f(p["FC"], 9, 3)))
    lines.append(value("Top soil wilting point, WP(m3/m3)", field_f(p["WP"], 9, 3)))
    lines.append(value("Top soil initial water content, OI(m3/m3)", field_f(p["OI"], 9, 3)))
    lines.append(value("Maximum grass root zone depth, Zr(m)", field_f(p["Zr"], 8, 2)))
    lines.append(value("Fraction of easily extractable water,pfrac", field_f(p["pfrac"], 8, 2)))
    TAW = mul(mul(1000.0, sub(p["FC"], p["WP"])), p["Zr"])
    lines.append(value("Total available water, TAW(mm)", field_f(TAW, 8, 2)))
    if iFM in (2, 3):
        lines.append(value("Mid season crop coeff., Kcmid", "    variable (.MET file)"))
    else:
        lines.append(value("Mid season crop coeff., Kcmid", field_f(p["Kcmid"], 8, 2)))
    lines.append(value("Vegetation height, H(m)", field_f(p["H"], 8, 2)))
    lines.append("Input format option for MET file, iFM =" + field_i(iFM, 2) + " " * 7 + "=" +
                 field_a(OPTION_TEXT.get(iFM, OTHER_OPTION_TEXT), 34))
    lines += list_lines(" ")
    return lines


# ---- expected files ----


def records(lines):
    return b"".join(line.encode("latin-1") + CRLF for line in lines)


def expected_files(case):
    console, status, err, files = case.run()
    result = {"stdout": records(console), "status": b"%d\n" % status,
              "stderr": err.encode("latin-1")}
    old_output = os.path.join(case.run_dir, "output")
    if os.path.isdir(old_output):
        for name in os.listdir(old_output):
            if name not in files:
                with open(os.path.join(old_output, name), "rb") as f:
                    result["output/" + name] = f.read()
    for name, lines in files.items():
        result["output/" + name] = records(lines)
    return result


def stored_files(directory):
    found = {}
    for root, _, names in os.walk(directory):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, directory).replace(os.sep, "/")] = f.read()
    return found


def case_directories(names):
    if names:
        return [os.path.join(HERE, name) for name in names]
    return sorted(os.path.join(HERE, name) for name in os.listdir(HERE)
                  if os.path.isfile(os.path.join(HERE, name, "args")))


def main(argv):
    command = argv[1] if len(argv) > 1 else "check"
    directories = case_directories(argv[2:])
    failures = 0
    for directory in directories:
        name = os.path.basename(directory)
        wanted = expected_files(Case(directory))
        expected_dir = os.path.join(directory, "expected")
        if command == "generate":
            if os.path.isdir(expected_dir):
                shutil.rmtree(expected_dir)
            for relative, data in wanted.items():
                path = os.path.join(expected_dir, relative)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data)
            print("generated", name)
        elif command == "check":
            stored = stored_files(expected_dir)
            differing = sorted(k for k in set(stored) | set(wanted) if stored.get(k) != wanted.get(k))
            if differing:
                failures += 1
                print("%s: differs from the reference in %s" % (name, ", ".join(differing)))
        else:
            print(__doc__)
            return 2
    if command == "check":
        print("%d of %d stored runs agree with the reference" % (len(directories) - failures,
                                                                 len(directories)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
