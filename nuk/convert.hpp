// SPDX-License-Identifier: LGPL-2.1-or-later
// nuk convert: one study (any image imagein.hpp reads) to ECAT 7, ECAT 6.3, Analyze 7.5 (a
// .hdr name; the pair with the frame times as NAME.sif when --sif names no other file) or
// NIfTI-1 (with its BIDS sidecar), or many studies into a folder or a BIDS dataset in
// parallel. Volume offsets of the input (imagein.hpp) go into the NIfTI affine and the
// ECAT 7 image subheaders; ECAT 6.3 and Analyze outputs cannot hold them (a warning).
// Between reading and writing: --frames, then --decay and --sum/--mean (transform.hpp).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "transform.hpp"

namespace nukcmd {

struct ConvertOptions {
  std::string frames;      // integer list expression of frame numbers; empty = all frames
  std::string sif;         // also write the frame times as a SIF file (single conversion only)
  bool int16 = false;      // NIfTI voxels as int16 with one scl_slope (requantized if need be)
  bool float32 = false;    // NIfTI voxels as float32 (default: int16 when exact, else float32)
  int level = -1;          // .nii.gz compression level; -1 the writer's default
  bool sync = false;       // fsync every output before its rename, new names too
  bool gzInline = false;   // batch children: compress on the converting thread
  std::string outdir;      // batch: folder of the outputs (created when missing)
  std::string format;      // batch: nii.gz, nii, v or img
  unsigned jobs = 0;       // batch: parallel conversions; 0 = one per core
  bool patient = false;    // ECAT to ECAT: carry the patient fields
  bool quiet = false;      // no warnings
  bool noClobber = false;  // skip outputs that exist
  std::string metaFile;    // --meta: a JSON object merged into every sidecar
  std::vector<std::string> sets;  // --set KEY=VALUE, in command-line order
  nlohmann::ordered_json meta = nlohmann::ordered_json::object();  // both, by prepareMeta
  // --bids DIR: a BIDS dataset; the labels of the file names.
  std::string bids, sub, ses, trc, rec;
  int run = 0;  // first run index; 0: runs numbered only when several inputs share a name
  TransformOptions transform;  // --decay, --sum, --mean (transform.hpp)
};

// Reads --meta and applies --set over it into opt.meta (a later --set of a key wins; VALUE
// is JSON when it parses as JSON, else a string). Returns "" or "FILE: reason".
std::string prepareMeta(ConvertOptions& opt);

// Warnings for options that have no effect on outputs of the format of name.
std::vector<std::string> optionsWithoutEffect(const std::string& name, const ConvertOptions& opt);

// Converts in to out. Messages go to stderr as "nuk: FILE: reason" and
// "nuk: warning: FILE: ..."; the fields a sidecar lacks in one line. Returns 0 on success
// or when --no-clobber skipped the file, 1 on failure (nothing is then left under the output
// names; a replaced ECAT file is kept as NAME%).
int convertOne(const std::string& in, const std::string& out, const ConvertOptions& opt);

// One conversion of a batch.
struct Job {
  std::string in, out;
};

// Converts every job, at most opt.jobs at a time in separate processes; a progress line on
// stderr when stderr is a terminal, then the summary (and one line of the sidecar fields the
// files lacked). Returns 0 when every file was converted or skipped, 1 otherwise.
int convertMany(const std::vector<Job>& jobs, const ConvertOptions& opt);

// The frame numbers (1-based) that the integer list expression expr selects from a study of
// frames frames, appended to out (an open end stops at the last frame). Returns "" or why
// not (a frame not in the file, nothing selected), naming option.
std::string selectFrames(const std::string& expr, int frames, std::vector<int>& out,
                         const std::string& option = "--frames");

// The output name of input in batch mode: the input's name without its folder and last
// extension, plus "." + format, in outdir.
std::string batchOutputName(const std::string& input, const std::string& outdir,
                            const std::string& format);

// The outputs of --bids: DIR/sub-L/[ses-S/]pet/sub-L[_ses-S][_trc-T][_rec-R][_run-N]_pet.nii.gz,
// runs numbered from opt.run (or from 1 when several inputs would take one name).
std::vector<Job> bidsJobs(const std::vector<std::string>& inputs, const ConvertOptions& opt);

// Creates the folders of the jobs' outputs and, for --bids, the dataset's
// dataset_description.json when it is missing. Returns "" or "NAME: reason".
std::string prepareFolders(const std::vector<Job>& jobs, const ConvertOptions& opt);

}  // namespace nukcmd
