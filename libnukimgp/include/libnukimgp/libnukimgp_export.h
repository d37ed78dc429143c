/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGP_LIBNUKIMGP_EXPORT_H
#define LIBNUKIMGP_LIBNUKIMGP_EXPORT_H
/* LIBNUKIMGP_API marks every public function and global of libnukimgp. The library is built with
   hidden symbols by default, so only what carries the macro is exported from the shared
   library; the static library is the same code. The macro comes first in the declaration:

     LIBNUKIMGP_API int fooRead(FILE *fp, Foo *foo);
     LIBNUKIMGP_API extern int FOO_TEST;

   Definitions in the library's sources need no macro: the header's declaration decides. */
#if defined(__GNUC__) || defined(__clang__)
#define LIBNUKIMGP_API __attribute__((visibility("default")))
#else
#define LIBNUKIMGP_API
#endif
#endif
