// SPDX-License-Identifier: LGPL-2.1-or-later
// One way for every writer to replace a file without losing the one it replaces.
//
// The decision is taken on the name itself (lstat), never on what a symbolic link points to:
// - no file of that name: a new file is created (exclusively, so the call knows it made it);
// - a regular file or a symbolic link: replaced (how depends on the mode below); a link's
//   target is never opened, changed or removed;
// - a directory: refused (Error::directory), nothing is touched;
// - a device, FIFO or other non-regular file: opened and written in place, never renamed,
//   removed or replaced (as root, /dev/null is never moved aside); a failure leaves whatever
//   the device took.
//
// Three modes:
// - Mode::backup: the old file (or link) is moved to name + "%" before the new file is
//   created, replacing an older backup; a regular old file's read, write and execute bits go
//   to the new file (a private file stays private). Refused (Error::sameFile) when name and backup
//   name lead to the same file (hard links, a link from one to the other), and (Error::backup) when
//   the backup name is a directory, device, FIFO or socket, or the move fails; nothing is
//   touched then. The older backup is kept aside under a temporary name until the new file is
//   committed or released, so that a failure restores it too.
// - Mode::temporary: no backup; the new content goes to a temporary file in the same folder
//   (given the old file's read, write and execute bits) which replaces the name by rename after a
//   checked flush, fsync and close. Until then the old file is untouched. The new file belongs
//   to the writer (owner, group), and other hard links of the old file keep the old content.
//   A folder that the writer may not create files in is refused (Error::open), also when the
//   old file itself is writable; so is an old file (or a link's target) that the writer may
//   not write, as opening it for writing would be.
// - Mode::backupOnCommit: as Mode::temporary, and at the commit, the moment the new file is
//   complete, the old file (or link) is moved to name + "%" (replacing an older backup) just
//   before the rename: a write cut short by a signal or a full disk leaves the old file under
//   its name and no backup moved. The backup name is checked as in Mode::backup when the
//   stream is opened (Error::sameFile, Error::backup) and again at the commit.
//
// Failure after the old file was moved aside (the writer aborts, a write, flush or close
// fails, the object goes out of scope uncommitted): the new file is removed, but only while
// the name still leads to the file this call created, and the backup is moved back (the older
// backup too), so the failed call leaves the names as they were. In temporary mode only the
// temporary file is removed.
//
// Usage, write then commit (the destructor aborts):
//   nuk::ReplaceFile out(name, nuk::ReplaceFile::Mode::temporary);
//   if (!out) return kCannotCreate;
//   if (std::fputs(text, out.get()) < 0) return kWriteFailed;  // old file untouched
//   if (!out.commit()) return kWriteFailed;
// Usage, hand the stream to the caller once the header is written:
//   nuk::ReplaceFile out(name, nuk::ReplaceFile::Mode::backup, true);  // "wb+"
//   if (!out) return nullptr;
//   if (writeHeader(out.get()) != 0) return nullptr;  // new file removed, backup restored
//   return out.release();  // flushed and checked; null (rolled back) if that fails
// After release() the caller owns the stream and the new file; the backup stays.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "nuk/memory.hpp"

namespace nuk {

class ReplaceFile {
 public:
  enum class Mode { backup, temporary, backupOnCommit };
  enum class Error {
    none,
    badArgument,  // null or empty name
    noMemory,     // no room for the derived names
    directory,    // the name is a directory
    sameFile,     // name and backup name lead to the same file
    backup,       // the backup name cannot take the old file, or the move failed
    open,         // the new (or temporary) file cannot be created, or the special file opened
    write,        // a flush, sync, close or the final rename failed
  };

  ReplaceFile() noexcept = default;

  // Opens the stream for writing ("wb") or, with readWrite, for reading and writing ("wb+").
  ReplaceFile(const char* name, Mode mode, bool readWrite = false) noexcept {
    open(name, mode, readWrite);
  }

  ~ReplaceFile() { abort(); }

  ReplaceFile(const ReplaceFile&) = delete;
  ReplaceFile& operator=(const ReplaceFile&) = delete;
  ReplaceFile(ReplaceFile&& o) noexcept { take(o); }
  ReplaceFile& operator=(ReplaceFile&& o) noexcept {
    if (this != &o) {
      abort();
      take(o);
    }
    return *this;
  }

