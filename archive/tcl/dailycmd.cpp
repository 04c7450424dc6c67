/*
 * dailycmd.cpp --
 *
 *	The Tcl command "daily": what the daily extent chart computes
 *	natively, on series that scripts hand it.
 *
 *	    daily published FILE
 *		The published daily extent table: a dict with "hemisphere"
 *		(N, S or empty when the file's name does not say) and
 *		"series", a flat list YYYY-MM-DD EXTENT MISSING ... in km^2,
 *		an empty EXTENT for a day without a value.
 *	    daily climatology SERIES ?-period PERIOD? ?-from YEAR? ?-to YEAR?
 *		SERIES is a flat list YYYY-MM-DD VALUE ..., an empty VALUE
 *		for a missing (or incomplete) day.  Returns 366 lists, one
 *		a day of the year from 1 January (29 February the 60th,
 *		given the years without one from their 28 February and 1
 *		March), each {YEARS MEDIAN P10 P25 P75 P90 MEAN SD}: how
 *		many reference years hold the day, then the statistics,
 *		empty when none is defined or fewer than 20 of 30 years
 *		hold it.  The reference years are the period's, 1981-2010
 *		(or 1991-2020), unless given.
 *	    daily monthly SERIES
 *		The monthly means of a daily series (the published index's
 *		monthly values): a flat list YYYY-MM MEAN DAYS LENGTH ...,
 *		one a month holding a day with a value, DAYS the days
 *		averaged, LENGTH the days of the month.  A month needs
 *		monthly_days_needed of its days (20; 10 before August 1987,
 *		when the sensor gave every other day): with fewer, MEAN is
 *		empty, a gap.
 *	    daily points RUNS FIRST LAST AX BX AY BY
 *		The canvas points of a year's runs (as daily seasons gives
 *		them) between the slots FIRST and LAST: one flat list
 *		X Y ... a run, X = AX * slot + BX and Y = AY * value + BY,
 *		each run cut where it first leaves the slots (empty when
 *		none of it is in them).
 *	    daily range LINES FIRST LAST
 *		{MIN MAX} of the values of the runs of every year in LINES
 *		(a list of what daily seasons gives a year) at the slots
 *		FIRST to LAST, empty when there is none.
 *	    daily seasons SERIES ?-start MONTH?
 *		The series cut into years for the chart: a dict from each
 *		year (the year in which its season begins, on the first of
 *		MONTH, January unless given) to its runs of consecutive
 *		days with values, each a flat list X VALUE ...; X is the
 *		day's slot counted from the first of MONTH (0..365, 29
 *		February keeping its slot in every year), so that a
 *		missing day ends a run and is never joined across.
 */

#include "climatology.h"
#include "daystore.h"
#include "extentcsv.h"

#include <tcl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

static const int REFERENCE_FIRST = 1981;
static const int REFERENCE_LAST = 2010;

static Tcl_Obj *
number_object(double v)
{
    return std::isnan(v) ? Tcl_NewObj() : Tcl_NewDoubleObj(v);
}

static int
published_of(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    std::vector<PublishedDay> rows;
    std::string reason;
    char hemisphere = 0;

    if (objc != 3) {
	Tcl_WrongNumArgs(interp, 2, objv, "FILE");
	return TCL_ERROR;
    }
    const char *path = Tcl_GetString(objv[2]);
    int answer = read_extent_csv(path, &hemisphere, &rows, &reason);
    if (answer == 0) {
	reason = std::string(path) + ": not a daily extent table";
    }
    if (answer != 1) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(reason.c_str(), -1));
	return TCL_ERROR;
    }
    Tcl_Obj *series = Tcl_NewListObj(0, NULL);
    for (const PublishedDay &row : rows) {
	Tcl_ListObjAppendElement(NULL, series,
		Tcl_NewStringObj(day_text(row.date).c_str(), -1));
	Tcl_ListObjAppendElement(NULL, series, number_object(row.extent));
	Tcl_ListObjAppendElement(NULL, series, number_object(row.missing));
    }
    Tcl_Obj *result = Tcl_NewListObj(0, NULL);
    Tcl_ListObjAppendElement(NULL, result, Tcl_NewStringObj("hemisphere", -1));
    Tcl_ListObjAppendElement(NULL, result,
	    Tcl_NewStringObj(&hemisphere, hemisphere ? 1 : 0));
    Tcl_ListObjAppendElement(NULL, result, Tcl_NewStringObj("series", -1));
    Tcl_ListObjAppendElement(NULL, result, series);
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

