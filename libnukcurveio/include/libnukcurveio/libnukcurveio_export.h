/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKCURVEIO_LIBNUKCURVEIO_EXPORT_H
#define LIBNUKCURVEIO_LIBNUKCURVEIO_EXPORT_H
/* LIBNUKCURVEIO_API marks every public function and global of libnukcurveio. The library is built
   with hidden symbols by default, so only what carries the macro is exported from the shared
   library; the static library is the same code. The macro comes first in the declaration:

     LIBNUKCURVEIO_API int fooRead(FILE *fp, Foo *foo);
     LIBNUKCURVEIO_API extern int FOO_TEST;

   Definitions in the library's sources need no macro: the header's declaration decides. */
#if defined(__GNUC__) || defined(__clang__)
#define LIBNUKCURVEIO_API __attribute__((visibility("default")))
#else
#define LIBNUKCURVEIO_API
#endif
#endif
