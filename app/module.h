/*
 * module.h --
 *
 *	The real-data part of the program, loaded on first use of the
 *	"archive" command (module.cpp).
 */

#ifndef NIVORA_MODULE_H
#define NIVORA_MODULE_H

#include <tcl.h>

/* Registers the placeholder "archive", which loads the part. */
int	module_create_commands(Tcl_Interp *interp);

#endif /* NIVORA_MODULE_H */