/*
 * series_values --
 *
 *	Reads a flat list YYYY-MM-DD VALUE ... into values.  Returns
 *	TCL_ERROR with a message naming the bad element.
 */

static int
series_values(Tcl_Interp *interp, Tcl_Obj *list, std::vector<DayValue> *values)
{
    Tcl_Obj **items;
    int count;

    if (Tcl_ListObjGetElements(interp, list, &count, &items) != TCL_OK) {
	return TCL_ERROR;
    }
    if (count % 2 != 0) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"series must be pairs of date and value", -1));
	return TCL_ERROR;
    }
    values->reserve(count / 2);
    for (int k = 0; k < count; k += 2) {
	DayValue v;
	int length;
	const char *date = Tcl_GetString(items[k]);

	if (!day_parse(date, &v.date)) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "bad date \"%s\": should be YYYY-MM-DD", date));
	    return TCL_ERROR;
	}
	/* A number is read as one, without making its text; only what
	 * is not one is looked at as text (empty: a missing day). */
	if (Tcl_GetDoubleFromObj(NULL, items[k + 1], &v.value) != TCL_OK) {
	    Tcl_GetStringFromObj(items[k + 1], &length);
	    if (length != 0) {
		return Tcl_GetDoubleFromObj(interp, items[k + 1], &v.value);
	    }
	    v.value = std::numeric_limits<double>::quiet_NaN();
	}
	values->push_back(v);
    }
    return TCL_OK;
}

static int
climatology_of(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    static const char *const options[] = {"-from", "-period", "-to", NULL};
    int years[2] = {REFERENCE_FIRST, REFERENCE_LAST};
    std::vector<DayValue> values;
    std::vector<ClimateSlot> slots;

    if (objc < 3 || objc % 2 != 1) {
	Tcl_WrongNumArgs(interp, 2, objv,
		"SERIES ?-period PERIOD? ?-from YEAR? ?-to YEAR?");
	return TCL_ERROR;
    }
    for (int k = 3; k < objc; k += 2) {
	int option, first;
	if (Tcl_GetIndexFromObj(interp, objv[k], options, "option", 0,
		&option) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (option == 1) {
	    if (!period_parse(Tcl_GetString(objv[k + 1]), &first)) {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"bad period \"%s\": must be 1981-2010 or 1991-2020",
			Tcl_GetString(objv[k + 1])));
		return TCL_ERROR;
	    }
	    years[0] = first;
	    years[1] = first + PERIOD_YEARS - 1;
	} else if (Tcl_GetIntFromObj(interp, objv[k + 1],
		&years[option == 0 ? 0 : 1]) != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    if (series_values(interp, objv[2], &values) != TCL_OK) {
	return TCL_ERROR;
    }
    daily_climatology(values, years[0], years[1], &slots);
    Tcl_Obj *result = Tcl_NewListObj(0, NULL);
    for (const ClimateSlot &s : slots) {
	Tcl_Obj *item[8] = {
	    Tcl_NewIntObj(s.years), number_object(s.median),
	    number_object(s.p10), number_object(s.p25), number_object(s.p75),
	    number_object(s.p90), number_object(s.mean), number_object(s.sd)
	};
	Tcl_ListObjAppendElement(NULL, result, Tcl_NewListObj(8, item));
    }
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

static int
seasons_of(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    int start = 1;
    std::vector<DayValue> values;

    if ((objc != 3 && objc != 5)
	    || (objc == 5 && std::string(Tcl_GetString(objv[3])) != "-start")) {
	Tcl_WrongNumArgs(interp, 2, objv, "SERIES ?-start MONTH?");
	return TCL_ERROR;
    }
    if (objc == 5 && (Tcl_GetIntFromObj(interp, objv[4], &start) != TCL_OK
	    || start < 1 || start > 12)) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"bad start month: should be 1 to 12", -1));
	return TCL_ERROR;
    }
    if (series_values(interp, objv[2], &values) != TCL_OK) {
	return TCL_ERROR;
    }
    std::sort(values.begin(), values.end(),
	    [](const DayValue &a, const DayValue &b) { return a.date < b.date; });
    int start_slot = day_slot(start, 1);
    Tcl_Obj *result = Tcl_NewDictObj();
    Tcl_Obj *year_runs = NULL, *run = NULL;
    int season = 0, previous = 0;

    for (const DayValue &v : values) {
	int year, month, day;
	if (std::isnan(v.value)) {
	    continue;
	}
	day_civil(v.date, &year, &month, &day);
	int slot = day_slot(month, day);
	int this_season = slot >= start_slot ? year : year - 1;
	if (year_runs == NULL || this_season != season) {
	    if (year_runs != NULL) {
		Tcl_ListObjAppendElement(NULL, year_runs, run);
		Tcl_DictObjPut(NULL, result, Tcl_NewIntObj(season), year_runs);
	    }
	    year_runs = Tcl_NewListObj(0, NULL);
	    run = Tcl_NewListObj(0, NULL);
	    season = this_season;
	} else if (v.date != previous + 1) {
	    Tcl_ListObjAppendElement(NULL, year_runs, run);
	    run = Tcl_NewListObj(0, NULL);
	}
	previous = v.date;
	Tcl_ListObjAppendElement(NULL, run,
		Tcl_NewIntObj((slot - start_slot + DAY_SLOTS) % DAY_SLOTS));
	Tcl_ListObjAppendElement(NULL, run, Tcl_NewDoubleObj(v.value));
    }
    if (year_runs != NULL) {
	Tcl_ListObjAppendElement(NULL, year_runs, run);
	Tcl_DictObjPut(NULL, result, Tcl_NewIntObj(season), year_runs);
    }
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

