#include "libnukimgio/libnukimgiov.h"

#include "nuk/libinfo.hpp"

namespace {

constexpr const char* kReadme =
    "PET Image IO library\n"
    "-------------------------------------------------------------------------------\n";

constexpr const char* kHistory =
    "2026-12-22 1.1.4 nuk team\n"
    "  Created from the earlier common PET library.\n";

const nuk::LibInfo kInfo{"libnukimgio", "1.1.4", "(c) 2026 the nuk authors", __DATE__, __TIME__,
                         kReadme, kHistory};

}  // namespace

extern "C" int libnukimgio_print_readme(FILE* fp) { return nuk::printReadme(kInfo, fp); }
extern "C" int libnukimgio_print_history(FILE* fp) { return nuk::printHistory(kInfo, fp); }
extern "C" int libnukimgio_print_dreadme(FILE* fp) { return nuk::printDreadme(kInfo, fp); }
extern "C" int libnukimgio_print_dhistory(FILE* fp) { return nuk::printDhistory(kInfo, fp); }
extern "C" int libnukimgio_print_build(FILE* fp) { return nuk::printBuild(kInfo, fp); }
extern "C" int libnukimgio_printdate(FILE* fp) { return nuk::printBuild(kInfo, fp); }
