/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGIO_ECAT7ML_H
#define LIBNUKIMGIO_ECAT7ML_H
/* ECAT 7 matrix directory: the chain of directory blocks from block 2, the in-memory matrix
   list, and matrix numbers.

   A directory block holds 128 big-endian int32 words: free slots, next directory block
   (the last block of the chain names block 2), previous block, slots in use, then 31 entries
   of four words: matrix number (0 for a free slot), first block (the subheader's), last
   block (inclusive), status (1 matrix with data, 0 matrix without data, -1 deleted). The
   counts of free and used slots are not trusted: every slot is looked at. */
#include <stdio.h>

#include "libnukimgio/ecat7.h"
#include "libnukimgio/libnukimgio_export.h"
#ifdef __cplusplus
extern "C" {
#endif

/* Prepares a list for first use: no entries, nothing allocated. */
LIBNUKIMGIO_API void ecat7InitMatlist(Ecat7Matlist *mlist);
/* Releases the entries of a list and leaves it as ecat7InitMatlist does. */
LIBNUKIMGIO_API void ecat7EmptyMatlist(Ecat7Matlist *mlist);

/* Reads the directory chain that starts at block 2 into mlist, emptying it first, and lists
   every entry whose matrix number is not 0 (deleted ones too), in directory order. fp belongs
   to the caller, is open for binary reading, and stays open.
   Returns 0; 1 null fp or mlist (list unchanged); 2 the stream cannot be positioned at
   block 2; 3 a directory block cannot be read whole (the entries of the blocks before it
   are kept); 4 out of memory (list empty); 5 the chain names block 1 or below, or a block
   that starts at or past the end of the file, or comes back to a block other than 2 that it
   already passed (list emptied). */
LIBNUKIMGIO_API int ecat7ReadMatlist(FILE *fp, Ecat7Matlist *mlist);
#define ECAT7ML_NO_MEMORY 4 /* the code "no memory for the list" of the list reader */

/* Finds the blocks of a matrix and records it in the directory on disk; fp is open for
   reading and writing. blocks counts the blocks after the matrix's first subheader block
   (a 3D scan's second subheader block included); the entry gets the matrix number, its
   first block (the subheader's), first block + blocks as its last block, and status 1.
   Placement: the first entry of the same number anywhere in the chain is the matrix's;
   when it spans at least blocks + 1 blocks it is reused from its first block on (its last
   block becomes first + blocks), otherwise it is updated in place to new blocks after the
   largest block in use (the old blocks stay in the file, unused), so a matrix rewritten
   larger keeps its one entry and every reader sees one matrix with the new data. A new
   number takes the first free slot, its matrix placed after the largest block that any
   entry or directory block uses; when the chain is full a new directory block is linked
   in there (its words 0 to 3: 31, 2, the previous block, 0) and the matrix follows it.
   Every directory block changed is written before the call returns.
   Returns the first block of the matrix, or 0: null fp, matnum 0 (the number of a free
   slot), blocks below 1, a chain that cannot be read whole (see ecat7ReadMatlist), a
   directory whose entries run backwards, start in block 1 or 2, or overlap each other or a
   directory block (a new matrix might be written over live data), a matrix that would end
   past block 2147483647, or a failed write. */
LIBNUKIMGIO_API int ecat7Matenter(FILE *fp, int matnum, int blocks);

/* Prints the list to stdout: a header line, then one line per entry with its index from 1,
   matrix number, plane, frame, gate, bed, first block and block count. */
LIBNUKIMGIO_API void ecat7PrintMatlist(Ecat7Matlist *mlist);

/* Matrix number of frame (0 to 511), plane (0 to 1023), gate (0 to 63), data (0 to 7) and
   bed (0 to 15); larger values are masked to these widths. */
LIBNUKIMGIO_API int ecat7_mat_numcod(int frame, int plane, int gate, int data, int bed);
/* Decodes a matrix number into matval. */
LIBNUKIMGIO_API void ecat7_mat_numdoc(int matnum, Ecat7Matval *matval);

/* Sort the entries ascending by plane, then frame (ByPlane), or by frame, then plane
   (ByFrame), in O(n log n); entries of equal keys keep their directory order. */
LIBNUKIMGIO_API void ecat7SortMatlistByPlane(Ecat7Matlist *mlist);
LIBNUKIMGIO_API void ecat7SortMatlistByFrame(Ecat7Matlist *mlist);

/* 0 when every entry has status 1 (or the list is empty); 1 for a null list or an entry of
   another status. */
LIBNUKIMGIO_API int ecat7CheckMatlist(Ecat7Matlist *mlist);

#ifdef __cplusplus
}
#endif
#endif
