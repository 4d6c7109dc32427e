"""What the package's tests share: the program to compare with, run on
files, and the examples read as data."""

import json
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"


def program():
    path = os.environ.get("TARNWICK_PROGRAM")
    if path:
        return path
    for build in ("build/release", "build/dev"):
        candidate = ROOT / build / "src" / "tarnwick"
        if candidate.exists():
            return str(candidate)
    pytest.skip("no tarnwick program built (set TARNWICK_PROGRAM)")


def run_program(arguments, cwd):
    """The program's run: its exit status, report and standard error."""
    done = subprocess.run([program(), *arguments], cwd=cwd, capture_output=True, text=True,
                          timeout=300)
    return done.returncode, done.stdout, done.stderr


def program_document(arguments, cwd):
    status, output, errors = run_program(["--json", "-", *arguments], cwd)
    assert status in (0, 4), errors
    return json.loads(output)


def read_data_file(path):
    """A data file's criterion and its levels, trials and positives."""
    lines = pathlib.Path(path).read_text().splitlines()
    header = lines[0].split()
    count, criterion = int(header[0]), float(header[1])
    rows = [line.split() for line in lines[1:1 + count]]
    return {
        "criterion": criterion,
        "levels": [float(r[0]) for r in rows],
        "trials": [int(r[1]) for r in rows],
        "positives": [int(r[2]) for r in rows],
    }
