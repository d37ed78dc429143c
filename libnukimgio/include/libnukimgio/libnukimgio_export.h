/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGIO_LIBNUKIMGIO_EXPORT_H
#define LIBNUKIMGIO_LIBNUKIMGIO_EXPORT_H
/* LIBNUKIMGIO_API marks every public function and global of libnukimgio. The library is built with
   hidden symbols by default, so only what carries the macro is exported from the shared
   library; the static library is the same code. The macro comes first in the declaration:

     LIBNUKIMGIO_API int fooRead(FILE *fp, Foo *foo);
     LIBNUKIMGIO_API extern int FOO_TEST;

   Definitions in the library's sources need no macro: the header's declaration decides. */
#if defined(__GNUC__) || defined(__clang__)
#define LIBNUKIMGIO_API __attribute__((visibility("default")))
#else
#define LIBNUKIMGIO_API
#endif
#endif
