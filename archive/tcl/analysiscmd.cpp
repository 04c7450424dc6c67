/*
 * analysiscmd.cpp --
 *
 *	The subcommands of "archive" over the archive's analysis (analysis.h):
 *
 *	    archive map YYYY-MM IMAGE ?option ...?
 *	    archive field YYYY-MM ?option ...?
 *	    archive edge YYYY-MM ?-median?
 *
 *	Each of map, field, edge and export takes a day held, YYYY-MM-DD,
 *	in place of the month: its anomaly is taken from the climatology of
 *	its calendar month, its difference from the same day a year before
 *	(or the day given by -reference YYYY-MM-DD).
 *
 *	    archive regions ?FILE?
 *	    archive export geotiff|netcdf FILE YYYY-MM ?option ...?
 *	    archive gif FILE {YYYY-MM ...} ?option ...?
 *	    archive gif -photos {PHOTO ...} DELAY FILE
 *	    archive colours ?NAME?
 *	    archive classes
 *	    archive outline COLUMNS ROWS STATES
 *
 *	The map options are -mode concentration|anomaly|difference|trend|
 *	season, -trend month|annual (a trend of the calendar month shown,
 *	the default, or of the annual mean; see trend_field), -season
 *	days|anomaly (the ice season of the calendar year of the month or
 *	day shown, from the days held, or its anomaly from the period's
 *	mean; see season.h), -period
 *	1981-2010|1991-2020 (the climatology period of an anomaly, the
 *	season's too),
 *	-reference YYYY-MM (the month a difference subtracts; default the
 *	same month one year earlier), -range P (the percentage points at
 *	the ends of the diverging scale, default 100), -colours NAME (the
 *	colour map; default ramp for concentration, blue-white-red for
 *	anomaly and difference) and -cell {COLUMN ROW} (field: that cell's
 *	value alone, named by the file's own column and row, as "archive
 *	value" takes them).  An animation
 *	takes -zoom Z (each cell Z x Z pixels) and -delay MS (each frame's
 *	time) too; its differences subtract the same calendar month of the
 *	reference's year (default: of the year before each frame's).
 */

#include "archive.h"
#include "analysis.h"
#include "colours.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

/* An export's failure as the command's error. */
static int
write_error(Tcl_Interp *interp, const std::string &error)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(error.c_str(), -1));
    return TCL_ERROR;
}

/* The value of a -period option: its first year, or TCL_ERROR. */
int
parse_period_option(Tcl_Interp *interp, Tcl_Obj *value, int *first)
{
    if (!period_parse(Tcl_GetString(value), first)) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"bad period \"%s\": must be 1981-2010 or 1991-2020",
		Tcl_GetString(value)));
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 * region_mask --
 *
 *	Parses "-region NAME" or "-box {LATMIN LATMAX LONWEST LONEAST}"
 *	(objc words at objv) and points *mask at the region's cells in
 *	image layout, NULL for the whole hemisphere (no option, or region
 *	"hemisphere").  TCL_ERROR with a message for a bad option, an
 *	unknown region or one of the other hemisphere.
 */

int
region_mask(Tcl_Interp *interp, AnalysisCache *cache, const GridSpec &grid,
	int objc, Tcl_Obj *const objv[],
	const std::vector<unsigned char> **mask)
{
    static const char *const options[] = {"-box", "-region", NULL};
    int option;

    *mask = nullptr;
    if (objc == 0) {
	return TCL_OK;
    }
    if (objc != 2) {
	Tcl_SetResult(interp, (char *) "wrong # args: should be \"archive "
		"extent YYYY-MM ?-region name | -box {latmin latmax lonwest "
		"loneast}?\"", TCL_STATIC);
	return TCL_ERROR;
    }
    if (Tcl_GetIndexFromObj(interp, objv[0], options, "option", 0, &option)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    std::string key = std::string(option == 0 ? "box " : "region ")
	    + Tcl_GetString(objv[1]);
    *mask = region_mask_kept(cache, grid, key);
    if (*mask != nullptr) {
	return TCL_OK;
    }
    double b[4];
    if (option == 0) {
	int count;
	Tcl_Obj **items;
	if (Tcl_ListObjGetElements(interp, objv[1], &count, &items) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (count != 4) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad box \"%s\": should be "
		    "{latmin latmax lonwest loneast}", Tcl_GetString(objv[1])));
	    return TCL_ERROR;
	}
	for (int k = 0; k < 4; k++) {
	    if (Tcl_GetDoubleFromObj(interp, items[k], &b[k]) != TCL_OK) {
		return TCL_ERROR;
	    }
	}
    }
    std::string error;
    if (!region_mask_make(cache, grid, key, Tcl_GetString(objv[1]),
	    option == 0 ? b : nullptr, mask, &error)) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(error.c_str(), -1));
	return TCL_ERROR;
    }
    return TCL_OK;
}

/* The names of the regions of grid as a Tcl list. */
static Tcl_Obj *
region_names_object(const AnalysisCache *cache, const GridSpec &grid)
{
    Tcl_Obj *list = Tcl_NewListObj(0, NULL);

    for (const std::string &name : region_names(cache, grid)) {
	Tcl_ListObjAppendElement(NULL, list,
		Tcl_NewStringObj(name.c_str(), -1));
    }
    return list;
}

/*
 * "archive regions ?FILE?": loads a mask file (kept for its grid);
 * lists the regions of the grid shown.  "archive regions -sets": a list
 * of {SET FILE NAMES}, one for each set of the grid's file.  "archive
 * regions -outline NAME": the region's outline as segments x0 y0 x1 y1
 * (as edge gives them).
 */
