/*
 * daycommands.cpp --
 *
 *	The daily subcommands of "archive", over the day store of the open
 *	archive (the daily fields a load found, held in a mapped cache
 *	file, daystore.h):
 *
 *	    archive days
 *	    archive value YYYY-MM-DD COLUMN ROW
 *	    archive series COLUMN ROW -daily
 *	    archive photo YYYY-MM-DD IMAGE
 *	    archive extent YYYY-MM-DD ?-region NAME | -box BOX?
 *	    archive month YYYY-MM-DD
 *	    archive daily-extent ?-region NAME | -box BOX?
 *
 *	The monthly forms of value, photo, extent and series are the
 *	archive command's own (commands.cpp); it hands each call to
 *	day_subcommand first, which takes those with a day's date, -daily
 *	or a daily subcommand and leaves the rest.  The days are those of
 *	the interpreter's archive (DayState, kept in its ArchiveState).
 *	Cells are named by the files' own column and row, as for months;
 *	they are held in the image layout, the published last row as one
 *	more row past the image, as in the months.  A day not
 *	held reads as missing and shows as no data; its extent is an error,
 *	a day held without any data has empty totals.  A day is complete as
 *	a month is (no more than 5% of the ocean, of the hemisphere or of
 *	the region, missing); daily-extent gives the whole series,
 *	YYYY-MM-DD EXTENT AREA ..., an incomplete day's totals empty, from
 *	the totals kept with the fields for the hemisphere, and computes a
 *	region's once per open (the cells' true areas inside the region,
 *	over the slices).
 */

#include "archive.h"
#include "analysis.h"
#include "dayseries.h"
#include "daystore.h"
#include "store.h"

#include <unistd.h>

#include <cmath>
#include <limits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

static void
forget_day_objects(DayState *d)
{
    for (Tcl_Obj *obj : d->objects) {
	Tcl_DecrRefCount(obj);
    }
    d->objects.clear();
}

/*
 * day_archive_attach --
 *
 *	Makes the day store open at fd (which it takes, name naming it) the
 *	open archive's days, in place of any before.  Returns false with a
 *	reason when it cannot be mapped (the archive then holds no days).
 */

bool
day_archive_attach(DayState *d, int fd, const std::string &name,
	std::string *reason)
{
    day_archive_detach(d);
    if (!day_store_map(fd, name, &d->store, reason)) {
	return false;
    }
    d->open = true;
    d->name = name;
    d->forgotten = false;
    for (int slot : d->store.days) {
	Tcl_Obj *obj = Tcl_NewStringObj(
		day_text(d->store.slots[slot].date).c_str(), -1);
	Tcl_IncrRefCount(obj);
	d->objects.push_back(obj);
    }
    return true;
}

/* Adds the products of the open archive's days, {generation name}. */
void
archive_day_products(const DayState *d,
	std::vector<std::pair<int, std::string>> *products)
{
    for (const DayFile &f : d->store.files) {
	std::pair<int, std::string> p(f.generation, f.product);
	bool seen = false;
	for (const auto &q : *products) {
	    seen = seen || q == p;
	}
	if (!seen) {
	    products->push_back(p);
	}
    }
}

/* The months of the first and last days held, YYYY-MM; empty without. */
void
archive_day_range(const DayState *d, std::string *first, std::string *last)
{
    if (!d->objects.empty()) {
	*first = std::string(Tcl_GetString(d->objects.front()), 7);
	*last = std::string(Tcl_GetString(d->objects.back()), 7);
    }
}

/* Forgets the open archive's days. */
void
day_archive_detach(DayState *d)
{
    forget_day_objects(d);
    d->region_totals.clear();
    day_store_close(&d->store);
    d->open = false;
}

/*
 * forget_if_damaged --
 *
 *	Once a day of the store failed to decode (it reads as missing), the
 *	store's name is removed from the cache folder, so that the next
 *	open decodes its files again and writes it anew.
 */

static void
forget_if_damaged(DayState *d)
{
    if (!d->store.damaged || d->forgotten) {
	return;
    }
    d->forgotten = true;
    int dir = cache_open_folder(cache_folder());
    if (dir >= 0) {
	day_store_unlink(d->store, dir, d->name);
	close(dir);
    }
}

