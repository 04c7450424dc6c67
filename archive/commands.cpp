/*
 * commands.cpp --
 *
 *	The Tcl command "archive" and its subcommands, over the one archive
 *	of the process:
 *
 *	    archive open PATH ?-hemisphere N|S? ?-progress CMD?
 *	    archive info
 *	    archive months
 *	    archive value YYYY-MM COLUMN ROW
 *	    archive series COLUMN ROW
 *	    archive photo YYYY-MM IMAGE
 *	    archive extent YYYY-MM
 *	    archive close
 *
 *	Columns and rows are the viewer's image pixels.  A code reads as its
 *	percent 0..100, or as land, coast, lake, pole or missing.  An open
 *	that fails or is stopped leaves the archive that was open before.
 *	The month labels and code words are made once as shared objects, so
 *	that a series of hundreds of months is a list of shared pointers.
 */

#include "archive.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

/* The process's archive, and whether a load is running. */
static Archive current;
static bool opened = false;
static bool loading = false;

/* Shared objects: one per code, one per month held. */
static Tcl_Obj *code_objects[256];
static std::vector<Tcl_Obj *> month_objects;

static const char *const subcommands[] = {
    "close", "extent", "info", "months", "open", "photo", "series", "value",
    NULL
};
enum Subcommand {
    CMD_CLOSE, CMD_EXTENT, CMD_INFO, CMD_MONTHS, CMD_OPEN, CMD_PHOTO,
    CMD_SERIES, CMD_VALUE
};

/* The word of a class code, or NULL for a percent. */
static const char *
class_word(int code)
{
    switch (code) {
    case CODE_POLE: return "pole";
    case CODE_LAKE: return "lake";
    case CODE_COAST: return "coast";
    case CODE_LAND: return "land";
    case CODE_MISSING: return "missing";
    default: return code <= CODE_MAX_PERCENT ? NULL : "missing";
    }
}

static Tcl_Obj *
code_object(int code)
{
    if (code_objects[code] == NULL) {
	const char *word = class_word(code);
	code_objects[code] = word ? Tcl_NewStringObj(word, -1)
		: Tcl_NewIntObj(code);
	Tcl_IncrRefCount(code_objects[code]);
    }
    return code_objects[code];
}

static std::string
label_of(int year, int month)
{
    char text[32];

    std::snprintf(text, sizeof text, "%04d-%02d", year, month);
    return text;
}

/* Drops the shared month labels (the archive changes). */
static void
forget_month_objects()
{
    for (Tcl_Obj *obj : month_objects) {
	Tcl_DecrRefCount(obj);
    }
    month_objects.clear();
}

static void
make_month_objects()
{
    forget_month_objects();
    for (const ArchiveMonth &m : current.months) {
	Tcl_Obj *obj = Tcl_NewStringObj(label_of(m.year, m.month).c_str(), -1);
	Tcl_IncrRefCount(obj);
	month_objects.push_back(obj);
    }
}

static int
no_archive(Tcl_Interp *interp)
{
    Tcl_SetResult(interp, (char *) "no archive is open", TCL_STATIC);
    return TCL_ERROR;
}

/*
 * parse_month --
 *
 *	Parses YYYY-MM (month 01..12).  Returns TCL_ERROR with a message
 *	naming the argument otherwise.
 */

static int
parse_month(Tcl_Interp *interp, Tcl_Obj *obj, int *year, int *month)
{
    const char *text = Tcl_GetString(obj);
    bool ok = std::strlen(text) == 7 && text[4] == '-';

    for (int k = 0; ok && k < 7; k++) {
	ok = (k == 4) || (text[k] >= '0' && text[k] <= '9');
    }
    if (ok) {
	*year = std::atoi(text);
	*month = std::atoi(text + 5);
	ok = *month >= 1 && *month <= 12;
    }
    if (!ok) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"bad month \"%s\": should be YYYY-MM", text));
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 * parse_pixel --
 *
 *	Parses a column and a row of the open archive's grid; TCL_ERROR
 *	with a message naming the argument when either is no integer or
 *	lies outside the grid.
 */

