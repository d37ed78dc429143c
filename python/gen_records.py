#!/usr/bin/env python3
# SPDX-License-Identifier: LGPL-2.1-or-later
"""Writes python/nuk/_records.py: ctypes twins of the public records that the package passes
to the libraries, and the headers' numeric constants, read from the C headers. Run it after a record changes (with
scripts/abi-layout.py); python/tests/test_abi.py compares the result with the layout the C
compiler gives (the libraries' abi_test.c tables)."""
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
STRUCT = re.compile(r"typedef\s+struct\s*\w*\s*\{(.*?)\}\s*(\w+)\s*;", re.S)
HEADERS = [
    "libnukimgio/img.h", "libnukimgio/imgfile.h", "libnukimgio/ecat7.h", "libnukimgio/ecat63.h",
    "libnukcurveio/dft.h",
]
DEFINE = re.compile(r"^#define ((?:IMG|IMGFILE|ECAT7|ECAT63)_[A-Z0-9_]+) (-?\d+)\b", re.M)
SCALAR = {
    "char": "ctypes.c_char", "signed char": "ctypes.c_byte", "short int": "ctypes.c_short",
    "short": "ctypes.c_short", "unsigned short int": "ctypes.c_ushort", "int": "ctypes.c_int",
    "float": "ctypes.c_float", "double": "ctypes.c_double", "time_t": "ctypes.c_long",
}


def ctype(base, stars, known):
    if stars == 0:
        return SCALAR[base]
    if base == "const char" and stars == 1:
        return "ctypes.c_char_p"
    if stars == 1 and base in SCALAR:
        return f"ctypes.POINTER({SCALAR[base]})"
    if stars == 1 and base in known:
        return f"ctypes.POINTER({base})"
    return "ctypes.c_void_p"


def fields(body, known):
    body = re.sub(r"/\*.*?\*/", "", body, flags=re.S)
    out = []
    for stmt in body.split(";"):
        stmt = " ".join(stmt.split())
        if not stmt:
            continue
        m = re.match(r"((?:const |signed |unsigned )*(?:short int|short|int|char|float|double|"
                     r"time_t|\w+))\s*(.*)$", stmt)
        base, rest = m.group(1), m.group(2)
        for decl in rest.split(","):
            decl = decl.strip()
            stars = decl.count("*")
            name = re.search(r"(\w+)", decl.replace("*", "")).group(1)
            typ = ctype(base, stars, known)
            for n in reversed(re.findall(r"\[(\w+)\]", decl)):
                typ = f"{typ} * {n}"
            out.append((name, typ))
    return out


def main():
    lines = [
        "# SPDX-License-Identifier: LGPL-2.1-or-later",
        '"""ctypes twins of the libraries\' public records and constants, written by python/gen_records.py',
        'from the C headers; tests/test_abi.py checks them against the compiler\'s layout."""',
        "import ctypes",
        "",
    ]
    known = set()
    for h in HEADERS:
        text = (ROOT / h.split("/")[0] / "include" / h).read_text()
        consts = DEFINE.findall(text)
        if consts:
            lines.append("")
            lines += [f"{n} = {v}" for n, v in consts]
            lines.append("")
        for m in STRUCT.finditer(text):
            name = m.group(2)
            lines += ["", f"class {name}(ctypes.Structure):", "    _fields_ = ["]
            for f, t in fields(m.group(1), known):
                lines.append(f'        ("{f}", {t}),')
            lines += ["    ]", ""]
            known.add(name)
    path = ROOT / "python" / "nuk" / "_records.py"
    path.write_text("\n".join(lines).rstrip("\n").replace("\n\n\n\n", "\n\n\n") + "\n")


if __name__ == "__main__":
    main()
