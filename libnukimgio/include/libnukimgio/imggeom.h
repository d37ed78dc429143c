/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGIO_IMGGEOM_H
#define LIBNUKIMGIO_IMGGEOM_H
/* Where the voxels of an IMG record lie in the patient: the affine of a NIfTI export.

   Voxel index: i the column (x), j the row (y), k the plane index in plane-number order,
   the voxel data in file order, never reordered or flipped; the orientation lives in the
   affine. World coordinates are millimetres, RAS+ (x to the patient's right, y anterior,
   z superior), the volume's centre at the origin before the offsets.

   By patient_orientation code (IMG.patientOrientation), with sx, sy, sz the voxel sizes
   and nx, ny, nz the columns, rows and planes, each axis a in {x, y, z} either
       kept:     w_a = s_a * (index - (n_a - 1) / 2)
       reversed: w_a = s_a * ((n_a - 1) / 2 - index)
   code 0, 2, 4, 6 (feet first): x kept, y and z reversed;
   code 1, 3, 5, 7 (head first): x, y and z reversed;
   code 8 (unknown) and every code outside 0-8: all three kept.
   These are the world positions python3-nibabel's ECAT reader gives each voxel of an ECAT 7
   file (it presents the voxels with those axes reversed under one fixed affine). ECAT 6.3
   files store no orientation; their records hold 0 and get the code 0 geometry, so a study
   converted directly and through ECAT 7 gets one geometry.
   Offsets: offsetMm is added to the world position of every voxel (w += offsetMm). ECAT 7
   image subheaders store x_offset, y_offset, z_offset in centimetres; imgReadOffsets gives
   them as millimetres (x 10). nibabel adds the stored values unconverted, so with offsets
   nibabel's positions differ from these by 9 x the stored offsets.
   A voxel size of 0 or one that is not finite is taken as 1 mm. */
#include "libnukimgio/img.h"
#include "libnukimgio/libnukimgio_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* affine: row-major 4x4; maps NIfTI voxel (i = column, j = row, k = plane index in
   plane-number order) to world mm, RAS+. offsetMm may be NULL (zero). Returns 0,
   1 for a null img/affine or a record without sizes (dimX, dimY or dimZ 0); affine is then
   unchanged. */
LIBNUKIMGIO_API int imgGeometryAffine(const IMG *img, const double offsetMm[3], double affine[16]);

/* The volume offsets of file fname in mm (ECAT 7 image subheader x/y/z_offset x 10 of the
   first matrix; zeros for formats without them). Returns 0 or an IMGFILE_* code.
   The first matrix is the first directory entry in use (status 1, number not -1) of an ECAT 7
   image file (file types 2, 6, 7 and 10, those of image subheaders); ECAT 7 files of other types
   and ECAT 6.3 files give zeros with code 0. An offset that is not finite is taken as 0.
   Codes: 1 null argument, 2 cannot open or read the main header, 3 neither ECAT 7 nor
   ECAT 6.3, 4 damaged directory, 5 no matrix in use, 8 subheader not readable. offsetMm is
   zeros on failure. */
LIBNUKIMGIO_API int imgReadOffsets(const char *fname, double offsetMm[3]);

/* Name of a patient_orientation code ("feet first prone", ...; "unknown" outside 0-8). */
LIBNUKIMGIO_API const char *imgOrientationName(int code);

#ifdef __cplusplus
}
#endif
#endif
