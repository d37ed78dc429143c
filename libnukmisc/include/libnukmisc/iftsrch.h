/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKMISC_IFTSRCH_H
#define LIBNUKMISC_IFTSRCH_H
/* Search functions for IFT contents. Each returns the index (0 or more) of the item found;
   -10 null record, -11 null or empty key or pattern or n <= 0, -1 no such item. The status
   is set: 0 found, 1 bad argument, 6 key not found, 8 no value contains the pattern, 9 no key
   contains the pattern. Items whose key or value is null are passed over. */
#include "libnukmisc/ift.h"
#include "libnukmisc/libnukmisc_export.h"
#ifdef __cplusplus
extern "C" {
#endif

/* The first item whose key equals key, ignoring case. The stored key is copied over key at
   each match (same length, so only the letter case can change); key must be writable. */
LIBNUKMISC_API int iftGet(IFT *ift, char *key);

/* The n-th (from 1) item whose key equals key, ignoring case; key is rewritten as by iftGet
   at every match. */
LIBNUKMISC_API int iftGetNth(IFT *ift, char *key, int n);

/* The n-th (from 1) item whose key contains pattern, respecting case. */
LIBNUKMISC_API int iftFindNthKey(IFT *ift, const char *pattern, int n);

/* The n-th (from 1) item whose value contains pattern, respecting case. */
LIBNUKMISC_API int iftFindNthValue(IFT *ift, const char *pattern, int n);

#ifdef __cplusplus
}
#endif
#endif
