/*
 * front.cpp --
 *
 *	Front-ends of the format engine: each chooses an output callback
 *	and a user pointer for vxprintf, to obtain a freshly allocated
 *	string (mprintf, vmprintf), to append to a dynamic string or an
 *	object, to set the interpreter's result, or to format a command and
 *	evaluate it locally or at global level, printing a trace of the
 *	command and its outcome while the linked variable Et_EvalTrace is
 *	true.  All memory that leaves these routines comes from Tcl's
 *	allocator and is released by its owner with Tcl_Free.
 */

#include "appinit.h"
#include "format_internal.h"

#include <stdio.h>
#include <string.h>

/*
 *----------------------------------------------------------------------
 *
 * mout --
 *
 *	Appends count bytes to a growing buffer.  When they do not fit with
 *	a NUL, the capacity becomes length + 2 * count + 1: the first time
 *	in a new Tcl_Alloc block that receives the text held so far, later
 *	by Tcl_Realloc.
 *
 *----------------------------------------------------------------------
 */

void
mout(
    void *buffer,		/* The GrowingBuffer. */
    const char *bytes,
    int count)
{
    GrowingBuffer *b = (GrowingBuffer *) buffer;

    if (b->length + count + 1 > b->capacity) {
	b->capacity = b->length + 2 * count + 1;
	if (b->text == b->initialSpace) {
	    char *block = Tcl_Alloc((unsigned) b->capacity);

	    if (block != NULL && b->length != 0) {
		memcpy(block, b->initialSpace, (size_t) b->length);
	    }
	    b->text = block;
	} else {
	    b->text = Tcl_Realloc(b->text, (unsigned) b->capacity);
	}
    }
    if (b->text != NULL) {
	memcpy(b->text + b->length, bytes, (size_t) count);
	b->length += count;
	b->text[b->length] = '\0';
    }
}

/*
 *----------------------------------------------------------------------
 *
 * vmprintf, mprintf --
 *
 *	Format into a new string.  Texts that fit the 200-byte initial
 *	space cost one allocation; longer ones end in a block shrunk to fit.
 *
 * Results:
 *	A NUL-terminated string from Tcl_Alloc or Tcl_Realloc, owned by the
 *	caller, who releases it with Tcl_Free.  A format ending in a lone
 *	"%" gives the text with the "%" at its end.
 *
 *----------------------------------------------------------------------
 */

char *
vmprintf(
    const char *format,
    va_list ap)
{
    char initialSpace[ET_INITIAL_SPACE];
    GrowingBuffer b = {initialSpace, initialSpace, 0, ET_INITIAL_SPACE};
    char *result;
    size_t size;

    vxprintf(mout, &b, format, ap);
    if (b.text == NULL) {
	return NULL;
    }
    b.text[b.length] = '\0';
    if (b.text != initialSpace) {
	return Tcl_Realloc(b.text, (unsigned) b.length + 1);
    }
    size = strlen(b.text) + 1;
    result = Tcl_Alloc((unsigned) size);
    if (result != NULL) {
	memcpy(result, b.text, size);
    }
    return result;
}

char *
mprintf(
    const char *format,
    ...)
{
    va_list ap;
    char *result;

    va_start(ap, format);
    result = vmprintf(format, ap);
    va_end(ap);
    return result;
}

/*
 * The output callbacks of the front-ends, of the engine's C-linkage
 * callback type.
 */

extern "C" {
static Et_OutputProc dstringout;
static Et_OutputProc objout;
}

/*
 * dstringout --
 *
 *	Output callback appending to a Tcl dynamic string (the user
 *	pointer).
 */

static void
dstringout(
    void *dsPtr,
    const char *bytes,
    int count)
{
    Tcl_DStringAppend((Tcl_DString *) dsPtr, bytes, count);
}

