/*
 * commands.cpp --
 *
 *	The Tcl command "archive" and its subcommands, over the archive of
 *	the interpreter (each interpreter that has the command has its own,
 *	kept in the command's client data):
 *
 *	    archive open PATH ?-hemisphere N|S? ?-progress CMD? ?-workers N?
 *	    archive info
 *	    archive months
 *	    archive month YYYY-MM
 *	    archive attributes YYYY-MM
 *	    archive value YYYY-MM COLUMN ROW
 *	    archive codes YYYY COLUMN ROW
 *	    archive series COLUMN ROW
 *	    archive photo YYYY-MM IMAGE
 *	    archive extent YYYY-MM ?-region NAME | -box BOX?
 *	    archive incomplete ?-region NAME | -box BOX?
 *	    archive trend XS YS
 *	    archive climatology YEARS VALUES ?-period PERIOD?
 *	    archive close
 *	    archive save begin|commit|abandon PATH (savecmd.cpp)
 *
 *	and, over the daily fields (daycommands.cpp): days, value, photo and
 *	extent of a YYYY-MM-DD, series COLUMN ROW -daily, daily-extent.
 *
 *	and the analysis subcommands of analysiscmd.cpp (colours, edge,
 *	export, field, gif, map, outline, regions).
 *
 *	Columns and rows are the files' own 0-based x and y indices (row 0
 *	at the top), not the viewer's image pixels.  "archive
 *	climatology" needs no archive: it is the one climatology rule of the
 *	windows' totals and points (the years of the period, 1981-2010 or
 *	1991-2020, at least 20 of its 30), over values the caller took from
 *	complete months.  "archive trend"
 *	needs no archive: it fits a least-squares line to two lists of
 *	numbers (years and totals, say) and gives its slope with the slope's
 *	standard error and 95% interval; the callers leave incomplete months
 *	out, which "archive incomplete" lists (more than 5% of the ocean
 *	missing, see month_totals), so that charts can show them as gaps and
 *	climatologies say how many years they rest on.  A code reads as its
 *	percent 0..100, or as land, coast, lake, pole or missing.  An open
 *	that fails or is stopped leaves the archive that was open before.
 *	The files are decoded by worker processes (-workers N of them, 0 to
 *	decode in this process; NIVORA_WORKERS when not given); every worker
 *	is ended before "archive open" returns, and when the program exits.
 *	Paths cross between Tcl and the file system in the system encoding:
 *	names as Tcl hands them over (UTF-8) are converted to it on the way
 *	in, and the names in the summary back on the way out.
 *	The month labels and code words are made once as shared objects, so
 *	that a series of hundreds of months is a list of shared pointers.
 */

#include "archive.h"
#include "analysis.h"
#include "workers.h"
#include "savefile.h"
#include "totals.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <map>
#include <string>
#include <vector>

/* The archive of one interpreter: the command's client data. */
struct ArchiveState {
    Archive current;
    bool opened = false;
    bool loading = false;	/* an open is running (its progress runs) */
    Tcl_Obj *code_objects[256] = {};	/* shared, one per code */
    std::vector<Tcl_Obj *> month_objects;	/* shared, one per month */
    std::vector<signed char> incomplete_months;	/* -1 not yet known,
						 * else 0 or 1 */
    KeptTotals totals;		/* extent and area asked for (totals.cpp) */
    std::vector<unsigned char> pixels;	/* archive photo's buffer */
    DayState days;		/* the daily fields (daycommands.cpp) */
    AnalysisCache analysis;	/* climatologies and masks (analysis.cpp) */
};

