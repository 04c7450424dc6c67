/*
 * render.cpp --
 *
 *	The Tcl command canvas_render: draws canvas items, described in a
 *	list by the script, with Cairo into a PNG, PDF or SVG file, at a
 *	scale of the canvas's size.  The charts and the map are saved
 *	through it, so that a file shows what the canvas shows whatever
 *	part of the window is on the screen, at any size and resolution.
 *
 *	  canvas_render ?-crisp? PATH FORMAT WIDTH HEIGHT SCALE BACKGROUND ITEMS
 *
 *	FORMAT is png, pdf or svg; WIDTH and HEIGHT the page in canvas
 *	units, SCALE the device units (pixels or points) per canvas unit;
 *	BACKGROUND a colour #rrggbb.  ITEMS lists {TYPE COORDS OPTIONS}
 *	in drawing order, TYPE one of line, rectangle, oval, polygon, text
 *	and image, OPTIONS a dict of
 *
 *	  fill outline	colours #rrggbb, empty for none
 *	  width		line width in canvas units (1)
 *	  dash		a list of dash lengths in canvas units (solid)
 *	  capstyle	butt, projecting or round (butt)
 *	  joinstyle	bevel, miter or round (round)
 *	  text justify	a text item's text and alignment of its lines
 *	  font		{family pixels weight slant}, weight normal or
 *			bold, slant roman or italic
 *	  anchor	n, ne, e, se, s, sw, w, nw or center (center)
 *	  image		the name of a Tk photo image
 *
 *	Lines and outlines are drawn as the X server draws them on the
 *	screen, through the middle of the pixels their coordinates name,
 *	and fills cover the pixels from the first corner up to the last;
 *	photo images are scaled pixel by pixel, without smoothing.  Shapes
 *	are smoothed unless -crisp is given, with which every pixel is
 *	wholly a shape's colour or not touched, as on the screen (the map's
 *	overlays, whose pixels a reader compares with the data's).
 *
 *	The file is written through stdio and every write, the last flush
 *	and the close are checked, so that a full disk is an error ("error
 *	writing "PATH": no space left on device") and never a truncated
 *	file reported as saved.  The caller writes to a temporary file and
 *	renames it over the target.
 */

#include "render.h"

#include <tk.h>
#include <cairo.h>
#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef _WIN32
#include <dlfcn.h>
#endif

/* Where the Cairo surfaces write: the file and the first error. */
struct Sink {
    FILE *file;
    int error;			/* errno of the first failed write, or 0 */
};

/* One item of ITEMS, its options decoded. */
struct Item {
    std::string type;
    std::vector<double> coords;
    std::string fill;
    std::string outline;
    double width;
    std::vector<double> dash;
    std::string capstyle;
    std::string joinstyle;
    std::string text;
    std::string justify;
    std::string family;
    double pixels;		/* font size */
    bool bold;
    bool italic;
    std::string anchor;
    std::string image;
};

/* The anchors, and where each puts a box's left and top edge as
 * fractions of its width and height to the left of and above the point. */
struct Anchor {
    const char *name;
    double left;
    double up;
};

static const Anchor anchors[] = {
    {"nw", 0.0, 0.0}, {"n", 0.5, 0.0}, {"ne", 1.0, 0.0},
    {"w", 0.0, 0.5}, {"center", 0.5, 0.5}, {"e", 1.0, 0.5},
    {"sw", 0.0, 1.0}, {"s", 0.5, 1.0}, {"se", 1.0, 1.0},
};

