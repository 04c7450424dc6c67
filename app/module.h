/*
 * module.h --
 *
 *	The parts of the program loaded on first use (module.cpp): the
 *	real-data part on the first "archive" or "daily" command, the
 *	renderer on the first "canvas_render".
 */

#ifndef NIVORA_MODULE_H
#define NIVORA_MODULE_H

#include <tcl.h>

/* Registers the placeholder commands, which load their parts. */
int	module_create_commands(Tcl_Interp *interp);

#endif /* NIVORA_MODULE_H */