static const char *const subcommands[] = {
    "attributes", "classes", "climatology", "close", "codes", "colours",
    "daily-extent", "days", "edge", "export", "extent", "extremes", "field",
    "get", "gif", "incomplete", "info", "map", "month", "months", "open",
    "outline", "photo", "regions", "save", "series", "table", "trend",
    "value", NULL
};
enum Subcommand {
    CMD_ATTRIBUTES, CMD_CLASSES, CMD_CLIMATOLOGY, CMD_CLOSE, CMD_CODES,
    CMD_COLOURS, CMD_DAILY_EXTENT, CMD_DAYS, CMD_EDGE, CMD_EXPORT, CMD_EXTENT,
    CMD_EXTREMES, CMD_FIELD, CMD_GET, CMD_GIF,
    CMD_INCOMPLETE, CMD_INFO, CMD_MAP, CMD_MONTH, CMD_MONTHS, CMD_OPEN, CMD_OUTLINE,
    CMD_PHOTO, CMD_REGIONS, CMD_SAVE, CMD_SERIES, CMD_TABLE, CMD_TREND,
    CMD_VALUE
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
code_object(ArchiveState *state, int code)
{
    if (state->code_objects[code] == NULL) {
	const char *word = class_word(code);
	state->code_objects[code] = word ? Tcl_NewStringObj(word, -1)
		: Tcl_NewIntObj(code);
	Tcl_IncrRefCount(state->code_objects[code]);
    }
    return state->code_objects[code];
}

Tcl_Obj *
archive_code_object(ArchiveState *state, int code)
{
    return code_object(state, code);
}

AnalysisCache *
archive_analysis_cache(ArchiveState *state)
{
    return &state->analysis;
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
forget_month_objects(ArchiveState *state)
{
    for (Tcl_Obj *obj : state->month_objects) {
	Tcl_DecrRefCount(obj);
    }
    state->month_objects.clear();
}

static void
make_month_objects(ArchiveState *state)
{
    forget_month_objects(state);
    state->incomplete_months.assign(state->current.months.size(), -1);
    kept_totals_reset(&state->totals, state->current.months.size());
    for (const ArchiveMonth &m : state->current.months) {
	Tcl_Obj *obj = Tcl_NewStringObj(label_of(m.year, m.month).c_str(), -1);
	Tcl_IncrRefCount(obj);
	state->month_objects.push_back(obj);
    }
}

static int
no_archive(Tcl_Interp *interp)
{
    Tcl_SetResult(interp, (char *) "no archive is open", TCL_STATIC);
    return TCL_ERROR;
}

/*
 * native_path --
 *
 *	A path as Tcl holds it (UTF-8), in the system encoding that the file
 *	system expects.
 */

static std::string
native_path(Tcl_Obj *path)
{
    Tcl_DString ds;
    Tcl_UtfToExternalDString(NULL, Tcl_GetString(path), -1, &ds);
    std::string native(Tcl_DStringValue(&ds), (size_t) Tcl_DStringLength(&ds));
    Tcl_DStringFree(&ds);
    return native;
}

/*
 * text_object --
 *
 *	A new object of text that may hold paths in the system encoding.
 */

static Tcl_Obj *
text_object(const std::string &text)
{
    Tcl_DString ds;
    Tcl_ExternalToUtfDString(NULL, text.c_str(), (int) text.size(), &ds);
    Tcl_Obj *obj = Tcl_NewStringObj(Tcl_DStringValue(&ds),
	    Tcl_DStringLength(&ds));
    Tcl_DStringFree(&ds);
    return obj;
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
 *	Parses a column and a row of the open archive's grid, as the files
 *	number them (their x and y indices, row 0 at the top), into the
 *	offset of that cell in the image layout (published row j is image
 *	row j + 1; the last one is held past the image).  TCL_ERROR with a
 *	message naming the argument when either is no integer or lies
 *	outside the grid.
 */

static int
parse_pixel(ArchiveState *state, Tcl_Interp *interp, Tcl_Obj *column_obj,
	Tcl_Obj *row_obj, size_t *offset)
{
    const GridSpec &grid = *state->current.grid;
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
    *offset = (size_t) (row + 1) * grid.columns + column;
    return TCL_OK;
}

/* The archive's month of a YYYY-MM argument: its index or -1. */
static int
month_index(ArchiveState *state, Tcl_Interp *interp, Tcl_Obj *obj,
	int *index)
{
    int year, month;

    if (parse_month(interp, obj, &year, &month) != TCL_OK) {
	return TCL_ERROR;
    }
    *index = archive_find_month(state->current, year, month);
    return TCL_OK;
}

/* The index of a month held, or TCL_ERROR when it is not held. */
static int
held_month_index(ArchiveState *state, Tcl_Interp *interp, Tcl_Obj *obj,
	int *index)
{
    if (month_index(state, interp, obj, index) != TCL_OK) {
	return TCL_ERROR;
    }
    if (*index < 0) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"month %s is not in the archive", Tcl_GetString(obj)));
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 * day_skips --
 *
 *	Appends to skipped the daily files whose days are held from other
 *	files (of a newer product, or the same product's later file): one
 *	entry a file, naming its day and the file kept, or how many of its
 *	days are held elsewhere.  kept counts the days held from each file.
 */

static void
day_skips(const DayStore &store, const std::vector<int> &kept,
	Tcl_Obj *skipped)
{
    struct Lost {
	int count = 0;
	int first = 0, last = 0;
	int winner = -1;
    };
    std::map<int, Lost> lost;
    for (size_t s = 0; s < store.slots.size(); s++) {
	const DaySlot &slot = store.slots[s];
	int shown = day_store_find(store, slot.date);
	if (shown < 0 || shown == (int) s) {
	    continue;
	}
	Lost &l = lost[slot.file];
	if (l.count == 0 || slot.date < l.first) {
	    l.first = slot.date;
	    l.winner = store.slots[shown].file;
	}
	if (l.count == 0 || slot.date > l.last) {
	    l.last = slot.date;
	}
	l.count++;
    }
    for (const auto &entry : lost) {
	const DayFile &loser = store.files[entry.first];
	const Lost &l = entry.second;
	std::string why;
	if (l.count == 1) {
	    const DayFile &winner = store.files[l.winner];
	    why = loser.path + ": day " + day_text(l.first) + " ("
		    + loser.product + ") is also in " + winner.path + " ("
		    + winner.product + "), "
		    + (winner.generation > loser.generation ? "the newer product"
			    : "the same product, a file read later")
		    + ", which is kept";
	} else if (kept[entry.first] == 0) {
	    why = loser.path + ": every day it holds (" + day_text(l.first)
		    + " to " + day_text(l.last) + ") is also in other files,"
		    " which are kept";
	} else {
	    why = loser.path + ": " + std::to_string(l.count) + " of its days ("
		    + day_text(l.first) + " to " + day_text(l.last)
		    + ") are also in other files, which are kept";
	}
	Tcl_Obj *pair[2] = {text_object(loser.path), text_object(why)};
	Tcl_ListObjAppendElement(NULL, skipped, Tcl_NewListObj(2, pair));
    }
}

/*
 * info_dict --
 *
 *	The summary of the open archive: hemisphere, the grid's columns and
 *	rows (the size of the archive's images), products (by generation),
 *	product_facts (productinfo.cpp: every product's precedence, pole
 *	hole and encoding), first, last, count, skipped ({file reason}
 *	each), and days (how
 *	many) when it holds daily fields, with daynote saying why they are
 *	not kept in the cache when they are not; of days alone, first and
 *	last are their months.  With days: first_day, last_day, day_products
 *	and day_files (the daily files whose days are held); the daily files
 *	whose days are all or partly held from other files are among the
 *	skipped, as months are.
 */

static Tcl_Obj *
info_dict(ArchiveState *state)
{
    Tcl_Obj *dict = Tcl_NewDictObj();
    std::vector<std::pair<int, std::string>> products;

    for (const ArchiveMonth &m : state->current.months) {
	std::pair<int, std::string> p(m.generation, m.product);
	bool seen = false;
	for (const auto &q : products) {
	    seen = seen || q == p;
	}
	if (!seen) {
	    products.push_back(p);
	}
    }
    archive_day_products(&state->days, &products);
    std::sort(products.begin(), products.end());
    Tcl_Obj *names = Tcl_NewListObj(0, NULL);
    for (const auto &p : products) {
	Tcl_ListObjAppendElement(NULL, names,
		Tcl_NewStringObj(p.second.c_str(), -1));
    }
    Tcl_Obj *skipped = Tcl_NewListObj(0, NULL);
    for (const ArchiveSkip &s : state->current.skipped) {
	Tcl_Obj *pair[2] = {text_object(s.file), text_object(s.reason)};
	Tcl_ListObjAppendElement(NULL, skipped, Tcl_NewListObj(2, pair));
    }
    std::string first, last;
    if (!state->current.months.empty()) {
	first = label_of(state->current.months.front().year,
		state->current.months.front().month);
	last = label_of(state->current.months.back().year,
		state->current.months.back().month);
    } else {
	archive_day_range(&state->days, &first, &last);	/* days alone */
    }
    char hemisphere[2] = {state->current.grid->hemisphere, '\0'};

    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("hemisphere", -1),
	    Tcl_NewStringObj(hemisphere, -1));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("columns", -1),
	    Tcl_NewIntObj(state->current.grid->columns));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("rows", -1),
	    Tcl_NewIntObj(state->current.grid->rows));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("products", -1), names);
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("product_facts", -1),
	    product_facts_dict());
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("first", -1),
	    Tcl_NewStringObj(first.c_str(), -1));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("last", -1),
	    Tcl_NewStringObj(last.c_str(), -1));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("count", -1),
	    Tcl_NewIntObj((int) state->current.months.size()));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("skipped", -1), skipped);
    if (!state->days.objects.empty()) {
	const DayStore &store = state->days.store;
	Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("days", -1),
		Tcl_NewIntObj((int) state->days.objects.size()));
	if (!state->current.day_note.empty()) {
	    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("daynote", -1),
		    text_object(state->current.day_note));
	}
	Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("first_day", -1),
		state->days.objects.front());
	Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("last_day", -1),
		state->days.objects.back());
	std::vector<std::pair<int, std::string>> day_products;
	archive_day_products(&state->days, &day_products);
	std::sort(day_products.begin(), day_products.end());
	Tcl_Obj *day_names = Tcl_NewListObj(0, NULL);
	for (const auto &p : day_products) {
	    Tcl_ListObjAppendElement(NULL, day_names,
		    Tcl_NewStringObj(p.second.c_str(), -1));
	}
	Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("day_products", -1),
		day_names);
	std::vector<int> kept(store.files.size(), 0);
	for (int slot : store.days) {
	    kept[store.slots[slot].file]++;
	}
	int files = 0;
	for (int n : kept) {
	    files += n > 0;
	}
	Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("day_files", -1),
		Tcl_NewIntObj(files));
	day_skips(store, kept, skipped);
    }
    return dict;
}

