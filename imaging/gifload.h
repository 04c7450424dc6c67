/*
 * gifload.h --
 *
 *	Interface of the unit gifload: the Tcl command gif_read, which reads
 *	a GIF file into a Tk photo image through the native decoder
 *	(gifdecode.h) instead of Tk's own GIF reader.
 */

#ifndef NIVORA_GIFLOAD_H
#define NIVORA_GIFLOAD_H

#include <tcl.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Registers gif_read in the interpreter, which must have Tk.  TCL_OK. */
int	gifload_create_commands(Tcl_Interp *interp);

/* gif_read photo file */
int	gif_read_cmd(ClientData clientData, Tcl_Interp *interp, int objc,
	    Tcl_Obj *const objv[]);

#ifdef __cplusplus
}
#endif

#endif /* NIVORA_GIFLOAD_H */
