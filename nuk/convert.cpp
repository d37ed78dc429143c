// SPDX-License-Identifier: LGPL-2.1-or-later
// nuk convert. A study is read whole with imgRead; ECAT outputs are written by imgWrite (old
// file kept as NAME%, removed again when writing fails), NIfTI and sidecar by niftiout, the
// SIF by sifWrite, each replacing its file only when it is complete. Batch conversions run
// in child processes (the libraries' message buffers and time conversions are process-wide),
// their messages collected through pipes and printed whole.
#include "convert.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "fileformat.hpp"
#include "libnukimgio/halflife.h"
#include "libnukimgio/imgfile.h"
#include "libnukimgio/sifio.h"
#include "libnukmisc/intex.h"
#include "niftiout.hpp"

namespace nukcmd {
namespace {

void fail(const std::string& file, const std::string& why) {
  std::fprintf(stderr, "nuk: %s: %s\n", file.c_str(), why.c_str());
}

// "" when the folder of name exists, else why not.
std::string checkOutputFolder(const std::string& name) {
  const auto slash = name.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : name.substr(0, slash);
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT) return "output folder " + dir + " does not exist";
    if (errno == ENOTDIR)
      return "output folder " + dir + " is not a folder (a part of it is a file)";
    return "output folder " + dir + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(st.st_mode)) return "output folder " + dir + " is not a folder";
  return "";
}

struct Image {
  IMG img;
  Image() { imgInit(&img); }
  ~Image() { imgEmpty(&img); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
};

}  // namespace

std::string selectFrames(const std::string& expr, int frames, std::vector<int>& out) {
  std::vector<char> buf(expr.begin(), expr.end());
  buf.push_back('\0');
  IntList list{0, nullptr};
  const int rc = intExpand(buf.data(), &list);
  std::vector<int> values(list.values, list.values + list.count);
  std::free(list.values);
  if (rc == 2 || rc == 3) return "out of memory";
  if (rc != 0) return "--frames '" + expr + "' selects no frame";
  // "a-" runs to 65536: an open end stops at the last frame.
  const bool openEnd = !values.empty() && values.back() == 65536 && frames < 65536;
  for (int v : values) {
    if (openEnd && v > frames) break;
    if (v < 1 || v > frames)
      return "--frames: frame " + std::to_string(v) + " is not in the file (it has " +
             std::to_string(frames) + (frames == 1 ? " frame)" : " frames)");
    out.push_back(v);
  }
  if (out.empty()) return "--frames '" + expr + "' selects no frame";
  return "";
}

namespace {

// Copies the chosen frames of src into dst.
int extractFrames(const IMG& src, const std::vector<int>& frames, IMG& dst) {
  const int n = int(frames.size());
  if (imgAllocate(&dst, src.dimZ, src.dimY, src.dimX, n) != 0) return 1;
  imgCopyhdr(const_cast<IMG*>(&src), &dst);
  for (int z = 0; z < src.dimZ; ++z) dst.planeNumber[z] = src.planeNumber[z];
  for (int i = 0; i < n; ++i) {
    const int f = frames[std::size_t(i)] - 1;
    dst.frameStart[i] = src.frameStart[f];
    dst.frameEnd[i] = src.frameEnd[f];
    dst.frameMid[i] = src.frameMid[f];
    dst.frameWeight[i] = src.frameWeight[f];
    dst.frameSd[i] = src.frameSd[f];
    dst.decayCorrFactor[i] = src.decayCorrFactor[f];
  }
  for (int z = 0; z < src.dimZ; ++z)
    for (int y = 0; y < src.dimY; ++y)
      for (int x = 0; x < src.dimX; ++x)
        for (int i = 0; i < n; ++i) dst.m[z][y][x][i] = src.m[z][y][x][frames[std::size_t(i)] - 1];
  return 0;
}

std::string writeSif(const IMG& img, const std::string& name) {
  SIF sif;
  sifInit(&sif);
  if (sifSetmem(&sif, img.dimT) != 0) return "out of memory";
  sif.scanStart = img.scanStart;
  sif.columnCount = 4;
  sif.version = 1;
  std::snprintf(sif.studyNumber, sizeof sif.studyNumber, "%.10s", img.idCode);
  const std::string iso = imgIsotopeName(const_cast<IMG*>(&img));
  if (iso != "unknown") std::snprintf(sif.isotope, sizeof sif.isotope, "%.7s", iso.c_str());
  for (int t = 0; t < img.dimT; ++t) {
    sif.frameStart[t] = img.frameStart[t];
    sif.frameEnd[t] = img.frameEnd[t];
    sif.weights[t] = 1.0;
  }
  std::string why;
  if (sifWrite(&sif, name.c_str()) != 0) why = siferrmsg;
  sifEmpty(&sif);
  return why;
}

std::string jsonNameOf(const std::string& nifti) {
  std::string lower = nifti;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  const std::size_t cut = lower.size() - (lower.ends_with(".nii.gz") ? 7 : 4);
  return nifti.substr(0, cut) + ".json";
}

std::string join(const std::vector<std::string>& v, const char* sep) {
  std::string s;
  for (const auto& e : v) s += (s.empty() ? "" : sep) + e;
  return s;
}

}  // namespace

