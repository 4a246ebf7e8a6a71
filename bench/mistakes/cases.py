"""Mistakes users make with a topmoist field, each made from the correct field in field.py.

Every case holds the files as the user got them wrong, the files as they meant them (the fix),
one line on the cause, and patterns that a diagnostic naming that cause would contain. The
patterns are loose on purpose: they look for the cause ("millimetres", "running total", "~ is
not expanded"), not for a wording.

fix: what the correct fix does, for judging the checker's hints: "create" when it creates a
directory, "ifm:N" when it sets iFM to N; an empty set when it does neither.
"""

from dataclasses import dataclass, field as dc_field

import field as F
from field import BASE, DIR, Link

PRJ = f"{BASE}.prj"


@dataclass
class Case:
    id: str
    family: str
    cause: str
    bad: dict
    good: dict
    causes: list  # regexes, any of which names the cause
    fixes: list  # regexes for what the fix changes (the "hint useful" proxy)
    fix: set = dc_field(default_factory=set)
    arg: str = BASE
    good_arg: str = None
    cwd: str = ""
    good_cwd: str = None
    env: dict = dc_field(default_factory=dict)
    good_env: dict = None
    modes: list = dc_field(default_factory=list)  # (path, octal mode, "root" or "user")
    good_modes: list = None
    as_user: bool = False
    declined: str = None  # where the manual page says the check cannot foresee the ending

    def __post_init__(self):
        if self.good_arg is None:
            self.good_arg = self.arg
        if self.good_cwd is None:
            self.good_cwd = self.cwd
        if self.good_env is None:
            self.good_env = {}
        if self.good_modes is None:
            self.good_modes = []


CASES = []


def case(**kw):
    CASES.append(Case(**kw))


def with_met(met, option=1, par=None):
    return F.files(option=option, met=met, par=par)


def project_files(lines, extra=None, raw=None):
    out = F.files()
    out[PRJ] = F.project(lines) if raw is None else raw
    out.update(extra or {})
    return out


def replace_line(lines, old, new):
    return [new if l == old else l for l in lines]


# 1. Units and scales, on some rows or all -------------------------------------------------

FAM = "units"
good = F.files()

case(id="u-P-mm-rows", family=FAM,
     cause="three weeks of rain from the backup gauge pasted in mm, the rest in cm",
     bad=with_met(F.weather(table=F.rows(P=lambda i, r: round(r["P"] * 10, 1) if 20 <= i < 41 else r["P"]))),
     good=good, causes=[r"\bmm\b|millimet", r"\bP\b.*(unit|scale|ten times|x ?10)"],
     fixes=[r"\bmm\b|millimet|divide|cm"])
case(id="u-RH-fraction-rows", family=FAM,
     cause="the last two weeks of RHmin came from a new sensor as fractions (0.45), not %",
     bad=with_met(F.weather(table=F.rows(RHmin=lambda i, r: round(r["RHmin"] / 100, 3) if i >= 46 else r["RHmin"]),
                            fmt={"RHmin": "{:7.3f}"})),
     good=good, causes=[r"fraction", r"RHmin.*(%|percent|per ?cent|times 100|x ?100)"],
     fixes=[r"fraction|100|percent|%"])
case(id="u-T-fahrenheit", family=FAM,
     cause="Tmax and Tmin from a US logger in degrees Fahrenheit",
     bad=with_met(F.weather(4, F.rows(Tmax=lambda i, r: round(r["Tmax"] * 1.8 + 32, 1),
                                       Tmin=lambda i, r: round(r["Tmin"] * 1.8 + 32, 1))), option=4),
     good=F.files(option=4), causes=[r"fahrenheit|°F|\bdeg(rees)? F\b"],
     fixes=[r"fahrenheit|°C|celsius|\bF\b"])
case(id="u-T-kelvin-rows", family=FAM,
     cause="the first three weeks of Tmax and Tmin from the old logger in kelvin",
     bad=with_met(F.weather(4, F.rows(Tmax=lambda i, r: round(r["Tmax"] + 273.15, 2) if i < 21 else r["Tmax"],
                                       Tmin=lambda i, r: round(r["Tmin"] + 273.15, 2) if i < 21 else r["Tmin"]),
                            fmt={"Tmax": "{:8.2f}", "Tmin": "{:8.2f}"}), option=4),
     good=F.files(option=4), causes=[r"kelvin|\bK\b|273"],
     fixes=[r"kelvin|273|celsius|°C"])
case(id="u-wind-ms", family=FAM,
     cause="wind written in m/s where the run reads hundredths of m/s",
     bad=with_met(F.weather(table=F.rows(wind=lambda i, r: round(r["wind"] / 100, 2)), fmt={"wind": "{:6.2f}"})),
     good=good, causes=[r"m/s", r"hundredth"], fixes=[r"hundredth|100|m/s"])
