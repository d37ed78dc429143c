// SPDX-License-Identifier: LGPL-2.1-or-later
// The information texts every library prints: readme, history and build line, plain or
// wrapped in Doxygen markup. Each library's information module defines its texts and passes
// __DATE__ and __TIME__ of its own compilation.
#pragma once

#include <cstdio>

namespace nuk {

struct LibInfo {
  const char* name;
  const char* version;
  const char* notice;
  const char* buildDate;   // "Jun  6 2006"
  const char* buildTime;   // "hh:mm:ss"
  const char* readmeBody;  // from the library title on
  const char* history;
};

inline int printReadme(const LibInfo& li, std::FILE* fp) noexcept {
  std::fprintf(fp, "\n%s %s %s\n\nBuild %s %s\n\n\n", li.name, li.version, li.notice, li.buildDate,
               li.buildTime);
  std::fputs(li.readmeBody, fp);
  return std::fflush(fp);
}

inline int printHistory(const LibInfo& li, std::FILE* fp) noexcept {
  std::fputs(li.history, fp);
  return std::fflush(fp);
}

inline int printDreadme(const LibInfo& li, std::FILE* fp) noexcept {
  std::fprintf(fp, "/**\n\\mainpage %s %s %s\n\\section readme Readme\n<PRE>\n", li.name,
               li.version, li.notice);
  printReadme(li, fp);
  return std::fprintf(fp, "\n</PRE> \n */\n");
}

inline int printDhistory(const LibInfo& li, std::FILE* fp) noexcept {
  std::fprintf(fp, "/**\n\\page History\n\\section history History\n<PRE>\n");
  printHistory(li, fp);
  return std::fprintf(fp, "\n</PRE> \n */\n");
}

inline int printBuild(const LibInfo& li, std::FILE* fp) noexcept {
  std::fprintf(fp, "\n %s %s %s\n", li.name, li.version, li.notice);
  return std::fprintf(fp, "\n Build %s %s\n", li.buildDate, li.buildTime);
}

}  // namespace nuk