/* What the progress procedure of a load needs. */
struct ProgressScript {
    Tcl_Interp *interp;
    Tcl_Obj *command;
    int code;			/* the command's code that stopped the load */
};

/*
 * eval_progress --
 *
 *	Evaluates the progress command at global level with the files done
 *	and the files in all appended.  A break stops the load; an error
 *	stops it with that error (kept in the script's code).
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
    if (code == TCL_OK || code == TCL_CONTINUE || code == TCL_RETURN) {
	return 0;
    }
    script->code = code;
    return 1;
}

/*
 * parse_open_options --
 *
 *	The options of "archive open" into the request and the progress
 *	script.
 */

static int
parse_open_options(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
	ArchiveRequest *request, ProgressScript *script)
{
    static const char *const options[] = {
	"-hemisphere", "-progress", "-workers", NULL
    };
    enum { OPT_HEMISPHERE, OPT_PROGRESS, OPT_WORKERS };

    for (int k = 3; k < objc; k += 2) {
	int option;
	if (Tcl_GetIndexFromObj(interp, objv[k], options, "option", 0,
		&option) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (option == OPT_HEMISPHERE) {
	    const char *letter = Tcl_GetString(objv[k + 1]);
	    const GridSpec *grid = (std::strlen(letter) == 1)
		    ? grid_of(letter[0]) : NULL;
	    if (grid == NULL) {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"bad hemisphere \"%s\": must be N or S", letter));
		return TCL_ERROR;
	    }
	    request->hemisphere = grid->hemisphere;
	} else if (option == OPT_PROGRESS) {
	    script->command = objv[k + 1];
	} else {
	    int count;
	    if (Tcl_GetIntFromObj(NULL, objv[k + 1], &count) != TCL_OK
		    || count < 0 || count > 256) {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"bad worker count \"%s\": must be 0 to 256",
			Tcl_GetString(objv[k + 1])));
		return TCL_ERROR;
	    }
	    request->workers = count;
	}
    }
    return TCL_OK;
}

