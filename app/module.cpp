/*
 * module.cpp --
 *
 *	The parts of the program loaded on first use.  A start on the
 *	bundled maps needs neither of them, and each links libraries whose
 *	loading would add to every start:
 *
 *	- the real-data part, the archive of real data with netCDF, HDF5,
 *	  libtiff, libgeotiff and the libraries below them, some fifty
 *	  shared libraries.  It is the loadable extension nivora_grid,
 *	  through its entry point Nivora_archive (the archive and daily
 *	  commands; the program keeps its own grid commands);
 *	- the renderer of the saved charts and maps, canvas_render, with
 *	  Cairo and the libraries below it (pixman, the XCB render and
 *	  shared-memory extensions).  It is the module nivora_render,
 *	  through its entry point Nivora_render.
 *
 *	So the program links neither: it registers placeholder commands
 *	("archive" and "daily", the daily extent chart's command, for the
 *	first; "canvas_render" for the second), which the first time one of
 *	them is called load their part with Tcl's load, which puts the real
 *	commands in the placeholders' place, and then run the real command
 *	with the same words.  Tcl's load opens the library the platform's
 *	way, so this unit needs no platform code of its own.
 *
 *	Each part is looked for, in this order, beside the executable, in
 *	the folders an install puts it in under the executable's prefix
 *	(the extension in lib/nivora_grid<version>, and Debian's
 *	lib/tcltk/<triplet>/nivora_grid<version>; the renderer in
 *	lib/nivora, beside the decoding worker), and last in the build tree
 *	that made the program (for the build tree itself and the test and
 *	benchmark builds, whose executables live elsewhere).
 */

#include "module.h"

#include <string.h>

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
#ifndef NIVORA_RENDER_FILE
#define NIVORA_RENDER_FILE "libnivora_render.so"
#endif
#ifndef NIVORA_RENDER_BUILD_PATH
#define NIVORA_RENDER_BUILD_PATH ""
#endif

/* One part loaded on first use: its placeholder commands, its library,
 * the folders an install puts it in (relative to the executable's
 * folder, empty ones unused), the library in the build tree and the
 * entry point's prefix that Tcl's load takes. */
struct Module {
    const char *commands[2];	/* NULL when fewer */
    const char *file;
    const char *what;		/* the part, in the messages */
    const char *folders[2];
    const char *build_path;
    const char *entry;
};

static const Module modules[] = {
    {{"archive", "daily"}, NIVORA_MODULE_FILE, "the real-data part",
     {"../lib/" NIVORA_MODULE_FOLDER,
      *NIVORA_MODULE_TRIPLET != '\0'
	    ? "../lib/tcltk/" NIVORA_MODULE_TRIPLET "/" NIVORA_MODULE_FOLDER
	    : ""},
     NIVORA_MODULE_BUILD_PATH, "Nivora_archive"},
    {{"canvas_render", NULL}, NIVORA_RENDER_FILE, "the renderer",
     {"../lib/nivora", ""},
     NIVORA_RENDER_BUILD_PATH, "Nivora_render"},
};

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
 *	The path of a part's library, the first candidate that exists, or
 *	the empty string.
 */

static std::string
FindModule(
    const Module *module)
{
    const char *exe = Tcl_GetNameOfExecutable();
    std::string candidates[4];
    int count = 0;

    if (exe != NULL && *exe != '\0') {
	std::string path(exe);
	size_t slash = path.find_last_of("/\\");
	std::string dir = slash == std::string::npos ? "."
		: path.substr(0, slash);

	candidates[count++] = dir + "/" + module->file;
	for (const char *folder : module->folders) {
	    if (*folder != '\0') {
		candidates[count++] = dir + "/" + folder + "/" + module->file;
	    }
	}
    }
    if (*module->build_path != '\0') {
	candidates[count++] = module->build_path;
    }
    for (int i = 0; i < count; i++) {
	if (FileExists(candidates[i])) {
	    return candidates[i];
	}
    }
    return std::string();
}

/*
 * module_load_cmd --
 *
 *	A placeholder ("archive", "daily" or "canvas_render"; clientData its
 *	Module): loads the part, which replaces the part's placeholders by
 *	the real commands, then evaluates the same words again.
 *
 * Results:
 *	The real command's, or an error when the part cannot be loaded.
 */

extern "C" int
module_load_cmd(
    ClientData clientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    const Module *module = (const Module *) clientData;
    std::string path = FindModule(module);
    Tcl_Obj *load[3];
    Tcl_CmdInfo info;
    int status;

    if (path.empty()) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s: %s %s is not installed",
		Tcl_GetString(objv[0]), module->what, module->file));
	return TCL_ERROR;
    }
    load[0] = Tcl_NewStringObj("load", -1);
    load[1] = Tcl_NewStringObj(path.c_str(), (int) path.size());
    load[2] = Tcl_NewStringObj(module->entry, -1);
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
	    || info.objProc == module_load_cmd) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s: %s did not register "
		"the command", Tcl_GetString(objv[0]), module->what));
	return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    return Tcl_EvalObjv(interp, objc, objv, 0);
}

/*
 * module_find_cmd --
 *
 *	"module_find COMMAND": the library of the part that a placeholder
 *	loads ("archive", "daily" or "canvas_render"), the path it would be
 *	loaded from, or the empty string when the program has no such part
 *	to load (as the Windows program has neither), so that the viewer
 *	can offer only what works.
 */

extern "C" int
module_find_cmd(
    ClientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "command");
	return TCL_ERROR;
    }
    const char *name = Tcl_GetString(objv[1]);
    for (const Module &module : modules) {
	for (const char *command : module.commands) {
	    if (command != NULL && strcmp(command, name) == 0) {
		std::string path = FindModule(&module);
		Tcl_SetObjResult(interp,
			Tcl_NewStringObj(path.c_str(), (int) path.size()));
		return TCL_OK;
	    }
	}
    }
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("module_find: no part has the "
	    "command \"%s\"", name));
    return TCL_ERROR;
}

/*
 * module_create_commands --
 *
 *	Registers the placeholders of every part and module_find.
 */

int
module_create_commands(
    Tcl_Interp *interp)
{
    for (const Module &module : modules) {
	for (const char *name : module.commands) {
	    if (name != NULL) {
		Tcl_CreateObjCommand(interp, name, module_load_cmd,
			(ClientData) &module, NULL);
	    }
	}
    }
    Tcl_CreateObjCommand(interp, "module_find", module_find_cmd, NULL, NULL);
    return TCL_OK;
}
