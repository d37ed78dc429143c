/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGIO_IMG_H
#define LIBNUKIMGIO_IMG_H
/* The 4D image record IMG: planes (z), rows (y), columns (x) and time frames (t) of float
   voxels with the header that listing and processing need, and its lifecycle.

   The caller owns the IMG record itself (a local or static variable); between imgAllocate
   and imgEmpty the record owns six blocks, each one allocation from malloc:
   - voxel block (pixel, allocVoxels): dimZ*dimY*dimX*dimT floats, frames innermost; voxel
     (z, y, x, t) lies at index ((z*dimY + y)*dimX + x)*dimT + t;
   - column table (column, allocColumns): dimZ*dimY*dimX pointers; entry (z*dimY + y)*dimX + x
     points to the first frame of voxel (z, y, x), so each entry is a time-activity curve;
   - row table (row, allocRows): dimZ*dimY pointers; entry z*dimY + y points to column-table
     entry (z*dimY + y)*dimX;
   - plane table (m, plane, allocPlanes): dimZ pointers; entry z points to row-table entry
     z*dimY, so m[z][y][x][t] is one value and m[z][y][x] a voxel's curve;
   - plane numbers (planeNumber): dimZ ints;
   - frame information (allocFrameInfo): 6*dimT floats; frameStart, frameEnd, frameMid,
     frameWeight, frameSd and decayCorrFactor point to elements 0, T, 2T, 3T, 4T and 5T.
   Everything allocated is zero-filled apart from the three pointer tables, which are linked.
   Processing code may permute the entries of the plane, row and column tables (mirroring);
   pixel and the alloc* fields keep the block order, and imgEmpty releases through them.

   States (status): IMG_STATUS_UNINITIALIZED -> imgInit -> IMG_STATUS_INITIALIZED ->
   imgAllocate -> IMG_STATUS_ALLOCATED -> imgEmpty -> IMG_STATUS_INITIALIZED.
   IMG_STATUS_ERROR is set only by file readers and is treated like IMG_STATUS_ALLOCATED.
   Call imgInit once on a new record and imgEmpty before the record is dropped; imgInit on
   an occupied record loses its blocks.

   Choices of this implementation:
   - imgAllocate refuses a size above 65535 (the dimension fields are 16-bit) and a request
     whose block sizes do not fit in memory addresses, with code 9, before anything changes.
   - imgExtractRange refuses a null source and the same record as source and target with 1,
     before anything changes (the target would be emptied before it is read).
   - imgCopyhdr copies the texts bounded by their fields, always NUL-terminated, and copies
     per-plane and per-frame arrays only where both records hold them.
   The functions report by code only; statusMessage holds one of "ok",
   "fault in calling routine" and "out of memory". Not thread-safe for one record; IMG_TEST
   is a process-wide unsynchronised global. */
#include <time.h>

#include "libnukimgio/libnukimgio_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Values of IMG.status. */
#define IMG_STATUS_UNINITIALIZED 0
#define IMG_STATUS_INITIALIZED 1
#define IMG_STATUS_ALLOCATED 2
#define IMG_STATUS_ERROR 3

/* Values of IMG.type (0 = not set). */
#define IMG_TYPE_IMAGE 1
#define IMG_TYPE_RAW 2

/* Largest size imgAllocate accepts in any dimension. */
#define IMG_MAX_DIMENSION 65535

/* Verbosity: nonzero makes the img functions print trace lines to stdout. 0 by default. */
LIBNUKIMGIO_API extern int IMG_TEST;

typedef struct {
  signed char status;           /* IMG_STATUS_* */
  const char *statusMessage;    /* "ok", "fault in calling routine" or "out of memory" */
  signed char unit;             /* data unit code, see imgUnitName (0 = not set) */
  char idCode[11];              /* study identification, NUL-terminated, at most 10 chars */
  char freeText[32];            /* NUL-terminated text carried with the header */
  char radiopharmaceutical[32]; /* NUL-terminated */
  float isotopeHalflife;        /* seconds; 0 = not set */
  char decayCorrected;          /* 0 not corrected, 1 corrected */
  time_t scanStart;             /* seconds since 1970-01-01 00:00 UTC */
  int patientOrientation;
  signed char type; /* IMG_TYPE_IMAGE, IMG_TYPE_RAW, 0 not set */
  float zoom;
  float axialFov;            /* mm */
  float transaxialFov;       /* mm */
  float sampleDistance;      /* mm */
  float sizeX, sizeY, sizeZ; /* voxel size, mm */
  int savedDataType;         /* data type code of the file read from */
  int fileFormat;
  int scanner;
  unsigned short int dimT; /* frames */
  unsigned short int dimX; /* columns */
  unsigned short int dimY; /* rows */
  unsigned short int dimZ; /* planes */
  /* Private: the owned blocks, released by imgEmpty. */
  float *allocVoxels;
  float **allocColumns;
  float ***allocRows;
  float ****allocPlanes;
  float *allocFrameInfo;
  /* Access: m[z][y][x][t]; plane == m; row: dimZ*dimY rows; column: dimZ*dimY*dimX curves;
     pixel: the voxel block. */
  float ****m;
  float ****plane;
  float ***row;
  float **column;
  float *pixel;
  int *planeNumber;  /* dimZ actual (scanner) plane numbers */
  float *frameStart; /* dimT entries each, seconds */
  float *frameEnd;
  float *frameMid;
  char isWeighted; /* nonzero: frameWeight holds weights */
  float *frameWeight;
  float *frameSd;
  float *decayCorrFactor;
} IMG;

