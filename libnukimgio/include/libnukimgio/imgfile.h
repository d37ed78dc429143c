/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGIO_IMGFILE_H
#define LIBNUKIMGIO_IMGFILE_H
/* Image files: a whole ECAT 6.3, ECAT 7 or Analyze 7.5 study read into an IMG record (img.h)
   in one call, and an IMG record written as an ECAT 6.3, ECAT 7 or Analyze 7.5 file.

   Format on reading, from the contents (imgFormatOfFile tells it): ECAT 7 when the first 7
   bytes of block 1 (magic_number) are "MATRIX7" (any version letters after them); otherwise
   ECAT 6.3 when block 1 passes ecat63ReadMainheader; otherwise Analyze 7.5 when the name
   ends in ".hdr" or ".img" (any case) and the pair's header (the ".hdr" of that base name)
   is a valid Analyze header (anaIsAnalyze, analyze.h); otherwise code 3. The one use of the
   name: an Analyze pair is two files, and only its header tells it. So a ".img" that is not
   ECAT 6.3 by its contents is Analyze when its ".hdr" sibling is a valid Analyze header, and
   a ".img" that is ECAT 6.3 stays ECAT 6.3 whatever lies beside it. Analyze pairs are read
   as analyze.h describes (imgReadAnalyze); their frames are numbered 1..N by position. The
   rest of this comment, up to Writing, is about the ECAT formats.

   Which matrices are read:
   - Directory entries with matrix number -1 (replaced) or a status other than 1 (deleted,
     or no data) are skipped. All remaining entries must lie in blocks 3 and above and must
     not overlap each other (code 4). An entry may claim more blocks than the file holds, as
     files of real scanners do: a matrix reads when its subheader and every byte of its
     pixels are in the file, whatever the directory claims beyond (so a file that ends right
     after its last pixel byte reads whole, in both formats). A matrix read whose subheader
     or pixel bytes lie past the end of the file is code 12, and imgfilemsg names its frame
     (position) and plane and the bytes expected and present. Only the matrices of the
     frames read are asked: imgReadFrame reads every complete frame of a truncated file.
   - Every entry must have the same gate, data and bed numbers (code 7): one gate and one
     bed position per study.
   - Frames are ordered by their frame numbers, whatever numbers they are (a file holding
     only frame 6, taken out of a dynamic study, is a one-frame study; frames 2, 3, 5 are
     three frames): frame t of the record, and the frame that imgReadFrame takes as its
     number, is the frame at position t (1-based) in that order. imgFrameNumbers gives the
     numbers of the positions. Planes are ordered by their plane numbers (any increasing
     set). Every frame must hold every plane exactly once (code 6), so no image is ever
     shifted silently.
   - The directory decides the frames. A main header whose frame count (num_frames; 0 or
     less says nothing) disagrees with the frames present does not stop the read: imgRead
     succeeds with the frames present and imgfilemsg tells the disagreement ("the main header
     claims 10 frames, the file holds 4").
   - ECAT 6.3 files and ECAT 7 files of 2D image matrices hold one matrix per plane and
     frame; ECAT 7 volumes one matrix per frame holding all planes (then planeNumber is
     1..dimZ). Sinograms (ECAT 6.3 file_type 1, ECAT 7 2D and 3D scans) give IMG_TYPE_RAW;
     images IMG_TYPE_IMAGE. Attenuation, normalization, polar map and projection files
     give code 3.
   - All matrices must have the dimensions of the first one read (code 10).

   Voxel values: ECAT 6.3: what ecat63ReadImageMatrix / ecat63ReadScanMatrix return (stored
   value times quant_scale, times the subheader's ecat_calibration_fctr when that is above
   0; sinograms times scale_factor). ECAT 7: stored value times the subheader's
   scale_factor; when the main header's calibration_units is 0 (uncalibrated) and its
   ecat_calibration_factor is above 0 and finite, also times ecat_calibration_factor; for
   calibration_units 1 (calibrated), 2 (processed) or any other value the factor is not
   applied (the data carry it already). Decay correction is never applied or removed.

   Header fields, ECAT 6.3 (main header M, subheader S of the frame's first plane):
   - unit: S quant_units, or M calibration_units when that gives 0, mapped 2 ECAT counts ->
     1 cnts/sec, 3 uCi/ml -> 15, 7 nCi/mL -> 12, 9 Becquerels -> 14 Bq/cc, 10 kBq/mL -> 3,
     11 1/min -> 6, 13 sec*kBq/mL -> 4, 15 1/sec -> 5, 16 Unitless -> 11; other codes 0.
   - isotopeHalflife: M isotope_halflife (seconds); for sinograms the scan subheader's
     isotope_halflife when M gives 0.
   - decayCorrFactor[t]: S decay_corr_fctr of images when above 0, else 1 (sinograms 1);
     decayCorrected 1 when some frame's factor is above 1.000001, else 0.
   - frameStart = S frame_start_time / 1000, frameEnd = frameStart + S frame_duration /
     1000, frameMid their mean (milliseconds in the file, seconds in the record).
   - sizeX = sizeY = 10 * S pixel_size (cm to mm), sizeZ = 10 * M plane_separation, or
     10 * S slice_width when that is 0; zoom = S recon_scale; axialFov, transaxialFov =
     10 * M axial_fov, transaxial_fov; sampleDistance = 10 * scan subheader sample_distance.
   - scanStart: M scan_start_* taken as local time; idCode: M study_name (first 10
     characters); radiopharmaceutical: M radiopharmaceutical; freeText: M
     study_description; scanner: M system_type; savedDataType: S data_type; planeNumber:
     the plane numbers of the matrices; patientOrientation 0.
   Header fields, ECAT 7 (main header M, image subheader S of the frame's matrix):
   - unit: M data_units compared without case with the names of imgUnitName (and
     "Bq/ml" -> 14, "kBq/cc" -> 3, "MBq/cc" -> 13, "nCi/cc" -> 12, "uCi/ml" -> 15,
     "ECAT counts/sec" -> 1); 0 when none matches.
   - isotopeHalflife: M isotope_halflife (seconds). decayCorrFactor[t]: S decay_corr_fctr
     when above 0, else 1; decayCorrected 1 when some factor is above 1.000001.
   - frame times from S frame_start_time and frame_duration (milliseconds) as above.
   - sizeX, sizeY, sizeZ = 10 * S x_pixel_size, y_pixel_size, z_pixel_size (cm to mm);
     zoom = S recon_zoom; axialFov = 10 * M distance_scanned; transaxialFov = 10 * M
     transaxial_fov; sampleDistance = 10 * M bin_size.
   - scanStart: M scan_start_time; idCode: M study_type (first 10 characters);
     radiopharmaceutical, freeText (study_description), scanner (system_type),
     patientOrientation (patient_orientation) from M; savedDataType: S data_type.
   fileFormat is IMG_FORMAT_ECAT63 or IMG_FORMAT_ECAT7; isWeighted 0 and the weights 0.

   Writing: the format follows the name's extension (".v": ECAT 7, ".img": ECAT 6.3, ".hdr":
   an Analyze 7.5 pair, either case; a base name that is only the extension has none), and
   only for any other name the record's fileFormat (ECAT 6.3 for IMG_FORMAT_ECAT63, ECAT 7
   otherwise). Analyze pairs are written as analyze.h describes, through temporary files
   like the ECAT files below (both complete before either is renamed; what a failure leaves
   is told there). Every matrix is stored as 16-bit integers scaled
   per matrix (largest magnitude to 32766, or unscaled when all values are whole and fit),
   so each voxel reads back within half a quantum of its matrix. The study is written to a
   temporary file in the same folder (named ".nuk" and six characters) and renamed onto the
   name only when complete; at that moment the old file is moved to the name with "%"
   appended (replacing an older one). So a write interrupted by a signal, a full disk or any
   failure never leaves a shorter study under the name, and leaves the old file where it
   was (a process killed halfway may leave its temporary file behind). The new file gets the
   old file's permission bits (without set-ID bits); an old file that the writer may not
   write is refused with code 2, as opening it would be. Memory: for ECAT 7, imgWrite sweeps the
   record once for every frame's scale, then quantises slabs of voxels of all frames
   into a buffer of about 4 MB; for ECAT 6.3 it puts every frame apart in one pass over the
   record, into a block the size of the voxels (or, when that cannot be had, each frame in
   turn into a block of one frame). ECAT 6.3 files get main header and subheader data_type
   2 (VAX_I2), one matrix per plane and frame (matrix number of frame t+1, plane planeNumber[z] when
   those are increasing and within 1..255, else z+1, gate 1, data 0, bed 0), the header fields above
   in reverse (units mapped back to the ECAT 6.3 codes, 0 where none fits; the subheader's
   ecat_calibration_fctr 1, decay_corr_fctr decayCorrFactor[t] when decayCorrected, else 1). Limits
   of ECAT 6.3: at most 255 planes, 4095 frames, 32767 rows and columns. Sinograms (IMG_TYPE_RAW)
   are written with scan subheaders. ECAT 7 files carry magic_number "MATRIX72v",
   ecat_calibration_factor 1, calibration_units 1 and the unit name in data_units (empty for unit
   0), so readers that multiply by the main header's factor and readers that do not see the same
   values; one matrix per frame (matrix number of frame t+1, plane 1, gate 1, data 0, bed 0) with
   data type 6 (SUN_I2): images as volumes (file_type 7) with the header fields above in reverse,
   sinograms as 3D scans (file_type 11) with all planes in the first segment. planeNumber is
   not carried (it reads back as 1..dimZ). Limits of ECAT 7: at most 32767 planes, rows and
   columns, 511 frames, 2147483647 voxels per frame.

   Codes (return value; img->statusMessage points to the text, a constant never freed):
     0 "ok"
     1 "fault in calling routine"   null argument, record not initialised, frame below 1,
                                    writing a record that holds no image
     2 "cannot open file"           cannot be opened or read, or written (create)
     3 "unsupported file type"      not ECAT 6.3 / ECAT 7, or a file type without images
     4 "cannot read matrix list"    damaged or looping directory, entries in blocks 1 or 2,
                                    running backwards or overlapping
     5 "no matrices in file"
     6 "missing matrix"             a plane absent from a frame, or a matrix listed twice
     7 "cannot place gates or bed positions"
     8 "cannot read subheader"
     9 "invalid matrix dimension"   dimensions below 1, or beyond what the record holds
    10 "matrix dimensions differ"
    11 "unsupported data type"
    12 "cannot read matrix"         data cut short (subheader or pixels past the end of the
                                    file: imgfilemsg tells which and how many bytes),
                                    unreadable, or an entry of fewer blocks than the pixels
                                    need
    13 "out of memory"
    14 "invalid frame number"       imgReadFrame beyond the last frame
    15 "cannot write file"          the old file is kept as it was
    16 "cannot be stored in this format"  sizes beyond the format's limits, or NaN/infinite
                                          voxels
   On failure of imgRead and imgReadFrame the record is left empty (status
   IMG_STATUS_INITIALIZED), so imgInfo and imgEmpty stay safe; imgWrite never changes the
   record apart from statusMessage. Memory: a read allocates the record's blocks once, one buffer
   of the stored pixels of one plane, and a tile of one plane of a run of frames (about
   2 MiB). IMG_TEST nonzero prints a trace line per call.

   imgfilemsg: every imgRead, imgReadFrame, imgWrite and imgFrameNumbers call empties it
   first; it then holds one line of detail when there is something to say beside the code:
   a header frame count that disagrees (on success), or which frame and plane of a file cut
   short and the bytes expected and present (with code 12). */
