#!/usr/bin/python3
"""Exports the hostile fixture catalogue with a built-in template and reads
the document back with a real reader: the html page through an HTML5 parser
that must report no error, the csv file through Python's csv module. Every
entry must come back with the texts `qnlv-cli dump --json` shows for it.

Usage: check_documents.py html|csv QNLV_CLI MAKE_FIXTURE WORK_FOLDER
Exits 77 (skipped) when the HTML5 parser is not installed."""

import csv
import datetime
import json
import os
import re
import subprocess
import sys

SKIP = 77


def run(args):
    done = subprocess.run(args, capture_output=True)
    if done.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(args), done.returncode,
                                         done.stderr.decode(errors="replace")))
    return done.stdout


def file_part(path):
    cut = max(path.rfind("\\"), path.rfind(":"))
    return path[cut + 1:], path[:cut + 1]


def dos_date(packed):
    day, month, year = packed >> 16 & 31, packed >> 21 & 15, (packed >> 25) + 1980
    try:
        return datetime.date(year, month, day).isoformat()
    except ValueError:
        return "1899-12-30"


def entries(cli, catalogue):
    """The texts each entry should show, in catalogue order."""
    dump = json.loads(run([cli, "dump", catalogue, "--json"]))
    out = []
    for item in dump["items"]:
        name, folder = file_part(item["FileName"])
        out.append({
            "Artist": item["artist"], "Title": item["title"], "Album": item["Album"],
            "Year": item["Year"], "Track": str(item["Track"]), "Genre": item["genreText"],
            "Comment": item["Comment"], "Duration": str(item["Duration"]),
            "Length": str(item["FileLength"]), "Bit rate": str(item["BitRate"]),
            "Sample rate": str(item["SampleRate"]), "Mode": item["modeText"],
            "Volume label": file_part(item["VolumeLabel"])[0], "File name": name,
            "Path": folder, "Date": dos_date(item["FileDate"]),
        })
    for e in out:
        for key, value in e.items():
            e[key] = value.strip(" ")
    return dump, out


def looks_like_formula(value):
    v = value.lstrip(" ")
    if not v:
        return False
    if v[0] in "=@\t\r":
        return True
    return v[0] in "+-" and re.search(r"[^0-9., '\u00a0-\uffff]", v[1:]) is not None


def check_csv(cli, catalogue, work):
    out = os.path.join(work, "list.csv")
    run([cli, "export", catalogue, "-t", "csv", "-o", out, "--locale", "C"])
    raw = open(out, "rb").read()
    if not raw.endswith(b"\r\n"):
        sys.exit("the csv does not end its last record with CR LF")
    with open(out, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f, strict=True))
    _, expected = entries(cli, catalogue)
    header = rows[0]
    if len(rows) != len(expected) + 1:
        sys.exit("%d records for %d entries" % (len(rows) - 1, len(expected)))
    names = {"Duration (seconds)": "Duration", "Length (bytes)": "Length",
             "Bit rate (kbit/s)": "Bit rate", "Sample rate (Hz)": "Sample rate"}
    guarded = 0
    for n, (row, want) in enumerate(zip(rows[1:], expected), 1):
        if len(row) != len(header):
            sys.exit("record %d has %d fields, the header %d" % (n, len(row), len(header)))
        for column, got in zip(header, row):
            key = names.get(column, column)
            value = str(n) if key == "No" else want[key]
            if looks_like_formula(value):
                # A spreadsheet must not run a tag: the field is marked as text.
                value = "'" + value
                guarded += 1
            if got != value:
                sys.exit("record %d, %s: %r, expected %r" % (n, column, got, value))
    if guarded < 3:
        sys.exit("the fixture should hold formula-like texts, found %d" % guarded)
    print("csv: %d records read back field for field" % (len(rows) - 1))


def visible(text):
    """A text as the page shows it: control characters are no HTML text."""
    return re.sub("[\x00-\x08\x0b\x0e-\x1f\x7f-\x9f]", "\ufffd", text)


def check_html(cli, catalogue, work):
    try:
        import html5lib
    except ImportError:
        print("SKIP: python3-html5lib is not installed (scripts/bootstrap installs it)")
        sys.exit(SKIP)
    out = os.path.join(work, "list.html")
    run([cli, "export", catalogue, "-t", "html", "-o", out, "--locale", "C"])
    parser = html5lib.HTMLParser(tree=html5lib.getTreeBuilder("etree"),
                                 namespaceHTMLElements=False)
    doc = parser.parse(open(out, "rb").read())
    if parser.errors:
        sys.exit("HTML parse errors: %r" % (parser.errors,))
    if doc.find(".//script") is not None:
        sys.exit("a catalogue text became a script element")

    def text(el):
        return "".join(el.itertext())

    dump, expected = entries(cli, catalogue)
    owner = dump["header"]
    if text(doc.find(".//title")) != owner["Title"] or text(doc.find(".//h1")) != owner["Title"]:
        sys.exit("the page's title is not the catalogue's: %r" % text(doc.find(".//title")))
    if owner["Name"] not in [text(s) for s in doc.findall(".//address/span")]:
        sys.exit("the owner's name is missing")

    by_title = {visible(e["Title"]): e for e in expected}
    rows = doc.findall(".//section/table/tbody/tr")
    if len(rows) != len(expected):
        sys.exit("%d rows for %d entries" % (len(rows), len(expected)))
    for n, row in enumerate(rows, 1):
        cells = [text(td) for td in row.findall("td")]
        if len(cells) != 8 or cells[0] != str(n):
            sys.exit("row %d: %r" % (n, cells))
        want = by_title.get(cells[2])
        if want is None:
            sys.exit("row %d: no entry is titled %r" % (n, cells[2]))
        for got, key in zip(cells[1:5], ("Artist", "Title", "Album", "Year")):
            if got != visible(want[key]):
                sys.exit("row %d, %s: %r, expected %r" % (n, key, got, visible(want[key])))
        if cells[7] != visible(want["File name"]):
            sys.exit("row %d, file: %r" % (n, cells[7]))

    labels = [text(h) for h in doc.findall(".//section/h2")]
    discs = sorted({e["Volume label"] for e in expected}, key=lambda s: s.encode("cp1252"))
    if labels != ["Disc " + d for d in discs]:
        sys.exit("disc sections %r, expected %r" % (labels, discs))
    print("html: no parse error, %d rows in %d disc sections" % (len(rows), len(labels)))


def main():
    kind, cli, maker, work = sys.argv[1:5]
    os.makedirs(work, exist_ok=True)
    catalogue = os.path.join(work, "hostile.m3d")
    run([maker, catalogue])
    {"csv": check_csv, "html": check_html}[kind](cli, catalogue, work)


if __name__ == "__main__":
    main()
