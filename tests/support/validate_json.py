"""Validates JSON documents against a JSON schema (python3-jsonschema).

    validate_json.py SCHEMA FILE...   exit 0 when every file is valid, 1 with
                                      the first error of each that is not
"""
import json
import sys

import jsonschema

schema = json.load(open(sys.argv[1]))
jsonschema.Draft7Validator.check_schema(schema)
validator = jsonschema.Draft7Validator(schema, format_checker=jsonschema.FormatChecker())
bad = 0
for path in sys.argv[2:]:
    errors = sorted(validator.iter_errors(json.load(open(path))), key=lambda e: list(e.path))
    for e in errors[:1]:
        print("%s: %s at %s" % (path, e.message, "/".join(str(p) for p in e.path)))
    bad += bool(errors)
sys.exit(1 if bad else 0)