static int
regions_cmd(Tcl_Interp *interp, AnalysisCache *cache, const Archive &archive,
	int objc, Tcl_Obj *const objv[])
{
    const GridSpec &grid = *archive.grid;

    if (objc > 4 || (objc == 4
	    && std::strcmp(Tcl_GetString(objv[2]), "-outline") != 0)) {
	Tcl_WrongNumArgs(interp, 2, objv, "?file | -sets | -outline name?");
	return TCL_ERROR;
    }
    if (objc == 4) {
	const std::vector<unsigned char> *mask;
	Tcl_Obj *words[2] = {Tcl_NewStringObj("-region", -1), objv[3]};
	Tcl_Obj *list = Tcl_NewListObj(0, NULL);
	if (region_mask(interp, cache, grid, 2, words, &mask) != TCL_OK) {
	    Tcl_DecrRefCount(list);
	    return TCL_ERROR;
	}
	if (mask != nullptr) {
	    std::vector<unsigned char> state(mask->size());
	    std::vector<int> segments;
	    for (size_t k = 0; k < state.size(); k++) {
		state[k] = (*mask)[k] ? 1 : 2;
	    }
	    outline_segments(grid, state, &segments);
	    for (int v : segments) {
		Tcl_ListObjAppendElement(NULL, list, Tcl_NewIntObj(v));
	    }
	}
	Tcl_SetObjResult(interp, list);
	return TCL_OK;
    }
    if (objc == 3 && std::strcmp(Tcl_GetString(objv[2]), "-sets") == 0) {
	const RegionFile &file = region_file_of(cache, grid);
	Tcl_Obj *list = Tcl_NewListObj(0, NULL);
	for (size_t s = 0; s < file.sets.size(); s++) {
	    Tcl_Obj *names = Tcl_NewListObj(0, NULL);
	    for (size_t k = 0; k < file.sets[s].names.size(); k++) {
		Tcl_ListObjAppendElement(NULL, names, Tcl_NewStringObj(
			region_listed_name(file, s, k).c_str(), -1));
	    }
	    Tcl_Obj *item[3] = {
		Tcl_NewStringObj(file.sets[s].name.c_str(), -1),
		Tcl_NewStringObj(file.path.c_str(), -1), names};
	    Tcl_ListObjAppendElement(NULL, list, Tcl_NewListObj(3, item));
	}
	Tcl_SetObjResult(interp, list);
	return TCL_OK;
    }
    std::string reason;
    if (objc == 3 && !load_region_file(cache, grid, Tcl_GetString(objv[2]),
	    &reason)) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(reason.c_str(), -1));
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, region_names_object(cache, grid));
    return TCL_OK;
}

/* What the options of map, field and export ask for. */
struct MapOptions {
    MapMode mode = MODE_CONCENTRATION;
    int reference = -1;
    bool reference_given = false;
    double range = 100.0;
    const char *colours = nullptr;
    int column = -1, row = -1;
    int zoom = 1;			/* animation: pixels a cell */
    int delay = 500;			/* animation: ms a frame */
    int period = CLIMATOLOGY_FIRST_YEAR;	/* of an anomaly */
    bool annual = false;		/* trend: of the annual mean */
    bool season_anomaly = false;	/* season: its anomaly */
    int reference_day = -1;		/* -reference YYYY-MM-DD: its day
					 * number */
};

/* What a field is drawn from: a month held or a day held. */
struct FieldShown {
    int index = -1;			/* the month, or -1 for a day */
    int slot = -1;			/* the day's slot in the day store */
    int date = -1;			/* the day's number */
    int year = 0, month = 0, day = 0;	/* day 0 for a month */
    const unsigned char *codes = nullptr;
};

/* Whether an argument has the shape of a day, YYYY-MM-DD. */
static bool
is_day_text(const char *text)
{
    return std::strlen(text) == 10 && text[4] == '-' && text[7] == '-';
}

/* A YYYY-MM argument: the month's index, or -1 when it is not held. */
static int
parse_month_index(Tcl_Interp *interp, const Archive &archive, Tcl_Obj *obj,
	int *index, bool required)
{
    const char *text = Tcl_GetString(obj);
    int year, month;
    char end;

    if (std::strlen(text) != 7 || std::sscanf(text, "%4d-%2d%c", &year, &month,
	    &end) != 2 || month < 1 || month > 12 || text[4] != '-') {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"bad month \"%s\": should be YYYY-MM", text));
	return TCL_ERROR;
    }
    *index = archive_find_month(archive, year, month);
    if (*index < 0 && required) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"month %s is not in the archive", text));
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 * parse_map_options --
 *
 *	Parses the map options at objv[first..objc-1] for the month at
 *	index; a difference without -reference takes the same month a
 *	year earlier.
 */

