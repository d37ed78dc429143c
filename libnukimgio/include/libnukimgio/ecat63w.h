/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGIO_ECAT63W_H
#define LIBNUKIMGIO_ECAT63W_H
/* ECAT 6.3 writing: file creation, headers, and matrices placed through the directory.
   Streams are the caller's (except the one ecat63Create opens and hands over) and stay open.
   Block numbers count from 1; block n starts at byte (n - 1) * 512. Header blocks are written
   from 512 zero bytes with every field of the record's layout stored at its offset: integers
   little-endian, reals in VAX F-floating form when the header's own data_type is 1 to 4 and
   in IEEE form for 5 to 7, the forms in which the readers take them. Every write is flushed
   before a writer reports success, so a full device shows up as a failure code. */
#include <stdio.h>

#include "libnukimgio/ecat63.h"
#include "libnukimgio/libnukimgio_export.h"
#ifdef __cplusplus
extern "C" {
#endif

/* The 4 file bytes of the host float at bufi into bufo (neither needs alignment): VAX
   F-floating in VAX word order when isvax is nonzero, else IEEE single little-endian.
   islittle is the host's little_endian(). Positive zero gives four zero bytes. */
LIBNUKIMGIO_API void ecat63wFloat(const float *bufi, void *bufo, int isvax, int islittle);
/* The host int at bufi as a little-endian int32 into bufo; isvax is not used. */
LIBNUKIMGIO_API void ecat63wInt(const int *bufi, void *bufo, int isvax, int islittle);

/* Creates file fname with the main header h in block 1 and an empty directory in block 2,
   and returns it open for reading and writing ("wb+"), positioned after block 2; the caller
   closes it. The stream is buffered as fopen makes it (the writers hand it whole matrices,
   and the directory is read and written a block at a time). What the name is decides (it is
   not followed when it is a link): an existing regular file or symbolic link is first kept as
   fname with "%" appended (an older backup of that name is replaced; a link's target is not
   touched), and the new file gets an old regular file's permission bits (without set-ID
   bits); a directory is refused; a device, FIFO or other special file is written in place
   and never renamed or removed. Returns null for a null argument, a data_type of h outside
   1 to 7, a name of more than 1022 characters, a name whose backup name leads to the same
   file or cannot take it, or a failed open or write. On every null return the names are as
   they were before the call: a new file is removed, and the old file and its older backup
   are put back (a special file keeps what it took). */
LIBNUKIMGIO_API FILE *ecat63Create(const char *fname, const Ecat63Mainheader *h);

/* Writes the main header h into block 1; bytes 0 to 13 (ecat_format) stay zero, which the
   reader turns into "ECAT63". Returns 0; 1 null fp or h, or data_type outside 1 to 7
   (nothing written); 2 seek failed; 3 short write. */
LIBNUKIMGIO_API int ecat63WriteMainheader(FILE *fp, const Ecat63Mainheader *h);

/* Write the subheader record into block blk (3 or above). Every field of the layout is
   stored, recon_duration of the image subheader included. Return 0; 1 null fp or record,
   blk below 3, or data_type outside 1 to 7 (nothing written); 2 seek failed; 3 short write. */
LIBNUKIMGIO_API int ecat63WriteImageheader(FILE *fp, int blk, const Ecat63Imageheader *ih);
LIBNUKIMGIO_API int ecat63WriteScanheader(FILE *fp, int blk, const Ecat63Scanheader *sh);
LIBNUKIMGIO_API int ecat63WriteAttnheader(FILE *fp, int blk, const Ecat63Attnheader *ah);
LIBNUKIMGIO_API int ecat63WriteNormheader(FILE *fp, int blk, const Ecat63Normheader *nh);

/* Writes pxlNr pixels of pxl_size bytes from data (host order; not changed) from block
   start_block on: 2-byte and 4-byte pixels little-endian, other sizes as they are. The last
   block is filled up with zero bytes. Returns 0; 1 null fp or data, start_block, pxlNr or
   pxl_size below 1; 2 seek failed; 3 short write. */
LIBNUKIMGIO_API int ecat63WriteMatdata(FILE *fp, int start_block, const void *data, int pxlNr,
                                       int pxl_size);

/* Add matrix matnum (mat_numcod) to the file: the subheader record and the
   dimension_1 * dimension_2 pixels at data, already in the pixel form of the record's
   data_type (1 signed 8-bit, 2 and 6 int16, 5 IEEE float, 7 int32) in host order. The blocks
   come from ecat63Matenter, which also records the matrix in the directory.
   Return 0; 1 null fp, record or data, matnum below 1, or a dimension below 1; 2 data_type 0,
   negative or above 7; 3 data_type 3 or 4 (VAX_I4 and VAX_R4 are not written); 4 no block
   from ecat63Matenter; 40 + c the subheader writer failed with c; 50 + c ecat63WriteMatdata
   failed with c. After 40 + c or 50 + c the directory already holds the entry. */
LIBNUKIMGIO_API int ecat63WriteImage(FILE *fp, int matnum, const Ecat63Imageheader *ih,
                                     const void *data);
LIBNUKIMGIO_API int ecat63WriteScan(FILE *fp, int matnum, const Ecat63Scanheader *sh,
                                    const void *data);
LIBNUKIMGIO_API int ecat63WriteNorm(FILE *fp, int matnum, const Ecat63Normheader *nh,
                                    const void *data);
LIBNUKIMGIO_API int ecat63WriteAttn(FILE *fp, int matnum, const Ecat63Attnheader *ah,
                                    const void *data);

/* 1 when the pxlNr values at data cannot be stored as they are in 16-bit integers: amax
   below 0.9999, or amax or any value with a fractional part above 0.0001 (the part modf
   gives, so a value just short of the next whole number away from zero counts as
   fractional). 0 otherwise, and for null data or pxlNr below 1. */
LIBNUKIMGIO_API int ecat63_is_scaling_needed(float amax, const float *data, int pxlNr);

/* Add matrix matnum from dimension_1 * dimension_2 floats at data, stored as 16-bit integers:
   the data_type of h must be 2 (VAX_I2) or 6 (SUN_I2). Values that are all whole and within
   +-32766 are stored as they are; otherwise the largest magnitude is mapped to 32766. The
   scale (quant_scale of an image, scale_factor of a scan; stored value times scale gives the
   value back) and the stored range (image_min and image_max, scan_min and scan_max) are set
   in h before anything is written. NaN and infinite values take no part in the range and
   are stored as 0 (all values not finite: range 0, scale 1). When the largest magnitude is
   so small (below about 1e-34) that 32766 divided by it is not a finite float, the scale is
   the least float at or above largest / 32766, and each value is stored as itself divided
   by the scale, rounded to the nearest (halves away from zero), so that it reads back within
   one step. The subheader and the data go to the file in one write. On failure ecat63errmsg
   holds a message.
   Return 0; 1 null fp, h or data, matnum below 1, or data_type not 2 or 6 ("invalid function
   parameter.\n"); 3 a dimension below 1 ("invalid matrix dimension.\n"); 4 no data block
   ("invalid block number.\n"); 5 out of memory ("out of memory.\n"); 8 no block from
   ecat63Matenter ("cannot determine matrix block (0).\n"); 10 subheader not written ("cannot
   write subheader (c).\n"); 13 data not written ("cannot write matrix data (c).\n"). */
#define ECAT63W_NO_MEMORY 5 /* the code "out of memory" of the float matrix writers */
LIBNUKIMGIO_API int ecat63WriteImageMatrix(FILE *fp, int matnum, Ecat63Imageheader *h,
                                           const float *data);
LIBNUKIMGIO_API int ecat63WriteScanMatrix(FILE *fp, int matnum, Ecat63Scanheader *h,
                                          const float *data);

#ifdef __cplusplus
}
#endif
#endif
