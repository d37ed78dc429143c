// SPDX-License-Identifier: LGPL-2.1-or-later
// Test and information program of libnukimgio: prints the library's readme, history and build
// information. The library has no test procedures.
#include <libnukimgio/libnukimgiov.h>

#include "infoprog.hpp"

namespace {

const nuk::prog::Library kLibrary{"libnukimgio",
                                  libnukimgio_print_readme,
                                  libnukimgio_print_dreadme,
                                  libnukimgio_print_history,
                                  libnukimgio_print_dhistory,
                                  libnukimgio_print_build,
                                  false};

}  // namespace

int main(int argc, char** argv) {
  nuk::prog::Options opt;
  if (int rc = nuk::prog::parseOptions(kLibrary, argc, argv, opt); rc != nuk::prog::kRunTest) {
    return rc;
  }
  return nuk::prog::reportNoTests(kLibrary);
}