static int
parse_pixel(Tcl_Interp *interp, Tcl_Obj *column_obj, Tcl_Obj *row_obj,
	size_t *offset)
{
    const GridSpec &grid = *current.grid;
    int column, row;

    if (Tcl_GetIntFromObj(interp, column_obj, &column) != TCL_OK
	    || Tcl_GetIntFromObj(interp, row_obj, &row) != TCL_OK) {
	return TCL_ERROR;
    }
    const char *grid_name = grid.hemisphere == 'N' ? "north" : "south";
    if (column < 0 || column >= grid.columns) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"column %d is outside the %s grid (0 to %d)", column,
		grid_name, grid.columns - 1));
	return TCL_ERROR;
    }
    if (row < 0 || row >= grid.rows) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"row %d is outside the %s grid (0 to %d)", row,
		grid_name, grid.rows - 1));
	return TCL_ERROR;
    }
    *offset = (size_t) row * grid.columns + column;
    return TCL_OK;
}

/* The archive's month of a YYYY-MM argument: its index or -1. */
static int
month_index(Tcl_Interp *interp, Tcl_Obj *obj, int *index)
{
    int year, month;

    if (parse_month(interp, obj, &year, &month) != TCL_OK) {
	return TCL_ERROR;
    }
    *index = archive_find_month(current, year, month);
    return TCL_OK;
}

/*
 * info_dict --
 *
 *	The summary of the open archive: hemisphere, the grid's columns and
 *	rows (the size of the archive's images), products (by generation),
 *	first, last, count, skipped ({file reason} each).
 */

static Tcl_Obj *
info_dict()
{
    Tcl_Obj *dict = Tcl_NewDictObj();
    std::vector<std::pair<int, std::string>> products;

    for (const ArchiveMonth &m : current.months) {
	std::pair<int, std::string> p(m.generation, m.product);
	bool seen = false;
	for (const auto &q : products) {
	    seen = seen || q == p;
	}
	if (!seen) {
	    products.push_back(p);
	}
    }
    std::sort(products.begin(), products.end());
    Tcl_Obj *names = Tcl_NewListObj(0, NULL);
    for (const auto &p : products) {
	Tcl_ListObjAppendElement(NULL, names,
		Tcl_NewStringObj(p.second.c_str(), -1));
    }
    Tcl_Obj *skipped = Tcl_NewListObj(0, NULL);
    for (const ArchiveSkip &s : current.skipped) {
	Tcl_Obj *pair[2] = {Tcl_NewStringObj(s.file.c_str(), -1),
		Tcl_NewStringObj(s.reason.c_str(), -1)};
	Tcl_ListObjAppendElement(NULL, skipped, Tcl_NewListObj(2, pair));
    }
    const ArchiveMonth &first = current.months.front();
    const ArchiveMonth &last = current.months.back();
    char hemisphere[2] = {current.grid->hemisphere, '\0'};

    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("hemisphere", -1),
	    Tcl_NewStringObj(hemisphere, -1));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("columns", -1),
	    Tcl_NewIntObj(current.grid->columns));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("rows", -1),
	    Tcl_NewIntObj(current.grid->rows));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("products", -1), names);
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("first", -1),
	    Tcl_NewStringObj(label_of(first.year, first.month).c_str(), -1));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("last", -1),
	    Tcl_NewStringObj(label_of(last.year, last.month).c_str(), -1));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("count", -1),
	    Tcl_NewIntObj((int) current.months.size()));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("skipped", -1), skipped);
    return dict;
}

/*
 * select_pole --
 *
 *	Points the grid commands (set_pole, when the interpreter has it) at
 *	the grid of an archive just opened, through the command itself: the
 *	grid commands may live in another copy of the grid unit (the
 *	program's, beside this loadable part).  Leaves the result empty.
 */

static void
select_pole(Tcl_Interp *interp, char hemisphere)
{
    Tcl_CmdInfo info;
    char letter[2] = {hemisphere, '\0'};

    if (Tcl_GetCommandInfo(interp, "set_pole", &info)) {
	Tcl_Obj *words[2] = {Tcl_NewStringObj("set_pole", -1),
		Tcl_NewStringObj(letter, -1)};

	Tcl_IncrRefCount(words[0]);
	Tcl_IncrRefCount(words[1]);
	Tcl_EvalObjv(interp, 2, words, TCL_EVAL_GLOBAL);
	Tcl_DecrRefCount(words[0]);
	Tcl_DecrRefCount(words[1]);
    }
    Tcl_ResetResult(interp);
}

/* What the progress procedure of a load needs. */
struct ProgressScript {
    Tcl_Interp *interp;
    Tcl_Obj *command;
};

/*
 * eval_progress --
 *
 *	Evaluates the progress command at global level with the files done
 *	and the files in all appended.  A break stops the load; an error
 *	stops it with that error.
 */

