/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGIO_ANALYZE_H
#define LIBNUKIMGIO_ANALYZE_H
/* Analyze 7.5 image files: a header file NAME.hdr (348 bytes) beside a data file NAME.img
   holding the voxels without any gap or trailer after vox_offset bytes, column fastest, then
   row, plane and frame.

   Names: a name ending in ".hdr" or ".img" (either case) names the pair by the part before
   that ending; any other name is the base to which ".hdr" and ".img" are added (".img"
   always lower case then). anaReadHeader and anaWriteHeader take the header file's own name.

   Byte order: told from sizeof_hdr, which is 348 in the file's order; a header whose first
   four bytes read 348 in neither order is not an Analyze header. Files of either order are
   read; files are written in the host's order (the voxels in the header's order).

   Reading (imgReadAnalyze, and imgRead and imgReadFrame of either name through imgfile.h,
   frames numbered 1..N by position):
   - dim[0] from 1 to 7; dim[1] to dim[4] columns, rows, planes, frames (a dimension beyond
     dim[0] counts 1); dimensions above dim[4] must be 1 (a 5D file is refused, code 9), the
     four used ones from 1 to IMG_MAX_DIMENSION (code 9).
   - datatype 2 (unsigned 8-bit), 4 (signed 16-bit), 8 (signed 32-bit), 16 (32-bit float),
     64 (64-bit float), with bitpix 8, 16, 32, 32, 64 or 0 (not stated); any other
     datatype, or a bitpix that contradicts it, gives code 11.
   - vox_offset must be a whole number of bytes from 0 (code 12 otherwise), and the data file
     must hold every voxel after it (code 12; checked before any allocation).
   - Values: the stored number; funused1 is the scale factor of the SPM convention for
     Analyze files, applied when it is finite and neither 0 nor 1 (files written here and by
     plain Analyze writers carry 0). No intercept is applied.
   - Voxel sizes: |pixdim[1..3]| (mm); a size that is 0 or not finite is stored as 0
     (unknown). unit: cal_units compared without case with the names of imgUnitName, 0 when
     none matches. idCode from db_name, freeText from descrip; type IMG_TYPE_IMAGE,
     savedDataType the Analyze datatype code, fileFormat IMG_FORMAT_ANALYZE, planeNumber
     1..dimZ, decayCorrFactor 1, decayCorrected 0, patientOrientation 0.
   - Frame times and isotope: from the scan information file NAME.sif beside the pair when it
     exists (sifRead): frameStart and frameEnd of each frame, the isotope's half-life, the
     scan start, and its study number when db_name is empty. A SIF that cannot be read or
     holds another number of frames than the image gives code 14, so the times are never
     taken from another study. Without a SIF the frame times are unknown: frameStart,
     frameEnd and frameMid are 0 for every frame, and so are the half-life and scan start.

   Geometry: Analyze 7.5 has no orientation field. The world position of voxel (i, j, k) is
   taken as readers of the format take it (nibabel's AnalyzeImage): x = -|pixdim[1]| * (i -
   (dim[1] - 1) / 2), y = pixdim[2] * (j - (dim[2] - 1) / 2), z = pixdim[3] * (k - (dim[3] -
   1) / 2) (a negative pixdim reverses its axis, as in those readers): left-handed, first
   column at the patient's right, the volume's centre at the origin; the originator field is
   neither read nor written (0, so SPM readers take the same centre). The IMG record's
   geometry is imgGeometryAffine's (imggeom.h) for its patientOrientation, the one nuk gives
   its NIfTI outputs. The writer stores the voxels reordered (axes reversed as needed,
   dimensions and sizes following their axes) so that every voxel keeps that world position
   for any patient_orientation code; the reader gives the record patientOrientation 0 and
   reorders the voxels into that geometry. Writing and reading a pair therefore gives back
   the record's voxel order for codes 0, 2, 4 and 6 (feet first, the code ECAT 6.3 records
   hold), and for other codes the same world positions with the voxels in code 0 order.
   The volume's centre lies at the origin in both: volume offsets (imgReadOffsets) have no
   field here that these readers apply, and are not carried.

   Writing (imgWriteAnalyze): a record whose every voxel is a whole number from -32768 to
   32767 is stored as datatype 4 (signed 16-bit, the values as they are, no scale factor;
   glmax and glmin the largest and smallest); any other record as datatype 16 (32-bit float,
   the values as they are, NaN and infinities included). Header: sizeof_hdr 348, extents
   16384, regular 'r', dim[0] 4 when dimT is above 1 else 3, pixdim[1..3] the voxel sizes,
   pixdim[4] 0, vox_offset 0, vox_units "mm", cal_units the unit's name when it has 8
   characters or fewer (empty for unit 0 and longer names), db_name the idCode, descrip the
   freeText; every other field 0. No SIF is written: write the frame times with sifWrite
   (NAME.sif) for them to be read back. Both files are written to temporary files in the
   pair's folder (".nuk" and six characters) and renamed onto their names only when both are
   complete, the data file first, then the header; at each rename an existing file of that
   name is moved to the name with "%" appended (replacing an older backup). A failure
   before the renames leaves both old files as they were and no backup moved. Should the
   header's rename fail after the data file's (two renames in one folder: rare), the old
   data file is moved back from NAME.img% (or the new one removed when there was none), so
   the old pair stands and the new one is lost. A process killed between the two renames
   leaves the new data file beside the old header (the old data as NAME.img%), one killed
   earlier at most its temporary files. Note that NAME.img of an Analyze pair has the name
   an ECAT 6.3 file would have: writing the pair replaces such a file (kept as NAME.img%).
   imgWrite writes a pair for a ".hdr" name (imgfile.h), the same way.

   Codes (return values; the texts of imgfile.h, img->statusMessage set by the image calls):
   0 ok; 1 null argument, record not initialised or not occupied; 2 a file cannot be opened;
   3 no Analyze header (short file, sizeof_hdr not 348); 9 dimensions; 11 data type;
   12 vox_offset or data cut short or unreadable; 13 out of memory; 14 the SIF beside the pair
   cannot be read or disagrees; 15 a file cannot be written (old files kept). On failure of
   imgReadAnalyze the record is left empty (status IMG_STATUS_INITIALIZED). IMG_TEST nonzero
   prints a trace line per call. */