static int
parse_map_options(Tcl_Interp *interp, const Archive &archive, int index,
	int first, int objc, Tcl_Obj *const objv[], MapOptions *o)
{
    static const char *const options[] = {
	"-cell", "-colours", "-delay", "-mode", "-period", "-range",
	"-reference", "-season", "-trend", "-zoom", NULL
    };
    enum {
	OPT_CELL, OPT_COLOURS, OPT_DELAY, OPT_MODE, OPT_PERIOD, OPT_RANGE,
	OPT_REFERENCE, OPT_SEASON, OPT_TREND, OPT_ZOOM
    };
    static const char *const modes[] = {
	"concentration", "anomaly", "difference", "trend", "season", NULL
    };
    static const char *const trends[] = {"month", "annual", NULL};
    static const char *const seasons[] = {"days", "anomaly", NULL};

    if ((objc - first) % 2 != 0) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("value for \"%s\" missing",
		Tcl_GetString(objv[objc - 1])));
	return TCL_ERROR;
    }
    for (int k = first; k < objc; k += 2) {
	int option, mode, count;
	Tcl_Obj **items;
	if (Tcl_GetIndexFromObj(interp, objv[k], options, "option", 0,
		&option) != TCL_OK) {
	    return TCL_ERROR;
	}
	Tcl_Obj *value = objv[k + 1];
	switch (option) {
	case OPT_CELL:
	    if (Tcl_ListObjGetElements(interp, value, &count, &items) != TCL_OK
		    || count != 2
		    || Tcl_GetIntFromObj(interp, items[0], &o->column) != TCL_OK
		    || Tcl_GetIntFromObj(interp, items[1], &o->row) != TCL_OK) {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"bad cell \"%s\": should be {column row}",
			Tcl_GetString(value)));
		return TCL_ERROR;
	    }
	    if (o->column < 0 || o->column >= archive.grid->columns
		    || o->row < 0 || o->row >= archive.grid->rows) {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"cell %d %d is outside the grid", o->column, o->row));
		return TCL_ERROR;
	    }
	    break;
	case OPT_COLOURS:
	    o->colours = Tcl_GetString(value);
	    if (colour_map(o->colours) == nullptr) {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"unknown colour map \"%s\"", o->colours));
		return TCL_ERROR;
	    }
	    break;
	case OPT_DELAY:
	case OPT_ZOOM:
	    if (Tcl_GetIntFromObj(interp, value, option == OPT_ZOOM ? &o->zoom
		    : &o->delay) != TCL_OK) {
		return TCL_ERROR;
	    }
	    if (o->zoom < 1 || o->zoom > 8 || o->delay < 10
		    || o->delay > 60000) {
		Tcl_SetResult(interp, (char *) "zoom must be 1 to 8 and delay "
			"10 to 60000 ms", TCL_STATIC);
		return TCL_ERROR;
	    }
	    break;
	case OPT_MODE:
	    if (Tcl_GetIndexFromObj(interp, value, modes, "mode", 0, &mode)
		    != TCL_OK) {
		return TCL_ERROR;
	    }
	    o->mode = (MapMode) mode;
	    break;
	case OPT_PERIOD:
	    if (parse_period_option(interp, value, &o->period) != TCL_OK) {
		return TCL_ERROR;
	    }
	    break;
	case OPT_TREND:
	    if (Tcl_GetIndexFromObj(interp, value, trends, "trend", 0,
		    &count) != TCL_OK) {
		return TCL_ERROR;
	    }
	    o->annual = count == 1;
	    break;
	case OPT_SEASON:
	    if (Tcl_GetIndexFromObj(interp, value, seasons, "season", 0,
		    &count) != TCL_OK) {
		return TCL_ERROR;
	    }
	    o->season_anomaly = count == 1;
	    break;
	case OPT_RANGE:
	    if (Tcl_GetDoubleFromObj(interp, value, &o->range) != TCL_OK) {
		return TCL_ERROR;
	    }
	    if (!(o->range > 0.0)) {
		Tcl_SetResult(interp, (char *) "range must be above 0",
			TCL_STATIC);
		return TCL_ERROR;
	    }
	    break;
	case OPT_REFERENCE:
	    if (is_day_text(Tcl_GetString(value))) {
		if (!day_parse(Tcl_GetString(value), &o->reference_day)) {
		    Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad day \"%s\": "
			    "should be YYYY-MM-DD", Tcl_GetString(value)));
		    return TCL_ERROR;
		}
	    } else if (parse_month_index(interp, archive, value,
		    &o->reference, false) != TCL_OK) {
		return TCL_ERROR;
	    }
	    o->reference_given = true;
	    break;
	}
    }
    if (o->mode == MODE_DIFFERENCE && !o->reference_given && index >= 0) {
	const ArchiveMonth &m = archive.months[index];
	o->reference = archive_find_month(archive, m.year - 1, m.month);
    }
    return TCL_OK;
}

/* The month label of a month held. */
static Tcl_Obj *
month_label(const ArchiveMonth &m)
{
    return Tcl_ObjPrintf("%04d-%02d", m.year, m.month);
}

