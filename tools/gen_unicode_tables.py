#!/usr/bin/env python3
"""Generates core/src/text/unicode_tables.cpp from the Unicode Character Database.

Reads PropList.txt, DerivedCoreProperties.txt, UnicodeData.txt and SpecialCasing.txt (Debian's
`unicode-data` package installs them under /usr/share/unicode) and writes sorted range tables for
the properties the text helpers need, plus a compressed lower-case mapping. ASCII is left out of
every table: the C++ side answers ASCII inline without a lookup.

The output is committed, so a normal build needs neither Python nor the data files. Standard
library only.

Usage: tools/gen_unicode_tables.py [--ucd DIR] [--out FILE]
"""

import argparse
import os
import re
import sys

FIRST_NON_ASCII = 0x80
MAX_CODE_POINT = 0x10FFFF

# (C++ table name, source file, property name); Numeric is derived from general categories.
BINARY_PROPERTIES = [
    ("kWhiteSpace", "PropList.txt", "White_Space"),
    ("kAlphabetic", "DerivedCoreProperties.txt", "Alphabetic"),
    ("kUppercase", "DerivedCoreProperties.txt", "Uppercase"),
    ("kCased", "DerivedCoreProperties.txt", "Cased"),
    ("kCaseIgnorable", "DerivedCoreProperties.txt", "Case_Ignorable"),
]
NUMERIC_CATEGORIES = {"Nd", "Nl", "No"}


def data_lines(path):
    """Yields the semicolon-separated fields of each non-comment line, stripped."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def file_version(path):
    with open(path, encoding="utf-8") as f:
        match = re.search(r"-(\d+\.\d+\.\d+)\.txt", f.readline())
    if not match:
        sys.exit(f"cannot read the Unicode version from {path}")
    return match.group(1)


def parse_range(text):
    if ".." in text:
        lo, hi = text.split("..")
        return int(lo, 16), int(hi, 16)
    cp = int(text, 16)
    return cp, cp


def binary_property(path, name):
    points = set()
    for fields in data_lines(path):
        if len(fields) >= 2 and fields[1] == name:
            lo, hi = parse_range(fields[0])
            points.update(range(lo, hi + 1))
    if not points:
        sys.exit(f"property {name} not found in {path}")
    return points


def unicode_data(path):
    """Returns (numeric code points, simple lower-case mapping) from UnicodeData.txt."""
    numeric = set()
    lower = {}
    range_start = None
    for fields in data_lines(path):
        cp = int(fields[0], 16)
        name, category, simple_lower = fields[1], fields[2], fields[13]
        if name.endswith(", First>"):
            range_start = cp
            continue
        first = range_start if name.endswith(", Last>") else cp
        range_start = None
        if category in NUMERIC_CATEGORIES:
            numeric.update(range(first, cp + 1))
        if simple_lower:
            lower[cp] = [int(simple_lower, 16)]
    return numeric, lower


def apply_special_casing(path, lower):
    """Overrides the simple mapping with SpecialCasing's unconditional lower-case entries."""
    for fields in data_lines(path):
        # code; lower; title; upper; [conditions;] -- a trailing ';' leaves an empty last field.
        conditions = fields[4] if len(fields) > 4 else ""
        if conditions:
            continue
        cp = int(fields[0], 16)
        mapped = [int(x, 16) for x in fields[1].split()]
        if mapped == [cp]:
            lower.pop(cp, None)
        else:
            lower[cp] = mapped


def to_ranges(points):
    ranges = []
    for cp in sorted(p for p in points if p >= FIRST_NON_ASCII):
        if ranges and ranges[-1][1] + 1 == cp:
            ranges[-1][1] = cp
        else:
            ranges.append([cp, cp])
    return ranges


def compress_lower(single):
    """Groups single-character mappings into runs {first, last, stride, delta}.

    A run covers first, first + stride, ..., last, each mapping to itself plus delta. Upper- and
    lower-case letters that alternate (U+0100 Ā, U+0101 ā, ...) become one run of stride 2.
    """
    runs = []
    for cp in sorted(single):
        delta = single[cp] - cp
        if runs:
            run = runs[-1]
            step = cp - run[1]
            if run[3] == delta and step in (1, 2) and (run[0] == run[1] or step == run[2]):
                run[1] = cp
                run[2] = step
                continue
        runs.append([cp, cp, 1, delta])
    return runs


def utf8_literal(cps):
    return '"' + "".join("\\x%02X" % b for b in "".join(map(chr, cps)).encode("utf-8")) + '"'


def emit_ranges(out, name, ranges, per_line=4):
    out.append(f"const CodePointRange {name}[] = {{")
    for i in range(0, len(ranges), per_line):
        chunk = ranges[i:i + per_line]
        out.append("    " + " ".join("{0x%X, 0x%X}," % (lo, hi) for lo, hi in chunk))
    out.append("};")
    out.append(f"const std::size_t {name}Size = sizeof({name}) / sizeof({name}[0]);")
    out.append("")


def generate(ucd):
    path = lambda name: os.path.join(ucd, name)
    version = file_version(path("PropList.txt"))
    numeric, lower = unicode_data(path("UnicodeData.txt"))
    apply_special_casing(path("SpecialCasing.txt"), lower)

    tables = [(name, to_ranges(binary_property(path(src), prop))) for name, src, prop in BINARY_PROPERTIES]
    tables.insert(3, ("kNumeric", to_ranges(numeric)))

    non_ascii = {cp: m for cp, m in lower.items() if cp >= FIRST_NON_ASCII}
    single = {cp: m[0] for cp, m in non_ascii.items() if len(m) == 1}
    multi = sorted((cp, m) for cp, m in non_ascii.items() if len(m) > 1)
    runs = compress_lower(single)

    out = [
        "// Generated by tools/gen_unicode_tables.py from the Unicode Character Database",
        f"// {version}. Do not edit by hand: re-run the generator instead.",
        "// Every table leaves out ASCII, which the callers answer inline.",
        '#include "text/unicode_tables.hpp"',
        "",
        "namespace quillmark::text::tables {",
        "",
        f'const char kUnicodeVersion[] = "{version}";',
        "",
    ]
    for name, ranges in tables:
        emit_ranges(out, name, ranges)

    out.append("const LowerRun kLowerRuns[] = {")
    for i in range(0, len(runs), 3):
        chunk = runs[i:i + 3]
        out.append("    " + " ".join("{0x%X, 0x%X, %d, %d}," % tuple(r) for r in chunk))
    out.append("};")
    out.append("const std::size_t kLowerRunsSize = sizeof(kLowerRuns) / sizeof(kLowerRuns[0]);")
    out.append("")
    out.append("const LowerSpecial kLowerSpecial[] = {")
    for cp, mapped in multi:
        names = " ".join("U+%04X" % m for m in mapped)
        out.append("    {0x%X, %s},  // %s" % (cp, utf8_literal(mapped), names))
    out.append("};")
    out.append("const std::size_t kLowerSpecialSize = sizeof(kLowerSpecial) / sizeof(kLowerSpecial[0]);")
    out.append("")
    out.append("}  // namespace quillmark::text::tables")
    return "\n".join(out) + "\n"


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ucd", default="/usr/share/unicode", help="folder of the UCD text files")
    parser.add_argument("--out", default=os.path.join(root, "core", "src", "text", "unicode_tables.cpp"))
    args = parser.parse_args()
    text = generate(args.ucd)
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()