/*
 * objout --
 *
 *	Output callback appending to an unshared Tcl object (the user
 *	pointer).  Tcl_AppendToObj takes a Tcl_Obj pointer where a callback
 *	takes an untyped one, so it cannot be the callback itself.
 */

static void
objout(
    void *objPtr,
    const char *bytes,
    int count)
{
    Tcl_AppendToObj((Tcl_Obj *) objPtr, bytes, count);
}

/*
 *----------------------------------------------------------------------
 *
 * Et_DStringAppendF --
 *
 *	Appends formatted text to a dynamic string the caller has
 *	initialised.
 *
 * Results:
 *	The dynamic string's text after the append.
 *
 *----------------------------------------------------------------------
 */

char *
Et_DStringAppendF(
    Tcl_DString *ds,
    const char *format,
    ...)
{
    va_list ap;

    va_start(ap, format);
    vxprintf(dstringout, ds, format, ap);
    va_end(ap);
    return Tcl_DStringValue(ds);
}

/*
 *----------------------------------------------------------------------
 *
 * Et_ResultF --
 *
 *	Makes the formatted text the interpreter's result, replacing the
 *	result it held.
 *
 *----------------------------------------------------------------------
 */

void
Et_ResultF(
    Tcl_Interp *interp,
    const char *format,
    ...)
{
    Tcl_DString text;
    va_list ap;

    Tcl_DStringInit(&text);
    va_start(ap, format);
    vxprintf(dstringout, &text, format, ap);
    va_end(ap);
    Tcl_DStringResult(interp, &text);
}

/*
 *----------------------------------------------------------------------
 *
 * Et_AppendObjF --
 *
 *	Appends formatted text to an unshared object.
 *
 * Results:
 *	The engine's count of bytes appended (-1 for a format ending in a
 *	lone "%").
 *
 *----------------------------------------------------------------------
 */

int
Et_AppendObjF(
    Tcl_Obj *obj,
    const char *format,
    ...)
{
    va_list ap;
    int count;

    va_start(ap, format);
    count = vxprintf(objout, obj, format, ap);
    va_end(ap);
    return count;
}

/*
 *----------------------------------------------------------------------
 *
 * EvalFormatted --
 *
 *	Formats a command and evaluates it, at the current level or at
 *	global level.  While Et_EvalTrace is true, the command is written
 *	to standard output before the evaluation, and the status code and
 *	result after it; the switch is read again after the evaluation,
 *	which may have changed it.
 *
 * Results:
 *	The Tcl status code of the evaluation.
 *
 *----------------------------------------------------------------------
 */

static int
EvalFormatted(
    Tcl_Interp *interp,
    bool global,		/* Evaluate at global level. */
    const char *format,
    va_list ap)
{
    char *command = vmprintf(format, ap);
    int status;

    if (Et_EvalTrace) {
	puts(command);
    }
    status = global ? Tcl_GlobalEval(interp, command)
	    : Tcl_Eval(interp, command);
    if (Et_EvalTrace) {
	printf("%d %s\n", status, Tcl_GetStringResult(interp));
    }
    Tcl_Free(command);
    return status;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_EvalF, Et_GlobalEvalF --
 *
 *	Format a command and evaluate it with Tcl_Eval at the current level
 *	or with Tcl_GlobalEval at global level.
 *
 * Results:
 *	The Tcl status code; the interpreter's result as the command left
 *	it.
 *
 *----------------------------------------------------------------------
 */

int
Et_EvalF(
    Tcl_Interp *interp,
    const char *format,
    ...)
{
    va_list ap;
    int status;

    va_start(ap, format);
    status = EvalFormatted(interp, false, format, ap);
    va_end(ap);
    return status;
}

int
Et_GlobalEvalF(
    Tcl_Interp *interp,
    const char *format,
    ...)
{
    va_list ap;
    int status;

    va_start(ap, format);
    status = EvalFormatted(interp, true, format, ap);
    va_end(ap);
    return status;
}
