// SPDX-License-Identifier: LGPL-2.1-or-later
// Inside of the image file module: the steps both ECAT formats share (which matrices make
// the study and where each goes, the record's allocation, failure texts). The study reader
// and writer themselves are one template over a traits struct per format
// (imgfile_study.hpp); imgfile_ecat63.cpp and imgfile_ecat7.cpp hold only those traits.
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

// imgfilemsg: the detail of this call (cleared by every public call first).
void clearMessage() noexcept;
__attribute__((format(printf, 1, 2))) void message(const char* fmt, ...) noexcept;

// One directory entry that takes part in the study.
struct Entry {
  int frame, plane, gate, data, bed;
  std::int64_t startblk, endblk;
};

// Where the matrices go: planes[z] is the plane number of image plane z, frameNumbers[t]
// the frame number at position t (rising), at[t * planes.size() + z] the entry of position
// t, plane z (volumes: planes holds one key).
struct Placement {
  std::vector<int> planes;
  std::vector<int> frameNumbers;
  std::vector<std::size_t> at;
  int frames() const noexcept { return static_cast<int>(frameNumbers.size()); }
};

// Checks the entries (blocks 3 and above, no overlap): 0 or IMGFILE_MATRIX_LIST /
// IMGFILE_NO_MATRICES. Where an entry ends is for the matrix read to judge: a directory may
// claim more blocks than the file holds while every pixel byte is there.
int checkEntries(const std::vector<Entry>& entries) noexcept;
// Orders the entries into frames (by frame number, whatever numbers they carry) and planes:
// 0, IMGFILE_GATES_BEDS, IMGFILE_MISSING_MATRIX or IMGFILE_NO_MEMORY.
int place(const std::vector<Entry>& entries, Placement& out) noexcept;

// Allocates img for (planes, rows, columns, frames); a record occupied with exactly these
// sizes keeps its blocks. 0, IMGFILE_DIMENSION or IMGFILE_NO_MEMORY.
int prepare(IMG* img, int planes, int rows, int columns, int frames) noexcept;

// The header fields of a record of these sizes as a read starts them (no earlier content
// survives), its frame and plane arrays in place.
void clearHeader(IMG* img, int planes, int frames) noexcept;

// Frame times from milliseconds.
void setFrame(IMG* img, int t, double startMs, double durationMs) noexcept;

// Copies at most width bytes of a header text field into dst (size dstSize), NUL-ended.
void copyText(char* dst, std::size_t dstSize, const char* src, std::size_t width) noexcept;
// Copies text into a fixed-width header field, zero-padded.
void putText(char* field, std::size_t width, const char* text) noexcept;

// Frame times of position t in whole milliseconds, as the writers store them.
int startMs(const IMG* img, int t) noexcept;
int durationMs(const IMG* img, int t) noexcept;

// Every voxel finite: the writers store none other.
bool allFinite(const IMG* img) noexcept;

// frame: 0 whole study, else the position (1-based) of the frame to read.
int readEcat63(std::FILE* fp, IMG* img, int frame) noexcept;
int readEcat7(std::FILE* fp, IMG* img, int frame) noexcept;
int writeEcat63(const char* fname, const IMG* img) noexcept;
int writeEcat7(const char* fname, const IMG* img) noexcept;
// The frame numbers of the study in the file, by position: 0 or a code.
int frameNumbersEcat63(std::FILE* fp, std::vector<int>& out) noexcept;
int frameNumbersEcat7(std::FILE* fp, std::vector<int>& out) noexcept;
struct StreamState;
int streamEcat63(std::FILE* fp, int frame, StreamState& state) noexcept;
int streamEcat7(std::FILE* fp, int frame, StreamState& state) noexcept;

// Analyze 7.5 pairs (analyze.cpp), by the name of either file of the pair (fp, the file of
// that name, is not used: the pair's header decides). isAnalyzePair: a ".hdr" or ".img"
// name whose header anaIsAnalyze accepts. Frames are numbered 1..N by position.
bool isAnalyzePair(std::FILE* fp, const char* fname) noexcept;
int readAnalyzePair(std::FILE* fp, const char* fname, IMG* img, int frame) noexcept;
int writeAnalyzePair(const char* fname, const IMG* img) noexcept;
int frameNumbersAnalyze(std::FILE* fp, const char* fname, std::vector<int>& out) noexcept;

}  // namespace nuk::imgfile
