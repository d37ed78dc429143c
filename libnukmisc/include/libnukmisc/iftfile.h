/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKMISC_IFTFILE_H
#define LIBNUKMISC_IFTFILE_H
/* Reading and writing IFT key-value text files. The file name "stdin" or "stdout" (in any
   letter case) stands for the standard stream. */
#include <stdio.h>

#include "libnukmisc/ift.h"

#include "libnukmisc/libnukmisc_export.h"
#ifdef __cplusplus
extern "C" {
#endif

/* Reads the text file and appends its items to those already in ift. Reading stops at the
   first control character other than tab, line feed and carriage return; the content must
   hold 2 to 5000000 characters before it. Each non-empty line gives one item: "#!;%" first
   marks a comment line, the key ends at the first ":=", else "=", else ":", quotes around key
   or value go. require_key nonzero ignores lines without separator or with an empty key.
   eq_type becomes the separator kind of the last line that had one (0 if none).
   Standard input is read once into memory, so a pipe works.
   Returns 0 (items added); 1 null record or null or empty name, 2 file cannot be opened or
   read, 3 fewer than 2 text characters or more than 5000000, 4 out of memory, 7 no item
   added, 10 + c iftPut failed with c (the record is then emptied, also of items it held
   before). The status is set in every case. */
LIBNUKMISC_API int iftRead(IFT *ift, const char *filename, int require_key);

/* Writes item index as one line to fp, which stays open and belongs to the caller: the
   comment character and a blank if any, then "key sep value" (sep ":=", "=" or ":" after
   eq_type) or, with an empty key, the value alone. Returns 0; 1 null record, 2 null fp,
   3 index out of range, 6 a write failed. */
LIBNUKMISC_API int iftWriteItem(IFT *ift, int index, FILE *fp);

/* Writes all items to the named file (created or truncated) or to standard output. An empty
   record writes nothing, creates no file and returns 0. Returns 0; 1 null record or null or
   empty name, 2 file cannot be created, 6 a write failed (the file is closed and holds what
   was written). */
LIBNUKMISC_API int iftWrite(IFT *ift, const char *filename);

#ifdef __cplusplus
}
#endif
#endif
