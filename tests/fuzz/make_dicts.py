#!/usr/bin/env python3
"""Writes the fuzzers' dictionaries from the seed corpus: every object key of the scenes and
scripts, the component type names and the script's step names, as libFuzzer dictionary
entries. Run it after adding seeds: python3 tests/fuzz/make_dicts.py"""
import json
import pathlib
import re

HERE = pathlib.Path(__file__).resolve().parent
# Short values worth trying anywhere: JSON's own words and the numbers at the edges.
COMMON = ['true', 'false', 'null', '[]', '{}', '[0,0,0]', '-1', '0.02', '1e38', '2147483647', '-2147483648']


def words(value, keys, names):
    if isinstance(value, dict):
        for k, v in value.items():
            keys.add(k)
            if k in ('type', 'do', 'instance', 'component', 'method', 'name', 'field') and isinstance(v, str):
                names.add(v)
            words(v, keys, names)
    elif isinstance(value, list):
        for v in value:
            words(v, keys, names)


def write(fuzzer):
    keys, names = set(), set()
    for f in sorted((HERE / 'corpus' / fuzzer).iterdir()):
        try:
            words(json.loads(f.read_text()), keys, names)
        except (ValueError, UnicodeDecodeError):
            pass  # inputs that crashed once need not be JSON
    lines = ['# Written by tests/fuzz/make_dicts.py from corpus/%s.' % fuzzer]
    for i, k in enumerate(sorted(k for k in keys if not k.startswith('//'))):
        lines.append('key_%d="\\"%s\\""' % (i, k))
    for i, n in enumerate(sorted(names - keys)):
        if re.fullmatch(r'[A-Za-z0-9_/ .]+', n):
            lines.append('name_%d="\\"%s\\""' % (i, n))
    for i, c in enumerate(COMMON):
        lines.append('value_%d="%s"' % (i, c.replace('"', '\\"')))
    (HERE / ('%s.dict' % fuzzer)).write_text('\n'.join(lines) + '\n')


for fuzzer in ('scene_loader', 'script_runner'):
    write(fuzzer)