int convertOne(const std::string& in, const std::string& out, const ConvertOptions& opt) {
  const OutFormat of = outputFormat(out);
  if (of == OutFormat::none) {
    fail(out, "unknown output format (the name must end in .v, .img, .nii or .nii.gz)");
    return 1;
  }
  std::string why;
  if (detectFormat(in, why) == FileFormat::none) {
    fail(in, why);
    return 1;
  }
  for (const std::string* name : {&out, &opt.sif}) {
    if (name->empty()) continue;
    if (const auto w = checkOutputFolder(*name); !w.empty()) {
      fail(*name, w);
      return 1;
    }
  }
  Image whole;
  if (imgRead(in.c_str(), &whole.img) != 0) {
    fail(in, whole.img.statusMessage);
    return 1;
  }
  Image part;
  const IMG* img = &whole.img;
  if (!opt.frames.empty()) {
    std::vector<int> frames;
    if (const auto w = selectFrames(opt.frames, whole.img.dimT, frames); !w.empty()) {
      fail(in, w);
      return 1;
    }
    if (extractFrames(whole.img, frames, part.img) != 0) {
      fail(in, "out of memory");
      return 1;
    }
    img = &part.img;
  }

  if (of == OutFormat::ecat7 || of == OutFormat::ecat63) {
    IMG* w = const_cast<IMG*>(img);
    if (imgWrite(out.c_str(), w) != 0) {
      fail(out, w->statusMessage);
      return 1;
    }
  } else {
    std::vector<std::string> missing, warnings;
    const std::string jsonName = jsonNameOf(out);
    const std::string json = bidsSidecar(*img, missing).dump(2) + "\n";
    std::string failedName;
    if (const auto w = writeNifti(*img, out, opt.int16, warnings, jsonName, json, failedName);
        !w.empty()) {
      fail(failedName, w);
      return 1;
    }
    for (const auto& w : warnings)
      std::fprintf(stderr, "nuk: warning: %s: %s\n", out.c_str(), w.c_str());
    if (!missing.empty())
      std::fprintf(stderr, "nuk: warning: %s: required BIDS fields not known from the file: %s\n",
                   jsonName.c_str(), join(missing, ", ").c_str());
  }
  if (!opt.sif.empty()) {
    if (const auto w = writeSif(*img, opt.sif); !w.empty()) {
      fail(opt.sif, w);
      return 1;
    }
  }
  return 0;
}

std::string batchOutputName(const std::string& input, const std::string& outdir,
                            const std::string& format) {
  const auto slash = input.find_last_of('/');
  std::string base = slash == std::string::npos ? input : input.substr(slash + 1);
  if (const auto dot = base.find_last_of('.'); dot != std::string::npos && dot > 0) base.erase(dot);
  std::string dir = outdir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir + "/" + base + "." + format;
}

