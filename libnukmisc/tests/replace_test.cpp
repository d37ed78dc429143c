// SPDX-License-Identifier: LGPL-2.1-or-later
#include "nuk/replace.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>

#include "nuk/fsfixture.hpp"

namespace {

using Mode = nuk::ReplaceFile::Mode;
using Error = nuk::ReplaceFile::Error;
using nuk::test::FileSizeLimit;
using nuk::test::get;
using nuk::test::NoFreeDescriptor;
using nuk::test::TempDir;
// Gives the type of the name itself: the tests expect S_IFLNK for a link, without following it,
// and 0 where nothing has that name.
constexpr auto kind = nuk::test::fileKind;

// ASSERT_TRUE returns from the function it stands in, so this must be void. A failure ends the
// helper but not the calling test, which goes on with the failure recorded.
void put(const std::string& path, const std::string& text) {
  ASSERT_TRUE(nuk::test::put(path, text)) << path;
}

// readlink adds no terminating NUL, so the string is built from the returned length. A name that
// is no link gives an empty string, which differs from the target the tests expect.
std::string linkTarget(const std::string& path) {
  char buf[4096];
  const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// The three texts differ, so reading a name tells which of the files ended up there.
constexpr const char* kOld = "old content\n";
constexpr const char* kOlder = "older backup\n";
constexpr const char* kNew = "new content\n";

TEST(ReplaceFile, RefusesMissingName) {
  for (const char* name : {static_cast<const char*>(nullptr), ""}) {
    nuk::ReplaceFile out(name, Mode::backup);
    EXPECT_FALSE(out);
    EXPECT_EQ(out.error(), Error::badArgument);
    // A refused object can still be used: commit() reports false and release() gives null.
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(out.release(), nullptr);
  }
}

// What the folder holds after a successful write, for each kind of name, in both modes.
TEST(ReplaceFile, CommitReplacesRegularFilesAndLinks) {
  struct Case {
    const char* what;
    Mode mode;
    bool old, older, link;
  };
  const Case cases[] = {
      {"backup, no old file", Mode::backup, false, false, false},
      {"backup, old file", Mode::backup, true, false, false},
      {"backup, old file and older backup", Mode::backup, true, true, false},
      {"backup, link", Mode::backup, true, false, true},
      {"temporary, no old file", Mode::temporary, false, false, false},
      {"temporary, old file", Mode::temporary, true, false, false},
      {"temporary, old file and a name%", Mode::temporary, true, true, false},
      {"temporary, link", Mode::temporary, true, false, true},
      {"backup on commit, no old file", Mode::backupOnCommit, false, false, false},
      {"backup on commit, old file", Mode::backupOnCommit, true, false, false},
      {"backup on commit, old file and older backup", Mode::backupOnCommit, true, true, false},
      {"backup on commit, link", Mode::backupOnCommit, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string name = dir / "f.img";
    const std::string backup = name + "%";
    const std::string target = dir / "target";
    // Holds each name the folder must contain at the end. Comparing the whole listing also catches
    // a leftover temporary file.
    std::set<std::string> expect = {"f.img"};
    if (c.link) {
      put(target, kOld);
      // The target is relative, so it resolves in the link's own folder, and the backup check
      // below can compare the bare text "target".
      ASSERT_EQ(symlink("target", name.c_str()), 0);
      expect.insert("target");
    } else if (c.old) {
      put(name, kOld);
    }
    if (c.older) {
      put(backup, kOlder);
      expect.insert("f.img%");
    }
    const bool backs = c.mode != Mode::temporary;
    // The link cases set old as well, since there the link itself is what moves to the backup
    // name.
    if (backs && c.old) expect.insert("f.img%");

    nuk::ReplaceFile out(name.c_str(), c.mode);
    ASSERT_TRUE(out) << static_cast<int>(out.error());
    // Mode::backup moves the old file aside in the constructor. With backupOnCommit nothing has
    // moved at this point, so backedUp() is still false.
    EXPECT_EQ(out.backedUp(), c.mode == Mode::backup && c.old);
    EXPECT_FALSE(out.inPlace());
    ASSERT_GT(std::fputs(kNew, out.get()), 0);
    if (c.mode == Mode::backupOnCommit && c.old) {
      // Until the commit the old file keeps its name and no backup is made.
      EXPECT_EQ(get(name), kOld);
      if (!c.older) EXPECT_EQ(kind(backup), 0);
    }
    ASSERT_TRUE(out.commit());
    EXPECT_FALSE(out);

    EXPECT_EQ(dir.names(), expect);
    EXPECT_EQ(kind(name), S_IFREG);
    EXPECT_EQ(get(name), kNew);
    if (c.link) {
      EXPECT_EQ(get(target), kOld);  // the link's target is never touched
      // The backup must be the link, with its text intact, and not a copy of the file it leads to.
      if (backs) EXPECT_EQ(linkTarget(backup), "target");
    } else if (backs && c.old) {
      EXPECT_EQ(get(backup), kOld);
    } else if (c.older) {
      EXPECT_EQ(get(backup), kOlder);  // temporary mode leaves name% alone
    }
  }
}

// The new file gets the old one's read, write and execute bits, never its set-ID bits, in
// every mode: a private study stays private.
TEST(ReplaceFile, EveryModeKeepsPermissionBits) {
  for (const Mode mode : {Mode::temporary, Mode::backup, Mode::backupOnCommit})
    for (const mode_t bits : {mode_t{0600}, mode_t{0640}, mode_t{04755}}) {
      SCOPED_TRACE(static_cast<int>(mode));
      SCOPED_TRACE(bits);
      TempDir dir;
      ASSERT_TRUE(dir.ok());
      const std::string name = dir / "f.ift";
      put(name, kOld);
      ASSERT_EQ(chmod(name.c_str(), bits), 0);
      nuk::ReplaceFile out(name.c_str(), mode);
      ASSERT_TRUE(out);
      std::fputs(kNew, out.get());
      ASSERT_TRUE(out.commit());
      struct stat st {};
      ASSERT_EQ(stat(name.c_str(), &st), 0);
      // The mask 07777 keeps the set-ID bits in view: 04755 must come out as 0755, and a bit
      // carried over would make the comparison fail.
      EXPECT_EQ(st.st_mode & 07777, bits & 0777);
      EXPECT_EQ(get(name), kNew);
    }
}

// The rename of temporary mode needs only the folder: a write-protected file must still be
// refused, as opening it for writing would be. Root may write anything, so the check runs as
// an ordinary user in a child process.
TEST(ReplaceFile, TemporaryRefusesAFileTheWriterMayNotWrite) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string name = dir / "f.ift";
  const std::string link = dir / "link.ift";
  put(name, kOld);
  ASSERT_EQ(chmod(name.c_str(), 0444), 0);
  ASSERT_EQ(symlink("f.ift", link.c_str()), 0);
  // Dropping root cannot be undone in the same process, hence the child. Its assertion results
  // would not reach the parent, so the outcome travels in the exit status: 0 for success, 1 for
  // failure, 3 for a skip. _exit runs no exit handlers and does not flush stdio buffers inherited
  // from the parent.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const uid_t nobody = 65534;
    // The folder and the file are given to the ordinary user first, so that the mode 0444 is what
    // stands in the way and not the folder. setgid must come before setuid, because without root
    // the group can no longer be changed.
    if (geteuid() == 0 &&
        (chown(dir.str().c_str(), nobody, nobody) != 0 ||
         chown(name.c_str(), nobody, nobody) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
      _exit(3);
    if (access(dir.str().c_str(), W_OK | X_OK) != 0) _exit(3);  // the folder is out of reach
    int failures = 0;
    // The link leads to the same read-only file, so both paths must be refused with Error::open,
    // although a rename onto either name would succeed.
    for (const std::string& path : {name, link}) {
      nuk::ReplaceFile out(path.c_str(), Mode::temporary);
      if (out || out.error() != Error::open) ++failures;
    }
    const bool untouched = get(name) == kOld && kind(link) == S_IFLNK &&
                           dir.names() == std::set<std::string>{"f.ift", "link.ift"};
    _exit(failures == 0 && untouched ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The exit status has a meaning just for a child that exited; one killed by a signal fails here.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no ordinary user can reach the folder";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ReplaceFile, ReleaseHandsOverAReadableStream) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string name = dir / "f.img";
  put(name, kOld);
  put(name + "%", kOlder);
  std::FILE* fp = nullptr;
  {
    nuk::ReplaceFile out(name.c_str(), Mode::backup, true);
    ASSERT_TRUE(out);
    std::fputs(kNew, out.get());
    // The new file and the backup stay in place from here on. The stream now belongs to the
    // caller, who has to close it.
    fp = out.release();
    ASSERT_NE(fp, nullptr);
  }  // the object going does not touch what was handed over
  // C requires a positioning call between writing and reading on one update stream; this one also
  // goes back to the start of the text.
  std::rewind(fp);
  char buf[32] = {};
  ASSERT_NE(std::fgets(buf, sizeof buf, fp), nullptr);
  EXPECT_STREQ(buf, kNew);
  ASSERT_EQ(std::fclose(fp), 0);
  EXPECT_EQ(get(name), kNew);
  EXPECT_EQ(get(name + "%"), kOld);
  EXPECT_EQ(dir.names(), (std::set<std::string>{"f.img", "f.img%"}));
}

TEST(ReplaceFile, TemporaryModeCannotBeHandedOver) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string name = dir / "f.ift";
  put(name, kOld);
  nuk::ReplaceFile out(name.c_str(), Mode::temporary);
  ASSERT_TRUE(out);
  // In this mode the new text gets its name at the commit, which a hand-over would skip. The
  // refusal also undoes the write: the folder holds just the old file while the object still
  // exists.
  EXPECT_EQ(out.release(), nullptr);
  EXPECT_EQ(out.error(), Error::badArgument);
  EXPECT_EQ(get(name), kOld);
  EXPECT_EQ(dir.names(), std::set<std::string>{"f.ift"});
}

// Every way a write can fail leaves the names as they were: the old file under its name, the
// older backup under name%, nothing else in the folder.
TEST(ReplaceFile, EveryFailureRestoresWhatWasThere) {
  enum class How { abort, scopeEnd, writeFails, closeFails, releaseFails, openFails };
  struct Case {
    const char* what;
    How how;
  };
  const Case failures[] = {
      {"abort", How::abort},
      {"object goes uncommitted", How::scopeEnd},
      {"a write fails (full disk)", How::writeFails},
      {"the closing flush fails (full disk)", How::closeFails},
      {"the flush before the hand-over fails", How::releaseFails},
      {"the new file cannot be opened", How::openFails},
  };
  struct Start {
    const char* what;
    bool old, older;
  };
  const Start starts[] = {
      {"no old file", false, false},
      {"old file", true, false},
      {"old file and older backup", true, true},
  };
  for (const Mode mode : {Mode::backup, Mode::temporary, Mode::backupOnCommit}) {
    for (const Case& f : failures) {
      // A flush that fails at the hand-over is tried in backup mode alone; temporary mode refuses
      // release() with badArgument, as the test above shows.
      if (mode != Mode::backup && f.how == How::releaseFails) continue;
      for (const Start& s : starts) {
        SCOPED_TRACE(std::string(mode == Mode::backup      ? "backup: "
                                 : mode == Mode::temporary ? "temporary: "
                                                           : "backup on commit: ") +
                     f.what + ", " + s.what);
        TempDir dir;
        ASSERT_TRUE(dir.ok());
        const std::string name = dir / "f.img";
        const std::string backup = name + "%";
        if (s.old) put(name, kOld);
        if (s.older) put(backup, kOlder);
        // Taken after the setup and before the object exists, so any additional or missing name
        // after the failure shows up.
        const auto before = dir.names();
        struct stat oldStat {};
        if (s.old) ASSERT_EQ(stat(name.c_str(), &oldStat), 0);

        // Each case has its own block, so the object is destroyed, and its undoing finished,
        // before the checks after the switch.
        switch (f.how) {
          case How::abort: {
            nuk::ReplaceFile out(name.c_str(), mode);
            ASSERT_TRUE(out);
            std::fputs(kNew, out.get());
            out.abort();
            EXPECT_FALSE(out);
            break;
          }
          // Neither commit() nor abort() is called: the destructor at the end of the block has to
          // put the names back.
          case How::scopeEnd: {
            nuk::ReplaceFile out(name.c_str(), mode, true);
            ASSERT_TRUE(out);
            std::fputs(kNew, out.get());
            break;
          }
          case How::writeFails: {
            nuk::ReplaceFile out(name.c_str(), mode);
            ASSERT_TRUE(out);
            // Set after the constructor, so opening and moving the old file are not affected. The
            // 100000 bytes pass both the limit of 1000 and a usual stdio buffer, so fwrite itself
            // comes up short, and commit() must then refuse a stream that has already failed.
            FileSizeLimit limit(1000);
            ASSERT_TRUE(limit.ok());
            const std::string big(100000, 'x');
            EXPECT_LT(std::fwrite(big.data(), 1, big.size(), out.get()), big.size());
            EXPECT_FALSE(out.commit());
            EXPECT_EQ(out.error(), Error::write);
            break;
          }
          case How::closeFails:
          case How::releaseFails: {
            nuk::ReplaceFile out(name.c_str(), mode, true);
            ASSERT_TRUE(out);
            // The new text has 12 bytes and the limit is 4, so it fits the buffer but not the
            // file. The error appears first when commit() or release() flushes.
            FileSizeLimit limit(4);
            ASSERT_TRUE(limit.ok());
            ASSERT_GT(std::fputs(kNew, out.get()), 0);  // buffered: fails when flushed
            if (f.how == How::closeFails)
              EXPECT_FALSE(out.commit());
            else
              EXPECT_EQ(out.release(), nullptr);
            EXPECT_EQ(out.error(), Error::write);
            // EFBIG is the system's error for writing past the file size limit; the undoing that
            // follows must not replace it with an error of its own.
            EXPECT_EQ(out.sysError(), EFBIG);
            break;
          }
          case How::openFails: {
            // Must come before the ReplaceFile, whose constructor has to find no descriptor left.
            NoFreeDescriptor noFd;
            ASSERT_TRUE(noFd.ok());
            nuk::ReplaceFile out(name.c_str(), mode);
            EXPECT_FALSE(out);
            // Keeping an older backup aside needs a descriptor too.
            EXPECT_EQ(out.error(), mode == Mode::backup && s.older ? Error::backup : Error::open);
            EXPECT_EQ(out.sysError(), EMFILE);
            break;
          }
        }
        EXPECT_EQ(dir.names(), before);
        if (s.old) {
          EXPECT_EQ(get(name), kOld);
          struct stat now {};
          ASSERT_EQ(stat(name.c_str(), &now), 0);
          EXPECT_EQ(now.st_ino, oldStat.st_ino);  // the same file, not a copy
        }
        if (s.older) EXPECT_EQ(get(backup), kOlder);
      }
    }
  }
}

// rename() would move a whole directory to the backup name without an error, so the type has to be
// checked. The file inside shows that the directory was left alone.
TEST(ReplaceFile, RefusesADirectory) {
  for (const Mode mode : {Mode::backup, Mode::temporary}) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string name = dir / "d";
    ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
    put(name + "/inside", kOld);
    nuk::ReplaceFile out(name.c_str(), mode);
    EXPECT_FALSE(out);
    EXPECT_EQ(out.error(), Error::directory);
    EXPECT_EQ(kind(name), S_IFDIR);
    EXPECT_EQ(get(name + "/inside"), kOld);
    EXPECT_EQ(dir.names(), std::set<std::string>{"d"});
  }
}

// Name and backup name that lead to one file: moving one onto the other would lose it.
TEST(ReplaceFile, RefusesWhenNameAndBackupAreOneFile) {
  struct Case {
    const char* what;
    std::function<void(const std::string&, const std::string&)> make;
  };
  // In the hard link case rename() reports success and does nothing, as both names are one file,
  // so opening the name for writing would then destroy the old content. Where the name links to
  // the backup, moving the link onto its target would remove the data and leave a link that leads
  // to itself.
  const Case cases[] = {
      {"hard link",
       [](const std::string& n, const std::string& b) {
         put(n, kOld);
         ASSERT_EQ(link(n.c_str(), b.c_str()), 0);
       }},
      {"backup links to the name",
       [](const std::string& n, const std::string& b) {
         put(n, kOld);
         ASSERT_EQ(symlink(n.c_str(), b.c_str()), 0);
       }},
      {"name links to the backup",
       [](const std::string& n, const std::string& b) {
         put(b, kOld);
         ASSERT_EQ(symlink(b.c_str(), n.c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string name = dir / "f.img";
    const std::string backup = name + "%";
    c.make(name, backup);
    // The types are recorded first, so that a link turned into a file, or the reverse, is noticed
    // even if the content still reads the same.
    const mode_t k1 = kind(name), k2 = kind(backup);
    nuk::ReplaceFile out(name.c_str(), Mode::backup);
    EXPECT_FALSE(out);
    EXPECT_EQ(out.error(), Error::sameFile);
    EXPECT_EQ(kind(name), k1);
    EXPECT_EQ(kind(backup), k2);
    EXPECT_EQ(get(name), kOld);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"f.img", "f.img%"}));
  }
}

// A backup name that is no regular file or link is never replaced.
TEST(ReplaceFile, RefusesABackupNameThatIsSpecial) {
  // The two kinds differ in what a plain rename would do: it fails on a directory but silently
  // replaces a FIFO, so the FIFO case needs a check of the type.
  for (const bool fifo : {true, false}) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string name = dir / "f.img";
    const std::string backup = name + "%";
    put(name, kOld);
    ASSERT_EQ(fifo ? mkfifo(backup.c_str(), 0600) : mkdir(backup.c_str(), 0700), 0);
    nuk::ReplaceFile out(name.c_str(), Mode::backup);
    EXPECT_FALSE(out);
    EXPECT_EQ(out.error(), Error::backup);
    EXPECT_EQ(get(name), kOld);
    EXPECT_EQ(kind(backup), fifo ? S_IFIFO : S_IFDIR);
  }
}

// A FIFO is written in place: never renamed, removed or replaced, in either mode, whether the
// write is committed or abandoned. The reader is opened first, so the writer does not wait.
TEST(ReplaceFile, WritesAFifoInPlace) {
  for (const Mode mode : {Mode::backup, Mode::temporary}) {
    for (const bool commit : {true, false}) {
      TempDir dir;
      ASSERT_TRUE(dir.ok());
      const std::string name = dir / "pipe";
      ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
      // With O_NONBLOCK the read end opens at once even though there is no writer yet.
      const int reader = open(name.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(reader, 0);
      {
        nuk::ReplaceFile out(name.c_str(), mode);
        ASSERT_TRUE(out);
        EXPECT_TRUE(out.inPlace());
        EXPECT_FALSE(out.backedUp());
        std::fputs(kNew, out.get());
        if (commit) {
          EXPECT_TRUE(out.commit());
        } else {
          // Pushes the text into the pipe before the abort. What has gone into a FIFO cannot be
          // taken back, so the reader gets the 12 bytes in both cases.
          std::fflush(out.get());
          out.abort();
        }
      }
      char buf[64] = {};
      // The object is gone by now. One byte of the buffer is left out so that the text stays
      // terminated for the comparison.
      const ssize_t n = read(reader, buf, sizeof buf - 1);
      close(reader);
      EXPECT_EQ(n, static_cast<ssize_t>(std::strlen(kNew)));
      EXPECT_STREQ(buf, kNew);
      EXPECT_EQ(kind(name), S_IFIFO);
      EXPECT_EQ(dir.names(), std::set<std::string>{"pipe"});
    }
  }
}

// Private device nodes (the null and the full device, made in the test's own folder, never
// the system's): written in place; the full one fails at the flush and is left where it is.
TEST(ReplaceFile, WritesADeviceInPlace) {
  struct Case {
    const char* what;
    unsigned minorNr;
    bool full;
  };
  const Case cases[] = {{"null device", 3, false}, {"full device", 7, true}};
  for (const Mode mode : {Mode::backup, Mode::temporary}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      TempDir dir;
      ASSERT_TRUE(dir.ok());
      const std::string name = dir / "dev";
      // Making a device node needs privileges that an ordinary user lacks, so the test is skipped
      // there.
      if (mknod(name.c_str(), S_IFCHR | 0600, makedev(1, c.minorNr)) != 0)
        GTEST_SKIP() << "no device nodes here";
      // On a file system mounted without device support mknod can succeed while opening the node
      // fails; the probe tells this apart from a refusal by ReplaceFile.
      const int probe = open(name.c_str(), O_WRONLY);
      if (probe < 0) GTEST_SKIP() << "device nodes do not open here";
      close(probe);
      nuk::ReplaceFile out(name.c_str(), mode, true);
      ASSERT_TRUE(out);
      EXPECT_TRUE(out.inPlace());
      std::fputs(kNew, out.get());
      // The full device takes the text into the stdio buffer without complaint and fails when it
      // is flushed, so commit() is the first call to see the error.
      EXPECT_EQ(out.commit(), !c.full);
      if (c.full) EXPECT_EQ(out.error(), Error::write);
      EXPECT_EQ(kind(name), S_IFCHR);
      EXPECT_EQ(dir.names(), std::set<std::string>{"dev"});
    }
  }
}

// A file that another process put at the name meanwhile is not this call's to remove, and
// the backup is then not moved over it.
TEST(ReplaceFile, RemovesOnlyTheFileItCreated) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string name = dir / "f.img";
  put(name, kOld);
  {
    nuk::ReplaceFile out(name.c_str(), Mode::backup);
    ASSERT_TRUE(out);
    put(dir / "other", "someone else's\n");
    // The name now leads to a file other than the one the object created, while the object's
    // stream still writes to its own. The destructor at the end of the block has to notice this:
    // it leaves the new file alone and the old content stays under the backup name.
    ASSERT_EQ(std::rename((dir / "other").c_str(), name.c_str()), 0);
  }
  EXPECT_EQ(get(name), "someone else's\n");
  EXPECT_EQ(get(name + "%"), kOld);
}

TEST(ReplaceFile, MovedObjectOwnsTheWrite) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string name = dir / "f.img";
  put(name, kOld);
  nuk::ReplaceFile a(name.c_str(), Mode::backup);
  ASSERT_TRUE(a);
  nuk::ReplaceFile b(std::move(a));
  // The move must empty the source. If both objects held the write, the abort() of a below would
  // undo what b is about to commit.
  EXPECT_FALSE(a);
  ASSERT_TRUE(b);
  std::fputs(kNew, b.get());
  a.abort();  // the moved-from object holds nothing to undo
  ASSERT_TRUE(b.commit());
  EXPECT_EQ(get(name), kNew);
  EXPECT_EQ(get(name + "%"), kOld);
}

}  // namespace
