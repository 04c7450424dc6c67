/*
 * capture.h --
 *
 *	Interface of the unit capture: the Tcl command capture_window,
 *	which copies the pixels a mapped window shows on the screen into a
 *	Tk photo image, so that a canvas can be written as PNG (Tk's photo
 *	images cannot read a canvas themselves).
 */

#ifndef NIVORA_CAPTURE_H
#define NIVORA_CAPTURE_H

#include <tcl.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Registers capture_window in the interpreter, which must have Tk.
 * TCL_OK. */
int	capture_create_commands(Tcl_Interp *interp);

/* capture_window window photo */
int	capture_window_cmd(ClientData clientData, Tcl_Interp *interp,
	    int objc, Tcl_Obj *const objv[]);

#ifdef __cplusplus
}
#endif

#endif /* NIVORA_CAPTURE_H */
