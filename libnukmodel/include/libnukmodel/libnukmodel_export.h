/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKMODEL_LIBNUKMODEL_EXPORT_H
#define LIBNUKMODEL_LIBNUKMODEL_EXPORT_H
/* LIBNUKMODEL_API marks every public function and global of libnukmodel. The library is built with
   hidden symbols by default, so only what carries the macro is exported from the shared
   library; the static library is the same code. The macro comes first in the declaration:

     LIBNUKMODEL_API int fooRead(FILE *fp, Foo *foo);
     LIBNUKMODEL_API extern int FOO_TEST;

   Definitions in the library's sources need no macro: the header's declaration decides. */
#if defined(__GNUC__) || defined(__clang__)
#define LIBNUKMODEL_API __attribute__((visibility("default")))
#else
#define LIBNUKMODEL_API
#endif
#endif