/*
 * open_archive --
 *
 *	"archive open PATH ?-hemisphere N|S? ?-progress CMD? ?-workers N?".
 *	PATH is a file or folder as a whole when one exists by that name,
 *	otherwise a list of them.  Returns the new archive's summary.
 */

static int
open_archive(ArchiveState *state, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    ArchiveRequest request;
    ProgressScript script = {interp, NULL, TCL_OK};

    if (objc < 3 || objc % 2 == 0) {
	Tcl_WrongNumArgs(interp, 2, objv,
		"path ?-hemisphere N|S? ?-progress command? ?-workers count?");
	return TCL_ERROR;
    }
    if (parse_open_options(interp, objc, objv, &request, &script) != TCL_OK) {
	return TCL_ERROR;
    }

    /* One path when it names something, else a list of paths. */
    Tcl_StatBuf *st = Tcl_AllocStatBuf();
    bool whole = Tcl_FSStat(objv[2], st) == 0;
    ckfree((char *) st);
    if (whole) {
	request.paths.push_back(native_path(objv[2]));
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
	    request.paths.push_back(native_path(items[k]));
	}
    }

    if (state->loading) {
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
    std::string message;
    state->loading = true;
    ArchiveStatus status = archive_load(request, &loaded, &message);
    state->loading = false;
    if (script.command != NULL) {
	Tcl_DecrRefCount(script.command);
    }
    if (status == ARCHIVE_STOPPED && script.code == TCL_BREAK) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"opening %s was stopped by the progress command",
		Tcl_GetString(objv[2])));
	Tcl_SetErrorCode(interp, "NIVORA", "ARCHIVE", "STOPPED", NULL);
	return TCL_ERROR;
    }
    if (status == ARCHIVE_STOPPED) {
	return script.code;	/* the command's error, left in the result */
    }
    if (status != ARCHIVE_OK) {
	/* The message names the paths as the file system has them. */
	Tcl_SetObjResult(interp, text_object(message));
	return TCL_ERROR;
    }
    std::string day_reason;
    if (loaded.day_fd < 0) {
	day_archive_detach(&state->days);
    } else if (!day_archive_attach(&state->days, loaded.day_fd,
	    loaded.day_store, &day_reason)) {
	loaded.skipped.push_back({loaded.day_store, day_reason});
    }
    loaded.day_fd = -1;		/* the days' own now */
    state->current = std::move(loaded);
    state->opened = true;
    analysis_forget(&state->analysis);
    make_month_objects(state);
    Tcl_SetObjResult(interp, info_dict(state));
    return TCL_OK;
}

/*
 * A month's cell as "archive value" gives it: a percent with one decimal
 * (14.8) for a product finer than whole percents, whose 15% test that
 * is; a whole percent or the word of its class otherwise.
 */
static Tcl_Obj *
cell_object(ArchiveState *state, const ArchiveMonth &m, size_t offset)
{
    int code = m.codes[offset];
    if (code <= CODE_MAX_PERCENT && !m.fine.empty()) {
	return Tcl_ObjPrintf("%.1f", cell_permille(m.codes, m.fine, offset)
		/ 10.0);
    }
    return code_object(state, code);
}

/*
 * "archive value YYYY-MM COLUMN ROW": at the product's own precision, a
 * percent with one decimal (14.8) for a product finer than whole
 * percents, whose 15% test that is; a whole percent otherwise.
 */
static int
value_of(ArchiveState *state, Tcl_Interp *interp, Tcl_Obj *const objv[])
{
    int index;
    size_t offset;

    if (month_index(state, interp, objv[2], &index) != TCL_OK
	    || parse_pixel(state, interp, objv[3], objv[4], &offset) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, (index < 0)
	    ? code_object(state, CODE_MISSING)
	    : cell_object(state, state->current.months[index], offset));
    return TCL_OK;
}

