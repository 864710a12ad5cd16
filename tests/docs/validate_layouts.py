#!/usr/bin/env python3
"""Checks layout files against a layout JSON Schema: prints one line per file,
"ok PATH" or "bad PATH: MESSAGE (at PLACE)"; exits 0 when every file is ok."""
import json
import sys

import jsonschema


def main():
    schema_path, paths = sys.argv[1], sys.argv[2:]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft7Validator.check_schema(schema)
    validator = jsonschema.Draft7Validator(schema)
    failed = False
    for path in paths:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        errors = list(validator.iter_errors(doc))
        if not errors:
            print("ok " + path)
            continue
        failed = True
        # The deepest error names the field at fault; oneOf/allOf wrap it.
        best = jsonschema.exceptions.best_match(errors)
        place = "/".join(str(p) for p in best.absolute_path)
        print("bad %s: %s (at %s)" % (path, best.message, place))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
