#!/usr/bin/python3
"""Validates results documents against doc/tarnwick-results.schema.json.

    validate_documents.py SCHEMA DOCUMENT...

Prints each objection and exits with status 1 when a document does not
match, 77 when the jsonschema module is missing, 0 otherwise."""

import json
import sys

try:
    import jsonschema
except ImportError:
    sys.exit(77)


def strict(text):
    def refuse(constant):
        raise ValueError("%s is no JSON number" % constant)
    return json.loads(text, parse_constant=refuse)


with open(sys.argv[1]) as file:
    validator = jsonschema.Draft202012Validator(json.load(file))
status = 0
for path in sys.argv[2:]:
    with open(path) as file:
        document = strict(file.read())
    for error in validator.iter_errors(document):
        print("%s: %s: %s" % (path, "/".join(str(p) for p in error.absolute_path), error.message))
        status = 1
sys.exit(status)
