#!/usr/bin/env python3
"""The link checker finds what breaks on GitHub and nothing else: each case is a few pages in a
scratch repository, and the lines of a.md whose links must be reported."""

import tempfile
import unittest
from pathlib import Path

import check_links

HEADINGS = """# Page

## Many files at once: `-o OUTDIR` and `-j N`

## Same

## Same

Setext heading
--------------

```sh
# a comment in code, not a heading
```

<a id="kept-by-hand"></a>
"""

CASES = [
    # (what, a.md, broken lines)
    ("a file and a folder that exist", "[b](b.md)\n[docs](docs)\n![pic](docs/pic.png)", []),
    ("a missing file, image and folder", "[x](nowhere.md)\n![x](docs/none.png)\n[x](none/)", [1, 2, 3]),
    ("a cross-file anchor with code and punctuation",
     "[x](b.md#many-files-at-once--o-outdir-and--j-n)", []),
    ("repeated headings are numbered", "[x](b.md#same)\n[x](b.md#same-1)\n[x](b.md#same-2)", [3]),
    ("setext headings and HTML ids are anchors", "[x](b.md#setext-heading)\n[x](b.md#kept-by-hand)", []),
    ("a comment in a code block is no heading", "[x](b.md#a-comment-in-code-not-a-heading)", [1]),
    ("anchors are lowercase", "[x](b.md#Same)", [1]),
    ("a missing anchor in a file in another folder", "[x](docs/c.md#intro)\n[x](docs/c.md#outro)", [2]),
    ("reference definitions and titles", '[x]: b.md#nope\n[y](b.md#same "Same")', [1]),
    ("links inside code are not links", "`[x](nowhere.md)`\n\n```\n[x](nowhere.md)\n```", []),
    ("web links and in-page anchors are left to others", "[x](https://example.org/a.md)\n[x](#nowhere)", []),
    ("percent-encoded names", "[x](docs/with%20space.md)", []),
    ("a link out of the repository", "[x](../outside.md)", [1]),
]


class LinkCheckerTest(unittest.TestCase):
    def check(self, page_a, extra=None):
        with tempfile.TemporaryDirectory() as scratch:
            root = Path(scratch) / "repo"
            (root / "docs").mkdir(parents=True)
            (Path(scratch) / "outside.md").write_text("# Outside\n")
            (root / "b.md").write_text(HEADINGS)
            (root / "docs" / "c.md").write_text("# Intro\n\n[back](../b.md#same)\n")
            (root / "docs" / "pic.png").write_bytes(b"")
            (root / "docs" / "with space.md").write_text("# Spaced\n")
            for name, text in (extra or {}).items():
                (root / name).write_text(text)
            (root / "a.md").write_text(page_a + "\n")
            files = [root / "a.md", root / "docs" / "c.md"]
            return check_links.check(root, files)

    def test_cases(self):
        for what, page_a, broken in CASES:
            with self.subTest(what):
                problems = self.check(page_a)
                reported = sorted(int(p.split(":")[1]) for p in problems if p.startswith("a.md:"))
                self.assertEqual(reported, broken, problems)
                self.assertFalse([p for p in problems if not p.startswith("a.md:")], problems)

    def test_a_page_in_a_folder_resolves_from_its_folder(self):
        problems = self.check("", {"docs/c.md": "[x](../b.md#same)\n[x](b.md)\n"})
        self.assertEqual(len(problems), 1, problems)
        self.assertTrue(problems[0].startswith("docs/c.md:2: b.md: no such file"), problems)


if __name__ == "__main__":
    unittest.main()
