/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGIO_ECAT7R_H
#define LIBNUKIMGIO_ECAT7R_H
/* ECAT 7 reading: main header, subheaders of every matrix kind, and the pixel data of image,
   2D scan and 3D scan matrices as scaled floats.

   Every stream is the caller's, opened for binary reading, and stays open. Block numbers
   count from 1; block n starts at byte (n - 1) * 512, computed in 64 bits, so a block number
   far past the end of the file fails as a short read instead of wrapping to another block.
   The header readers store every value as read, without validation; they never write
   ecat7errmsg. With ECAT7_TEST nonzero each function prints its trace line on stdout. */
#include <stdio.h>

#include "libnukimgio/ecat7.h"
#include "libnukimgio/libnukimgio_export.h"
#ifdef __cplusplus
extern "C" {
#endif

/* The float stored in the 4 bytes at bufi (any alignment; not changed): VAX F-floating in
   VAX word order when isvax is nonzero, else IEEE single little-endian. islittle is the
   host's little_endian(). Four zero bytes give 0.0 in both forms. */
LIBNUKIMGIO_API float ecat7rFloat(const void *bufi, int isvax, int islittle);
/* The little-endian int32 stored at bufi; isvax is not used. */
LIBNUKIMGIO_API int ecat7rInt(const void *bufi, int isvax, int islittle);
/* Bytes per pixel of a data type code, taken as its 16 bits (65539 is code 3): 1 for 1;
   2 for 2 and 6; 4 for 3, 4, 5 and 7; 0 for any other code. */
LIBNUKIMGIO_API int ecat7pxlbytes(short int data_type);

/* Reads block 1 into h. Returns 0 (the stream is left at block 2); 1 null fp or h; 2 the
   stream cannot be positioned at byte 0 (a pipe); 3 fewer than 512 bytes. h is untouched on
   failure. */
LIBNUKIMGIO_API int ecat7ReadMainheader(FILE *fp, Ecat7Mainheader *h);

/* Read the subheader whose first block is blk into the caller's record (the 3D scan
   subheader takes blocks blk and blk + 1). Returns 0 (the stream is left after the
   subheader, at the first data block); 1 null fp or record; 2 blk below 1 or the stream
   cannot be positioned; 3 the subheader was not read whole. The record is untouched on
   failure. Block 1 is read as a subheader without complaint. */
LIBNUKIMGIO_API int ecat7ReadImageheader(FILE *fp, int blk, Ecat7Imageheader *h);
LIBNUKIMGIO_API int ecat7ReadScanheader(FILE *fp, int blk, Ecat7Scanheader *h);
LIBNUKIMGIO_API int ecat7Read2DScanheader(FILE *fp, int blk, Ecat7_2DScanheader *h);
LIBNUKIMGIO_API int ecat7ReadAttenheader(FILE *fp, int blk, Ecat7Attenheader *h);
LIBNUKIMGIO_API int ecat7ReadPolmapheader(FILE *fp, int blk, Ecat7Polmapheader *h);
LIBNUKIMGIO_API int ecat7ReadNormheader(FILE *fp, int blk, Ecat7Normheader *h);
LIBNUKIMGIO_API int ecat7Read2DNormheader(FILE *fp, int blk, Ecat7_2DNormheader *h);

/* Reads block_nr whole blocks from start_block into data (at least block_nr * 512 bytes) and
   converts the pixels of data type dtype to host values of the same width in place (VAX
   reals to IEEE). Returns 0; 1 block_nr or start_block below 1, or null data; 9 the stream
   cannot be positioned; 2 fewer blocks read than asked, or dtype not 1 to 7 (the bytes are
   then read but not converted). */
LIBNUKIMGIO_API int ecat7ReadMatrixdata(FILE *fp, int start_block, int block_nr, void *data,
                                        int dtype);

/* Read the matrix whose first subheader block is first_block and whose last block is
   last_block (startblk and endblk of its directory entry): the subheader into hdr, then the
   pixels as floats times the subheader's scale_factor into a new array stored in *fdata,
   which the caller frees with free(). Pixels are counted in 64 bits:
     image    x_dimension * y_dimension (* z_dimension when num_dimensions > 2);
     2D scan  num_r_elements * num_angles (* num_z_elements when num_dimensions > 2);
     3D scan  num_r_elements * num_angles * the sum of the 64 num_z_elements.
   Only the bytes those pixels need are read, starting right after the subheader, and the
   buffers are sized by them, not by the block range of the entry: a file that ends inside
   the last block but holds every pixel byte reads whole.
   Returns 0, with *fdata null when the entry has no data blocks (last_block equal to
   first_block; for a 3D scan, last_block equal to first_block or the block after it); on
   failure
   ecat7errmsg holds the message shown:
     1  "invalid function parameter.\n": null fp, hdr or fdata, or first_block below 3
        (*fdata not touched);
     5  "cannot read subheader (%d).\n" with the subheader reader's code;
     6  "invalid matrix dimension.\n": a dimension (for the 3D scan, num_r_elements,
        num_angles or the plane sum) below 1, a pixel count above 2147483647, last_block
        before first_block, or data blocks that cannot hold the pixels;
     8  "cannot allocate memory.\n": no buffer for the stored pixels;
     9  "cannot read matrix data (%d).\n": 2 when pixel bytes are missing from the file or
        the data type is not 1 to 7 (a 3D scan of such a type shows 1);
     11 "cannot allocate memory.\n": no float array.
   hdr holds the subheader from code 6 on; after any code but 1, *fdata is null. With
   ECAT7_TEST nonzero the trace shows the subheader reader's lines and an
   "ecat7ReadMatrixdata(fp, %d, %d, data, %d)\n" line with the first data block, the blocks
   the pixels need and the data type; above 4 the subheader is listed on stdout before the
   data are read. */
LIBNUKIMGIO_API int ecat7ReadImageMatrix(FILE *fp, int first_block, int last_block,
                                         Ecat7Imageheader *hdr, float **fdata);
LIBNUKIMGIO_API int ecat7Read2DScanMatrix(FILE *fp, int first_block, int last_block,
                                          Ecat7_2DScanheader *hdr, float **fdata);
LIBNUKIMGIO_API int ecat7ReadScanMatrix(FILE *fp, int first_block, int last_block,
                                        Ecat7Scanheader *hdr, float **fdata);

#ifdef __cplusplus
}
#endif
#endif