#include "libnukimgio/img.h"
#include "libnukimgio/imgfile.h" /* IMG_FORMAT_ANALYZE, the codes */
#include "libnukimgio/libnukimgio_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Analyze datatype codes that are read (and, 4 and 16, written). */
#define ANALYZE_DT_UNSIGNED_CHAR 2
#define ANALYZE_DT_SIGNED_SHORT 4
#define ANALYZE_DT_SIGNED_INT 8
#define ANALYZE_DT_FLOAT 16
#define ANALYZE_DT_DOUBLE 64

/* The 348-byte header, every field at its place in the file (offset in the comment). Text
   fields are copied as they are: no terminating NUL is guaranteed. */
typedef struct {
  int sizeof_hdr;      /*   0: 348 */
  char data_type[10];  /*   4 */
  char db_name[18];    /*  14 */
  int extents;         /*  32: 16384 by convention */
  short session_error; /*  36 */
  char regular;        /*  38: 'r' */
  char hkey_un0;       /*  39 */
  short dim[8];        /*  40: dim[0] dimensions, then columns, rows, planes, frames, ... */
  char vox_units[4];   /*  56 */
  char cal_units[8];   /*  60 */
  short unused1;       /*  68 */
  short datatype;      /*  70: ANALYZE_DT_* */
  short bitpix;        /*  72: bits per voxel */
  short dim_un0;       /*  74 */
  float pixdim[8];     /*  76: pixdim[1..3] voxel sizes, mm */
  float vox_offset;    /* 108: bytes before the first voxel of the data file */
  float funused1;      /* 112: scale factor (SPM convention) */
  float funused2;      /* 116 */
  float funused3;      /* 120 */
  float cal_max;       /* 124 */
  float cal_min;       /* 128 */
  float compressed;    /* 132 */
  float verified;      /* 136 */
  int glmax;           /* 140 */
  int glmin;           /* 144 */
  char descrip[80];    /* 148 */
  char aux_file[24];   /* 228 */
  char orient;         /* 252 */
  char originator[10]; /* 253 */
  char generated[10];  /* 263 */
  char scannum[10];    /* 273 */
  char patient_id[10]; /* 283 */
  char exp_date[10];   /* 293 */
  char exp_time[10];   /* 303 */
  char hist_un0[3];    /* 313 */
  int views;           /* 316 */
  int vols_added;      /* 320 */
  int start_field;     /* 324 */
  int field_skip;      /* 328 */
  int omax, omin;      /* 332, 336 */
  int smax, smin;      /* 340, 344 */
} AnaHeader;

/* Reads the header file hdrName (its own name) into h, in host order; *littleEndian (when
   not null) becomes 1 for a little-endian file, 0 for a big-endian one. The fields are
   decoded, not checked beyond sizeof_hdr. Returns 0; 1 null argument; 2 cannot open;
   3 shorter than 348 bytes or sizeof_hdr not 348 in either order (h unchanged). */
LIBNUKIMGIO_API int anaReadHeader(const char *hdrName, AnaHeader *h, int *littleEndian);

/* Writes h into the header file hdrName (its own name) in the host's order, 348 bytes; an
   existing file is kept as hdrName with "%" appended. Returns 0; 1 null argument;
   2 cannot create; 15 cannot write (the old file put back). */
LIBNUKIMGIO_API int anaWriteHeader(const char *hdrName, const AnaHeader *h);

/* 1 when name names an Analyze pair whose header is readable and holds dimensions and a
   datatype that imgReadAnalyze accepts (the data file is not opened); else 0. */
LIBNUKIMGIO_API int anaIsAnalyze(const char *name);

/* Reads the Analyze pair that name names into img (initialised; an occupied record is
   emptied first), status IMG_STATUS_ALLOCATED. Returns 0 or a code above. */
LIBNUKIMGIO_API int imgReadAnalyze(const char *name, IMG *img);

/* Writes the occupied record img as the Analyze pair that name names (see above). Returns 0
   or a code above; img's data are not changed (statusMessage is set). */
LIBNUKIMGIO_API int imgWriteAnalyze(const char *name, IMG *img);

#ifdef __cplusplus
}
#endif
#endif
