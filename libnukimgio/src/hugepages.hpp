// SPDX-License-Identifier: LGPL-2.1-or-later
// A hint for a large block that is filled once right after its allocation (the voxel block
// of a record, the frames of a study on their way out): 2 MiB pages, so that filling it
// costs few page faults. Only the whole huge pages inside the block are advised; where the
// system has no such hint, nothing happens.
#pragma once

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include <cstddef>
#include <cstdint>

namespace nuk::imgio {

inline void adviseHugePages(void* block, std::size_t bytes) noexcept {
#if defined(MADV_HUGEPAGE)
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  if (block == nullptr || bytes < 2 * kHuge) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHuge - 1);
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace nuk::imgio
