/*
 * fileset.cpp --
 *
 *	The built-in file table: named, read-only blocks of bytes in memory
 *	that the interpreter reads as if they were files (the Tcl and Tk
 *	library scripts, the main script, and files added while the program
 *	runs).  The static part of the table is generated into each program
 *	at build time; this unit links it into a chained hash table once,
 *	looks names up, and adds files from C and from scripts.  Nothing is
 *	ever removed: a file added under an existing name is found first and
 *	hides the older one.
 */

#include "appinit.h"
#include "fileset.h"

#include <string.h>

/* Set by the first FilenameHashInit; later calls do nothing. */
static int already_run = 0;

#ifdef ET_FOLD_NAMES
/*
 * The byte used for each byte value in hashing and comparison: ASCII
 * upper case folded to lower case, backslash taken as slash.  Filled by
 * FilenameHashInit.
 */

static unsigned char charTrans[256];

#define TRANSLATE(c)	((signed char) charTrans[(unsigned char) (c)])
#else
#define TRANSLATE(c)	((signed char) (c))
#endif

/*
 *----------------------------------------------------------------------
 *
 * FilenameHash --
 *
 *	Hashes a name: h = (h << 5) ^ h ^ c over its bytes, read as signed
 *	8-bit values, in 32-bit wrap-around arithmetic; a negative h is
 *	negated (so -2147483648 stays as it is) and taken as unsigned.
 *
 * Results:
 *	The bucket number, below Et_FileHashSize.
 *
 *----------------------------------------------------------------------
 */

unsigned
FilenameHash(
    const char *name)
{
    unsigned h = 0;		/* Unsigned so the wrap-around is defined;
				 * the bits are those of the signed sum. */

    for (; *name != '\0'; name++) {
	h = (h << 5) ^ h ^ (unsigned) (int) TRANSLATE(*name);
    }
    if (h & 0x80000000u) {
	h = 0u - h;
    }
    return h % (unsigned) Et_FileHashSize;
}

/*
 *----------------------------------------------------------------------
 *
 * FilenameCmp --
 *
 *	Compares two names byte by byte (translated in the folding build).
 *
 * Results:
 *	0 when they match; otherwise the difference of the first differing
 *	bytes as signed 8-bit values.
 *
 *----------------------------------------------------------------------
 */

