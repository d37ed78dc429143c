/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGIO_ECAT7W_H
#define LIBNUKIMGIO_ECAT7W_H
/* ECAT 7 writing: file creation, headers, pixel data, and matrices placed through the
   directory (ecat7Matenter of ecat7ml.h).

   Streams are the caller's (except the one ecat7Create opens and hands over) and stay open.
   Block numbers count from 1; block n starts at byte (n - 1) * 512, computed in 64 bits.
   Header blocks are written from zero bytes with every field of the record's layout stored
   at its offset, through the same layout tables the readers of ecat7r.h use: integers and
   reals big-endian, reals IEEE single (negative zero, NaN and infinities keep their bits),
   text fields with all their bytes (no terminator added), fill_cti of the main and image
   headers copied as stored; bytes that no field covers (bytes 458 to 511 of a polar map
   subheader) are zero. Every write is checked and flushed before a writer reports success,
   so a full device shows up as a failure code.

   Data types written: 1 (byte), 5 (IEEE float), 6 (SUN 16-bit) and 7 (SUN 32-bit), all but
   the byte big-endian. The little-endian VAX codes 2 to 4 are read (ecat7r.h) but not
   written: the subheader and matrix writers refuse them, like every code outside 1 to 7.

   Failure texts: only the float matrix writers write ecat7errmsg (one line ending in "\n");
   a success leaves it as it was. With ECAT7_TEST nonzero each function prints a trace line
   with its name and arguments on stdout first; above 1 the data writers add "    blkNr=%d\n"
   and the matrix writers "  block=%d\n", above 2 also "  block=%d fmin=%g fmax=%g\n". */
#include <stdio.h>