/* The summary of a field: mode, month, reference, years. */
static Tcl_Obj *
field_summary(const Archive &archive, const MapField &field)
{
    static const char *const mode_names[] = {
	"concentration", "anomaly", "difference", "trend", "season"
    };
    Tcl_Obj *dict = Tcl_NewDictObj();

    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("mode", -1),
	    Tcl_NewStringObj(mode_names[field.mode], -1));
    if (field.mode == MODE_SEASON) {
	/* The year, its days, and an anomaly's period and years. */
	std::vector<std::pair<const char *, Tcl_Obj *>> fields = {
	    {"season", Tcl_NewStringObj(field.season_anomaly ? "anomaly"
		    : "days", -1)},
	    {"year", Tcl_NewIntObj(field.first_year)},
	    {"days", Tcl_NewIntObj(field.season_days)},
	    {"complete", Tcl_NewIntObj(field.season_complete)},
	};
	if (field.season_anomaly) {
	    fields.push_back({"period",
		    Tcl_NewStringObj(period_text(field.period).c_str(), -1)});
	    fields.push_back({"years", Tcl_NewIntObj(field.years)});
	    fields.push_back({"climatology", Tcl_NewStringObj(
		    period_years_text(field.period, field.years).c_str(), -1)});
	}
	for (const auto &f : fields) {
	    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj(f.first, -1),
		    f.second);
	}
	return dict;
    }
    if (field.mode == MODE_TREND) {
	/* The years, and the outline of the significant cells. */
	const GridSpec &grid = *archive.grid;
	std::vector<unsigned char> state(field.klass.size(), 0);
	std::vector<int> segments;
	int count = 0;
	for (size_t k = 0; k < state.size(); k++) {
	    if (field.klass[k] == CLASS_VALUE) {
		state[k] = field.significant[k] ? 1 : 2;
		count += field.significant[k];
	    }
	}
	outline_segments(grid, state, &segments);
	Tcl_Obj *list = Tcl_NewListObj(0, NULL);
	for (int v : segments) {
	    Tcl_ListObjAppendElement(NULL, list, Tcl_NewIntObj(v));
	}
	const struct {
	    const char *key;
	    Tcl_Obj *value;
	} fields[] = {
	    {"period", Tcl_NewIntObj(field.trend_month)},
	    {"years", Tcl_NewIntObj(field.years)},
	    {"first", Tcl_NewIntObj(field.first_year)},
	    {"last", Tcl_NewIntObj(field.last_year)},
	    {"significant", Tcl_NewIntObj(count)},
	    {"outline", list},
	};
	for (const auto &f : fields) {
	    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj(f.key, -1), f.value);
	}
	return dict;
    }
    if (field.day >= 0) {
	std::string day = day_text(field.day);
	Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("month", -1),
		Tcl_NewStringObj(day.c_str(), 7));
	Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("day", -1),
		Tcl_NewStringObj(day.c_str(), -1));
    } else {
	Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("month", -1),
		month_label(archive.months[field.index]));
    }
    if (field.mode == MODE_DIFFERENCE && field.day >= 0) {
	Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("reference", -1),
		field.reference_day >= 0
			? Tcl_NewStringObj(day_text(field.reference_day).c_str(), -1)
			: Tcl_NewStringObj("", 0));
    } else if (field.mode == MODE_DIFFERENCE) {
	Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("reference", -1),
		field.reference >= 0 ? month_label(archive.months[field.reference])
			: Tcl_NewStringObj("", 0));
    }
    if (field.mode == MODE_ANOMALY) {
	Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("years", -1),
		Tcl_NewIntObj(field.years));
	Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("period", -1),
		Tcl_NewStringObj(period_text(field.period).c_str(), -1));
	Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("climatology", -1),
		Tcl_NewStringObj(period_years_text(field.period,
			field.years).c_str(), -1));
    }
    return dict;
}

/* The value of one cell of a field: a number or the word of its class. */
static Tcl_Obj *
cell_object(const MapField &field, size_t k)
{
    switch (field.klass[k]) {
    case CLASS_VALUE:
	return Tcl_NewDoubleObj(std::round(field.value[k] * 1000.0) / 1000.0);
    case CLASS_NO_CLIMATOLOGY:
	if (field.mode == MODE_SEASON) {
	    return Tcl_NewStringObj(season_gap_text(field, k).c_str(), -1);
	}
	return Tcl_NewStringObj(field.mode == MODE_TREND
		? "fewer than 20 years" : "no climatology", -1);
    case CODE_POLE: return Tcl_NewStringObj("pole", -1);
    case CODE_LAKE: return Tcl_NewStringObj("lake", -1);
    case CODE_COAST: return Tcl_NewStringObj("coast", -1);
    case CODE_LAND: return Tcl_NewStringObj("land", -1);
    default: return Tcl_NewStringObj("missing", -1);
    }
}

/* The colour of a class, from the one class table (colours.h). */
static void
class_colour(int klass, unsigned char *rgba)
{
    MapColour c = map_class_colour(klass);
    rgba[0] = c.red;
    rgba[1] = c.green;
    rgba[2] = c.blue;
    rgba[3] = 255;
}

/*
 * field_colours --
 *
 *	The pixels of a field: concentration 0..100 % and an ice season's
 *	0..366 days over the colour map, anomaly, difference, trend and
 *	the season's anomaly over -range..+range, centred on 0.
 */

static void
field_colours(const MapField &field, const MapOptions &o,
	std::vector<unsigned char> *rgba)
{
    bool days = field.mode == MODE_SEASON && !field.season_anomaly;
    const char *name = o.colours ? o.colours
	    : (field.mode == MODE_CONCENTRATION || days) ? "ramp"
	    : "blue-white-red";
    const unsigned char *table = colour_map(name);
    size_t cells = field.value.size();

    rgba->resize(cells * 4);
    for (size_t k = 0; k < cells; k++) {
	unsigned char *p = &(*rgba)[4 * k];
	if (field.klass[k] != CLASS_VALUE) {
	    class_colour(field.klass[k], p);
	    continue;
	}
	int entry;
	if (field.mode == MODE_CONCENTRATION) {
	    /* ceil(255 c / 100) of the percent code c (the value rounded
	     * half up): the ramp then reads back as c. */
	    entry = (255 * (int) std::floor(field.value[k] + 0.5) + 99) / 100;
	} else if (days) {
	    entry = (int) std::lround(std::min(1.0, field.value[k]
		    / (double) SEASON_MAX_DAYS) * 255.0);
	} else {
	    double t = 0.5 + field.value[k] / (2.0 * o.range);
	    entry = (int) std::lround(std::min(1.0, std::max(0.0, t)) * 255.0);
	}
	std::memcpy(p, table + 3 * entry, 3);
	p[3] = 255;
    }
}

/* A month's label, YYYY-MM. */
static std::string
label_of_month(int year, int month)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", year, month);
    return text;
}

