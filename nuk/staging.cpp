// SPDX-License-Identifier: LGPL-2.1-or-later
#include "staging.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace nukcmd {
namespace {

// What the signal handler removes: fixed storage, so the handler needs no allocation.
constexpr int kSlots = 64;
// A slot is in use while kind is not 0; freeing it leaves the old path text behind, so path means
// nothing without kind.
struct Slot {
  volatile sig_atomic_t kind;  // 0 free, 1 file, 2 folder
  char path[PATH_MAX];
};
Slot gSlots[kSlots];
constexpr int kChildren = 1024;
// Process ids of running children; 0 marks a free entry. The handler tests for c > 0 because kill
// with pid 0 would signal the whole process group.
volatile pid_t gChildren[kChildren];

// Blocks the handled signals while the tables change.
class Blocked {
 public:
  // Saves the mask it found, so these objects can nest: when forget runs inside commit, its own
  // Blocked ends by restoring a mask in which the signals are still held back.
  Blocked() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&s, sig);
    sigprocmask(SIG_BLOCK, &s, &old_);
  }
  ~Blocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  Blocked(const Blocked&) = delete;
  Blocked& operator=(const Blocked&) = delete;

 private:
  sigset_t old_{};
};

// Records a path for removal on a signal. A path too long for the slot with its closing zero, or
// one that finds no free slot, is not recorded; Staging::release still removes it on a normal end.
void remember(const std::string& path, int kind) {
  if (path.size() >= PATH_MAX) return;
  Blocked b;
  for (auto& s : gSlots)
    if (s.kind == 0) {
      std::memcpy(s.path, path.c_str(), path.size() + 1);
      s.kind = kind;
      return;
    }
}

// Frees each slot holding this path and does nothing for an unknown one.
void forget(const std::string& path) {
  Blocked b;
  for (auto& s : gSlots)
    if (s.kind != 0 && path == s.path) s.kind = 0;
}

// Calls nothing but functions that are allowed in a signal handler, hence the fixed tables and no
// std::filesystem.
extern "C" void onSignal(int sig) {
  // Files go first, as rmdir fails on a folder that still holds one.
  for (int kind : {1, 2})
    for (auto& s : gSlots)
      if (s.kind == kind) (kind == 1 ? unlink(s.path) : rmdir(s.path));
  for (auto& c : gChildren)
    if (c > 0) kill(c, sig);
  // The signal is blocked while its handler runs, so the raised one takes effect on return. The
  // parent process then sees a death by that signal, not an ordinary exit.
  signal(sig, SIG_DFL);
  raise(sig);
}

// "a/b.v" gives "a", "b.v" gives "." and "/b.v" gives "/".
std::string folderOf(const std::string& name) {
  const auto slash = name.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
}

std::string baseOf(const std::string& name) {
  const auto slash = name.find_last_of('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string sysError(const std::string& what, int e) { return what + ": " + std::strerror(e); }

}  // namespace

void installSignalCleanup() {
  static bool done = false;
  if (done) return;
  done = true;
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  // A second handled signal waits until the cleanup of the first has finished.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&sa.sa_mask, sig);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler != SIG_IGN) sigaction(sig, &sa, nullptr);  // nohup stays nohup
  }
  signal(SIGPIPE, SIG_DFL);
}

void registerChild(pid_t pid) {
  Blocked b;
  for (auto& c : gChildren)
    if (c == 0) {
      c = pid;
      return;
    }
}

// To be called once the child has been waited for: the system may then give its number to another
// process, which the handler would signal.
void forgetChild(pid_t pid) {
  Blocked b;
  for (auto& c : gChildren)
    if (c == pid) c = 0;
}

// A forked process inherits a copy of the table, and its handler would otherwise signal its
// siblings.
void forgetAllChildren() {
  Blocked b;
  for (auto& c : gChildren) c = 0;
}

