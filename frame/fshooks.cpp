/*
 * fshooks.cpp --
 *
 *	The frame's file-system hook layer.  Callers insert stat, access and
 *	open hooks, which are asked before the ordinary file system, newest
 *	first; a hook that does not serve a name answers -1 (stat, access)
 *	or no channel (open), and the request goes on to the next hook and
 *	finally to the file system that would have served it without the
 *	layer.
 *
 *	The layer sits on Tcl's virtual file system interface: one
 *	Tcl_Filesystem record, registered with the first hook, claims every
 *	path that some stat or access hook answers for (an open hook alone
 *	cannot claim a name: asking it would open the file).  Tcl hands the
 *	claim's procedures the path exactly as the script wrote it, so
 *	relative names stay relative.  For a claimed path that the hooks
 *	then decline (write and execute access, for instance) the request is
 *	passed on: a fresh path object, looked up while the layer declines
 *	every path, finds the next file system, whose procedure answers.
 *	The operations outside the hooks' reach are passed on the same way.
 *
 *	Tcl caches in each path object the file system that claimed it; a
 *	change of the set of names the hooks serve must be announced with
 *	Tcl_FSMountsChanged.
 */

#include "fshooks.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#ifndef F_OK
#define F_OK 0			/* access(): does the file exist? */
#endif

/*
 * One inserted hook of any kind; each kind has a list of its own, newest
 * at the head.  Records are never freed.
 */

template <typename Proc>
struct Hook {
    Proc *proc;
    Hook *next;
};

static Hook<Et_StatProc> *statHooks = NULL;
static Hook<Et_AccessProc> *accessHooks = NULL;
static Hook<Et_OpenFileChannelProc> *openHooks = NULL;

static int registered = 0;	/* The file system record is registered. */
static int declining = 0;	/* While non-zero, the layer claims no path:
				 * a request is being passed on. */

/*
 * The procedures of the file system record.
 */

extern "C" {
static Tcl_FSPathInFilesystemProc HookPathInFilesystem;
static Tcl_FSStatProc HookStat;
static Tcl_FSAccessProc HookAccess;
static Tcl_FSOpenFileChannelProc HookOpenFileChannel;
static Tcl_FSMatchInDirectoryProc HookMatchInDirectory;
static Tcl_FSUtimeProc HookUtime;
static Tcl_FSFileAttrStringsProc HookFileAttrStrings;
static Tcl_FSFileAttrsGetProc HookFileAttrsGet;
static Tcl_FSFileAttrsSetProc HookFileAttrsSet;
static Tcl_FSCreateDirectoryProc HookCreateDirectory;
static Tcl_FSRemoveDirectoryProc HookRemoveDirectory;
static Tcl_FSDeleteFileProc HookDeleteFile;
}

static const Tcl_Filesystem hookFilesystem = {
    "etfs",			/* typeName */
    sizeof(Tcl_Filesystem),	/* structureLength */
    TCL_FILESYSTEM_VERSION_1,	/* version */
    HookPathInFilesystem,	/* pathInFilesystemProc */
    NULL,			/* dupInternalRepProc */
    NULL,			/* freeInternalRepProc */
    NULL,			/* internalToNormalizedProc */
    NULL,			/* createInternalRepProc */
    NULL,			/* normalizePathProc */
    NULL,			/* filesystemPathTypeProc */
    NULL,			/* filesystemSeparatorProc */
    HookStat,			/* statProc */
    HookAccess,			/* accessProc */
    HookOpenFileChannel,	/* openFileChannelProc */
    HookMatchInDirectory,	/* matchInDirectoryProc */
    HookUtime,			/* utimeProc */
    NULL,			/* linkProc */
    NULL,			/* listVolumesProc */
    HookFileAttrStrings,	/* fileAttrStringsProc */
    HookFileAttrsGet,		/* fileAttrsGetProc */
    HookFileAttrsSet,		/* fileAttrsSetProc */
    HookCreateDirectory,	/* createDirectoryProc */
    HookRemoveDirectory,	/* removeDirectoryProc */
    HookDeleteFile,		/* deleteFileProc */
    NULL,			/* copyFileProc: Tcl copies through channels */
    NULL,			/* renameFileProc: Tcl copies, then deletes */
    NULL,			/* copyDirectoryProc */
    NULL,			/* lstatProc: Tcl uses statProc */
    NULL,			/* loadFileProc: Tcl loads a copy */
    NULL,			/* getCwdProc */
    NULL			/* chdirProc */
};

