// SPDX-License-Identifier: LGPL-2.1-or-later
// nuk: inspects PET image files and converts studies.
//
//   nuk info [--headers] [--matrices] [--patient] FILE...
//   nuk convert [--frames LIST] [--sif FILE] [--int16] IN OUT
//   nuk convert --outdir DIR --format nii.gz|nii|v|img [-j N] [--frames LIST] [--int16] FILE...
//   nuk --version | --help | SUBCOMMAND --help
//
// Inputs are ECAT 6.3 and ECAT 7 files (recognised from their contents); outputs ECAT 7
// (.v), ECAT 6.3 (.img) or NIfTI-1 (.nii, .nii.gz, with a BIDS PET sidecar NAME.json).
// Standard output carries only what was asked for (info texts, help, version); messages,
// warnings, batch progress (on a terminal only) and the batch summary go to standard error.
// Every message names the file it concerns: "nuk: FILE: reason".
// Exit status: 0 everything succeeded; 1 some file could not be described or converted;
// 2 the command line was wrong.
// Patient name, ID and birth date appear only in nuk info --patient; never in a sidecar or a
// NIfTI header.
//
// NIfTI orientation: NIfTI voxel (i, j, k, l) is the file's column i, row j, plane k (in
// plane-number order) and frame l, data neither reordered nor flipped; the affine (qform and
// sform, code 1 "scanner anatomical") is
//     [[sx, 0, 0, -sx*(nx-1)/2], [0, -sy, 0, sy*(ny-1)/2], [0, 0, -sz, sz*(nz-1)/2], [0, 0, 0, 1]]
// with sx, sy, sz the voxel sizes in mm and nx, ny, nz the columns, rows and planes: the
// volume's centre at the origin; in RAS+ the first column at the patient's left, the first row
// anterior, the first plane superior, the world coordinates nibabel's ECAT reader gives each
// voxel. pixdim[4] is the median frame duration in seconds; the exact times are in the
// sidecar. See niftiout.hpp.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "convert.hpp"
#include "info.hpp"
#include "libnukimgio/libnukimgiov.h"
#include "libnukmisc/libnukmiscv.h"
#include "tac.hpp"

int main(int argc, char** argv) {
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
  info->add_option("FILE", infoFiles, "ECAT 6.3 or ECAT 7 files")->required();
  info->add_flag("--headers", io.headers, "Add the full main header and subheader listings");
  info->add_flag("--matrices", io.matrices, "Add the matrix directory");
  info->add_flag("--patient", io.patient, "Show patient name, ID and birth date");

  nukcmd::ConvertOptions co;
  std::vector<std::string> convertFiles;
  CLI::App* convert = app.add_subcommand(
      "convert",
      "Convert IN to OUT (.v ECAT 7, .img ECAT 6.3, .nii or .nii.gz NIfTI-1 with a BIDS "
      "sidecar .json), or with --outdir many files at once");
  convert->add_option("FILES", convertFiles, "IN OUT, or with --outdir the input files")
      ->required();
  convert->add_option("--frames", co.frames,
                      "Frames to convert, an integer list such as 2-5 or 1,3,7- (default all)");
  convert->add_option("--sif", co.sif, "Also write the frame times as a scan information file");
  convert->add_flag("--int16", co.int16,
                    "NIfTI voxels as 16-bit integers with scl_slope (default float32)");
  CLI::Option* outdir = convert->add_option("--outdir", co.outdir, "Folder of the outputs");
  convert->add_option("--format", co.format, "Output format of --outdir")
      ->check(CLI::IsMember({"nii.gz", "nii", "v", "img"}));
  convert->add_option("-j,--jobs", co.jobs, "Conversions at once with --outdir (default: cores)")
      ->check(CLI::PositiveNumber);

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

  try {
    app.parse(argc, argv);
    if (convert->parsed()) {
      if (outdir->count() > 0) {
        if (co.format.empty()) throw CLI::ValidationError("--outdir needs --format");
        if (!co.sif.empty()) throw CLI::ValidationError("--sif names one file; not with --outdir");
      } else {
        if (!co.format.empty() || convert->count("--jobs") > 0)
          throw CLI::ValidationError("--format and -j go with --outdir");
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
  if (outdir->count() > 0) return nukcmd::convertMany(convertFiles, co);
  return nukcmd::convertOne(convertFiles[0], convertFiles[1], co);
}
