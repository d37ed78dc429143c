/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKMISC_STUDYNR_H
#define LIBNUKMISC_STUDYNR_H
/* Functions for processing PET study number. */
#include "libnukmisc/libnukmisc_export.h"
#ifdef __cplusplus
extern "C" {
#endif

/* Takes the study number from a file name or path into studynr, which must hold at least
   11 bytes (its first 11 are cleared; the number has at most 10 characters). The name
   starts after the last '/' (or, without one, the last '\\'); its first 10 characters are
   cut at the first '.' after the first character, then non-digits are taken off the end
   while more than six characters remain: /data/ab1234dy1.img gives ab1234dy1, ab1234abc.v
   gives ab1234, a1.img gives a1.
   Returns 0 when a study number was stored; 1 for a NULL argument (nothing written);
   5 when the result is empty. */
LIBNUKMISC_API int studynr_from_fname(const char *fname, char *studynr);

/* 1 if name matches the wildcard pattern, else 0 ('?' matches any one character, '*' any
   run of characters, every other character itself; a NULL argument gives 0). The matcher
   keeps one restart point, so two stars in a row do not act like one: "a**b" does not
   match "ab", and "*?" needs at least two characters.
   This is the library's own symbol; the name fnmatch is declared below as an inline alias
   so that it cannot be confused with the C library's fnmatch. */
LIBNUKMISC_API int studynr_fnmatch(const char *pattern, const char *name);

/* As studynr_fnmatch, comparing letters without regard to case (ASCII letters only; bytes
   above 127 are compared as they are). */
LIBNUKMISC_API int fncasematch(const char *pattern, const char *name);

/* Splits the first 20 characters of a region name into up to three words at blanks, tabs,
   line feeds and carriage returns, each cut to maxlen characters; every word buffer must
   hold maxlen + 1 bytes. All three are set to the empty text first.
   Returns the number of words stored, 0 to 3; 0 without touching the buffers when an
   argument is NULL or maxlen <= 0. */
LIBNUKMISC_API int rnameSplit(const char *rname, char *word1, char *word2, char *word3, int maxlen);

/* 1 if the test string selects the region of name rname and number roi_nr, else 0.
   A test of two or three words matches the region's words in order with fncasematch
   ("." matches any word); a test of one word that is a number above 0 selects by roi_nr,
   any other one word matches if it matches any word of the region name. NULL or empty
   texts give 0. */
LIBNUKMISC_API int rnameMatch(const char *rname, int roi_nr, const char *test);

#ifdef __cplusplus
}
#endif

/* fnmatch(pattern, name): the wildcard matcher under its traditional name, as an inline
   alias of studynr_fnmatch. The library exports no symbol fnmatch: if it did, every program
   linking it would have its calls of the C library's fnmatch(pattern, name, flags), and
   those of any shared library it loads, bound to this function, with the opposite meaning
   of the result.
   - C++: an overload with C++ linkage, so it lives beside the C library's fnmatch of
     <fnmatch.h> whatever the order of the includes; calls pick by the argument count.
   - C: declared only when <fnmatch.h> has not been included before this header (C has no
     overloading). A C file that includes <fnmatch.h> after this header defines
     LIBNUKMISC_NO_FNMATCH before including it, or includes <fnmatch.h> first, and calls
     studynr_fnmatch.
   Defining LIBNUKMISC_NO_FNMATCH leaves the alias out in either language. */
#ifndef LIBNUKMISC_NO_FNMATCH
#ifdef __cplusplus
extern "C++" inline int fnmatch(const char *pattern, const char *name) {
  return studynr_fnmatch(pattern, name);
}
#elif !defined(FNM_NOMATCH)
static inline int fnmatch(const char *pattern, const char *name) {
  return studynr_fnmatch(pattern, name);
}
#endif
#endif

#endif