case(id="u-wind-kmh", family=FAM,
     cause="wind written in km/h from the weather service's page",
     bad=with_met(F.weather(table=F.rows(wind=lambda i, r: round(r["wind"] * 0.036, 1)), fmt={"wind": "{:6.1f}"})),
     good=good, causes=[r"km/?h|kilomet", r"wind.*(unit|scale)"], fixes=[r"km|hundredth|m/s"])
case(id="u-P-inches", family=FAM,
     cause="rain in inches from a US gauge",
     bad=with_met(F.weather(table=F.rows(P=lambda i, r: round(r["P"] / 2.54, 2)))),
     good=good, causes=[r"inch"], fixes=[r"inch|2\.54|cm"])
case(id="u-P-running-total", family=FAM,
     cause="the gauge's running season total of rain, not each day's rain",
     bad=with_met(F.weather(table=[dict(r, P=round(sum(x["P"] for x in F.ROWS[:i + 1]), 2))
                                   for i, r in enumerate(F.ROWS)])),
     good=good, causes=[r"running|cumulat|never (decreas|falls|goes down)|accumulat|\btotal"],
     fixes=[r"differen|each day|daily|running|cumulat"])
case(id="u-ET0-zero", family=FAM,
     cause="ET0 left at 0 on every day in the belief that the run computes it",
     bad=with_met(F.weather(table=F.rows(ET0=lambda i, r: 0.0))),
     good=good, causes=[r"ET0.*(0|zero|every|all)", r"(never|not|doesn't) comput"],
     fixes=[r"ET0|Penman|reference"])
case(id="u-P-ET0-swapped", family=FAM,
     cause="the export put ET0 before P",
     bad=with_met(F.weather(columns=["ET0", "P", "c3", "wind", "c5", "RHmin"])),
     good=good, causes=[r"swap|exchang|order|ET0.*\bP\b.*(first|before)|\bP\b.*ET0.*(place|order)"],
     fixes=[r"swap|order|first|second"])
case(id="u-ET0-mm-rows", family=FAM,
     cause="ET0 of June pasted in mm from the service's table, May in cm",
     bad=with_met(F.weather(table=F.rows(ET0=lambda i, r: round(r["ET0"] * 10, 1) if i >= 30 else r["ET0"]))),
     good=good, causes=[r"\bmm\b|millimet", r"ET0.*(unit|scale|ten times)"], fixes=[r"\bmm\b|millimet|divide|cm"])

# 2. Columns shifted ----------------------------------------------------------------------

FAM = "columns"
met_lines = [F.line(r) for r in F.ROWS]


def lines_met(lines, end="\n"):
    return "".join(l + end for l in lines).encode()


case(id="c-station-id", family=FAM,
     cause="a station number before the date in every line",
     bad=with_met(lines_met("4711 " + l for l in met_lines)), good=good,
     causes=[r"station|\bid\b|identif", r"(column|field)s? (shift|move)", r"label.*(holds|is) .*(4711|number)"],
     fixes=[r"remove|delete|drop|first column|station"])
case(id="c-pandas-index", family=FAM,
     cause="a pandas index column written before the date",
     bad=with_met(lines_met(f"{i:<3}{l}" for i, l in enumerate(met_lines))), good=good,
     causes=[r"index|row number|counter", r"label.*(begin|start)s? with"],
     fixes=[r"index|remove|delete|drop|first column"])
case(id="c-indented", family=FAM,
     cause="every line indented by two blanks in an editor",
     bad=with_met(lines_met("  " + l for l in met_lines)), good=good,
     causes=[r"indent|leading blank|blanks? (at|before) the (start|label|date)|starts? with (a )?blank"],
     fixes=[r"indent|leading|column 1|remove"])
case(id="c-iso-date", family=FAM,
     cause="dates written as 2024-05-01, ten characters where the label has seven",
     bad=with_met(lines_met(f"2024-{m:02d}-{d:02d}" + l[7:]
                            for l, (m, d) in zip(met_lines, [(5 + (i >= 31), i + 1 - 31 * (i >= 31)) for i in range(F.DAYS)]))),
     good=good, causes=[r"label.*(wide|long|column)|columns? 1-7|date"], fixes=[r"columns? 1-7|seven|7|label"])
case(id="c-datetime", family=FAM,
     cause="pandas wrote the date as a date-time, 2024-05-01 00:00:00",
     bad=with_met(lines_met(f"2024-{5 + (i >= 31):02d}-{i + 1 - 31 * (i >= 31):02d} 00:00:00" + l[7:]
                            for i, l in enumerate(met_lines))),
     good=good, causes=[r"label.*(wide|long|column)|columns? 1-7|date|time"], fixes=[r"columns? 1-7|seven|7|label"])
case(id="c-run-together", family=FAM,
     cause="a fixed-width export (F4.1) runs c5 and RHmin together: 1.528.0",
     bad=with_met(lines_met(F.line(r, columns=["P", "ET0", "c3", "wind"]) + f"{r['c5']:4.1f}{r['RHmin']:4.1f}"
                            for r in F.ROWS)),
     good=good, causes=[r"together|no blank|two (decimal )?points|joined|width"],
     fixes=[r"blank|space|separat|width"])