static cairo_status_t
sink_write(void *closure, const unsigned char *data, unsigned int length)
{
    Sink *sink = (Sink *) closure;
    if (sink->error != 0) {
	return CAIRO_STATUS_WRITE_ERROR;
    }
    if (fwrite(data, 1, length, sink->file) != length) {
	sink->error = errno != 0 ? errno : EIO;
	return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

/*
 * sink_close --
 *
 *	Flushes the file to the disk and closes it; the first error of the
 *	writes, the flush or the close stays in sink->error.
 */

static void
sink_close(Sink *sink)
{
    if (fflush(sink->file) != 0 && sink->error == 0) {
	sink->error = errno;
    }
    if (fsync(fileno(sink->file)) != 0 && sink->error == 0
	    && errno != EINVAL && errno != EROFS) {
	sink->error = errno;
    }
    if (fclose(sink->file) != 0 && sink->error == 0) {
	sink->error = errno;
    }
    sink->file = nullptr;
}

/* Sets a colour #rrggbb as the source; false for an empty or bad one. */
static bool
set_colour(cairo_t *cr, const std::string &colour)
{
    unsigned r, g, b;
    if (colour.size() != 7 || sscanf(colour.c_str(), "#%2x%2x%2x", &r, &g, &b)
	    != 3) {
	return false;
    }
    cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
    return true;
}

/* The string of a dict key, or a default. */
static std::string
option_text(Tcl_Obj *dict, const char *key, const char *fallback)
{
    Tcl_Obj *value = nullptr;
    Tcl_Obj *name = Tcl_NewStringObj(key, -1);
    Tcl_IncrRefCount(name);
    Tcl_DictObjGet(nullptr, dict, name, &value);
    Tcl_DecrRefCount(name);
    return value != nullptr ? Tcl_GetString(value) : fallback;
}

/* The numbers of a list; TCL_ERROR with a message for any other. */
static int
number_list(Tcl_Interp *interp, Tcl_Obj *list, std::vector<double> *out)
{
    int n;
    Tcl_Obj **elements;
    if (Tcl_ListObjGetElements(interp, list, &n, &elements) != TCL_OK) {
	return TCL_ERROR;
    }
    for (int i = 0; i < n; i++) {
	double v;
	if (Tcl_GetDoubleFromObj(interp, elements[i], &v) != TCL_OK) {
	    return TCL_ERROR;
	}
	out->push_back(v);
    }
    return TCL_OK;
}

/* The item types drawn. */
static const char *const item_types[] = {
    "line", "rectangle", "oval", "polygon", "text", "image", nullptr
};

/*
 * parse_item --
 *
 *	Decodes one element of ITEMS.  TCL_ERROR with a message for a
 *	malformed one, an unknown type or a missing photo image, so that
 *	no file is begun for a drawing that cannot be made.
 */

static int
parse_item(Tcl_Interp *interp, Tcl_Obj *obj, Item *item)
{
    int n;
    Tcl_Obj **parts;
    if (Tcl_ListObjGetElements(interp, obj, &n, &parts) != TCL_OK) {
	return TCL_ERROR;
    }
    int size;
    if (n != 3 || Tcl_DictObjSize(interp, parts[2], &size) != TCL_OK) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"bad item \"%s\": should be {type coords options}",
		Tcl_GetString(obj)));
	return TCL_ERROR;
    }
    item->type = Tcl_GetString(parts[0]);
    bool known = false;
    for (const char *const *t = item_types; *t != nullptr; t++) {
	known = known || item->type == *t;
    }
    if (!known) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"unknown item type \"%s\"", item->type.c_str()));
	return TCL_ERROR;
    }
    if (number_list(interp, parts[1], &item->coords) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_Obj *opts = parts[2];
    item->fill = option_text(opts, "fill", "");
    item->outline = option_text(opts, "outline", "");
    item->width = atof(option_text(opts, "width", "1").c_str());
    Tcl_Obj *dash = Tcl_NewStringObj(option_text(opts, "dash", "").c_str(),
	    -1);
    Tcl_IncrRefCount(dash);
    int code = number_list(interp, dash, &item->dash);
    Tcl_DecrRefCount(dash);
    if (code != TCL_OK) {
	return TCL_ERROR;
    }
    item->capstyle = option_text(opts, "capstyle", "butt");
    item->joinstyle = option_text(opts, "joinstyle", "round");
    item->text = option_text(opts, "text", "");
    item->justify = option_text(opts, "justify", "left");
    item->anchor = option_text(opts, "anchor", "center");
    item->image = option_text(opts, "image", "");
    if (item->type == "image"
	    && Tk_FindPhoto(interp, item->image.c_str()) == nullptr) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"image \"%s\" is not a photo image", item->image.c_str()));
	return TCL_ERROR;
    }
    item->family = "sans-serif";
    item->pixels = 12;
    item->bold = false;
    item->italic = false;
    Tcl_Obj *font = Tcl_NewStringObj(option_text(opts, "font", "").c_str(),
	    -1);
    Tcl_IncrRefCount(font);
    Tcl_Obj **f;
    code = Tcl_ListObjGetElements(interp, font, &n, &f);
    if (code == TCL_OK && n == 4) {
	item->family = Tcl_GetString(f[0]);
	code = Tcl_GetDoubleFromObj(interp, f[1], &item->pixels);
	item->bold = strcmp(Tcl_GetString(f[2]), "bold") == 0;
	item->italic = strcmp(Tcl_GetString(f[3]), "italic") == 0;
    }
    Tcl_DecrRefCount(font);
    return code;
}

