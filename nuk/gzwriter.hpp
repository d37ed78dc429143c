// SPDX-License-Identifier: LGPL-2.1-or-later
// Parallel gzip for .nii.gz outputs.
//
// The stream is cut into members of memberBytes (the last one shorter), each compressed on
// its own as a complete gzip member (header, deflate data, CRC-32 and length) by libdeflate
// on worker threads, and written to the descriptor in stream order. A file of several members
// is one valid gzip file (RFC 1952: members are concatenated): zlib's gzread, gzip -d and
// Python's gzip module (nibabel) read it whole. Members are independent, so the match window
// restarts at every boundary: members of 1 MiB are 0.1 to 0.3 % larger than members of 4 MiB
// on PET studies (of 256 KiB up to 1.1 % larger than of 1 MiB), and keep memory small.
//
// Memory stays bounded whatever the size of the stream: at most threads + 2 members are in
// flight (each an input buffer of memberBytes and an output buffer of its compressed bound),
// allocated the first time they are needed and reused; no copy of the whole stream is made.
//
// Worker threads call libdeflate and nothing else: no library function with process-wide
// state (message buffers, time conversion) runs on them. Only the thread that owns the
// writer writes to the descriptor, so a failure is reported there, in order.
//
// The level is libdeflate's, 0 (stored blocks only) to 12. kDefaultLevel was chosen by
// measurement against gzip -6 on the smooth demo study (128 x 128 x 63 x 20 as int16 and as
// float32, 256 x 256 x 159 x 30 as float32) and a noisy one (int16 and float32): level 7 is
// within -3.3 % to +2.0 % of gzip -6's size at 2.2 to 3.4 times its speed on one core;
// level 6 is as fast but 3.3 % larger on the large study, level 8 up to twice as slow,
// levels 1 to 5 up to 6.6 % larger on smooth int16 data.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "nuk/memory.hpp"

struct libdeflate_compressor;

namespace nukcmd {

class GzWriter {
 public:
  static constexpr int kDefaultLevel = 7;
  static constexpr std::size_t kMemberBytes = std::size_t(1) << 20;

  // Worker threads for one writer when the caller has no better idea: one per core, at most 8
  // (82 MB at the default level on a shared 15-core machine: 1 thread 0.23 s, 4 0.060 s, 8
  // 0.048 s, 14 0.034 s; more threads also mean more members in memory).
  static unsigned defaultThreads() noexcept;

  // Writes to fd (not owned, left open) from its current offset on; a stream over fd must be
  // flushed first. threads 0: every member is compressed on the calling thread. If fewer
  // threads can be started than asked, the writer goes on with the ones it has. A level
  // outside 0..12 or memberBytes 0 makes the writer fail (EINVAL).
  GzWriter(int fd, int level, unsigned threads, std::size_t memberBytes = kMemberBytes) noexcept;
  // Stops the workers; what was not finish()ed is not written.
  ~GzWriter();
  GzWriter(const GzWriter&) = delete;
  GzWriter& operator=(const GzWriter&) = delete;

  // False once anything failed; error() is then the errno of the first failure (ENOMEM,
  // EINVAL, or that of the write, ENOSPC for a write that made no progress).
  explicit operator bool() const noexcept { return error_ == 0; }
  int error() const noexcept { return error_; }

  // Appends n bytes to the stream.
  bool write(const void* data, std::size_t n) noexcept;
  // The free part of the current member, to be filled in place and then commit()ted (for
  // callers that convert straight into it; never empty while the writer is sound).
  std::span<std::byte> space() noexcept;
  // The first n bytes of space() belong to the stream now.
  bool commit(std::size_t n) noexcept;
  // Compresses and writes what is left, waiting for every member. A stream of no bytes is one
  // empty member (a valid gzip file). Nothing can be written afterwards.
  bool finish() noexcept;

  std::uint64_t bytesIn() const noexcept { return in_; }
  std::uint64_t bytesOut() const noexcept { return out_; }
  unsigned threads() const noexcept { return unsigned(workers_.size()); }

 private:
  enum class State : unsigned char { free, filling, queued, done };
  struct Slot {
    nuk::CBuffer<std::byte> in, out;
    std::size_t inLen = 0, outLen = 0;
    State state = State::free;
  };

  int fd_;
  int error_ = 0;
  bool finished_ = false;
  std::size_t memberBytes_;
  std::size_t outBound_ = 0;
  std::uint64_t in_ = 0, out_ = 0;
  std::vector<libdeflate_compressor*> compressors_;  // one per worker, or one inline
  std::vector<Slot> slots_;                          // a ring, in stream order
  std::size_t head_ = 0;                             // oldest slot not yet written
  std::size_t fill_ = 0;                             // slot being filled
  std::size_t inFlight_ = 0;                         // queued or compressed, not written

  std::mutex mu_;
  std::condition_variable work_, done_;
  std::deque<std::size_t> queue_;
  bool stop_ = false;
  std::vector<std::thread> workers_;

  bool fail(int e) noexcept;
  bool prepare(Slot& s) noexcept;
  static std::size_t compress(libdeflate_compressor* c, Slot& s, std::size_t bound) noexcept;
  bool submit() noexcept;
  bool writeOut(Slot& s) noexcept;
  bool drainHead(bool wait) noexcept;
  void work(std::size_t worker) noexcept;
};

}  // namespace nukcmd
