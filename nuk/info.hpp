// SPDX-License-Identifier: LGPL-2.1-or-later
// nuk info: what a PET image file is, on standard output.
#pragma once

#include <string>
#include <vector>

namespace nukcmd {

struct InfoOptions {
  bool headers = false;   // full header listings of the libraries' print functions
  bool matrices = false;  // the matrix directory
  bool patient = false;   // patient name, ID and birth date
  bool json = false;      // one JSON array of objects instead of the text (keys in the README)
};

// Describes each file on stdout (a blank line between files); failures go to stderr as
// "nuk: FILE: reason". Returns 0 when every file was described, 1 otherwise.
int runInfo(const std::vector<std::string>& files, const InfoOptions& opt);

}  // namespace nukcmd