#include "libnukimgio/ecat7.h"
#include "libnukimgio/libnukimgio_export.h"
#ifdef __cplusplus
extern "C" {
#endif

/* Creates file fname with the main header h in block 1 and an empty directory in block 2
   (word 0 = 31, word 1 = 2, every other word 0, big-endian), and returns it open for reading
   and writing ("wb+"), positioned after block 2; the caller closes it. An existing fname is
   first kept as fname with "%" appended (an older backup of that name is replaced once the
   new file is written; a device or FIFO of that name is written in place, without backup);
   the new file gets an old regular file's permission bits (without set-ID bits).
   Returns null for a null argument, a name of more than 1022 characters (its backup name
   would not fit the 1024 characters of the ECAT 6.3 writer), a name that is a directory, a
   backup that cannot be made, or a failed open, write or flush; whenever null is returned,
   the new file is removed and the old fname (and its older backup) are back as they were:
   a file is never replaced without a backup and never left truncated. With ECAT7_TEST
   nonzero "Renaming %s -> %s\n" is printed when a backup was made. */
LIBNUKIMGIO_API FILE *ecat7Create(const char *fname, const Ecat7Mainheader *h);

/* Writes the main header h into block 1. Returns 0; 1 null fp or h (nothing written);
   2 seek failed; 3 short write or failed flush. */
LIBNUKIMGIO_API int ecat7WriteMainheader(FILE *fp, const Ecat7Mainheader *h);

/* Write the subheader record into block blk (3 or above; the 3D scan subheader takes blocks
   blk and blk + 1). Return 0; 1 null fp or record, or blk below 3 (nothing written); 2 seek
   failed; 3 short write or failed flush; 4 data_type not 1, 5, 6 or 7 (nothing written). */
LIBNUKIMGIO_API int ecat7WriteImageheader(FILE *fp, int blk, const Ecat7Imageheader *h);
LIBNUKIMGIO_API int ecat7WriteScanheader(FILE *fp, int blk, const Ecat7Scanheader *h);
LIBNUKIMGIO_API int ecat7Write2DScanheader(FILE *fp, int blk, const Ecat7_2DScanheader *h);
LIBNUKIMGIO_API int ecat7WriteAttenheader(FILE *fp, int blk, const Ecat7Attenheader *h);
LIBNUKIMGIO_API int ecat7WritePolmapheader(FILE *fp, int blk, const Ecat7Polmapheader *h);
LIBNUKIMGIO_API int ecat7WriteNormheader(FILE *fp, int blk, const Ecat7Normheader *h);
LIBNUKIMGIO_API int ecat7Write2DNormheader(FILE *fp, int blk, const Ecat7_2DNormheader *h);

/* Writes pxl_nr pixels of pxl_size bytes (1, 2 or 4) from data (host order; not changed)
   from block start_block on, 2-byte and 4-byte pixels big-endian (IEEE floats and 32-bit
   integers alike), bytes as they are; the last block is filled up with zero bytes.
   Returns 0; 1 null fp or data, start_block below 3, pxl_nr below 1, or pxl_size not 1, 2
   or 4 (nothing written); 2 seek failed; 3 short write or failed flush. */
LIBNUKIMGIO_API int ecat7WriteMatrixdata(FILE *fp, int start_block, const char *data, int pxl_nr,
                                         int pxl_size);

/* Add matrix matnum (ecat7_mat_numcod) from floats at fdata, one per pixel, counted as the
   readers count them (in 64 bits, at most 2147483647):
     image     x_dimension * y_dimension (* z_dimension when num_dimensions > 2);
     2D scan   num_r_elements * num_angles (* num_z_elements when num_dimensions > 2);
     3D scan   num_r_elements * num_angles * the sum of the 64 num_z_elements;
     polar map the sum of sectors_per_ring over the first num_rings rings (1 to 32).
   By the data_type of h:
     6 (SUN 16-bit): values that are all whole and within +-32766 are stored as they are;
       otherwise the largest finite magnitude is mapped to 32766 and each value v stored as
       temp_roundf(v / scale_factor); NaN and infinite values are left out of the range and
       stored as 0. scale_factor (stored value times scale_factor gives the value back) and
       the stored range (image_min and image_max, or scan_min and scan_max) are set in h.
     5 (IEEE float): the values as they are (NaN and infinities too), scale_factor 1; the
       16-bit range fields cannot describe floats and are set to 0.
   h is changed before anything is written. The blocks come from ecat7Matenter, which
   records the matrix in the directory: the subheader, then the data blocks.
   Return 0; on failure ecat7errmsg holds the text shown:
     1  "invalid function parameter.\n": null fp, h or fdata, or matnum 0;
     2  "invalid data type.\n": data_type not 5 or 6;
     3  "invalid matrix dimension.\n": a dimension below 1 (for the polar map num_rings
        outside 1 to 32, or a ring of fewer than 1 sector), or more than 2147483647 pixels;
     5  "out of memory.\n";
     8  "cannot determine matrix block (0).\n": ecat7Matenter failed;
     10 "cannot write subheader (%d).\n" with 2 (seek) or 3 (short write);
     13 "cannot write matrix data (%d).\n" with 3 (short write or failed flush).
   After 10 or 13 the directory already holds the entry, with the matrix partly written. */
#define ECAT7W_NO_MEMORY 5 /* the code "out of memory" of the float matrix writers */
LIBNUKIMGIO_API int ecat7WriteImageMatrix(FILE *fp, int matnum, Ecat7Imageheader *h,
                                          const float *fdata);
LIBNUKIMGIO_API int ecat7Write2DScanMatrix(FILE *fp, int matnum, Ecat7_2DScanheader *h,
                                           const float *fdata);
LIBNUKIMGIO_API int ecat7WriteScanMatrix(FILE *fp, int matnum, Ecat7Scanheader *h,
                                         const float *fdata);
LIBNUKIMGIO_API int ecat7WritePolarmapMatrix(FILE *fp, int matnum, Ecat7Polmapheader *h,
                                             const float *fdata);

#ifdef __cplusplus
}
#endif
#endif
