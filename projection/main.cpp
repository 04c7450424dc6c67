/*
 * main.cpp --
 *
 *	The program's entry and its application hook: main hands the command
 *	line to the frame, and Et_AppInit, which the frame calls once Tcl and
 *	Tk are initialised, registers the grid commands geo_of, xy_of and
 *	set_pole.  The grid unit itself knows nothing of the frame.
 */

#include "appinit.h"
#include "ice_xy.h"

/*
 * Et_AppInit --
 *
 *	The application hook: registers the projection commands.
 *
 * Results:
 *	TCL_OK; there is no failure path.
 */

extern "C" int
Et_AppInit(
    Tcl_Interp *interp)
{
    ice_xy_create_commands(interp);
    return TCL_OK;
}

int
main(
    int argc,
    char **argv)
{
    return Et_Init(argc, argv);
}
