// SPDX-License-Identifier: LGPL-2.1-or-later
// Test and information program of libnukcurveio: prints the library's readme, history and build
// information. The library has no test procedures.
#include <libnukcurveio/libnukcurveiov.h>

#include "infoprog.hpp"

namespace {

const nuk::prog::Library kLibrary{"libnukcurveio",
                                  libnukcurveio_print_readme,
                                  libnukcurveio_print_dreadme,
                                  libnukcurveio_print_history,
                                  libnukcurveio_print_dhistory,
                                  libnukcurveio_print_build,
                                  false};

}  // namespace

int main(int argc, char** argv) {
  nuk::prog::Options opt;
  if (int rc = nuk::prog::parseOptions(kLibrary, argc, argv, opt); rc != nuk::prog::kRunTest) {
    return rc;
  }
  return nuk::prog::reportNoTests(kLibrary);
}