  explicit operator bool() const noexcept { return fp_ != nullptr; }
  std::FILE* get() const noexcept { return fp_; }
  Error error() const noexcept { return error_; }
  // errno of the failing system call (0 when none failed).
  int sysError() const noexcept { return errno_; }
  // The old file or link was moved to backupName() (backup mode).
  bool backedUp() const noexcept { return movedAside_; }
  const char* backupName() const noexcept { return backup_.get(); }
  // The name is a device, FIFO or other special file written in place.
  bool inPlace() const noexcept { return inPlace_; }

  // Ends the write: checked flush and close (temporary mode: also fsync and the rename over
  // the name). True on success; on failure everything is rolled back as for abort(). The
  // object is empty afterwards.
  bool commit() noexcept {
    if (fp_ == nullptr) return false;
    if (!finishData(true)) {
      abort();
      return false;
    }
    const int closed = std::fclose(fp_);
    fp_ = nullptr;
    if (closed != 0) {
      fail(Error::write);
      rollback();
      return false;
    }
    if (mode_ == Mode::temporary && !inPlace_ && std::rename(temp_.get(), name_.get()) != 0) {
      fail(Error::write);
      rollback();
      return false;
    }
    if (mode_ == Mode::backupOnCommit && !inPlace_ && !swapIntoPlace()) {
      rollback();
      return false;
    }
    dropStash();
    clear();
    return true;
  }

  // Hands the open stream to the caller after a checked flush; the new file stays and so does
  // the backup. Null (everything rolled back) if the flush fails or nothing is open. Backup
  // mode only: a temporary file must be committed.
  std::FILE* release() noexcept {
    if (fp_ == nullptr) return nullptr;
    if (mode_ != Mode::backup && !inPlace_) {
      refuse(Error::badArgument);
      abort();
      return nullptr;
    }
    if (!finishData(false)) {
      abort();
      return nullptr;
    }
    std::FILE* out = fp_;
    fp_ = nullptr;
    dropStash();
    clear();
    return out;
  }

  // Gives up: closes the stream, removes the file this call created and puts back what was
  // moved aside. Nothing happens when nothing is open.
  void abort() noexcept {
    if (fp_ == nullptr) return;
    std::fclose(fp_);
    fp_ = nullptr;
    rollback();
  }

 private:
  static constexpr int kTempTries = 64;

  std::FILE* fp_ = nullptr;
  Mode mode_ = Mode::backup;
  Error error_ = Error::none;
  int errno_ = 0;
  bool movedAside_ = false;
  bool inPlace_ = false;
  bool created_ = false;  // created_ file is identified by dev_/ino_
  dev_t dev_{};
  ino_t ino_{};
  CBuffer<char> name_;
  CBuffer<char> backup_;
  CBuffer<char> temp_;   // temporary mode: the temporary file
  CBuffer<char> stash_;  // backup mode: the older backup while the new file is not done

  void take(ReplaceFile& o) noexcept {
    fp_ = o.fp_;
    mode_ = o.mode_;
    error_ = o.error_;
    errno_ = o.errno_;
    movedAside_ = o.movedAside_;
    inPlace_ = o.inPlace_;
    created_ = o.created_;
    dev_ = o.dev_;
    ino_ = o.ino_;
    name_ = std::move(o.name_);
    backup_ = std::move(o.backup_);
    temp_ = std::move(o.temp_);
    stash_ = std::move(o.stash_);
    o.fp_ = nullptr;
    o.clear();
  }

  void clear() noexcept {
    movedAside_ = inPlace_ = created_ = false;
    name_.reset();
    backup_.reset();
    temp_.reset();
    stash_.reset();
  }

  // A failed system call (its errno kept), or a refusal without one.
  bool fail(Error e) noexcept {
    error_ = e;
    errno_ = errno;
    return false;
  }
  bool refuse(Error e) noexcept {
    error_ = e;
    errno_ = 0;
    return false;
  }

  static CBuffer<char> join(const char* a, std::size_t an, const char* b) noexcept {
    const std::size_t bn = std::strlen(b);
    auto out = mallocBuffer<char>(an + bn + 1);
    if (!out) return out;
    std::memcpy(out.get(), a, an);
    std::memcpy(out.get() + an, b, bn + 1);
    return out;
  }