/* Inclusive 1-based ranges of columns, rows, planes and frames. */
typedef struct {
  int x1, x2, y1, y2, z1, z2, f1, f2;
} IMG_RANGE;

/* Clears the whole record and sets status IMG_STATUS_INITIALIZED, statusMessage "ok". */
LIBNUKIMGIO_API void imgInit(IMG *image);

/* Releases the blocks of an occupied (or error) record, clears the header and pointers and
   sets status IMG_STATUS_INITIALIZED. Does nothing to a record whose status is 1 or less. */
LIBNUKIMGIO_API void imgEmpty(IMG *image);

/* Allocates the blocks for planes x rows x columns x frames (see the layout above), emptying
   an occupied record first; the header fields are left as they are. Returns 0 (status 2,
   statusMessage "ok"); 1 record not initialised (status 0); 2 a size 0 or negative;
   9 a size above IMG_MAX_DIMENSION, or a block larger than memory can address
   (1, 2 and 9: statusMessage "fault in calling routine", nothing else changed);
   3 frame information, 4 plane numbers, 5 plane table, 6 row table, 7 column table,
   8 voxel block not obtained (3 to 8: statusMessage "out of memory", status 1, nothing
   allocated, dimensions 0). */
LIBNUKIMGIO_API int imgAllocate(IMG *image, int planes, int rows, int columns, int frames);
/* Codes of imgAllocate. */
#define IMG_ALLOC_OK 0
#define IMG_ALLOC_NOT_INITIALISED 1
#define IMG_ALLOC_BAD_SIZE 2
#define IMG_ALLOC_TOO_LARGE 9

/* Copies the header of source into target: type, unit, the texts, zoom, isotopeHalflife,
   decayCorrected, scanStart, geometry, savedDataType, fileFormat, patientOrientation,
   scanner and isWeighted; planeNumber when both have the same dimZ, the six frame arrays
   when both have the same dimT. Status, dimensions and voxels are not copied.
   Returns 0; 1 a null record; 2 source and target are the same record (nothing changed). */
LIBNUKIMGIO_API int imgCopyhdr(IMG *image1, IMG *image2);

/* Copies the part r of the occupied source into target (initialised; reused when occupied
   with exactly the range's sizes, else allocated): header, frame information of frames
   f1..f2, plane numbers of planes z1..z2 and the voxels. The source is never changed.
   Returns 0; 1 null target or source, the same record as both, source not occupied, target
   not initialised, or a range outside the source (target statusMessage then
   "fault in calling routine", except for the null and same-record cases, which change
   nothing); 2 target allocation failed (statusMessage "out of memory", status 1). */
LIBNUKIMGIO_API int imgExtractRange(IMG *img1, IMG_RANGE r, IMG *img2);

/* Name of a data unit code: 0 "unknown", 1 "cnts/sec", 2 "counts", 3 "kBq/mL",
   4 "sec*kBq/mL", 5 "1/sec", 6 "1/min", 7 "mL/mL", 8 "mL/dL", 9 "mL/(mL*min)",
   10 "mL/(dL*min)", 11 "unitless", 12 "nCi/mL", 13 "MBq/mL", 14 "Bq/cc", 15 "uCi/cc";
   "unknown" for any other code. The text is constant and shared; never free it. */
#define IMG_UNIT_UNKNOWN 0
#define IMG_UNIT_CPS 1 /* cnts/sec */
#define IMG_UNIT_COUNTS 2
#define IMG_UNIT_KBQ_PER_ML 3
#define IMG_UNIT_SEC_KBQ_PER_ML 4
#define IMG_UNIT_PER_SEC 5
#define IMG_UNIT_PER_MIN 6
#define IMG_UNIT_ML_PER_ML 7
#define IMG_UNIT_ML_PER_DL 8
#define IMG_UNIT_ML_PER_ML_MIN 9
#define IMG_UNIT_ML_PER_DL_MIN 10
#define IMG_UNIT_UNITLESS 11
#define IMG_UNIT_NCI_PER_ML 12
#define IMG_UNIT_MBQ_PER_ML 13
#define IMG_UNIT_BQ_PER_ML 14  /* Bq/cc */
#define IMG_UNIT_UCI_PER_ML 15 /* uCi/cc */
LIBNUKIMGIO_API const char *imgUnitName(int unit);

/* Lists the header, plane numbers, frame times and decay correction factors on stdout.
   A record that is not initialised or is empty gives one line saying so. The scan start is
   shown in local time. A record whose status claims data but whose plane-number or frame
   arrays are missing gets the labels without values, never a read through a null pointer. */
LIBNUKIMGIO_API void imgInfo(IMG *image);

#ifdef __cplusplus
}
#endif
#endif
