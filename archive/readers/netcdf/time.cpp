/*
 * time.cpp --
 *
 *	The time axis of the NetCDF reader: the year, month and day of a
 *	time step from the time variable's units, checked against its
 *	bounds, the file's time coverage and resolution.
 */

#include "ncread.h"
#include "calendar.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

/* A month needs this many days of coverage; a daily file has one. */
static const double MONTH_DAYS = 20.0;

/* The year and month of a day number (calendar.h). */
static void
civil_month(long days, int *year, int *month)
{
    int day;

    day_civil((int) days, year, month, &day);
}

/* Reads "YYYY-MM" at the start of a text (an ISO date); false if not. */
static bool
parse_year_month(const char *text, int *year, int *month)
{
    int y, m, used = 0;

    if (sscanf(text, "%4d-%2d%n", &y, &m, &used) != 2 || used != 7
	    || m < 1 || m > 12) {
	return false;
    }
    *year = y;
    *month = m;
    return true;
}

/*
 * Reads an ISO date "YYYY-MM-DD" with an optional "THH:MM:SS" as a
 * fractional day number; false if the text is not one.
 */
static bool
parse_iso_day(const char *text, double *day)
{
    int y, m, d, used = 0;

    if (sscanf(text, "%4d-%2d-%2d%n", &y, &m, &d, &used) != 3 || used != 10
	    || m < 1 || m > 12 || d < 1 || d > 31) {
	return false;
    }
    int hour = 0, minute = 0;
    double second = 0.0;
    if (text[10] == 'T' || text[10] == ' ') {
	sscanf(text + 11, "%d:%d:%lf", &hour, &minute, &second);
    }
    *day = (double) day_number(y, m, d)
	    + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    return true;
}

/*
 * The days a file's time axis covers, by its time bounds (bounds_days
 * when known, else negative), its time_coverage_start and _end, or its
 * ISO 8601 time_coverage_duration / _resolution ("P1D", "P1M"); -1 when
 * nothing says.
 */
static double
covered_days(const NcFile &f, double bounds_days, bool several)
{
    if (bounds_days >= 0) {
	return bounds_days;
    }
    std::string start, end;
    double a, b;
    /* A file of several fields covers them all: only a step's tells. */
    if (!several && get_text(f.ncid, NC_GLOBAL, "time_coverage_start", &start)
	    && get_text(f.ncid, NC_GLOBAL, "time_coverage_end", &end)
	    && parse_iso_day(start.c_str(), &a) && parse_iso_day(end.c_str(), &b)
	    && b > a) {
	return b - a;	/* an end equal to the start says nothing */
    }
    for (const char *name : {"time_coverage_duration",
			     "time_coverage_resolution"}) {
	std::string period;
	if ((!several || name[14] == 'r')
		&& get_text(f.ncid, NC_GLOBAL, name, &period)) {
	    period = lower(period);
	    if (period == "p1d") {
		return 1.0;
	    }
	    if (period == "p1m") {
		return 30.0;
	    }
	}
    }
    return -1.0;
}

/* What a time unit text says: seconds per unit and the epoch's day. */
struct TimeUnits {
    double seconds;
    double epoch;		/* day number (calendar.h), fractional */
};

static bool
parse_time_units(const std::string &units, TimeUnits *t)
{
    static const struct {
	const char *word;
	double seconds;
    } words[] = {
	{"days", 86400.0}, {"day", 86400.0}, {"hours", 3600.0},
	{"hour", 3600.0}, {"minutes", 60.0}, {"seconds", 1.0},
    };
    char word[16];
    int year, month, day, used = 0;

    if (sscanf(units.c_str(), " %15s since %d-%d-%d%n", word, &year, &month,
	       &day, &used) != 4 || month < 1 || month > 12 || day < 1
	    || day > 31 || year < 1 || year > 9999) {
	return false;
    }
    int hour = 0, minute = 0;
    double second = 0.0;
    const char *rest = units.c_str() + used;
    if (*rest == 'T' || *rest == ' ') {
	sscanf(rest + 1, "%d:%d:%lf", &hour, &minute, &second);
    }
    for (const auto &w : words) {
	if (strcmp(word, w.word) == 0) {
	    t->seconds = w.seconds;
	    t->epoch = (double) day_number(year, month, day)
		    + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
	    return true;
	}
    }
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * read_time --
 *
 *	The year, month and day (0 for a month) of a field, from the time
 *	variable of its first
 *	dimension (or "time"), which must have CF units of the form
 *	"UNIT since DATE" in a Gregorian calendar and must agree with its
 *	bounds and with time_coverage_start where given.  A file of several
 *	fields (times > 1) gives the date of its time step step: the time
 *	variable holds one time a step, each step's bounds (or the file's
 *	time_coverage_resolution) say whether it covers a day or a month,
 *	and the step must lie within time_coverage_start and _end where
 *	given.
 *	Returns 1 or -1.
 *
 *----------------------------------------------------------------------
 */

