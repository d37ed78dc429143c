/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKMISC_IDCRYPT_H
#define LIBNUKMISC_IDCRYPT_H
/* String encryption/decryption. */
#include "libnukmisc/libnukmisc_export.h"
#ifdef __cplusplus
extern "C" {
#endif

/* Scrambles (decrypt 0) or unscrambles (decrypt nonzero) text with key, a shift over the 95
   printable ASCII characters: position i of the text is shifted by key character i modulo
   the key length. The result, as long as text, is written NUL-terminated to out, which
   holds at least strlen(text) + 1 bytes and may not overlap text. For printable text and
   key, unscrambling with the same key gives the text back and scrambled text is printable.
   A text byte of 127 or above counts as '~', and so does a key byte.
   Returns 0 on success (an empty text writes nothing to out); 1 when working memory is
   exhausted (kept for callers: this implementation needs none); 2 when the key is empty or
   NULL while the text is not; 3 when text or out is NULL. On 2 and 3 out is not written. */
LIBNUKMISC_API int id_crypt(const char *text, const char *key, char *out, int decrypt);

/* The module's version date, the constant "2004-12-14". */
LIBNUKMISC_API const char *libkoru_idcrypt_version(void);

#ifdef __cplusplus
}
#endif
#endif
