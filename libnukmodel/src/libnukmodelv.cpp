// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmodel/libnukmodelv.h"

#include "nuk/libinfo.hpp"

namespace {

// The readme from the library title on; the name, version and build lines before it are
// printed from the constants below, so they cannot go out of step with the build line.
constexpr const char* kReadme =
    "PET Modeling library\n"
    "-------------------------------------------------------------------------------\n"
    "\n"
    "Contents\n"
    "-------------------------------------------------------------------------------\n"
    "\n"
    "include/         - Includes all the header files for the .c files\n"
    "\n"
    "Makefile         - The makefile\n"
    "\n"
    "** .c files **\n"
    "\n"
    "aic.cpp          - Model selection with Akaike's information criterion.\n"
    "\n"
    "bootstrap.cpp    - Bootstrap estimates of parameter confidence intervals.\n"
    "\n"
    "gaussdev.cpp     - Gaussian distributed random deviates.\n"
    "\n"
    "hholder.cpp      - Householder transformation.\n"
    "\n"
    "integr.cpp       - Integration of sampled curves.\n"
    "\n"
    "llsqwt.cpp       - Weighted least squares fit of a line.\n"
    "\n"
    "nnls.cpp         - Non-negative least squares.\n"
    "\n"
    "pearson.cpp      - Pearson's correlation coefficient and regression line.\n"
    "\n"
    "powell.cpp       - Powell's function minimisation.\n"
    "\n"
    "qr.cpp           - QR decomposition for least squares problems.\n"
    "\n"
    "simplex.cpp      - Nelder-Mead simplex function minimisation.\n"
    "\n"
    "simulate.cpp     - Simulation of compartmental model curves.\n"
    "\n"
    "tgo.cpp          - Topographical global optimisation.\n"
    "\n"
    "lms.cpp          - Least median of squares estimate of location.\n"
    "\n"
    "lts.cpp          - Least trimmed squares estimate of location and spread.\n"
    "\n"
    "median.cpp       - Median of a sample.\n"
    "\n"
    "mestim.cpp       - M-estimator of location.\n"
    "\n"
    "libnukmodel.cpp  - The library's test and information program.\n"
    "\n"
    "libnukmodelv.cpp - This module: readme, history and build information.\n"
    "\n"
    "Using the library\n"
    "-------------------------------------------------------------------------------\n"
    "\n"
    "The program that uses the library should include the .h file it needs.\n"
    "For example:\n"
    "\n"
    "  #include \"libnukmodel/median.h\"\n"
    "\n"
    "libnukmodel depends on libnukmisc; name it after libnukmodel when linking. The\n"
    "libraries are written in C++, so a C program also links the C++ runtime and the\n"
    "maths library:\n"
    "\n"
    "  cc -o myprog myprog.c -lnukmodel -lnukmisc -lstdc++ -lm\n"
    "\n"
    "or, with the installed pkg-config files (--static for the static libraries):\n"
    "\n"
    "  cc -o myprog myprog.c $(pkg-config --static --cflags --libs libnukmodel)\n";

// Oldest entry first.
constexpr const char* kHistory =
    "2026-12-22 1.2.1 nuk team\n"
    "  Created as a library of its own from the common nuk PET code:\n"
    "  the robust estimators median, M-estimator, least trimmed squares and\n"
    "  least median of squares.\n";

// The one constant record behind all six functions below. Its seven entries are all C strings told
// apart by position alone, so they must stay in the order name, version, notice, date, time,
// readme, history. The version expands from the header's three numbers to "1.2.1". __DATE__ and
// __TIME__ are fixed when this source is compiled, so a rebuild that does not recompile it keeps
// the earlier build stamp.
const nuk::LibInfo kInfo{"libnukmodel",
                         LIBNUKMODEL_VERSION_STRING,
                         "(c) 2026 the nuk authors",
                         __DATE__,
                         __TIME__,
                         kReadme,
                         kHistory};

}  // namespace

// Like the five functions after it, this keeps no state: fp is passed on as given, with no check
// here, and the printer's int comes back unchanged as the result.
extern "C" int libnukmodel_print_readme(FILE* fp) { return nuk::printReadme(kInfo, fp); }
// The release number inside kHistory is typed by hand, unlike the one in kInfo, so raising the
// version macros does not add or alter an entry here.
extern "C" int libnukmodel_print_history(FILE* fp) { return nuk::printHistory(kInfo, fp); }
// Draws on the same kReadme as the plain form, so one edit to that text reaches both outputs.
extern "C" int libnukmodel_print_dreadme(FILE* fp) { return nuk::printDreadme(kInfo, fp); }
extern "C" int libnukmodel_print_dhistory(FILE* fp) { return nuk::printDhistory(kInfo, fp); }
// Reports the compile time stored in kInfo, not the time of the call, so repeated calls within one
// build print the same stamp.
extern "C" int libnukmodel_print_build(FILE* fp) { return nuk::printBuild(kInfo, fp); }
// Calls the shared printer directly instead of going through libnukmodel_print_build; a change to
// either function has to be made in both for them to stay equal.
extern "C" int libnukmodel_printdate(FILE* fp) { return nuk::printBuild(kInfo, fp); }