gale = F.rows(wind=lambda i, r: float(1020 + 70 * (i - 9)) if 10 <= i <= 12 else r["wind"])


def with_separator(r):
    # The spreadsheet's number format "#,##0" puts the comma only in winds of 1000 or more.
    return (F.line(r, columns=["P", "ET0", "c3"]) + f"{int(r['wind']):>7,d}"
            + F.line(r, columns=["c5", "RHmin"])[len(r["label"]):])


case(id="c-thousands", family=FAM,
     cause="a spreadsheet wrote the gale days' wind with a thousands separator: 1,020",
     bad=with_met(lines_met(with_separator(r) for r in gale)), good=with_met(F.weather(table=gale)),
     causes=[r"thousand|grouping|digit group"], fixes=[r"thousand|comma|separator"])
case(id="c-empty-tab-cell", family=FAM,
     cause="a tab-separated export with the c5 cell left empty (no such sensor)",
     bad=with_met(lines_met("\t".join([r["label"], f"{r['P']:.2f}", f"{r['ET0']:.2f}", f"{r['c3']:.1f}",
                                       f"{r['wind']:.0f}", "", f"{r['RHmin']:.1f}"]) for r in F.ROWS)),
     good=with_met(lines_met("\t".join([r["label"], f"{r['P']:.2f}", f"{r['ET0']:.2f}", f"{r['c3']:.1f}",
                                        f"{r['wind']:.0f}", "0", f"{r['RHmin']:.1f}"]) for r in F.ROWS)),
     causes=[r"empty|missing (value|cell|column)|two tabs|tab.*tab|left out|too few|fewer"],
     fixes=[r"empty|cell|fill|0|placeholder"])
case(id="c-doy-label", family=FAM,
     cause="the day of the year as the label (122) with one blank before the values",
     bad=with_met(lines_met(f"{int(r['label'][4:])} {r['P']:.2f} {r['ET0']:.2f} {r['c3']:.1f} {r['wind']:.0f} "
                            f"{r['c5']:.1f} {r['RHmin']:.1f}" for r in F.ROWS)),
     good=good, causes=[r"label.*(short|narrow|holds|part)|columns? 1-7|column 8|into the label|date"],
     fixes=[r"columns? 1-7|seven|7|pad|label"])

# 3. Records that are not one day each ----------------------------------------------------

FAM = "records"
good_met = F.weather()
case(id="r-appended-twice", family=FAM,
     cause="the export was appended to the file instead of replacing it: the season twice",
     bad=with_met(good_met + good_met), good=good,
     causes=[r"twice|again|repeat|duplicat|same (date|label)|earlier line"], fixes=[r"remove|delete|twice|once|duplicat"])
hourly = []
for r in F.ROWS:
    for h in range(24):
        hourly.append(dict(r, P=round(r["P"] / 24, 3), ET0=round(r["ET0"] / 24, 3)))
case(id="r-hourly", family=FAM,
     cause="hourly logger rows, 24 lines with the same date label, not daily values",
     bad=with_met(F.weather(table=hourly, fmt={"P": "{:7.3f}", "ET0": "{:7.3f}"})), good=good,
     causes=[r"hour|repeat|same (date|label)|duplicat|24 (lines|times)"], fixes=[r"hour|daily|sum|aggregat|one line"])
case(id="r-reversed", family=FAM,
     cause="the portal exported the days newest first",
     bad=with_met(F.weather(table=list(reversed(F.ROWS)))), good=good,
     causes=[r"revers|decreas|backward|newest|descend|order"], fixes=[r"revers|sort|order|ascend"])
case(id="r-two-days-one-line", family=FAM,
     cause="a lost line end put two days on one line; the second day's values are dropped",
     bad=with_met(lines_met(met_lines[:14] + [met_lines[14] + " " + met_lines[15]] + met_lines[16:])), good=good,
     causes=[r"two (days|records|dates)|line end|missing (line|new ?line)|more values|extra values|(second|another) (date|label)"],
     fixes=[r"line end|split|new ?line|break"])
case(id="r-cut-short", family=FAM,
     cause="the file was copied while the logger was still writing its last line",
     bad=with_met(good_met + b"2024183   0.00  0.3\n"), good=good,
     causes=[r"cut|short|incomplete|too few|fewer|unfinished|truncat"], fixes=[r"complete|remove|delete|last line"])
case(id="r-cut-no-line-end", family=FAM,
     cause="the last line was cut inside its last number (RHmin 90.6 read as 9), with no line end",
     bad=with_met(lines_met(met_lines[:-1]) + met_lines[-1][:-3].encode()), good=good,
     causes=[r"line end|no new ?line|cut|incomplete|last line|truncat|unfinished"], fixes=[r"complete|line end|last line"])