int
read_time(const NcFile &f, int var, bool daily, size_t step, size_t times,
    int *year, int *month, int *mday, std::string *reason)
{
    int dims[NC_MAX_VAR_DIMS], ndims, tvar = -1;
    char dimname[NC_MAX_NAME + 1];

    if (nc_inq_varndims(f.ncid, var, &ndims) == NC_NOERR && ndims == 3
	    && nc_inq_vardimid(f.ncid, var, dims) == NC_NOERR
	    && nc_inq_dimname(f.ncid, dims[0], dimname) == NC_NOERR
	    && nc_inq_varid(f.ncid, dimname, &tvar) != NC_NOERR) {
	tvar = -1;
    }
    if (tvar < 0 && nc_inq_varid(f.ncid, "time", &tvar) != NC_NOERR) {
	return refuse_file(f.path, reason, "no time variable");
    }
    std::string units, calendar;
    TimeUnits t;
    if (!get_text(f.ncid, tvar, "units", &units) || !parse_time_units(units, &t)) {
	return refuse_file(f.path, reason, "time units \"" + units
		+ "\" are not of the form \"days since YYYY-MM-DD\"");
    }
    if (get_text(f.ncid, tvar, "calendar", &calendar)) {
	std::string c = lower(calendar);
	if (c != "standard" && c != "gregorian" && c != "proleptic_gregorian") {
	    return refuse_file(f.path, reason, "time calendar \"" + calendar
		    + "\" is not Gregorian");
	}
    }
    size_t len = 0;
    int tdims[NC_MAX_VAR_DIMS], tnd;
    if (nc_inq_varndims(f.ncid, tvar, &tnd) != NC_NOERR || tnd > 1
	    || (tnd == 1 && (nc_inq_vardimid(f.ncid, tvar, tdims) != NC_NOERR
			     || nc_inq_dimlen(f.ncid, tdims[0], &len) != NC_NOERR
			     || len != times))
	    || (tnd == 0 && times != 1) || step >= times) {
	return refuse_file(f.path, reason, times == 1
		? std::string("time variable does not hold one time")
		: "time variable does not hold one time a step ("
		    + std::to_string(times) + ")");
    }
    double value;
    if (nc_get_var1_double(f.ncid, tvar, &step, &value) != NC_NOERR
	    || !std::isfinite(value)) {
	return refuse_file(f.path, reason, "time variable cannot be read");
    }
    double day = t.epoch + value * t.seconds / 86400.0;
    if (!(day >= (double) day_number(1900, 1, 1)
	  && day < (double) day_number(2200, 1, 1))) {
	return refuse_file(f.path, reason, "time " + reason_number(value) + " "
		+ units + " is not a date from 1900 to 2199");
    }
    civil_month((long) std::floor(day), year, month);
    long number = (long) std::floor(day);

    /* Bounds: the start and the instant before the end, in the month. */
    std::string bounds;
    int bvar;
    double bounds_days = -1.0;
    if (get_text(f.ncid, tvar, "bounds", &bounds)
	    && nc_inq_varid(f.ncid, bounds.c_str(), &bvar) == NC_NOERR) {
	double b[2];
	size_t blen = 0;
	int bnd, bdims[NC_MAX_VAR_DIMS];
	bool ok = nc_inq_varndims(f.ncid, bvar, &bnd) == NC_NOERR
		&& bnd >= (times > 1 ? 2 : 1) && bnd <= 2
		&& nc_inq_vardimid(f.ncid, bvar, bdims) == NC_NOERR
		&& nc_inq_dimlen(f.ncid, bdims[bnd - 1], &blen) == NC_NOERR
		&& blen == 2;
	if (ok) {
	    size_t start[2] = {step, 0}, count[2] = {1, 2};
	    if (bnd == 1) {
		count[0] = 2;
	    }
	    ok = nc_get_vara_double(f.ncid, bvar, start, count, b) == NC_NOERR
		    && std::isfinite(b[0]) && std::isfinite(b[1]);
	}
	for (int k = 0; ok && k < 2; k++) {
	    double d = t.epoch + b[k] * t.seconds / 86400.0 - (k ? 1e-6 : 0.0);
	    int by, bm;
	    if (!(std::fabs(d - day) < 62.0)) {
		ok = false;
		break;
	    }
	    civil_month((long) std::floor(d), &by, &bm);
	    ok = by == *year && bm == *month;
	}
	if (!ok) {
	    return refuse_file(f.path, reason, "time bounds " + bounds
		    + " do not lie in the month of the time variable");
	}
	bounds_days = std::fabs(b[1] - b[0]) * t.seconds / 86400.0;
    }
    double days = covered_days(f, bounds_days, times > 1);
    if (daily && days >= MONTH_DAYS) {
	return refuse_file(f.path, reason, "time axis covers "
		+ reason_number(std::round(days * 100) / 100)
		+ " days: the daily variable cdr_seaice_conc is no day");
    }
    /* A day: the axis says it covers less than a month. */
    *mday = (daily || (days >= 0 && days < MONTH_DAYS))
	    ? (int) (number - day_number(*year, *month, 1)) + 1 : 0;
    std::string coverage;
    int cy, cm;
    if (times > 1) {
	for (int end = 0; end < 2; end++) {
	    double edge;
	    if (get_text(f.ncid, NC_GLOBAL, end ? "time_coverage_end"
			 : "time_coverage_start", &coverage)
		    && (!parse_iso_day(coverage.c_str(), &edge)
			|| (end ? day > edge + TOLERANCE
			    : day < edge - TOLERANCE))) {
		return refuse_file(f.path, reason, "time step "
			+ std::to_string(step) + " lies outside "
			+ (end ? "time_coverage_end " : "time_coverage_start ")
			+ coverage);
	    }
	}
    } else if (get_text(f.ncid, NC_GLOBAL, "time_coverage_start", &coverage)
	    && (!parse_year_month(coverage.c_str(), &cy, &cm)
		|| cy != *year || cm != *month)) {
	char ym[16];
	snprintf(ym, sizeof ym, "%04d-%02d", *year, *month);
	return refuse_file(f.path, reason, "time_coverage_start " + coverage
		+ " contradicts the time variable (" + ym + ")");
    }
    return 1;
}