/*
 *----------------------------------------------------------------------
 *
 * Register --
 *
 *	Registers the layer's file system record with Tcl, once, and tells
 *	Tcl that the set of claimed names has changed, since the new hook
 *	may serve names whose file system was cached.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR when Tcl refuses the record.
 *
 *----------------------------------------------------------------------
 */

static int
Register(void)
{
    if (!registered) {
	if (Tcl_FSRegister(NULL, &hookFilesystem) != TCL_OK) {
	    return TCL_ERROR;
	}
	registered = 1;
    }
    Tcl_FSMountsChanged(&hookFilesystem);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_StatInsertProc, Et_AccessInsertProc, Et_OpenFileChannelInsertProc --
 *
 *	Insert a hook at the head of its list, so that it is asked before
 *	the hooks inserted earlier and before the file system.  The layer
 *	is registered (and the claimed names announced as changed) first;
 *	no lookup can come between that and the insertion.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR when there is no memory for the record or the
 *	layer cannot be registered; the hook is then not inserted.
 *
 *----------------------------------------------------------------------
 */

template <typename Proc>
static int
InsertHook(
    Hook<Proc> **listPtr,
    Proc *proc)
{
    Hook<Proc> *hookPtr = (Hook<Proc> *) Tcl_AttemptAlloc(sizeof(Hook<Proc>));

    if (hookPtr == NULL) {
	return TCL_ERROR;
    }
    if (Register() != TCL_OK) {
	Tcl_Free((char *) hookPtr);
	return TCL_ERROR;
    }
    hookPtr->proc = proc;
    hookPtr->next = *listPtr;
    *listPtr = hookPtr;
    return TCL_OK;
}

int
Et_StatInsertProc(
    Et_StatProc *proc)
{
    return InsertHook(&statHooks, proc);
}

int
Et_AccessInsertProc(
    Et_AccessProc *proc)
{
    return InsertHook(&accessHooks, proc);
}

int
Et_OpenFileChannelInsertProc(
    Et_OpenFileChannelProc *proc)
{
    return InsertHook(&openHooks, proc);
}

/*
 *----------------------------------------------------------------------
 *
 * AskHooks, AskStat, AskAccess, AskOpen --
 *
 *	Ask the hooks of one kind in order until one answers, that is until
 *	one gives something other than the kind's "declined" value (-1 for
 *	stat and access, no channel for open).
 *
 * Results:
 *	The first answer, or the declined value when no hook serves the
 *	name.
 *
 *----------------------------------------------------------------------
 */

template <typename Result, typename Proc, typename... Args>
static Result
AskHooks(
    const Hook<Proc> *hookPtr,
    Result declined,
    Args... args)
{
    for (; hookPtr != NULL; hookPtr = hookPtr->next) {
	Result result = hookPtr->proc(args...);

	if (result != declined) {
	    return result;
	}
    }
    return declined;
}

static int
AskStat(
    const char *path,
    struct stat *buf)
{
    return AskHooks(statHooks, -1, path, buf);
}

static int
AskAccess(
    const char *path,
    int mode)
{
    return AskHooks(accessHooks, -1, path, mode);
}

static Tcl_Channel
AskOpen(
    Tcl_Interp *interp,
    const char *path,
    const char *modeString,
    int permissions)
{
    return AskHooks(openHooks, (Tcl_Channel) NULL, interp, path, modeString,
	    permissions);
}

/*
 *----------------------------------------------------------------------
 *
 * PassOn, EndPassOn --
 *
 *	PassOn finds the file system that serves a claimed path when the
 *	layer stands aside: it makes a fresh path object of the same name
 *	(the claimed one has the layer cached) and looks it up while the
 *	layer declines every path.  The layer keeps declining until
 *	EndPassOn, so that the next file system's procedure, which may look
 *	the path up again, sees itself as the path's owner.
 *
 * Results:
 *	PassOn gives the next file system, or NULL, and the fresh path in
 *	*freshPtr; EndPassOn releases it.
 *
 *----------------------------------------------------------------------
 */

static const Tcl_Filesystem *
PassOn(
    Tcl_Obj *pathPtr,
    Tcl_Obj **freshPtr)
{
    Tcl_Obj *freshObj = Tcl_NewStringObj(Tcl_GetString(pathPtr), -1);

    Tcl_IncrRefCount(freshObj);
    *freshPtr = freshObj;
    declining++;
    return Tcl_FSGetFileSystemForPath(freshObj);
}

static void
EndPassOn(
    Tcl_Obj *freshObj)
{
    declining--;
    Tcl_DecrRefCount(freshObj);
}

/*
 *----------------------------------------------------------------------
 *
 * HookPathInFilesystem --
 *
 *	Claims a path when an access hook says it exists or a stat hook
 *	answers for it.
 *
 * Results:
 *	TCL_OK to claim the path, -1 to leave it to the other file systems.
 *
 *----------------------------------------------------------------------
 */

static int
HookPathInFilesystem(
    Tcl_Obj *pathPtr,
    ClientData *clientDataPtr)
{
    const char *path;
    struct stat buf;

    (void) clientDataPtr;
    if (declining) {
	return -1;
    }
    path = Tcl_GetString(pathPtr);
    if (AskAccess(path, F_OK) == 0 || AskStat(path, &buf) == 0) {
	return TCL_OK;
    }
    return -1;
}

/*
 *----------------------------------------------------------------------
 *
 * HookStat --
 *
 *	Stat of a claimed path: the stat hooks, else the next file system.
 *	A hook fills the C library's stat record, which is copied field by
 *	field, since Tcl's record differs from it on some platforms.
 *
 *----------------------------------------------------------------------
 */

static int
HookStat(
    Tcl_Obj *pathPtr,
    Tcl_StatBuf *statPtr)
{
    struct stat buf;
    Tcl_Obj *freshObj;
    const Tcl_Filesystem *fsPtr;
    int result;

    memset(&buf, 0, sizeof(buf));
    result = AskStat(Tcl_GetString(pathPtr), &buf);
    if (result != -1) {
	memset(statPtr, 0, sizeof(*statPtr));
	statPtr->st_dev = buf.st_dev;
	statPtr->st_ino = buf.st_ino;
	statPtr->st_mode = buf.st_mode;
	statPtr->st_nlink = buf.st_nlink;
	statPtr->st_uid = buf.st_uid;
	statPtr->st_gid = buf.st_gid;
	statPtr->st_rdev = buf.st_rdev;
	statPtr->st_size = buf.st_size;
	statPtr->st_atime = buf.st_atime;
	statPtr->st_mtime = buf.st_mtime;
	statPtr->st_ctime = buf.st_ctime;
#ifndef _WIN32
	statPtr->st_blksize = buf.st_blksize;
	statPtr->st_blocks = buf.st_blocks;
#endif
	return result;
    }
    fsPtr = PassOn(pathPtr, &freshObj);
    if (fsPtr != NULL && fsPtr->statProc != NULL) {
	result = fsPtr->statProc(freshObj, statPtr);
    } else {
	Tcl_SetErrno(ENOENT);
    }
    EndPassOn(freshObj);
    return result;
}

/*
 *----------------------------------------------------------------------
 *
 * HookAccess --
 *
 *	Access test of a claimed path: the access hooks, else the next file
 *	system.
 *
 *----------------------------------------------------------------------
 */

static int
HookAccess(
    Tcl_Obj *pathPtr,
    int mode)
{
    Tcl_Obj *freshObj;
    const Tcl_Filesystem *fsPtr;
    int result = AskAccess(Tcl_GetString(pathPtr), mode);

    if (result != -1) {
	return result;
    }
    fsPtr = PassOn(pathPtr, &freshObj);
    if (fsPtr != NULL && fsPtr->accessProc != NULL) {
	result = fsPtr->accessProc(freshObj, mode);
    } else {
	Tcl_SetErrno(ENOENT);
    }
    EndPassOn(freshObj);
    return result;
}

/*
 *----------------------------------------------------------------------
 *
 * ModeString --
 *
 *	The open-mode string for the open flags that Tcl has parsed, for the
 *	hooks, which take the string form.
 *
 *----------------------------------------------------------------------
 */

static const char *
ModeString(
    int mode)
{
    switch (mode & (O_RDONLY | O_WRONLY | O_RDWR)) {
    case O_WRONLY:
	return (mode & O_APPEND) ? "a" : "w";
    case O_RDWR:
	if (mode & O_APPEND) {
	    return "a+";
	}
	return (mode & O_TRUNC) ? "w+" : "r+";
    default:
	return "r";
    }
}

/*
 *----------------------------------------------------------------------
 *
 * HookOpenFileChannel --
 *
 *	Opens a claimed path: the open hooks, else the next file system.
 *
 * Results:
 *	The channel, or NULL with a message in the interpreter's result (the
 *	open command reports that result as it is).
 *
 *----------------------------------------------------------------------
 */

static Tcl_Channel
HookOpenFileChannel(
    Tcl_Interp *interp,
    Tcl_Obj *pathPtr,
    int mode,
    int permissions)
{
    Tcl_Obj *freshObj;
    const Tcl_Filesystem *fsPtr;
    Tcl_Channel chan = AskOpen(interp, Tcl_GetString(pathPtr),
	    ModeString(mode), permissions);

    if (chan != NULL) {
	return chan;
    }
    fsPtr = PassOn(pathPtr, &freshObj);
    if (fsPtr != NULL && fsPtr->openFileChannelProc != NULL) {
	chan = fsPtr->openFileChannelProc(interp, freshObj, mode,
		permissions);
    } else {
	Tcl_SetErrno(ENOENT);
    }
    EndPassOn(freshObj);
    if (chan == NULL && interp != NULL
	    && *Tcl_GetStringResult(interp) == '\0') {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("couldn't open \"%s\": %s",
		Tcl_GetString(pathPtr), Tcl_PosixError(interp)));
    }
    return chan;
}

