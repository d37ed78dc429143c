// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/libnukimgiov.h"

#include "nuk/libinfo.hpp"

namespace {

// The readme from the library title on; the name, version and build lines before it are
// printed from the constants below, so they cannot go out of step with the build line.
constexpr const char* kReadme =
    "PET Image IO library\n"
    "-------------------------------------------------------------------------------\n"
    "\n"
    "Date: 2026-12-22\n"
    "Organisation: the nuk authors\n"
    "\n"
    "The library is free software: it may be used, changed and shared under the\n"
    "terms of the GNU Lesser General Public License, version 2.1 or (at your\n"
    "option) any later version. The licence text can be read at\n"
    "https://www.gnu.org/licenses/old-licenses/lgpl-2.1.html\n"
    "\n"
    "Description\n"
    "-------------------------------------------------------------------------------\n"
    "\n"
    "libnukimgio reads, writes and lists PET image files: ECAT 6.3 files (main\n"
    "header, matrix directory, subheaders and matrix data), the headers and matrix\n"
    "data of ECAT 7 files, and scan information files (SIF) with the frame times and\n"
    "counts of a dynamic study. It holds a dynamic (4D) image in memory in the IMG\n"
    "record, lists it, and applies or removes decay correction. Every binary format\n"
    "has one byte order on disk and is converted on reading and writing, so the\n"
    "results are the same on little-endian and big-endian hosts.\n"
    "\n"
    "List of files\n"
    "-------------------------------------------------------------------------------\n"
    "\n"
    "include/         - Includes all the header files for the .c files\n"
    "\n"
    "Makefile         - The makefile\n"
    "\n"
    "** .c files **\n"
    "\n"
    "analyze.cpp      - reading and writing Analyze 7.5 image files.\n"
    "\n"
    "ecat63ml.cpp     - Procedures for ECAT 6.3 matrix list.\n"
    "\n"
    "ecat63p.cpp      - Printing ECAT 6.3 headers.\n"
    "\n"
    "ecat63r.cpp      - Reading ECAT 6.3 files.\n"
    "\n"
    "ecat63w.cpp      - Writing ECAT 6.3 files.\n"
    "\n"
    "ecat7ml.cpp      - Procedures for ECAT 7.x matrix list.\n"
    "\n"
    "ecat7p.cpp       - Printing ECAT 7.x headers.\n"
    "\n"
    "ecat7r.cpp       - Reading ECAT 7.x files.\n"
    "\n"
    "ecat7w.cpp       - Writing ECAT 7.x files.\n"
    "\n"
    "img.cpp          - Procedures for 4D image data (common to all image file formats).\n"
    "\n"
    "imgfile.cpp      - Procedures for 4D image read/write.\n"
    "\n"
    "imggeom.cpp      - World coordinates of image voxels by patient orientation.\n"
    "\n"
    "interfile.cpp    - Reading Interfile headers\n"
    "\n"
    "halflife.cpp     - Procedures for isotopes and correction of physical decay.\n"
    "\n"
    "vol.cpp          - Procedures for 3D image volume data (no time information).\n"
    "\n"
    "sif.cpp          - Routines for Scan Information Files (SIF).\n"
    "\n"
    "sifio.cpp        - Functions for reading and writing SIF format files.\n"
    "\n"
    "weight.cpp       - Functions for setting weight factors based on SIF.\n"
    "\n"
    "libnukimgio.cpp  - The library's test and information program.\n"
    "\n"
    "libnukimgiov.cpp - This module: readme, history and build information.\n"
    "\n"
    "Using the library\n"
    "-------------------------------------------------------------------------------\n"
    "\n"
    "The program that uses the library should include the .h file it needs.\n"
    "For example:\n"
    "\n"
    "  #include \"libnukimgio/ecat63r.h\"\n"
    "\n"
    "libnukimgio depends on libnukmisc; name it after libnukimgio when linking. The\n"
    "libraries are written in C++, so a C program also links the C++ runtime and the\n"
    "maths library:\n"
    "\n"
    "  cc -o myprog myprog.c -lnukimgio -lnukmisc -lstdc++ -lm\n"
    "\n"
    "or, with the installed pkg-config files (--static for the static libraries):\n"
    "\n"
    "  cc -o myprog myprog.c $(pkg-config --static --cflags --libs libnukimgio)\n";

// Oldest entry first.
constexpr const char* kHistory =
    "2026-12-22 1.1.4 nuk team\n"
    "  Created as a library of its own from the common nuk PET code:\n"
    "  ECAT 6.3 reading, writing and listing; ECAT 7 header and matrix data\n"
    "  reading and listing; SIF files; the IMG record, isotopes and decay\n"
    "  correction.\n"
    "\n"
    "2026-12-30 1.2.0 nuk team\n"
    "  Whole studies on the ECAT core: one study reader and writer for both\n"
    "  formats, frames chosen by position, details in imgfilemsg, writes that\n"
    "  land whole; the format of a file or an output name (imgFormatOfFile,\n"
    "  imgFormatForName); the NIfTI geometry by patient orientation (imggeom);\n"
    "  Analyze 7.5 images; isotope half-lives by name.\n";

// The values are matched by position, so their order has to follow the declaration of
// nuk::LibInfo. __DATE__ and __TIME__ are fixed when this source file is compiled: rebuilding
// other sources and linking again leaves them as they were, and two builds of the same source
// differ in these strings. The version comes from the macro, whereas the entries in kHistory are
// typed by hand, so a new version needs its history entry added separately. The object is constant
// and local to this source file; the functions below are the way to its contents.
const nuk::LibInfo kInfo{"libnukimgio",
                         LIBNUKIMGIO_VERSION_STRING,
                         "(c) 2026 the nuk authors",
                         __DATE__,
                         __TIME__,
                         kReadme,
                         kHistory};

}  // namespace

// C linkage keeps the exported name unmangled, so C programs can link to it. The stream belongs to
// the caller: it is passed on as it comes, without a null test or a close here, and the helper's
// int is returned unchanged. The same holds for the five functions that follow.
extern "C" int libnukimgio_print_readme(FILE* fp) { return nuk::printReadme(kInfo, fp); }
// The text comes from kHistory, which runs from the oldest entry to the newest, so a new entry
// belongs at the end of that string.
extern "C" int libnukimgio_print_history(FILE* fp) { return nuk::printHistory(kInfo, fp); }
// Takes the same kInfo as the plain readme call but goes through a separate helper, so a change to
// the readme text reaches both from one place.
extern "C" int libnukimgio_print_dreadme(FILE* fp) { return nuk::printDreadme(kInfo, fp); }
// Shares kInfo with the plain history call in the same way; only the helper differs, and no second
// copy of the text is kept here.
extern "C" int libnukimgio_print_dhistory(FILE* fp) { return nuk::printDhistory(kInfo, fp); }
// Needs no text of its own: what the helper can report about the build is what kInfo holds,
// including the compile date and time captured above.
extern "C" int libnukimgio_print_build(FILE* fp) { return nuk::printBuild(kInfo, fp); }
// Calls the same helper with the same data as libnukimgio_print_build, so the output and the
// return value are the same under either name. Both are exported symbols, and dropping one would
// break programs that link to it.
extern "C" int libnukimgio_printdate(FILE* fp) { return nuk::printBuild(kInfo, fp); }