/*
 * parse_year --
 *
 *	Parses YYYY, the year of a YYYY-MM.  Returns TCL_ERROR with a
 *	message naming the argument otherwise.
 */

static int
parse_year(Tcl_Interp *interp, Tcl_Obj *obj, int *year)
{
    const char *text = Tcl_GetString(obj);
    bool ok = std::strlen(text) == 4;

    for (int k = 0; ok && k < 4; k++) {
	ok = text[k] >= '0' && text[k] <= '9';
    }
    if (!ok) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"bad year \"%s\": should be YYYY", text));
	return TCL_ERROR;
    }
    *year = std::atoi(text);
    return TCL_OK;
}

/*
 * "archive codes YYYY COLUMN ROW": the twelve codes of a year at a pixel,
 * January first, each as "archive value" gives it; a month the archive
 * does not hold is an empty element (where "archive value" says
 * missing), so that a caller tells a month without data at the pixel
 * from a month without a file.
 */
static int
codes_of(ArchiveState *state, Tcl_Interp *interp, Tcl_Obj *const objv[])
{
    int year;
    size_t offset;

    if (parse_year(interp, objv[2], &year) != TCL_OK
	    || parse_pixel(state, interp, objv[3], objv[4], &offset) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_Obj *items[12];
    for (int month = 1; month <= 12; month++) {
	int index = archive_find_month(state->current, year, month);
	items[month - 1] = (index < 0) ? Tcl_NewObj() : cell_object(state,
		state->current.months[index], offset);
    }
    Tcl_SetObjResult(interp, Tcl_NewListObj(12, items));
    return TCL_OK;
}

/*
 * "archive month YYYY-MM": the product and file of a month held, and the
 * sensor of its field when its file names one (data sets 0051 v2 and
 * 0079: of several sensors' fields, the later platform's).
 */
static int
month_of(ArchiveState *state, Tcl_Interp *interp, Tcl_Obj *const objv[])
{
    int index;

    if (held_month_index(state, interp, objv[2], &index) != TCL_OK) {
	return TCL_ERROR;
    }
    const ArchiveMonth &m = state->current.months[index];
    Tcl_Obj *dict = Tcl_NewDictObj();
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("product", -1),
	    Tcl_NewStringObj(m.product.c_str(), -1));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("file", -1),
	    text_object(m.file));
    if (!m.sensor.empty()) {
	Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("sensor", -1),
		Tcl_NewStringObj(m.sensor.c_str(), -1));
    }
    Tcl_SetObjResult(interp, dict);
    return TCL_OK;
}

/*
 * "archive attributes YYYY-MM": the global attributes of the file of a
 * month held, name and value, when it is a NetCDF file; none for the
 * other formats.
 */
static int
attributes_of(ArchiveState *state, Tcl_Interp *interp, Tcl_Obj *const objv[])
{
    int index;

    if (held_month_index(state, interp, objv[2], &index) != TCL_OK) {
	return TCL_ERROR;
    }
    /* Read in a decoding worker: the file may have changed since. */
    const std::string &file = state->current.months[index].file;
    Decoded decoded;
    decode_in_worker(decode_attributes_request(file), file, &decoded);
    Tcl_Obj *dict = Tcl_NewDictObj();
    const std::string &text = decoded.text;
    size_t at = 0;
    while (decoded.kind == KIND_ATTRIBUTES && at < text.size()) {
	size_t name_end = text.find('\0', at);
	size_t kind_end = name_end == std::string::npos ? name_end
		: text.find('\0', name_end + 1);
	size_t value_end = kind_end == std::string::npos ? kind_end
		: text.find('\0', kind_end + 1);
	if (value_end == std::string::npos) {
	    break;
	}
	std::string name = text.substr(at, name_end - at);
	char kind = text[name_end + 1];
	std::string value = text.substr(kind_end + 1, value_end - kind_end - 1);
	Tcl_Obj *obj;
	if (kind == 'N') {
	    obj = Tcl_NewListObj(0, NULL);
	    std::istringstream numbers(value);
	    double v;
	    while (numbers >> v) {
		Tcl_ListObjAppendElement(NULL, obj, Tcl_NewDoubleObj(v));
	    }
	} else {
	    obj = Tcl_NewStringObj(value.c_str(), (int) value.size());
	}
	Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj(name.c_str(), -1), obj);
	at = value_end + 1;
    }
    Tcl_SetObjResult(interp, dict);
    return TCL_OK;
}

/* "archive series COLUMN ROW": month, code, month, code, ... */
static int
series_of(ArchiveState *state, Tcl_Interp *interp, Tcl_Obj *const objv[])
{
    size_t offset;

    if (parse_pixel(state, interp, objv[2], objv[3], &offset) != TCL_OK) {
	return TCL_ERROR;
    }
    size_t count = state->current.months.size();
    std::vector<Tcl_Obj *> items(2 * count);
    for (size_t k = 0; k < count; k++) {
	items[2 * k] = state->month_objects[k];
	items[2 * k + 1] = code_object(state, state->current.months[k].codes[offset]);
    }
    Tcl_SetObjResult(interp, Tcl_NewListObj((int) items.size(), items.data()));
    return TCL_OK;
}