case(id="r-summary-rows", family=FAM,
     cause="the spreadsheet's TOTAL and MEAN rows were exported at the end",
     bad=with_met(good_met + f"TOTAL  {sum(r['P'] for r in F.ROWS):7.2f}{sum(r['ET0'] for r in F.ROWS):6.2f}{0:7.1f}{0:5.0f}{0:6.1f}{0:6.1f}\n".encode()
                  + f"MEAN   {sum(r['P'] for r in F.ROWS) / F.DAYS:7.2f}{sum(r['ET0'] for r in F.ROWS) / F.DAYS:6.2f}"
                    f"{8.0:7.1f}{300:5.0f}{2.0:6.1f}{55.0:6.1f}\n".encode()),
     good=good, causes=[r"TOTAL|MEAN|summary|not a date|label.*(word|text)"], fixes=[r"remove|delete|summary|TOTAL"])
case(id="r-heading-middle", family=FAM,
     cause="May and June exports pasted together, June's heading line left between them",
     bad=with_met(lines_met(met_lines[:30] + ["date       P     ET0     c3 wind    c5 RHmin"] + met_lines[30:])), good=good,
     causes=[r"heading|header|title|column names"], fixes=[r"remove|delete|heading|header"])
case(id="r-html", family=FAM,
     cause="the portal's HTML page was saved as the weather file",
     bad=with_met(b"<!DOCTYPE html>\n<html><head><title>Station 4711 daily export</title></head>\n<body><pre>\n"
                  + good_met + b"</pre></body></html>\n"), good=good,
     causes=[r"html|web page|markup"], fixes=[r"html|download|save|export|text"])
case(id="r-missing-days", family=FAM,
     cause="a five-day logger outage: those days are simply missing, the dates jump",
     bad=with_met(lines_met(met_lines[:24] + met_lines[29:])), good=good,
     causes=[r"gap|missing (day|date|record)|jump|skip|not consecutive|days? (are )?missing"], fixes=[r"fill|gap|missing"])
case(id="r-blank-last-line", family=FAM,
     cause="an editor left an empty line at the end of the file",
     bad=with_met(good_met + b"\n"), good=good,
     causes=[r"blank line|empty line|no values"], fixes=[r"remove|delete|blank|empty"])

# 4. Option mismatches: the lines of one option under another iFM --------------------------

FAM = "options"


def option_case(id, lines_of, ifm, fix_ifm, cause, par=None):
    case(id=id, family=FAM, cause=cause,
         bad=F.files(met=F.weather(lines_of), par=par if par is not None else F.parameters(option=str(ifm))),
         good=F.files(option=fix_ifm, met=F.weather(lines_of)),
         causes=[rf"option {lines_of}\b", rf"iFM\s*(to|=|of|is)?\s*{fix_ifm}\b"],
         fixes=[rf"\b{fix_ifm}\b"], fix={f"ifm:{fix_ifm}"})


option_case("o-4-under-1", 4, 1, 4, "Tmax and Tmin lines (option 4) with iFM left at 1")
option_case("o-2-under-3", 2, 3, 2, "Tmax, Tmin and Kcmid lines (option 2) with iFM 3")
option_case("o-1-under-4", 1, 4, 1, "RHmin lines (option 1) with iFM 4")
option_case("o-3-under-1", 3, 1, 3, "RHmin and Kcmid lines (option 3) with iFM 1: Kcmid dropped")
option_case("o-1-under-3", 1, 3, 1, "RHmin lines (option 1) with iFM 3")
option_case("o-3-under-5", 3, 5, 3, "iFM typed 5 for 3 with RHmin and Kcmid lines: acts as 4")
option_case("o-1-no-iFM", 1, None, 1, "the iFM line forgotten with RHmin lines: acts as 4",
            par=F.parameters(option=None))
option_case("o-4-under-2", 4, 2, 4, "Tmax and Tmin lines (option 4) with iFM 2")
option_case("o-2-under-4", 2, 4, 2, "Tmax, Tmin and Kcmid lines (option 2) with iFM 4: Kcmid dropped")
option_case("o-1-under-11", 1, 11, 1, "iFM typed 11 for 1 with RHmin lines: acts as 4")
option_case("o-3-under-2", 3, 2, 3, "RHmin and Kcmid lines (option 3) with iFM 2")
option_case("o-4-under-3", 4, 3, 4, "Tmax and Tmin lines (option 4) with iFM 3: Tmax read as RHmin")

# 5. Names ---------------------------------------------------------------------------------

FAM = "names"
good_prj = project_files(F.PROJECT)


def prj_case(id, cause, lines, causes, fixes, extra=None, env=None, raw=None, family=None, fix=None,
             good_files=None, good_arg=PRJ, good_env=None):
    case(id=id, family=family or FAM, cause=cause, bad=project_files(lines, extra, raw),
         good=good_files or good_prj, arg=PRJ, good_arg=good_arg, causes=causes, fixes=fixes,
         env=env or {}, good_env=good_env, fix=fix or set())


P = F.PROJECT
prj_case("n-tilde", "~ in a project file, as in the shell, but nothing expands it",
         replace_line(P, f"in = inputs/{BASE}.in", f"in = ~/field/inputs/{BASE}.in"),
         [r"~.*(expand|home|shell|literal)|(expand|home|shell).*~|tilde"], [r"home|absolute|full path|\$HOME|/"])