static int
monthly_of(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    std::vector<DayValue> values;

    if (objc != 3) {
	Tcl_WrongNumArgs(interp, 2, objv, "SERIES");
	return TCL_ERROR;
    }
    if (series_values(interp, objv[2], &values) != TCL_OK) {
	return TCL_ERROR;
    }
    std::sort(values.begin(), values.end(),
	    [](const DayValue &a, const DayValue &b) { return a.date < b.date; });
    Tcl_Obj *result = Tcl_NewListObj(0, NULL);
    size_t k = 0;
    while (k < values.size()) {
	int year, month, day, y, m;
	day_civil(values[k].date, &year, &month, &day);
	double sum = 0;
	int count = 0, previous = values[k].date - 1;
	for (; k < values.size(); k++) {
	    day_civil(values[k].date, &y, &m, &day);
	    if (y != year || m != month) {
		break;
	    }
	    if (!std::isnan(values[k].value) && values[k].date != previous) {
		sum += values[k].value;
		count++;
	    }
	    previous = values[k].date;
	}
	if (count > 0) {
	    char label[32];
	    std::snprintf(label, sizeof label, "%04d-%02d", year, month);
	    Tcl_ListObjAppendElement(NULL, result, Tcl_NewStringObj(label, -1));
	    Tcl_ListObjAppendElement(NULL, result,
		    count >= monthly_days_needed(year, month)
		    ? Tcl_NewDoubleObj(sum / count) : Tcl_NewObj());
	    Tcl_ListObjAppendElement(NULL, result, Tcl_NewIntObj(count));
	    Tcl_ListObjAppendElement(NULL, result,
		    Tcl_NewIntObj(month_length(year, month)));
	}
    }
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

/*
 * run_pairs --
 *
 *	The elements of a run, a flat list X VALUE ...; TCL_ERROR with a
 *	message when it is not one of pairs.
 */

static int
run_pairs(Tcl_Interp *interp, Tcl_Obj *run, int *count, Tcl_Obj ***items)
{
    if (Tcl_ListObjGetElements(interp, run, count, items) != TCL_OK) {
	return TCL_ERROR;
    }
    if (*count % 2 != 0) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"a run must be pairs of slot and value", -1));
	return TCL_ERROR;
    }
    return TCL_OK;
}