/* The anchor of a name, the centre for an unknown one. */
static const Anchor &
anchor_of(const std::string &name)
{
    for (const Anchor &a : anchors) {
	if (name == a.name) {
	    return a;
	}
    }
    return anchors[4];
}

/* Strokes the current path with an item's width, dash, caps and joins,
 * in its colour; nothing without a colour. */
static void
stroke(cairo_t *cr, const Item &item, const std::string &colour)
{
    if (!set_colour(cr, colour) || item.width <= 0) {
	cairo_new_path(cr);
	return;
    }
    cairo_set_line_width(cr, item.width);
    if (!item.dash.empty()) {
	cairo_set_dash(cr, item.dash.data(), (int) item.dash.size(), 0);
    } else {
	cairo_set_dash(cr, nullptr, 0, 0);
    }
    cairo_set_line_cap(cr, item.capstyle == "round" ? CAIRO_LINE_CAP_ROUND
	    : item.capstyle == "projecting" ? CAIRO_LINE_CAP_SQUARE
	    : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, item.joinstyle == "miter" ? CAIRO_LINE_JOIN_MITER
	    : item.joinstyle == "bevel" ? CAIRO_LINE_JOIN_BEVEL
	    : CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

/* A path through points, each moved to the middle of its pixel. */
static void
pixel_path(cairo_t *cr, const std::vector<double> &c, bool closed)
{
    for (size_t i = 0; i + 1 < c.size(); i += 2) {
	if (i == 0) {
	    cairo_move_to(cr, c[i] + 0.5, c[i + 1] + 0.5);
	} else {
	    cairo_line_to(cr, c[i] + 0.5, c[i + 1] + 0.5);
	}
    }
    if (closed) {
	cairo_close_path(cr);
    }
}

static void
draw_text(cairo_t *cr, const Item &item)
{
    if (item.coords.size() < 2 || !set_colour(cr, item.fill)) {
	return;
    }
    cairo_select_font_face(cr, item.family.c_str(),
	    item.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
	    item.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, item.pixels);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
	size_t end = item.text.find('\n', start);
	lines.push_back(item.text.substr(start, end - start));
	if (end == std::string::npos) {
	    break;
	}
	start = end + 1;
    }
    std::vector<double> widths;
    double block = 0;
    for (const std::string &line : lines) {
	cairo_text_extents_t extents;
	cairo_text_extents(cr, line.c_str(), &extents);
	widths.push_back(extents.x_advance);
	block = std::max(block, extents.x_advance);
    }
    double height = font.height * lines.size();
    const Anchor &a = anchor_of(item.anchor);
    double left = item.coords[0] - a.left * block;
    double top = item.coords[1] - a.up * height;
    for (size_t i = 0; i < lines.size(); i++) {
	double x = left;
	if (item.justify == "right") {
	    x += block - widths[i];
	} else if (item.justify == "center") {
	    x += (block - widths[i]) / 2;
	}
	cairo_move_to(cr, x, top + font.ascent + i * font.height);
	cairo_show_text(cr, lines[i].c_str());
    }
}

/*
 * draw_image --
 *
 *	Paints a photo image at its anchor, pixel for pixel.  TCL_ERROR
 *	for a name that is not a photo image.
 */

static int
draw_image(Tcl_Interp *interp, cairo_t *cr, const Item &item)
{
    Tk_PhotoHandle photo = Tk_FindPhoto(interp, item.image.c_str());
    if (photo == nullptr) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"image \"%s\" is not a photo image", item.image.c_str()));
	return TCL_ERROR;
    }
    Tk_PhotoImageBlock block;
    Tk_PhotoGetImage(photo, &block);
    if (block.width <= 0 || block.height <= 0 || item.coords.size() < 2) {
	return TCL_OK;
    }
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
	    block.width, block.height);
    unsigned char *rows = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    cairo_surface_flush(surface);
    for (int y = 0; y < block.height; y++) {
	const unsigned char *src = block.pixelPtr + (size_t) y * block.pitch;
	uint32_t *dst = (uint32_t *) (rows + (size_t) y * stride);
	for (int x = 0; x < block.width; x++, src += block.pixelSize) {
	    unsigned alpha = block.offset[3] < block.pixelSize
		    ? src[block.offset[3]] : 255;
	    unsigned r = src[block.offset[0]] * alpha / 255;
	    unsigned g = src[block.offset[1]] * alpha / 255;
	    unsigned b = src[block.offset[2]] * alpha / 255;
	    dst[x] = (alpha << 24) | (r << 16) | (g << 8) | b;
	}
    }
    cairo_surface_mark_dirty(surface);
    const Anchor &a = anchor_of(item.anchor);
    double x = item.coords[0] - a.left * block.width;
    double y = item.coords[1] - a.up * block.height;
    cairo_save(cr);
    cairo_translate(cr, std::floor(x), std::floor(y));
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, block.width, block.height);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
    return TCL_OK;
}