prj_case("n-dollar-var", "$FIELD in a project file: the run does not expand variables",
         replace_line(P, f"met = inputs/{BASE}.met", f"met = $FIELD/inputs/{BASE}.met"),
         [r"variable|expand|environment|\$FIELD.*(shell|literal)"], [r"variable|expand|absolute|full path|value"],
         env={"FIELD": "{work}"})
case(id="n-relative-to-prj", family=FAM,
     cause="names written relative to the project file in site/, run started from the parent",
     bad={f"site/{k}": v for k, v in project_files(F.PROJECT).items()},
     good={f"site/{k}": v for k, v in project_files(F.PROJECT).items()},
     arg=f"site/{PRJ}", good_arg=PRJ, good_cwd="site",
     causes=[r"relative to (the )?(working|current)|working directory|site/inputs|beside the project|project file's"],
     fixes=[r"site/|cd |working directory|relative"])
case(id="n-run-in-inputs", family=FAM,
     cause="the run started inside inputs/, where it looks for inputs/inputs/plot3.in",
     bad=F.files(), good=F.files(), cwd="inputs", good_cwd="",
     causes=[r"inside (the )?inputs|parent|working directory|inputs/inputs|\.\./|cd \.\."],
     fixes=[r"\.\.|parent|cd "])
prj_case("n-nbsp", "a no-break space after the weather file's name, copied from a web page",
         replace_line(P, f"met = inputs/{BASE}.met", f"met = inputs/{BASE}.met\u00a0"),
         [r"U\+00A0|no-?break|non-?breaking|nbsp|\\xc2\\xa0|\\u00a0"], [r"U\+00A0|no-?break|remove|delete|space"])
case(id="n-en-dash", family=FAM,
     cause="word processor turned the hyphen of plot-3 into an en dash in the project file",
     bad={**F.files(name="plot-3"), PRJ: F.project(["in = inputs/plot\u20133.in", "met = inputs/plot\u20133.met",
                                                     "out = output/plot\u20133.out"])},
     good={**F.files(name="plot-3"), PRJ: F.project(["in = inputs/plot-3.in", "met = inputs/plot-3.met",
                                                      "out = output/plot-3.out"])},
     arg=PRJ, causes=[r"U\+2013|en dash|dash|look-?alike|hyphen|\\xe2\\x80\\x93"], fixes=[r"hyphen|dash|-"])
prj_case("n-curly-quotes", "curly quotes around the names from a word processor",
         [f"in = \u201cinputs/{BASE}.in\u201d", f"met = \u201cinputs/{BASE}.met\u201d", f"out = \u201coutput/{BASE}.out\u201d"],
         [r"quot|U\+201[CD]|\\xe2\\x80\\x9c"], [r"quot|remove"])
prj_case("n-unc-path", "a network path copied from Windows Explorer: \\\\labpc\\field\\inputs\\plot3.met",
         replace_line(P, f"met = inputs/{BASE}.met", f"met = \\\\labpc\\field\\inputs\\{BASE}.met"),
         [r"UNC|network|share|server|windows"], [r"mount|copy|relative|local"])
prj_case("n-drive-letter", "a Windows path with its drive letter, copied from the lab PC",
         replace_line(P, f"met = inputs/{BASE}.met", f"met = C:\\field\\inputs\\{BASE}.met"),
         [r"drive|windows|C:"], [r"relative|drive|/"])
case(id="n-cr-argument", family=FAM,
     cause="a run script saved on Windows: the base name ends in CR",
     bad=F.files(), good=F.files(), arg=BASE + "\r", good_arg=BASE,
     causes=[r"carriage|\bCR\b|line end|windows|dos2unix"], fixes=[r"\\r|\bCR\b|dos2unix|line end"])
case(id="n-zero-width", family=FAM,
     cause="a zero-width space pasted into the base name from a chat message",
     bad=F.files(), good=F.files(), arg=BASE + "\u200b", good_arg=BASE,
     causes=[r"U\+200B|zero-?width|\\xe2\\x80\\x8b|invisible"], fixes=[r"U\+200B|zero-?width|remove|delete|retype"])
case(id="n-dangling-link", family=FAM,
     cause="inputs is a link to the USB disk's folder, which is not mounted",
     bad={"inputs": Link("/mnt/usb-field/inputs"), "output": DIR}, good=F.files(),
     causes=[r"link|leads nowhere|dangling|/mnt/usb-field"], fixes=[r"link|mount|/mnt|target"])
case(id="n-case", family=FAM,
     cause="the base name typed Plot3 for the files plot3.*, as Windows would accept",
     bad=F.files(), good=F.files(), arg="Plot3", good_arg=BASE,
     causes=[r"\bcase\b|upper|lower", r"(?-i:plot3\.in)"], fixes=[r"(?-i:plot3\b)|case|lower"])
