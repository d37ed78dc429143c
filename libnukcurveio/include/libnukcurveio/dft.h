/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKCURVEIO_DFT_H
#define LIBNUKCURVEIO_DFT_H
/* The DFT curve record: time-activity curves, one time axis of samples (frames) shared by
   several curves. The caller owns the record (usually a local variable): dftInit before first
   use, dftEmpty before it is dropped. The arrays belong to the record and come from malloc.

   The value -99000 marks a missing sample or time.

   Choices of this implementation:
   - dftSetmem replaces whatever arrays the record held: the new arrays are allocated first,
     so a failed call leaves the record as it was. frame_space and curve_space tell how many
     samples and curves the arrays hold; dftEmpty frees by them, so a record whose counts were
     never set (or were set to 0 by a failed read) is still emptied completely.
   - dftFrametimes derives what time_type leaves unset (see below); it never reads past
     frame_space samples.
   - The curve modules have no verbosity switch and print no traces. */
#include "libnukcurveio/libnukcurveio_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One curve. The name parts are NUL-terminated texts cut to their widths. */
typedef struct {
  char full_name[21];  /* the name parts joined by blanks */
  char region_name[7]; /* first name part */
  char side_name[7];   /* second name part */
  char plane_name[7];  /* third name part */
  double roi_size;     /* size of the region */
  double *value;       /* one value per sample */
} Curve;

typedef struct {
  int frame_count;    /* number of samples */
  int curve_count;    /* number of curves */
  char study_nr[11];  /* study number */
  char unit[16];      /* unit of the values, such as "kBq/ml" */
  int time_unit;      /* 0 minutes, 1 seconds */
  int time_type;      /* 0 mid times, 1 start times, 2 end times, 3 start and end times */
  double *time_mid;   /* sample mid times */
  double *time_start; /* sample start times */
  double *time_end;   /* sample end times */
  Curve *curve;       /* the curves */
  double *weight;     /* sample weights */
  int has_weights;    /* 1 when weight holds read weights */
  int type_code;      /* content code; both readers set 1 */
  int frame_space;    /* samples the arrays hold (set by dftSetmem) */
  int curve_space;    /* Curve records allocated (set by dftSetmem) */
} DFT;

/* Message of the last failing curve operation: a short English text without capital letter
   and without newline. A success leaves it as it was. */
LIBNUKCURVEIO_API extern char dfterrmsg[64];

/* Puts a new record into its empty state: no arrays, every number 0, every text empty.
   Do not call it on a record that holds arrays (they would be lost); use dftEmpty. */
LIBNUKCURVEIO_API void dftInit(DFT *dft);

/* Frees all arrays of the record; frame_count, curve_count, the space counts and has_weights
   become 0. The other fields stay. A null record is ignored. */
LIBNUKCURVEIO_API void dftEmpty(DFT *dft);

/* Allocates the three time arrays, weight and each curve's value for frame_count samples,
   and curve_count Curve records, all numbers 0 and all texts empty; any arrays the record
   held before are freed once the new ones are in place. frame_count and curve_count of the
   record are left as they are (the caller sets them); has_weights becomes 0, as the new
   weights are zeros. Returns 0; 1 null record or a count
   below 1; 2 out of memory (the record is left as it was). */
LIBNUKCURVEIO_API int dftSetmem(DFT *dft, int frame_count, int curve_count);

/* Completes the time arrays that time_type leaves unset, over the first frame_count samples:
   - 0 (mid times): a sample ends, and the next starts, halfway between two mid times; the
     first sample starts, and the last ends, as far from its mid time as its other end is
     (a single sample has zero length);
   - 1 (start times): a sample ends where the next starts; the last lasts as long as the one
     before it (zero for a single sample); the mid time is halfway;
   - 2 (end times): a sample starts where the one before ends; the first lasts as long as
     the one after it (zero for a single sample); the mid time is halfway;
   - 3 (start and end times): the mid time is halfway.
   A time derived from a missing time (-99000) is missing too. Other time types, a null record
   or one without time arrays: nothing is done. */
LIBNUKCURVEIO_API void dftFrametimes(DFT *dft);

#ifdef __cplusplus
}
#endif
#endif