#include "libnukimgio/img.h"
#include "libnukimgio/libnukimgio_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Values of IMG.fileFormat. */
#define IMG_FORMAT_UNKNOWN 0
#define IMG_FORMAT_ECAT63 1
#define IMG_FORMAT_ECAT7 2
#define IMG_FORMAT_ANALYZE 3

/* Return codes (texts in the table above). */
#define IMGFILE_OK 0
#define IMGFILE_FAULT 1
#define IMGFILE_CANNOT_OPEN 2
#define IMGFILE_UNSUPPORTED 3
#define IMGFILE_MATRIX_LIST 4
#define IMGFILE_NO_MATRICES 5
#define IMGFILE_MISSING_MATRIX 6
#define IMGFILE_GATES_BEDS 7
#define IMGFILE_SUBHEADER 8
#define IMGFILE_DIMENSION 9
#define IMGFILE_DIMENSIONS_DIFFER 10
#define IMGFILE_DATA_TYPE 11
#define IMGFILE_MATRIX_DATA 12
#define IMGFILE_NO_MEMORY 13
#define IMGFILE_FRAME 14
#define IMGFILE_WRITE 15
#define IMGFILE_NOT_STORABLE 16

/* Reads the whole study in file fname into img (initialised; an occupied record is emptied
   first) with status IMG_STATUS_ALLOCATED. Returns 0 or a code of the table. */
