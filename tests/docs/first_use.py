#!/usr/bin/env python3
"""Runs the commands that the front page shows for a first use of tarnwell, as they stand: the one
```sh block under "## First use", "### tarnwell" in README.md, in an empty scratch folder, with
the built tarnwell first on the path (through the emulator that TARNWELL_EMULATOR names, in a
cross build), as one script that stops at the first command that fails. Fails too when the
block is not there, or is not the only code block under that heading.

Usage: first_use.py README.md TARNWELL
"""

import os
import re
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

SECTION = "First use"
SUBSECTION = "tarnwell"


def first_use_blocks(readme):
    """The code blocks under ## SECTION, ### SUBSECTION: (info string, lines) each."""
    in_section = in_subsection = False
    fence = None
    blocks = []
    for line in readme.split("\n"):
        if fence is not None:
            if line.startswith("```"):
                fence = None
            elif in_subsection:
                blocks[-1][1].append(line)
            continue
        if line.startswith("```"):
            fence = line[3:].strip()
            if in_subsection:
                blocks.append((fence, []))
            continue
        heading = re.match(r"^(#{1,6}) (.*?)\s*$", line)
        if heading:
            level, title = len(heading.group(1)), heading.group(2)
            if level <= 2:
                in_section = level == 2 and title == SECTION
                in_subsection = False
            elif level == 3:
                in_subsection = in_section and title == SUBSECTION
    return blocks


def main(arguments):
    if len(arguments) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    readme, tarnwell = Path(arguments[0]), Path(arguments[1]).resolve()
    blocks = first_use_blocks(readme.read_text(encoding="utf-8"))
    if len(blocks) != 1 or blocks[0][0] != "sh":
        print(f"{readme}: expected one ```sh block under '## {SECTION}', '### {SUBSECTION}', "
              f"and nothing else, found {[info or 'plain' for info, _ in blocks]}", file=sys.stderr)
        return 1
    commands = [line for line in blocks[0][1] if line.strip() and not line.lstrip().startswith("#")]
    if not commands:
        print(f"{readme}: the first-use block is empty", file=sys.stderr)
        return 1

    with tempfile.TemporaryDirectory(prefix="first-use-") as scratch:
        bin_dir = Path(scratch) / "bin"
        work = Path(scratch) / "work"
        bin_dir.mkdir()
        work.mkdir()
        emulator = os.environ.get("TARNWELL_EMULATOR", "")
        wrapper = bin_dir / "tarnwell"
        wrapper.write_text(f'#!/bin/sh\nexec {emulator} {shlex.quote(str(tarnwell))} "$@"\n')
        wrapper.chmod(0o755)
        environment = dict(os.environ, PATH=f"{bin_dir}{os.pathsep}{os.environ.get('PATH', '')}")
        # One script, as a reader pastes the block; -x shows each command before it runs.
        script = "set -euo pipefail -x\n" + "\n".join(commands) + "\n"
        result = subprocess.run(["bash", "-c", script], cwd=work, env=environment,
                                stdin=subprocess.DEVNULL)
        if result.returncode != 0:
            print(f"{readme}: a first-use command failed (exit code {result.returncode}); "
                  "the last command shown above is the one", file=sys.stderr)
            return 1
    print(f"{len(commands)} first-use commands ran")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