/*
 *----------------------------------------------------------------------
 *
 * HookMatchInDirectory --
 *
 *	Glob support.  Tcl asks every file system for the mount points in
 *	each directory it globs: the layer has none.  A claimed name asked
 *	for without a pattern or type constraint matches when it exists;
 *	everything else goes to the next file system.
 *
 *----------------------------------------------------------------------
 */

static int
HookMatchInDirectory(
    Tcl_Interp *interp,
    Tcl_Obj *resultPtr,
    Tcl_Obj *pathPtr,
    const char *pattern,
    Tcl_GlobTypeData *types)
{
    Tcl_Obj *freshObj;
    const Tcl_Filesystem *fsPtr;
    int result = TCL_OK;

    if (types != NULL && (types->type & TCL_GLOB_TYPE_MOUNT)) {
	return TCL_OK;
    }
    if (pattern == NULL && (types == NULL
	    || (types->type == 0 && types->perm == 0))) {
	struct stat buf;
	const char *path = Tcl_GetString(pathPtr);

	if (AskAccess(path, F_OK) == 0 || AskStat(path, &buf) == 0) {
	    Tcl_ListObjAppendElement(NULL, resultPtr, pathPtr);
	}
	return TCL_OK;
    }
    fsPtr = PassOn(pathPtr, &freshObj);
    if (fsPtr != NULL && fsPtr->matchInDirectoryProc != NULL) {
	result = fsPtr->matchInDirectoryProc(interp, resultPtr, freshObj,
		pattern, types);
    }
    EndPassOn(freshObj);
    return result;
}

