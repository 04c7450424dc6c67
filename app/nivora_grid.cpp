/*
 * nivora_grid.cpp --
 *
 *	Entry points of the loadable Tcl extension nivora_grid, which gives
 *	any Tcl interpreter (tclsh included, no display needed) the grid
 *	commands set_pole, geo_of and xy_of of nivora's sea-ice maps and the
 *	archive command over real sea-ice products.  The commands are the
 *	program's own, registered through the same functions; this unit only
 *	adds the package entry points.
 *
 *	The extension calls Tcl through its stub table, so that it loads into
 *	any interpreter of the 8.6 series; "archive photo" alone needs Tk and
 *	calls it through Tk's stub table once Tk is in the interpreter.  Each
 *	interpreter that loads the extension holds a current grid and an
 *	archive of its own.
 */

#include "archive.h"
#include "ice_xy.h"

#include <tcl.h>

#ifndef NIVORA_GRID_VERSION
#define NIVORA_GRID_VERSION "0.0"
#endif

extern "C" {
DLLEXPORT int Nivora_grid_Init(Tcl_Interp *interp);
DLLEXPORT int Nivora_grid_SafeInit(Tcl_Interp *interp);
DLLEXPORT int Nivora_archive_Init(Tcl_Interp *interp);
}

/*
 * Nivora_grid_Init --
 *
 *	Called by "load" and "package require": registers the grid commands
 *	and the archive command and provides the package nivora_grid.
 */

extern "C" int
Nivora_grid_Init(
    Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.6", 0) == NULL) {
	return TCL_ERROR;
    }
    if (ice_xy_create_commands(interp) != TCL_OK
	    || archive_create_commands(interp) != TCL_OK) {
	return TCL_ERROR;
    }
    return Tcl_PkgProvide(interp, "nivora_grid", NIVORA_GRID_VERSION);
}

/*
 * Nivora_grid_SafeInit --
 *
 *	The grid commands touch nothing outside their interpreter's grid (no
 *	files, no environment), so a safe interpreter gets them; it does not
 *	get the archive, which reads any file it is given and writes its
 *	cache under the user's home.
 */

extern "C" int
Nivora_grid_SafeInit(
    Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.6", 0) == NULL) {
	return TCL_ERROR;
    }
    if (ice_xy_create_commands(interp) != TCL_OK) {
	return TCL_ERROR;
    }
    return Tcl_PkgProvide(interp, "nivora_grid", NIVORA_GRID_VERSION);
}

/*
 * Nivora_archive_Init --
 *
 *	Called by "load FILE Nivora_archive": registers the archive command
 *	alone, for the program, which has its own grid commands and loads
 *	its real-data part from this library on first use.
 */

extern "C" int
Nivora_archive_Init(
    Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.6", 0) == NULL) {
	return TCL_ERROR;
    }
    return archive_create_commands(interp);
}
