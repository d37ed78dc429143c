/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKCURVEIO_NCIFILE_H
#define LIBNUKCURVEIO_NCIFILE_H
/* Support for previous TAC format (*.roi.kbq, *.roi.nci files).

   An NCI file is read in fixed columns: a first column of 15 characters, then one column of
   14 characters (a blank and 13 characters) per curve; lines end with a line feed.
     line 1: "kqv2rml 3"; per curve " %-6.6s %-6.6s": region_name and side_name
     line 2: the study number; per curve " %-13.13s": plane_name
     line 3: the time header such as "Time (min)"; per curve " %-13.1f": roi_size
     line 4 and on: the time "%8.3f" and 7 blanks; per curve " %-13.6e": the value, or
             "       .      " (a full stop in the eighth place) for a missing value (-99000).
   The time header selects the time type: "Times" start and end times (two numbers, 3), else
   "Start" start times (1), else "End" end times (2), else mid times (0); "sec" in it means
   seconds (time unit 1), otherwise minutes (0). A number below -3e38 reads as missing.
   Failures copy their message into dfterrmsg.

   Choices of this implementation:
   - A curve column is one of at least 12 characters whose first character (that of the
     region name) is a letter or digit; the same rule counts and reads the curves, and each
     curve takes its values from its own column on every later line. A column that is not a
     curve (a blank region name) is passed over, so the curves after it keep their own
     values; such a curve is not read back (the file reads back with one curve fewer).
   - Lines beginning with '#' are comment lines and are skipped before every line read, and
     so are empty lines; a carriage return and line feed count as one line end.
     roikbq_move_to_next_line skips the same way (it never skips a line of data after an
     empty line).
   - Numbers are read as strtod reads them; a cell without a number reads as 0. With time
     type 3, a time column without a second number gives a missing end time and mid time.
   - The writer names the record's own time unit on line 3: "Time (sec)" when time_unit is 1,
     "Time (min)" otherwise; times are written as they are, so they read back in the same
     unit. It writes time_mid only, so the file reads back with time type 0.
   - Name parts are written as their words, without the blanks that pad them (a region name
     "1     " as the IDWC reader stores it is written as "1").
   - The writer refuses a record that the reader could not read back (return 4, nothing is
     written and the old file stays): a time whose "%8.3f" text is wider than 8 characters
     (in seconds: 10000 and later), a size wider than 13 ("%-13.1f"), a value wider than 13
     ("%-13.6e", such as a negative value with a three-digit exponent), a name part that
     holds white space within it (the reader splits columns into words), a region name that does not
     start with a letter or digit (the reader would not take its column for a curve; an empty
     region name is written, and that curve is left out on reading, but a record in which
     no curve has a region name is refused: its file could not be read), a study number that
     holds a line feed or carriage return, or a study number beginning with '#'.
     A missing time (-99000) is written as "  -99000" and reads back as missing.
   - Values below -3e38 are written as numbers and read back as missing (-99000), as the
     format reads them.
   - The unit of the values is not in the file: the reader takes it from the file name
     (".nci" gives "nCi/ml", otherwise "kBq/ml"); the writer does not convert values.
   - The file is replaced: the new content goes to a temporary file in the same folder
     (".nuk" and six characters), renamed onto the name only when complete; at that moment an
     existing file of that name is moved to the name with "%" appended (replacing an older
     backup). On any failure, or a write cut short by a signal, the old file stays under its
     name. The new file gets the old file's permission bits; an old file the writer may not
     write is refused (2). Names of any length are accepted. */
#include <stdio.h>

#include "libnukcurveio/dft.h"
#include "libnukcurveio/libnukcurveio_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads an NCI file into dft (initialised; it is emptied first). On success type_code 1,
   frame_count and curve_count set, unit from the file name. Returns 0;
   1 "program fault": null filename or dft;
   2 "cannot open file": the file cannot be opened, read or rewound;
   3 "unsupported file format": no signature line, a header line shorter than 16 characters,
     or no curve or sample;
   4 "out of memory", also for a file whose curves and samples would need more than 2^24
     values beyond 64 per byte of the file (only a file whose data lines lack most of
     their columns comes there: a short line still gives every curve a missing value), so
     that a small file never asks for gigabytes.
   A failed read leaves the record emptied or partly filled (with counts 0); empty it again
   before reuse. */
LIBNUKCURVEIO_API int roikbqRead(const char *filename, DFT *dft);

/* Writes dft as an NCI file. Returns 0;
   1 "no data": null dft or filename, curve_count or frame_count below 1, or a record whose
     arrays do not hold its counts;
   2 "cannot open file": the file cannot be created, or the old file cannot be kept as its
     backup (nothing changed then);
   3 "cannot write file": a write, the final flush or the close failed (a full disk); the new
     file is gone and the previous file is still under its name;
   4 "value does not fit in its column": see above; nothing was written. */
LIBNUKCURVEIO_API int roikbqWrite(DFT *dft, const char *filename);

/* Removes leading and trailing white space of the text in place. A null text is ignored. */
LIBNUKCURVEIO_API void roikbq_strip_spaces(char *text);

/* Reads up to and including the next line feed or carriage return (or to the end of the
   file); then skips the lines that begin with '#' and empty lines (so also the line feed of
   a carriage return and line feed pair). The first character of the line reached is put
   back. A null stream is ignored. */
LIBNUKCURVEIO_API void roikbq_move_to_next_line(FILE *fp);

/* Reads at most n characters into buf, which must hold n + 1 bytes, stopping early at the
   end of the file or at a line feed or carriage return (that character is consumed and not
   stored). buf always ends with NUL. Returns the number of characters stored; 0 for a null
   stream or buffer or n below 1. */
LIBNUKCURVEIO_API int roikbq_fgets(FILE *fp, int n, char *buf);

#ifdef __cplusplus
}
#endif
#endif
