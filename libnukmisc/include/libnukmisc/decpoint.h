/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKMISC_DECPOINT_H
#define LIBNUKMISC_DECPOINT_H
/* Reading floating point value from string with decimal comma. */
#include "libnukmisc/libnukmisc_export.h"
#ifdef __cplusplus
extern "C" {
#endif

/* 0 if the text holds a '.', else 1 if it holds a ','; a text with neither gives 0.
   A null text gives 0. */
LIBNUKMISC_API int dec_comma_is(const char *str);

/* The number the text spells, with '.' or ',' as decimal separator. Without a '.' in the
   text, every ',' is replaced by '.' in place, so the caller's text stays changed.
   A text that holds no number (or a null text) gives 0. */
LIBNUKMISC_API double atof_dpi(char *str);

#ifdef __cplusplus
}
#endif
#endif