std::string writeStagedText(const std::string& staged, const std::string& text) {
  // O_EXCL makes an existing name an error instead of overwriting it. The mode is narrowed by the
  // umask, so a new output gets ordinary permissions although its staging folder is private.
  const int fd = open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return sysError("cannot create file", errno);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk. The code is saved
      // before close can change it.
      const int e = n < 0 ? errno : ENOSPC;
      close(fd);
      return sysError("cannot write file", e);
    }
    done += std::size_t(n);
  }
  if (close(fd) != 0) return sysError("cannot write file", errno);
  return "";
}

Staging::~Staging() { release(); }

// Removal errors are ignored, since committed files have already left their staged names. The
// lists end up empty, so the destructor has nothing to do after a successful commit.
void Staging::release() {
  for (const auto& e : entries_) {
    std::error_code ec;
    std::filesystem::remove(e.staged, ec);
    forget(e.staged);
  }
  for (const auto& f : folders_) {
    std::error_code ec;
    std::filesystem::remove_all(f.privateDir, ec);  // and whatever a writer left there
    forget(f.privateDir);
  }
  entries_.clear();
  folders_.clear();
}

std::string Staging::add(const std::string& finalName, bool keepBackup, std::string& why) {
  const std::string dir = folderOf(finalName);
  const Folder* folder = nullptr;
  // Folders are matched by their text: "out" and "./out" get a private folder each.
  for (const auto& f : folders_)
    if (f.dir == dir) folder = &f;
  if (folder == nullptr) {
    // mkdtemp writes the chosen name into this same buffer, so templ is the real folder from here
    // on.
    std::string templ = dir + "/.nuk-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) {
      why = sysError("cannot create a file in the output folder", errno);
      return "";
    }
    remember(templ, 2);
    folders_.push_back({dir, templ});
    folder = &folders_.back();
  }
  const std::string staged = folder->privateDir + "/" + baseOf(finalName);
  remember(staged, 1);
  entries_.push_back({finalName, staged, dir, keepBackup});
  return staged;
}

bool Staging::syncFile(int fd) noexcept {
  syncs_.fetch_add(1);
  return fsync(fd) == 0;
}

// Works one folder at a time, so a failure in the second folder leaves the first one's files in
// place. What was not renamed stays staged until the destructor removes it.
std::string Staging::commit(std::string& failedName) {
  for (const auto& f : folders_) {
    const int dfd = open(f.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
      failedName = f.dir;
      return sysError("cannot open the output folder", errno);
    }
    while (flock(dfd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // A signal now would end the program between two renames and leave a pair of two runs:
    // it waits until this folder's files are in place.
    const Blocked hold;
    std::string why;
    for (const auto& e : entries_) {
      if (e.folder != f.dir || !why.empty()) continue;
      failedName = e.finalName;
      const int fd = open(e.staged.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        why = sysError("cannot write file", errno);
        break;
      }
      struct stat old {};
      // lstat does not follow a link: a symbolic link under the final name is itself replaced and
      // its target stays untouched.
      const bool replaced = lstat(e.finalName.c_str(), &old) == 0;
      if (replaced && S_ISDIR(old.st_mode))
        why = "is a folder";
      else if ((replaced && S_ISREG(old.st_mode) && fchmod(fd, old.st_mode & 07777) != 0) ||
               ((replaced || syncAll_) && !syncFile(fd)))
        why = sysError("cannot write file", errno);
      close(fd);
      if (!why.empty()) break;
      const std::string backup = e.finalName + "%";
      if (replaced && e.keepBackup && std::rename(e.finalName.c_str(), backup.c_str()) != 0) {
        why = sysError("cannot keep the old file as " + backup, errno);
        break;
      }
      if (std::rename(e.staged.c_str(), e.finalName.c_str()) != 0) {
        why = sysError("cannot write file", errno);
        // The new file did not arrive, so the old one gets its name back.
        if (replaced && e.keepBackup) std::rename(backup.c_str(), e.finalName.c_str());
        break;
      }
      forget(e.staged);
    }
    // Runs after a failure too, because earlier files of this folder may already have been
    // renamed.
    fsync(dfd);
    flock(dfd, LOCK_UN);
    close(dfd);
    if (!why.empty()) return why;
  }
  release();
  return "";
}

}  // namespace nukcmd