case(id="n-txt-ext", family=FAM,
     cause="Notepad saved the weather file as plot3.met.txt",
     bad={**F.files(), f"inputs/{BASE}.met": None, f"inputs/{BASE}.met.txt": F.weather()}, good=F.files(),
     causes=[r"\.txt"], fixes=[r"rename|\.txt|mv "])
case(id="n-ext-given", family=FAM,
     cause="the parameter file's name given (plot3.in) where the run takes the base name",
     bad=F.files(), good=F.files(), arg=f"{BASE}.in", good_arg=BASE,
     causes=[r"base name|extension"], fixes=[r"base name|plot3\b|without|extension"])
case(id="n-file-name-cr", family=FAM,
     cause="a bash script with CR LF line ends wrote the weather file as plot3.met<CR>",
     bad={**F.files(), f"inputs/{BASE}.met": None, f"inputs/{BASE}.met\r": F.weather()}, good=F.files(),
     causes=[r"carriage|\bCR\b|line end|dos2unix"], fixes=[r"rename|\\r|\bCR\b|dos2unix|mv "])

# 6. Project files -------------------------------------------------------------------------

FAM = "project"
prj_case("p-name-twice", "a block for plot 4 pasted below plot 3's: the later lines win",
         P + ["plot 4, same strip", "in = inputs/plot4.in", "met = inputs/plot4.met", "out = output/plot4.out"],
         [r"twice|again|later (line|one)|earlier|overrid|replac|lost|ignored"], [r"remove|delete|one|separate|second"],
         extra={"inputs/plot4.in": F.parameters(), "inputs/plot4.met": F.weather(table=F.ROWS[::-1])},
         family=FAM, good_files=project_files(F.PROJECT, {"inputs/plot4.in": F.parameters(),
                                                         "inputs/plot4.met": F.weather(table=F.ROWS[::-1])}))
prj_case("p-remark", "a remark after the parameter file's name",
         replace_line(P, f"in = inputs/{BASE}.in", f"in = inputs/{BASE}.in     ! loam, mown twice"),
         [r"remark|comment|after the name|text after|trailing"], [r"remove|delete|own line|remark|comment"], family=FAM)
prj_case("p-no-out", "the out line left out: listing and daily output go to dummy names",
         P[:3], [r"dummy|default|no .*\bout\b|out.*(missing|not (given|named))"], [r"\bout\b"], family=FAM,
         extra={})
prj_case("p-key-upper", "keys written in capitals (IN, MET, OUT), which do not match",
         [f"IN = inputs/{BASE}.in", f"MET = inputs/{BASE}.met", f"OUT = output/{BASE}.out"],
         [r"upper|capital|lower ?case|case"], [r"lower|\bin\b|case"], family=FAM)
prj_case("p-in-no-blank", "in= with no blank before the =, which the key needs",
         replace_line(P, f"in = inputs/{BASE}.in", f"in= inputs/{BASE}.in"),
         [r"blank|space|in="], [r"blank|space|in ="], family=FAM)
prj_case("p-colon", "a colon for the = in a line",
         replace_line(P, f"met = inputs/{BASE}.met", f"met: inputs/{BASE}.met"),
         [r"colon|\":\"|for \"?=\"?|instead of \"?=|no \"=\""], [r"="], family=FAM)
prj_case("p-parameter-key", "a spelt-out key: parameters = ..., and \"parameters\" holds \"met\"",
         replace_line(P, f"in = inputs/{BASE}.in", f"parameters = inputs/{BASE}.in"),
         [r"parameter.*met|holds .met|key inside|longer word"], [r"\bin\b"], family=FAM)
prj_case("p-weather-key", "a spelt-out key: weather = ..., which holds no key at all",
         replace_line(P, f"met = inputs/{BASE}.met", f"weather = inputs/{BASE}.met"),
         [r"weather.*(key|met)|no key|not a key|unknown key|dummy|default"], [r"\bmet\b"], family=FAM)
prj_case("p-quoted", "names in double quotes, as in a shell script",
         [f'in = "inputs/{BASE}.in"', f'met = "inputs/{BASE}.met"', f'out = "output/{BASE}.out"'],
         [r"quot"], [r"quot|remove"], family=FAM)
prj_case("p-out-named-met", "the listing named plot3.met, which also becomes the daily output's name",
         replace_line(P, f"out = output/{BASE}.out", f"out = output/{BASE}.met"),
         [r"same file|listing.*daily|daily.*listing|twice|also (unit 3|the listing)"], [r"\.out|extension|different"], family=FAM)
prj_case("p-out-in-inputs", "the listing put in inputs/: the daily output is then the weather file",
         replace_line(P, f"out = output/{BASE}.out", f"out = inputs/{BASE}.out"),
         [r"weather file|same file|overwrit|replac"], [r"output/|different|another"], family=FAM)
prj_case("p-tab", "a tab between the = and the name",
         replace_line(P, f"in = inputs/{BASE}.in", f"in =\tinputs/{BASE}.in"),
         [r"\btab\b|\\t"], [r"\btab\b|blank|space|remove"], family=FAM)
