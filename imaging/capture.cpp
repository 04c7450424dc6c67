/*
 * capture.cpp --
 *
 *	The Tcl command capture_window: the pixels a mapped window shows,
 *	read back from the X server with XGetImage and put into a Tk photo
 *	image, so that the viewer can write a chart canvas as PNG.  The
 *	pixel values are turned into red, green and blue through the masks
 *	of the window's visual (TrueColor and DirectColor visuals, the only
 *	kinds whose pixel values carry the colour themselves).
 *
 *	  capture_window WINDOW PHOTO
 *
 *	Only the part of the window that lies on the screen can be read:
 *	the photo is set to that rectangle, the whole window unless it is
 *	partly off the screen, and the result is the list {x y width
 *	height} of the rectangle in the window.  Parts
 *	covered by other windows read as whatever the screen shows there,
 *	so the caller raises the window first.
 */

#include "capture.h"

#include <tk.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

/* One colour channel of a visual: where its bits are and how many. */
struct Channel {
    unsigned long mask;
    int shift;			/* position of the lowest bit of mask */
    unsigned long top;		/* largest value, mask >> shift */
};

static Channel
channel_of(unsigned long mask)
{
    Channel c = {mask, 0, 0};
    if (mask != 0) {
	while (((mask >> c.shift) & 1) == 0) {
	    c.shift++;
	}
    }
    c.top = mask >> c.shift;
    return c;
}

/* The 8-bit value of a channel in a pixel, rounded to nearest. */
static unsigned char
channel_value(const Channel &c, unsigned long pixel)
{
    if (c.top == 0) {
	return 0;
    }
    unsigned long v = (pixel & c.mask) >> c.shift;
    return (unsigned char) ((v * 255 + c.top / 2) / c.top);
}

/* Notes an X error during the read, instead of Tk's default report. */
static int
note_x_error(ClientData clientData, XErrorEvent *)
{
    *(bool *) clientData = true;
    return 0;
}

/*
 * capture_window_cmd --
 *
 *	capture_window WINDOW PHOTO.  TCL_OK with the visible rectangle as
 *	the result, or TCL_ERROR with a message: no such window or photo,
 *	a window not mapped or wholly off the screen, a visual without
 *	colour masks, or a read the X server refused.
 */

extern "C" int
capture_window_cmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    if (objc != 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "window photo");
	return TCL_ERROR;
    }
    Tk_Window win = Tk_NameToWindow(interp, Tcl_GetString(objv[1]),
	    Tk_MainWindow(interp));
    if (win == nullptr) {
	return TCL_ERROR;
    }
    const char *photo_name = Tcl_GetString(objv[2]);
    Tk_PhotoHandle photo = Tk_FindPhoto(interp, photo_name);
    if (photo == nullptr) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"image \"%s\" is not a photo image", photo_name));
	return TCL_ERROR;
    }
    if (!Tk_IsMapped(win) || Tk_WindowId(win) == None) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"window \"%s\" is not mapped", Tk_PathName(win)));
	return TCL_ERROR;
    }
    Visual *visual = Tk_Visual(win);
    if (visual->c_class != TrueColor && visual->c_class != DirectColor) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"window \"%s\" has a visual without colour masks",
		Tk_PathName(win)));
	return TCL_ERROR;
    }

    /* The rectangle of the window that lies on the screen. */
    int width = Tk_Width(win);
    int height = Tk_Height(win);
    int root_x, root_y;
    Tk_GetRootCoords(win, &root_x, &root_y);
    Screen *screen = Tk_Screen(win);
    int x0 = std::max(0, -root_x);
    int y0 = std::max(0, -root_y);
    int x1 = std::min(width, WidthOfScreen(screen) - root_x);
    int y1 = std::min(height, HeightOfScreen(screen) - root_y);
    if (x1 <= x0 || y1 <= y0) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"window \"%s\" is off the screen", Tk_PathName(win)));
	return TCL_ERROR;
    }
    int w = x1 - x0;
    int h = y1 - y0;

    /* Draw what is pending, then read the pixels. */
    Display *display = Tk_Display(win);
    XSync(display, False);
    bool failed = false;
    Tk_ErrorHandler handler = Tk_CreateErrorHandler(display, -1, -1, -1,
	    note_x_error, &failed);
    XImage *image = XGetImage(display, Tk_WindowId(win), x0, y0,
	    (unsigned) w, (unsigned) h, AllPlanes, ZPixmap);
    XSync(display, False);
    Tk_DeleteErrorHandler(handler);
    if (image == nullptr || failed) {
	if (image != nullptr) {
	    XDestroyImage(image);
	}
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"the pixels of window \"%s\" could not be read",
		Tk_PathName(win)));
	return TCL_ERROR;
    }

    Channel red = channel_of(visual->red_mask);
    Channel green = channel_of(visual->green_mask);
    Channel blue = channel_of(visual->blue_mask);
    std::vector<unsigned char> pixels((size_t) w * h * 4);
    unsigned char *p = pixels.data();
    for (int y = 0; y < h; y++) {
	for (int x = 0; x < w; x++, p += 4) {
	    unsigned long pixel = XGetPixel(image, x, y);
	    p[0] = channel_value(red, pixel);
	    p[1] = channel_value(green, pixel);
	    p[2] = channel_value(blue, pixel);
	    p[3] = 255;
	}
    }
    XDestroyImage(image);

    Tk_PhotoImageBlock block;
    block.pixelPtr = pixels.data();
    block.width = w;
    block.height = h;
    block.pitch = w * 4;
    block.pixelSize = 4;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    block.offset[3] = 3;
    Tk_PhotoBlank(photo);
    if (Tk_PhotoSetSize(interp, photo, w, h) != TCL_OK
	    || Tk_PhotoPutBlock(interp, photo, &block, 0, 0, w, h,
		    TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_Obj *rect[4] = {Tcl_NewIntObj(x0), Tcl_NewIntObj(y0),
	    Tcl_NewIntObj(w), Tcl_NewIntObj(h)};
    Tcl_SetObjResult(interp, Tcl_NewListObj(4, rect));
    return TCL_OK;
}

/*
 * capture_create_commands --
 *
 *	Registers capture_window.
 */

extern "C" int
capture_create_commands(Tcl_Interp *interp)
{
    Tcl_CreateObjCommand(interp, "capture_window", capture_window_cmd,
	    nullptr, nullptr);
    return TCL_OK;
}