/* "archive photo YYYY-MM IMAGE": a month not held shows as no data. */
static int
photo_of(ArchiveState *state, Tcl_Interp *interp, Tcl_Obj *const objv[])
{
    const GridSpec &grid = *state->current.grid;
    int index;

    if (month_index(state, interp, objv[2], &index) != TCL_OK) {
	return TCL_ERROR;
    }
    std::vector<unsigned char> blank;
    const unsigned char *codes;
    if (index >= 0) {
	codes = state->current.months[index].codes.data();
    } else {
	blank.assign((size_t) grid.columns * grid.rows, CODE_MISSING);
	codes = blank.data();
    }
    return archive_photo_put(interp, Tcl_GetString(objv[3]), codes,
	    grid.columns, grid.rows, &state->pixels);
}

/*
 * "archive extent YYYY-MM ?-region NAME | -box BOX?": a dict "extent E
 * area A missing M incomplete 0|1", km^2 (see month_totals), of the
 * hemisphere or of a region (analysis.cpp); for a region of a mask
 * file, "disagree D" too: the cells of the whole grid where the mask
 * and the month disagree on land and ocean.
 */
static int
extent_of(ArchiveState *state, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    const std::vector<unsigned char> *mask;
    int index;

    if (objc < 3) {
	Tcl_WrongNumArgs(interp, 2, objv, "YYYY-MM ?-region name?");
	return TCL_ERROR;
    }
    if (month_index(state, interp, objv[2], &index) != TCL_OK
	    || region_mask(interp, &state->analysis, *state->current.grid,
		    objc - 3, objv + 3, &mask)
		    != TCL_OK) {
	return TCL_ERROR;
    }
    if (index < 0) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"month %s is not in the archive", Tcl_GetString(objv[2])));
	return TCL_ERROR;
    }
    const ArchiveMonth &m = state->current.months[index];
    const MonthTotals &totals = kept_totals(&state->totals, state->current,
	    (size_t) index, mask);
    Tcl_Obj *dict = Tcl_NewDictObj();
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("extent", -1),
	    Tcl_NewDoubleObj(totals.extent));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("area", -1),
	    Tcl_NewDoubleObj(totals.area));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("missing", -1),
	    Tcl_NewDoubleObj(totals.missing));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("incomplete", -1),
	    Tcl_NewIntObj(totals.incomplete ? 1 : 0));
    if (mask != nullptr && state->analysis.last_mask.set >= 0) {
	Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("disagree", -1),
		Tcl_NewIntObj(region_disagreement(&state->analysis,
			*state->current.grid, state->analysis.last_mask.set,
			m.codes)));
    }
    Tcl_SetObjResult(interp, dict);
    return TCL_OK;
}

/*
 * "archive incomplete ?-region NAME | -box BOX?": the months held that
 * are incomplete, in order: for a region, those with more than 5% of the
 * region's own ocean (its pole hole included) missing, whatever the
 * hemisphere's; the hemisphere's are made once per open.
 */
static int
incomplete_of(ArchiveState *state, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    const std::vector<unsigned char> *mask;
    Tcl_Obj *list = Tcl_NewListObj(0, NULL);

    if (region_mask(interp, &state->analysis, *state->current.grid,
	    objc - 2, objv + 2, &mask) != TCL_OK) {
	return TCL_ERROR;
    }
    for (size_t k = 0; k < state->current.months.size(); k++) {
	if (mask != nullptr) {
	    if (kept_totals(&state->totals, state->current, k,
		    mask).incomplete) {
		Tcl_ListObjAppendElement(NULL, list, state->month_objects[k]);
	    }
	    continue;
	}
	if (state->incomplete_months[k] < 0) {
	    const ArchiveMonth &m = state->current.months[k];
	    state->incomplete_months[k] = month_incomplete(
		    *state->current.grid, m.codes, m.fine) ? 1 : 0;
	}
	if (state->incomplete_months[k] > 0) {
	    Tcl_ListObjAppendElement(NULL, list, state->month_objects[k]);
	}
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

/* The numbers of a list argument; TCL_ERROR naming the bad element. */
static int
number_list(Tcl_Interp *interp, Tcl_Obj *list, std::vector<double> *out)
{
    int count;
    Tcl_Obj **items;

    if (Tcl_ListObjGetElements(interp, list, &count, &items) != TCL_OK) {
	return TCL_ERROR;
    }
    out->resize((size_t) count);
    for (int k = 0; k < count; k++) {
	if (Tcl_GetDoubleFromObj(interp, items[k], &(*out)[k]) != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    return TCL_OK;
}

/*
 * "archive trend XS YS": a dict "count N slope S intercept I se E low L
 * high H r1 R n_eff F se_adj EA low_adj LA high_adj HA gap G", the
 * least-squares line of YS over XS, E the slope's standard error and
 * L..H its 95% interval; R the lag-1 autocorrelation of the residuals,
 * F the effective sample size, EA and LA..HA the standard error and
 * interval adjusted for it (empty where not defined); G the widest step
 * between consecutive x, so that a caller can say when a fit spans a
 * gap of years.
 */
static int
trend_of(Tcl_Interp *interp, Tcl_Obj *const objv[])
{
    std::vector<double> xs, ys;
    Trend t;

    if (number_list(interp, objv[2], &xs) != TCL_OK
	    || number_list(interp, objv[3], &ys) != TCL_OK) {
	return TCL_ERROR;
    }
    if (xs.size() != ys.size()) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"%d x values but %d y values", (int) xs.size(),
		(int) ys.size()));
	return TCL_ERROR;
    }
    if (!trend_fit(xs, ys, &t)) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"a trend needs at least three points at two x values or more",
		-1));
	return TCL_ERROR;
    }
    const struct {
	const char *key;
	double value;
    } fields[] = {
	{"slope", t.slope}, {"intercept", t.intercept}, {"se", t.se},
	{"low", t.low}, {"high", t.high}, {"r1", t.r1}, {"n_eff", t.n_eff},
	{"se_adj", t.se_adj}, {"low_adj", t.low_adj},
	{"high_adj", t.high_adj},
    };
    Tcl_Obj *dict = Tcl_NewDictObj();
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("count", -1),
	    Tcl_NewIntObj(t.count));
    for (const auto &f : fields) {
	Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj(f.key, -1),
		std::isnan(f.value) ? Tcl_NewObj() : Tcl_NewDoubleObj(f.value));
    }
    std::vector<double> sorted = xs;
    std::sort(sorted.begin(), sorted.end());
    double gap = 0.0;
    for (size_t k = 1; k < sorted.size(); k++) {
	gap = std::max(gap, sorted[k] - sorted[k - 1]);
    }
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("gap", -1),
	    Tcl_NewDoubleObj(gap));
    Tcl_SetObjResult(interp, dict);
    return TCL_OK;
}

