// SPDX-License-Identifier: LGPL-2.1-or-later
#include "gzwriter.hpp"

#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace nukcmd {

unsigned GzWriter::defaultThreads() noexcept {
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

GzWriter::GzWriter(int fd, int level, unsigned threads, std::size_t memberBytes) noexcept
    : fd_(fd), memberBytes_(memberBytes) {
  if (level < 0 || level > 12 || memberBytes == 0) {
    fail(EINVAL);
    return;
  }
  const std::size_t compressors = std::max(threads, 1u);
  try {
    compressors_.reserve(compressors);
    for (std::size_t i = 0; i < compressors; ++i) {
      libdeflate_compressor* c = libdeflate_alloc_compressor(level);
      if (c == nullptr) break;
      compressors_.push_back(c);
    }
    if (compressors_.empty()) {
      fail(ENOMEM);
      return;
    }
    outBound_ = libdeflate_gzip_compress_bound(compressors_[0], memberBytes_);
    // Two slots more than the workers: one being filled while every worker is busy, one
    // waiting to be written. The workers touch no slot before the first is queued.
    slots_.resize(threads > 0 ? compressors_.size() + 2 : 1);
    if (threads > 0) {
      workers_.reserve(compressors_.size());
      for (std::size_t i = 0; i < compressors_.size(); ++i)
        workers_.emplace_back(&GzWriter::work, this, i);
    }
  } catch (const std::system_error&) {
    // Fewer threads than asked: go on with those that started (none: compress inline).
    slots_.resize(workers_.empty() ? 1 : workers_.size() + 2);
  } catch (const std::bad_alloc&) {
    fail(ENOMEM);
  }
}

GzWriter::~GzWriter() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& t : workers_) t.join();
  for (libdeflate_compressor* c : compressors_) libdeflate_free_compressor(c);
}

bool GzWriter::fail(int e) noexcept {
  if (error_ == 0) error_ = e != 0 ? e : EIO;
  return false;
}

bool GzWriter::prepare(Slot& s) noexcept {
  if (!s.in) s.in = nuk::mallocBuffer<std::byte>(memberBytes_);
  if (!s.out) s.out = nuk::mallocBuffer<std::byte>(outBound_);
  if (!s.in || !s.out) return fail(ENOMEM);
  s.inLen = s.outLen = 0;
  s.state = State::filling;
  return true;
}

std::size_t GzWriter::compress(libdeflate_compressor* c, Slot& s, std::size_t bound) noexcept {
  return libdeflate_gzip_compress(c, s.in.get(), s.inLen, s.out.get(), bound);
}

void GzWriter::work(std::size_t worker) noexcept {
  libdeflate_compressor* const c = compressors_[worker];
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    Slot& s = slots_[queue_.front()];
    queue_.pop_front();
    lock.unlock();
    const std::size_t n = compress(c, s, outBound_);  // libdeflate only: see the header
    lock.lock();
    s.outLen = n;
    s.state = State::done;
    done_.notify_all();
  }
}

bool GzWriter::writeOut(Slot& s) noexcept {
  // A compressed size of 0 means the bound was too small, which libdeflate rules out.
  if (s.outLen == 0) return fail(EIO);
  const std::byte* p = s.out.get();
  std::size_t left = s.outLen;
  while (left > 0) {
    const ssize_t k = ::write(fd_, p, left);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return fail(k == 0 ? ENOSPC : errno);
    p += k;
    left -= std::size_t(k);
  }
  out_ += s.outLen;
  s.state = State::free;
  return true;
}

// Writes the oldest member if it is compressed (waiting for it with wait), then every
// following one that is.
bool GzWriter::drainHead(bool wait) noexcept {
  while (inFlight_ > 0) {
    Slot& s = slots_[head_];
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (s.state != State::done) {
        if (!wait) return true;
        done_.wait(lock, [&s] { return s.state == State::done; });
      }
    }
    if (!writeOut(s)) return false;
    --inFlight_;
    head_ = (head_ + 1) % slots_.size();
    wait = false;
  }
  return true;
}

// Hands the member being filled to a worker (or compresses it here) and starts the next,
// after writing the oldest member if its slot is needed.
bool GzWriter::submit() noexcept {
  Slot& s = slots_[fill_];
  in_ += s.inLen;
  if (workers_.empty()) {
    s.outLen = compress(compressors_[0], s, outBound_);
    s.state = State::done;
  } else {
    {
      std::lock_guard<std::mutex> lock(mu_);
      try {
        queue_.push_back(fill_);
      } catch (const std::bad_alloc&) {
        return fail(ENOMEM);
      }
      s.state = State::queued;
    }
    work_.notify_one();
  }
  ++inFlight_;
  fill_ = (fill_ + 1) % slots_.size();
  return drainHead(inFlight_ == slots_.size());
}

std::span<std::byte> GzWriter::space() noexcept {
  if (error_ != 0 || finished_) return {};
  Slot& s = slots_[fill_];
  if (s.state != State::filling && !prepare(s)) return {};
  if (s.inLen == memberBytes_ && !submit()) return {};
  Slot& t = slots_[fill_];
  if (t.state != State::filling && !prepare(t)) return {};
  return {t.in.get() + t.inLen, memberBytes_ - t.inLen};
}

bool GzWriter::commit(std::size_t n) noexcept {
  if (error_ != 0 || finished_) return false;
  Slot& s = slots_[fill_];
  if (s.state != State::filling || n > memberBytes_ - s.inLen) return fail(EINVAL);
  s.inLen += n;
  return true;
}

bool GzWriter::write(const void* data, std::size_t n) noexcept {
  const auto* p = static_cast<const std::byte*>(data);
  while (n > 0) {
    const std::span<std::byte> room = space();
    if (room.empty()) return false;
    const std::size_t k = std::min(n, room.size());
    std::memcpy(room.data(), p, k);
    commit(k);
    p += k;
    n -= k;
  }
  return error_ == 0;
}

bool GzWriter::finish() noexcept {
  if (error_ != 0 || finished_) return false;
  finished_ = true;
  Slot& s = slots_[fill_];
  const bool pending = s.state == State::filling && s.inLen > 0;
  if (pending || in_ == 0) {  // the last member, or the one empty member of an empty stream
    if (s.state != State::filling && !prepare(s)) return false;
    if (!submit()) return false;
  } else {
    s.state = State::free;
  }
  while (inFlight_ > 0)
    if (!drainHead(true)) return false;
  return error_ == 0;
}

}  // namespace nukcmd