int convertMany(const std::vector<std::string>& inputs, const ConvertOptions& opt) {
  struct stat st {};
  if (stat(opt.outdir.c_str(), &st) != 0) {
    fail(opt.outdir, errno == ENOENT ? "output folder does not exist"
                                     : std::string("output folder: ") + std::strerror(errno));
    return 1;
  }
  if (!S_ISDIR(st.st_mode)) {
    fail(opt.outdir, "not a folder");
    return 1;
  }
  const std::size_t n = inputs.size();
  std::vector<std::string> outputs(n);
  std::vector<int> result(n, -1);  // -1 pending, 0 converted, 1 failed
  std::map<std::string, std::size_t> taken;
  for (std::size_t i = 0; i < n; ++i) {
    outputs[i] = batchOutputName(inputs[i], opt.outdir, opt.format);
    if (auto [it, fresh] = taken.emplace(outputs[i], i); !fresh) {
      fail(inputs[i], "output name " + outputs[i] + " is that of " + inputs[it->second] +
                          " too; not converted");
      result[i] = 1;
    }
  }
  unsigned jobs = opt.jobs != 0 ? opt.jobs : std::max(1u, std::thread::hardware_concurrency());
  const bool progress = isatty(STDERR_FILENO) != 0;
  std::size_t done = 0, failed = 0;
  for (int r : result) failed += r == 1;
  done = failed;
  auto showProgress = [&] {
    if (progress) std::fprintf(stderr, "\r%zu/%zu done, %zu failed\033[K", done, n, failed);
  };
  auto clearProgress = [&] {
    if (progress) std::fprintf(stderr, "\r\033[K");
  };

  struct Child {
    pid_t pid;
    int fd;
    std::size_t index;
    std::string text;
  };
  std::vector<Child> running;
  std::size_t next = 0;
  std::fflush(nullptr);
  showProgress();
  while (next < n || !running.empty()) {
    while (next < n && running.size() < jobs) {
      const std::size_t i = next++;
      if (result[i] != -1) continue;
      int p[2];
      if (pipe(p) != 0) {
        fail(inputs[i], std::string("cannot start a conversion: ") + std::strerror(errno));
        result[i] = 1;
        ++failed, ++done;
        continue;
      }
      const pid_t pid = fork();
      if (pid == 0) {
        close(p[0]);
        dup2(p[1], STDERR_FILENO);
        close(p[1]);
        ConvertOptions one = opt;
        one.sif.clear();
        const int rc = convertOne(inputs[i], outputs[i], one);
        std::fflush(nullptr);
        _exit(rc);
      }
      close(p[1]);
      if (pid < 0) {
        close(p[0]);
        fail(inputs[i], std::string("cannot start a conversion: ") + std::strerror(errno));
        result[i] = 1;
        ++failed, ++done;
        continue;
      }
      running.push_back({pid, p[0], i, {}});
    }
    if (running.empty()) break;
    std::vector<pollfd> fds;
    for (const auto& c : running) fds.push_back({c.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    for (std::size_t k = running.size(); k-- > 0;) {
      if (fds[k].revents == 0) continue;
      Child& c = running[k];
      char buf[4096];
      const ssize_t got = read(c.fd, buf, sizeof buf);
      if (got > 0) {
        c.text.append(buf, std::size_t(got));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      close(c.fd);
      int ws = 0;
      waitpid(c.pid, &ws, 0);
      const bool ok = WIFEXITED(ws) && WEXITSTATUS(ws) == 0;
      result[c.index] = ok ? 0 : 1;
      ++done;
      if (!ok) ++failed;
      if (!ok && c.text.empty())
        c.text = "nuk: " + inputs[c.index] + ": conversion ended abnormally\n";
      if (!c.text.empty()) {
        clearProgress();
        std::fputs(c.text.c_str(), stderr);
      }
      showProgress();
      running.erase(running.begin() + long(k));
    }
  }
  clearProgress();
  std::vector<std::string> failures;
  for (std::size_t i = 0; i < n; ++i)
    if (result[i] != 0) failures.push_back(inputs[i]);
  std::fprintf(stderr, "nuk: converted %zu of %zu %s\n", n - failures.size(), n,
               n == 1 ? "file" : "files");
  if (!failures.empty()) std::fprintf(stderr, "nuk: failed: %s\n", join(failures, ", ").c_str());
  return failures.empty() ? 0 : 1;
}

}  // namespace nukcmd