  // A name in the folder of `path` that no file had: ".nuk" and six random characters; the
  // file is created exclusively (mode 0666 less the umask) and its descriptor returned.
  static int createUnique(const char* path, CBuffer<char>& out) noexcept {
    const char* slash = std::strrchr(path, '/');
    const std::size_t dirLen = slash != nullptr ? static_cast<std::size_t>(slash - path) + 1 : 0;
    out = join(path, dirLen, ".nukXXXXXX");
    if (!out) return -1;
    char* const x = out.get() + dirLen + 4;
    static std::atomic<unsigned> counter{0};
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < kTempTries; ++attempt) {
      timespec ts{};
      clock_gettime(CLOCK_REALTIME, &ts);
      std::uint64_t v =
          static_cast<std::uint64_t>(ts.tv_nsec) ^ (static_cast<std::uint64_t>(ts.tv_sec) << 20) ^
          (static_cast<std::uint64_t>(getpid()) << 32) ^
          (static_cast<std::uint64_t>(counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull);
      for (int i = 0; i < 6; ++i) {
        x[i] = kChars[v % 62];
        v /= 62;
      }
      const int fd = ::open(out.get(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
  }

  static bool sameFile(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  }

  static bool isSpecial(mode_t m) noexcept { return !S_ISREG(m) && !S_ISLNK(m) && !S_ISDIR(m); }

  // Wraps the descriptor in a stream; a file just created at `path` is remembered by its
  // identity, so that only that file is ever removed.
  bool attach(int fd, const char* path, bool readWrite, bool created) noexcept {
    if (created) {
      struct stat st {};
      if (fstat(fd, &st) != 0) {
        fail(Error::open);
        ::close(fd);
        std::remove(path);  // created exclusively a moment ago
        return false;
      }
      created_ = true;
      dev_ = st.st_dev;
      ino_ = st.st_ino;
    }
    fp_ = fdopen(fd, readWrite ? "w+b" : "wb");
    if (fp_ == nullptr) {
      fail(Error::open);
      ::close(fd);
      removeCreated(path);
      return false;
    }
    return true;
  }

  void open(const char* name, Mode mode, bool readWrite) noexcept {
    mode_ = mode;
    if (name == nullptr || *name == '\0') {
      refuse(Error::badArgument);
      return;
    }
    name_ = join(name, std::strlen(name), "");
    if (!name_) {
      refuse(Error::noMemory);
      return;
    }
    struct stat old {};
    bool exists = true;
    if (lstat(name, &old) != 0) {
      if (errno != ENOENT) {
        fail(Error::open);
        return clear();
      }
      exists = false;
    }
    if (exists && S_ISDIR(old.st_mode)) {
      refuse(Error::directory);
      return clear();
    }
    if (exists && isSpecial(old.st_mode)) {
      if (!openInPlace(readWrite)) clear();
      return;
    }
    bool ok;
    if (mode == Mode::backup)
      ok = openBackup(exists, old, readWrite);
    else if (mode == Mode::backupOnCommit)
      ok = (!exists || backupNameFits(old)) && openTemporary(exists, old, readWrite);
    else
      ok = openTemporary(exists, old, readWrite);
    if (!ok) clear();
  }

  // A special file is opened as it is: no creation, no truncation. A name that stopped being
  // special since the lstat is left alone.
  bool openInPlace(bool readWrite) noexcept {
    const int fd = ::open(name_.get(), (readWrite ? O_RDWR : O_WRONLY) | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail(Error::open);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !isSpecial(st.st_mode)) {
      refuse(Error::open);
      ::close(fd);
      return false;
    }
    inPlace_ = true;
    return attach(fd, name_.get(), readWrite, false);
  }

  bool openTemporary(bool exists, const struct stat& old, bool readWrite) noexcept {
    // A file the writer may not write (a write-protected one, or a link to one) is refused as
    // opening it for writing would be: the rename needs only the folder, and would replace it.
    if (exists && faccessat(AT_FDCWD, name_.get(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
      return fail(Error::open);
    const int fd = createUnique(name_.get(), temp_);
    if (fd < 0) return temp_ ? fail(Error::open) : refuse(Error::noMemory);
    if (!attach(fd, temp_.get(), readWrite, true)) return false;
    // The old file's permission bits, without set-user-ID, set-group-ID and sticky bits (the new
    // file belongs to the writer); a link's own bits mean nothing: the default stays.
    if (exists && S_ISREG(old.st_mode)) (void)fchmod(fileno(fp_), old.st_mode & 0777);
    return true;
  }

  // The backup name can take the old file: not the same file, not a folder or special file.
  bool backupNameFits(const struct stat& old) noexcept {
    if (!backup_) backup_ = join(name_.get(), std::strlen(name_.get()), "%");
    if (!backup_) return refuse(Error::noMemory);
    struct stat b {};
    if (lstat(backup_.get(), &b) != 0) return true;
    if (sameFile(old, b)) return refuse(Error::sameFile);
    struct stat t1 {
    }, t2{};
    if (stat(name_.get(), &t1) == 0 && stat(backup_.get(), &t2) == 0 && sameFile(t1, t2))
      return refuse(Error::sameFile);
    if (S_ISDIR(b.st_mode) || isSpecial(b.st_mode)) return refuse(Error::backup);
    return true;
  }

  // backupOnCommit: the old file to the backup name, the complete new one to the name. Should
  // the second rename fail, the old file goes back.
  bool swapIntoPlace() noexcept {
    struct stat old {};
    if (lstat(name_.get(), &old) == 0) {
      if (S_ISDIR(old.st_mode)) return refuse(Error::directory);
      if (!backupNameFits(old)) return false;
      if (std::rename(name_.get(), backup_.get()) != 0) return fail(Error::backup);
      if (std::rename(temp_.get(), name_.get()) != 0) {
        fail(Error::write);
        (void)std::rename(backup_.get(), name_.get());
        return false;
      }
      movedAside_ = true;
      return true;
    }
    if (errno != ENOENT) return fail(Error::write);
    return std::rename(temp_.get(), name_.get()) == 0 || fail(Error::write);
  }

  bool openBackup(bool exists, const struct stat& old, bool readWrite) noexcept {
    if (exists) {
      if (!backupNameFits(old)) return false;
      struct stat b {};
      if (lstat(backup_.get(), &b) == 0) {
        // The older backup waits under a temporary name until the new file is done.
        const int fd = createUnique(backup_.get(), stash_);
        if (fd < 0) return stash_ ? fail(Error::backup) : refuse(Error::noMemory);
        ::close(fd);
        if (std::rename(backup_.get(), stash_.get()) != 0) {
          fail(Error::backup);
          std::remove(stash_.get());
          stash_.reset();
          return false;
        }
      }
      if (std::rename(name_.get(), backup_.get()) != 0) {
        fail(Error::backup);
        restoreStash();
        return false;
      }
      movedAside_ = true;
    }
    const int fd =
        ::open(name_.get(),
               (readWrite ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
      fail(Error::open);
      restoreBackup();
      return false;
    }
    if (!attach(fd, name_.get(), readWrite, true)) {
      restoreBackup();
      return false;
    }
    if (exists && S_ISREG(old.st_mode)) (void)fchmod(fd, old.st_mode & 0777);
    return true;
  }

  // Flush (and, before a commit of a regular file, fsync) with the result checked.
  bool finishData(bool sync) noexcept {
    if (std::fflush(fp_) != 0 || std::ferror(fp_)) return fail(Error::write);
    if (sync && !inPlace_ && fsync(fileno(fp_)) != 0 && errno != EINVAL && errno != ENOTSUP)
      return fail(Error::write);
    return true;
  }

  // Removes `path` only while it still is the file this call created.
  void removeCreated(const char* path) noexcept {
    struct stat st {};
    if (created_ && lstat(path, &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_)
      std::remove(path);
  }

  void restoreStash() noexcept {
    if (!stash_) return;
    struct stat st {};
    if (lstat(backup_.get(), &st) != 0 && errno == ENOENT)
      (void)std::rename(stash_.get(), backup_.get());
    stash_.reset();
  }

  // Puts the old file back where the name is free again, then the older backup.
  void restoreBackup() noexcept {
    if (movedAside_) {
      struct stat st {};
      if (lstat(name_.get(), &st) != 0 && errno == ENOENT &&
          std::rename(backup_.get(), name_.get()) == 0)
        movedAside_ = false;
    }
    if (!movedAside_) restoreStash();
  }

  void dropStash() noexcept {
    if (stash_) std::remove(stash_.get());
    stash_.reset();
  }

  // The stream is closed; undo what open() did.
  void rollback() noexcept {
    if (mode_ != Mode::backup) {
      if (temp_) removeCreated(temp_.get());
    } else if (!inPlace_) {
      removeCreated(name_.get());
      restoreBackup();
    }
    clear();
  }
};

}  // namespace nuk
