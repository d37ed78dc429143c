/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGP_IMGPROC_H
#define LIBNUKIMGP_IMGPROC_H
/* Image processing of IMG records (libnukimgio/img.h): voxel arithmetic between images and
   with constants, masks, logarithms, rate and total conversion of raw data, mean curves,
   extreme values, range templates and frame integration.

   Voxels are reached through the record's tables, m[z][y][x][t], and visited plane by plane,
   row by row, column by column and, within a voxel, frame by frame; a record whose tables
   were mirrored (imgtransform.h) is therefore processed in its mirrored order, and two
   records are combined at the same (z, y, x, t) of their tables. No function prints; the
   codes are the only report. Every check comes before the first value changes, so a
   function that returns a nonzero code has changed no voxel value (the functions of the
   statistics half leave their outputs as each comment says).

   Choices made here where the behaviour is open:
   - A null record pointer counts as a record that is not occupied (or of status 1 or less)
     and gets that code.
   - Arithmetic is done as a single IEEE operation on the two floats for +, -, * and /,
     which rounds exactly as the same operation done in double precision and stored as a
     float; the other computations are done in double precision and stored as floats.
   - A mask must have at least the image's planes, rows and columns and at least one frame;
     only its first frame is read and its frame count is not compared otherwise. A smaller
     mask is refused (imgFillOutsideMask 3, imgMaskMeanCurve 6) before anything changes.
   - Functions that accept a record of status 3 (their test is "status 1 or less") treat
     such a record without pointer tables as one whose dimensions are 0.
   - NaN voxels: the extreme value functions (imgMaxValue, imgAbsMaxValue, imgValueRange,
     imgFrameValueRange) skip them and start from the first value in visiting order that is
     not NaN; when every value visited is NaN, the results are NaN (code 0). A NaN never
     lies inside the range of imgRangeTemplate, which marks it 0.0. imgLog10Values turns a
     NaN into 0.0 (it is not above 0). The arithmetic functions carry NaNs through (a NaN
     divisor counts as zero), and a NaN result is never replaced by the upper limit. */