static int
points_of(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    Tcl_Obj **runs;
    int run_count, first, last;
    double ax, bx, ay, by;

    if (objc != 9) {
	Tcl_WrongNumArgs(interp, 2, objv, "RUNS FIRST LAST AX BX AY BY");
	return TCL_ERROR;
    }
    if (Tcl_ListObjGetElements(interp, objv[2], &run_count, &runs) != TCL_OK
	    || Tcl_GetIntFromObj(interp, objv[3], &first) != TCL_OK
	    || Tcl_GetIntFromObj(interp, objv[4], &last) != TCL_OK
	    || Tcl_GetDoubleFromObj(interp, objv[5], &ax) != TCL_OK
	    || Tcl_GetDoubleFromObj(interp, objv[6], &bx) != TCL_OK
	    || Tcl_GetDoubleFromObj(interp, objv[7], &ay) != TCL_OK
	    || Tcl_GetDoubleFromObj(interp, objv[8], &by) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_Obj *result = Tcl_NewListObj(0, NULL);
    Tcl_IncrRefCount(result);
    for (int r = 0; r < run_count; r++) {
	Tcl_Obj **items, *points = Tcl_NewListObj(0, NULL);
	int count, held = 0;
	Tcl_ListObjAppendElement(NULL, result, points);
	if (run_pairs(interp, runs[r], &count, &items) != TCL_OK) {
	    Tcl_DecrRefCount(result);
	    return TCL_ERROR;
	}
	for (int k = 0; k < count; k += 2) {
	    int x;
	    double v;
	    if (Tcl_GetIntFromObj(interp, items[k], &x) != TCL_OK
		    || Tcl_GetDoubleFromObj(interp, items[k + 1], &v)
		    != TCL_OK) {
		Tcl_DecrRefCount(result);
		return TCL_ERROR;
	    }
	    if (x >= first && x <= last) {
		Tcl_ListObjAppendElement(NULL, points,
			Tcl_NewDoubleObj(ax * x + bx));
		Tcl_ListObjAppendElement(NULL, points,
			Tcl_NewDoubleObj(ay * v + by));
		held++;
	    } else if (held > 0) {
		break;
	    }
	}
    }
    Tcl_SetObjResult(interp, result);
    Tcl_DecrRefCount(result);
    return TCL_OK;
}

static int
range_of(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    Tcl_Obj **lines;
    int line_count, first, last;
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    bool any = false;

    if (objc != 5) {
	Tcl_WrongNumArgs(interp, 2, objv, "LINES FIRST LAST");
	return TCL_ERROR;
    }
    if (Tcl_ListObjGetElements(interp, objv[2], &line_count, &lines)
	    != TCL_OK
	    || Tcl_GetIntFromObj(interp, objv[3], &first) != TCL_OK
	    || Tcl_GetIntFromObj(interp, objv[4], &last) != TCL_OK) {
	return TCL_ERROR;
    }
    for (int l = 0; l < line_count; l++) {
	Tcl_Obj **runs;
	int run_count;
	if (Tcl_ListObjGetElements(interp, lines[l], &run_count, &runs)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	for (int r = 0; r < run_count; r++) {
	    Tcl_Obj **items;
	    int count;
	    if (run_pairs(interp, runs[r], &count, &items) != TCL_OK) {
		return TCL_ERROR;
	    }
	    for (int k = 0; k < count; k += 2) {
		int x;
		double v;
		if (Tcl_GetIntFromObj(interp, items[k], &x) != TCL_OK
			|| Tcl_GetDoubleFromObj(interp, items[k + 1], &v)
			!= TCL_OK) {
		    return TCL_ERROR;
		}
		if (x >= first && x <= last) {
		    low = std::min(low, v);
		    high = std::max(high, v);
		    any = true;
		}
	    }
	}
    }
    if (any) {
	Tcl_Obj *pair[2] = {Tcl_NewDoubleObj(low), Tcl_NewDoubleObj(high)};
	Tcl_SetObjResult(interp, Tcl_NewListObj(2, pair));
    }
    return TCL_OK;
}

extern "C" int
daily_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    static const char *const subcommands[] = {"climatology", "monthly",
	"points", "published", "range", "seasons", NULL};
    enum { CMD_CLIMATOLOGY, CMD_MONTHLY, CMD_POINTS, CMD_PUBLISHED,
	CMD_RANGE, CMD_SEASONS };
    int which;

    if (objc < 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "subcommand ?arg ...?");
	return TCL_ERROR;
    }
    if (Tcl_GetIndexFromObj(interp, objv[1], subcommands, "subcommand", 0,
	    &which) != TCL_OK) {
	return TCL_ERROR;
    }
    switch (which) {
    case CMD_CLIMATOLOGY:
	return climatology_of(interp, objc, objv);
    case CMD_MONTHLY:
	return monthly_of(interp, objc, objv);
    case CMD_POINTS:
	return points_of(interp, objc, objv);
    case CMD_PUBLISHED:
	return published_of(interp, objc, objv);
    case CMD_RANGE:
	return range_of(interp, objc, objv);
    default:
	return seasons_of(interp, objc, objv);
    }
}

/* Registers the "daily" command. */
extern "C" int
daily_create_commands(Tcl_Interp *interp)
{
    Tcl_CreateObjCommand(interp, "daily", daily_cmd, NULL, NULL);
    return TCL_OK;
}