/*
 * "archive climatology YEARS VALUES ?-period PERIOD?": a dict "period P
 * years N of 30 mean M text T": the mean of the VALUES of the YEARS in
 * the period (a year given twice counts once, its first value), N the
 * years it rests on, M empty with fewer than 20, T as the windows say
 * it ("1981-2010, 28 of 30 years" or "no climatology (8 of 30 years)").
 */
static int
climatology_cmd(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    std::vector<double> xs, ys;
    int first = PERIOD_DEFAULT_FIRST;

    if (objc != 4 && !(objc == 6
	    && std::strcmp(Tcl_GetString(objv[4]), "-period") == 0)) {
	Tcl_WrongNumArgs(interp, 2, objv, "years values ?-period period?");
	return TCL_ERROR;
    }
    if (number_list(interp, objv[2], &xs) != TCL_OK
	    || number_list(interp, objv[3], &ys) != TCL_OK
	    || (objc == 6 && parse_period_option(interp, objv[5], &first)
		    != TCL_OK)) {
	return TCL_ERROR;
    }
    if (xs.size() != ys.size()) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("%d years but %d values",
		(int) xs.size(), (int) ys.size()));
	return TCL_ERROR;
    }
    std::vector<char> seen(PERIOD_YEARS, 0);
    double sum = 0.0;
    int years = 0;
    for (size_t k = 0; k < xs.size(); k++) {
	int y = (int) xs[k] - first;
	if (xs[k] == std::floor(xs[k]) && y >= 0 && y < PERIOD_YEARS
		&& !seen[y]) {
	    seen[y] = 1;
	    sum += ys[k];
	    years++;
	}
    }
    Tcl_Obj *dict = Tcl_NewDictObj();
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("period", -1),
	    Tcl_NewStringObj(period_text(first).c_str(), -1));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("years", -1),
	    Tcl_NewIntObj(years));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("of", -1),
	    Tcl_NewIntObj(PERIOD_YEARS));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("mean", -1),
	    years >= PERIOD_MIN_YEARS ? Tcl_NewDoubleObj(sum / years)
	    : Tcl_NewObj());
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("text", -1),
	    Tcl_NewStringObj(period_years_text(first, years).c_str(), -1));
    Tcl_SetObjResult(interp, dict);
    return TCL_OK;
}