/*
 *----------------------------------------------------------------------
 *
 * HookUtime, HookFileAttrStrings, HookFileAttrsGet, HookFileAttrsSet,
 * HookCreateDirectory, HookRemoveDirectory, HookDeleteFile --
 *
 *	Operations the hooks do not serve, passed on to the next file
 *	system for a claimed path (a name that is also on disk keeps its
 *	disk behaviour).
 *
 *----------------------------------------------------------------------
 */

static int
HookUtime(
    Tcl_Obj *pathPtr,
    struct utimbuf *tval)
{
    Tcl_Obj *freshObj;
    const Tcl_Filesystem *fsPtr = PassOn(pathPtr, &freshObj);
    int result = -1;

    if (fsPtr != NULL && fsPtr->utimeProc != NULL) {
	result = fsPtr->utimeProc(freshObj, tval);
    } else {
	Tcl_SetErrno(ENOENT);
    }
    EndPassOn(freshObj);
    return result;
}

static const char *const *
HookFileAttrStrings(
    Tcl_Obj *pathPtr,
    Tcl_Obj **objPtrRef)
{
    Tcl_Obj *freshObj;
    const Tcl_Filesystem *fsPtr = PassOn(pathPtr, &freshObj);
    const char *const *result = NULL;

    if (fsPtr != NULL && fsPtr->fileAttrStringsProc != NULL) {
	result = fsPtr->fileAttrStringsProc(freshObj, objPtrRef);
    }
    EndPassOn(freshObj);
    return result;
}

