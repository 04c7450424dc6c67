/*
 * channel.cpp --
 *
 *	Makes the members of the built-in file set look like files on disk:
 *	the stat, access and open hooks that answer for built-in names and
 *	pass every other request on, the read-only "builtin" channel through
 *	which an opened built-in file is read straight from its content
 *	block, and the replacement of the source command, which evaluates a
 *	built-in script in place and sources any other file the ordinary
 *	way.  Names are looked up exactly as the request gives them: no
 *	joining with the current directory, so a relative name such as
 *	nivora.tcl is found from any directory.  Et_FileSetInit installs
 *	all of it, with the name table, in an interpreter.
 */

#include "appinit.h"
#include "fileset.h"
#include "fshooks.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

/*
 * One open built-in channel.
 */

typedef struct BuiltinChannel {
    const char *data;		/* The file's content; not owned. */
    int size;			/* Its size. */
    int position;		/* Offset of the next byte to read, always
				 * between 0 and size. */
    Tcl_Channel chan;		/* The channel, for its readable events. */
    int readable;		/* A handler wants readable events. */
    Tcl_TimerToken timer;	/* Pending readable event, or NULL. */
} BuiltinChannel;

extern "C" {
static Tcl_DriverCloseProc Et_FileClose;
static Tcl_DriverInputProc Et_FileInput;
static Tcl_DriverOutputProc Et_FileOutput;
static Tcl_DriverSeekProc Et_FileSeek;
static Tcl_DriverWatchProc Et_FileWatch;
static Tcl_DriverGetHandleProc Et_FileHandle;
static Tcl_TimerProc Et_FileReady;
}

/*
 * The channel type, in the older form whose second slot held the blocking
 * mode procedure: it is NULL here, which Tcl reads as a version 1 type.
 */

static const Tcl_ChannelType builtinChannelType = {
    "builtin",			/* typeName */
    NULL,			/* blockModeProc of the older form */
    Et_FileClose,		/* closeProc */
    Et_FileInput,		/* inputProc */
    Et_FileOutput,		/* outputProc */
    Et_FileSeek,		/* seekProc */
    NULL,			/* setOptionProc */
    NULL,			/* getOptionProc */
    Et_FileWatch,		/* watchProc */
    Et_FileHandle,		/* getHandleProc */
    NULL,			/* close2Proc */
    NULL,			/* blockModeProc */
    NULL,			/* flushProc */
    NULL,			/* handlerProc */
    NULL,			/* wideSeekProc */
    NULL,			/* threadActionProc */
    NULL			/* truncateProc */
};

/* Second number of the next channel name; it only grows. */
static int count = 1;

/*
 *----------------------------------------------------------------------
 *
 * Et_FileStat --
 *
 *	The stat hook: a built-in file has its size, mode 0400 (read for
 *	the owner, no file-type bits) and every other field zero.
 *
 * Results:
 *	0 for a built-in name, -1 (not answered) for any other.
 *
 *----------------------------------------------------------------------
 */

int
Et_FileStat(
    const char *path,
    struct stat *buf)
{
    int size;