LIBNUKIMGIO_API int imgRead(const char *fname, IMG *img);

/* Reads the frame at position frame (1-based, in frame-number order; see above) of fname
   into img with dimT 1 and the frame's times.
   A record that already holds one frame of the same dimensions (say another frame of the
   same file) keeps its blocks. Returns 0 or a code of the table (14 for a frame beyond the
   last). */
LIBNUKIMGIO_API int imgReadFrame(const char *fname, int frame, IMG *img);

/* Writes the occupied record img into fname as ECAT 7 or ECAT 6.3 (see above). Returns 0 or
   a code of the table; img's data are not changed. */
LIBNUKIMGIO_API int imgWrite(const char *fname, IMG *img);

/* The IMG_FORMAT_* code that the contents of fname say (the test of the reading rules
   above), or IMG_FORMAT_UNKNOWN for a file that cannot be opened or is of no format of this
   library. Nothing else is checked: imgRead may still refuse the file. */
LIBNUKIMGIO_API int imgFormatOfFile(const char *fname);

/* The IMG_FORMAT_* code that imgWrite gives an output of this name by its extension, or
   IMG_FORMAT_UNKNOWN when the name has no extension of a library format (imgWrite then
   follows the record's fileFormat). */
LIBNUKIMGIO_API int imgFormatForName(const char *fname);