/*
 * parse_shown --
 *
 *	Parses what a field is of: a month held (YYYY-MM) or a day held
 *	(YYYY-MM-DD).  Either not held is an error, but for a field of the
 *	year (any_month): then a month not held stands for its year.
 */

static int
parse_shown(Tcl_Interp *interp, AnalysisCache *cache, const Archive &archive,
	Tcl_Obj *obj, FieldShown *shown, bool any_month = false)
{
    const char *text = Tcl_GetString(obj);
    if (!is_day_text(text)) {
	if (parse_month_index(interp, archive, obj, &shown->index, !any_month)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	if (shown->index < 0) {
	    std::sscanf(text, "%4d-%2d", &shown->year, &shown->month);
	    return TCL_OK;
	}
	const ArchiveMonth &m = archive.months[shown->index];
	shown->year = m.year;
	shown->month = m.month;
	shown->codes = m.codes.data();
	return TCL_OK;
    }
    if (!day_parse(text, &shown->date)) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"bad day \"%s\": should be YYYY-MM-DD", text));
	return TCL_ERROR;
    }
    shown->slot = cache->days ? day_store_find(*cache->days, shown->date) : -1;
    if (shown->slot < 0) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"day %s is not in the archive", text));
	return TCL_ERROR;
    }
    day_civil(shown->date, &shown->year, &shown->month, &shown->day);
    shown->codes = day_store_codes(*cache->days, shown->slot);
    return TCL_OK;
}

/*
 * season_source --
 *
 *	What a season field is of: the year (month and day 0), the products
 *	of its days, and its first and last day's files.
 */

static void
season_source(const DayStore &days, int year, ExportSource *source)
{
    source->year = year;
    source->month = 0;
    source->day = 0;
    int first = -1, last = -1;
    for (int date = day_number(year, 1, 1); date < day_number(year + 1, 1, 1);
	    date++) {
	int slot = day_store_find(days, date);
	if (slot >= 0) {
	    first = first < 0 ? slot : first;
	    last = slot;
	    const std::string &product = days.files[days.slots[slot].file].product;
	    if (source->product.find(product) == std::string::npos) {
		source->product += (source->product.empty() ? "" : ", ")
			+ product;
	    }
	}
    }
    if (first >= 0) {
	const std::string &a = days.files[days.slots[first].file].path;
	const std::string &b = days.files[days.slots[last].file].path;
	source->file = a.substr(a.find_last_of('/') + 1);
	if (b != a) {
	    source->file += " to " + b.substr(b.find_last_of('/') + 1);
	}
    }
}

