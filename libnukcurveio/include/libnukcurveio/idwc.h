/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKCURVEIO_IDWC_H
#define LIBNUKCURVEIO_IDWC_H
/* Functions for reading and writing IDWC TAC files.

   An IDWC file holds the sample count N on its first line ("%d\n"), then for each curve n
   (from 1) and each sample one line "%6.1f %18.14f %18.14f %3d\n": mid time in seconds, value,
   weight, curve number. Failures copy their message into dfterrmsg.

   Reading:
   - The file is read in pieces of at most 511 characters, up to and including a line feed;
     a longer line is read in several pieces, each counting as a line. A carriage return just
     before the line end is dropped, so CR LF files read as LF files.
   - A piece is split into tokens at semicolons, blanks, tabs and line feeds (a NUL byte ends
     it). A piece without tokens is ignored, and so is a comment line: one whose first
     character other than blanks and tabs is '#' or ';'.
   - The first remaining line gives N in its first token (read as an integer, as atoi reads
     it); every further remaining line is a data line. The first N data lines are curve 1,
     the next N curve 2, and so on; there are (data lines / N) curves, rounded down, and
     the lines after the last whole curve are ignored.
   - A data line holds time, value, weight and curve identifier; numbers are read as strtod
     reads them (0 when a cell holds none). A data line with fewer than four tokens is passed
     over without storing anything, so it cannot add its weight to a sample of another line.
   - The identifier of a curve's first line is kept as its first 6 characters padded with
     blanks ("%-6.6s") in region_name; each later line of the curve must carry an identifier
     that equals the start of the kept one, ignoring case, over its own length.
   - time_mid holds the times of the last curve's lines; weight[j] is the mean of the weights
     of sample j over all curves.
   - study_nr, unit and the other name parts are not in the format and are left as they were
     (dftSetmem makes the name parts empty).

   Writing: times are written in seconds; a record in minutes (time_unit 0) has its times
   multiplied by 60 (a missing time, -99000, stays -99000), so that it reads back as the same
   times in seconds. The file is replaced: the new content goes to a temporary file in the
   same folder (".nuk" and six characters), renamed onto the name only when complete; at that
   moment an existing file of that name is moved to the name with "%" appended (replacing an
   older backup). On any failure, or a write cut short by a signal, the old file stays under
   its name (a killed process may leave its temporary file behind). The new file gets the old
   file's permission bits; an old file the writer may not write is refused (2). Names of any
   length are accepted. */
#include "libnukcurveio/dft.h"
#include "libnukcurveio/libnukcurveio_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the IDWC file into dft (initialised; arrays it held are replaced). On success
   frame_count N, curve_count C, type_code 1, time_type 0 (with start and end times from
   dftFrametimes), time_unit 1 (seconds) and has_weights 1. Returns 0;
   1 "program error": null filename or dft, or an empty filename;
   2 "cannot open file": the file cannot be opened, read or rewound for the second pass;
   3 "wrong format": no sample count (or one below 1), or the file ends before all curves
     are read;
   4 "wrong format": fewer data lines than samples, or an identifier that changes within a
     curve;
   11 "out of memory".
   After a failure in the second pass (3 and 4 there) the record is emptied; after an earlier
   failure it is left as it was. */
LIBNUKCURVEIO_API int idwcRead(const char *filename, DFT *dft);

/* Writes dft to the file, or to standard output for the name "stdout" in any letter case
   (standard output stays open). Returns 0;
   1 "no data": null dft or filename, curve_count or frame_count below 1, or a record whose
     arrays do not hold its counts;
   2 "cannot open file": the file cannot be created, or the old file cannot be kept as its
     backup (nothing changed then);
   3 "cannot write file": the count line could not be written;
   4 "cannot write file": a data line, the final flush or the close failed (a full disk).
   After 3 or 4 the new file is gone and the previous file is still under its name. */
LIBNUKCURVEIO_API int idwcWrite(DFT *dft, const char *filename);

#ifdef __cplusplus
}
#endif
#endif