#include "libnukimgio/img.h"
#include "libnukimgp/libnukimgp_export.h"
#ifdef __cplusplus
extern "C" {
#endif

/* img1 = img1 op img2 at every voxel and frame; op is '+', '-', '*' ('.', 'x' too) or '/'
   (':' too). A quotient whose divisor has magnitude 0.00001 or less is 0. When ulimit is
   above 0, every result above it becomes ulimit. img1 and img2 may be the same record.
   Returns 0; 1 a record not occupied, different column or row counts, or another operation
   character; 2 different plane counts or plane numbers; 3 different frame counts. */
LIBNUKIMGP_API int imgArithm(IMG *img1, IMG *img2, char operation, float ulimit);

/* As imgArithm, but every frame of img1 is combined with the first frame of img2 at the same
   plane, row and column; a divisor of magnitude 1e-8 or less makes every frame of that voxel
   0. The frame counts are not compared. img2's value is read before the frames of the voxel
   change, so img1 and img2 may be the same record (every frame of a voxel is then combined
   with the voxel's original first-frame value). Returns 0; 1 a record not occupied, different
   column or row counts, or another operation character; 2 different plane counts or plane
   numbers. */
LIBNUKIMGP_API int imgArithmOneFrame(IMG *img1, IMG *img2, char operation, float ulimit);

/* img = img op operand at every voxel and frame, then the upper limit as in imgArithm.
   Returns 0; 1 img not occupied or another operation character; 2 a quotient by an operand of
   magnitude below 1e-100 (in practice 0). */
LIBNUKIMGP_API int imgArithmConst(IMG *img, float operand, char operation, float ulimit);

/* Sets every frame of each voxel of img to value where the first frame of mask holds exactly
   0.0 (-0.0 included) at the same plane, row and column. Returns 0; 1 img not occupied; 2 mask
   not occupied; 3 mask has fewer planes, rows or columns than img. */
LIBNUKIMGP_API int imgFillOutsideMask(IMG *img, IMG *mask, float value);

/* Every value above 0 becomes its base-10 logarithm; every other value (NaN too) becomes 0.
   Returns 0; 1 status 1 or less (status 3 is processed); 2 a dimension is 0. */
LIBNUKIMGP_API int imgLog10Values(IMG *img);

/* Raw data (type IMG_TYPE_RAW) only: operation 0 multiplies every value of a frame by the
   frame's duration (frameEnd - frameStart), operation 1 by the reciprocal of the duration
   rounded to float. The unit is not changed. Returns 0 (also, unchanged, for a record of
   another type); 1 operation not 0 or 1; 2 null record; 3 record not occupied; 4 a frame
   duration not above 1e-12 s (a NaN duration included), found before anything changes. */
LIBNUKIMGP_API int imgRawRateConvert(IMG *img, int operation);

/* The mean time-activity curve, into curve (dimT floats, the caller's): for every frame the
   sum of the values of all voxels, or of the voxels whose first-frame mask value is not 0.0,
   divided by their count. The running sum of each frame is a float, added to in visiting
   order. mask may be null. Returns 0; 1 img status 1 or less; 2 null curve; 3 mask status 1
   or less; 4 img has no voxels; 5 the mask selects no voxel (curve[0] is then 0 and the other
   entries unchanged); 6 mask has fewer planes, rows or columns than img, or no frame. */
LIBNUKIMGP_API int imgMaskMeanCurve(IMG *img, IMG *mask, float *curve);

/* imgMaskMeanCurve with a null mask. */
LIBNUKIMGP_API int imgMeanCurve(IMG *img, float *curve);

/* The integral of the mean curve: the sum over frames of the frame's duration times the mean
   of its values (summed in double precision), into *result. Returns 0; 1 status 1 or less;
   2 null result; 3 no voxels (*result 0); 4 a frame whose duration is not above 0 (*result
   then holds the sum of the frames before it). */
LIBNUKIMGP_API int imgMeanCurveIntegral(IMG *img, float *result);

/* The largest value of the image. Returns 0; 1 status 1 or less; 2 null result; 3 a dimension
   is 0 (*result 0). */
LIBNUKIMGP_API int imgMaxValue(IMG *img, float *result);

/* The value of largest magnitude, with its sign (for -7 and 5, -7); of two values of equal
   magnitude the one visited first. Codes as imgMaxValue. */
LIBNUKIMGP_API int imgAbsMaxValue(IMG *img, float *result);

/* The smallest and largest value of the image. Returns 0; 1 status 1 or less; 2 a null result
   pointer; 3 a dimension is 0 (both results 0). */
LIBNUKIMGP_API int imgValueRange(IMG *img, float *minimum, float *maximum);

/* The smallest and largest value of one frame (1-based). Returns 0; 1 status 1 or less; 2 a
   null result pointer; 3 frame above dimT, or a plane, row or column count of 0; 4 frame below
   1 (after 3 and 4 both results are 0). */
LIBNUKIMGP_API int imgFrameValueRange(IMG *img, int frame, float *minimum, float *maximum);

/* Allocates templ with img's planes, rows and columns and one frame, copies img's header into
   it and sets each voxel to 1.0 where img's first-frame value v satisfies low <= v <= high,
   else 0.0. Its frame runs from img's first frameStart to its last frameEnd. templ is the
   caller's record, released with imgEmpty. Returns 0; 1 img not occupied, templ null, or
   templ the same record as img; otherwise the nonzero code of imgAllocate for templ. */
LIBNUKIMGP_API int imgRangeTemplate(IMG *img, float low, float high, IMG *templ);

/* A one-frame image of the time integral of every voxel over frames first..last (0-based,
   inclusive) into result (the caller's, emptied and allocated here): each frame adds its
   duration times its value; a gap of more than 1e-10 s between two frames adds the gap's
   length times the value interpolated linearly between the two frames' mid times at the
   gap's middle. Each addition is done in double precision and stored as a float. The unit
   kBq/mL of an image of type 1 becomes sec*kBq/mL. Returns 0; 1 img or result null, result
   the same record as img, first below 0, first after last, or last not below img's dimT;
   2 img not occupied; 3 result not allocated; 4 a frame of negative length; 5 two frames with
   a gap between them have equal mid times (no interpolation is possible). After 3, 4 and 5
   result is empty (status 1). */
LIBNUKIMGP_API int imgIntegrateFrames(IMG *img, int first, int last, IMG *result);

#ifdef __cplusplus
}
#endif
#endif