/* "archive map|field|export ...": the field of a month, shown or given. */
static int
field_cmd(Tcl_Interp *interp, AnalysisCache *cache, const Archive &archive,
	const char *name,
	int objc, Tcl_Obj *const objv[])
{
    bool is_map = std::strcmp(name, "map") == 0;
    bool is_export = std::strcmp(name, "export") == 0;
    int first = is_map ? 4 : is_export ? 5 : 3;
    int month_arg = is_export ? 4 : 2;
    int index;
    MapOptions o;

    if (objc < first) {
	Tcl_WrongNumArgs(interp, 2, objv, is_map ? "YYYY-MM image ?option ...?"
		: is_export ? "geotiff|netcdf file YYYY-MM ?option ...?"
		: "YYYY-MM ?option ...?");
	return TCL_ERROR;
    }
    int format = 0;
    if (is_export) {
	static const char *const formats[] = {"geotiff", "netcdf", NULL};
	if (Tcl_GetIndexFromObj(interp, objv[2], formats, "format", 0, &format)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
    }
    /* A season is of the year: any month of it will do. */
    bool of_year = false;
    for (int k = first; k + 1 < objc; k += 2) {
	if (std::strcmp(Tcl_GetString(objv[k]), "-mode") == 0) {
	    of_year = std::strcmp(Tcl_GetString(objv[k + 1]), "season") == 0;
	}
    }
    FieldShown shown;
    if (parse_shown(interp, cache, archive, objv[month_arg], &shown, of_year)
	    != TCL_OK
	    || parse_map_options(interp, archive, shown.index, first, objc,
		    objv, &o) != TCL_OK) {
	return TCL_ERROR;
    }
    index = shown.index;
    MapField field;
    ExportSource source;
    source.year = shown.year;
    source.month = shown.month;
    source.day = shown.day;
    if (o.mode == MODE_SEASON && cache->days == nullptr) {
	Tcl_SetResult(interp, (char *) "an ice season needs the days of a "
		"year: no days are held", TCL_STATIC);
	return TCL_ERROR;
    }
    if (o.mode == MODE_SEASON) {
	/* The season of the calendar year shown, a month's or a day's. */
	season_field(cache, *cache->days, shown.year, o.season_anomaly,
		o.period, &field);
	field.index = index;
	field.day = index >= 0 ? -1 : shown.date;
	season_source(*cache->days, shown.year, &source);
    }
    if (o.mode == MODE_TREND) {
	/* The trend of the calendar month shown, a month's or a day's. */
	trend_field(archive, o.annual ? 0 : shown.month, &field);
	field.index = index;
	field.day = index >= 0 ? -1 : shown.date;
    }
    if (index >= 0) {
	if (o.mode != MODE_TREND && o.mode != MODE_SEASON) {
	    map_field(cache, archive, o.mode, index, o.reference, &field,
		    o.period);
	}
	if (o.mode != MODE_SEASON) {
	    source.product = archive.months[index].product;
	    source.file = archive.months[index].file;
	}
	if (o.mode == MODE_DIFFERENCE && field.reference >= 0) {
	    const ArchiveMonth &r = archive.months[field.reference];
	    source.reference = label_of_month(r.year, r.month);
	}
    } else {
	const DayStore &days = *cache->days;
	if (o.mode != MODE_TREND && o.mode != MODE_SEASON) {
	    int reference_day = -1;
	    if (o.mode == MODE_DIFFERENCE) {
		reference_day = o.reference_day >= 0 ? o.reference_day
			: day_number(shown.year - 1, shown.month,
				shown.month == 2 && shown.day == 29 ? 28
					: shown.day);
	    }
	    int reference_slot = reference_day >= 0
		    ? day_store_find(days, reference_day) : -1;
	    map_field_codes(cache, archive, o.mode, shown.codes, nullptr,
		    shown.month, reference_slot >= 0, reference_slot >= 0
			    ? day_store_codes(days, reference_slot) : nullptr,
		    nullptr, &field, o.period);
	    field.day = shown.date;
	    if (reference_slot >= 0) {
		field.reference_day = reference_day;
		source.reference = day_text(reference_day);
	    }
	}
	if (o.mode != MODE_SEASON) {
	    const DayFile &file = days.files[days.slots[shown.slot].file];
	    source.product = file.product;
	    source.file = file.path;
	}
    }
    const GridSpec &grid = *archive.grid;
    if (is_map) {
	std::vector<unsigned char> rgba;
	field_colours(field, o, &rgba);
	if (archive_photo_put_rgba(interp, Tcl_GetString(objv[3]),
		rgba.data(), grid.columns, grid.rows) != TCL_OK) {
	    return TCL_ERROR;
	}
	Tcl_SetObjResult(interp, field_summary(archive, field));
	return TCL_OK;
    }
    if (is_export) {
	const char *path = Tcl_GetString(objv[3]);
	std::string error;
	bool ok = (format == 0)
		? export_geotiff(grid, field, source, path, &error)
		: export_netcdf(grid, field, source, path, &error);
	if (!ok) {
	    return write_error(interp, error);
	}
	Tcl_SetObjResult(interp, field_summary(archive, field));
	return TCL_OK;
    }
    if (o.column >= 0) {
	/* The file's row j is image row j + 1. */
	size_t k = (size_t) (o.row + 1) * grid.columns + o.column;
	if (field.mode == MODE_TREND) {
	    /* A trend's cell: its value and whether it is significant. */
	    Tcl_Obj *cell = Tcl_NewDictObj();
	    Tcl_DictObjPut(NULL, cell, Tcl_NewStringObj("value", -1),
		    cell_object(field, k));
	    Tcl_DictObjPut(NULL, cell, Tcl_NewStringObj("significant", -1),
		    Tcl_NewIntObj(field.significant[k]));
	    Tcl_SetObjResult(interp, cell);
	    return TCL_OK;
	}
	Tcl_SetObjResult(interp, cell_object(field, k));
	return TCL_OK;
    }
    std::vector<Tcl_Obj *> items(field.value.size());
    for (size_t k = 0; k < items.size(); k++) {
	items[k] = cell_object(field, k);
    }
    Tcl_Obj *dict = field_summary(archive, field);
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("values", -1),
	    Tcl_NewListObj((int) items.size(), items.data()));
    Tcl_SetObjResult(interp, dict);
    return TCL_OK;
}

/*
 * gif_cmd --
 *
 *	"archive gif FILE {YYYY-MM ...} ?option ...?": the months' fields
 *	as the frames of an animated GIF.
 */

