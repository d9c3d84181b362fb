#!/usr/bin/env python3
"""Checks one run's --json output against its command's definition.

    check_json.py SCHEMA COMMAND OUTPUT_FILE

Prints why it does not hold and exits 1; exits 0 when it does.
"""
import json
import sys

import jsonschema


def main():
    schema_path, command, output_path = sys.argv[1:4]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    with open(output_path, encoding="utf-8") as f:
        text = f.read()
    try:
        document = json.loads(text)
    except json.JSONDecodeError as error:
        print(f"not JSON ({error}): {text!r}")
        return 1
    definition = {"$ref": "#/definitions/" + command, "definitions": schema["definitions"]}
    try:
        jsonschema.Draft7Validator(definition).validate(document)
    except jsonschema.ValidationError as error:
        print(error.message)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
