/*
 * render.h --
 *
 *	Interface of the unit render: the Tcl command canvas_render, which
 *	draws a list of canvas items with Cairo into a PNG, PDF or SVG file
 *	at a chosen scale, without reading anything from the screen.
 */

#ifndef NIVORA_RENDER_H
#define NIVORA_RENDER_H

#include <tcl.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Registers canvas_render in the interpreter, which must have Tk.
 * TCL_OK. */
int	render_create_commands(Tcl_Interp *interp);

/* The entry point of the module nivora_render (Tcl's load): registers
 * canvas_render. */
DLLEXPORT int	Nivora_render_Init(Tcl_Interp *interp);

/* canvas_render ?-crisp? path format width height scale background items */
int	canvas_render_cmd(ClientData clientData, Tcl_Interp *interp,
	    int objc, Tcl_Obj *const objv[]);

#ifdef __cplusplus
}
#endif

#endif /* NIVORA_RENDER_H */