prj_case("p-utf16", "the project file written by PowerShell's > in UTF-16",
         P, [r"UTF-?16|unicode|encoding"], [r"UTF-?8|ASCII|encoding|save"], family=FAM,
         raw="".join(l + "\r\n" for l in P).encode("utf-16"))
prj_case("p-results-dir", "the listing put in results/, a directory not made yet",
         replace_line(P, f"out = output/{BASE}.out", f"out = results/{BASE}.out"),
         [r"results.*(not exist|missing|no such)|(not exist|missing).*results|never creates"], [r"create|mkdir"],
         family=FAM, fix={"create"},
         good_files={**project_files(replace_line(P, f"out = output/{BASE}.out", f"out = results/{BASE}.out")),
                     "results": DIR},
         )

# 7. Permissions and the scratch place: run as another user ---------------------------------

FAM = "perms"


def user_case(id, cause, causes, fixes, bad=None, good=None, modes=(), good_modes=(), env=None, good_env=None,
              declined=None, fix=None):
    case(id=id, family=FAM, cause=cause, bad=bad or F.files(), good=good or F.files(), causes=causes, fixes=fixes,
         modes=list(modes), good_modes=list(good_modes), env=env or {}, good_env=good_env, as_user=True,
         declined=declined, fix=fix or set())


with_old = {**F.files(), f"output/{BASE}.out": b" old listing\r\n", f"output/{BASE}.met": b"old daily\r\n"}
user_case("x-output-root", "output/ made by root (a sudo run) and not writable by the user",
          [r"permission|not writ|cannot (write|create)|owner|root|mode|denied"], [r"chown|chmod|permission|owner"],
          modes=[("output", 0o755, "root")],
          declined="a directory in which the user may not create the listing (BUGS)")
user_case("x-listing-readonly", "the listing of an earlier run kept read-only (chmod 444)",
          [r"read-?only|only be read|permission|mode|0?444|r--"], [r"chmod|permission|writ"], bad=with_old, good=with_old,
          modes=[(f"output/{BASE}.out", 0o444, "user")])
user_case("x-inputs-private", "inputs/ of a colleague, mode 0700: no search permission",
          [r"permission|search|denied|owner|mode|0?700"], [r"chmod|permission|owner|copy"],
          modes=[("inputs", 0o700, "root")])
user_case("x-met-unreadable", "the weather file copied with sudo: owned by root, mode 0600",
          [r"permission|denied|owner|root|mode|0?600"], [r"chmod|chown|permission|owner"],
          modes=[(f"inputs/{BASE}.met", 0o600, "root")])
user_case("x-scratch-missing", "TOPMOIST_SCRATCH_DIR names a directory that does not exist",
          [r"TOPMOIST_SCRATCH_DIR"], [r"TOPMOIST_SCRATCH_DIR|unset|create|mkdir"],
          env={"TOPMOIST_SCRATCH_DIR": "{work}/scratch"}, fix={"create"},
          good={**F.files(), "scratch": DIR}, good_env={"TOPMOIST_SCRATCH_DIR": "{work}/scratch"})
user_case("x-tmpdir-missing", "TMPDIR left pointing at a job's directory that is gone",
          [r"TMPDIR"], [r"TMPDIR|unset"], env={"TMPDIR": "/tmp/job-81723-gone"})
user_case("x-scratch-root", "TOPMOIST_SCRATCH_DIR is a directory of root's the user cannot write",
          [r"TOPMOIST_SCRATCH_DIR.*(permission|writ|denied|owner)|(permission|writ|denied).*scratch"],
          [r"TOPMOIST_SCRATCH_DIR|chmod|permission|another"],
          bad={**F.files(), "scratch": DIR}, modes=[("scratch", 0o755, "root")],
          env={"TOPMOIST_SCRATCH_DIR": "{work}/scratch"})
user_case("x-daily-readonly", "the daily output of an earlier run kept read-only",
          [r"read-?only|only be read|permission|mode|0?444|r--"], [r"chmod|permission|writ"], bad=with_old, good=with_old,
          modes=[(f"output/{BASE}.met", 0o444, "user")])
user_case("x-scratch-is-file", "TOPMOIST_SCRATCH_DIR names a file, not a directory",
          [r"TOPMOIST_SCRATCH_DIR.*(file|not a directory)|not a directory"], [r"TOPMOIST_SCRATCH_DIR|directory"],
          bad={**F.files(), "scratch": b"notes\n"}, env={"TOPMOIST_SCRATCH_DIR": "{work}/scratch"})
user_case("x-listing-root", "the listing of an earlier sudo run, owned by root, mode 0644",
          [r"owner|root|permission|read-?only|only be read|denied"], [r"chown|rm |remove|delete|owner|permission"],
          bad=with_old, good=with_old, modes=[(f"output/{BASE}.out", 0o644, "root")])