/*
 * draw_item --
 *
 *	Draws one item.  TCL_ERROR with a message for an unknown type or a
 *	missing photo image.
 */

static int
draw_item(Tcl_Interp *interp, cairo_t *cr, const Item &item)
{
    const std::vector<double> &c = item.coords;
    if (item.type == "line") {
	pixel_path(cr, c, false);
	stroke(cr, item, item.fill);
    } else if (item.type == "polygon") {
	pixel_path(cr, c, true);
	if (set_colour(cr, item.fill)) {
	    cairo_fill_preserve(cr);
	}
	stroke(cr, item, item.outline);
    } else if (item.type == "rectangle" || item.type == "oval") {
	if (c.size() < 4) {
	    return TCL_OK;
	}
	double x0 = std::min(c[0], c[2]), x1 = std::max(c[0], c[2]);
	double y0 = std::min(c[1], c[3]), y1 = std::max(c[1], c[3]);
	/* The fill covers the pixels from the first corner up to the
	 * last, the outline runs through the middle of the corners'. */
	for (int pass = 0; pass < 2; pass++) {
	    double d = pass == 0 ? 0 : 0.5;
	    if (item.type == "oval") {
		cairo_save(cr);
		cairo_translate(cr, (x0 + x1) / 2 + d, (y0 + y1) / 2 + d);
		cairo_scale(cr, std::max(x1 - x0, 1e-6) / 2,
			std::max(y1 - y0, 1e-6) / 2);
		cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
		cairo_restore(cr);
	    } else {
		cairo_rectangle(cr, x0 + d, y0 + d, x1 - x0, y1 - y0);
	    }
	    if (pass == 0) {
		if (set_colour(cr, item.fill)) {
		    cairo_fill(cr);
		}
		cairo_new_path(cr);
	    } else {
		stroke(cr, item, item.outline);
	    }
	}
    } else if (item.type == "text") {
	draw_text(cr, item);
    } else if (item.type == "image") {
	return draw_image(interp, cr, item);
    } else {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"unknown item type \"%s\"", item.type.c_str()));
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 * canvas_render_cmd --
 *
 *	canvas_render ?-crisp? PATH FORMAT WIDTH HEIGHT SCALE BACKGROUND ITEMS.
 *	TCL_OK with an empty result once the file is written and closed;
 *	TCL_ERROR with a message for bad arguments or a failed write, after
 *	which the file may hold part of the drawing.
 */