static int
gif_cmd(Tcl_Interp *interp, AnalysisCache *cache, const Archive &archive,
	int objc,
	Tcl_Obj *const objv[])
{
    int count;
    Tcl_Obj **items;
    MapOptions o;

    if (objc < 4) {
	Tcl_WrongNumArgs(interp, 2, objv, "file months ?option ...?");
	return TCL_ERROR;
    }
    if (Tcl_ListObjGetElements(interp, objv[3], &count, &items) != TCL_OK) {
	return TCL_ERROR;
    }
    if (count == 0) {
	Tcl_SetResult(interp, (char *) "no months to animate", TCL_STATIC);
	return TCL_ERROR;
    }
    std::vector<int> indices(count);
    for (int k = 0; k < count; k++) {
	if (parse_month_index(interp, archive, items[k], &indices[k], true)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
    }
    if (parse_map_options(interp, archive, indices[0], 4, objc, objv, &o)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    if (o.mode == MODE_TREND || o.mode == MODE_SEASON) {
	Tcl_SetResult(interp, (char *) (o.mode == MODE_TREND
		? "a trend map is one map, not an animation"
		: "an ice season map is one map, not an animation"),
		TCL_STATIC);
	return TCL_ERROR;
    }
    int reference_year = -1;
    if (o.reference_given) {
	for (int k = 4; k + 1 < objc; k += 2) {
	    if (std::strcmp(Tcl_GetString(objv[k]), "-reference") == 0) {
		reference_year = std::atoi(Tcl_GetString(objv[k + 1]));
	    }
	}
    }
    std::vector<MapField> frames(count);
    for (int k = 0; k < count; k++) {
	const ArchiveMonth &m = archive.months[indices[k]];
	int reference = archive_find_month(archive,
		reference_year >= 0 ? reference_year : m.year - 1, m.month);
	map_field(cache, archive, o.mode, indices[k], reference, &frames[k],
		o.period);
    }
    const char *name = o.colours ? o.colours
	    : (o.mode == MODE_CONCENTRATION) ? "ramp" : "blue-white-red";
    std::string error;
    return export_gif(*archive.grid, frames, colour_map(name), o.range,
	    o.zoom, o.delay, Tcl_GetString(objv[2]), &error)
	    ? TCL_OK : write_error(interp, error);
}

/*
 * gif_photos_cmd --
 *
 *	"archive gif -photos {PHOTO ...} DELAY FILE": photo images of one
 *	size (the viewer's map images, title, key and colour bar drawn) as
 *	the frames of an animated GIF, each shown for DELAY ms.
 */

static int
gif_photos_cmd(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    int count, delay;
    Tcl_Obj **items;
    if (objc != 6) {
	Tcl_WrongNumArgs(interp, 2, objv, "-photos photos delay file");
	return TCL_ERROR;
    }
    if (Tcl_ListObjGetElements(interp, objv[3], &count, &items) != TCL_OK
	    || Tcl_GetIntFromObj(interp, objv[4], &delay) != TCL_OK) {
	return TCL_ERROR;
    }
    if (count == 0 || delay < 10 || delay > 60000) {
	Tcl_SetResult(interp, (char *) "no frames, or a delay not of 10 to "
		"60000 ms", TCL_STATIC);
	return TCL_ERROR;
    }
    std::vector<std::vector<unsigned char>> planes(3 * (size_t) count);
    int width = 0, height = 0;
    for (int k = 0; k < count; k++) {
	int w, h;
	if (archive_photo_get_rgb(interp, Tcl_GetString(items[k]),
		&planes[3 * (size_t) k], &w, &h) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (k == 0) {
	    width = w;
	    height = h;
	} else if (w != width || h != height || w == 0 || h == 0) {
	    Tcl_SetResult(interp, (char *) "the frames differ in size",
		    TCL_STATIC);
	    return TCL_ERROR;
	}
    }
    std::string error;
    return export_gif_photos(planes, width, height, delay,
	    Tcl_GetString(objv[5]), &error)
	    ? TCL_OK : write_error(interp, error);
}

/*
 * edge_cmd --
 *
 *	"archive edge YYYY-MM|YYYY-MM-DD ?-median? ?-period PERIOD?": the
 *	ice edge of the month or day (its cells of at least 15% at the
 *	product's precision, the cells extent counts, and the pole hole), or
 *	the median ice edge of its calendar month over the period (1981-2010
 *	unless given; complete months only), as a dict of years (the months
 *	it rests on), cells (of ice) and segments, and for the median the
 *	period and its climatology text: with fewer than 20 of the period's
 *	years there is no median edge, "no climatology (8 of 30 years)".
 */

static int
edge_cmd(Tcl_Interp *interp, AnalysisCache *cache, const Archive &archive,
	int objc,
	Tcl_Obj *const objv[])
{
    int index, period = CLIMATOLOGY_FIRST_YEAR;
    bool median = false, usage = objc < 3;

    for (int k = 3; k < objc && !usage; k++) {
	const char *word = Tcl_GetString(objv[k]);
	if (std::strcmp(word, "-median") == 0) {
	    median = true;
	} else if (std::strcmp(word, "-period") == 0 && k + 1 < objc) {
	    if (parse_period_option(interp, objv[++k], &period) != TCL_OK) {
		return TCL_ERROR;
	    }
	} else {
	    usage = true;
	}
    }
    if (usage) {
	Tcl_WrongNumArgs(interp, 2, objv,
		"YYYY-MM ?-median? ?-period period?");
	return TCL_ERROR;
    }
    /* A day's own edge, or the median edge of its calendar month. */
    FieldShown shown;
    bool day = is_day_text(Tcl_GetString(objv[2]));
    if (day ? parse_shown(interp, cache, archive, objv[2], &shown) != TCL_OK
	    : parse_month_index(interp, archive, objv[2], &index, !median)
		    != TCL_OK) {
	return TCL_ERROR;
    }
    const GridSpec &grid = *archive.grid;
    size_t cells = (size_t) grid.columns * grid.rows;
    std::vector<unsigned char> state(cells, 0);
    int years = 1, ice_cells = 0;
    if (!median) {
	/* A day's codes are whole percent; a month's may be finer. */
	static const std::vector<signed char> whole;
	const unsigned char *codes = day ? shown.codes
		: archive.months[index].codes.data();
	const std::vector<signed char> &fine = day ? whole
		: archive.months[index].fine;
	for (size_t k = 0; k < cells; k++) {
	    unsigned code = codes[k];
	    state[k] = (code == CODE_POLE || (code <= CODE_MAX_PERCENT
		    && 10 * (int) code + (fine.empty() ? 0 : fine[k])
			    >= EXTENT_PERMILLE))
		    ? 1 : code <= CODE_MAX_PERCENT ? 2 : 0;
	}
    } else {
	int month = std::atoi(Tcl_GetString(objv[2]) + 5);
	const Climatology &clim = climatology_of(cache, archive, month,
		period);
	years = clim.months_used;
	for (size_t k = 0; k < cells && years >= CLIMATOLOGY_MIN_YEARS; k++) {
	    if (clim.ice_years[k] * 2 >= years) {
		state[k] = 1;
	    } else if (clim.years[k] > 0) {
		state[k] = 2;
	    }
	}
    }
    for (unsigned char s : state) {
	ice_cells += s == 1;
    }
    std::vector<int> segments;
    outline_segments(grid, state, &segments);
    Tcl_Obj *list = Tcl_NewListObj(0, NULL);
    for (int v : segments) {
	Tcl_ListObjAppendElement(NULL, list, Tcl_NewIntObj(v));
    }
    Tcl_Obj *dict = Tcl_NewDictObj();
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("years", -1),
	    Tcl_NewIntObj(years));
    if (median) {
	Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("period", -1),
		Tcl_NewStringObj(period_text(period).c_str(), -1));
	Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("climatology", -1),
		Tcl_NewStringObj(period_years_text(period, years).c_str(), -1));
    }
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("cells", -1),
	    Tcl_NewIntObj(ice_cells));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("segments", -1), list);
    Tcl_SetObjResult(interp, dict);
    return TCL_OK;
}