user_case("x-no-output", "output/ not made: the run never creates it",
          [r"output.*(not exist|missing|no such)|never creates"], [r"create|mkdir"],
          bad={k: v for k, v in F.files().items() if k != "output"}, fix={"create"})
user_case("x-scratch-tilde", "TOPMOIST_SCRATCH_DIR=\"~/scratch\" in quotes: the ~ stays a ~",
          [r"~.*(expand|home|shell|literal)|(expand|home|shell).*~|tilde"], [r"home|absolute|full path|\$HOME"],
          bad={**F.files(), "scratch": DIR}, env={"TOPMOIST_SCRATCH_DIR": "~/scratch"},
          good={**F.files(), "scratch": DIR}, good_env={"TOPMOIST_SCRATCH_DIR": "{work}/scratch"})

# 8. Parameter files -----------------------------------------------------------------------

FAM = "params"


def par_case(id, cause, par, causes, fixes, good_par=None, fix=None):
    case(id=id, family=FAM, cause=cause, bad=F.files(par=par),
         good=F.files(par=good_par) if good_par is not None else F.files(), causes=causes, fixes=fixes,
         fix=fix or set())


par_case("q-comment-line", "a comment line at the top: # plot 3, loam",
         b"# plot 3, loam under grass\n4\n0.30 0.50 0.12\n1\n", [r"comment|remark|heading|header|title"],
         [r"remove|delete|comment|after"])
par_case("q-Zr-cm", "Zr written in cm (30)", F.parameters(roots="30 0.50 0.12"),
         [r"\bcm\b|centimet"], [r"\bm\b|metre|0\.3|100"])
par_case("q-pfrac-percent", "pfrac written as a percentage (50)", F.parameters(roots="0.30 50 0.12"),
         [r"percent|per ?cent|%"], [r"fraction|0\.5|100"])
par_case("q-H-cm", "vegetation height H in cm (12)", F.parameters(roots="0.30 0.50 12"),
         [r"\bcm\b|centimet"], [r"\bm\b|metre|0\.12|100"])
prj_case("q-in-met-swapped", "the project file names the weather file as in and the parameter file as met",
         [f"in = inputs/{BASE}.met", f"met = inputs/{BASE}.in", f"out = output/{BASE}.out"],
         [r"weather|swap|exchang|date|\.met"], [r"swap|exchang|\bin\b|\bmet\b"], family=FAM)
par_case("q-own-soil-0", "0 written for one's own soil, where the run takes -1",
         F.parameters(soil="0 0.28 0.30 0.12"), [r"-1"], [r"-1"], good_par=F.parameters(soil="-1 0.28 0.30 0.12"))
par_case("q-own-soil-order", "own soil written FC WP OI instead of OI FC WP",
         F.parameters(soil="-1 0.30 0.12 0.28"), [r"order|OI,? FC,? (and )?WP"], [r"OI.*FC.*WP|order"],
         good_par=F.parameters(soil="-1 0.28 0.30 0.12"))
par_case("q-own-soil-with-type", "the table's soil 4 with the user's OI FC WP after it, which are ignored",
         F.parameters(soil="4 0.28 0.30 0.12"), [r"-1|ignored|left on|not read|unused|own soil"],
         [r"-1"], good_par=F.parameters(soil="-1 0.28 0.30 0.12"))
par_case("q-soil-name", "the soil named (Loam) instead of numbered", F.parameters(soil="Loam"),
         [r"soil type|soil'?s? name|1\.\.9|1 to 9|name of (a|the) soil"], [r"\b4\b|number|1\.\.9|1 to 9"])
par_case("q-iFM-on-line-2", "iFM written at the end of the second line, where no read takes it",
         F.parameters(roots="0.30 0.50 0.12 1", option=None),
         [r"iFM|left on|not read|no read|own line|fourth"], [r"own line|next line|third line|line 3"],
         fix={"ifm:1"})
par_case("q-decimal-comma", "decimal commas from a German spreadsheet: 0,30 0,50 0,12",
         F.parameters(roots="0,30 0,50 0,12"), [r"decimal|comma"], [r"point|\."])
par_case("q-bom", "the parameter file saved by Notepad with a UTF-8 byte-order mark",
         b"\xef\xbb\xbf" + F.parameters(), [r"BOM|byte.order"], [r"BOM|byte.order|save|encoding|remove"])
par_case("q-FC-WP-percent", "own soil's water contents in % by volume: -1 28 30 12",
         F.parameters(soil="-1 28 30 12"), [r"percent|per ?cent|%|m3/m3"], [r"0\.|fraction|100|m3/m3"],
         good_par=F.parameters(soil="-1 0.28 0.30 0.12"))
par_case("q-Zr-pfrac-swapped", "Zr and pfrac swapped, both in their ranges (cannot be told from the file)",
         F.parameters(roots="0.50 0.30 0.12"), [r"swap|exchang|order"], [r"swap|order"])

FAMILIES = ["units", "columns", "records", "options", "names", "project", "perms", "params"]
assert len({c.id for c in CASES}) == len(CASES)
assert all(c.family in FAMILIES for c in CASES)
