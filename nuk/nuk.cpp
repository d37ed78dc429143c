// SPDX-License-Identifier: LGPL-2.1-or-later
// nuk: inspects PET image files and converts studies.
//
//   nuk info [--headers] [--matrices] [--patient] [--json] FILE...
//   nuk convert [options] IN OUT
//   nuk convert --outdir DIR --format nii.gz|nii|v|img [-j N] [options] FILE...
//   nuk convert --bids DIR --sub LABEL [--ses L] [--trc L] [--rec L] [--run N] [options] FILE...
//   nuk --version | --help | SUBCOMMAND --help
//
// Inputs are ECAT 6.3 and ECAT 7 files (recognised from their contents); outputs ECAT 7
// (.v), ECAT 6.3 (.img) or NIfTI-1 (.nii, .nii.gz, with a BIDS PET sidecar NAME.json).
// Standard output carries only what was asked for (info texts, help, version); messages,
// warnings, batch progress (on a terminal only) and the batch summary go to standard error.
// Every message names the file it concerns: "nuk: FILE: reason"; no failure ends nuk
// otherwise. Exit status: 0 everything succeeded; 1 some file could not be described or
// converted, or standard output could not be written; 2 the command line was wrong.
// SIGPIPE keeps its default action (nuk info ... | head ends quietly).
// Patient name, ID and birth date appear only in nuk info --patient; never in a sidecar or a
// NIfTI header. Geometry: niftiout.hpp and imggeom.h; output safety: staging.hpp.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "convert.hpp"
#include "fileformat.hpp"
#include "info.hpp"
#include "libnukimgio/libnukimgiov.h"
#include "libnukmisc/libnukmiscv.h"
#include "staging.hpp"
#include "tac.hpp"
#include "textout.hpp"

