#!/usr/bin/env python3
"""Keeps the hand-written docs in step with the program's own tables.

The key names a --keys script may hold are written into README.md and the
man page (docs/tintcrop.1) between marker lines, as `tintcrop --help` lists
them (it reads them from the key table). Every option --help lists must
also have its own entry in the man page's OPTIONS and be named in README.

    tools/make_doc_lists.py TINTCROP           rewrite the lists
    tools/make_doc_lists.py --check TINTCROP   fail, saying what, when stale

Run it after adding a key or an option; a test runs --check.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
README = os.path.join(ROOT, "README.md")
MAN_PAGE = os.path.join(ROOT, "docs", "tintcrop.1")

README_BEGIN = "<!-- key names, as tintcrop --help lists them: tools/make_doc_lists.py writes them -->"
README_END = "<!-- end of the key names -->"
MAN_BEGIN = '.\\" key names, as tintcrop --help lists them: tools/make_doc_lists.py writes them'
MAN_END = '.\\" end of the key names'


def read_help(tintcrop):
    done = subprocess.run([tintcrop, "--help"], capture_output=True, text=True, check=True)
    return done.stdout


def key_names(help_text):
    """The names --help lists under --keys: the lines after its own, up to the next option."""
    lines = help_text.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("  --keys "))
    names = []
    for line in lines[start + 2 :]:
        if not line.startswith(" " * 21):
            break
        names += line.split()
    if not names:
        sys.exit("make_doc_lists: no key names under --keys in tintcrop --help")
    return names


def option_names(help_text):
    return re.findall(r"^  (?:-\w, )?(--[a-z][a-z-]*)", help_text, re.MULTILINE)


def wrapped(items, width):
    """Items joined by spaces in lines of at most width characters."""
    lines, line = [], ""
    for item in items:
        if line and len(line) + 1 + len(item) > width:
            lines.append(line)
            line = ""
        line += (" " if line else "") + item
    return lines + [line]


def readme_list(names):
    return ["", *("    " + line for line in wrapped(names, 76)), ""]


def man_list(names):
    escaped = [name.replace("-", "\\-") for name in names]
    # .BR alternates bold and roman: each name bold, the comma after it roman.
    pairs = [f'{name} ", "' for name in escaped[:-1]] + [f"{escaped[-1]} ."]
    return [".BR " + line for line in wrapped(pairs, 76)]


def replaced(path, text, begin, end, body):
    lines = text.split("\n")
    try:
        first, last = lines.index(begin), lines.index(end)
    except ValueError:
        sys.exit(f"make_doc_lists: {os.path.relpath(path, ROOT)} lacks the lines {begin!r} and {end!r}")
    return "\n".join(lines[: first + 1] + body + lines[last:])


def undocumented(options, readme, man_page):
    """The options README does not name, and those without a man page entry."""
    lines = man_page.split("\n")
    entries = "\n".join(lines[i + 1] for i, line in enumerate(lines[:-1]) if line == ".TP")
    missing = []
    for option in options:
        if not re.search(re.escape(option) + r"(?![a-z-])", readme):
            missing.append(f"README.md does not name {option}")
        escaped = option.replace("-", "\\-")
        if not re.search(re.escape(escaped) + r"(?![a-z]|\\-)", entries):
            missing.append(f"docs/tintcrop.1 has no entry for {option} under OPTIONS")
    return missing


def write_whole(path, text):
    """Replaces the file whole or not at all."""
    folder = os.path.dirname(path)
    with tempfile.NamedTemporaryFile("w", dir=folder, delete=False, prefix=".make_doc_lists.") as out:
        out.write(text)
    os.chmod(out.name, os.stat(path).st_mode & 0o777)
    os.replace(out.name, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true", help="change nothing; fail when a list is stale")
    parser.add_argument("tintcrop", help="the built program")
    args = parser.parse_args()

    help_text = read_help(args.tintcrop)
    names = key_names(help_text)
    with open(README, encoding="utf-8") as f:
        readme = f.read()
    with open(MAN_PAGE, encoding="utf-8") as f:
        man_page = f.read()
    new_readme = replaced(README, readme, README_BEGIN, README_END, readme_list(names))
    new_man_page = replaced(MAN_PAGE, man_page, MAN_BEGIN, MAN_END, man_list(names))

    problems = undocumented(option_names(help_text), new_readme, new_man_page)
    stale = [path for path, old, new in ((README, readme, new_readme), (MAN_PAGE, man_page, new_man_page))
             if old != new]
    if args.check:
        problems += [f"{os.path.relpath(path, ROOT)}: the key names are not those of tintcrop --help;"
                     " run tools/make_doc_lists.py" for path in stale]
    else:
        for path, old, new in ((README, readme, new_readme), (MAN_PAGE, man_page, new_man_page)):
            if old != new:
                write_whole(path, new)
    for problem in problems:
        print("make_doc_lists: " + problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