static void
close_archive(ArchiveState *state)
{
    forget_month_objects(state);
    analysis_forget(&state->analysis);
    day_archive_detach(&state->days);
    state->current = Archive();
    state->opened = false;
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
	{1, "YYYY-MM"},			/* attributes */
	{-1, NULL},			/* classes: analysiscmd.cpp */
	{-1, NULL},			/* climatology: parses its own */
	{0, NULL},			/* close */
	{3, "YYYY column row"},		/* codes */
	{-1, NULL},			/* colours: analysiscmd.cpp */
	{-1, NULL},			/* daily-extent: daycommands.cpp */
	{-1, NULL},			/* days: daycommands.cpp */
	{-1, NULL},			/* edge: analysiscmd.cpp */
	{-1, NULL},			/* export: analysiscmd.cpp */
	{-1, NULL},			/* extent: parses its own */
	{-1, NULL},			/* extremes: tables.cpp */
	{-1, NULL},			/* field: analysiscmd.cpp */
	{-1, NULL},			/* get: getcmd.cpp */
	{-1, NULL},			/* gif: analysiscmd.cpp */
	{-1, NULL},			/* incomplete: parses its own */
	{0, NULL},			/* info */
	{-1, NULL},			/* map: analysiscmd.cpp */
	{1, "YYYY-MM"},			/* month */
	{0, NULL},			/* months */
	{-1, NULL},			/* open: parses its own */
	{-1, NULL},			/* outline: analysiscmd.cpp */
	{2, "YYYY-MM image"},		/* photo */
	{-1, NULL},			/* regions: analysiscmd.cpp */
	{-1, NULL},			/* save: savecmd.cpp */
	{2, "column row"},		/* series */
	{-1, NULL},			/* table: tables.cpp */
	{2, "xs ys"},			/* trend */
	{3, "YYYY-MM column row"},	/* value */
    };
    int index;

    ArchiveState *state = (ArchiveState *) clientData;

    int day_code;
    if (state->opened
	    && day_subcommand(&state->days, interp, objc, objv, &day_code)) {
	return day_code;
    }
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
	return open_archive(state, interp, objc, objv);
    }
    if (index == CMD_GET) {
	return archive_get_cmd(interp, objc, objv);
    }
    if (index == CMD_COLOURS || index == CMD_OUTLINE || index == CMD_CLASSES) {
	return analysis_subcommand(interp, &state->analysis, nullptr,
		subcommands[index], objc, objv);
    }
    if (index == CMD_CLOSE) {
	close_archive(state);
	return TCL_OK;
    }
    if (index == CMD_TREND) {
	return trend_of(interp, objv);
    }
    if (index == CMD_SAVE) {
	return save_subcommand(interp, objc, objv);
    }
    if (index == CMD_CLIMATOLOGY) {
	return climatology_cmd(interp, objc, objv);
    }
    if (!state->opened) {
	return no_archive(interp);
    }
    switch ((Subcommand) index) {
    case CMD_EDGE:
    case CMD_EXPORT:
    case CMD_FIELD:
    case CMD_GIF:
    case CMD_MAP:
    case CMD_REGIONS:
	state->analysis.days = state->days.open ? &state->days.store : nullptr;
	return analysis_subcommand(interp, &state->analysis, &state->current,
		subcommands[index], objc, objv);
    case CMD_EXTENT:
	return extent_of(state, interp, objc, objv);
    case CMD_TABLE:
	return table_cmd(interp, &state->analysis, state->current,
		&state->days, objc, objv);
    case CMD_EXTREMES:
	return extremes_cmd(interp, &state->analysis, state->current,
		&state->days, objc, objv);
    case CMD_INCOMPLETE:
	return incomplete_of(state, interp, objc, objv);
    case CMD_INFO:
	Tcl_SetObjResult(interp, info_dict(state));
	return TCL_OK;
    case CMD_ATTRIBUTES:
	return attributes_of(state, interp, objv);
    case CMD_MONTH:
	return month_of(state, interp, objv);
    case CMD_MONTHS:
	Tcl_SetObjResult(interp, Tcl_NewListObj((int) state->month_objects.size(),
		state->month_objects.data()));
	return TCL_OK;
    case CMD_PHOTO:
	return photo_of(state, interp, objv);
    case CMD_SERIES:
	return series_of(state, interp, objv);
    case CMD_CODES:
	return codes_of(state, interp, objv);
    case CMD_VALUE:
	return value_of(state, interp, objv);
    default:
	return TCL_ERROR;
    }
}

/*
 * archive_delete --
 *
 *	Frees an interpreter's archive when its command goes.
 */

extern "C" void
archive_delete(ClientData clientData)
{
    ArchiveState *state = (ArchiveState *) clientData;

    forget_month_objects(state);
    day_archive_detach(&state->days);
    for (Tcl_Obj *obj : state->code_objects) {
	if (obj != NULL) {
	    Tcl_DecrRefCount(obj);
	}
    }
    delete state;
}

/*
 * end_workers_at_exit --
 *
 *	Ends the decoding workers and the cache's writer of a load that is
 *	running when the program exits (the progress command may call
 *	exit).
 */

extern "C" void
end_workers_at_exit(ClientData clientData)
{
    (void) clientData;
    decode_workers_end_all();
    cache_writers_end_all();
}

/*
 * archive_create_commands --
 *
 *	Registers the "archive" command with an archive of the
 *	interpreter's own, and the "daily" command of the daily extent
 *	chart (dailycmd.cpp).
 */

extern "C" int
archive_create_commands(Tcl_Interp *interp)
{
    static bool exit_handler = false;

    if (!exit_handler) {
	Tcl_CreateExitHandler(end_workers_at_exit, NULL);
	/*
	 * A file size limit makes a save's write fail with its error, to
	 * be reported with the old file kept, instead of ending the
	 * program.
	 */
	signal(SIGXFSZ, SIG_IGN);
	exit_handler = true;
    }
    ArchiveState *state = new ArchiveState;
    state->days.owner = state;
    Tcl_CreateObjCommand(interp, "archive", archive_cmd, state,
	    archive_delete);
    return daily_create_commands(interp);
}
