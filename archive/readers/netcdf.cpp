/*
 * netcdf.cpp --
 *
 *	The NetCDF reader of the archive: the monthly fields of the CDR
 *	(data set G02202 versions 4, 5 and 6, variable
 *	cdr_seaice_conc_monthly), of data set 0051 version 2 and of the
 *	NetCDF files of data set 0079 (one NAME_ICECON variable per sensor;
 *	the one with data is taken), and the surface types of the CDR
 *	version 5/6 ancillary file.
 *
 *	A file is recognised by its content: the NetCDF or HDF5 signature,
 *	then the variable that names the product.  It is checked against
 *	the grid it claims: the dimension sizes pick the hemisphere, the
 *	grid-mapping variable's projection attributes must agree with it,
 *	and the grid's corner must match, from its GeoTransform or else from
 *	the x/y (xgrid/ygrid) coordinate variables.  The published version 4
 *	files give straight_vertical_longitude_from_pole as 135 (180 south)
 *	beside a correct longitude_of_projection_origin, GeoTransform and
 *	proj4text: where longitude_of_projection_origin is given, it is the
 *	longitude checked.  Year and month come from the time variable
 *	("days since ..." and the like), which must agree with the file's
 *	time bounds and time_coverage_start when those are given.  A file
 *	whose time axis covers a day (daily files share the monthly layout)
 *	is a daily field: its day of the month comes from the time variable.
 *	The daily CDR variable (cdr_seaice_conc) must cover a day where
 *	the file says what it covers.
 *	A CDR version 5/6 yearly aggregate (cdr_seaice_conc with one time
 *	step a day, the time variable one time a step, the coverage of the
 *	whole file in time_coverage_start and _end) is read as its days by
 *	read_netcdf_fields: each step read alone (nc_get_vara), decoded and
 *	checked as a file of one day, with the step of the surface types
 *	where they have one a step; the days must increase.  The all-months
 *	aggregate (cdr_seaice_conc_monthly, one time step a month, the
 *	surface types with a step a month) is read as its months the same
 *	way: every step must be a month (by the time axis: the steps' bounds
 *	or the file's resolution, as for a file of one month), each a month
 *	after the one before.
 *
 *	CDR versions 5 and 6 carry no classes in the concentration (land,
 *	coast, lake and missing are all fill): they come from the file's own
 *	cdr_supplementary/surface_type_mask, or else, in the archive, from
 *	the ancillary file (needs_surface).  Their pole hole is filled by the
 *	producer and stays a concentration.
 *
 *	Values are decoded through the variable's own attributes:
 *	_FillValue and missing_value give missing; flag_values with
 *	flag_meanings name the classes (pole hole, lake, coast, land,
 *	missing; a meaning not known here gives missing); a value in
 *	valid_range is scaled by scale_factor and add_offset into a fraction
 *	and rounded half up to a percent, its per mille kept where the
 *	product is finer than a percent.  Where a file names no flags, the
 *	product's documented flag values are used, but only when the
 *	attributes leave them outside the valid values.  Attributes that
 *	contradict each other (a flag inside valid_range, a valid_range
 *	beyond 100 %, flag_values and flag_meanings of different lengths)
 *	refuse the file, and so do absurd ones: a scale_factor, add_offset
 *	or _FillValue that is not one number, a valid_range that is not two,
 *	a scale that puts full concentration outside the raw values the
 *	variable's type can hold.
 *
 *	The path of a CDR file is kept lean, since a folder holds hundreds:
 *	one open, the attributes and dimension sizes the checks need, one
 *	read of the field.  Memory sources (nc_open_mem) go through the same
 *	checks as files.
 */

#include "field.h"
#include "products.h"
#include "calendar.h"
#include "ncattrs.h"

#include <netcdf.h>
#include <netcdf_mem.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

/* Raw values of a family's documented flags, and what they are. */
struct DocumentedFlag {
    double value;
    int code;
};

static const DocumentedFlag cdr_flags[] = {
    {251, CODE_POLE}, {252, CODE_LAKE}, {253, CODE_COAST}, {254, CODE_LAND},
    {255, CODE_MISSING},
};

static const DocumentedFlag nt_flags[] = {
    {251, CODE_POLE}, {252, CODE_MISSING}, {253, CODE_COAST},
    {254, CODE_LAND}, {255, CODE_MISSING},
};

/* Data set 0079's flags, in its tenths of a percent. */
static const DocumentedFlag bt_flags[] = {
    {1100, CODE_POLE}, {1200, CODE_LAND},
};

/* Words of flag_meanings and the code each stands for, tried in order. */
static const struct {
    const char *word;
    int code;
} meaning_words[] = {
    {"pole", CODE_POLE},
    {"lake", CODE_LAKE},
    {"coast", CODE_COAST},
    {"land", CODE_LAND},
    {"missing", CODE_MISSING},
};

/* The products this reader gives (products.h). */
typedef ProductFacts Product;

static const Product &product_cdr4 = PRODUCTS[PRODUCT_CDR4];
static const Product &product_cdr5 = PRODUCTS[PRODUCT_CDR5];
static const Product &product_cdr6 = PRODUCTS[PRODUCT_CDR6];
static const Product &product_nt2 = PRODUCTS[PRODUCT_NT2];
static const Product &product_bt = PRODUCTS[PRODUCT_BT];

/* A month needs this many days of coverage; a daily file has one. */
static const double MONTH_DAYS = 20.0;

/* An open file and the name it is reported by. */
struct NcFile {
    int ncid;
    const char *path;
};

/* How the raw values of one variable decode. */
struct Decoder {
    double scale = 1.0;
    double offset = 0.0;
    double percent_unit = 1.0;	/* 100 when the variable is in percent */
    bool has_fill = false;
    double fill = 0.0;
    bool has_missing = false;
    double missing = 0.0;
    bool has_range = false;
    double low = 0.0, high = 0.0;	/* valid_range, raw units */
    std::vector<double> flag_values;
    std::vector<int> flag_codes;
};

static const double TOLERANCE = 1e-6;	/* of fractions and degrees */
static const double METRE_TOLERANCE = 0.5;


/*
 * The text of an attribute (NC_CHAR or a single NC_STRING); false when
 * absent or of another type.
 */
static bool
get_text(int ncid, int var, const char *name, std::string *text)
{
    return nc_attr_text(ncid, var, name, text);
}

