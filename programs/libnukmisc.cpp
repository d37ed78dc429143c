// SPDX-License-Identifier: LGPL-2.1-or-later
// Test and information program of libnukmisc: prints the library's readme, history and build
// information. The library has no test procedures.
#include <libnukmisc/libnukmiscv.h>

#include "infoprog.hpp"

namespace {

const nuk::prog::Library kLibrary{"libnukmisc",
                                  libnukmisc_print_readme,
                                  libnukmisc_print_dreadme,
                                  libnukmisc_print_history,
                                  libnukmisc_print_dhistory,
                                  libnukmisc_print_build,
                                  false};

}  // namespace

int main(int argc, char** argv) {
  nuk::prog::Options opt;
  if (int rc = nuk::prog::parseOptions(kLibrary, argc, argv, opt); rc != nuk::prog::kRunTest) {
    return rc;
  }
  return nuk::prog::reportNoTests(kLibrary);
}
