/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGIO_SIFIO_H
#define LIBNUKIMGIO_SIFIO_H
/* Scan information files (SIF): reading, writing and listing a SIF record.

   The text file: any number of comment lines (first character other than blanks and tabs is
   '#') and blank lines, skipped anywhere; the title line
     day/month/year hour:minute:second frameCount columnCount version [studyNumber [isotope]]
   with the date and time in local time; then one line per frame: start end prompts randoms
   (further text on a frame line is ignored; end must be greater than start). A line ends at a
   newline, a carriage return, or both (CR LF); lines may be of any length.

   Choices of this implementation:
   - scanStart is the title's date and time taken as local time with the daylight saving
     state left to the system (mktime with tm_isdst -1); the reader needs no template time.
   - A title whose frame count is larger than the number of lines left in the file is
     refused with 8 ("wrong format") before any frame storage is allocated, as it would be
     after reading to the end: a count read from a file never sizes an allocation unchecked.
   - The title's numbers are read without overflow: a number beyond the range of int counts
     as the nearest int.
   - sifWrite writes times rounded to whole seconds. Where that would make some frame's end
     not greater than its start (a file that could not be read back), it writes all times of
     that file with the fewest decimals (up to 9) that keep every such frame readable, or with
     17 significant digits when no such number of decimals exists. Counts are always whole.
   - sifWrite writes the study number bounded by 10 characters and the isotope by 7 (what the
     reader takes back); an empty study number before an isotope is written as ".". Both are
     written without the blanks that pad them (an all-blank text counts as empty); one that
     holds white space within it (a blank would split it into two title words, a line break
     would end the title line) gives 2 ("cannot write file") before any file is touched.
   - sifWrite replaces the file through a temporary file in the same folder, renamed over the
     name only after every write, the flush and the close succeeded: a failed write leaves an
     existing file as it was (no partial file stays). A device or other non-regular file is
     written in place, never renamed. A file the writer may not write (write-protected) is
     refused with 2 ("cannot open file"), as opening it for writing would be. A scanStart that has
   no local time gives 2
     ("cannot write file") before any file is touched.

   SIF_TEST and siferrmsg are process-wide unsynchronised globals; the time conversions use
   the process's local-time buffer. Not thread-safe. */
#include "libnukimgio/libnukimgio_export.h"
#include "libnukimgio/sif.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Verbosity: nonzero makes sifRead and sifWrite print trace lines on stdout. 0 by default. */
LIBNUKIMGIO_API extern int SIF_TEST;
/* Text of the last failure of sifRead or sifWrite, without newline; a success leaves it. */
LIBNUKIMGIO_API extern char siferrmsg[128];

/* Reads the file filename into data, which is emptied first (it must have been initialised).
   Sets trues = prompts - randoms and every weight to 1.0.
   Returns 0; 1 null data or filename (data untouched); 2 "cannot open file" (also a name
   that opens but cannot be read, such as a directory); 3 "out of
   memory" (line buffer); 4 "wrong format": no line other than blank and comment lines;
   5 "wrong filetype": the title has fewer than 9 values, a frame count below 1, a column
   count below 4 or a version other than 1 (data then holds the title values parsed);
   6 sifSetmem failed (siferrmsg unchanged); 8 "wrong format": the file ends before the last
   frame line; 9 "wrong data format": a frame line with fewer than 4 numbers or an end time
   not greater than its start (8 and 9: data emptied). */
LIBNUKIMGIO_API int sifRead(const char *filename, SIF *data);

/* Writes data to the file filename, replacing it (see above).
   Returns 0; 1 "no data to save": null data, frameCount below 1 or no arrays (no file is
   created); 2 "cannot open file" (also for a null filename), or "cannot write file": the
   title line was not written; 3 "cannot write file": a frame line was not written, or the
   flush, close or rename failed. On every failure an existing file is left as it was. */
LIBNUKIMGIO_API int sifWrite(SIF *data, const char *filename);

/* Lists data on stdout: scan time (local), isotope, and one line per frame. */
LIBNUKIMGIO_API void sifPrint(SIF *data);

#ifdef __cplusplus
}
#endif
#endif