/*
 * The numbers of an attribute as doubles.  A float attribute is taken
 * at the shortest decimal that gives the same float, so that 0.01f
 * scales by 0.01 and not by 0.00999999978.  False when absent or not
 * numeric.
 */
static bool
get_numbers(int ncid, int var, const char *name, std::vector<double> *values)
{
    return nc_attr_numbers(ncid, var, name, values);
}

/* One number of an attribute; false when absent or not one number. */
static bool
get_number(int ncid, int var, const char *name, double *value)
{
    std::vector<double> values;

    if (!get_numbers(ncid, var, name, &values) || values.size() != 1) {
	return false;
    }
    *value = values[0];
    return true;
}

/*
 * An attribute that must be one number when present: 1 (read), 0
 * (absent) or -1 (present but not one number: the reason set, naming
 * the variable).
 */
static int
get_strict_number(const NcFile &f, int var, const char *prefix,
    const char *name, double *value, std::string *reason)
{
    nc_type type;
    size_t len;

    if (!nc_attr_inq(f.ncid, var, name, &type, &len)) {
	return 0;
    }
    if (!get_number(f.ncid, var, name, value) || !std::isfinite(*value)) {
	return refuse_file(f.path, reason, std::string(prefix) + name
		+ " is not one number");
    }
    return 1;
}

static std::string
lower(std::string s)
{
    for (char &c : s) {
	c = (char) std::tolower((unsigned char) c);
    }
    return s;
}

/*
 * source_is_netcdf --
 *
 *	Whether a source carries a NetCDF (classic, 64-bit offset or CDF-5)
 *	or HDF5 signature in its first bytes.
 */

bool
source_is_netcdf(const Source &src)
{
    static const unsigned char hdf5[8] = {0x89, 'H', 'D', 'F', '\r', '\n',
					  0x1a, '\n'};
    unsigned char head[8] = {0};
    size_t got;

    if (src.data != nullptr) {
	got = src.size < sizeof head ? src.size : sizeof head;
	memcpy(head, src.data, got);
    } else {
	FILE *file = fopen(src.path, "rb");
	if (file == nullptr) {
	    return false;
	}
	got = fread(head, 1, sizeof head, file);
	fclose(file);
    }
    return (got >= 4 && memcmp(head, "CDF", 3) == 0
	    && (head[3] == 1 || head[3] == 2 || head[3] == 5))
	    || (got == 8 && memcmp(head, hdf5, 8) == 0);
}

/*
 *----------------------------------------------------------------------
 *
 * open_source --
 *
 *	Opens a source as NetCDF when it carries a NetCDF or HDF5
 *	signature.  Returns 1 (open, *ncid set), 0 (not NetCDF) or -1
 *	(NetCDF that cannot be opened, the reason set).
 *
 *----------------------------------------------------------------------
 */

static int
open_source(const Source &src, int *ncid, std::string *reason)
{
    if (!source_is_netcdf(src)) {
	return 0;
    }

    int status = (src.data != nullptr)
	    ? nc_open_mem(src.path, NC_NOWRITE, src.size,
			  const_cast<unsigned char *>(src.data), ncid)
	    : nc_open(src.path, NC_NOWRITE, ncid);
    if (status != NC_NOERR) {
	*reason = std::string(src.path) + ": cannot be read as NetCDF ("
		+ nc_strerror(status) + ")";
	return -1;
    }
    return 1;
}

/*
 * The grid a variable lies on: its last two dimensions are y and x,
 * any before them of length 1, or, where times is given, the time
 * steps of a file of several fields (at most MAX_FILE_DAYS of a daily
 * variable, MAX_FILE_MONTHS of a monthly one; *times set).  Returns 1
 * with *grid set, or -1.
 */
static int
grid_of_variable(const NcFile &f, int var, const char *name,
    const GridSpec **grid, size_t *times, std::string *reason,
    bool daily = true)
{
    int ndims;
    int dims[NC_MAX_VAR_DIMS];

    if (nc_inq_varndims(f.ncid, var, &ndims) != NC_NOERR || ndims < 2
	    || ndims > 3 || nc_inq_vardimid(f.ncid, var, dims) != NC_NOERR) {
	return refuse_file(f.path, reason, std::string(name)
		+ " is not a field of rows and columns");
    }
    size_t len[3];
    for (int k = 0; k < ndims; k++) {
	if (nc_inq_dimlen(f.ncid, dims[k], &len[k]) != NC_NOERR) {
	    return refuse_file(f.path, reason, "unreadable dimension of "
		    + std::string(name));
	}
    }
    if (times != nullptr) {
	*times = ndims == 3 ? len[0] : 1;
	size_t most = daily ? MAX_FILE_DAYS : MAX_FILE_MONTHS;
	if (*times < 1 || *times > most) {
	    return refuse_file(f.path, reason, std::string(name) + " holds "
		    + std::to_string(*times) + " times, not 1 to "
		    + std::to_string(most) + (daily ? " days" : " months"));
	}
    } else if (ndims == 3 && len[0] != 1) {
	return refuse_file(f.path, reason, std::string(name) + " holds "
		+ std::to_string(len[0]) + " times, not one month");
    }
    size_t rows = len[ndims - 2], columns = len[ndims - 1];
    for (const GridSpec *g : {&grid_north, &grid_south}) {
	if (rows == (size_t) g->rows && columns == (size_t) g->columns) {
	    *grid = g;
	    return 1;
	}
    }
    return refuse_file(f.path, reason, "grid of " + std::to_string(columns)
	    + " x " + std::to_string(rows)
	    + " cells is neither the north "
	      "(304 x 448) nor the south (316 x 332) 25 km grid");
}

/* Whether an angle in degrees equals another, modulo 360. */
static bool
same_angle(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d < TOLERANCE || 360.0 - d < TOLERANCE;
}

/*
 * check_coordinates --
 *
 *	Checks a coordinate variable (x or y) against the cell centres of
 *	the grid: first + step k, in metres (or kilometres by its units).
 *	Returns 1 (checked), 0 (no such variable) or -1.
 */