static int
eval_progress(void *data, int done, int total)
{
    ProgressScript *script = (ProgressScript *) data;
    Tcl_Obj *command = Tcl_DuplicateObj(script->command);

    Tcl_IncrRefCount(command);
    Tcl_ListObjAppendElement(NULL, command, Tcl_NewIntObj(done));
    Tcl_ListObjAppendElement(NULL, command, Tcl_NewIntObj(total));
    int code = Tcl_EvalObjEx(script->interp, command, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(command);
    if (code == TCL_ERROR) {
	Tcl_AddErrorInfo(script->interp,
		"\n    (progress command of \"archive open\")");
    }
    return (code == TCL_OK || code == TCL_CONTINUE || code == TCL_RETURN)
	    ? TCL_OK : code;
}

/*
 * open_archive --
 *
 *	"archive open PATH ?-hemisphere N|S? ?-progress CMD?".  PATH is a
 *	file or folder as a whole when one exists by that name, otherwise a
 *	list of them.  Returns the new archive's summary.
 */

static int
open_archive(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    static const char *const options[] = {"-hemisphere", "-progress", NULL};
    ArchiveRequest request;
    ProgressScript script = {interp, NULL};

    if (objc < 3 || objc % 2 == 0) {
	Tcl_WrongNumArgs(interp, 2, objv,
		"path ?-hemisphere N|S? ?-progress command?");
	return TCL_ERROR;
    }
    for (int k = 3; k < objc; k += 2) {
	int option;
	if (Tcl_GetIndexFromObj(interp, objv[k], options, "option", 0,
		&option) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (option == 0) {
	    const char *letter = Tcl_GetString(objv[k + 1]);
	    const GridSpec *grid = (std::strlen(letter) == 1)
		    ? grid_of(letter[0]) : NULL;
	    if (grid == NULL) {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"bad hemisphere \"%s\": must be N or S", letter));
		return TCL_ERROR;
	    }
	    request.hemisphere = grid->hemisphere;
	} else {
	    script.command = objv[k + 1];
	}
    }

    /* One path when it names something, else a list of paths. */
    Tcl_StatBuf *st = Tcl_AllocStatBuf();
    bool whole = Tcl_FSStat(objv[2], st) == 0;
    ckfree((char *) st);
    if (whole) {
	request.paths.push_back(Tcl_GetString(objv[2]));
    } else {
	int count;
	Tcl_Obj **items;
	if (Tcl_ListObjGetElements(NULL, objv[2], &count, &items) != TCL_OK
		|| count == 0) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "no such file or folder \"%s\"", Tcl_GetString(objv[2])));
	    return TCL_ERROR;
	}
	for (int k = 0; k < count; k++) {
	    request.paths.push_back(Tcl_GetString(items[k]));
	}
    }

    if (loading) {
	Tcl_SetResult(interp, (char *) "another archive is being opened",
		TCL_STATIC);
	return TCL_ERROR;
    }
    if (script.command != NULL) {
	Tcl_IncrRefCount(script.command);
	request.progress = eval_progress;
	request.progress_data = &script;
    }
    Archive loaded;
    loading = true;
    int code = archive_load(interp, request, &loaded);
    loading = false;
    if (script.command != NULL) {
	Tcl_DecrRefCount(script.command);
    }
    if (code == TCL_BREAK) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"opening %s was stopped by the progress command",
		Tcl_GetString(objv[2])));
	Tcl_SetErrorCode(interp, "NIVORA", "ARCHIVE", "STOPPED", NULL);
	return TCL_ERROR;
    }
    if (code != TCL_OK) {
	return code;
    }
    current = std::move(loaded);
    opened = true;
    make_month_objects();
    select_pole(interp, current.grid->hemisphere);
    Tcl_SetObjResult(interp, info_dict());
    return TCL_OK;
}

/* "archive value YYYY-MM COLUMN ROW". */
static int
value_of(Tcl_Interp *interp, Tcl_Obj *const objv[])
{
    int index;
    size_t offset;

    if (month_index(interp, objv[2], &index) != TCL_OK
	    || parse_pixel(interp, objv[3], objv[4], &offset) != TCL_OK) {
	return TCL_ERROR;
    }
    int code = (index < 0) ? (int) CODE_MISSING
	    : (int) current.months[index].codes[offset];
    Tcl_SetObjResult(interp, code_object(code));
    return TCL_OK;
}