/* Whether an argument has the shape of a day, YYYY-MM-DD. */
static bool
looks_like_day(Tcl_Obj *obj)
{
    const char *text = Tcl_GetString(obj);
    return std::strlen(text) == 10 && text[4] == '-' && text[7] == '-';
}

static int
parse_day(const DayState *d, Tcl_Interp *interp, Tcl_Obj *obj, int *slot)
{
    int date;
    if (!day_parse(Tcl_GetString(obj), &date)) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"bad day \"%s\": should be YYYY-MM-DD", Tcl_GetString(obj)));
	return TCL_ERROR;
    }
    *slot = d->open ? day_store_find(d->store, date) : -1;
    return TCL_OK;
}

static int
parse_cell(const DayState *d, Tcl_Interp *interp, Tcl_Obj *column_obj,
	Tcl_Obj *row_obj, size_t *offset)
{
    int column, row;
    if (Tcl_GetIntFromObj(interp, column_obj, &column) != TCL_OK
	    || Tcl_GetIntFromObj(interp, row_obj, &row) != TCL_OK) {
	return TCL_ERROR;
    }
    const DayStore &days = d->store;
    /* days.rows counts the row held past the image: the published grid
     * has days.rows - 1 rows, published row j held as row j + 1. */
    int published_rows = days.rows - 1;
    if (column < 0 || column >= days.columns || row < 0
	    || row >= published_rows) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"cell %d %d is outside the grid of the days (%d x %d)",
		column, row, days.columns, published_rows));
	return TCL_ERROR;
    }
    *offset = (size_t) (row + 1) * days.columns + column;
    return TCL_OK;
}

static Tcl_Obj *
total_object(double v)
{
    return std::isnan(v) ? Tcl_NewObj() : Tcl_NewDoubleObj(v);
}

static int
no_days(Tcl_Interp *interp)
{
    Tcl_SetResult(interp, (char *) "the archive holds no days", TCL_STATIC);
    return TCL_ERROR;
}

/* The slot of a day the archive holds; an error when none is open or the
 * day is not held. */
static int
held_day(const DayState *d, Tcl_Interp *interp, Tcl_Obj *obj, int *slot)
{
    if (!d->open) {
	return no_days(interp);
    }
    if (parse_day(d, interp, obj, slot) != TCL_OK) {
	return TCL_ERROR;
    }
    if (*slot < 0) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"day %s is not in the archive", Tcl_GetString(obj)));
	return TCL_ERROR;
    }
    return TCL_OK;
}

/* "archive value YYYY-MM-DD COLUMN ROW". */
static int
day_value(DayState *d, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    const DayStore &days = d->store;
    int slot;
    size_t offset;

    if (objc != 5) {
	Tcl_WrongNumArgs(interp, 2, objv, "YYYY-MM-DD column row");
	return TCL_ERROR;
    }
    if (!d->open) {
	return no_days(interp);
    }
    if (parse_day(d, interp, objv[2], &slot) != TCL_OK
	    || parse_cell(d, interp, objv[3], objv[4], &offset) != TCL_OK) {
	return TCL_ERROR;
    }
    int code = slot < 0 ? (int) CODE_MISSING
	    : (int) day_store_codes(days, slot)[offset];
    forget_if_damaged(d);
    Tcl_SetObjResult(interp, archive_code_object(d->owner, code));
    return TCL_OK;
}

/* "archive series COLUMN ROW -daily": day, code, day, code, ... */
static int
day_series_of(DayState *d, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    const DayStore &days = d->store;
    size_t offset;

    if (objc != 5) {
	Tcl_WrongNumArgs(interp, 2, objv, "column row ?-daily?");
	return TCL_ERROR;
    }
    if (!d->open) {
	return no_days(interp);
    }
    if (parse_cell(d, interp, objv[2], objv[3], &offset) != TCL_OK) {
	return TCL_ERROR;
    }
    std::vector<Tcl_Obj *> items(2 * days.days.size());
    for (size_t k = 0; k < days.days.size(); k++) {
	items[2 * k] = d->objects[k];
	items[2 * k + 1] = archive_code_object(d->owner, 
		day_store_codes(days, days.days[k])[offset]);
    }
    forget_if_damaged(d);
    Tcl_SetObjResult(interp, Tcl_NewListObj((int) items.size(), items.data()));
    return TCL_OK;
}