/* The frame numbers of the study in fname, in the order of their positions 1..N (the
   positions imgReadFrame takes): numbers[t] for t below size. Returns N (which may exceed
   size; numbers may be null when size is 0), or minus a code of the table. */
LIBNUKIMGIO_API int imgFrameNumbers(const char *fname, int *numbers, int size);

/* Streaming reads: a study's voxels a few planes at a time into the caller's buffer, never
   the whole record. imgStreamOpen makes every decision and check that imgRead makes (the same
   code: which matrices, their placement, subheaders, data types, dimensions, that every
   pixel byte is in the file, the header frame count told in imgfilemsg) and fills the
   stream's header record; imgStreamReadPlanes then converts pixels exactly as imgRead does
   (bit for bit the same floats) with the scale of each matrix.

   imgStreamOpen(fname, frame, &stream): frame 0 every frame, else the position (1-based) of
   the one frame to stream (as imgReadFrame). ECAT 6.3 and ECAT 7 files stream; others
   (Analyze pairs) give code 3, to be read with imgRead. Returns 0 and a stream for
   imgStreamClose, or a code of the table (stream then null). It clears and may set imgfilemsg and
   the ECAT readers' message buffers (ecat7errmsg, ecat63errmsg), which are process-wide: call it
   where no other thread uses them. The scan start time is kept as the file gives it (ECAT 6.3:
   local time by mktime, which reads the process-wide time zone).

   imgStreamHeader: the stream's header record, owned by the stream and valid until
   imgStreamClose: every header field, dimX..dimZ, dimT (the frames of the stream),
   planeNumber and the frame arrays (frameStart, frameEnd, frameMid, decayCorrFactor; weights
   0) as imgRead fills them; status IMG_STATUS_INITIALIZED and no voxel tables (pixel, m,
   plane, row and column are null), so imgEmpty leaves it alone and the calls that need voxels
   refuse it. Not to be changed.

   imgStreamReadPlanes(stream, t, z0, z1, dest): planes z0..z1-1 (0-based, z0 < z1 <= dimZ)
   of frame t (0-based among the stream's frames) into dest, plane after plane, each plane
   rows after rows: dest[((z - z0) * dimY + y) * dimX + x] (x fastest), the voxel that imgRead
   puts at m[z][y][x][t]. Returns 0, IMGFILE_FAULT (bad arguments), IMGFILE_MATRIX_DATA (a read
   failed: the file changed or a device error) or IMGFILE_NO_MEMORY. Touches no process-wide
   buffer (imgfilemsg is left alone): one stream may be read by any one thread at a time, and
   distinct streams by distinct threads at once.

   imgStreamMatrix(stream, index, &info): what the voxel rule of a writer needs, without a
   pass over the pixels: matrices are numbered index = t * (dimZ / planes) + k, each holding
   planes firstPlane .. firstPlane + planes - 1 of frame t; the voxel is float(stored) * scale
   computed in float, stored being an integer of storedKind (IMG_STORED_INT8: the file's byte,
   within -128..255; INT16; INT32) or, for IMG_STORED_REAL, the stored float itself (scale 1
   then applies to the read real). scale includes the calibration factor where the format
   applies one. Returns 0 or IMGFILE_FAULT for an index out of range. Same thread rule as
   imgStreamReadPlanes.

   imgStreamClose(stream): closes the file and frees the stream (null: nothing). */