    if (FindBuiltinFile(path, &size) == NULL) {
	return -1;
    }
    memset(buf, 0, sizeof(*buf));
    buf->st_mode = 0400;
    buf->st_size = size;
    return 0;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_FileAccess --
 *
 *	The access hook: existence and read permission of built-in names.
 *	Write and execute questions (the two lowest mode bits) are never
 *	answered here, for any name, so that the disk answers them.
 *
 * Results:
 *	0 for a built-in name asked for existence or reading, else -1.
 *
 *----------------------------------------------------------------------
 */

int
Et_FileAccess(
    const char *path,
    int mode)
{
    if (mode & 3) {
	return -1;
    }
    return FindBuiltinFile(path, NULL) != NULL ? 0 : -1;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_FileOpen --
 *
 *	The open hook: opens a built-in file read-only, whatever access the
 *	mode string asks for; nothing on disk is created or truncated.  The
 *	channel is named "etbi_%x_%x": a per-process constant (this
 *	procedure's code address, as a signed 32-bit number shifted right by
 *	12 bits) and the running count.
 *
 * Results:
 *	The new channel, or NULL for a name that is not built in or when
 *	there is no memory for the channel record.
 *
 *----------------------------------------------------------------------
 */

Tcl_Channel
Et_FileOpen(
    Tcl_Interp *interp,
    const char *fileName,
    const char *modeString,
    int permissions)
{
    BuiltinChannel *chanPtr;
    const char *data;
    char name[48];
    int size;
    int32_t address = (int32_t) (intptr_t) &Et_FileOpen;

    (void) interp;
    (void) modeString;
    (void) permissions;
    data = FindBuiltinFile(fileName, &size);
    if (data == NULL) {
	return NULL;
    }
    chanPtr = (BuiltinChannel *) Tcl_AttemptAlloc(sizeof(BuiltinChannel));
    if (chanPtr == NULL) {
	return NULL;
    }
    chanPtr->data = data;
    chanPtr->size = size;
    chanPtr->position = 0;
    chanPtr->readable = 0;
    chanPtr->timer = NULL;
    snprintf(name, sizeof(name), "etbi_%x_%x", (unsigned) (address >> 12),
	    (unsigned) count);
    count++;
    chanPtr->chan = Tcl_CreateChannel(&builtinChannelType, name, chanPtr,
	    TCL_READABLE);
    return chanPtr->chan;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_FileInput --
 *
 *	Copies up to toRead bytes from the current position.
 *
 * Results:
 *	The number of bytes delivered; 0 at the end of the file.
 *
 *----------------------------------------------------------------------
 */

static int
Et_FileInput(
    ClientData instanceData,
    char *buf,
    int toRead,
    int *errorCodePtr)
{
    BuiltinChannel *chanPtr = (BuiltinChannel *) instanceData;

    *errorCodePtr = 0;
    if (toRead > chanPtr->size - chanPtr->position) {
	toRead = chanPtr->size - chanPtr->position;
    }
    memcpy(buf, chanPtr->data + chanPtr->position, (size_t) toRead);
    chanPtr->position += toRead;
    return toRead;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_FileOutput --
 *
 *	Writes nothing.  The channel is readable only, so the channel layer
 *	refuses writes before they get here.
 *
 *----------------------------------------------------------------------
 */

static int
Et_FileOutput(
    ClientData instanceData,
    const char *buf,
    int toWrite,
    int *errorCodePtr)
{
    (void) instanceData;
    (void) buf;
    (void) toWrite;
    *errorCodePtr = 0;
    return 0;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_FileSeek --
 *
 *	Moves the position: from the start (mode 0, and any unknown mode),
 *	from the current position (1) or from the end (2), clamped to the
 *	file.  Never fails.
 *
 * Results:
 *	The new position.
 *
 *----------------------------------------------------------------------
 */

static int
Et_FileSeek(
    ClientData instanceData,
    long offset,
    int mode,
    int *errorCodePtr)
{
    BuiltinChannel *chanPtr = (BuiltinChannel *) instanceData;
    long base;

    (void) errorCodePtr;
    switch (mode) {
    case SEEK_CUR:
	base = chanPtr->position;
	break;
    case SEEK_END:
	base = chanPtr->size;
	break;
    default:
	base = 0;
	break;
    }

    /*
     * Clamped before the offset is added to the base, since the sum
     * overflows for offsets near the ends of the long range.
     */

    if (offset < -base) {
	chanPtr->position = 0;
    } else if (offset > chanPtr->size - base) {
	chanPtr->position = chanPtr->size;
    } else {
	chanPtr->position = (int) (base + offset);
    }
    return chanPtr->position;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_FileWatch --
 *
 *	Notes whether a handler wants readable events.  A file in memory is
 *	always readable, as a disk file is to the notifier, so while one is
 *	wanted an event is raised at once, from a timer; the channel layer
 *	asks again after each event.  Without this a fileevent on a fresh
 *	channel, and with it a background fcopy, would wait forever.
 *
 *----------------------------------------------------------------------
 */

static void
Et_FileWatch(
    ClientData instanceData,
    int mask)
{
    BuiltinChannel *chanPtr = (BuiltinChannel *) instanceData;

    chanPtr->readable = (mask & TCL_READABLE) != 0;
    if (chanPtr->readable && chanPtr->timer == NULL) {
	chanPtr->timer = Tcl_CreateTimerHandler(0, Et_FileReady, chanPtr);
    } else if (!chanPtr->readable && chanPtr->timer != NULL) {
	Tcl_DeleteTimerHandler(chanPtr->timer);
	chanPtr->timer = NULL;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Et_FileReady --
 *
 *	The timer of Et_FileWatch: tells the channel it is readable.
 *
 *----------------------------------------------------------------------
 */

static void
Et_FileReady(
    ClientData clientData)
{
    BuiltinChannel *chanPtr = (BuiltinChannel *) clientData;

    chanPtr->timer = NULL;
    if (chanPtr->readable) {
	Tcl_NotifyChannel(chanPtr->chan, TCL_READABLE);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Et_FileHandle --
 *
 *	A built-in channel has no operating-system handle.
 *
 * Results:
 *	TCL_ERROR.
 *
 *----------------------------------------------------------------------
 */

static int
Et_FileHandle(
    ClientData instanceData,
    int direction,
    ClientData *handlePtr)
{
    (void) instanceData;
    (void) direction;
    (void) handlePtr;
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_FileClose --
 *
 *	Frees the channel record, and drops a pending readable event; the
 *	content stays in the file set.
 *
 *----------------------------------------------------------------------
 */

static int
Et_FileClose(
    ClientData instanceData,
    Tcl_Interp *interp)
{
    BuiltinChannel *chanPtr = (BuiltinChannel *) instanceData;

    (void) interp;
    if (chanPtr->timer != NULL) {
	Tcl_DeleteTimerHandler(chanPtr->timer);
    }
    Tcl_Free((char *) chanPtr);
    return 0;
}

/*
 *----------------------------------------------------------------------
 *
 * SetScriptName --
 *
 *	Sets the name that `info script` reports, through the command
 *	itself, which is the public way to it.
 *
 *----------------------------------------------------------------------
 */

static void
SetScriptName(
    Tcl_Interp *interp,
    Tcl_Obj *nameObj)
{
    Tcl_Obj *objv[3];
    int i;

    objv[0] = Tcl_NewStringObj("::info", -1);
    objv[1] = Tcl_NewStringObj("script", -1);
    objv[2] = nameObj;
    for (i = 0; i < 3; i++) {
	Tcl_IncrRefCount(objv[i]);
    }
    Tcl_EvalObjv(interp, 3, objv, 0);
    for (i = 0; i < 3; i++) {
	Tcl_DecrRefCount(objv[i]);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * EvalBuiltinFile --
 *
 *	Evaluates a built-in script in place, at the caller's level, with
 *	`info script` naming it meanwhile.  The content is taken as a
 *	NUL-terminated string in Tcl's own encoding (UTF-8).
 *
 * Results:
 *	TCL_ERROR with the script's message, the file and line appended to
 *	the error information; otherwise TCL_OK with what the script left
 *	as result (a top-level return, break or continue included).
 *
 *----------------------------------------------------------------------
 */

static int
EvalBuiltinFile(
    Tcl_Interp *interp,
    const char *fileName,
    const char *data)
{
    Tcl_Obj *oldName;
    Tcl_InterpState state;
    int code;

    Tcl_EvalEx(interp, "::info script", -1, 0);
    oldName = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(oldName);
    SetScriptName(interp, Tcl_NewStringObj(fileName, -1));
    Tcl_ResetResult(interp);

    code = Tcl_Eval(interp, data);
    if (code == TCL_ERROR) {
	Tcl_AppendObjToErrorInfo(interp, Tcl_ObjPrintf(
		"\n    (file \"%.150s\" line %d)", fileName,
		Tcl_GetErrorLine(interp)));
    } else {
	code = TCL_OK;
    }

    state = Tcl_SaveInterpState(interp, code);
    SetScriptName(interp, oldName);
    Tcl_DecrRefCount(oldName);
    return Tcl_RestoreInterpState(interp, state);
}

/*
 * Tcl's own source takes any unique abbreviation of its one option.
 */

static int
IsEncodingOption(
    const char *word)
{
    size_t length = strlen(word);

    return length >= 2 && strncmp(word, "-encoding", length) == 0;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_Source --
 *
 *	The command "source ?-encoding name? fileName", in place of Tcl's
 *	own.  A built-in file is evaluated from memory as it is stored;
 *	any other file is sourced from disk the ordinary way, in the named
 *	encoding if one is given.
 *
 * Results:
 *	A standard Tcl result; the usage message for a wrong number of
 *	words.
 *
 *----------------------------------------------------------------------
 */

int
Et_Source(
    ClientData clientData,
    Tcl_Interp *interp,
    int argc,
    const char **argv)
{
    const char *fileName;
    const char *encoding = NULL;
    const char *data;
    Tcl_Obj *pathObj;
    int code;

    (void) clientData;
    if (argc == 4 && IsEncodingOption(argv[1])) {
	encoding = argv[2];
    } else if (argc == 4 && argv[1][0] == '-') {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"bad option \"%s\": must be -encoding", argv[1]));
	return TCL_ERROR;
    } else if (argc != 2) {
	Et_ResultF(interp, "wrong # args: should be \"%s FILENAME\"", argv[0]);
	return TCL_ERROR;
    }
    fileName = argv[argc - 1];

    data = FindBuiltinFile(fileName, NULL);
    if (data != NULL) {
	return EvalBuiltinFile(interp, fileName, data);
    }
    if (encoding == NULL) {
	return Tcl_EvalFile(interp, fileName);
    }
    pathObj = Tcl_NewStringObj(fileName, -1);
    Tcl_IncrRefCount(pathObj);
    code = Tcl_FSEvalFileEx(interp, pathObj, encoding);
    Tcl_DecrRefCount(pathObj);
    return code;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_FileSetInit --
 *
 *	Installs the built-in file set in an interpreter: the stat, access
 *	and open hooks, the name table, the command Et_NewBuiltinFile, the
 *	replacement of `source`, and the library modules.  It comes before
 *	the Tcl and Tk start-up, which then finds its library scripts in
 *	memory whatever is on disk.
 *
 * Results:
 *	TCL_OK; TCL_ERROR with a message in the interpreter's result when a
 *	hook cannot be inserted (no memory, or Tcl refused the file system
 *	record), in which case the steps after it are not done.
 *
 *----------------------------------------------------------------------
 */

int
Et_FileSetInit(
    Tcl_Interp *interp)
{
    if (Et_StatInsertProc(Et_FileStat) != TCL_OK
	    || Et_AccessInsertProc(Et_FileAccess) != TCL_OK
	    || Et_OpenFileChannelInsertProc(Et_FileOpen) != TCL_OK) {
	Tcl_SetResult(interp,
		(char *) "cannot install the built-in file hooks", TCL_STATIC);
	return TCL_ERROR;
    }
    FilenameHashInit();
    Tcl_CreateObjCommand(interp, "Et_NewBuiltinFile", Et_NewBuiltinFileCmd,
	    NULL, NULL);
    Tcl_CreateCommand(interp, "source", Et_Source, NULL, NULL);
    Et_RegisterBuiltinModules(interp);
    return TCL_OK;
}
