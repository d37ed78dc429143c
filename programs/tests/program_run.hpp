// SPDX-License-Identifier: LGPL-2.1-or-later
// Runs a built program as a user would (through the emulator in a cross build), with standard
// input from /dev/null, and returns what it wrote on standard output and standard error and the
// status it exited with.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "nuk/testutil.hpp"

namespace nuk::test {

// Empty natively; the emulator command in a cross build.
inline const char* const kEmulator[] = {NUK_EMULATOR_ARGV nullptr};

struct Result {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when the program did not exit normally
};

inline std::string fileText(const nuk::test::TempPath& p) {
  const auto bytes = nuk::test::slurp(p.str());
  return {bytes.begin(), bytes.end()};
}

inline Result run(const char* program, const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const char* e : kEmulator) {
    if (e != nullptr) argv.push_back(e);
  }
  argv.push_back(program);
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  nuk::test::TempPath out, err;
  Result r;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0 || e < 0) _exit(126);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    execvp(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  if (pid < 0) return r;
  int ws = 0;
  if (waitpid(pid, &ws, 0) == pid && WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
  r.out = fileText(out);
  r.err = fileText(err);
  return r;
}

inline std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (auto pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
  return s;
}

// The usage text, followed by the line feed the usage function adds.
inline std::string usageText(const std::string& name) {
  const std::string misc =
      "\n   Methods for testing functions in the library libnukmisc\n   and for printing out "
      "associated information, such as Readme,\n   History and build information. \n\n   "
      "Usage: libnukmisc [-Options]\n\n   Options:\n   -h | H \n       Print out the libnukmisc "
      "History message. Include Doxygen style tags\n       by using option '-H'.\n   -r | R \n  "
      "     Print out the libnukmisc Readme message. Include Doxygen style tags\n       by using "
      "option '-R'.\n   -b\n       Print out the libnukmisc build information.\n   "
      "-f<function serial number>\n       Runs test procedures for the functions corresponding "
      "to given\n       'function serial number'. Serial numbers are defined in file\n       "
      "libnukmisc.\n   -v\n       Run in verbose mode.\n\n   E.g.: libnukmisc -h\n         "
      "libnukmisc -v -f 1 \n\n";
  return replaceAll(misc, "libnukmisc", name) + "\n";
}

}  // namespace nuk::test
