/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGP_IMGTRANSFORM_H
#define LIBNUKIMGP_IMGTRANSFORM_H
/* Geometry of IMG records (libnukimgio/img.h): enlarging planes by an integer zoom,
   mirroring along x, y or z by reordering the pointer tables, and the scanner geometry.

   Choices made here where the behaviour is open:
   - imgScale checks its arguments itself and, having no result code, returns without
     changing the target when they do not fit: a null or not occupied record, the same record
     as source and target, a zoom below 1 (NaN included) or of 65536 and more, or a target
     whose columns and rows are not the zoom factor times the source's or whose planes and
     frames are not the source's.
   - imgScale needs no work plane: each source row is written once into its first target row
     (all frames of a voxel at once, as frames are innermost) and that row is copied into the
     other zoom - 1 rows, so it allocates nothing.
   - The mirrors leave a null record alone.
   - imgScannerGeometry refuses a record without voxels (a dimension 0, or no tables), as it
     would divide by its column count, with code 1 before changing anything. */
#include "libnukimgio/img.h"
#include "libnukimgp/libnukimgp_export.h"
#ifdef __cplusplus
extern "C" {
#endif

/* Enlarges every plane and frame of source into target by pixel replication: with n the zoom
   truncated to an integer, each source voxel (z, y, x) becomes the n x n voxels (z, n*y + i,
   n*x + j), i and j from 0 to n - 1, of the target, through both records' tables. The target
   is the caller's, allocated with imgAllocate to source dimZ, n * source dimY, n * source
   dimX and source dimT; none of its header fields change. */
LIBNUKIMGP_API void imgScale(IMG *source, IMG *target, float zoom);

/* Reverse the order of the columns of every row (imgMirrorX), of the rows of every plane
   (imgMirrorY) or of the planes (imgMirrorZ) by exchanging pointers of the tables m, row,
   column and plane; no voxel value moves, so pixel keeps the allocation order. Applying the
   same mirror twice restores the earlier order. planeNumber is not reordered. */
LIBNUKIMGP_API void imgMirrorX(IMG *img);
LIBNUKIMGP_API void imgMirrorY(IMG *img);
LIBNUKIMGP_API void imgMirrorZ(IMG *img);

/* Stores the scanner code and the scanner's axialFov, transaxialFov, sampleDistance and sizeZ
   (code 4 also sizeX and sizeY); a zoom not above 0 (NaN too) becomes 1.0. For an image of
   type 1 the pixel size sizeX = sizeY is then computed from the field of view and dimX * zoom.
   Known codes: 3, 4, 12 and 12096. Returns 0; 1 status 1 or less, or no voxels (nothing
   changed); 2 code not known (scanner and zoom already set, the geometry unchanged). */
LIBNUKIMGP_API int imgScannerGeometry(IMG *img, int scanner);

#ifdef __cplusplus
}
#endif
#endif
