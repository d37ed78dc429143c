/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGIO_SIF_H
#define LIBNUKIMGIO_SIF_H
/* The scan information record SIF (frame times and counts of a dynamic study) and its
   storage. The caller owns the record; its six arrays belong to it from sifSetmem until
   sifEmpty, each one allocation from malloc, zero-filled.

   Choices of this implementation:
   - The empty state (after sifInit and sifEmpty) is all fields zero: no frames, null
     arrays, scanStart 0, columnCount 0, version 0, studyNumber and isotope empty. sifEmpty
     clears the study number and isotope too, so a reused record never carries the previous
     file's. sifInit is the operation that puts a new record into that state; sifEmpty needs
     a record that was initialised (or emptied) before. */
#include <time.h>

#include "libnukimgio/libnukimgio_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  time_t scanStart;     /* scan start, seconds since 1970-01-01 00:00:00 UTC */
  int frameCount;       /* number of frames: the length of every array below */
  int columnCount;      /* data columns stated by the file's title line */
  int version;          /* file format version */
  char studyNumber[11]; /* NUL-terminated, at most 10 characters; empty = none */
  char isotope[8];      /* NUL-terminated, at most 7 characters; empty = none */
  double *frameStart;   /* frame start times */
  double *frameEnd;     /* frame end times, each greater than the frame's start */
  double *prompts;      /* prompt counts */
  double *randoms;      /* random counts */
  double *trues;        /* prompts - randoms */
  double *weights;      /* frame weights */
} SIF;

/* Puts a new record (any contents) into the empty state without freeing anything. */
LIBNUKIMGIO_API void sifInit(SIF *data);

/* Releases the arrays and puts the record into the empty state. A null record is ignored. */
LIBNUKIMGIO_API void sifEmpty(SIF *data);

/* Gives the record six zero-filled arrays of frameNr doubles each (releasing those it held)
   and sets frameCount to frameNr; scanStart, columnCount, version, studyNumber and isotope are
   left as they are. Returns 0; 1 null record or frameNr below 1; 2 out of memory (the record
   then holds no arrays and frameCount is 0). */
LIBNUKIMGIO_API int sifSetmem(SIF *data, int frameNr);

#ifdef __cplusplus
}
#endif
#endif
