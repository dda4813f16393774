#!/usr/bin/env python3
"""Checks the relative links of the project's Markdown: every linked file or folder exists inside
the repository, and every #anchor into another Markdown file names a heading there, with
GitHub's anchors (lowercase, spaces to hyphens, punctuation dropped, repeated headings -1, -2).
Anchors within one page are markdownlint's (MD051, scripts/lint-docs.sh).

Usage: check_links.py ROOT [FILE...]   (default: README.md and docs/**/*.md under ROOT)
Prints one line per broken link and exits 1 when there is any.
"""

import re
import sys
import unicodedata
from pathlib import Path
from urllib.parse import unquote

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
# [text](target "title") and ![alt](target); the text may hold one level of brackets.
INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*(<[^>]*>|[^\s)]+)(?:\s+(?:\"[^\"]*\"|'[^']*'))?\s*\)")
REFERENCE_DEFINITION = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
ATX_HEADING = re.compile(r"^ {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$")
SETEXT_UNDERLINE = re.compile(r"^ {0,3}(=+|-+)[ \t]*$")
HTML_ID = re.compile(r"<a\s[^>]*\b(?:id|name)=[\"']([^\"']+)[\"']", re.IGNORECASE)
SCHEME = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")


def prose_lines(text):
    """Yields (line number, line) outside fenced code blocks."""
    fence = None
    for number, line in enumerate(text.split("\n"), 1):
        match = FENCE.match(line)
        if fence:
            if match and match.group(1)[0] == fence[0] and len(match.group(1)) >= len(fence):
                fence = None
            continue
        if match:
            fence = match.group(1)
            continue
        yield number, line


def heading_text(raw):
    """The text GitHub renders for a heading's Markdown: code kept, markup and tags dropped."""
    parts = []
    last = 0
    for span in CODE_SPAN.finditer(raw):
        parts.append(("prose", raw[last:span.start()]))
        parts.append(("code", span.group(2).strip()))
        last = span.end()
    parts.append(("prose", raw[last:]))
    text = ""
    for kind, part in parts:
        if kind == "prose":
            part = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", part)
            part = re.sub(r"<[^>]+>", "", part)
            part = re.sub(r"\\(.)", r"\1", part)
            part = part.replace("*", "").replace("~", "")
            part = re.sub(r"(?<![0-9A-Za-z])_+|_+(?![0-9A-Za-z])", "", part)
        text += part
    return text


def slug(text):
    """GitHub's anchor for a heading's text, before repeats are numbered."""
    kept = "".join(c for c in text.lower()
                   if c in " -_" or unicodedata.category(c)[0] in "LNM")
    return kept.replace(" ", "-")


def anchors(text):
    """Every anchor a Markdown page defines: its headings' slugs and HTML ids."""
    found = set()
    seen = {}
    previous = ""
    for _, line in prose_lines(text):
        match = ATX_HEADING.match(line)
        underline = SETEXT_UNDERLINE.match(line)
        heading = None
        if match:
            heading = match.group(2) or ""
        elif underline and previous.strip() and not ATX_HEADING.match(previous):
            heading = previous.strip()
        if heading is not None:
            base = slug(heading_text(heading))
            anchor = base
            while anchor in found:
                seen[base] = seen.get(base, 0) + 1
                anchor = f"{base}-{seen[base]}"
            found.add(anchor)
        found.update(HTML_ID.findall(line))
        previous = line
    return found


def links(text):
    """(line number, target) for every inline link, image and reference definition."""
    for number, line in prose_lines(text):
        line = CODE_SPAN.sub("", line)
        for match in INLINE_LINK.finditer(line):
            yield number, match.group(1).strip("<>")
        match = REFERENCE_DEFINITION.match(line)
        if match:
            yield number, match.group(1).strip("<>")


def check(root, files):
    """Returns 'file:line: target: problem' for each broken link in files."""
    root = root.resolve()
    problems = []
    pages = {}

    def page_anchors(path):
        if path not in pages:
            pages[path] = anchors(path.read_text(encoding="utf-8"))
        return pages[path]

    for source in files:
        source = source.resolve()
        name = source.relative_to(root).as_posix()
        for number, target in links(source.read_text(encoding="utf-8")):
            if SCHEME.match(target) or target.startswith("#"):
                continue
            path_part, _, fragment = target.partition("#")
            path_part = unquote(path_part)
            resolved = (root / path_part.lstrip("/")) if path_part.startswith("/") \
                else (source.parent / path_part)
            resolved = resolved.resolve()
            where = f"{name}:{number}: {target}"
            if resolved != root and root not in resolved.parents:
                problems.append(f"{where}: leads out of the repository")
            elif not resolved.exists():
                problems.append(f"{where}: no such file or folder")
            elif fragment and resolved.suffix.lower() == ".md" and resolved.is_file() \
                    and unquote(fragment) not in page_anchors(resolved):
                problems.append(f"{where}: {resolved.relative_to(root).as_posix()} has no heading "
                                f"with the anchor #{unquote(fragment)}")
    return problems


def main(arguments):
    if not arguments or arguments[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 2
    root = Path(arguments[0])
    files = [Path(f) for f in arguments[1:]] or \
        [root / "README.md"] + sorted((root / "docs").rglob("*.md"))
    problems = check(root, files)
    for problem in problems:
        print(problem)
    print(f"{len(files)} Markdown files, {len(problems)} broken links")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