extern "C" int
canvas_render_cmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    static const char *const formats[] = {"png", "pdf", "svg", nullptr};
    enum { PNG, PDF, SVG };
    bool crisp = objc == 9 && strcmp(Tcl_GetString(objv[1]), "-crisp") == 0;
    if (crisp) {
	objc--;
	objv++;
    }
    if (objc != 8) {
	Tcl_WrongNumArgs(interp, 1, objv,
		"?-crisp? path format width height scale background items");
	return TCL_ERROR;
    }
    int format;
    double width, height, scale;
    if (Tcl_GetIndexFromObj(interp, objv[2], formats, "format", 0, &format)
	    != TCL_OK
	    || Tcl_GetDoubleFromObj(interp, objv[3], &width) != TCL_OK
	    || Tcl_GetDoubleFromObj(interp, objv[4], &height) != TCL_OK
	    || Tcl_GetDoubleFromObj(interp, objv[5], &scale) != TCL_OK) {
	return TCL_ERROR;
    }
    if (!(width >= 1 && height >= 1 && scale > 0 && width * scale <= 20000
	    && height * scale <= 20000)) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"the size must be at least 1 by 1 and at most 20000 device"
		" units a side", -1));
	return TCL_ERROR;
    }
    int n;
    Tcl_Obj **elements;
    if (Tcl_ListObjGetElements(interp, objv[7], &n, &elements) != TCL_OK) {
	return TCL_ERROR;
    }
    std::vector<Item> items((size_t) n);
    for (int i = 0; i < n; i++) {
	if (parse_item(interp, elements[i], &items[i]) != TCL_OK) {
	    return TCL_ERROR;
	}
    }

    const char *path = Tcl_GetString(objv[1]);
    Tcl_DString native;
    Tcl_UtfToExternalDString(nullptr, path, -1, &native);
    Sink sink = {fopen(Tcl_DStringValue(&native), "wb"), 0};
    Tcl_DStringFree(&native);
    if (sink.file == nullptr) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("couldn't open \"%s\": %s",
		path, Tcl_ErrnoMsg(errno)));
	return TCL_ERROR;
    }

    int device_w = (int) std::lround(width * scale);
    int device_h = (int) std::lround(height * scale);
    cairo_surface_t *surface;
    if (format == PNG) {
	surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, device_w,
		device_h);
    } else if (format == PDF) {
	surface = cairo_pdf_surface_create_for_stream(sink_write, &sink,
		width * scale, height * scale);
    } else {
	surface = cairo_svg_surface_create_for_stream(sink_write, &sink,
		width * scale, height * scale);
    }
    cairo_t *cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    if (crisp) {
	cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    }
    int code = TCL_OK;
    if (set_colour(cr, Tcl_GetString(objv[6]))) {
	cairo_paint(cr);
    }
    for (const Item &item : items) {
	if ((code = draw_item(interp, cr, item)) != TCL_OK) {
	    break;
	}
    }
    cairo_destroy(cr);
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    if (code == TCL_OK && format == PNG) {
	status = cairo_surface_write_to_png_stream(surface, sink_write, &sink);
    }
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) {
	status = cairo_surface_status(surface);
    }
    cairo_surface_destroy(surface);
    sink_close(&sink);
    if (code != TCL_OK) {
	return TCL_ERROR;
    }
    if (sink.error != 0) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("error writing \"%s\": %s",
		path, Tcl_ErrnoMsg(sink.error)));
	return TCL_ERROR;
    }
    if (status != CAIRO_STATUS_SUCCESS) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("error writing \"%s\": %s",
		path, cairo_status_to_string(status)));
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 * render_create_commands --
 *
 *	Registers canvas_render.
 */

extern "C" int
render_create_commands(Tcl_Interp *interp)
{
    Tcl_CreateObjCommand(interp, "canvas_render", canvas_render_cmd,
	    nullptr, nullptr);
    return TCL_OK;
}

/*
 * Nivora_render_Init --
 *
 *	The module's entry point, called by Tcl's load: registers
 *	canvas_render in place of the program's placeholder.  The module
 *	then stays loaded for the life of the process, as a linked library
 *	would: Tcl unloads what it loaded when it is finalized, and Cairo
 *	and fontconfig below this module keep process-wide caches until
 *	the process ends, which would then point into code that is gone.
 */

extern "C" DLLEXPORT int
Nivora_render_Init(Tcl_Interp *interp)
{
#ifndef _WIN32
    Dl_info self;

    if (dladdr((void *) &Nivora_render_Init, &self) != 0
	    && self.dli_fname != nullptr) {
	/* A second reference that is never closed, on the module as it is
	 * loaded (RTLD_NOLOAD): the library is never unmapped. */
	(void) dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
#endif
    return render_create_commands(interp);
}