static int
HookFileAttrsGet(
    Tcl_Interp *interp,
    int index,
    Tcl_Obj *pathPtr,
    Tcl_Obj **objPtrRef)
{
    Tcl_Obj *freshObj;
    const Tcl_Filesystem *fsPtr = PassOn(pathPtr, &freshObj);
    int result = TCL_ERROR;

    if (fsPtr != NULL && fsPtr->fileAttrsGetProc != NULL) {
	result = fsPtr->fileAttrsGetProc(interp, index, freshObj, objPtrRef);
    }
    EndPassOn(freshObj);
    return result;
}

static int
HookFileAttrsSet(
    Tcl_Interp *interp,
    int index,
    Tcl_Obj *pathPtr,
    Tcl_Obj *objPtr)
{
    Tcl_Obj *freshObj;
    const Tcl_Filesystem *fsPtr = PassOn(pathPtr, &freshObj);
    int result = TCL_ERROR;

    if (fsPtr != NULL && fsPtr->fileAttrsSetProc != NULL) {
	result = fsPtr->fileAttrsSetProc(interp, index, freshObj, objPtr);
    }
    EndPassOn(freshObj);
    return result;
}

static int
HookCreateDirectory(
    Tcl_Obj *pathPtr)
{
    Tcl_Obj *freshObj;
    const Tcl_Filesystem *fsPtr = PassOn(pathPtr, &freshObj);
    int result = TCL_ERROR;

    if (fsPtr != NULL && fsPtr->createDirectoryProc != NULL) {
	result = fsPtr->createDirectoryProc(freshObj);
    } else {
	Tcl_SetErrno(EEXIST);
    }
    EndPassOn(freshObj);
    return result;
}

static int
HookRemoveDirectory(
    Tcl_Obj *pathPtr,
    int recursive,
    Tcl_Obj **errorPtr)
{
    Tcl_Obj *freshObj;
    const Tcl_Filesystem *fsPtr = PassOn(pathPtr, &freshObj);
    int result = TCL_ERROR;

    if (fsPtr != NULL && fsPtr->removeDirectoryProc != NULL) {
	result = fsPtr->removeDirectoryProc(freshObj, recursive, errorPtr);
    } else {
	Tcl_SetErrno(ENOTDIR);
    }
    EndPassOn(freshObj);
    return result;
}

static int
HookDeleteFile(
    Tcl_Obj *pathPtr)
{
    Tcl_Obj *freshObj;
    const Tcl_Filesystem *fsPtr = PassOn(pathPtr, &freshObj);
    int result = TCL_ERROR;

    if (fsPtr != NULL && fsPtr->deleteFileProc != NULL) {
	result = fsPtr->deleteFileProc(freshObj);
    } else {
	Tcl_SetErrno(ENOENT);
    }
    EndPassOn(freshObj);
    return result;
}