static int
check_coordinates(const NcFile &f, const char *name, size_t count,
    double first, double step, std::string *reason)
{
    int var, ndims;
    nc_type type;

    if (nc_inq_varid(f.ncid, name, &var) != NC_NOERR) {
	return 0;
    }
    size_t len = 0;
    int dim;
    if (nc_inq_var(f.ncid, var, nullptr, &type, &ndims, nullptr, nullptr)
	    != NC_NOERR || ndims != 1 || type == NC_CHAR || type == NC_STRING
	    || nc_inq_vardimid(f.ncid, var, &dim) != NC_NOERR
	    || nc_inq_dimlen(f.ncid, dim, &len) != NC_NOERR || len != count) {
	return refuse_file(f.path, reason, std::string("coordinate variable ")
		+ name + " does not match the grid");
    }
    std::vector<double> values(count);
    if (nc_get_var_double(f.ncid, var, values.data()) != NC_NOERR) {
	return refuse_file(f.path, reason, std::string("coordinate variable ")
		+ name + " cannot be read");
    }
    std::string units;
    double factor = 1.0;
    if (get_text(f.ncid, var, "units", &units)) {
	units = lower(units);
	if (units == "km" || units == "kilometers" || units == "kilometres") {
	    factor = 1000.0;
	}
    }
    for (size_t k = 0; k < count; k++) {
	double want = first + step * (double) k;
	if (!(std::fabs(values[k] * factor - want) <= METRE_TOLERANCE)) {
	    return refuse_file(f.path, reason, std::string("coordinate ")
		    + name + "[" + std::to_string(k) + "] is "
		    + reason_number(values[k] * factor) + " m, not the "
		    + "grid's " + reason_number(want) + " m");
	}
    }
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * check_grid --
 *
 *	Checks the projection and corner a variable claims against the
 *	grid its size chose: the grid-mapping variable's attributes, where
 *	given, must describe that pole's polar stereographic projection,
 *	and its GeoTransform or else the x/y coordinates must put the
 *	corner where the grid has it.  Returns 1 or -1.
 *
 *----------------------------------------------------------------------
 */

static int
check_grid(const NcFile &f, int var, const GridSpec &g, std::string *reason)
{
    bool north = g.hemisphere == 'N';
    std::string name = "crs";
    get_text(f.ncid, var, "grid_mapping", &name);
    int crs;
    bool placed = false;

    if (nc_inq_varid(f.ncid, name.c_str(), &crs) == NC_NOERR) {
	std::string text;
	double v;
	/* Version 4's straight_vertical_longitude_from_pole is wrong in
	 * every published file; its longitude_of_projection_origin is
	 * right, and the corner below places the grid. */
	bool has_origin_longitude = get_number(f.ncid, crs,
		"longitude_of_projection_origin", &v);

	if (get_text(f.ncid, crs, "grid_mapping_name", &text)
		&& text != "polar_stereographic") {
	    return refuse_file(f.path, reason, "grid mapping is " + text
		    + ", not polar_stereographic");
	}
	static const struct {
	    const char *attribute;
	    double north, south;
	    bool angle;
	} expected[] = {
	    {"latitude_of_projection_origin", 90.0, -90.0, false},
	    {"standard_parallel", GRID_STANDARD_PARALLEL,
		-GRID_STANDARD_PARALLEL, false},
	    {"longitude_of_projection_origin", GRID_NORTH_MERIDIAN,
		GRID_SOUTH_MERIDIAN, true},
	    {"straight_vertical_longitude_from_pole", GRID_NORTH_MERIDIAN,
		GRID_SOUTH_MERIDIAN, true},
	    {"false_easting", 0.0, 0.0, false},
	    {"false_northing", 0.0, 0.0, false},
	    {"semi_major_axis", GRID_SEMI_MAJOR_AXIS_M, GRID_SEMI_MAJOR_AXIS_M,
		false},
	    {"semi_minor_axis", GRID_SEMI_MINOR_AXIS_M, GRID_SEMI_MINOR_AXIS_M,
		false},
	    {"semimajor_radius", GRID_SEMI_MAJOR_AXIS_M, GRID_SEMI_MAJOR_AXIS_M,
		false},
	    {"semiminor_radius", GRID_SEMI_MINOR_AXIS_M, GRID_SEMI_MINOR_AXIS_M,
		false},
	    {"inverse_flattening", GRID_INVERSE_FLATTENING,
		GRID_INVERSE_FLATTENING, false},
	};
	for (const auto &e : expected) {
	    if (!get_number(f.ncid, crs, e.attribute, &v)
		    || (has_origin_longitude && std::strcmp(e.attribute,
			"straight_vertical_longitude_from_pole") == 0)) {
		continue;
	    }
	    double want = north ? e.north : e.south;
	    bool same = e.angle ? same_angle(v, want)
		    : std::fabs(v - want) <= TOLERANCE * std::fmax(1.0, std::fabs(want));
	    if (!same) {
		return refuse_file(f.path, reason, name + " " + e.attribute
			+ " is " + reason_number(v) + ", not the "
			+ (north ? "north" : "south") + " grid's "
			+ reason_number(want));
	    }
	}
	if (get_text(f.ncid, crs, "GeoTransform", &text)) {
	    double gt[6];
	    double want[6] = {g.left, g.cell, 0.0, g.top, 0.0, -g.cell};
	    if (sscanf(text.c_str(), "%lf %lf %lf %lf %lf %lf", &gt[0], &gt[1],
		       &gt[2], &gt[3], &gt[4], &gt[5]) != 6) {
		return refuse_file(f.path, reason, name + " GeoTransform \""
			+ text + "\" is not six numbers");
	    }
	    for (int k = 0; k < 6; k++) {
		if (!(std::fabs(gt[k] - want[k]) <= METRE_TOLERANCE)) {
		    return refuse_file(f.path, reason, name
			    + " GeoTransform \"" + text + "\" is not the "
			    + (north ? "north" : "south") + " grid's");
		}
	    }
	    placed = true;
	}
    }
    /* Without a GeoTransform the coordinates place the grid (x/y, or
     * version 4's xgrid/ygrid); with one they are not read, which keeps
     * a folder of hundreds of files quick. */
    if (!placed) {
	int xs = check_coordinates(f, "x", (size_t) g.columns,
				   g.left + g.cell / 2, g.cell, reason);
	if (xs == 0) {
	    xs = check_coordinates(f, "xgrid", (size_t) g.columns,
				   g.left + g.cell / 2, g.cell, reason);
	}
	int ys = xs < 0 ? 0 : check_coordinates(f, "y", (size_t) g.rows,
				   g.top - g.cell / 2, -g.cell, reason);
	if (ys == 0 && xs >= 0) {
	    ys = check_coordinates(f, "ygrid", (size_t) g.rows,
				   g.top - g.cell / 2, -g.cell, reason);
	}
	if (xs < 0 || ys < 0) {
	    return -1;
	}
	placed = xs > 0 && ys > 0;
    }
    if (!placed) {
	return refuse_file(f.path, reason,
		"nothing places the grid (no GeoTransform, "
		  "no x and y coordinates)");
    }
    return 1;
}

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

static int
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

/* The code of a flag meaning. */
static int
meaning_code(const std::string &meaning)
{
    std::string m = lower(meaning);

    for (const auto &w : meaning_words) {
	if (m.find(w.word) != std::string::npos) {
	    return w.code;
	}
    }
    return CODE_MISSING;
}

static std::vector<std::string>
split_words(const std::string &text)
{
    std::vector<std::string> words;
    size_t k = 0;

    while (k < text.size()) {
	while (k < text.size() && std::isspace((unsigned char) text[k])) {
	    k++;
	}
	size_t start = k;
	while (k < text.size() && !std::isspace((unsigned char) text[k])) {
	    k++;
	}
	if (k > start) {
	    words.push_back(text.substr(start, k - start));
	}
    }
    return words;
}

/*
 *----------------------------------------------------------------------
 *
 * make_decoder --
 *
 *	Reads the decoding attributes of a variable and checks them against
 *	each other.  documented (count entries) are the product's own flag
 *	values, used when the variable names none; default_scale is used
 *	when it gives no scale_factor.  Returns 1 or -1.
 *
 *----------------------------------------------------------------------
 */

static int
make_decoder(const NcFile &f, int var, const char *name,
    const DocumentedFlag *documented, size_t count, double default_scale,
    Decoder *d, std::string *reason)
{
    std::vector<double> v;
    std::string prefix = std::string(name) + " ";
    const char *p = prefix.c_str();
    int found;

    if ((found = get_strict_number(f, var, p, "scale_factor", &d->scale,
				   reason)) < 0
	    || get_strict_number(f, var, p, "add_offset", &d->offset,
				 reason) < 0) {
	return -1;
    }
    if (found == 0) {
	d->scale = default_scale;
    }
    if (!(std::isfinite(d->scale) && d->scale > 0 && std::isfinite(d->offset))) {
	return refuse_file(f.path, reason, prefix
		+ "scale_factor or add_offset unusable");
    }
    std::string units;
    if (get_text(f.ncid, var, "units", &units)) {
	units = lower(units);
	if (units == "percent" || units == "%") {
	    d->percent_unit = 100.0;
	}
    }
    /* Full concentration must be a raw value the type can hold. */
    nc_type type;
    double type_max = 1e9;
    if (nc_inq_vartype(f.ncid, var, &type) == NC_NOERR) {
	switch (type) {
	case NC_BYTE: type_max = 127; break;
	case NC_UBYTE: type_max = 255; break;
	case NC_SHORT: type_max = 32767; break;
	case NC_USHORT: type_max = 65535; break;
	default: break;
	}
    }
    double full = (d->percent_unit - d->offset) / d->scale;
    if (!(full >= 1.0 - TOLERANCE && full <= type_max + TOLERANCE)) {
	return refuse_file(f.path, reason, prefix + "scale_factor "
		+ reason_number(d->scale) + " puts full concentration at raw "
		+ reason_number(full) + ", beyond the values the variable holds");
    }
    if ((found = get_strict_number(f, var, p, "_FillValue", &d->fill,
				   reason)) < 0) {
	return -1;
    }
    d->has_fill = found > 0;
    if ((found = get_strict_number(f, var, p, "missing_value", &d->missing,
				   reason)) < 0) {
	return -1;
    }
    d->has_missing = found > 0;
    nc_type range_type;
    size_t range_len;
    bool has_valid_range = nc_attr_inq(f.ncid, var, "valid_range", &range_type,
				       &range_len);
    if (has_valid_range && !(get_numbers(f.ncid, var, "valid_range", &v)
			     && v.size() == 2 && std::isfinite(v[0])
			     && std::isfinite(v[1]))) {
	return refuse_file(f.path, reason, prefix
		+ "valid_range is not two numbers");
    }
    if (has_valid_range) {
	d->has_range = true;
	d->low = v[0];
	d->high = v[1];
    } else {
	double low, high;
	int has_low = get_strict_number(f, var, p, "valid_min", &low, reason);
	int has_high = has_low < 0 ? -1
		: get_strict_number(f, var, p, "valid_max", &high, reason);
	if (has_low < 0 || has_high < 0) {
	    return -1;
	}
	if (has_low || has_high) {
	    d->has_range = true;
	    d->low = has_low ? low : 0.0;
	    d->high = has_high ? high : (1.0 - d->offset) * d->percent_unit / d->scale;
	}
    }
    if (d->has_range) {
	double top = (d->high * d->scale + d->offset) / d->percent_unit;
	double bottom = (d->low * d->scale + d->offset) / d->percent_unit;
	if (!(d->low <= d->high) || top > 1.0 + TOLERANCE
		|| bottom < -TOLERANCE) {
	    return refuse_file(f.path, reason, prefix + "valid_range "
		    + reason_number(d->low) + ".." + reason_number(d->high)
		    + " with scale_factor " + reason_number(d->scale)
		    + " decodes beyond 0..100%");
	}
    } else {
	/* The raw values that decode into 0..1. */
	d->has_range = true;
	d->low = (0.0 - d->offset) / d->scale;
	d->high = (1.0 * d->percent_unit - d->offset) / d->scale;
    }

    std::string meanings;
    bool has_values = get_numbers(f.ncid, var, "flag_values", &d->flag_values);
    bool has_meanings = get_text(f.ncid, var, "flag_meanings", &meanings);
    if (has_values || has_meanings) {
	std::vector<std::string> words = split_words(meanings);
	if (!has_values || words.size() != d->flag_values.size()) {
	    return refuse_file(f.path, reason, prefix
		    + "flag_values and flag_meanings disagree ("
		    + std::to_string(d->flag_values.size()) + " values, "
		    + std::to_string(words.size()) + " meanings)");
	}
	for (const std::string &w : words) {
	    d->flag_codes.push_back(meaning_code(w));
	}
    } else {
	for (size_t k = 0; k < count; k++) {
	    d->flag_values.push_back(documented[k].value);
	    d->flag_codes.push_back(documented[k].code);
	}
    }
    for (double flag : d->flag_values) {
	if (flag >= d->low && flag <= d->high) {
	    return refuse_file(f.path, reason, prefix + "flag value "
		    + reason_number(flag) + " lies inside the valid values "
		    + reason_number(d->low) + ".." + reason_number(d->high));
	}
    }
    return 1;
}

/*
 * The code of one raw value, and in *fine its per-mille correction
 * (field.h), or VALUE_UNDEFINED for a value that is neither a flag, the
 * fill or missing value nor inside the valid range: one the product does
 * not define, which refuses the file.
 */
static const int VALUE_UNDEFINED = -1;

static int
decode_value(const Decoder &d, double raw, signed char *fine)
{
    *fine = 0;
    for (size_t k = 0; k < d.flag_values.size(); k++) {
	if (raw == d.flag_values[k]) {
	    return d.flag_codes[k];
	}
    }
    if ((d.has_fill && raw == d.fill) || (d.has_missing && raw == d.missing)) {
	return CODE_MISSING;
    }
    if (!(raw >= d.low && raw <= d.high)) {
	return VALUE_UNDEFINED;
    }
    double fraction = (raw * d.scale + d.offset) / d.percent_unit;
    double percent = std::floor(fraction * 100.0 + 0.5 + 1e-9);
    int code = percent < 0 ? 0 : percent > 100 ? 100 : (int) percent;
    double permille = std::floor(fraction * 1000.0 + 0.5 + 1e-9);
    double rest = permille - 10.0 * code;

    *fine = (signed char) (rest < -5 ? -5 : rest > 4 ? 4 : rest);
    return code;
}

/*
 * One gap of a byte table: the table keeps every byte value as it is
 * except those of [first, first + count), which it makes CODE_MISSING.
 * False when the table is of another shape.
 */
static bool
table_gap(const unsigned char table[256], unsigned *first, unsigned *count)
{
    unsigned k = 0;

    while (k < 256 && table[k] == k) {
	k++;
    }
    unsigned start = k;
    while (k < 256 && table[k] == CODE_MISSING && k != CODE_MISSING) {
	k++;
    }
    unsigned end = k;
    while (k < 256 && table[k] == k) {
	k++;
    }
    if (k != 256) {
	return false;
    }
    *first = start;
    *count = end - start;
    return true;
}

/*
 * decode_bytes --
 *
 *	Replaces each byte of a block by its table entry.  The products'
 *	tables mostly keep the percents and the flags as they are and make
 *	the values between them missing (the CDR's 0..100 and 251..255):
 *	then one unsigned comparison a byte decides, in blocks of fixed
 *	length that the compiler turns into vector code.  Other tables are
 *	looked up byte by byte.
 */

static void
decode_bytes(const unsigned char table[256], unsigned char *p, size_t cells)
{
    enum { BLOCK = 64 };
    unsigned first, count;
    size_t k = 0;

    if (table_gap(table, &first, &count)) {
	unsigned char lo = (unsigned char) first;
	unsigned char n = (unsigned char) count;	/* < 255 */
	for (; k + BLOCK <= cells; k += BLOCK) {
	    unsigned char *b = p + k;
	    for (int i = 0; i < BLOCK; i++) {
		unsigned char off = (unsigned char) (b[i] - lo);
		b[i] = off < n ? (unsigned char) CODE_MISSING : b[i];
	    }
	}
    }
    for (; k < cells; k++) {
	p[k] = table[p[k]];
    }
}

/*
 * Whether a block holds a byte its table marks undefined.  The undefined
 * bytes of the products' tables are one run of values (those between the
 * valid range and the flags): then one unsigned comparison a byte
 * decides, in vector code.  Other tables are looked up byte by byte.
 */
static bool
any_undefined(const unsigned char undefined[256], const unsigned char *p,
    size_t cells)
{
    enum { BLOCK = 64 };
    unsigned first = 0, end = 0;
    while (first < 256 && !undefined[first]) {
	first++;
    }
    if (first == 256) {
	return false;
    }
    for (end = first; end < 256 && undefined[end]; end++) {
    }
    bool run = true;
    for (unsigned k = end; k < 256; k++) {
	run = run && !undefined[k];
    }
    unsigned char any = 0;
    size_t k = 0;
    if (run && end - first < 256) {
	unsigned char lo = (unsigned char) first;
	unsigned char n = (unsigned char) (end - first);
	for (; k + BLOCK <= cells && !any; k += BLOCK) {
	    for (int i = 0; i < BLOCK; i++) {
		any |= (unsigned char) (p[k + i] - lo) < n;
	    }
	}
    }
    for (; k < cells && !any; k++) {
	any |= undefined[p[k]];
    }
    return any != 0;
}

/* The refusal of a value the product does not define, at cell k. */
static int
refuse_value(const NcFile &f, const char *name, const GridSpec &grid,
    double raw, size_t k, std::string *reason)
{
    char value[32];
    snprintf(value, sizeof value, "%.10g", raw);
    return refuse_file(f.path, reason, std::string(name) + " value " + value
	    + " at column " + std::to_string(k % grid.columns) + ", row "
	    + std::to_string(k / grid.columns)
	    + " is not one the product defines");
}

/*
 * decode_variable --
 *
 *	Reads one time step of a variable (its only one, or step of a
 *	file of several fields) once and decodes every cell into codes.
 *	Byte variables go through a table of their 256 values.  A value
 *	the product does not define refuses the file.  Returns 1 or -1.
 */

static int
decode_variable(const NcFile &f, int var, const char *name, const Decoder &d,
    const GridSpec &grid, size_t step, std::vector<unsigned char> *codes,
    std::vector<signed char> *fine, std::string *reason)
{
    nc_type type;
    int status, ndims;
    size_t cells = (size_t) grid.columns * grid.rows;

    if (nc_inq_vartype(f.ncid, var, &type) != NC_NOERR
	    || nc_inq_varndims(f.ncid, var, &ndims) != NC_NOERR
	    || ndims < 2 || ndims > 3) {
	return refuse_file(f.path, reason, std::string(name) + " has no type");
    }
    /* The slab of the step: [step, rows, columns], or [rows, columns]. */
    size_t start[3] = {step, 0, 0};
    size_t count[3] = {1, (size_t) grid.rows, (size_t) grid.columns};
    const size_t *at = ndims == 3 ? start : start + 1;
    const size_t *size = ndims == 3 ? count : count + 1;
    /* Room for the row the image layout adds (archive_to_image), so that
     * the archive shifts the field in place. */
    codes->reserve(cells + grid.columns);
    codes->resize(cells);
    fine->clear();
    if (type == NC_UBYTE || type == NC_BYTE) {
	unsigned char table[256];
	signed char fine_table[256];
	unsigned char undefined[256];
	bool finer = false;
	for (int k = 0; k < 256; k++) {
	    double raw = (type == NC_BYTE && k > 127) ? k - 256 : k;
	    int code = decode_value(d, raw, &fine_table[k]);
	    undefined[k] = code == VALUE_UNDEFINED;
	    table[k] = (unsigned char) (code == VALUE_UNDEFINED ? CODE_MISSING
		    : code);
	    finer = finer || fine_table[k] != 0;
	}
	status = nc_get_vara_uchar(f.ncid, var, at, size, codes->data());
	if (type == NC_BYTE && status == NC_ERANGE) {
	    status = NC_NOERR;
	}
	bool any = status == NC_NOERR
		&& any_undefined(undefined, codes->data(), cells);
	for (size_t k = 0; any && k < cells; k++) {
	    if (undefined[(*codes)[k]]) {
		int v = (*codes)[k];
		return refuse_value(f, name, grid,
			(type == NC_BYTE && v > 127) ? v - 256 : v, k, reason);
	    }
	}
	if (status == NC_NOERR && finer) {
	    fine->resize(cells);
	    for (size_t k = 0; k < cells; k++) {
		(*fine)[k] = fine_table[(*codes)[k]];
	    }
	}
	if (status == NC_NOERR) {
	    decode_bytes(table, codes->data(), cells);
	}
    } else if (type == NC_CHAR || type == NC_STRING || type >= NC_COMPOUND) {
	return refuse_file(f.path, reason, std::string(name)
		+ " is not numeric");
    } else {
	std::vector<double> raw(cells);
	bool finer = false;
	fine->resize(cells);
	status = nc_get_vara_double(f.ncid, var, at, size, raw.data());
	for (size_t k = 0; status == NC_NOERR && k < cells; k++) {
	    int code = decode_value(d, raw[k], &(*fine)[k]);
	    if (code == VALUE_UNDEFINED) {
		return refuse_value(f, name, grid, raw[k], k, reason);
	    }
	    (*codes)[k] = (unsigned char) code;
	    finer = finer || (*fine)[k] != 0;
	}
	if (!finer) {
	    fine->clear();
	}
    }
    if (status != NC_NOERR) {
	return refuse_file(f.path, reason, std::string(name)
		+ " cannot be read (" + nc_strerror(status) + ")");
    }
    return 1;
}

/* The number of cells holding a concentration. */
static size_t
concentration_cells(const std::vector<unsigned char> &codes)
{
    size_t n = 0;

    for (unsigned char c : codes) {
	n += c <= CODE_MAX_PERCENT;
    }
    return n;
}

/*
 * The CDR version of a file: the product_version attribute, else a time
 * dimension named tdim or a land flag (version 4's layout), else 5.
 * Version 6 has version 5's layout.
 */
static const Product *
cdr_product(const NcFile &f, int var, std::string *reason)
{
    std::string version, meanings;

    if (get_text(f.ncid, NC_GLOBAL, "product_version", &version)) {
	if (version.compare(0, 3, "v04") == 0) {
	    return &product_cdr4;
	}
	if (version.compare(0, 3, "v05") == 0) {
	    return &product_cdr5;
	}
	if (version.compare(0, 3, "v06") == 0) {
	    return &product_cdr6;
	}
	refuse_file(f.path, reason, "product_version " + version
		+ " is not version 4, 5 or 6 of the CDR");
	return nullptr;
    }
    int dims[NC_MAX_VAR_DIMS], ndims;
    char dimname[NC_MAX_NAME + 1];
    if (nc_inq_varndims(f.ncid, var, &ndims) == NC_NOERR && ndims == 3
	    && nc_inq_vardimid(f.ncid, var, dims) == NC_NOERR
	    && nc_inq_dimname(f.ncid, dims[0], dimname) == NC_NOERR
	    && strcmp(dimname, "tdim") == 0) {
	return &product_cdr4;
    }
    if (get_text(f.ncid, var, "flag_meanings", &meanings)
	    && lower(meanings).find("land") != std::string::npos) {
	return &product_cdr4;
    }
    return &product_cdr5;
}

/*
 * platform_rank --
 *
 *	The order of the platforms whose fields a file of data sets 0051
 *	v2 and 0079 names NAME_ICECON: Nimbus-7's SMMR, then the DMSP
 *	satellites by number (F08 ... F18); -1 for a name not known.  Of
 *	several fields with data, the later platform's is taken.
 */

static int
platform_rank(const char *name)
{
    if (std::strncmp(name, "N07_", 4) == 0) {
	return 7;
    }
    if (name[0] == 'F' && std::isdigit((unsigned char) name[1])
	    && std::isdigit((unsigned char) name[2]) && name[3] == '_') {
	return 100 + 10 * (name[1] - '0') + (name[2] - '0');
    }
    return -1;
}

/*
 * The concentration variables of data set 0051 version 2: every
 * variable whose name ends in _ICECON.
 */
static std::vector<int>
icecon_variables(int ncid)
{
    std::vector<int> found;
    int nvars;

    if (nc_inq_nvars(ncid, &nvars) != NC_NOERR) {
	return found;
    }
    for (int var = 0; var < nvars; var++) {
	char name[NC_MAX_NAME + 1];
	size_t len;
	if (nc_inq_varname(ncid, var, name) == NC_NOERR
		&& (len = strlen(name)) > 7
		&& strcmp(name + len - 7, "_ICECON") == 0) {
	    found.push_back(var);
	}
    }
    return found;
}

/*
 * read_mask_variable --
 *
 *	Decodes a surface-type variable (one time step of it) into land,
 *	coast and lake by its
 *	flag_meanings, which it must give; every other flag (ocean, the
 *	pole hole, a meaning this reader does not know) 0.  A value that is
 *	none of its flag_values (nor its fill) refuses the file.  Returns 1
 *	or -1.
 */

static int
read_mask_variable(const NcFile &f, int var, const char *name,
    const GridSpec &grid, size_t step, std::vector<unsigned char> *mask,
    std::string *reason)
{
    std::vector<double> values;
    std::string meanings;

    if (!get_numbers(f.ncid, var, "flag_values", &values)
	    || !get_text(f.ncid, var, "flag_meanings", &meanings)) {
	return refuse_file(f.path, reason, std::string(name)
		+ " names no flag_values and flag_meanings");
    }
    std::vector<std::string> words = split_words(meanings);
    if (words.size() != values.size()) {
	return refuse_file(f.path, reason, std::string(name)
		+ " flag_values and flag_meanings disagree ("
		+ std::to_string(values.size()) + " values, "
		+ std::to_string(words.size()) + " meanings)");
    }
    Decoder d;
    d.flag_values = values;
    for (const std::string &w : words) {
	int code = meaning_code(w);
	d.flag_codes.push_back(code == CODE_LAND || code == CODE_COAST
			       || code == CODE_LAKE ? code : 0);
    }
    d.has_range = true;
    d.low = 1;
    d.high = 0;		/* no value is a concentration */
    std::vector<unsigned char> codes;
    std::vector<signed char> fine;
    if (decode_variable(f, var, name, d, grid, step, &codes, &fine,
			reason) < 0) {
	return -1;
    }
    for (unsigned char &c : codes) {
	if (c == CODE_MISSING) {
	    c = 0;
	}
    }
    mask->swap(codes);
    return 1;
}

/*
 * Whether a NAME_ICECON file is one of data set 0079 rather than 0051:
 * a global attribute naming the data set, else a variable whose full
 * concentration is 1000 raw units (0079's tenths of a percent; 0051
 * holds 250).
 */
static bool
is_bootstrap(const NcFile &f, int var)
{
    for (const char *name : {"id", "title", "metadata_link", "source",
			     "product_name", "summary"}) {
	std::string text;
	if (get_text(f.ncid, NC_GLOBAL, name, &text)) {
	    if (text.find("0079") != std::string::npos) {
		return true;
	    }
	    if (text.find("0051") != std::string::npos) {
		return false;
	    }
	}
    }
    double scale = 0.0;
    return get_number(f.ncid, var, "scale_factor", &scale)
	    && std::fabs(scale - 0.001) < 1e-9;
}

/*
 * apply_supplementary --
 *
 *	Puts land, coast and lake of a CDR version 5/6 file's own
 *	cdr_supplementary/surface_type_mask into its field: of time step
 *	step of a file of times fields when the mask has a step a field,
 *	else its one step.  Returns 1 (applied), 0 (the file has none) or -1
 *	(refused: unreadable, of another count of days, or without the
 *	meanings that name its values).
 */

static int
apply_supplementary(const NcFile &f, const GridSpec &grid, size_t times,
    size_t step, Field *field, std::string *reason)
{
    int group, var;

    if (nc_inq_ncid(f.ncid, "cdr_supplementary", &group) != NC_NOERR
	    || nc_inq_varid(group, "surface_type_mask", &var) != NC_NOERR) {
	return 0;
    }
    NcFile g = {group, f.path};
    const GridSpec *mask_grid;
    std::vector<unsigned char> mask;
    size_t mask_times;
    if (grid_of_variable(g, var, "surface_type_mask", &mask_grid, &mask_times,
			 reason, field->day > 0) < 0) {
	return -1;
    }
    if (mask_times != 1 && mask_times != times) {
	return refuse_file(f.path, reason, "surface_type_mask holds "
		+ std::to_string(mask_times) + " times, the concentration "
		+ std::to_string(times));
    }
    if (read_mask_variable(g, var, "surface_type_mask", *mask_grid,
			   mask_times == 1 ? 0 : step, &mask, reason) < 0) {
	return -1;
    }
    if (mask_grid != &grid) {
	return refuse_file(f.path, reason, "surface_type_mask lies on "
		"another grid than the concentration");
    }
    apply_surface(mask, field);
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * read_field --
 *
 *	Recognises, checks and decodes the field of an open file into
 *	*out.  A CDR version 5/6 file of several fields (a yearly aggregate
 *	of cdr_seaice_conc, one time step a day; an all-months aggregate of
 *	cdr_seaice_conc_monthly, one a month) is read when more is given:
 *	its first field into *out, the others, each decoded and checked as
 *	a file of one field is, in order into *more.  The first step's time
 *	axis decides the kind: every step must be of it, each a day (or a
 *	month) after the one before.  Without more such a file is refused.
 *	Returns 1, 0 (no field of a known product) or -1.
 *
 *----------------------------------------------------------------------
 */

/* The product's names and surface types put into a decoded field. */
static int
finish_field(const NcFile &f, const Product &product, size_t times,
    size_t step, Field *field, std::string *reason)
{
    field->product = product.name;
    field->generation = product.precedence;
    field->needs_surface = product_needs_surface(product);
    if (field->needs_surface) {
	int applied = apply_supplementary(f, *grid_of(field->hemisphere),
					  times, step, field, reason);
	if (applied < 0) {
	    return -1;
	}
	field->needs_surface = applied == 0;
    }
    return 1;
}

static int
read_field(const NcFile &f, Field *out, std::vector<Field> *more,
    std::string *reason)
{
    const Product *product;
    std::vector<int> candidates;
    const DocumentedFlag *documented;
    size_t documented_count;
    double default_scale;
    int var;

    bool daily = false;
    if (nc_inq_varid(f.ncid, "cdr_seaice_conc_monthly", &var) == NC_NOERR
	    || (daily = nc_inq_varid(f.ncid, "cdr_seaice_conc", &var)
		    == NC_NOERR)) {
	product = cdr_product(f, var, reason);
	if (product == nullptr) {
	    return -1;
	}
	candidates.push_back(var);
	documented = cdr_flags;
	documented_count = sizeof cdr_flags / sizeof cdr_flags[0];
	default_scale = 0.01;
    } else {
	candidates = icecon_variables(f.ncid);
	if (candidates.empty()) {
	    return 0;
	}
	if (is_bootstrap(f, candidates.front())) {
	    product = &product_bt;
	    documented = bt_flags;
	    documented_count = sizeof bt_flags / sizeof bt_flags[0];
	    default_scale = 0.001;
	} else {
	    product = &product_nt2;
	    documented = nt_flags;
	    documented_count = sizeof nt_flags / sizeof nt_flags[0];
	    default_scale = 0.004;
	}
    }

    Field field;
    size_t best_cells = 0;
    int best_rank = -2;
    bool have = false;
    size_t times = 1;
    bool several = more != nullptr && product_needs_surface(*product);
    Decoder chosen;
    for (int candidate : candidates) {
	char name[NC_MAX_NAME + 1];
	const GridSpec *grid;
	Decoder d;
	std::vector<unsigned char> codes;
	std::vector<signed char> fine;

	nc_inq_varname(f.ncid, candidate, name);
	if (grid_of_variable(f, candidate, name, &grid,
			     several ? &times : nullptr, reason, daily) < 0
		|| (have && grid->hemisphere != field.hemisphere)
		|| make_decoder(f, candidate, name, documented,
				documented_count, default_scale, &d, reason) < 0
		|| decode_variable(f, candidate, name, d, *grid, 0, &codes,
				   &fine, reason) < 0) {
	    if (have && reason->empty()) {
		refuse_file(f.path, reason, std::string(name)
			+ " lies on another grid");
	    }
	    return -1;
	}
	/* Of several sensors' fields, one with data before one without,
	 * then the later platform's, then the first in the file. */
	size_t cells = candidates.size() > 1 ? concentration_cells(codes) : 0;
	int rank = platform_rank(name);
	if (!have || (cells > 0) > (best_cells > 0)
		|| ((cells > 0) == (best_cells > 0) && rank > best_rank)) {
	    if (check_grid(f, candidate, *grid, reason) < 0
		    || read_time(f, candidate, daily, 0, times, &field.year,
				 &field.month, &field.day, reason) < 0) {
		return -1;
	    }
	    field.hemisphere = grid->hemisphere;
	    field.codes.swap(codes);
	    field.fine.swap(fine);
	    best_cells = cells;
	    best_rank = rank;
	    have = true;
	    chosen = d;
	    field.sensor.clear();
	    if (product == &product_nt2 || product == &product_bt) {
		field.sensor.assign(name, std::strlen(name) - 7);
	    }
	}
    }
    if (finish_field(f, *product, times, 0, &field, reason) < 0) {
	return -1;
    }
    /* The further fields of a file of several, each read as the first. */
    bool days = field.day > 0;
    const char *kind = days ? "day" : "month";
    if (days && times > (size_t) MAX_FILE_DAYS) {
	return refuse_file(f.path, reason, "its " + std::to_string(times)
		+ " time steps are days: more than "
		+ std::to_string(MAX_FILE_DAYS));
    }
    std::vector<Field> further;
    const GridSpec &grid = *grid_of(field.hemisphere);
    char name[NC_MAX_NAME + 1];
    nc_inq_varname(f.ncid, var, name);
    long last = days ? day_number(field.year, field.month, field.day)
	    : field.year * 12L + field.month;
    for (size_t step = 1; step < times; step++) {
	Field next;
	next.hemisphere = field.hemisphere;
	next.sensor = field.sensor;
	if (decode_variable(f, var, name, chosen, grid, step, &next.codes,
			    &next.fine, reason) < 0
		|| read_time(f, var, daily, step, times, &next.year,
			     &next.month, &next.day, reason) < 0
		|| finish_field(f, *product, times, step, &next, reason) < 0) {
	    return -1;
	}
	long number = days ? day_number(next.year, next.month, next.day)
		: next.year * 12L + next.month;
	if ((next.day > 0) != days || number <= last) {
	    return refuse_file(f.path, reason, "time step "
		    + std::to_string(step) + " is not a " + kind
		    + " after the one before");
	}
	last = number;
	further.push_back(std::move(next));
    }
    *out = std::move(field);
    if (more != nullptr) {
	more->swap(further);
    }
    return 1;
}

int
read_netcdf_fields(const Source &src, Field *field, std::vector<Field> *more,
    std::string *reason)
{
    NcFile f = {-1, src.path};
    int answer = open_source(src, &f.ncid, reason);

    if (more != nullptr) {
	more->clear();
    }
    if (answer <= 0) {
	return answer;
    }
    answer = read_field(f, field, more, reason);
    nc_attr_forget(f.ncid);
    nc_close(f.ncid);
    return answer;
}

int
read_netcdf(const Source &src, Field *field, std::string *reason)
{
    return read_netcdf_fields(src, field, nullptr, reason);
}

/*
 *----------------------------------------------------------------------
 *
 * read_surface_mask --
 *
 *	Reads the surface types of the CDR version 5/6 ancillary file
 *	(surface_type, or surface_type_mask) for one hemisphere's grid.
 *	Returns 1, 0 (not such a file) or -1 (refused, also when it is the
 *	other hemisphere's).
 *
 *----------------------------------------------------------------------
 */

int
read_surface_mask(const Source &src, char hemisphere,
    std::vector<unsigned char> *mask, std::string *reason)
{
    NcFile f = {-1, src.path};
    int answer = open_source(src, &f.ncid, reason);
    int var;

    if (answer <= 0) {
	return answer;
    }
    const GridSpec *want = grid_of(hemisphere);
    const GridSpec *grid = nullptr;
    const char *name = "surface_type";
    if (nc_inq_varid(f.ncid, name, &var) != NC_NOERR) {
	name = "surface_type_mask";
    }
    std::vector<unsigned char> codes;
    int field_var;
    bool is_field = nc_inq_varid(f.ncid, "cdr_seaice_conc_monthly",
				 &field_var) == NC_NOERR;
    if (is_field || nc_inq_varid(f.ncid, name, &var) != NC_NOERR) {
	answer = 0;		/* a field file, or no surface types */
    } else if (grid_of_variable(f, var, name, &grid, nullptr, reason) < 0
	       || check_grid(f, var, *grid, reason) < 0) {
	answer = -1;
    } else if (want == nullptr || grid != want) {
	answer = refuse_file(f.path, reason, std::string("surface-type mask of the ")
			+ (grid->hemisphere == 'N' ? "north" : "south")
			+ " grid, not of the hemisphere loaded");
    } else {
	answer = read_mask_variable(f, var, name, *grid, 0, &codes, reason);
	if (answer > 0) {
	    mask->swap(codes);
	}
    }
    nc_attr_forget(f.ncid);
    nc_close(f.ncid);
    return answer;
}

/*
 * apply_surface --
 *
 *	Puts land, coast and lake of the surface mask (published layout)
 *	into a field that carries concentrations only.
 */

void
apply_surface(const std::vector<unsigned char> &mask, Field *field)
{
    for (size_t k = 0; k < field->codes.size() && k < mask.size(); k++) {
	if (mask[k] == CODE_LAND || mask[k] == CODE_COAST
		|| mask[k] == CODE_LAKE) {
	    field->codes[k] = mask[k];
	    if (!field->fine.empty()) {
		field->fine[k] = 0;
	    }
	}
    }
}
