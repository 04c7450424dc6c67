/*
 * savecmd.cpp --
 *
 *	The Tcl form of the atomic save (savefile.h), for the viewer's
 *	scripts, which write through a channel to the path it gives:
 *	    archive save begin PATH	-> the path to write to
 *	    archive save commit WRITEPATH
 *	    archive save abandon WRITEPATH
 */

#include "archive.h"
#include "savefile.h"

#include <map>
#include <memory>

/* The saves begun from Tcl and not yet committed, by their write path. */
static std::map<std::string, std::unique_ptr<SaveFile>> tcl_saves;

static int
save_error(Tcl_Interp *interp, const std::string &path,
	const std::string &why)
{
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("couldn't write \"%s\": %s",
	    path.c_str(), why.c_str()));
    Tcl_SetErrorCode(interp, "NIVORA", "SAVE", why.c_str(), NULL);
    return TCL_ERROR;
}

int
save_subcommand(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    static const char *const actions[] = {"abandon", "begin", "commit", NULL};
    int action;

    if (objc != 4) {
	Tcl_WrongNumArgs(interp, 2, objv, "begin|commit|abandon path");
	return TCL_ERROR;
    }
    if (Tcl_GetIndexFromObj(interp, objv[2], actions, "action", 0, &action)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    std::string arg = Tcl_GetString(objv[3]);
    std::string reason;
    if (action == 1) {
	std::unique_ptr<SaveFile> save(new SaveFile);
	if (!save_begin(arg, save.get(), &reason)) {
	    return save_error(interp, arg, reason);
	}
	std::string key = save->write_path;
	tcl_saves[key] = std::move(save);
	Tcl_SetObjResult(interp, Tcl_NewStringObj(key.c_str(), -1));
	return TCL_OK;
    }
    auto at = tcl_saves.find(arg);
    if (at == tcl_saves.end()) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("no save writes \"%s\"",
		arg.c_str()));
	return TCL_ERROR;
    }
    std::unique_ptr<SaveFile> save = std::move(at->second);
    tcl_saves.erase(at);
    if (action == 0) {
	save_abandon(save.get());
	return TCL_OK;
    }
    if (!save_commit(save.get(), &reason)) {
	return save_error(interp, save->target, reason);
    }
    return TCL_OK;
}