/* "archive photo YYYY-MM-DD IMAGE": a day not held shows as no data. */
static int
day_photo(DayState *d, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    const DayStore &days = d->store;
    int slot;
    if (objc != 4) {
	Tcl_WrongNumArgs(interp, 2, objv, "YYYY-MM-DD image");
	return TCL_ERROR;
    }
    if (!d->open) {
	return no_days(interp);
    }
    if (parse_day(d, interp, objv[2], &slot) != TCL_OK) {
	return TCL_ERROR;
    }
    std::vector<unsigned char> blank;
    const unsigned char *codes;
    if (slot >= 0) {
	codes = day_store_codes(days, slot);
	forget_if_damaged(d);
    } else {
	blank.assign((size_t) days.columns * (days.rows - 1), CODE_MISSING);
	codes = blank.data();
    }
    return archive_photo_put(interp, Tcl_GetString(objv[3]), codes,
	    days.columns, days.rows - 1, &d->pixels);
}

/*
 * region_series --
 *
 *	Points *region at the daily totals of the region that the options
 *	(objc words at objv: none, or -region NAME, or -box BOX) name, made
 *	once per open (the cells' true areas inside the region, over the
 *	slices); NULL for the hemisphere, whose totals the slots keep.
 */

static int
region_series(DayState *d, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[], const std::vector<DayTotals> **region)
{
    const DayStore &days = d->store;

    *region = nullptr;
    if (objc == 0) {
	return TCL_OK;
    }
    std::string key;
    for (int k = 0; k < objc; k++) {
	key += std::string(k ? " " : "") + Tcl_GetString(objv[k]);
    }
    auto at = d->region_totals.find(key);
    if (at == d->region_totals.end()) {
	const GridSpec &grid = *grid_of(days.hemisphere);
	const std::vector<unsigned char> *mask;
	if (region_mask(interp, archive_analysis_cache(d->owner), grid,
		objc, objv, &mask) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (mask == nullptr) {
	    return TCL_OK;	/* -region hemisphere */
	}
	/* The true area of each image cell inside, 0 outside. */
	const std::vector<double> &areas = cell_areas(grid);
	size_t width = (size_t) grid.columns;
	std::vector<double> weights((size_t) days.columns * days.rows, 0.0);
	for (size_t k = width; k < weights.size(); k++) {
	    weights[k] = (*mask)[k] ? areas[k - width] : 0.0;
	}
	day_series(days, weights, 0, &d->region_totals[key]);
	at = d->region_totals.find(key);
    }
    *region = &at->second;
    return TCL_OK;
}

/* The totals of a slot, of the hemisphere or of a region's series. */
static DayTotals
slot_totals(const DayState *d, const std::vector<DayTotals> *region,
	int slot)
{
    if (region != nullptr) {
	return (*region)[slot];
    }
    const DaySlot &s = d->store.slots[slot];
    return DayTotals{s.extent, s.area, s.missing, s.ocean};
}

/*
 * "archive extent YYYY-MM-DD ?-region NAME | -box BOX?": a dict "extent
 * E area A missing M incomplete 0|1", as a month's; extent and area
 * empty for a day without data.
 */
static int
day_extent(DayState *d, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    const std::vector<DayTotals> *region;
    int slot;
    if (objc != 3 && objc != 5) {
	Tcl_WrongNumArgs(interp, 2, objv, "YYYY-MM-DD ?-region name | -box box?");
	return TCL_ERROR;
    }
    if (held_day(d, interp, objv[2], &slot) != TCL_OK) {
	return TCL_ERROR;
    }
    if (region_series(d, interp, objc - 3, objv + 3, &region) != TCL_OK) {
	return TCL_ERROR;
    }
    DayTotals t = slot_totals(d, region, slot);
    Tcl_Obj *dict = Tcl_NewDictObj();
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("extent", -1),
	    total_object(t.extent));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("area", -1),
	    total_object(t.area));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("missing", -1),
	    Tcl_NewDoubleObj(t.missing));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("incomplete", -1),
	    Tcl_NewIntObj(share_incomplete(t.missing, t.ocean) ? 1 : 0));
    Tcl_SetObjResult(interp, dict);
    return TCL_OK;
}

