// SPDX-License-Identifier: LGPL-2.1-or-later
// Option handling shared by the libraries' test and information programs: each program names
// its library's information functions and gets the common options, messages, usage text and
// exit codes. The image processing program adds the zoom option (-z, -Z).
#pragma once

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

// Set by -v or -V; the self-test procedures print more when it is nonzero.
inline int verbose = 0;

namespace nuk::prog {

using InfoFunction = int (*)(std::FILE*);

struct Library {
  const char* name;  // program and library name, such as "libnukmisc"
  InfoFunction readme;
  InfoFunction dreadme;
  InfoFunction history;
  InfoFunction dhistory;
  InfoFunction build;
  bool zoomOption;  // -z n and -Z n accepted and described in the usage text
};

struct Options {
  int functionNr = 0;  // -f n; 0 runs nothing and shows the usage
  int zoom = 2;        // -z n
};

// parseOptions returns this when a test is to run; any other value is the exit status.
inline constexpr int kRunTest = -1;

// The integer value of text as atoi would give it (leading blanks, a sign, digits, anything
// after the digits ignored, no number gives 0), but a value out of the int range is clamped
// to INT_MIN or INT_MAX rather than being undefined.
inline int toInt(const char* text) noexcept {
  if (text == nullptr) return 0;
  const int saved = errno;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  errno = saved;
  if (end == text) return 0;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

inline void printUsage(const Library& lib) {
  const char* n = lib.name;
  lib.build(stdout);
  std::printf(
      "\n   Methods for testing functions in the library %s\n"
      "   and for printing out associated information, such as Readme,\n"
      "   History and build information. \n\n"
      "   Usage: %s [-Options]\n\n"
      "   Options:\n"
      "   -h | H \n"
      "       Print out the %s History message. Include Doxygen style tags\n"
      "       by using option '-H'.\n"
      "   -r | R \n"
      "       Print out the %s Readme message. Include Doxygen style tags\n"
      "       by using option '-R'.\n"
      "   -b\n"
      "       Print out the %s build information.\n"
      "   -f<function serial number>\n"
      "       Runs test procedures for the functions corresponding to given\n"
      "       'function serial number'. Serial numbers are defined in file\n"
      "       %s.\n",
      n, n, n, n, n, n);
  if (lib.zoomOption) {
    std::printf(
        "   -z<zoom factor>\n"
        "       Zoom factor utilised in image scaling test functions.\n");
  }
  std::printf(
      "   -v\n"
      "       Run in verbose mode.\n\n"
      "   E.g.: %s -h\n"
      "         %s -v -f 1 \n",
      n, n);
  if (lib.zoomOption) std::printf("         %s -v -f ${IMGTRANSFORM} -z 4 \n", n);
  std::printf("\n\n");
  std::fflush(stdout);
}

// Parses the command line. An information option prints its text and ends the parse at
// once with status 0; errors are all reported before the usage is shown with status 2; no
// function number shows the usage with status 0. Otherwise returns kRunTest with opt filled.
inline int parseOptions(const Library& lib, int argc, char** argv, Options& opt) {
  // '+' keeps POSIX order (options end at the first operand, even with glibc); ':' makes a
  // missing argument come back as ':' rather than '?', so the two errors can be told apart.
  // opterr = 0 leaves the messages to us.
  const char* optstring = lib.zoomOption ? "+:vVbBrRhHf:F:z:Z:" : "+:vVbBrRhHf:F:";
  opterr = 0;
  int errors = 0;
  int c;
  while ((c = getopt(argc, argv, optstring)) != -1) {
    switch (c) {
      case 'v':
      case 'V':
        verbose = 1;
        break;
      case 'b':
      case 'B':
        lib.build(stdout);
        return 0;
      case 'r':
        lib.readme(stdout);
        return 0;
      case 'R':
        lib.dreadme(stdout);
        return 0;
      case 'h':
        lib.history(stdout);
        return 0;
      case 'H':
        lib.dhistory(stdout);
        return 0;
      case 'f':
      case 'F':
        opt.functionNr = toInt(optarg);
        break;
      case 'z':
      case 'Z':
        opt.zoom = toInt(optarg);
        break;
      case ':':
        std::fprintf(stderr, "Option -%c requires an argument\n", optopt);
        ++errors;
        break;
      default:
        std::fprintf(stderr, "Unrecognised option: -%c\n", optopt);
        ++errors;
        break;
    }
  }
  if (errors != 0) {
    printUsage(lib);
    return 2;
  }
  if (opt.functionNr == 0) {
    printUsage(lib);
    return 0;
  }
  return kRunTest;
}

// The ending of the programs whose libraries have no test procedures.
inline int reportNoTests(const Library& lib) {
  lib.build(stdout);
  std::printf("\n    NO TEST FUNCTION IMPLEMENTATIONS!\n");
  return 0;
}

}  // namespace nuk::prog