int
FilenameCmp(
    const char *name1,
    const char *name2)
{
    for (;; name1++, name2++) {
	int c1 = TRANSLATE(*name1);
	int c2 = TRANSLATE(*name2);

	if (c1 != c2) {
	    return c1 - c2;
	}
	if (*name1 == '\0') {
	    return 0;
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * LinkFile --
 *
 *	Puts a record at the head of its bucket's chain.
 *
 *----------------------------------------------------------------------
 */

static void
LinkFile(
    EtBuiltinFile *filePtr)
{
    unsigned bucket = FilenameHash(filePtr->name);

    filePtr->next = Et_FileHashTable[bucket];
    Et_FileHashTable[bucket] = filePtr;
}

/*
 *----------------------------------------------------------------------
 *
 * FilenameHashInit --
 *
 *	One-time set-up of the table: fills the translation table of the
 *	folding build and links every static record, in table order, at the
 *	head of its bucket.  Static records cost no allocation: they are
 *	linked in place.
 *
 *----------------------------------------------------------------------
 */

void
FilenameHashInit(void)
{
    int i;

    if (already_run) {
	return;
    }
    already_run = 1;
#ifdef ET_FOLD_NAMES
    for (i = 0; i < 256; i++) {
	charTrans[i] = (unsigned char) i;
    }
    for (i = 'A'; i <= 'Z'; i++) {
	charTrans[i] = (unsigned char) (i + 'a' - 'A');
    }
    charTrans['\\'] = '/';
#endif
    for (i = 0; i < Et_FileSetCount; i++) {
	LinkFile(&Et_FileSet[i]);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * FindBuiltinFile --
 *
 *	Looks a name up: one hash, one walk of one chain.
 *
 * Results:
 *	The file's content, or NULL when no built-in file has that name.
 *	When found and sizePtr is not NULL, the size is stored there.
 *
 *----------------------------------------------------------------------
 */

const char *
FindBuiltinFile(
    const char *name,
    int *sizePtr)		/* Receives the size; may be NULL. */
{
    EtBuiltinFile *filePtr;

    for (filePtr = Et_FileHashTable[FilenameHash(name)]; filePtr != NULL;
	    filePtr = filePtr->next) {
	if (FilenameCmp(filePtr->name, name) == 0) {
	    if (sizePtr != NULL) {
		*sizePtr = filePtr->size;
	    }
	    return filePtr->data;
	}
    }
    return NULL;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_NewBuiltinFile --
 *
 *	Adds a file to the set.  The name is copied; the data is not: the
 *	block must stay valid and unchanged for the rest of the process, and
 *	should be followed by a NUL byte if it is to be sourced.  A file of
 *	the same name already in the set is hidden, not replaced.
 *
 * Side effects:
 *	Path objects that cached their file system are told to look again.
 *	When memory is exhausted, nothing is added and nothing is reported.
 *
 *----------------------------------------------------------------------
 */

void
Et_NewBuiltinFile(
    const char *name,
    char *data,
    int size)
{
    size_t length = strlen(name) + 1;
    EtBuiltinFile *filePtr = (EtBuiltinFile *)
	    Tcl_AttemptAlloc((unsigned) (sizeof(EtBuiltinFile) + length));
    char *copy;

    if (filePtr == NULL) {
	return;
    }
    copy = (char *) (filePtr + 1);
    memcpy(copy, name, length);
    filePtr->name = copy;
    filePtr->data = data;
    filePtr->size = size;
    LinkFile(filePtr);
    Tcl_FSMountsChanged(NULL);
}

/*
 *----------------------------------------------------------------------
 *
 * Et_NewBuiltinFileCmd --
 *
 *	The Tcl command "Et_NewBuiltinFile filename data": adds a file whose
 *	content is a copy of the bytes of data (a character above 255 gives
 *	its low eight bits), followed by a NUL byte that its size does not
 *	count.
 *
 * Results:
 *	TCL_OK with an empty result, also when memory is exhausted and
 *	nothing was added; TCL_ERROR with the usage message for any other
 *	number of words.
 *
 *----------------------------------------------------------------------
 */

int
Et_NewBuiltinFileCmd(
    ClientData clientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    const unsigned char *bytes;
    char *block;
    int length;

    (void) clientData;
    if (objc != 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "filename data");
	return TCL_ERROR;
    }
    bytes = Tcl_GetByteArrayFromObj(objv[2], &length);
    block = Tcl_AttemptAlloc((unsigned) length + 1);
    if (block != NULL) {
	memcpy(block, bytes, (size_t) length);
	block[length] = '\0';
	Et_NewBuiltinFile(Tcl_GetString(objv[1]), block, length);
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_RegisterBuiltinModules --
 *
 *	Tells `package` where the Tcl modules of the static set are: the
 *	library's module search looks only in directories on disk, so
 *	without this `package require msgcat` (and with it `clock format`)
 *	would fail when the library is not installed.  A module found on
 *	disk later under the same version does not displace these.
 *
 *----------------------------------------------------------------------
 */

void
Et_RegisterBuiltinModules(
    Tcl_Interp *interp)
{
    const EtBuiltinModule *modPtr;

    for (modPtr = Et_ModuleSet; modPtr->package != NULL; modPtr++) {
	Tcl_Obj *script[2];
	Tcl_Obj *objv[5];
	int i;

	script[0] = Tcl_NewStringObj("source", -1);
	script[1] = Tcl_NewStringObj(modPtr->file, -1);
	objv[0] = Tcl_NewStringObj("::package", -1);
	objv[1] = Tcl_NewStringObj("ifneeded", -1);
	objv[2] = Tcl_NewStringObj(modPtr->package, -1);
	objv[3] = Tcl_NewStringObj(modPtr->version, -1);
	objv[4] = Tcl_NewListObj(2, script);
	for (i = 0; i < 5; i++) {
	    Tcl_IncrRefCount(objv[i]);
	}
	Tcl_EvalObjv(interp, 5, objv, TCL_EVAL_GLOBAL);
	for (i = 0; i < 5; i++) {
	    Tcl_DecrRefCount(objv[i]);
	}
    }
    Tcl_ResetResult(interp);
}
