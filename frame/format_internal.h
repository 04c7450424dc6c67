/*
 * format_internal.h --
 *
 *	Internal interface between the front-ends of the format engine and
 *	the frame's own tests: the growing buffer behind mprintf and
 *	vmprintf, and its output callback mout.  Not part of the frame's
 *	public set of routines.
 */

#ifndef NIVORA_FORMAT_INTERNAL_H
#define NIVORA_FORMAT_INTERNAL_H

/* Size of the initial space in the frame of mprintf and vmprintf. */
#define ET_INITIAL_SPACE 200

/*
 * A text growing in the caller's initial space until it outgrows it,
 * then in a block from Tcl_Alloc.  After every append the byte at
 * text + length is a NUL.
 */

typedef struct GrowingBuffer {
    char *initialSpace;		/* The caller's area of ET_INITIAL_SPACE
				 * bytes. */
    char *text;			/* The initial space, or a block from
				 * Tcl_Alloc/Tcl_Realloc owned here. */
    int length;			/* Bytes held, not counting the NUL. */
    int capacity;		/* Bytes available at text. */
} GrowingBuffer;

#ifdef __cplusplus
extern "C" {
#endif

/* Output callback appending to a GrowingBuffer (the user pointer). */
void	mout(void *buffer, const char *bytes, int count);

#ifdef __cplusplus
}
#endif

#endif /* NIVORA_FORMAT_INTERNAL_H */