typedef struct IMGSTREAM IMGSTREAM;

/* The text of a code of the table above (the statusMessage a read or write gives it), a
   constant; "fault in calling routine" for a number outside the table. */
LIBNUKIMGIO_API const char *imgStatusText(int code);

#define IMG_STORED_REAL 0
#define IMG_STORED_INT8 1
#define IMG_STORED_INT16 2
#define IMG_STORED_INT32 3

typedef struct {
  int frame;      /* 0-based among the stream's frames */
  int firstPlane; /* 0-based */
  int planes;
  int storedKind; /* IMG_STORED_* */
  float scale;
} IMGMATRIXINFO;

LIBNUKIMGIO_API int imgStreamOpen(const char *fname, int frame, IMGSTREAM **stream);
LIBNUKIMGIO_API const IMG *imgStreamHeader(const IMGSTREAM *stream);
LIBNUKIMGIO_API int imgStreamMatrixCount(const IMGSTREAM *stream);
LIBNUKIMGIO_API int imgStreamMatrix(const IMGSTREAM *stream, int index, IMGMATRIXINFO *info);
LIBNUKIMGIO_API int imgStreamReadPlanes(IMGSTREAM *stream, int t, int z0, int z1, float *dest);
LIBNUKIMGIO_API void imgStreamClose(IMGSTREAM *stream);

/* The detail of the last imgRead, imgReadFrame, imgWrite, imgFrameNumbers or imgStreamOpen
   call of the process, one line without a newline, or empty when there is nothing to say (see
   above). Shared by all threads, like ecat7errmsg. */
LIBNUKIMGIO_API extern char imgfilemsg[256];

#ifdef __cplusplus
}
#endif
#endif