/* "archive month YYYY-MM-DD": the product and file of a day held. */
static int
day_month(DayState *d, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    int slot;
    if (objc != 3) {
	Tcl_WrongNumArgs(interp, 2, objv, "YYYY-MM-DD");
	return TCL_ERROR;
    }
    if (held_day(d, interp, objv[2], &slot) != TCL_OK) {
	return TCL_ERROR;
    }
    const DayFile &file = d->store.files[d->store.slots[slot].file];
    Tcl_DString ds;
    Tcl_ExternalToUtfDString(NULL, file.path.c_str(), (int) file.path.size(),
	    &ds);
    Tcl_Obj *dict = Tcl_NewDictObj();
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("product", -1),
	    Tcl_NewStringObj(file.product.c_str(), -1));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("file", -1),
	    Tcl_NewStringObj(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds)));
    Tcl_DStringFree(&ds);
    Tcl_SetObjResult(interp, dict);
    return TCL_OK;
}

/*
 * "archive daily-extent ?-region NAME | -box BOX?": YYYY-MM-DD EXTENT
 * AREA ..., every day held; a day without data, or incomplete (of the
 * region: more than 5% of its ocean missing), has empty totals, so that
 * every chart shows it as a gap and the daily climatology and the
 * monthly values from days leave it out.
 */
static int
daily_extent(DayState *d, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    const DayStore &days = d->store;
    const std::vector<DayTotals> *region;

    if (objc != 2 && objc != 4) {
	Tcl_WrongNumArgs(interp, 2, objv, "?-region name | -box box?");
	return TCL_ERROR;
    }
    if (!d->open) {
	return no_days(interp);
    }
    if (region_series(d, interp, objc - 2, objv + 2, &region) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_Obj *list = Tcl_NewListObj(0, NULL);
    for (size_t k = 0; k < days.days.size(); k++) {
	DayTotals t = slot_totals(d, region, days.days[k]);
	if (share_incomplete(t.missing, t.ocean)) {
	    t.extent = t.area = std::numeric_limits<double>::quiet_NaN();
	}
	Tcl_ListObjAppendElement(NULL, list, d->objects[k]);
	Tcl_ListObjAppendElement(NULL, list, total_object(t.extent));
	Tcl_ListObjAppendElement(NULL, list, total_object(t.area));
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

/*
 * day_subcommand --
 *
 *	Takes an "archive" call that concerns days: sets *code to its
 *	result and answers true; answers false for every other call, left
 *	to the archive command.
 */

bool
day_subcommand(DayState *d, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[], int *code)
{
    if (objc < 2) {
	return false;
    }
    const char *sub = Tcl_GetString(objv[1]);
    if (std::strcmp(sub, "days") == 0) {
	if (objc != 2) {
	    Tcl_WrongNumArgs(interp, 2, objv, NULL);
	    *code = TCL_ERROR;
	} else {
	    Tcl_SetObjResult(interp, Tcl_NewListObj((int) d->objects.size(),
		    d->objects.data()));
	    *code = TCL_OK;
	}
	return true;
    }
    if (std::strcmp(sub, "daily-extent") == 0) {
	*code = daily_extent(d, interp, objc, objv);
	return true;
    }
    if (std::strcmp(sub, "series") == 0 && objc == 5
	    && std::strcmp(Tcl_GetString(objv[4]), "-daily") == 0) {
	*code = day_series_of(d, interp, objc, objv);
	return true;
    }
    if (objc < 3 || !looks_like_day(objv[2])) {
	return false;
    }
    if (std::strcmp(sub, "value") == 0) {
	*code = day_value(d, interp, objc, objv);
    } else if (std::strcmp(sub, "photo") == 0) {
	*code = day_photo(d, interp, objc, objv);
    } else if (std::strcmp(sub, "extent") == 0) {
	*code = day_extent(d, interp, objc, objv);
    } else if (std::strcmp(sub, "month") == 0) {
	*code = day_month(d, interp, objc, objv);
    } else {
	return false;
    }
    return true;
}
