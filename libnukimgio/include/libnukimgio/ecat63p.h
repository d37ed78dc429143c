/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGIO_ECAT63P_H
#define LIBNUKIMGIO_ECAT63P_H
/* Listing of ECAT 6.3 header records on stdout, and the names of data type and unit codes. */
#include "libnukimgio/ecat63.h"
#include "libnukimgio/libnukimgio_export.h"
#ifdef __cplusplus
extern "C" {
#endif

/* Prints the main header h as text lines on stdout; with ECAT63_TEST nonzero a title line
   comes first. h is only read; a null h prints nothing. Text fields are printed up to their
   width, whether or not they hold a NUL. */
LIBNUKIMGIO_API void ecat63PrintMainheader(const Ecat63Mainheader *h);

/* Prints the image subheader h on stdout; with ECAT63_TEST nonzero a title line comes first.
   Frame times are shown in whole seconds. A null h prints nothing. */
LIBNUKIMGIO_API void ecat63PrintImageheader(const Ecat63Imageheader *h);

/* Prints the scan subheader h on stdout. A null h prints nothing. */
LIBNUKIMGIO_API void ecat63PrintScanheader(const Ecat63Scanheader *h);

/* Prints the attenuation subheader h on stdout. A null h prints nothing. */
LIBNUKIMGIO_API void ecat63PrintAttnheader(const Ecat63Attnheader *h);

/* Prints the normalization subheader h on stdout. A null h prints nothing. */
LIBNUKIMGIO_API void ecat63PrintNormheader(const Ecat63Normheader *h);

/* Name of a data type code ("BYTE_TYPE", "VAX_I2", ... "SUN_I4"); "Unknown" for 0, 8, 9
   and any code outside 0 to 9. The text is static: do not change or free it. */
LIBNUKIMGIO_API const char *ecat63Datatype(short dtype);

/* Name of a file type code as the main header listing shows it: 1 "sinogram", 2 "image",
   3 "attenuation", 4 "normalization"; "unknown" for any other code. The text is static: do
   not change or free it. */
LIBNUKIMGIO_API const char *ecat63Filetype(short file_type);

/* Name of a unit code (calibration_units, quant_units), such as "kBq/mL" for 10; "Unknown"
   for 0, 1, 17 and any code outside 0 to 17. The text is static: do not change or free it. */
LIBNUKIMGIO_API const char *ecat63Unit(short dunit);

/* Prints one line on stdout with the value of *f and its sign, fraction and biased exponent
   bits, as value = sign (fraction/8388608 + 1)*2^(exponent-127). A null f prints nothing. */
LIBNUKIMGIO_API void float2parts(float *f);

#ifdef __cplusplus
}
#endif
#endif
