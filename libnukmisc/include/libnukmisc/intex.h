/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKMISC_INTEX_H
#define LIBNUKMISC_INTEX_H
/* Expanding string expressions of integers to an array of ints. */
#include "libnukmisc/libnukmisc_export.h"
#ifdef __cplusplus
extern "C" {
#endif

/* A list of integers. The caller owns the record and initialises it to count 0 and values
   NULL before first use; the array comes from malloc (through the functions below) and is
   released by the caller with free. values holds exactly count elements. */
typedef struct IntList {
  /* Number of values in use. */
  int count;
  /* The values; after intExpand in strictly ascending order, no value twice. */
  int *values;
} IntList;

/* Inserts value into its sorted place: the values are walked from index 0, an equal value
   leaves the list unchanged, and the new value goes before the first greater one (or at the
   end). The array grows by exactly one element.
   Returns 1 when added; 0 when the value was already present (list unchanged);
   -1 when memory is exhausted or list is NULL (list unchanged). */
LIBNUKMISC_API int _intexadd(IntList *list, int value);

/* Expands a list expression such as "1-5, 8, 10" into list, in ascending order without
   repeats. Tokens are separated by runs of blank, ',', ';', '.', '&', tab, line feed and
   carriage return; a token is a value "a", a range "a-b" (either order), "-b" (0 to b) or
   "a-" (a to 65536). Values above 65536 are dropped and a range adds no more values once
   the list holds 65536.
   text must be writable: the separator ending each token is overwritten with NUL.
   An empty text returns 1 at once and leaves the list as it was; otherwise the previous
   array of the list is freed first.
   Returns 0 when the list holds at least one value; 1 when the text is empty or yields no
   value (or text or list is NULL); 2 when memory ran out while adding a range, 3 while
   adding a single value (the values added before stay in the list). */
LIBNUKMISC_API int intExpand(char *text, IntList *list);

/* A new list holding the values of both, interleaved: the next value of list1, unchecked,
   then the next value of list2 unless the result already holds it, and so on. The inputs
   are not changed (a NULL input counts as empty). The caller frees the returned array.
   When memory is exhausted, or both inputs are empty, the result is count 0, values NULL. */
LIBNUKMISC_API IntList intMerge(const IntList *list1, const IntList *list2);

#ifdef __cplusplus
}
#endif
#endif
