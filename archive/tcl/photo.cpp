/*
 * photo.cpp --
 *
 *	The archive's only use of Tk: a month's codes put into a photo
 *	image in the colours of the bundled maps, so that real and bundled
 *	maps look alike and a colour means what it means there (the viewer
 *	reads real data's values from the archive, archive codes, not from
 *	these colours; the saved map images keep them).  A concentration
 *	c is drawn (v, v, max(v, 96)) with v = ceil(255 c / 100), the smallest
 *	grey that reads back as c (red equals green, red * 100 / 255 = c);
 *	land and coast in the maps' tan and darker coast, lakes in a grey
 *	blue (red not 0, not equal to green: land); the pole hole in the
 *	maps' dark green and missing cells in teal (red 0, green not: no
 *	data), so that each class has a colour of its own.
 *
 *	Kept apart from the other units so that it alone needs Tk's
 *	interface (and, in a loadable extension, Tk's stub table).  Built
 *	for the extension (USE_TK_STUBS), it sets Tk's stub table up the
 *	first time it is asked for a photo in an interpreter that has Tk,
 *	and in one without Tk it answers an error saying that Tk is needed:
 *	the extension loads into a plain tclsh, Tk perhaps never.
 */

#include "archive.h"
#include "analysis.h"
#include "colours.h"

#include <tk.h>

#include <cstring>
#include <vector>


/* The colour of each code, red, green, blue, alpha. */
static unsigned char code_rgba[256][4];
static bool code_rgba_ready = false;

static void
set_colour(int code, const MapColour &rgb)
{
    code_rgba[code][0] = rgb.red;
    code_rgba[code][1] = rgb.green;
    code_rgba[code][2] = rgb.blue;
    code_rgba[code][3] = 255;
}

static void
make_colours()
{
    for (int code = 0; code < 256; code++) {
	set_colour(code, MAP_MISSING_COLOUR);	/* codes no reader gives */
    }
    for (int c = 0; c <= CODE_MAX_PERCENT; c++) {
	set_colour(c, map_ice_colour(c));
    }
    set_colour(CODE_LAND, MAP_LAND_COLOUR);
    set_colour(CODE_LAKE, MAP_LAKE_COLOUR);
    set_colour(CODE_COAST, MAP_COAST_COLOUR);
    set_colour(CODE_POLE, MAP_NODATA_COLOUR);
    set_colour(CODE_MISSING, MAP_MISSING_COLOUR);
    code_rgba_ready = true;
}

#ifdef USE_TK_STUBS
/*
 * need_tk --
 *
 *	Returns TCL_OK when Tk is loaded in the interpreter, its stub table
 *	then set up; else TCL_ERROR with a message saying Tk is needed.
 *	Tcl_PkgPresent is asked first since Tk_InitStubs would load Tk
 *	(and open a display) rather than fail.
 */

static int
need_tk(Tcl_Interp *interp)
{
    if (Tcl_PkgPresent(interp, "Tk", "8.6", 0) == nullptr) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"archive photo needs Tk: load it first with "
		"\"package require Tk\"", -1));
	Tcl_SetErrorCode(interp, "NIVORA", "ARCHIVE", "NO_TK", NULL);
	return TCL_ERROR;
    }
    if (tkStubsPtr == nullptr && Tk_InitStubs(interp, "8.6", 0) == nullptr) {
	return TCL_ERROR;
    }
    return TCL_OK;
}
#endif

/*
 * archive_photo_put --
 *
 *	Sets the photo image named image_name to columns x rows pixels and
 *	fills it with the colours of codes (image layout).  Returns TCL_OK,
 *	or TCL_ERROR with a message when there is no such photo image.
 */

int
archive_photo_put(Tcl_Interp *interp, const char *image_name,
	const unsigned char *codes, int columns, int rows,
	std::vector<unsigned char> *pixels)
{
    if (!code_rgba_ready) {
	make_colours();
    }
    size_t cells = (size_t) columns * rows;
    pixels->resize(cells * 4);
    unsigned char *p = pixels->data();
    for (size_t k = 0; k < cells; k++, p += 4) {
	std::memcpy(p, code_rgba[codes[k]], 4);
    }
    return archive_photo_put_rgba(interp, image_name, pixels->data(), columns,
	    rows);
}

/* The photo image named image_name; TCL_ERROR with a message when Tk is
 * missing or there is no such photo image. */
static int
find_photo(Tcl_Interp *interp, const char *image_name, Tk_PhotoHandle *photo)
{
#ifdef USE_TK_STUBS
    if (need_tk(interp) != TCL_OK) {
	return TCL_ERROR;
    }
#endif
    *photo = Tk_FindPhoto(interp, image_name);
    if (*photo == nullptr) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"image \"%s\" is not a photo image", image_name));
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 * archive_photo_put_rgba --
 *
 *	Sets the photo image named image_name to columns x rows pixels of
 *	red, green, blue and alpha bytes.  Returns TCL_OK, or TCL_ERROR with
 *	a message when there is no such photo image.
 */

int
archive_photo_put_rgba(Tcl_Interp *interp, const char *image_name,
	const unsigned char *rgba, int columns, int rows)
{
    Tk_PhotoHandle photo;
    if (find_photo(interp, image_name, &photo) != TCL_OK) {
	return TCL_ERROR;
    }
    Tk_PhotoImageBlock block;
    block.pixelPtr = (unsigned char *) rgba;
    block.width = columns;
    block.height = rows;
    block.pitch = columns * 4;
    block.pixelSize = 4;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    block.offset[3] = 3;
    if (Tk_PhotoSetSize(interp, photo, columns, rows) != TCL_OK
	    || Tk_PhotoPutBlock(interp, photo, &block, 0, 0, columns, rows,
		    TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 * archive_photo_get_rgb --
 *
 *	Reads the photo image named image_name as red, green and blue
 *	planes of its width x height pixels.  Returns TCL_OK, or TCL_ERROR
 *	with a message when there is no such photo image.
 */

int
archive_photo_get_rgb(Tcl_Interp *interp, const char *image_name,
	std::vector<unsigned char> planes[3], int *width, int *height)
{
    Tk_PhotoHandle photo;
    if (find_photo(interp, image_name, &photo) != TCL_OK) {
	return TCL_ERROR;
    }
    Tk_PhotoImageBlock block;
    Tk_PhotoGetImage(photo, &block);
    *width = block.width;
    *height = block.height;
    size_t cells = (size_t) block.width * block.height;
    for (int k = 0; k < 3; k++) {
	planes[k].resize(cells);
    }
    for (int y = 0; y < block.height; y++) {
	const unsigned char *row = block.pixelPtr + (size_t) y * block.pitch;
	for (int x = 0; x < block.width; x++) {
	    const unsigned char *p = row + (size_t) x * block.pixelSize;
	    size_t k = (size_t) y * block.width + x;
	    planes[0][k] = p[block.offset[0]];
	    planes[1][k] = p[block.offset[1]];
	    planes[2][k] = p[block.offset[2]];
	}
    }
    return TCL_OK;
}
