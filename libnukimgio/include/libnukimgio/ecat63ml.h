/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGIO_ECAT63ML_H
#define LIBNUKIMGIO_ECAT63ML_H
/* ECAT 6.3 matrix directory: the chain of directory blocks from block 2, the in-memory
   matrix list, and matrix numbers. */
#include <stdio.h>

#include "libnukimgio/ecat63.h"
#include "libnukimgio/libnukimgio_export.h"
#ifdef __cplusplus
extern "C" {
#endif

/* Prepares a list for first use: no entries, nothing allocated. */
LIBNUKIMGIO_API void ecat63InitMatlist(Ecat63Matlist *mlist);
/* Releases the entries of a list and leaves it as ecat63InitMatlist does. */
LIBNUKIMGIO_API void ecat63EmptyMatlist(Ecat63Matlist *mlist);

/* Reads the directory chain that starts at block 2 into mlist, emptying it first. fp belongs
   to the caller, is open for binary reading, and stays open. Free slots are skipped; entries
   with matrix number -1 are listed. The walk ends at a next-block number of 2. The entry
   array grows by doubling (128 entries first), so matrix_space may exceed matrix_nr by up to
   as many again.
   Returns 0; 1 null fp or mlist (list unchanged); 2 seek to block 2 failed (list empty);
   3 a directory block was not read whole (entries of earlier blocks kept); 4 out of memory
   (list empty); 5 the next directory block cannot be reached, or the chain comes back to a
   block other than 2 that it already passed (list emptied). */
LIBNUKIMGIO_API int ecat63ReadMatlist(FILE *fp, Ecat63Matlist *mlist);
#define ECAT63ML_NO_MEMORY 4 /* the code "no memory for the list" of the list reader */

/* Prints the list to stdout: a header line, then one line per entry. */
LIBNUKIMGIO_API void ecat63PrintMatlist(Ecat63Matlist *mlist);

/* Matrix number of frame (12 bits), plane (8), gate (6), data (2) and bed (4). */
LIBNUKIMGIO_API int mat_numcod(int frame, int plane, int gate, int data, int bed);
/* Decodes a matrix number into matval. */
LIBNUKIMGIO_API void mat_numdoc(int matnum, Ecat63Matval *matval);

/* Finds the blocks for matrix matnum with block_nr data blocks and records the matrix in the
   directory on disk (fp open for reading and writing; it stays open). The slots are scanned
   in chain order up to the first free one: an entry of the same number that is large
   enough is reused in place; one too small is marked -1 (written back at once). A new matrix
   goes into the first free slot, or into a new directory block added when the chain is
   full, and its blocks start after the largest block that any entry or directory block of
   the chain uses (for a file written in order that is right after the last matrix), so a
   new matrix never lands on live data. The whole chain is read first; a directory whose
   entries run backwards, start in block 1 or 2, or overlap each other or a directory block
   is refused.
   Returns the matrix's first block (its subheader block; data follow up to that block plus
   block_nr), or 0 for a null fp, matnum or block_nr below 1, an I/O failure, a damaged
   directory as above, block numbers past what the directory can hold, or a chain that
   cannot be read whole or comes back to a block other than 2. Blocks written before a
   failure stay written, but a new directory block is written and flushed before the chain
   names it: a failure there (a full disk) leaves the chain ending where it did, so the
   matrices already in the file stay listed. */
LIBNUKIMGIO_API int ecat63Matenter(FILE *fp, int matnum, int block_nr);

/* Sorts the entries ascending by plane, then frame (ByPlane), or by frame, then plane
   (ByFrame), in O(n log n). Equal keys may change order (today they keep it: the sort is
   stable). */
LIBNUKIMGIO_API void ecat63SortMatlistByPlane(Ecat63Matlist *mlist);
LIBNUKIMGIO_API void ecat63SortMatlistByFrame(Ecat63Matlist *mlist);

/* 0 when every entry has status 1 (or the list is empty); 1 for a null list or an entry of
   another status. */
LIBNUKIMGIO_API int ecat63CheckMatlist(Ecat63Matlist *mlist);

/* Sets status -1 on every entry whose frame is above frame_nr (in memory only) and returns
   how many were marked. */
LIBNUKIMGIO_API int ecat63DeleteLateFrames(Ecat63Matlist *mlist, int frame_nr);

#ifdef __cplusplus
}
#endif
#endif