/* "archive series COLUMN ROW": month, code, month, code, ... */
static int
series_of(Tcl_Interp *interp, Tcl_Obj *const objv[])
{
    size_t offset;

    if (parse_pixel(interp, objv[2], objv[3], &offset) != TCL_OK) {
	return TCL_ERROR;
    }
    size_t count = current.months.size();
    std::vector<Tcl_Obj *> items(2 * count);
    for (size_t k = 0; k < count; k++) {
	items[2 * k] = month_objects[k];
	items[2 * k + 1] = code_object(current.months[k].codes[offset]);
    }
    Tcl_SetObjResult(interp, Tcl_NewListObj((int) items.size(), items.data()));
    return TCL_OK;
}

/* "archive photo YYYY-MM IMAGE": a month not held shows as no data. */
static int
photo_of(Tcl_Interp *interp, Tcl_Obj *const objv[])
{
    const GridSpec &grid = *current.grid;
    int index;

    if (month_index(interp, objv[2], &index) != TCL_OK) {
	return TCL_ERROR;
    }
    std::vector<unsigned char> blank;
    const unsigned char *codes;
    if (index >= 0) {
	codes = current.months[index].codes.data();
    } else {
	blank.assign((size_t) grid.columns * grid.rows, CODE_MISSING);
	codes = blank.data();
    }
    return archive_photo_put(interp, Tcl_GetString(objv[3]), codes,
	    grid.columns, grid.rows);
}

/* "archive extent YYYY-MM": a dict of extent and area in km^2. */
static int
extent_of(Tcl_Interp *interp, Tcl_Obj *const objv[])
{
    int index;

    if (month_index(interp, objv[2], &index) != TCL_OK) {
	return TCL_ERROR;
    }
    if (index < 0) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"month %s is not in the archive", Tcl_GetString(objv[2])));
	return TCL_ERROR;
    }
    MonthTotals totals = month_totals(*current.grid,
	    current.months[index].codes);
    Tcl_Obj *dict = Tcl_NewDictObj();
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("extent", -1),
	    Tcl_NewDoubleObj(totals.extent));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("area", -1),
	    Tcl_NewDoubleObj(totals.area));
    Tcl_SetObjResult(interp, dict);
    return TCL_OK;
}

static void
close_archive()
{
    forget_month_objects();
    current = Archive();
    opened = false;
}

/*
 * archive_cmd --
 *
 *	The "archive" command: dispatches on the subcommand.
 */

extern "C" int
archive_cmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    /* Arguments after the subcommand, and their usage. */
    static const struct {
	int count;
	const char *usage;
    } shapes[] = {
	{0, NULL},			/* close */
	{1, "YYYY-MM"},			/* extent */
	{0, NULL},			/* info */
	{0, NULL},			/* months */
	{-1, NULL},			/* open: parses its own */
	{2, "YYYY-MM image"},		/* photo */
	{2, "column row"},		/* series */
	{3, "YYYY-MM column row"},	/* value */
    };
    int index;

    (void) clientData;
    if (objc < 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "subcommand ?arg ...?");
	return TCL_ERROR;
    }
    if (Tcl_GetIndexFromObj(interp, objv[1], subcommands, "subcommand", 0,
	    &index) != TCL_OK) {
	return TCL_ERROR;
    }
    if (shapes[index].count >= 0 && objc != 2 + shapes[index].count) {
	Tcl_WrongNumArgs(interp, 2, objv, shapes[index].usage);
	return TCL_ERROR;
    }
    if (index == CMD_OPEN) {
	return open_archive(interp, objc, objv);
    }
    if (index == CMD_CLOSE) {
	close_archive();
	return TCL_OK;
    }
    if (!opened) {
	return no_archive(interp);
    }
    switch ((Subcommand) index) {
    case CMD_EXTENT:
	return extent_of(interp, objv);
    case CMD_INFO:
	Tcl_SetObjResult(interp, info_dict());
	return TCL_OK;
    case CMD_MONTHS:
	Tcl_SetObjResult(interp, Tcl_NewListObj((int) month_objects.size(),
		month_objects.data()));
	return TCL_OK;
    case CMD_PHOTO:
	return photo_of(interp, objv);
    case CMD_SERIES:
	return series_of(interp, objv);
    case CMD_VALUE:
	return value_of(interp, objv);
    default:
	return TCL_ERROR;
    }
}

/*
 * archive_create_commands --
 *
 *	Registers the "archive" command.
 */

extern "C" int
archive_create_commands(Tcl_Interp *interp)
{
    Tcl_CreateObjCommand(interp, "archive", archive_cmd, NULL, NULL);
    return TCL_OK;
}
