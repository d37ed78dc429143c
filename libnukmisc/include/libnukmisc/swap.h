/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKMISC_SWAP_H
#define LIBNUKMISC_SWAP_H
/* Byte swapping between little and big endian platforms. */
#include "libnukmisc/libnukmisc_export.h"
#ifdef __cplusplus
extern "C" {
#endif

/* Nonzero on a host that stores the least significant byte first, 0 on a big-endian host. */
LIBNUKMISC_API int little_endian(void);

/* In place, over every whole unit from the buffer's start (size in bytes; a trailing part of
   a unit is left unchanged). The buffer may start at any address.
   swabip:  16-bit units, bytes 0 1 become 1 0.
   swawbip: 32-bit units, bytes 0 1 2 3 become 3 2 1 0.
   swawip:  32-bit units, bytes 0 1 2 3 become 2 3 0 1 (16-bit halves exchanged). */
LIBNUKMISC_API void swabip(void *buf, int size);
LIBNUKMISC_API void swawbip(void *buf, int size);
LIBNUKMISC_API void swawip(void *buf, int size);

#ifdef __cplusplus
}
#endif
#endif
