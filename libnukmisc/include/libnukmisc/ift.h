/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKMISC_IFT_H
#define LIBNUKMISC_IFT_H
/* Functions for basic processing of IFT data structure: an ordered list of key-value items,
   each optionally marked as a comment line. */
#include "libnukmisc/libnukmisc_export.h"
#ifdef __cplusplus
extern "C" {
#endif

/* One item. type is ' ' (or NUL) for a plain item, else the comment character of its line
   ('#', '!', ';' or '%'). key and value are NUL-terminated and owned by the record. */
typedef struct {
  char type;
  char *key;
  char *value;
} IFT_ITEM;

/* The record belongs to the caller; its items belong to it from iftPut (or iftRead) until
   iftEmpty. Initialise it with iftInit before first use. */
typedef struct {
  /* Number of items allocated; kept by iftPut and iftEmpty only. */
  int item_space;
  /* Number of items in use, indexed 0 to item_nr - 1 in the order they were added. */
  int item_nr;
  /* Separator of the last key-value line read: 0 none, 1 ":=", 2 "=", 3 ":"; the writer puts
     the same between key and value. */
  int eq_type;
  /* Text of the last status code given to iftSetStatus; static, never freed. */
  const char *status;
  IFT_ITEM *item;
} IFT;

/* Verbosity of the IFT functions: nonzero prints trace lines on standard output. 0 by
   default. */
LIBNUKMISC_API extern int IFT_TEST;

/* Puts a new record into its empty state: no items, eq_type 0, status "ok". Whatever the
   record held before is not freed, so call it only on a record that holds no items. */
LIBNUKMISC_API void iftInit(IFT *ift);

/* Removes and frees all items; item_nr becomes 0. eq_type and status stay. A null record is
   ignored. */
LIBNUKMISC_API void iftEmpty(IFT *ift);

/* Appends an item holding its own copies of key and value (a null key or value is stored as
   the empty text). type points at the item's comment character, or is null for a plain item
   (stored as ' '). Returns 0; 1 null record, 2 out of memory (the record is left as it was,
   status "out of memory"). On success the status becomes "ok". */
LIBNUKMISC_API int iftPut(IFT *ift, const char *key, const char *value, const char *type);

/* Records a status code (0 to 11) as its text in ift->status; any other code gives "unknown
   error". A null record is accepted and ignored. The codes: 0 success, 1 bad argument,
   2 out of memory, 3 file cannot be opened or read, 4 file cannot be written, 5 content is
   not text or too long, 6 key not found, 7 no data, 8 no value contains the pattern, 9 no key
   contains the pattern, 10 success, but the read stopped at a control character that was not
   the end of the file (iftRead), 11 an item would not read back as written, so nothing was
   written (iftWriteItem, iftWrite). */
LIBNUKMISC_API void iftSetStatus(IFT *ift, int status);

#ifdef __cplusplus
}
#endif
#endif
