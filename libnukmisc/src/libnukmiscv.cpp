// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmisc/libnukmiscv.h"

#include "nuk/libinfo.hpp"

namespace {

// The readme from the library title on; the name, version and build lines before it are
// printed from the constants below, so they cannot go out of step with the build line.
constexpr const char* kReadme =
    "PET Miscallaneous library\n"
    "-------------------------------------------------------------------------------\n"
    "\n"
    "Contents\n"
    "-------------------------------------------------------------------------------\n"
    "\n"
    "include/        - Includes all the header files for the .c files\n"
    "\n"
    "Makefile        - The makefile\n"
    "\n"
    "README          - This file.\n"
    "\n"
    "** .c files **\n"
    "\n"
    "decpoint.cpp    - Reading floating point value from string with decimal comma.\n"
    "\n"
    "idcrypt.cpp     - String encryption/decryption.\n"
    "\n"
    "intex.cpp       - Expanding string expressions of integers to an array of ints.\n"
    "\n"
    "ift.cpp         - Functions for basic processing of IFT data structure.\n"
    "\n"
    "iftfile.cpp     - Functions for basic processing of IFT data structure.\n"
    "\n"
    "iftsrch.cpp     - Search functions for IFT contents.\n"
    "\n"
    "petc99.cpp      - Replacements of standard functions not yet in all compilers.\n"
    "\n"
    "studynr.cpp     - Functions for processing PET study number.\n"
    "\n"
    "swap.cpp        - Byte swapping between little and big endian platforms.\n"
    "\n"
    "libnukmisc.cpp  - The library's test and information program.\n"
    "\n"
    "libnukmiscv.cpp - This module: readme, history and build information.\n"
    "\n"
    "Using the library\n"
    "-------------------------------------------------------------------------------\n"
    "\n"
    "The program that uses the library should include the .h file it needs.\n"
    "For example:\n"
    "\n"
    "  #include \"libnukmisc/swap.h\"\n"
    "\n"
    "libnukmisc depends on no other library of the system. The library is written in\n"
    "C++, so a C program also links the C++ runtime and the maths library:\n"
    "\n"
    "  cc -o myprog myprog.c -lnukmisc -lstdc++ -lm\n"
    "\n"
    "or, with the installed pkg-config files (--static for the static libraries):\n"
    "\n"
    "  cc -o myprog myprog.c $(pkg-config --static --cflags --libs libnukmisc)\n";

// Oldest entry first.
constexpr const char* kHistory =
    "2026-12-22 1.1.2 nuk team\n"
    "  Created as a library of its own from the common nuk PET code:\n"
    "  byte order, rounding, decimal comma, integer list expressions, study\n"
    "  numbers and name matching, ID text scrambling and IFT files.\n";

const nuk::LibInfo kInfo{"libnukmisc",
                         LIBNUKMISC_VERSION_STRING,
                         "(c) 2026 the nuk authors",
                         __DATE__,
                         __TIME__,
                         kReadme,
                         kHistory};

}  // namespace

// The C linkage keeps these names unmangled, so that C programs can link to them. kInfo has
// internal linkage, and these functions are how its contents reach other code.
extern "C" int libnukmisc_print_readme(FILE* fp) { return nuk::printReadme(kInfo, fp); }
extern "C" int libnukmisc_print_history(FILE* fp) { return nuk::printHistory(kInfo, fp); }
extern "C" int libnukmisc_print_dreadme(FILE* fp) { return nuk::printDreadme(kInfo, fp); }
extern "C" int libnukmisc_print_dhistory(FILE* fp) { return nuk::printDhistory(kInfo, fp); }
// The C test of the library takes a result of 0 or less from this call as a failure, so success
// has to stay positive.
extern "C" int libnukmisc_print_build(FILE* fp) { return nuk::printBuild(kInfo, fp); }
// Prints the same as libnukmisc_print_build, since both hand the same record to nuk::printBuild. A
// change made to one has to be made to the other if the two names are to stay equivalent.
extern "C" int libnukmisc_printdate(FILE* fp) { return nuk::printBuild(kInfo, fp); }