namespace {

// --decay (convert and tac), --sum and --mean (convert): transform.hpp.
void addDecayOption(CLI::App* cmd, std::string& decay) {
  cmd->add_option("--decay", decay,
                  "keep (default), correct or remove the decay correction (needs the isotope)")
      ->check(CLI::IsMember({"keep", "correct", "remove"}));
}

void addTransformOptions(CLI::App* convert, nukcmd::TransformOptions& t) {
  addDecayOption(convert, t.decay);
  CLI::Option* sum = convert->add_option(
      "--sum", t.sum, "One image: the time integral over a range of frames such as 5-12");
  convert
      ->add_option("--mean", t.mean,
                   "One image: the mean over a range of frames such as 5-12 (the integral over "
                   "the time from the first frame's start to the last one's end)")
      ->excludes(sum);
}

// Labels of BIDS file names: letters and digits only.
bool bidsLabel(const std::string& s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

int run(int argc, char** argv) {
  CLI::App app{
      "nuk: inspect PET image files (ECAT 6.3, ECAT 7) and convert studies to ECAT 7, "
      "ECAT 6.3 and NIfTI-1 with BIDS sidecars",
      "nuk"};
  app.set_version_flag("--version", std::string("nuk ") + NUK_VERSION + " (libnukimgio " +
                                        LIBNUKIMGIO_VERSION_STRING + ", libnukmisc " +
                                        LIBNUKMISC_VERSION_STRING + ")");
  app.require_subcommand(1);
  app.footer("Exit status: 0 success, 1 a file failed, 2 wrong command line.");

  nukcmd::InfoOptions io;
  std::vector<std::string> infoFiles;
  CLI::App* info = app.add_subcommand("info", "Describe PET image files on standard output");
  info->add_option("FILE", infoFiles, "ECAT 6.3, ECAT 7, Analyze 7.5 or NIfTI-1 files")->required();
  info->add_flag("--headers", io.headers, "Add the full main header and subheader listings");
  info->add_flag("--matrices", io.matrices, "Add the matrix directory");
  info->add_flag("--patient", io.patient, "Show patient name, ID and birth date");
  info->add_flag("--json", io.json, "One JSON array with an object per file");

  nukcmd::ConvertOptions co;
  std::vector<std::string> convertFiles;
  CLI::App* convert = app.add_subcommand(
      "convert",
      "Convert IN to OUT (.v ECAT 7, .img ECAT 6.3, .hdr Analyze 7.5, .nii or .nii.gz NIfTI-1 "
      "with a BIDS sidecar .json), or with --outdir many files at once");
  convert->add_option("FILES", convertFiles, "IN OUT, or with --outdir the input files")
      ->required();
  convert->add_option("--frames", co.frames,
                      "Frames to convert, an integer list such as 2-5 or 1,3,7- (default all)");
  addTransformOptions(convert, co.transform);
  convert->add_option("--sif", co.sif, "Also write the frame times as a scan information file");
  CLI::Option* int16 = convert->add_flag(
      "--int16", co.int16,
      "NIfTI voxels as 16-bit integers with one scl_slope, requantized where not exact "
      "(default: int16 when exact, else float32)");
  convert->add_flag("--float32", co.float32, "NIfTI voxels as float32 (default: int16 when exact)")
      ->excludes(int16);
  convert->add_option("--level", co.level, ".nii.gz compression level 0-12 (default 7)")
      ->check(CLI::Range(0, 12));
  convert->add_flag("--sync", co.sync,
                    "Flush every output to the disk before it is renamed into place (by default "
                    "only outputs that replace a file are)");
  CLI::Option* outdir = convert->add_option("--outdir", co.outdir, "Folder of the outputs");
  convert->add_option("--format", co.format, "Output format of --outdir")
      ->check(CLI::IsMember({"nii.gz", "nii", "v", "img"}));
  convert
      ->add_option("-j,--jobs", co.jobs,
                   "Conversions at once with --outdir or --bids (default: cores)")
      ->check(CLI::PositiveNumber);
  convert->add_option("--meta", co.metaFile, "A JSON object merged into every sidecar");
  convert
      ->add_option("--set", co.sets,
                   "KEY=VALUE for every sidecar (VALUE as JSON when it parses); repeatable")
      ->allow_extra_args(false);
  CLI::Option* bids = convert->add_option("--bids", co.bids, "Write a BIDS dataset in DIR");
  convert->add_option("--sub", co.sub, "--bids: subject label");
  convert->add_option("--ses", co.ses, "--bids: session label");
  convert->add_option("--trc", co.trc, "--bids: tracer label");
  convert->add_option("--rec", co.rec, "--bids: reconstruction label");
  convert->add_option("--run", co.run, "--bids: index of the first run")
      ->check(CLI::PositiveNumber);
  convert->add_flag("--patient", co.patient,
                    "ECAT to ECAT: carry the patient's name, ID and sex (all patient fields "
                    "between files of one format)");
  convert->add_flag("--no-clobber", co.noClobber, "Skip outputs that exist");
  convert->add_flag("-q,--quiet", co.quiet, "No warnings");

  nukcmd::TacOptions to;
  std::string tacImage;
  CLI::App* tac = app.add_subcommand(
      "tac", "Regional time-activity curves: the mean of each frame over each label's voxels");
  tac->add_option("IMAGE", tacImage, "The dynamic image")->required();
  tac->add_option("--labels", to.labels, "Label image (one frame of whole numbers)")->required();
  tac->add_option("--names", to.names, "TSV with columns index and name for the labels");
  tac->add_option("-o,--output", to.out, "Output: .tsv (with .json), .idwc, .roi.kbq, .roi.nci")
      ->required();
  tac->add_option("--frames", to.frames, "Frames, an integer list such as 2-5 (default all)");
  addDecayOption(tac, to.decay);

  try {
    app.parse(argc, argv);
    if (convert->parsed()) {
      for (const char* o : {"--sub", "--ses", "--trc", "--rec", "--run"})
        if (convert->count(o) > 0 && bids->count() == 0)
          throw CLI::ValidationError(std::string(o) + " goes with --bids");
      if ((!co.transform.sum.empty() || !co.transform.mean.empty()) && !co.frames.empty())
        throw CLI::ValidationError("--sum and --mean name their frames; not with --frames");
      if (bids->count() > 0) {
        if (outdir->count() > 0 || !co.format.empty() || !co.sif.empty())
          throw CLI::ValidationError(
              "--bids writes .nii.gz files: not with --outdir, --format or --sif");
        if (co.sub.empty()) throw CLI::ValidationError("--bids needs --sub LABEL");
        for (const std::string* l : {&co.sub, &co.ses, &co.trc, &co.rec})
          if (!l->empty() && !bidsLabel(*l))
            throw CLI::ValidationError("BIDS label '" + *l + "': letters and digits only");
      } else if (outdir->count() > 0) {
        if (co.format.empty()) throw CLI::ValidationError("--outdir needs --format");
        if (!co.sif.empty()) throw CLI::ValidationError("--sif names one file; not with --outdir");
      } else {
        if (!co.format.empty() || convert->count("--jobs") > 0)
          throw CLI::ValidationError("--format and -j go with --outdir or --bids");
        if (convertFiles.size() != 2)
          throw CLI::ValidationError(
              "convert takes IN and OUT (or --outdir DIR --format F FILES...)");
      }
    }
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "nuk: %s\nRun 'nuk --help' or 'nuk SUBCOMMAND --help' for the usage.\n",
                 e.what());
    return 2;
  }

  if (info->parsed()) return nukcmd::runInfo(infoFiles, io);
  if (tac->parsed()) return nukcmd::runTac(tacImage, to);
  if (const auto why = nukcmd::prepareMeta(co); !why.empty()) {
    std::fprintf(stderr, "nuk: %s\n", why.c_str());
    return 1;
  }
  std::vector<nukcmd::Job> jobs;
  if (bids->count() > 0) {
    jobs = nukcmd::bidsJobs(convertFiles, co);
  } else if (outdir->count() > 0) {
    for (const auto& f : convertFiles)
      jobs.push_back({f, nukcmd::batchOutputName(f, co.outdir, co.format)});
  }
  const std::string first = jobs.empty() ? convertFiles[1] : jobs.front().out;
  if (!co.quiet)
    for (const auto& w : nukcmd::optionsWithoutEffect(first, co))
      std::fprintf(stderr, "nuk: warning: %s\n", w.c_str());
  if (jobs.empty()) return nukcmd::convertOne(convertFiles[0], convertFiles[1], co);
  if (const auto why = nukcmd::prepareFolders(jobs, co); !why.empty()) {
    std::fprintf(stderr, "nuk: %s\n", why.c_str());
    return 1;
  }
  return nukcmd::convertMany(jobs, co);
}

}  // namespace

int main(int argc, char** argv) {
  nukcmd::installSignalCleanup();
  int status;
  try {
    status = run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nuk: %s\n", e.what());
    status = 1;
  } catch (...) {
    std::fprintf(stderr, "nuk: failed\n");
    status = 1;
  }
  // A full disk or a closed descriptor: say so, and never exit 0 with output lost.
  nukcmd::flushStdout();
  if (std::ferror(stdout) != 0) {
    const int e = nukcmd::stdoutError();
    std::fprintf(stderr, "nuk: standard output: cannot write%s%s\n", e != 0 ? ": " : "",
                 e != 0 ? std::strerror(e) : "");
    return 1;
  }
  return status;
}
