// SPDX-License-Identifier: LGPL-2.1-or-later
// Test fixtures: bytes to a temporary file, values into a block in a chosen byte order.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace nuk::test {

// A unique temporary path, removed (with its "%" backup) when the object goes.
class TempPath {
 public:
  explicit TempPath(const char* suffix = "") {
    const char* dir = std::getenv("TMPDIR");
    std::string templ = std::string(dir && *dir ? dir : "/tmp") + "/nuktestXXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd >= 0) close(fd);
    base_ = buf.data();
    path_ = base_ + suffix;
    if (path_ != base_) std::remove(base_.c_str());
  }
  ~TempPath() {
    std::remove(path_.c_str());
    std::remove((path_ + "%").c_str());
    std::remove(base_.c_str());
  }
  TempPath(const TempPath&) = delete;
  TempPath& operator=(const TempPath&) = delete;
  const char* c_str() const { return path_.c_str(); }
  const std::string& str() const { return path_; }

 private:
  std::string base_, path_;
};

// Bytes written to a temporary file and opened as a stream; both go with the object.
class TempFile {
 public:
  explicit TempFile(const std::vector<std::uint8_t>& bytes, const char* mode = "rb") {
    if (std::FILE* w = std::fopen(path_.c_str(), "wb")) {
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), w);
      std::fclose(w);
    }
    fp_ = std::fopen(path_.c_str(), mode);
  }
  explicit TempFile(const std::string& text, const char* mode = "rb")
      : TempFile(std::vector<std::uint8_t>(text.begin(), text.end()), mode) {}
  ~TempFile() {
    if (fp_) std::fclose(fp_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  std::FILE* get() const { return fp_; }
  const char* path() const { return path_.c_str(); }

 private:
  TempPath path_;
  std::FILE* fp_ = nullptr;
};

// The first n bytes of a file's contents as a read-only stream in memory, for the tests that
// cut a file at every byte: a stream reader sees a file that ends there, without a temporary
// file per cut. fopencookie rather than fmemopen, because a memory stream of fmemopen cannot
// be positioned past its end where a file can (reading there gives nothing): this one keeps
// a file's answers, so that every cut gets the code it gets from a file. Readers that take a
// name still need TempFile.
class CutStream {
 public:
  CutStream(const std::vector<std::uint8_t>& whole, std::size_t n)
      : bytes_(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)) {
    fp_ = fopencookie(this, "rb", {&CutStream::read, nullptr, &CutStream::seek, nullptr});
  }
  ~CutStream() {
    if (fp_) std::fclose(fp_);
  }
  CutStream(const CutStream&) = delete;
  CutStream& operator=(const CutStream&) = delete;
  std::FILE* get() const { return fp_; }

 private:
  static ssize_t read(void* self, char* buf, std::size_t size) {
    auto* s = static_cast<CutStream*>(self);
    if (s->pos_ >= static_cast<off64_t>(s->bytes_.size())) return 0;
    const std::size_t k = std::min(size, s->bytes_.size() - static_cast<std::size_t>(s->pos_));
    std::memcpy(buf, s->bytes_.data() + s->pos_, k);
    s->pos_ += static_cast<off64_t>(k);
    return static_cast<ssize_t>(k);
  }
  static int seek(void* self, off64_t* offset, int whence) {
    auto* s = static_cast<CutStream*>(self);
    const off64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? s->pos_
                                              : static_cast<off64_t>(s->bytes_.size());
    if (*offset < -base) return -1;  // before the start, as lseek refuses
    s->pos_ = base + *offset;
    *offset = s->pos_;
    return 0;
  }

  std::vector<std::uint8_t> bytes_;
  off64_t pos_ = 0;
  std::FILE* fp_ = nullptr;
};

// Reads a whole file into memory (empty when it cannot be read).
inline std::vector<std::uint8_t> slurp(const std::string& path) {
  std::vector<std::uint8_t> out;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::uint8_t buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
  }
  return out;
}

// Values put into a 512-byte block at byte offsets, in the byte order of the file format.
// The bytes are formed here by shifts, without the library's byte-order helpers, so that a
// fault in those cannot hide behind the same fault in the fixture.
template <std::endian Order>
class BlockBuilder {
 public:
  BlockBuilder& i16(std::size_t off, std::int16_t v) { return put<std::int16_t>(off, v); }
  BlockBuilder& i32(std::size_t off, std::int32_t v) { return put<std::int32_t>(off, v); }
  BlockBuilder& f32(std::size_t off, float v) { return put<float>(off, v); }
  BlockBuilder& bytes(std::size_t off, const void* p, std::size_t n) {
    std::memcpy(block_.data() + off, p, n);
    return *this;
  }
  BlockBuilder& text(std::size_t off, const char* s) { return bytes(off, s, std::strlen(s)); }
  const std::array<std::uint8_t, 512>& data() const { return block_; }
  std::uint8_t* raw() { return block_.data(); }
  void appendTo(std::vector<std::uint8_t>& file) const {
    file.insert(file.end(), block_.begin(), block_.end());
  }

 private:
  template <class T>
  BlockBuilder& put(std::size_t off, T v) {
    using U = std::conditional_t<sizeof(T) == 2, std::uint16_t, std::uint32_t>;
    static_assert(sizeof(T) == sizeof(U));
    U u;
    std::memcpy(&u, &v, sizeof u);
    for (std::size_t i = 0; i < sizeof u; ++i) {
      const std::size_t shift = Order == std::endian::little ? 8 * i : 8 * (sizeof u - 1 - i);
      block_[off + i] = static_cast<std::uint8_t>(u >> shift);
    }
    return *this;
  }
  std::array<std::uint8_t, 512> block_{};
};
using LeBlock = BlockBuilder<std::endian::little>;
using BeBlock = BlockBuilder<std::endian::big>;

// Captures what a function prints on stdout (through a temporary file, so printf works).
class CaptureStdout {
 public:
  CaptureStdout() {
    std::fflush(stdout);
    saved_ = dup(fileno(stdout));
    tmp_ = std::tmpfile();
    if (tmp_) dup2(fileno(tmp_), fileno(stdout));
  }
  ~CaptureStdout() { finish(); }
  CaptureStdout(const CaptureStdout&) = delete;
  CaptureStdout& operator=(const CaptureStdout&) = delete;
  std::string finish() {
    if (saved_ < 0) return text_;
    std::fflush(stdout);
    dup2(saved_, fileno(stdout));
    close(saved_);
    saved_ = -1;
    if (tmp_) {
      std::rewind(tmp_);
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, tmp_)) > 0) text_.append(buf, n);
      std::fclose(tmp_);
      tmp_ = nullptr;
    }
    return text_;
  }

 private:
  int saved_ = -1;
  std::FILE* tmp_ = nullptr;
  std::string text_;
};

// Text a function writes to a stream it is given.
template <class F>
std::string streamText(F&& write) {
  std::FILE* f = std::tmpfile();
  if (!f) return {};
  write(f);
  std::fflush(f);
  std::rewind(f);
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

}  // namespace nuk::test
