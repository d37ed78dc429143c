#!/usr/bin/env python3
# SPDX-License-Identifier: LGPL-2.1-or-later
"""Writes <lib>/tests/abi_test.c for every library: compile-time checks of sizeof and offsetof
of each public record (the typedef'd structs of its public headers), as laid out on this host
(x86_64, an LP64 ABI). The test fails to compile when a record changes, so a change of the ABI
is a deliberate act: change the record, bump the library's major version if the change breaks
callers, run this script and commit the new test with it."""
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
STRUCT = re.compile(r"typedef\s+struct\s*\w*\s*\{(.*?)\}\s*(\w+)\s*;", re.S)


def fields(body):
    body = re.sub(r"/\*.*?\*/", "", body, flags=re.S)
    body = "\n".join(l for l in body.split("\n") if not l.strip().startswith("#"))
    names = []
    for stmt in body.split(";"):
        stmt = " ".join(stmt.split())
        if not stmt:
            continue
        if "(" in stmt or "{" in stmt or ":" in stmt:
            raise SystemExit(f"cannot read the field declaration: {stmt}")
        for k, decl in enumerate(stmt.split(",")):
            decl = re.sub(r"\[[^]]*\]", "", decl).strip()
            names.append(re.findall(r"\w+", decl)[-1])
    return names


def records(lib):
    out = []
    for h in sorted((ROOT / lib / "include" / lib).glob("*.h")):
        for m in STRUCT.finditer(h.read_text()):
            out.append((f"{lib}/{h.name}", m.group(2), fields(m.group(1))))
    return out


def main():
    incs = [f"-I{d}" for d in sorted(ROOT.glob("libnuk*/include"))]
    for libdir in sorted(ROOT.glob("libnuk*/")):
        lib = libdir.name
        recs = records(lib)
        if not recs:
            continue
        probe = ["#include <stddef.h>", "#include <stdio.h>", f'#include "{lib}/{lib}.h"',
                 "int main(void) {"]
        for _, name, flds in recs:
            probe.append(f'  printf("S {name} %zu\\n", sizeof({name}));')
            for f in flds:
                probe.append(f'  printf("O {name} {f} %zu\\n", offsetof({name}, {f}));')
        probe.append("  return 0;\n}")
        with tempfile.TemporaryDirectory() as tmp:
            src = pathlib.Path(tmp) / "probe.c"
            exe = pathlib.Path(tmp) / "probe"
            src.write_text("\n".join(probe) + "\n")
            subprocess.run(["gcc", "-std=c11", *incs, str(src), "-o", str(exe)], check=True)
            lines = subprocess.run([str(exe)], check=True, capture_output=True,
                                   text=True).stdout.split("\n")
        size = {}
        offs = {}
        for l in lines:
            p = l.split()
            if not p:
                continue
            if p[0] == "S":
                size[p[1]] = p[2]
            else:
                offs[(p[1], p[2])] = p[3]
        upper = lib.upper()
        out = [
            "/* SPDX-License-Identifier: LGPL-2.1-or-later */",
            f"/* The layout of the public records of {lib} on LP64 hosts (x86_64, s390x): size",
            "   and offset of every field. A record that changes fails this test at compile time;",
            "   after a deliberate change run scripts/abi-layout.py and commit the new table. */",
            "#include <stddef.h>",
            "",
            f'#include "{lib}/{lib}.h"',
            "",
            "#if defined(__LP64__)",
            "#define SIZE(type, n) _Static_assert(sizeof(type) == (n), \"sizeof \" #type);",
            "#define FIELD(type, field, n) \\",
            "  _Static_assert(offsetof(type, field) == (n), \"offsetof \" #type \" \" #field);",
        ]
        for header, name, flds in recs:
            out.append("")
            out.append(f"/* {header} */")
            out.append(f"SIZE({name}, {size[name]})")
            for f in flds:
                out.append(f"FIELD({name}, {f}, {offs[(name, f)]})")
        out += ["#endif", "", "int main(void) { return 0; }", ""]
        target = libdir / "tests" / "abi_test.c"
        target.write_text("\n".join(out))
        print(f"{target.relative_to(ROOT)}: {len(recs)} records")


if __name__ == "__main__":
    sys.exit(main())
