/*
 * main.cpp --
 *
 *	The program's entry and its application hook: main hands the command
 *	line to the frame (or, for "--get", to get.cpp), and Et_AppInit,
 *	which the frame calls once Tcl and Tk are initialised, registers the grid commands geo_of, xy_of and
 *	set_pole, nivora_facts (the grids and the classes' colours for the
 *	scripts, facts.cpp), the GIF reader of the maps and the legend, the window
 *	capture, the script of "--export", and the placeholders of the renderer of the charts' and
 *	the map's files (canvas_render) and of the archive of real data,
 *	which are loaded the first time they are used (module.cpp).  The
 *	grid unit itself knows nothing of the frame.
 */

#include "appinit.h"
#include "capture.h"
#include "facts.h"
#include "get.h"
#include "gifload.h"
#include "ice_xy.h"
#include "module.h"

#include <cstring>

/* The script of "nivora --export" (scripts/export-batch.tcl). */
extern "C" const char zNivoraExport[];

/*
 * Et_AppInit --
 *
 *	The application hook: registers the projection commands, the GIF
 *	reader, the window capture and the placeholders of the renderer and
 *	the archive.
 *
 * Results:
 *	The placeholders' registration status.
 */

extern "C" int
Et_AppInit(
    Tcl_Interp *interp)
{
    ice_xy_create_commands(interp);
    facts_create_commands(interp);
    gifload_create_commands(interp);
    capture_create_commands(interp);
    Et_NewBuiltinFile("builtin:/nivora-export.tcl", (char *) zNivoraExport,
	    (int) std::strlen(zNivoraExport) + 1);
    return module_create_commands(interp);
}

int
main(
    int argc,
    char **argv)
{
    int status = Et_CommandLine(&argc, &argv);

    if (status == ET_GET_MODE) {
#ifdef _WIN32
	/* The Windows program carries no transfer part. */
	fputs("nivora: --get is not in this build\n", stderr);
	return 2;
#else
	return get_main(argc, argv);
#endif
    }
    return status >= 0 ? status : Et_Init(argc, argv, Et_AppInit);
}
