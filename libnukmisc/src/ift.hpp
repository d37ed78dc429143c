// Status codes the IFT modules give to iftSetStatus; callers see their texts, the numbers are
// fixed.
#pragma once

namespace nuk::ift {

enum Status : int {
  kOk = 0,
  kBadArgument = 1,
  kNoMemory = 2,
  kCannotOpen = 3,
  kCannotWrite = 4,
  kNotText = 5,
  kKeyNotFound = 6,
  kNoData = 7,
  kValueNoMatch = 8,
  kKeyNoMatch = 9,
};

}  // namespace nuk::ift
