// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgp/libnukimgpv.h"

#include "nuk/libinfo.hpp"

namespace {

// The readme from the library title on; the name, version and build lines before it are
// printed from the constants below, so they cannot go out of step with the build line.
constexpr const char* kReadme =
    "PET Image Processing library   \n"
    "-------------------------------------------------------------------------------\n"
    "\n"
    "The library is free software: it may be used, changed and shared under the\n"
    "terms of the GNU Lesser General Public License, version 2.1 or (at your\n"
    "option) any later version. The licence text can be read at\n"
    "https://www.gnu.org/licenses/old-licenses/lgpl-2.1.html\n"
    "\n"
    "Description\n"
    "-------------------------------------------------------------------------------\n"
    "\n"
    "libnukimgp computes with dynamic (4D) PET images held in IMG records of\n"
    "libnukimgio: voxel arithmetic between images and with constants, masks,\n"
    "statistics, mean curves, frame integration, scaling and mirroring.\n"
    "\n"
    "List of files\n"
    "-------------------------------------------------------------------------------\n"
    "\n"
    "include/         - Includes all the header files for the .c files\n"
    "\n"
    "Makefile         - The makefile\n"
    "\n"
    "Doxyfile         - Doxygen configuration file.\n"
    "\n"
    "** .c files **\n"
    "\n"
    "imgproc.cpp      - Functions for image processing.\n"
    "\n"
    "imgtransform.cpp - Functions for image transformations.\n"
    "\n"
    "point.cpp        - Functions for processing with points.\n"
    "\n"
    "libnukimgp.cpp   - The library's test and information program.\n"
    "\n"
    "libnukimgpv.cpp  - This module: readme, history and build information.\n"
    "\n"
    "Using the library\n"
    "-------------------------------------------------------------------------------\n"
    "\n"
    "The program that uses the library should include the .h file it needs.\n"
    "For example:\n"
    "\n"
    "  #include \"libnukimgp/imgproc.h\"\n"
    "\n"
    "libnukimgp depends on libnukimgio and libnukmisc; name them after libnukimgp\n"
    "when linking. The libraries are written in C++, so a C program also links the\n"
    "C++ runtime and the maths library:\n"
    "\n"
    "  cc -o myprog myprog.c -lnukimgp -lnukimgio -lnukmisc -lstdc++ -lm\n"
    "\n"
    "or, with the installed pkg-config files (--static for the static libraries):\n"
    "\n"
    "  cc -o myprog myprog.c $(pkg-config --static --cflags --libs libnukimgp)\n";

// Oldest entry first.
constexpr const char* kHistory =
    "2026-12-22 1.2.0 nuk team\n"
    "  Created as a library of its own from the common nuk PET code:\n"
    "  image arithmetic, transformations, statistics and frame integration.\n";

// The one record that all five print functions below read, so name, version and build stamp agree
// between them. The initialisers are matched by position and must stay in the order nuk::LibInfo
// expects; several are plain strings, so a swapped pair would still compile and print under the
// wrong heading. __DATE__ and __TIME__ are expanded when this source file is compiled: rebuilding
// other files of the library alone leaves the old stamp in place. The version macro is likewise
// fixed at that moment, so a changed version needs this file compiled again.
const nuk::LibInfo kInfo{"libnukimgp",
                         LIBNUKIMGP_VERSION_STRING,
                         "(c) 2026 the nuk authors",
                         __DATE__,
                         __TIME__,
                         kReadme,
                         kHistory};

}  // namespace

// The five functions give C callers unmangled names for the shared C++ printers, binding kInfo so
// that the caller supplies just the stream. The printer's result is returned unchanged, and the
// stream is not closed here; it stays the caller's to close.
extern "C" int libnukimgp_print_readme(FILE* fp) { return nuk::printReadme(kInfo, fp); }
extern "C" int libnukimgp_print_history(FILE* fp) { return nuk::printHistory(kInfo, fp); }
extern "C" int libnukimgp_print_dreadme(FILE* fp) { return nuk::printDreadme(kInfo, fp); }
extern "C" int libnukimgp_print_dhistory(FILE* fp) { return nuk::printDhistory(kInfo, fp); }
// The C test takes a result above zero from this call as success, so a change to the returned
// value must keep that meaning.
extern "C" int libnukimgp_print_build(FILE* fp) { return nuk::printBuild(kInfo, fp); }
