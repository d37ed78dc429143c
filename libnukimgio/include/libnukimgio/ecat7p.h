/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGIO_ECAT7P_H
#define LIBNUKIMGIO_ECAT7P_H
/* Listing of ECAT 7 header records, one line per field ("name := value"), and the names of
   the file type, acquisition type and data type codes.

   A listing writes to the stream fp the caller names and returns nothing; the record and the
   stream must be valid (nothing is tested), the output is not flushed and write errors are
   ignored. With ECAT7_TEST nonzero the function's own name line goes to stdout first. Text
   fields print at most their width, NUL or not; a zero patient_sex or patient_dexterity
   prints as a blank; scan_start_time and dose_start_time print as local time in the form
   "%Y-%m-%d %T" (empty should the time not convert). The reserved arrays of the main and
   image headers print as their stored 16-bit values, which on a little-endian host are the
   file's bytes taken in host order. */
#include <stdio.h>

#include "libnukimgio/ecat7.h"
#include "libnukimgio/libnukimgio_export.h"
#ifdef __cplusplus
extern "C" {
#endif

/* Names of the codes; a code above the last named one (14, 7, 7) or negative (codes are
   taken as their 16 bits unsigned) gives entry 0: "unknown" for file and data types,
   "undefined" for acquisition types. The text is static: do not change or free it. */
LIBNUKIMGIO_API const char *ecat7filetype(short int file_type);
LIBNUKIMGIO_API const char *ecat7acquisitiontype(short int acquisition_type);
LIBNUKIMGIO_API const char *ecat7datatype(short int data_type);

LIBNUKIMGIO_API void ecat7PrintMainheader(const Ecat7Mainheader *h, FILE *fp);
LIBNUKIMGIO_API void ecat7PrintImageheader(const Ecat7Imageheader *h, FILE *fp);
LIBNUKIMGIO_API void ecat7PrintScanheader(const Ecat7Scanheader *h, FILE *fp);
LIBNUKIMGIO_API void ecat7Print2DScanheader(const Ecat7_2DScanheader *h, FILE *fp);
LIBNUKIMGIO_API void ecat7PrintAttenheader(const Ecat7Attenheader *h, FILE *fp);
LIBNUKIMGIO_API void ecat7PrintPolmapheader(const Ecat7Polmapheader *h, FILE *fp);
LIBNUKIMGIO_API void ecat7PrintNormheader(const Ecat7Normheader *h, FILE *fp);
LIBNUKIMGIO_API void ecat7Print2DNormheader(const Ecat7_2DNormheader *h, FILE *fp);

#ifdef __cplusplus
}
#endif
#endif
