// SPDX-License-Identifier: LGPL-2.1-or-later
// Test and information program of libnukmodel: prints the library's readme, history and build
// information, and with -f 1 runs the self-test of the robust estimators.
#include <libnukmodel/libnukmodelv.h>

#include <cstdio>

#include "infoprog.hpp"
#include "robusttest.hpp"

namespace {

const nuk::prog::Library kLibrary{"libnukmodel",
                                  libnukmodel_print_readme,
                                  libnukmodel_print_dreadme,
                                  libnukmodel_print_history,
                                  libnukmodel_print_dhistory,
                                  libnukmodel_print_build,
                                  false};

// Function serial numbers; any other runs nothing.
constexpr int kTestRobust = 1;

}  // namespace

int main(int argc, char** argv) {
  nuk::prog::Options opt;
  if (int rc = nuk::prog::parseOptions(kLibrary, argc, argv, opt); rc != nuk::prog::kRunTest) {
    return rc;
  }
  kLibrary.build(stdout);
  const int rc = opt.functionNr == kTestRobust ? test_robust() : 0;
  std::fflush(stdout);
  return rc;
}
