// SPDX-License-Identifier: LGPL-2.1-or-later
// Outputs of a conversion, written out of sight and put in place together.
//
// Every file a conversion writes goes first into a private folder ".nuk-XXXXXX" (mode 0700)
// created beside its final name, under the same name. Nothing appears under an output name
// until every output of the run is complete; then, for each output folder in turn, nuk takes
// an exclusive flock(2) on that folder and renames its staged files into place. Two runs that
// convert to one name therefore cannot interleave: the NIfTI and its sidecar always come from
// the same run (the last to commit). The lock is advisory and binds nuk processes only; on
// file systems without flock (some network mounts) it is taken as granted.
// Durability: a staged file is flushed to the disk (fsync) before its rename only when a file
// of its name exists, as the library's replace helper does: the sync then protects the old
// content, which a power cut after the rename could otherwise take with the new one. A new name
// protects nothing and is not synced unless syncEvery (nuk convert --sync) asks for it. The
// folder is synced after its renames either way.
// A replaced file keeps its permission bits (the new file never gets wider ones); ECAT
// outputs keep the replaced file as NAME%, as the library writers do.
// SIGINT, SIGTERM and SIGHUP remove the staged files and folders of the run (and, in a batch,
// are passed to the running conversions), then end the program by the same signal.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <vector>

namespace nukcmd {

// Installs the signal handlers (once per process) and the default SIGPIPE action.
void installSignalCleanup();

// Batch conversions: running children receive the signal that ends the parent.
void registerChild(pid_t pid);
void forgetChild(pid_t pid);
// In a new child: the parent's children are not its own.
void forgetAllChildren();

// Writes text into the new file staged (a name Staging::add gave). Returns "" or the reason.
std::string writeStagedText(const std::string& staged, const std::string& text);

class Staging {
 public:
  explicit Staging(bool syncEvery = false) noexcept : syncAll_(syncEvery) {}
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  ~Staging();  // removes what was staged and not committed

  // The name to write finalName's new content to; "" with why set when no private folder can
  // be made beside it. keepBackup: the replaced file is kept as finalName + "%".
  std::string add(const std::string& finalName, bool keepBackup, std::string& why);

  // Puts every staged file in place. Returns "" or the reason, failedName the file concerned.
  std::string commit(std::string& failedName);

  // For tests: how many staged files commits of this process have synced.
  static unsigned long syncCount() noexcept { return syncs_.load(); }

 private:
  struct Entry {
    std::string finalName, staged, folder;
    bool keepBackup;
  };
  struct Folder {
    std::string dir, privateDir;
  };
  bool syncAll_ = false;
  static inline std::atomic<unsigned long> syncs_{0};
  static bool syncFile(int fd) noexcept;
  std::vector<Entry> entries_;
  std::vector<Folder> folders_;
  void release();
};

}  // namespace nukcmd
