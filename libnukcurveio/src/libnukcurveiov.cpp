#include "libnukcurveio/libnukcurveiov.h"

#include "nuk/libinfo.hpp"

namespace {

constexpr const char* kReadme =
    "PET Curve IO library\n"
    "-------------------------------------------------------------------------------\n";

constexpr const char* kHistory =
    "2026-12-22 1.2.5 nuk team\n"
    "  Created from the earlier common PET library.\n";

const nuk::LibInfo kInfo{"libnukcurveio", "1.2.5", "(c) 2026 the nuk authors", __DATE__, __TIME__,
                         kReadme, kHistory};

}  // namespace

extern "C" int libnukcurveio_print_readme(FILE* fp) { return nuk::printReadme(kInfo, fp); }
extern "C" int libnukcurveio_print_history(FILE* fp) { return nuk::printHistory(kInfo, fp); }
extern "C" int libnukcurveio_print_dreadme(FILE* fp) { return nuk::printDreadme(kInfo, fp); }
extern "C" int libnukcurveio_print_dhistory(FILE* fp) { return nuk::printDhistory(kInfo, fp); }
extern "C" int libnukcurveio_print_build(FILE* fp) { return nuk::printBuild(kInfo, fp); }
extern "C" int libnukcurveio_printdate(FILE* fp) { return nuk::printBuild(kInfo, fp); }
