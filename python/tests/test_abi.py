# SPDX-License-Identifier: LGPL-2.1-or-later
"""The ctypes records against the layout the C compiler gives the libraries' records: the
abi_test.c tables, which the C test build compiles against the headers."""
import ctypes
import pathlib
import re

import pytest

from nuk import _records

ROOT = pathlib.Path(__file__).resolve().parents[2]
TABLES = ["libnukimgio/tests/abi_test.c", "libnukcurveio/tests/abi_test.c"]


def table():
    sizes, offsets = {}, {}
    for t in TABLES:
        text = (ROOT / t).read_text()
        for name, n in re.findall(r"^SIZE\((\w+), (\d+)\)", text, re.M):
            sizes[name] = int(n)
        for name, field, n in re.findall(r"^FIELD\((\w+), (\w+), (\d+)\)", text, re.M):
            offsets.setdefault(name, {})[field] = int(n)
    return sizes, offsets


RECORDS = [v for v in vars(_records).values()
           if isinstance(v, type) and issubclass(v, ctypes.Structure)]


@pytest.mark.skipif(ctypes.sizeof(ctypes.c_void_p) != 8 or ctypes.sizeof(ctypes.c_long) != 8,
                    reason="the tables describe LP64 hosts")
@pytest.mark.parametrize("record", RECORDS, ids=lambda r: r.__name__)
def test_record_layout_is_the_compilers(record):
    sizes, offsets = table()
    name = record.__name__
    assert name in sizes, f"{name} has no row in the ABI tables"
    got = {f: getattr(record, f).offset for f, _ in record._fields_}
    assert got == offsets[name]
    assert ctypes.sizeof(record) == sizes[name]