/*
 * colours_cmd --
 *
 *	"archive colours ?NAME?": the names of the colour maps, or a map's
 *	256 colours as #rrggbb, low end first.  Needs no archive.
 */

static int
colours_cmd(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc > 3) {
	Tcl_WrongNumArgs(interp, 2, objv, "?name?");
	return TCL_ERROR;
    }
    Tcl_Obj *list = Tcl_NewListObj(0, NULL);
    if (objc == 2) {
	for (int k = 0; colour_map_names[k] != NULL; k++) {
	    Tcl_ListObjAppendElement(NULL, list,
		    Tcl_NewStringObj(colour_map_names[k], -1));
	}
	Tcl_SetObjResult(interp, list);
	return TCL_OK;
    }
    const unsigned char *table = colour_map(Tcl_GetString(objv[2]));
    if (table == nullptr) {
	Tcl_DecrRefCount(list);
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("unknown colour map \"%s\"",
		Tcl_GetString(objv[2])));
	return TCL_ERROR;
    }
    for (int e = 0; e < 256; e++) {
	Tcl_ListObjAppendElement(NULL, list, Tcl_ObjPrintf("#%02x%02x%02x",
		table[3 * e], table[3 * e + 1], table[3 * e + 2]));
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

/*
 * outline_cmd --
 *
 *	"archive outline COLUMNS ROWS STATES": the outline of any grid of
 *	states, one character a cell row by row ("1" ice, "2" open water,
 *	anything else neither), as edge gives it.  Needs no archive: the
 *	viewer outlines the bundled maps with it.
 */

static int
outline_cmd(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    int columns, rows, length;

    if (objc != 5) {
	Tcl_WrongNumArgs(interp, 2, objv, "columns rows states");
	return TCL_ERROR;
    }
    if (Tcl_GetIntFromObj(interp, objv[2], &columns) != TCL_OK
	    || Tcl_GetIntFromObj(interp, objv[3], &rows) != TCL_OK) {
	return TCL_ERROR;
    }
    const char *text = Tcl_GetStringFromObj(objv[4], &length);
    if (columns < 1 || rows < 1 || (long) columns * rows != length) {
	Tcl_SetResult(interp, (char *) "states must hold columns x rows "
		"characters", TCL_STATIC);
	return TCL_ERROR;
    }
    GridSpec grid = {'N', columns, rows, 0.0, 0.0, 1.0};
    std::vector<unsigned char> state(length);
    for (int k = 0; k < length; k++) {
	state[k] = text[k] == '1' ? 1 : text[k] == '2' ? 2 : 0;
    }
    std::vector<int> segments;
    outline_segments(grid, state, &segments);
    Tcl_Obj *list = Tcl_NewListObj(0, NULL);
    for (int v : segments) {
	Tcl_ListObjAppendElement(NULL, list, Tcl_NewIntObj(v));
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

/*
 * classes_cmd --
 *
 *	"archive classes": the classes of cells without a value, in the
 *	order of the keys, as word, #rrggbb and flag value each.  Needs no
 *	archive.
 */

static int
classes_cmd(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 2, objv, NULL);
	return TCL_ERROR;
    }
    Tcl_Obj *list = Tcl_NewListObj(0, NULL);
    for (const MapClass &c : MAP_CLASSES) {
	Tcl_ListObjAppendElement(NULL, list, Tcl_NewStringObj(c.word, -1));
	Tcl_ListObjAppendElement(NULL, list, Tcl_ObjPrintf("#%02x%02x%02x",
		c.colour.red, c.colour.green, c.colour.blue));
	Tcl_ListObjAppendElement(NULL, list, Tcl_NewIntObj(c.code));
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

/*
 * analysis_subcommand --
 *
 *	Runs the analysis subcommand name over the open archive (NULL when
 *	none is open) with the interpreter's analysis cache.  objv holds
 *	the whole command.
 */

int
analysis_subcommand(Tcl_Interp *interp, AnalysisCache *cache,
	const Archive *archive,
	const char *name, int objc, Tcl_Obj *const objv[])
{
    if (std::strcmp(name, "colours") == 0) {
	return colours_cmd(interp, objc, objv);
    }
    if (std::strcmp(name, "outline") == 0) {
	return outline_cmd(interp, objc, objv);
    }
    if (std::strcmp(name, "classes") == 0) {
	return classes_cmd(interp, objc, objv);
    }
    if (archive == nullptr) {
	Tcl_SetResult(interp, (char *) "no archive is open", TCL_STATIC);
	return TCL_ERROR;
    }
    if (std::strcmp(name, "edge") == 0) {
	return edge_cmd(interp, cache, *archive, objc, objv);
    }
    if (std::strcmp(name, "regions") == 0) {
	return regions_cmd(interp, cache, *archive, objc, objv);
    }
    if (std::strcmp(name, "gif") == 0) {
	if (objc >= 3 && std::strcmp(Tcl_GetString(objv[2]), "-photos") == 0) {
	    return gif_photos_cmd(interp, objc, objv);
	}
	return gif_cmd(interp, cache, *archive, objc, objv);
    }
    return field_cmd(interp, cache, *archive, name, objc, objv);
}
