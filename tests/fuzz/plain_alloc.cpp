/*
 * plain_alloc.cpp --
 *
 *	The C library's allocator behind the frame's own calls of Tcl_Alloc,
 *	Tcl_Realloc, Tcl_Free, Tcl_AttemptAlloc and Tcl_AttemptRealloc in the
 *	fuzz targets.  The fuzz build compiles the frame's units and the
 *	targets with those names defined to the procedures below (see
 *	CMakeLists.txt).  Tcl's threaded allocator serves small blocks from
 *	pools of its own, where a block the frame forgets to release is
 *	still reachable and so invisible to LeakSanitizer; from malloc, every
 *	forgotten block is reported, and every use after release or beyond
 *	the end is caught by AddressSanitizer.  Memory that Tcl allocates
 *	for itself still comes from Tcl's allocator: no block crosses from
 *	one allocator to the other, since the frame releases only what it
 *	allocated itself.
 */

#include <stdlib.h>

#include <tcl.h>

extern "C" {

char *
nivora_plain_attempt_alloc(
    unsigned size)
{
    return (char *) malloc(size == 0 ? 1 : size);
}

char *
nivora_plain_alloc(
    unsigned size)
{
    char *block = nivora_plain_attempt_alloc(size);

    if (block == NULL) {
	Tcl_Panic("unable to alloc %u bytes", size);
    }
    return block;
}

char *
nivora_plain_attempt_realloc(
    char *block,
    unsigned size)
{
    return (char *) realloc(block, size == 0 ? 1 : size);
}

char *
nivora_plain_realloc(
    char *block,
    unsigned size)
{
    char *result = nivora_plain_attempt_realloc(block, size);

    if (result == NULL) {
	Tcl_Panic("unable to realloc %u bytes", size);
    }
    return result;
}

void
nivora_plain_free(
    char *block)
{
    free(block);
}

}
