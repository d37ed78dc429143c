/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKMISC_LIBNUKMISC_EXPORT_H
#define LIBNUKMISC_LIBNUKMISC_EXPORT_H
/* LIBNUKMISC_API marks every public function and global of libnukmisc. The library is built with
   hidden symbols by default, so only what carries the macro is exported from the shared
   library; the static library is the same code. The macro comes first in the declaration:

     LIBNUKMISC_API int fooRead(FILE *fp, Foo *foo);
     LIBNUKMISC_API extern int FOO_TEST;

   Definitions in the library's sources need no macro: the header's declaration decides. */
#if defined(__GNUC__) || defined(__clang__)
#define LIBNUKMISC_API __attribute__((visibility("default")))
#else
#define LIBNUKMISC_API
#endif
#endif
