// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukcurveio/libnukcurveiov.h"

#include "nuk/libinfo.hpp"

namespace {

// The readme from the library title on; the name, version and build lines before it are
// printed from the constants below, so they cannot go out of step with the build line.
constexpr const char* kReadme =
    "PET Curve IO library\n"
    "-------------------------------------------------------------------------------\n"
    "\n"
    "Contents\n"
    "-------------------------------------------------------------------------------\n"
    "\n"
    "include/           - Includes all the header files for the .c files\n"
    "\n"
    "Makefile           - The makefile\n"
    "\n"
    "** .c files **\n"
    "\n"
    "dft.cpp            - Reading and writing DFT (TAC) files.\n"
    "\n"
    "mathfunc.cpp       - Procedures for FIT files and mathematical functions.\n"
    "\n"
    "ncifile.cpp        - Support for previous TAC format (*.roi.kbq/*.roi.nci).\n"
    "\n"
    "result.cpp         - Reading and writing result files.\n"
    "\n"
    "cpt.cpp            - Functions for reading and writing CPT files.\n"
    "\n"
    "idwc.cpp           - Functions for reading and writing IDWC TAC files.\n"
    "\n"
    "if.cpp             - Functions for reading and writing IF TAC files.\n"
    "\n"
    "libnukcurveio.cpp  - The library's test and information program.\n"
    "\n"
    "libnukcurveiov.cpp - This module: readme, history and build information.\n"
    "\n"
    "Using the library\n"
    "-------------------------------------------------------------------------------\n"
    "\n"
    "The program that uses the library should include the .h file it needs.\n"
    "For example:\n"
    "\n"
    "  #include \"libnukcurveio/idwc.h\"\n"
    "\n"
    "libnukcurveio depends on no other library of the system. The library is written\n"
    "in C++, so a C program also links the C++ runtime and the maths library:\n"
    "\n"
    "  cc -o myprog myprog.c -lnukcurveio -lstdc++ -lm\n"
    "\n"
    "or, with the installed pkg-config files (--static for the static libraries):\n"
    "\n"
    "  cc -o myprog myprog.c $(pkg-config --static --cflags --libs libnukcurveio)\n";

// Oldest entry first.
constexpr const char* kHistory =
    "2026-12-22 1.2.5 nuk team\n"
    "  Created as a library of its own from the common nuk PET code:\n"
    "  the DFT curve record, IDWC curve files and NCI curve files.\n"
    "\n"
    "2026-12-30 1.2.6 nuk team\n"
    "  idwcWrite and roikbqWrite write aside and rename into place, the old\n"
    "  file becoming NAME% only then.\n";

// The seven strings are matched by position, so their order must follow nuk::LibInfo.
// LIBNUKCURVEIO_VERSION_STRING is joined from the header's three numbers: 1, 2 and 6 give "1.2.6".
// The newest entry in kHistory is typed by hand, so a new version number needs its own entry
// there. __DATE__ and __TIME__ are fixed when this source is compiled; rebuilding other sources
// alone leaves the old build time in place.
const nuk::LibInfo kInfo{"libnukcurveio",
                         LIBNUKCURVEIO_VERSION_STRING,
                         "(c) 2026 the nuk authors",
                         __DATE__,
                         __TIME__,
                         kReadme,
                         kHistory};

}  // namespace

// fp goes on unchecked, and the result is that of a flush: 0 on success, EOF on failure.
extern "C" int libnukcurveio_print_readme(FILE* fp) { return nuk::printReadme(kInfo, fp); }
extern "C" int libnukcurveio_print_history(FILE* fp) { return nuk::printHistory(kInfo, fp); }
// The result here is a write count, not a flush status, so a caller can't test it against 0 as it
// would for libnukcurveio_print_readme. Keep a star followed by a slash out of kReadme, as that
// pair ends a C comment block.
extern "C" int libnukcurveio_print_dreadme(FILE* fp) { return nuk::printDreadme(kInfo, fp); }
// Takes the same kHistory as the plain print, so one edit to the text changes both outputs.
extern "C" int libnukcurveio_print_dhistory(FILE* fp) { return nuk::printDhistory(kInfo, fp); }
extern "C" int libnukcurveio_print_build(FILE* fp) { return nuk::printBuild(kInfo, fp); }
// Calls nuk::printBuild directly rather than through libnukcurveio_print_build, so a change to one
// of the two must be repeated in the other to keep them alike.
extern "C" int libnukcurveio_printdate(FILE* fp) { return nuk::printBuild(kInfo, fp); }
