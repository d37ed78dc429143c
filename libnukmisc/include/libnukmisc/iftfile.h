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
   Every input (a file, standard input, a pipe or FIFO) is read once into memory, in one pass
   that stops at the first control character; nothing is rewound.
   Returns 0 (items added); 1 null record or null or empty name, 2 file cannot be opened or
   read, 3 fewer than 2 text characters or more than 5000000, 4 out of memory, 7 no item
   added, 10 + c iftPut failed with c (the record is then emptied, also of items it held
   before). The status is set in every case: after a return of 0 it is 0 when the text ran to
   the end of the file, and 10 when a control character (NUL, an end-of-file mark, any byte
   0-31 other than tab, line feed and carriage return, or 127) ended the read early and the
   rest was dropped. */
LIBNUKMISC_API int iftRead(IFT *ift, const char *filename, int require_key);

/* Writes item index as one line to fp, which stays open and belongs to the caller: the
   comment character and a blank if any, then "key sep value" (sep ":=", "=" or ":" after
   eq_type) or, with an empty key, the value alone.
   An item whose line iftRead (keys not required) would take back as another item is refused
   with 7 and status 11, and nothing is written: a line feed, carriage return or other control
   character in key or value; a type other than ' ', NUL or one of "#!;%"; a plain item whose
   line starts with a comment character; a key holding ":=", or (separator "=" or ":") a
   value holding ":=" or a key holding '='; with separator ":", a key holding ':' or a value
   holding '='; an empty key with a value holding '=' or ':'; a key or value with a leading or
   trailing blank or tab, or one that starts and ends with the same quote (' or ") or is a lone
   quote; an empty key with an empty value. A value starting with '=' or ':' after a key reads
   back as it is and is written.
   Returns 0; 1 null record, 2 null fp, 3 index out of range, 6 a write failed (the stream
   holds what got out before the failure), 7 refused. */
LIBNUKMISC_API int iftWriteItem(IFT *ift, int index, FILE *fp);

/* Writes all items to the named file or to standard output. An empty record writes nothing,
   creates no file and returns 0. Every item is checked first (as iftWriteItem does); a record
   holding an item that would not read back is refused with 7 (status 11) before anything is
   created or written.
   A regular file is replaced through a temporary file in the same folder, given the old
   file's read, write and execute bits, that is renamed over the name only after a checked
   flush, sync and close; no backup is kept. A symbolic link given as the name is replaced by the
   new file (its target is left alone); a directory is refused (2); a device or FIFO is written in
   place and never renamed or removed. The new file belongs to the writer, and other hard links of
   the old file keep the old content; a folder the writer may not create files in is refused (2)
   even when the old file is writable, and so is an old file (or a link's target) the writer
   may not write, as opening it for writing would be.
   Returns 0; 1 null record or null or empty name, 2 file cannot be created (status 4),
   6 a write failed (status 4), 7 an item was refused (status 11).
   What a failure leaves behind: after 1, 2 and 7 nothing was created or changed; after 6 the
   old file (or no file, if there was none) is left exactly as it was and the temporary file is
   removed, while a device or FIFO has taken what was written before the failure, and standard
   output holds what was written to it. */
LIBNUKMISC_API int iftWrite(IFT *ift, const char *filename);

#ifdef __cplusplus
}
#endif
#endif
