/*
 * module.cpp --
 *
 *	The real-data part of the program, loaded on first use.  The archive
 *	of real data links netCDF, HDF5, libtiff, libgeotiff and the
 *	libraries below them, some fifty shared libraries whose loading
 *	would dominate every start; a start on the bundled maps needs none
 *	of them.  So the program does not link the archive: it registers a
 *	placeholder "archive" command (and one for "daily", the daily extent
 *	chart's command), which the first time it is called loads the
 *	loadable extension nivora_grid through its entry point
 *	Nivora_archive (the archive and daily commands; the program keeps
 *	its own grid commands), and then runs the real command with the
 *	same words.
 *
 *	The extension is looked for, in this order, beside the executable
 *	(the build tree), in the folders an install puts it in under the
 *	executable's prefix (lib/nivora_grid<version>, and Debian's
 *	lib/tcltk/<triplet>/nivora_grid<version>), and last in the build
 *	tree that made the program (for the test and benchmark builds, whose
 *	executables live elsewhere).
 */

#include "module.h"

#include <string>

#ifndef NIVORA_MODULE_FILE
#define NIVORA_MODULE_FILE "libnivora_grid.so"
#endif
#ifndef NIVORA_MODULE_FOLDER
#define NIVORA_MODULE_FOLDER "nivora_grid"
#endif
#ifndef NIVORA_MODULE_TRIPLET
#define NIVORA_MODULE_TRIPLET ""
#endif
#ifndef NIVORA_MODULE_BUILD_PATH
#define NIVORA_MODULE_BUILD_PATH ""
#endif

/*
 * FileExists --
 *
 *	Whether path names something that can be stat'ed, through Tcl's
 *	file system (the frame's hooks pass on names they do not serve).
 */

static bool
FileExists(
    const std::string &path)
{
    Tcl_Obj *obj = Tcl_NewStringObj(path.c_str(), (int) path.size());
    Tcl_StatBuf *buf = Tcl_AllocStatBuf();
    int found;

    Tcl_IncrRefCount(obj);
    found = Tcl_FSStat(obj, buf) == 0;
    Tcl_DecrRefCount(obj);
    Tcl_Free((char *) buf);
    return found;
}

/*
 * FindModule --
 *
 *	The path of the extension library, the first candidate that exists,
 *	or the empty string.
 */

static std::string
FindModule(void)
{
    const char *exe = Tcl_GetNameOfExecutable();
    std::string dir;
    std::string candidates[4];
    int count = 0;

    if (exe != NULL && *exe != '\0') {
	std::string path(exe);
	size_t slash = path.find_last_of("/\\");

	dir = slash == std::string::npos ? "." : path.substr(0, slash);
	candidates[count++] = dir + "/" NIVORA_MODULE_FILE;
	candidates[count++] = dir + "/../lib/" NIVORA_MODULE_FOLDER "/"
		NIVORA_MODULE_FILE;
	if (*NIVORA_MODULE_TRIPLET != '\0') {
	    candidates[count++] = dir + "/../lib/tcltk/" NIVORA_MODULE_TRIPLET
		    "/" NIVORA_MODULE_FOLDER "/" NIVORA_MODULE_FILE;
	}
    }
    if (*NIVORA_MODULE_BUILD_PATH != '\0') {
	candidates[count++] = NIVORA_MODULE_BUILD_PATH;
    }
    for (int i = 0; i < count; i++) {
	if (FileExists(candidates[i])) {
	    return candidates[i];
	}
    }
    return std::string();
}

/*
 * archive_load_cmd --
 *
 *	The placeholder "archive" or "daily": loads the real-data part,
 *	which replaces both by the real ones, then evaluates the same words
 *	again.
 *
 * Results:
 *	The real command's, or an error when the part cannot be loaded.
 */

extern "C" int
archive_load_cmd(
    ClientData clientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    std::string path = FindModule();
    Tcl_Obj *load[3];
    Tcl_CmdInfo info;
    int status;

    (void) clientData;
    if (path.empty()) {
	Tcl_SetResult(interp, (char *) "archive: the real-data part "
		NIVORA_MODULE_FILE " is not installed", TCL_STATIC);
	return TCL_ERROR;
    }
    load[0] = Tcl_NewStringObj("load", -1);
    load[1] = Tcl_NewStringObj(path.c_str(), (int) path.size());
    load[2] = Tcl_NewStringObj("Nivora_archive", -1);
    for (Tcl_Obj *word : load) {
	Tcl_IncrRefCount(word);
    }
    status = Tcl_EvalObjv(interp, 3, load, TCL_EVAL_GLOBAL);
    for (Tcl_Obj *word : load) {
	Tcl_DecrRefCount(word);
    }
    if (status != TCL_OK) {
	return status;
    }

    /* The part must have put the real command in this one's place. */
    if (!Tcl_GetCommandInfo(interp, Tcl_GetString(objv[0]), &info)
	    || info.objProc == archive_load_cmd) {
	Tcl_SetResult(interp, (char *) "archive: the real-data part "
		"did not register the archive command", TCL_STATIC);
	return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    return Tcl_EvalObjv(interp, objc, objv, 0);
}

/*
 * module_create_commands --
 *
 *	Registers the placeholders "archive" and "daily".
 */

int
module_create_commands(
    Tcl_Interp *interp)
{
    Tcl_CreateObjCommand(interp, "archive", archive_load_cmd, NULL, NULL);
    Tcl_CreateObjCommand(interp, "daily", archive_load_cmd, NULL, NULL);
    return TCL_OK;
}
