/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGIO_ECAT63R_H
#define LIBNUKIMGIO_ECAT63R_H
/* ECAT 6.3 reading: number conversion, main header, subheaders and matrix data.
   Every stream is the caller's, opened for binary reading, and stays open. Block numbers
   count from 1; block n starts at byte (n - 1) * 512. */
#include <stdio.h>

#include "libnukimgio/ecat63.h"
#include "libnukimgio/libnukimgio_export.h"
#ifdef __cplusplus
extern "C" {
#endif

/* The float stored in the 4 bytes at bufi (any alignment; not changed): VAX F-floating in
   VAX word order when isvax is nonzero, else IEEE single little-endian. islittle is the
   host's little_endian(). Four zero bytes give 0.0 in both forms. */
LIBNUKIMGIO_API float ecat63rFloat(const void *bufi, int isvax, int islittle);
/* The little-endian int32 stored at bufi; isvax is not used. */
LIBNUKIMGIO_API int ecat63rInt(const void *bufi, int isvax, int islittle);
/* Bytes per pixel of a data type code (low 16 bits, signed): 1 for 1; 2 for 2 and 6; 4 for
   3, 4, 5 and 7; 0 for any other code. */
LIBNUKIMGIO_API int ecat63pxlbytes(int data_type);

/* Reads and checks the main header in block 1 into h; the stream is left after block 1.
   h is filled before the checks, so a rejected header keeps the values read.
   Returns 0; 1 null fp or h, or seek failed; 2 block 1 not read whole; 3 ecat_format does
   not begin with "ECAT63"; 5 data_type outside 1 to 7; 6 calibration_factor below 0 or
   above 1.0E12; 7 file_type outside 1 to 4. */
LIBNUKIMGIO_API int ecat63ReadMainheader(FILE *fp, Ecat63Mainheader *h);

/* Read the subheader in block blk (2 or above) into the caller's record, which is filled
   before the checks. Returns 0; 1 null fp or record, or blk below 2; 2 seek failed; 3 the
   block was not read whole; 4 data_type outside 1 to 7 (not tested for normalization);
   5 calibration factor (image: below 0 or above 1.0E10) or scale factor (others: 0 or below,
   or above 1.0E8) out of range; 6 frame_duration below 0 (image, scan). */
LIBNUKIMGIO_API int ecat63ReadImageheader(FILE *fp, int blk, Ecat63Imageheader *ih);
LIBNUKIMGIO_API int ecat63ReadScanheader(FILE *fp, int blk, Ecat63Scanheader *sh);
LIBNUKIMGIO_API int ecat63ReadAttnheader(FILE *fp, int blk, Ecat63Attnheader *ah);
LIBNUKIMGIO_API int ecat63ReadNormheader(FILE *fp, int blk, Ecat63Normheader *nh);

/* Reads block_nr blocks from start_block into data (at least block_nr * 512 bytes) and
   converts the pixels of data type dtype to host order in place (VAX reals to IEEE).
   Returns 0; 1 block_nr or start_block below 1, or null data; 9 seek failed; 2 fewer blocks
   read than asked, or dtype not 1 to 7 (the bytes are then read but not converted). */
LIBNUKIMGIO_API int ecat63ReadMatdata(FILE *fp, int start_block, int block_nr, void *data,
                                      int dtype);

/* Read the matrix whose subheader is block first_block and whose last data block is
   last_block (startblk and endblk of its list entry): the subheader into hdr, and the
   dimension_1 * dimension_2 pixels as floats times the scale into a new array stored in
   *fdata, which the caller frees with free(). The image scale is quant_scale, first
   multiplied in hdr by ecat_calibration_fctr when that is above 0; the scan scale is
   scale_factor. Only the data blocks that the pixel count needs are read (and allocated),
   however many the entry claims: an entry that claims more, even past the end of the file,
   reads like an exact one. On failure ecat63errmsg holds a message.
   Returns 0 (*fdata null when the matrix has no data blocks); 1 null fp, hdr or fdata, or
   first_block below 3 (*fdata not touched); 5 subheader read failed; 6 a dimension below 1
   (two negative dimensions included); 8 and 11 out of memory; 9 matrix data not read (the
   file ends before the blocks the pixels need); 12 the entry's data blocks hold fewer pixels
   than the dimensions ask (message "invalid matrix dimension.\n").
   After code 5 and above *fdata is null. */
LIBNUKIMGIO_API int ecat63ReadImageMatrix(FILE *fp, int first_block, int last_block,
                                          Ecat63Imageheader *hdr, float **fdata);
LIBNUKIMGIO_API int ecat63ReadScanMatrix(FILE *fp, int first_block, int last_block,
                                         Ecat63Scanheader *hdr, float **fdata);

#ifdef __cplusplus
}
#endif
#endif
