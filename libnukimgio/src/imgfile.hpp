// SPDX-License-Identifier: LGPL-2.1-or-later
// Inside of the image file module: the steps both ECAT formats share (which matrices make
// the study and where each goes, the record's allocation, failure texts) and the
// per-format readers and writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "libnukimgio/img.h"
#include "libnukimgio/imgfile.h"

namespace nuk::imgfile {

// The text of a code of the table in imgfile.h.
const char* statusText(int code) noexcept;

// Empties img (when occupied) and leaves the text of code in statusMessage; returns code.
int fail(IMG* img, int code) noexcept;

// One directory entry that takes part in the study.
struct Entry {
  int frame, plane, gate, data, bed;
  std::int64_t startblk, endblk;
};

// Where the matrices go: planes[z] is the plane number of image plane z, frames the count
// of frames (numbered 1..frames), at[(f - 1) * planes.size() + z] the entry of frame f,
// plane z (volumes: planes holds one key).
struct Placement {
  std::vector<int> planes;
  int frames = 0;
  std::vector<std::size_t> at;
};

// Checks the entries against the file (blocks 3 and above, inside fileBlocks, no overlap):
// 0 or IMGFILE_MATRIX_LIST / IMGFILE_NO_MATRICES.
int checkEntries(const std::vector<Entry>& entries, std::int64_t fileBlocks) noexcept;
// Orders the entries into frames and planes: 0, IMGFILE_GATES_BEDS, IMGFILE_MISSING_MATRIX
// or IMGFILE_NO_MEMORY.
int place(const std::vector<Entry>& entries, Placement& out) noexcept;

// Blocks of the file, the last one counted when the file holds part of it; -1 unknown.
std::int64_t fileBlocks(std::FILE* fp) noexcept;

// Allocates img for (planes, rows, columns, frames); a record occupied with exactly these
// sizes keeps its blocks. 0, IMGFILE_DIMENSION or IMGFILE_NO_MEMORY.
int prepare(IMG* img, int planes, int rows, int columns, int frames) noexcept;

// Puts n values into img as plane-or-volume data starting at plane z of frame t:
// voxel i goes to pixel[(z * dimY * dimX + i) * dimT + t].
void put(IMG* img, int z, int t, const float* values, std::size_t n) noexcept;

// Frame times from milliseconds.
void setFrame(IMG* img, int t, double startMs, double durationMs) noexcept;

// Copies at most width bytes of a header text field into dst (size dstSize), NUL-ended.
void copyText(char* dst, std::size_t dstSize, const char* src, std::size_t width) noexcept;

// frame: 0 whole study, else the frame number to read (1-based).
int readEcat63(std::FILE* fp, IMG* img, int frame) noexcept;
int readEcat7(std::FILE* fp, IMG* img, int frame) noexcept;
int writeEcat63(const char* fname, const IMG* img) noexcept;
int writeEcat7(const char* fname, const IMG* img) noexcept;

// Format from the contents, then the format's reader. The stream stays open.
int readStream(std::FILE* fp, IMG* img, int frame) noexcept;

}  // namespace nuk::imgfile
