#!/usr/bin/env python3
"""tools/quoted-outputs on copies of README.md and readme.txt made stale on
purpose: the check finds each stale block and says where, the files are
written back as they were, and a block whose words no longer match is left
for a hand to write.

    tests/quoted_outputs_test.py PROGRAM SOURCE

The guides themselves are checked by the test docs.quoted_outputs; here
their blocks are the fixture, so that every kind of mark is tried on the
marks the guides use.
"""
import os
import shutil
import subprocess
import sys
import tempfile

PROGRAM, SOURCE = sys.argv[1], sys.argv[2]
TOOL = os.path.join(SOURCE, "tools", "quoted-outputs")
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(*args):
    return subprocess.run([TOOL] + list(args), capture_output=True, text=True, check=False)


def replaced(text, old, new):
    check(text.count(old) == 1, "%r is not in the guide once" % old)
    return text.replace(old, new)


def main():
    originals = {}
    for name in ("README.md", "readme.txt"):
        with open(os.path.join(SOURCE, name), encoding="utf-8") as f:
            originals[name] = f.read()
    with tempfile.TemporaryDirectory() as work:
        readme = os.path.join(work, "README.md")
        guide = os.path.join(work, "readme.txt")
        # A number in a block as the screen shows it, a word of the same, a
        # number in a block shown narrower, and one that changes its width
        # there.
        stale_readme = replaced(originals["README.md"], "    0.0728    [", "    0.0817    [")
        stale_readme = replaced(stale_readme, "Bootstrap starting!", "Bootstrap started!")
        stale_guide = replaced(originals["readme.txt"], "  0.0728  [", "  0.0817  [")
        stale_guide = replaced(stale_guide, "   0.2874  0.0868  [", "   0.2874    0.09  [")
        for path, text in ((readme, stale_readme), (guide, stale_guide)):
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)

        done = run("--check", PROGRAM, readme, guide)
        check(done.returncode == 1, "--check passed stale blocks: %s" % done.stdout)
        said = done.stdout + done.stderr
        missing = [piece for piece in ("-threshold difference:     0.2703    0.0817",
                                       "+threshold difference:     0.2703    0.0728",
                                       "-Bootstrap started!", "+Bootstrap starting!",
                                       "has 0.0817 where the program prints 0.0728",
                                       "has 0.09 where the program prints 0.0868",
                                       "4 quoted blocks differ")
                   if piece not in said]
        check(not missing, "the check does not say %s:\n%s" % (missing, said))

        done = run(PROGRAM, readme, guide)
        check(done.returncode == 0, "writing the blocks anew failed: %s" % done.stderr)
        for path, name in ((readme, "README.md"), (guide, "readme.txt")):
            with open(path, encoding="utf-8") as f:
                check(f.read() == originals[name], "%s not written back as it was" % name)
        done = run("--check", PROGRAM, readme, guide)
        check(done.returncode == 0, "the blocks written anew do not pass: %s" % done.stdout)

        # A word of a narrowed block that the program does not print: the
        # check fails and the block is not guessed at.
        with open(guide, "w", encoding="utf-8") as f:
            f.write(replaced(originals["readme.txt"], "  gradient:    -0.2487  0.9532",
                             "  slope:       -0.2487  0.9532"))
        for args in (("--check", PROGRAM, guide), (PROGRAM, guide)):
            done = run(*args)
            check(done.returncode == 1, "%s passed a narrowed block with a word the program "
                  "does not print" % " ".join(args[:-2]))
        with open(guide, encoding="utf-8") as f:
            check("  slope:       -0.2487" in f.read(), "a block that no longer matches was "
                  "written anyway")

        # An unmarked quotation in Markdown is refused: a new quoted output
        # must say what prints it.
        with open(readme, "w", encoding="utf-8") as f:
            f.write(replaced(originals["README.md"],
                             "<!-- output: cat baseline.txt -->\n", ""))
        done = run("--check", PROGRAM, readme)
        check(done.returncode == 1 and "without a mark" in done.stderr,
              "an unmarked block was let through: %s%s" % (done.stdout, done.stderr))

    for message in failures:
        print("FAILED: " + message)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
