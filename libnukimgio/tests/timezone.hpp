// SPDX-License-Identifier: LGPL-2.1-or-later
// A fixed local time zone for the life of the object; the previous TZ comes back after.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace nuk::test {

class LocalZone {
 public:
  explicit LocalZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~LocalZone() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace nuk::test
