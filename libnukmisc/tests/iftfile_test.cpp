// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmisc/iftfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "iftfile.hpp"
#include "libnukmisc/ift.h"
#include "nuk/fsfixture.hpp"
#include "nuk/testutil.hpp"

namespace {

using nuk::test::CaptureStdout;
using nuk::test::TempPath;

// The text iftSetStatus gives for a code, so that tests check codes, not wording.
std::string statusText(int code) {
  IFT t;
  iftInit(&t);
  iftSetStatus(&t, code);
  // The return type copies the text. The record got no items, so there is nothing to free.
  return t.status;
}

void writeFile(const TempPath& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // A fatal assertion leaves only this helper; the calling test carries on and fails again at its
  // own checks.
  ASSERT_NE(f, nullptr);
  if (!bytes.empty()) ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  ASSERT_EQ(std::fclose(f), 0);
}

std::string fileText(const TempPath& path) {
  const auto b = nuk::test::slurp(path.str());
  return {b.begin(), b.end()};
}

// A record that empties itself.
struct Record {
  // Copying is deleted because both copies would hold the same item pointer and free it twice.
  IFT ift;
  Record() { iftInit(&ift); }
  ~Record() { iftEmpty(&ift); }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  IFT* operator->() { return &ift; }
  IFT* get() { return &ift; }
};

struct Read {
  int rc;
  std::string status;
};

// The record is not emptied first, so calling this again with the same record appends to what it
// holds. The status is copied, so it stays as it was even if the record is used again.
Read readText(Record& r, const std::string& bytes, int requireKey = 0) {
  TempPath path;
  writeFile(path, bytes);
  const int rc = iftRead(r.get(), path.c_str(), requireKey);
  return {rc, r->status};
}

// One input line and what the reader makes of it.
struct LineCase {
  const char* name;
  const char* line;
  char type;  // 0: the line gives no item at all
  const char* key;
  const char* value;
  // 1 stands for ":=", 2 for "=", 3 for ":" and 0 for a line without a separator.
  int eqType;
  // False where the key is empty after trimming and unquoting, and where the line gives no item.
  bool keptWithKeyRequired;
};

// The cases fix the order in which separators are sought: ":=" anywhere in the line wins over "=",
// and "=" wins over ":". So "a=b:=c" has the key "a=b" and "t:x=1" the key "t:x". Further
// separator characters directly after the first are skipped, blanks around key and value are
// trimmed, and then one matching pair of quotes is taken off each.
constexpr LineCase kLines[] = {
    {"spaced_equals", "time = 12:30", ' ', "time", "12:30", 2, true},
    {"colon_equals_first", "a=b:=c", ' ', "a=b", "c", 1, true},
    {"double_equals", "k==5", ' ', "k", "5", 2, true},
    {"colon_before_colon_equals", "a:b:=c", ' ', "a:b", "c", 1, true},
    {"colon_before_equals", "t:x=1", ' ', "t:x", "1", 2, true},
    {"separator_run", "x:=:= y", ' ', "x", "y", 1, true},
    {"colon", "date: 2006-06-06", ' ', "date", "2006-06-06", 3, true},
    {"semicolon_comment", ";  note: x", ';', "note", "x", 3, true},
    {"bang_comment", "!k=v", '!', "k", "v", 2, true},
    {"percent_comment", "%\tk := v", '%', "k", "v", 1, true},
    {"hash_comment_no_separator", "# just words", '#', "", "just words", 0, false},
    {"comment_char_alone", "#  \t", 0, nullptr, nullptr, 0, false},
    {"blanks_only", " \t ", 0, nullptr, nullptr, 0, false},
    {"leading_blanks", "  \t key=value", ' ', "key", "value", 2, true},
    {"trailing_blanks", "key \t= value \t", ' ', "key", "value", 2, true},
    {"comment_after_blanks", "   ; k: v", ';', "k", "v", 3, true},
    {"no_separator", "plain words", ' ', "", "plain words", 0, false},
    {"double_quotes", "\"my key\" = \"a b\"", ' ', "my key", "a b", 2, true},
    {"single_quotes", "'k'='v'", ' ', "k", "v", 2, true},
    {"lone_quote", "k = '", ' ', "k", "", 2, true},
    {"mixed_quotes", "k = 'v\"", ' ', "k", "'v\"", 2, true},
    {"one_level_of_quotes", "k = \"'v'\"", ' ', "k", "'v'", 2, true},
    {"quoted_empty_key", "'' = v", ' ', "", "v", 2, false},
    {"empty_key", "= v", ' ', "", "v", 2, false},
    {"empty_value", "k =", ' ', "k", "", 2, true},
    {"comment_char_inside", "k = a#b", ' ', "k", "a#b", 2, true},
    {"high_bytes", "k\xe4=\xc3\xa4\xff", ' ', "k\xe4", "\xc3\xa4\xff", 2, true},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in place of
// the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ReadLine : public testing::TestWithParam<LineCase> {};

TEST_P(ReadLine, GivesItem) {
  const LineCase& c = GetParam();
  for (int requireKey : {0, 1}) {
    SCOPED_TRACE(requireKey);
    Record r;
    const Read got = readText(r, std::string(c.line) + "\n", requireKey);
    // An item survives if the line gives one at all and either no key is required or the line has
    // one. Anything else leaves an empty record, which the reader reports as 7.
    const bool kept = c.type != 0 && (requireKey == 0 || c.keptWithKeyRequired);
    if (!kept) {
      EXPECT_EQ(got.rc, 7);
      EXPECT_EQ(got.status, statusText(7));
      EXPECT_EQ(r->item_nr, 0);
      continue;
    }
    ASSERT_EQ(got.rc, 0);
    EXPECT_EQ(got.status, statusText(0));
    ASSERT_EQ(r->item_nr, 1);
    EXPECT_EQ(r->item[0].type, c.type);
    EXPECT_STREQ(r->item[0].key, c.key);
    EXPECT_STREQ(r->item[0].value, c.value);
    EXPECT_EQ(r->eq_type, c.eqType);
  }
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(IftRead, ReadLine, testing::ValuesIn(kLines),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(IftRead, SplitsAtEveryRunOfLineBreaks) {
  Record r;
  // Line feed, carriage return and any mix of them separate lines, empty lines give no items, and
  // the last line counts without a break after it.
  ASSERT_EQ(readText(r, "\n\r\na=1\r\n\r\nb=2\rc=3\n\n\nd=4").rc, 0);
  ASSERT_EQ(r->item_nr, 4);
  const char* keys[] = {"a", "b", "c", "d"};
  const char* values[] = {"1", "2", "3", "4"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(r->item[i].key, keys[i]);
    EXPECT_STREQ(r->item[i].value, values[i]);
  }
}

TEST(IftRead, EqTypeIsThatOfLastLineWithSeparator) {
  Record r;
  ASSERT_EQ(readText(r, "a := 1\nb = 2\nc: 3\nno separator\n").rc, 0);
  // The separators set 1, 2 and 3 in turn; the last line has none and leaves the 3 in place.
  EXPECT_EQ(r->eq_type, 3);
  // A read without any separator sets 0, whatever the record held.
  ASSERT_EQ(readText(r, "only words\n").rc, 0);
  EXPECT_EQ(r->eq_type, 0);
  // A read that adds nothing still rewrites eq_type once it parses lines.
  ASSERT_EQ(readText(r, "k=v\n", 0).rc, 0);
  ASSERT_EQ(readText(r, "no key\n", 1).rc, 7);
  EXPECT_EQ(r->eq_type, 0);
}

TEST(IftRead, AppendsToItemsHeld) {
  Record r;
  ASSERT_EQ(iftPut(r.get(), "first", "0", nullptr), 0);
  ASSERT_EQ(readText(r, "second = 1\n").rc, 0);
  ASSERT_EQ(r->item_nr, 2);
  EXPECT_STREQ(r->item[1].key, "second");
  // No new item: 7, although the record is not empty, and the items stay.
  const Read again = readText(r, "\n\n\n");
  EXPECT_EQ(again.rc, 7);
  EXPECT_EQ(again.status, statusText(7));
  EXPECT_EQ(r->item_nr, 2);
}

// The return code and the status are checked apart because one return code covers several causes:
// 3 comes with status 7 for too little content and with status 5 for content that is not text. The
// bytes are a std::string so that they can hold a NUL, for which the length must be given.
struct BadContent {
  const char* name;
  std::string bytes;
  int rc;
  int status;
};

// In the cases refused as not being text, the control character stands at offset 0 or 1. Files of
// line breaks or blanks pass that check and fail later with 7, because no line gives an item.
TEST(IftRead, RefusesContentThatIsNoText) {
  const BadContent cases[] = {
      {"empty_file", "", 3, 7},
      {"one_character", "a", 3, 7},
      {"second_byte_nul", std::string("a\0bcdef", 7), 3, 5},
      {"first_byte_control", "\x01k=v\n", 3, 5},
      {"vertical_tab_early", "k\v=v\n", 3, 5},
      {"delete_early", "k\x7f=v\n", 3, 5},
      {"only_line_breaks", "\n\r\n\r", 7, 7},
      {"only_blanks_and_comment_chars", "  \n#\n;\t\n", 7, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Record r;
    const Read got = readText(r, c.bytes);
    EXPECT_EQ(got.rc, c.rc);
    EXPECT_EQ(got.status, statusText(c.status));
    EXPECT_EQ(r->item_nr, 0);
  }
}

TEST(IftRead, StopsAtFirstControlCharacter) {
  const char* stops[] = {"\0", "\x01", "\x08", "\v", "\f", "\x1b", "\x1f", "\x7f"};
  for (const char* stop : stops) {
    // The cast through unsigned char keeps the printed code positive where char is signed.
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(*stop)));
    Record r;
    std::string bytes = "a=1\tx\nb=2";
    // The byte is added by itself, because appending "\0" as a C string would add nothing.
    bytes.push_back(*stop);
    bytes += "3\nc=4\n";
    const Read got = readText(r, bytes);
    ASSERT_EQ(got.rc, 0);
    EXPECT_EQ(got.status, statusText(10));  // success, but the rest was dropped
    ASSERT_EQ(r->item_nr, 2);
    EXPECT_STREQ(r->item[0].value, "1\tx");  // tab is text
    // The text is cut in the middle of a line: of "b=2", the stop byte and "3" only "b=2" is kept,
    // and "c=4" is never reached.
    EXPECT_STREQ(r->item[1].value, "2");
  }
}

TEST(IftRead, BadArgumentsAndMissingFile) {
  Record r;
  EXPECT_EQ(iftRead(nullptr, "x", 0), 1);
  EXPECT_EQ(iftRead(r.get(), nullptr, 0), 1);
  EXPECT_EQ(r->status, statusText(1));
  // Clearing the status first shows that the next call sets it, and that it is not left over from
  // the call before.
  iftSetStatus(r.get(), 0);
  EXPECT_EQ(iftRead(r.get(), "", 0), 1);
  EXPECT_EQ(r->status, statusText(1));
  TempPath missing;
  std::remove(missing.c_str());
  EXPECT_EQ(iftRead(r.get(), missing.c_str(), 0), 2);
  EXPECT_EQ(r->status, statusText(3));
}

// On Linux a directory can be opened for reading and only the read fails, so a reader that looked
// at the open alone would take it for an empty file. The result has to equal that of a missing
// file.
TEST(IftRead, DirectoryIsNotAnEmptyFile) {
  Record r;
  EXPECT_EQ(iftRead(r.get(), ".", 0), 2);
  EXPECT_EQ(r->status, statusText(3));
}

// Special files such as those of /proc give their size as 0 but hold text: the reader must
// not take the size for the content.
TEST(IftRead, FileWhoseSizeIsNotItsContent) {
  const char* name = "/proc/self/status";
  struct stat st {};
  // Without such a file the test would prove nothing, so it is skipped rather than passed.
  if (stat(name, &st) != 0 || st.st_size != 0) GTEST_SKIP() << "no size-0 text file here";
  Record r;
  ASSERT_EQ(iftRead(r.get(), name, 1), 0);
  bool pid = false;
  for (int i = 0; i < r->item_nr; ++i) pid = pid || std::strcmp(r->item[i].key, "Pid") == 0;
  EXPECT_TRUE(pid);
}

TEST(IftRead, SizeLimitIsFiveMillionCharacters) {
  // One line: key, "=" and a value that fills the file to exactly the limit.
  std::string bytes = "k=" + std::string(5000000 - 2, 'x');
  {
    Record r;
    ASSERT_EQ(readText(r, bytes).rc, 0);
    ASSERT_EQ(r->item_nr, 1);
    EXPECT_EQ(std::strlen(r->item[0].value), 5000000u - 2);
  }
  // One character more makes 5000001, which is refused as a whole rather than cut at the limit.
  bytes.push_back('x');
  {
    Record r;
    const Read got = readText(r, bytes);
    EXPECT_EQ(got.rc, 3);
    EXPECT_EQ(got.status, statusText(5));
  }
  // Past the limit only the text before a control character counts.
  bytes[10] = '\0';
  {
    // The NUL at offset 10 leaves "k=" and the eight characters at offsets 2 to 9, so the same
    // oversized file is now accepted.
    Record r;
    ASSERT_EQ(readText(r, bytes).rc, 0);
    EXPECT_STREQ(r->item[0].value, "xxxxxxxx");
  }
}

TEST(IftRead, KeysAndValuesOfAnyLength) {
  const std::string key(300000, 'K');
  const std::string value(700000, 'v');
  Record r;
  // Key and value are far longer than any usual line buffer, and the short line after them shows
  // that reading goes on at the right place.
  ASSERT_EQ(readText(r, "# " + key + " := " + value + "\nshort=1\n").rc, 0);
  ASSERT_EQ(r->item_nr, 2);
  EXPECT_EQ(r->item[0].type, '#');
  EXPECT_EQ(r->item[0].key, key);
  EXPECT_EQ(r->item[0].value, value);
  EXPECT_STREQ(r->item[1].key, "short");
}

// Each trace level prints all that the level below prints and then more. The size of 19 is 4 bytes
// for "# c", 9 for " k = 'v'" and 6 for "plain", each with its line feed. Level 3 shows the stages
// of a line: as read, without comment character and leading blanks, split into key and value, and
// unquoted.
TEST(IftRead, TracesEachLevel) {
  TempPath path;
  writeFile(path, "# c\n k = 'v'\nplain\n");
  const std::string p = path.str();
  const std::string level1 = "iftRead(*ift, " + p + ")\n";
  const std::string level2 = level1 + "  the size of file is 19 bytes\n";
  const std::string level3 = level2 +
                             "line 0: '# c'\n"
                             "  line 0: 'c'\n"
                             "  key='' value='c'\n"
                             "    key='' value='c'\n"
                             "line 1: ' k = 'v''\n"
                             "  line 1: 'k = 'v''\n"
                             "  key='k' value=''v''\n"
                             "    key='k' value='v'\n"
                             "line 2: 'plain'\n"
                             "  line 2: 'plain'\n"
                             "  key='' value='plain'\n"
                             "    key='' value='plain'\n"
                             "eq_type=2\n";
  const std::string expected[] = {"", level1, level2, level3};
  for (int level = 0; level <= 3; ++level) {
    SCOPED_TRACE(level);
    Record r;
    CaptureStdout out;
    IFT_TEST = level;
    const int rc = iftRead(r.get(), path.c_str(), 0);
    // IFT_TEST is global, so it is reset before the checks; otherwise later tests in this process
    // would print traces too.
    IFT_TEST = 0;
    EXPECT_EQ(out.finish(), expected[level]);
    EXPECT_EQ(rc, 0);
  }
}

// Standard input from a pipe that a thread fills, as when a file is piped into a program.
// Whatever the reader leaves unread is dropped when the pipe goes.
class StdinFromPipe {
 public:
  explicit StdinFromPipe(std::string bytes) {
    // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process. When
    // it is ignored, write fails instead and the writer's loop ends.
    oldPipe_ = std::signal(SIGPIPE, SIG_IGN);
    saved_ = dup(0);  // fails when the test runs with no standard input at all
    int fds[2];
    if (pipe(fds) != 0) return;
    // If descriptor 0 was closed, pipe may already have given it to the read end. Closing it after
    // a dup2 onto itself would then lose the input.
    if (fds[0] != 0) {
      dup2(fds[0], 0);
      close(fds[0]);
    }
    // Bytes buffered from an earlier input and a set end-of-file flag would otherwise be seen by
    // the next read, as stdin is one stream for the whole process.
    __fpurge(stdin);
    std::clearerr(stdin);
    // A pipe holds only a limited amount, so writing a large text here in the constructor would
    // block before anyone reads. The thread gets its own copy of the descriptor and the bytes.
    writer_ = std::thread([fd = fds[1], b = std::move(bytes)] {
      std::size_t off = 0;
      while (off < b.size()) {
        // write may take only part of the data, so the offset moves on by what was accepted.
        const ssize_t n = write(fd, b.data() + off, b.size() - off);
        if (n <= 0) break;
        off += static_cast<std::size_t>(n);
      }
      // Closing the last write end is what gives the reader its end of file.
      close(fd);
    });
  }
  ~StdinFromPipe() {
    __fpurge(stdin);
    // Dropping the read end gives a blocked writer EPIPE.
    if (saved_ >= 0) {
      dup2(saved_, 0);
      close(saved_);
    } else {
      // With no standard input at the start there is nothing to restore, so descriptor 0 goes back
      // to being closed.
      close(0);
    }
    // The join must come after descriptor 0 has been replaced or closed: a writer blocked on a
    // full pipe would otherwise never finish. The thread is not joinable if the pipe could not be
    // made.
    if (writer_.joinable()) writer_.join();
    std::clearerr(stdin);
    std::signal(SIGPIPE, oldPipe_);
  }
  StdinFromPipe(const StdinFromPipe&) = delete;
  StdinFromPipe& operator=(const StdinFromPipe&) = delete;

 private:
  int saved_ = -1;
  std::thread writer_;
  void (*oldPipe_)(int) = SIG_DFL;
};

TEST(IftReadStdin, ReadsPipeOnce) {
  std::string bytes;
  for (int i = 0; i < 50000; ++i) bytes += "key" + std::to_string(i) + " = value\n";
  // The 50000 lines come to 838890 bytes: 12 fixed characters each, and 238890 digits in all.
  ASSERT_GT(bytes.size(), 500000u);  // several reads and growths of the buffer
  Record r;
  {
    StdinFromPipe in(bytes);
    // The odd case of the name shows that it is compared without regard to case.
    ASSERT_EQ(iftRead(r.get(), "StdIn", 0), 0);
  }
  ASSERT_EQ(r->item_nr, 50000);
  EXPECT_STREQ(r->item[49999].key, "key49999");
  EXPECT_EQ(r->eq_type, 2);
}

TEST(IftReadStdin, BadContentFromPipe) {
  const BadContent cases[] = {
      {"empty", "", 3, 7},
      {"one_character", "a", 3, 7},
      {"nul_second", std::string("a\0b=c\n", 6), 3, 5},
      {"over_limit", std::string(6000000, 'a'), 3, 5},
      {"nul_after_text", std::string("a=1\n\0b=2\n", 9), 0, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Record r;
    StdinFromPipe in(c.bytes);
    EXPECT_EQ(iftRead(r.get(), "stdin", 0), c.rc);
    EXPECT_EQ(r->status, statusText(c.status));
    // The one case that succeeds has a single item before its NUL.
    EXPECT_EQ(r->item_nr, c.rc == 0 ? 1 : 0);
  }
}

TEST(IftRead, NamedFifoIsReadOnce) {
  TempPath path;
  // mkfifo fails if the name exists already.
  std::remove(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until a reader opens it, so the writer needs a thread of its
  // own. A reader that opened the name a second time, after the writer had gone, would block too.
  std::thread writer([&] {
    if (std::FILE* w = std::fopen(path.c_str(), "w")) {
      std::fputs("a = 1\nb = 2\n", w);
      std::fclose(w);
    }
  });
  Record r;
  const int rc = iftRead(r.get(), path.c_str(), 1);
  // Should the reader not have opened the FIFO, this open releases the writer.
  const int release = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  if (release >= 0) close(release);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(r->item_nr, 2);
}

// Items as the writer gets them and the exact text it writes.
TEST(IftWriteItem, WritesLineForm) {
  struct Case {
    const char* name;
    char type;
    const char* key;
    const char* value;
    int eqType;
    const char* text;
  };
  const Case cases[] = {
      {"colon_equals", ' ', "k", "v", 1, "k := v\n"},
      {"equals", ' ', "k", "v", 2, "k = v\n"},
      {"colon", ' ', "k", "v", 3, "k : v\n"},
      {"none_seen", ' ', "k", "v", 0, "k := v\n"},
      {"other_value", ' ', "k", "v", 9, "k := v\n"},
      {"comment", ';', "note", "x", 3, "; note : x\n"},
      {"nul_type", '\0', "k", "v", 2, "k = v\n"},
      {"empty_key", ' ', "", "just a value", 2, "just a value\n"},
      {"null_key", '#', nullptr, "text", 2, "# text\n"},
      {"null_value", ' ', "k", nullptr, 2, "k = \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char key[32] = "";
    char value[32] = "";
    if (c.key) std::strcpy(key, c.key);
    if (c.value) std::strcpy(value, c.value);
    IFT_ITEM item{c.type, c.key ? key : nullptr, c.value ? value : nullptr};
    IFT ift;
    iftInit(&ift);
    // The record borrows an item on the stack, so iftEmpty must not be called on it: it would try
    // to free memory that was not allocated.
    ift.item = &item;
    ift.item_nr = 1;
    ift.eq_type = c.eqType;
    // Starts at a value the function does not return here, so that a callback which never ran
    // would be noticed.
    int rc = -1;
    const std::string text =
        nuk::test::streamText([&](std::FILE* f) { rc = iftWriteItem(&ift, 0, f); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(std::string(ift.status), statusText(0));
  }
}

TEST(IftWriteItem, BadArgumentsAndFailedWrite) {
  Record r;
  ASSERT_EQ(iftPut(r.get(), "k", "v", nullptr), 0);
  EXPECT_EQ(iftWriteItem(nullptr, 0, stdout), 1);
  EXPECT_EQ(iftWriteItem(r.get(), 0, nullptr), 2);
  EXPECT_EQ(r->status, statusText(1));
  // With one item the only valid index is 0; these are its two neighbours outside the range.
  for (int index : {-1, 1}) {
    iftSetStatus(r.get(), 0);
    EXPECT_EQ(iftWriteItem(r.get(), index, stdout), 3);
    EXPECT_EQ(r->status, statusText(1));
  }
  TempPath path;
  writeFile(path, "");
  // A stream opened for reading refuses output, which gives a write failure without filling a
  // disk.
  std::FILE* readOnly = std::fopen(path.c_str(), "r");
  ASSERT_NE(readOnly, nullptr);
  EXPECT_EQ(iftWriteItem(r.get(), 0, readOnly), 6);
  EXPECT_EQ(r->status, statusText(4));
  std::fclose(readOnly);
}

TEST(IftWrite, WritesAllItemsAndReadsBack) {
  Record r;
  ASSERT_EQ(readText(r, "# header\n;  note: x\nplain words\n'quoted' : \"v\"\n").rc, 0);
  ASSERT_EQ(r->eq_type, 3);
  TempPath out;
  writeFile(out, std::string(1000, 'z'));  // an existing, longer file is truncated
  ASSERT_EQ(iftWrite(r.get(), out.c_str()), 0);
  EXPECT_EQ(r->status, statusText(0));
  // The record keeps one separator for all items, that of the last line with one, so "note: x"
  // comes out as "note : x". Quotes were removed on reading and are not put back, and lines
  // without a key are written without a separator.
  EXPECT_EQ(fileText(out), "# header\n; note : x\nplain words\nquoted : v\n");
  Record back;
  ASSERT_EQ(iftRead(back.get(), out.c_str(), 0), 0);
  ASSERT_EQ(back->item_nr, r->item_nr);
  for (int i = 0; i < r->item_nr; ++i) {
    EXPECT_EQ(back->item[i].type, r->item[i].type);
    EXPECT_STREQ(back->item[i].key, r->item[i].key);
    EXPECT_STREQ(back->item[i].value, r->item[i].value);
  }
  EXPECT_EQ(back->eq_type, 3);
}

TEST(IftWrite, StdoutInAnyCase) {
  Record r;
  ASSERT_EQ(iftPut(r.get(), "k", "v", nullptr), 0);
  r->eq_type = 2;
  for (const char* name : {"stdout", "STDOUT"}) {
    CaptureStdout out;
    EXPECT_EQ(iftWrite(r.get(), name), 0);
    EXPECT_EQ(out.finish(), "k = v\n");
  }
}

TEST(IftWrite, EmptyRecordCreatesNoFile) {
  Record r;
  iftSetStatus(r.get(), 6);
  TempPath out;
  std::remove(out.c_str());
  EXPECT_EQ(iftWrite(r.get(), out.c_str()), 0);
  EXPECT_EQ(access(out.c_str(), F_OK), -1);
  EXPECT_EQ(r->status, statusText(6));  // left as it was
}

TEST(IftWrite, Failures) {
  Record r;
  ASSERT_EQ(iftPut(r.get(), "k", "v", nullptr), 0);
  EXPECT_EQ(iftWrite(nullptr, "x"), 1);
  EXPECT_EQ(iftWrite(r.get(), nullptr), 1);
  EXPECT_EQ(iftWrite(r.get(), ""), 1);
  EXPECT_EQ(r->status, statusText(1));
  TempPath dir;
  // The removed path serves as a folder that does not exist, so the output file cannot be created.
  std::remove(dir.c_str());
  EXPECT_EQ(iftWrite(r.get(), (dir.str() + "/no/such/dir").c_str()), 2);
  EXPECT_EQ(r->status, statusText(4));
}

TEST(IftWrite, Traces) {
  Record r;
  ASSERT_EQ(iftPut(r.get(), "a", "1", nullptr), 0);
  ASSERT_EQ(iftPut(r.get(), "b", "2", nullptr), 0);
  TempPath out;
  CaptureStdout cap;
  IFT_TEST = 1;
  const int rc = iftWrite(r.get(), out.c_str());
  IFT_TEST = 0;
  EXPECT_EQ(cap.finish(), "iftWrite(*ift, " + out.str() +
                              ")\niftWriteItem(*ift, 0, fp)\niftWriteItem(*ift, 1, fp)\n");
  EXPECT_EQ(rc, 0);
}

// Reading stops at the first control character and succeeds, but the status tells the caller
// that something other than the end of the file followed; a read that added nothing still
// fails as before. The file and the in-memory reader agree.
TEST(IftRead, StatusTellsThatAControlCharacterEndedTheRead) {
  const BadContent cases[] = {
      {"text_to_the_end", "a=1\nb=2\n", 0, 0},
      {"nul_as_last_byte", std::string("a=1\n\0", 5), 0, 10},
      {"end_of_file_mark", "a=1\n\x1a", 0, 10},
      {"text_after_control", "a=1\nb=2\x01tail\n", 0, 10},
      {"control_before_any_item", std::string("\n\n\0a=1\n", 8), 7, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Record r;
    const Read got = readText(r, c.bytes);
    EXPECT_EQ(got.rc, c.rc);
    EXPECT_EQ(got.status, statusText(c.status));
    Record m;
    // The length is passed along with the pointer, so a NUL in the bytes does not end them early.
    EXPECT_EQ(nuk::iftfile::readMemory(m.get(), c.bytes.data(), c.bytes.size(), 0), c.rc);
    EXPECT_EQ(std::string(m->status), statusText(c.status));
  }
}

// Items whose line would read back as another item are refused with code 7 and status 11,
// and nothing is written; the others read back as they were written.
TEST(IftWriteItem, RefusesItemsThatWouldReadBackDifferently) {
  struct Case {
    const char* name;
    char type;
    const char* key;
    const char* value;
    int eqType;
    // Whether an item can be read back depends on the separator too. The key "a:b" written with
    // ":" would be split after "a", but with "=" it is kept, because "=" is sought before ":".
    bool readsBack;
  };
  const Case cases[] = {
      {"line_feed_in_value", ' ', "k", "a\nb", 1, false},
      {"carriage_return_in_key", ' ', "k\rx", "v", 1, false},
      {"control_in_value", ' ', "k", "a\x01b", 1, false},
      {"delete_in_key", ' ', "k\x7f", "v", 1, false},
      {"plain_key_starts_with_hash", ' ', "#k", "v", 1, false},
      {"plain_key_starts_with_bang", ' ', "!k", "v", 2, false},
      {"plain_key_starts_with_percent", ' ', "%k", "v", 3, false},
      {"keyless_value_starts_with_semicolon", ' ', "", ";v", 1, false},
      {"unknown_type", 'x', "k", "v", 1, false},
      {"key_holds_colon_equals", ' ', "a:=b", "v", 1, false},
      {"key_holds_equals_with_equals", ' ', "a=b", "v", 2, false},
      {"value_holds_colon_equals_with_equals", ' ', "k", "a:=b", 2, false},
      {"key_holds_colon_with_colon", ' ', "a:b", "v", 3, false},
      {"value_holds_equals_with_colon", ' ', "k", "a=b", 3, false},
      {"keyless_value_holds_equals", ' ', "", "a=b", 2, false},
      {"keyless_comment_holds_colon", '#', "", "x:y", 2, false},
      {"keyless_value_starts_with_equals", ' ', "", "=v", 1, false},
      {"keyless_value_starts_with_colon", ' ', nullptr, ":v", 1, false},
      {"key_leading_blank", ' ', " k", "v", 1, false},
      {"key_trailing_tab", ' ', "k\t", "v", 1, false},
      {"value_leading_blank", ' ', "k", " v", 1, false},
      {"value_trailing_blank", ' ', "k", "v ", 1, false},
      {"keyless_value_leading_tab", ' ', "", "\tv", 1, false},
      {"quoted_key", ' ', "'k'", "v", 1, false},
      {"quoted_value", ' ', "k", "\"v\"", 1, false},
      {"lone_quote_value", ' ', "k", "'", 1, false},
      {"empty_item", ' ', "", "", 1, false},
      {"empty_comment", '#', nullptr, nullptr, 1, false},
      {"value_starts_with_equals_after_key", ' ', "k", "=v", 1, true},
      {"value_starts_with_colon_after_key", ' ', "k", ":v", 2, true},
      {"comment_key_starts_with_hash", '#', "#k", "v", 1, true},
      {"key_holds_colon_with_equals", ' ', "a:b", "v", 2, true},
      {"key_ends_with_colon_with_equals", ' ', "k:", "v", 2, true},
      {"value_holds_separators_after_colon_equals", ' ', "k", "a=b:c:=d", 1, true},
      {"inner_blanks_and_tabs", ' ', "my key", "a\tb c", 1, true},
      {"mixed_quotes", ' ', "k", "'v\"", 1, true},
      {"nul_type", '\0', "k", "v", 2, true},
      {"null_key", '#', nullptr, "text", 2, true},
      {"null_value", ' ', "k", nullptr, 3, true},
      {"high_bytes", ' ', "k\xe4", "\xc3\xa4\xff", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The item needs writable character pointers, so the literals are copied into strings that
    // live as long as the item.
    std::string key = c.key ? c.key : "";
    std::string value = c.value ? c.value : "";
    IFT_ITEM item{c.type, c.key ? key.data() : nullptr, c.value ? value.data() : nullptr};
    IFT ift;
    iftInit(&ift);
    ift.item = &item;
    ift.item_nr = 1;
    ift.eq_type = c.eqType;
    int rc = -1;
    const std::string text =
        nuk::test::streamText([&](std::FILE* f) { rc = iftWriteItem(&ift, 0, f); });
    EXPECT_EQ(rc, c.readsBack ? 0 : 7);
    EXPECT_EQ(std::string(ift.status), statusText(c.readsBack ? 0 : 11));
    if (!c.readsBack) {
      // The refusal has to come before the first byte, or the stream would hold part of a line.
      EXPECT_EQ(text, "");
      continue;
    }
    TempPath path;
    writeFile(path, text);
    Record back;
    ASSERT_EQ(iftRead(back.get(), path.c_str(), 0), 0) << text;
    ASSERT_EQ(back->item_nr, 1) << text;
    // An item of type NUL is written as a plain line, which the reader gives the type ' '.
    EXPECT_EQ(back->item[0].type, c.type == '\0' ? ' ' : c.type);
    EXPECT_EQ(back->item[0].key, key);
    EXPECT_EQ(back->item[0].value, value);
  }
}

// A failed iftWrite leaves the old file as it was (the same file, with its content) and no
// temporary file behind; a refused record creates no file at all.
TEST(IftWrite, FailureLeavesTheOldFileUntouched) {
  enum class How { refusedItem, fullAtClose, fullWhileWriting, directory };
  struct Case {
    const char* name;
    How how;
    int rc, status;
  };
  const Case cases[] = {
      {"an_item_is_refused", How::refusedItem, 7, 11},
      {"disk_full_at_close", How::fullAtClose, 6, 4},
      {"disk_full_while_writing", How::fullWhileWriting, 6, 4},
      {"name_is_a_directory", How::directory, 2, 4},
  };
  const std::string old = "old := content\n";
  for (const bool existed : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (existed ? ", old file" : ", no old file"));
      nuk::test::TempDir dir;
      ASSERT_TRUE(dir.ok());
      const std::string name = dir / "f.ift";
      if (c.how == How::directory)
        ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
      else if (existed)
        ASSERT_TRUE(nuk::test::put(name, old));
      // The listing taken beforehand is compared after the write, so a leftover temporary file
      // shows up whatever its name.
      const auto before = dir.names();
      struct stat st0 {};
      ASSERT_EQ(stat(name.c_str(), &st0) == 0, existed || c.how == How::directory);

      Record r;
      ASSERT_EQ(iftPut(r.get(), "first", "1", nullptr), 0);
      // The bad item comes second, so the refusal is met when a good item has already been
      // handled.
      if (c.how == How::refusedItem) ASSERT_EQ(iftPut(r.get(), "bad", "two\nlines", nullptr), 0);
      // 100000 characters are more than an ordinary stream buffer holds, so the size limit is hit
      // while items are still being written.
      if (c.how == How::fullWhileWriting)
        ASSERT_EQ(iftPut(r.get(), "big", std::string(100000, 'x').c_str(), nullptr), 0);
      int rc = -1;
      {
        // The short item takes 11 bytes, "first := 1" and a line feed. That fits the stream's
        // buffer but not the limit of 4, so the failure appears only when the buffer is flushed.
        // The block ends the limit before the checks.
        nuk::test::FileSizeLimit limit(c.how == How::fullAtClose ? 4 : 1000);
        if (c.how == How::fullAtClose || c.how == How::fullWhileWriting) ASSERT_TRUE(limit.ok());
        rc = iftWrite(r.get(), name.c_str());
      }
      EXPECT_EQ(rc, c.rc);
      EXPECT_EQ(r->status, statusText(c.status));
      EXPECT_EQ(dir.names(), before);
      if (c.how == How::directory) {
        EXPECT_EQ(nuk::test::fileKind(name), static_cast<mode_t>(S_IFDIR));
      } else if (existed) {
        EXPECT_EQ(nuk::test::get(name), old);
        struct stat st1 {};
        ASSERT_EQ(stat(name.c_str(), &st1), 0);
        // An unchanged inode number shows that it is still the old file and not a new one with
        // equal content.
        EXPECT_EQ(st1.st_ino, st0.st_ino);
      }
    }
  }
}

// A replaced file keeps its permission bits; a symbolic link is replaced by the new file and
// its target is left alone.
TEST(IftWrite, ReplacesFilesAndLinks) {
  nuk::test::TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string name = dir / "f.ift";
  const std::string linkName = dir / "link.ift";
  ASSERT_TRUE(nuk::test::put(name, "old := 1\n"));
  ASSERT_EQ(chmod(name.c_str(), 0640), 0);
  // The target is relative, so it is looked up in the folder that holds the link.
  ASSERT_EQ(symlink("f.ift", linkName.c_str()), 0);
  Record r;
  ASSERT_EQ(iftPut(r.get(), "new", "2", nullptr), 0);
  ASSERT_EQ(iftWrite(r.get(), name.c_str()), 0);
  EXPECT_EQ(nuk::test::get(name), "new := 2\n");
  struct stat st {};
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type, which st_mode holds as well.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(iftPut(r.get(), "more", "3", nullptr), 0);
  ASSERT_EQ(iftWrite(r.get(), linkName.c_str()), 0);
  EXPECT_EQ(nuk::test::fileKind(linkName), static_cast<mode_t>(S_IFREG));
  EXPECT_EQ(nuk::test::get(linkName), "new := 2\nmore := 3\n");
  // The target still lacks the "more" item, so the second write did not go through the link.
  EXPECT_EQ(nuk::test::get(name), "new := 2\n");
  EXPECT_EQ(dir.names(), (std::set<std::string>{"f.ift", "link.ift"}));
}

// Special files are written in place and stay where they are: private device nodes (the null
// and the full device, made in the test's own folder, never the system's) and a FIFO whose
// reader is opened first.
TEST(IftWrite, SpecialFilesAreWrittenInPlace) {
  Record r;
  ASSERT_EQ(iftPut(r.get(), "k", "v", nullptr), 0);
  {
    nuk::test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // With O_NONBLOCK this open returns at once although there is no writer yet, and the later
    // open for writing then finds a reader and does not block.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(iftWrite(r.get(), fifo.c_str()), 0);
    char buf[16] = {};
    // "k := v" and its line feed are 7 bytes. One byte of the zeroed buffer is never read into, so
    // the text stays terminated.
    EXPECT_EQ(read(reader, buf, sizeof buf - 1), 7);
    close(reader);
    EXPECT_STREQ(buf, "k := v\n");
    EXPECT_EQ(nuk::test::fileKind(fifo), static_cast<mode_t>(S_IFIFO));
  }
  struct Device {
    const char* name;
    unsigned minorNr;
    int rc;
  };
  // On Linux these are character devices of major number 1. Minor 3 discards what it gets, and
  // minor 7 fails each write as if the disk were full, hence the 6.
  for (const Device d : {Device{"null", 3, 0}, Device{"full", 7, 6}}) {
    SCOPED_TRACE(d.name);
    nuk::test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string node = dir / d.name;
    // Making device nodes usually needs privileges, so a refusal skips the test rather than
    // failing it.
    if (mknod(node.c_str(), S_IFCHR | 0600, makedev(1, d.minorNr)) != 0)
      GTEST_SKIP() << "no device nodes here";
    // A node can be created and still not open, for example on a file system mounted without
    // device support, so this is tried before iftWrite is judged.
    const int probe = open(node.c_str(), O_WRONLY);
    if (probe < 0) GTEST_SKIP() << "device nodes do not open here";
    close(probe);
    EXPECT_EQ(iftWrite(r.get(), node.c_str()), d.rc);
    EXPECT_EQ(r->status, statusText(d.rc == 0 ? 0 : 4));
    EXPECT_EQ(nuk::test::fileKind(node), static_cast<mode_t>(S_IFCHR));
    // The folder holds the node and nothing else, so no temporary file was left beside it.
    EXPECT_EQ(dir.names(), std::set<std::string>{d.name});
  }
}

}  // namespace
