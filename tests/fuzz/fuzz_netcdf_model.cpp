/*
 * fuzz_netcdf_model.cpp --
 *
 *	Structure-aware libFuzzer target of the archive's NetCDF reader.
 *	The input is not a file but a list of choices: which product
 *	variable (cdr_seaice_conc_monthly, one or two NAME_ICECON, or the
 *	surface_type_mask of the ancillary file), its type and dimensions,
 *	each decoding attribute (scale_factor, add_offset, _FillValue,
 *	missing_value, valid_range or valid_min/valid_max, flag_values and
 *	flag_meanings, units, grid_mapping) present or not, of which type and
 *	value, the crs variable's projection attributes and GeoTransform, the
 *	x/y coordinate variables, the time variable's units, calendar, value
 *	and bounds, the global product_version and time_coverage_start, and
 *	the field's bytes.  The target writes that file with the netCDF-C
 *	API into memory (nc_create_mem, nc_close_memio) and reads it back
 *	with read_netcdf and read_surface_mask from memory: the path a file
 *	of the archive takes.  Every file so written is a sound NetCDF-4
 *	container, so what is fuzzed is the reader's handling of what files
 *	say, not HDF5's parser of damaged containers (the raw-bytes target,
 *	fuzz_reader.cpp, replays its seeds; the library faults it found are
 *	kept in reproducers/).
 *
 *	The input gives the field's bytes first, then the choices; every
 *	choice read as zero is the canonical one, so that an input used up
 *	writes the CDR v4 layout.  Besides the checks of
 *	reader_checks.h, a file written exactly in the
 *	CDR v4 layout (every choice the canonical one but the field's bytes
 *	and the month) must be read, with the month of its time value and
 *	each cell decoded by the product's rule: 0..100 a percent, 251..254
 *	the pole hole, lake, coast and land, 255 missing; and a file of that
 *	layout holding any other value (101..250, which the product does
 *	not define) must be refused with a reason saying so.
 */

#include "field.h"
#include "fuzz_input.h"
#include "reader_checks.h"

#include <netcdf.h>
#include <netcdf_mem.h>

#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

/* Attribute values: the canonical one, or one the input chooses. */
static double
Value(FuzzInput *in, double canonical, bool *sound)
{
    switch (FuzzBelow(in, 8)) {
    case 0: case 1: case 2: case 3: case 4:
	return canonical;
    case 5:
	*sound = false;
	return canonical + (double) ((int) FuzzBelow(in, 21) - 10);
    case 6:
	*sound = false;
	return (double) (int8_t) FuzzByte(in);
    default:
	*sound = false;
	return FuzzDouble(in);
    }
}

/* Whether to write an optional canonical item: mostly yes. */
static bool
Present(FuzzInput *in, bool *sound)
{
    if (FuzzBelow(in, 8) == 7) {
	*sound = false;
	return false;
    }
    return true;
}

/* A numeric attribute of a type the input chooses (a wrong one too). */
static void
PutNumbers(FuzzInput *in, int ncid, int var, const char *name,
    nc_type natural, const std::vector<double> &values, bool *sound)
{
    static const nc_type types[] = {NC_DOUBLE, NC_FLOAT, NC_UBYTE, NC_BYTE,
				    NC_SHORT, NC_INT, NC_CHAR};
    nc_type type = natural;
    if (FuzzBelow(in, 8) == 7) {
	type = types[FuzzBelow(in, sizeof types / sizeof types[0])];
	*sound = *sound && type == natural;
    }
    if (type == NC_CHAR) {
	std::string text = std::to_string(values.empty() ? 0.0 : values[0]);
	nc_put_att_text(ncid, var, name, text.size(), text.c_str());
	return;
    }
    nc_put_att_double(ncid, var, name, type, values.size(), values.data());
}

static void
PutText(int ncid, int var, const char *name, const std::string &text)
{
    nc_put_att_text(ncid, var, name, text.size(), text.c_str());
}

/* A text that is the canonical one or another of the input's choice. */
static std::string
Text(FuzzInput *in, const char *canonical, const char *const *others,
    size_t count, bool *sound)
{
    unsigned pick = FuzzBelow(in, 16);
    if (pick < 12) {
	return canonical;
    }
    *sound = false;
    if (pick < 15 && count > 0) {
	return others[FuzzBelow(in, (unsigned) count)];
    }
    return FuzzString(in, 64);
}

/* What the file was written as, for the checks after reading it. */
struct Written {
    bool sound = true;		/* exactly the CDR v4 layout */
    bool made = false;		/* the file could be written */
    int year = 0, month = 0;
};

static const char *const meaning_words[] = {
    "pole_hole", "lake", "coastal", "land", "missing", "ocean", "unknown",
    "Land", "POLE",
};

static const char *const time_units_others[] = {
    "days since 1970-01-01", "hours since 1601-01-01 00:00:00",
    "seconds since 1978-10-25T00:00:00", "months since 1601-01-01",
    "days since 0000-00-00", "days since 1601-13-40", "days since",
    "minutes since 2000-01-01 12:00:00",
};

static const char *const calendar_others[] = {
    "gregorian", "proleptic_gregorian", "noleap", "360_day", "julian", "",
};

static const char *const version_others[] = {
    "v05r00", "v03r01", "v04", "", "v0",
};

/* Days from 1601-01-01 to the first of a month (proleptic Gregorian). */
static long
DaysSince1601(int year, int month)
{
    static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243,
				   273, 304, 334};
    long days = 0;
    for (int y = 1601; y < year; y++) {
	days += ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 366 : 365;
    }
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return days + before[month - 1] + (leap && month > 2 ? 1 : 0);
}

/*
 * The field's bytes: the pattern repeated, shifted by 7 a cell and 1 a
 * row.  Helpers of the target that run once a cell are left out of the
 * coverage instrumentation, which would cost most of each run and
 * guide nothing.
 */
#define NOT_COVERED __attribute__((no_sanitize("coverage")))

NOT_COVERED static void
FillField(const std::vector<uint8_t> &pattern, size_t columns,
    std::vector<uint8_t> *raw)
{
    size_t period = pattern.size();
    size_t at = 0;

    for (size_t k = 0; k < raw->size(); k++) {
	if (k > 0 && k % columns == 0) {
	    at = (at + 1) % period;
	}
	(*raw)[k] = pattern[at];
	at = (at + 7) % period;
    }
}

/*
 * WriteFile --
 *
 *	Writes the file the input describes into memory.  Returns the
 *	bytes (to be released with free) or NULL when netCDF-C refused to
 *	write it.
 */

static void *
WriteFile(FuzzInput *in, size_t *size, Written *w, std::vector<uint8_t> *raw)
{
    int ncid;
    if (nc_create_mem("model.nc", NC_NETCDF4, 1 << 16, &ncid) != NC_NOERR) {
	return nullptr;
    }
    bool &sound = w->sound;

    /* The field's bytes come first, so that a seed can give many values
     * and leave every other choice canonical. */
    size_t period = 1 + FuzzBelow(in, 512);
    std::vector<uint8_t> pattern(period);
    for (uint8_t &b : pattern) {
	b = FuzzByte(in);
    }

    /* The product and its variables. */
    unsigned kind = FuzzBelow(in, 16);
    int nvars = 1;
    const char *product = "cdr_seaice_conc_monthly";
    if (kind >= 14) {
	product = "surface_type_mask";
	sound = false;
    } else if (kind >= 11) {
	product = "F13_ICECON";
	nvars = 1 + (kind == 13);
	sound = false;
    }
    bool south = FuzzBelow(in, 2) == 1;
    const GridSpec &g = south ? grid_south : grid_north;
    size_t rows = (size_t) g.rows, columns = (size_t) g.columns;
    if (FuzzBelow(in, 16) == 15) {
	static const size_t odd[] = {1, 2, 304, 316, 332, 448, 449};
	rows = odd[FuzzBelow(in, 7)];
	columns = odd[FuzzBelow(in, 7)];
	sound = sound && rows == (size_t) g.rows
		&& columns == (size_t) g.columns;
    }
    unsigned time_form = FuzzBelow(in, 8);	/* 0..5 tdim, 6 time, 7 none */
    size_t times = 1;
    if (time_form == 5) {
	times = 2;
    }
    if (time_form >= 5) {
	sound = false;
    }
    const char *tname = time_form == 6 ? "time" : "tdim";

    int tdim = -1, ydim, xdim;
    if (time_form != 7) {
	nc_def_dim(ncid, tname, times, &tdim);
    }
    nc_def_dim(ncid, "y", rows, &ydim);
    nc_def_dim(ncid, "x", columns, &xdim);

    /* x and y coordinates: canonical, shifted, in km, or absent. */
    unsigned coords = FuzzBelow(in, 8);
    bool put_coords = coords != 7;
    double shift = 0.0, factor = 1.0;
    if (coords == 5) {
	sound = false;
	shift = (double) ((int) FuzzBelow(in, 5) - 2) * 0.4;
    } else if (coords == 6) {
	factor = 0.001;
    }
    int xvar = -1, yvar = -1;
    if (put_coords) {
	nc_def_var(ncid, "x", NC_DOUBLE, 1, &xdim, &xvar);
	nc_def_var(ncid, "y", NC_DOUBLE, 1, &ydim, &yvar);
	const char *units = factor == 1.0 ? "meters" : "km";
	PutText(ncid, xvar, "units", units);
	PutText(ncid, yvar, "units", units);
    }

    /* crs. */
    int crs;
    nc_def_var(ncid, "crs", NC_INT, 0, nullptr, &crs);
    static const char *const mapping_others[] = {"lambert_azimuthal_equal_area",
						  "Polar_Stereographic"};
    PutText(ncid, crs, "grid_mapping_name",
	    Text(in, "polar_stereographic", mapping_others, 2, &sound));
    static const struct {
	const char *name;
	double north, south;
    } projection[] = {
	{"latitude_of_projection_origin", 90.0, -90.0},
	{"standard_parallel", 70.0, -70.0},
	{"straight_vertical_longitude_from_pole", -45.0, 0.0},
	{"false_easting", 0.0, 0.0},
	{"false_northing", 0.0, 0.0},
	{"semi_major_axis", 6378273.0, 6378273.0},
	{"semi_minor_axis", 6356889.449, 6356889.449},
    };
    for (const auto &p : projection) {
	if (Present(in, &sound)) {
	    double v = Value(in, south ? p.south : p.north, &sound);
	    PutNumbers(in, ncid, crs, p.name, NC_DOUBLE, {v}, &sound);
	}
    }
    bool geotransform = FuzzBelow(in, 8) != 7;
    if (geotransform) {
	char text[128];
	snprintf(text, sizeof text, "%.17g %.17g 0 %.17g 0 %.17g",
		 Value(in, g.left, &sound), Value(in, g.cell, &sound),
		 Value(in, g.top, &sound), Value(in, -g.cell, &sound));
	static const char *const broken[] = {"", "1 2 3", "a b c d e f"};
	PutText(ncid, crs, "GeoTransform", Text(in, text, broken, 3, &sound));
    } else if (!put_coords) {
	sound = false;
    }

    /* time. */
    int timevar = -1, bndvar = -1;
    if (time_form != 7) {
	nc_def_var(ncid, tname, NC_DOUBLE, 1, &tdim, &timevar);
	PutText(ncid, timevar, "units", Text(in, "days since 1601-01-01 00:00:00",
		time_units_others, sizeof time_units_others / sizeof time_units_others[0],
		&sound));
	if (Present(in, &sound)) {
	    PutText(ncid, timevar, "calendar", Text(in, "standard",
		    calendar_others, sizeof calendar_others / sizeof calendar_others[0],
		    &sound));
	}
	if (FuzzBelow(in, 4) == 3) {
	    int nv, bdims[2] = {tdim, 0};
	    nc_def_dim(ncid, "nv", 2, &nv);
	    bdims[1] = nv;
	    nc_def_var(ncid, "time_bnds", NC_DOUBLE, 2, bdims, &bndvar);
	    PutText(ncid, timevar, "bounds", "time_bnds");
	}
    }
    w->year = 1979 + (int) FuzzBelow(in, 46);
    w->month = 1 + (int) FuzzBelow(in, 12);
    double day = (double) DaysSince1601(w->year, w->month)
	    + (double) FuzzBelow(in, 28);
    double time_value = Value(in, day, &sound);

    /* Globals. */
    if (FuzzBelow(in, 4) != 3) {
	PutText(ncid, NC_GLOBAL, "product_version", Text(in, "v04r00",
		version_others, sizeof version_others / sizeof version_others[0],
		&sound));
    }
    if (FuzzBelow(in, 2) == 0) {
	char text[64];
	snprintf(text, sizeof text, "%04d-%02d-01T00:00:00Z", w->year, w->month);
	static const char *const broken[] = {"1978-13-01", "garbage", ""};
	PutText(ncid, NC_GLOBAL, "time_coverage_start",
		Text(in, text, broken, 3, &sound));
    }

    /* The product variables and their decoding attributes. */
    static const nc_type data_types[] = {NC_UBYTE, NC_BYTE, NC_SHORT, NC_USHORT,
					 NC_FLOAT, NC_DOUBLE, NC_INT, NC_CHAR};
    nc_type type = NC_UBYTE;
    if (FuzzBelow(in, 8) == 7) {
	type = data_types[FuzzBelow(in, 8)];
	sound = sound && type == NC_UBYTE;
    }
    std::vector<int> vars;
    for (int k = 0; k < nvars; k++) {
	int dims[3] = {tdim, ydim, xdim};
	int *first = time_form == 7 ? dims + 1 : dims;
	int ndims = time_form == 7 ? 2 : 3;
	std::string name = k == 0 ? product : "F17_ICECON";
	int var;
	if (nc_def_var(ncid, name.c_str(), type, ndims, first, &var) != NC_NOERR) {
	    nc_abort(ncid);
	    return nullptr;
	}
	vars.push_back(var);
	if (FuzzBelow(in, 4) == 3) {
	    /* Compressed, as real files are; off mostly, for speed. */
	    nc_def_var_deflate(ncid, var, 0, 1, 1);
	}
	if (Present(in, &sound)) {
	    PutText(ncid, var, "grid_mapping", Text(in, "crs", nullptr, 0, &sound));
	}
	if (Present(in, &sound)) {
	    PutNumbers(in, ncid, var, "scale_factor", NC_FLOAT,
		       {Value(in, 0.01, &sound)}, &sound);
	}
	if (FuzzBelow(in, 8) == 7) {
	    sound = false;
	    PutNumbers(in, ncid, var, "add_offset", NC_FLOAT,
		       {Value(in, 0.0, &sound)}, &sound);
	}
	if (Present(in, &sound)) {
	    /* _FillValue must be of the variable's type, else netCDF-C
	     * refuses it; a refusal leaves the file without one. */
	    double fill = Value(in, 255.0, &sound);
	    nc_put_att_double(ncid, var, "_FillValue", type, 1, &fill);
	}
	if (FuzzBelow(in, 8) == 7) {
	    sound = false;
	    PutNumbers(in, ncid, var, "missing_value", type,
		       {Value(in, 255.0, &sound)}, &sound);
	}
	unsigned range = FuzzBelow(in, 8);
	if (range < 6) {
	    PutNumbers(in, ncid, var, "valid_range", NC_UBYTE,
		       {Value(in, 0.0, &sound), Value(in, 100.0, &sound)}, &sound);
	} else {
	    sound = false;
	    if (range == 6) {
		PutNumbers(in, ncid, var, "valid_min", NC_UBYTE,
			   {Value(in, 0.0, &sound)}, &sound);
		PutNumbers(in, ncid, var, "valid_max", NC_UBYTE,
			   {Value(in, 100.0, &sound)}, &sound);
	    }
	}
	if (Present(in, &sound)) {
	    std::vector<double> flags = {251, 252, 253, 254, 255};
	    std::string meanings = "pole_hole lake coastal land missing";
	    if (FuzzBelow(in, 4) == 3) {
		sound = false;
		flags.resize(FuzzBelow(in, 7));
		meanings.clear();
		for (double &f : flags) {
		    f = Value(in, 251.0 + (double) FuzzBelow(in, 5), &sound);
		}
		unsigned words = FuzzBelow(in, 7);
		for (unsigned n = 0; n < words; n++) {
		    meanings += (n ? " " : "") + std::string(meaning_words[
			    FuzzBelow(in, sizeof meaning_words / sizeof meaning_words[0])]);
		}
	    }
	    if (FuzzBelow(in, 8) != 7) {
		PutNumbers(in, ncid, var, "flag_values", NC_UBYTE, flags, &sound);
	    } else {
		sound = false;
	    }
	    if (FuzzBelow(in, 8) != 7) {
		PutText(ncid, var, "flag_meanings", meanings);
	    } else {
		sound = false;
	    }
	}
	if (FuzzBelow(in, 8) == 7) {
	    sound = false;
	    static const char *const units[] = {"percent", "%", "1", "K"};
	    PutText(ncid, var, "units", units[FuzzBelow(in, 4)]);
	}
    }
    if (nc_enddef(ncid) != NC_NOERR) {
	nc_abort(ncid);
	return nullptr;
    }

    /* Values. */
    if (put_coords) {
	std::vector<double> xs(columns), ys(rows);
	for (size_t i = 0; i < columns; i++) {
	    xs[i] = (g.left + g.cell / 2 + g.cell * (double) i + shift) * factor;
	}
	for (size_t j = 0; j < rows; j++) {
	    ys[j] = (g.top - g.cell / 2 - g.cell * (double) j + shift) * factor;
	}
	nc_put_var_double(ncid, xvar, xs.data());
	nc_put_var_double(ncid, yvar, ys.data());
    }
    if (timevar >= 0) {
	std::vector<double> t(times, time_value);
	nc_put_var_double(ncid, timevar, t.data());
    }
    if (bndvar >= 0) {
	double start = (double) DaysSince1601(w->year, w->month);
	double end = w->month == 12 ? (double) DaysSince1601(w->year + 1, 1)
		: (double) DaysSince1601(w->year, w->month + 1);
	std::vector<double> b;
	for (size_t k = 0; k < times; k++) {
	    b.push_back(Value(in, start, &sound));
	    b.push_back(Value(in, end, &sound));
	}
	nc_put_var_double(ncid, bndvar, b.data());
    }
    /* The field: a run of the input's bytes, repeated over the grid. */
    size_t cells = rows * columns * times;
    raw->resize(cells);
    FillField(pattern, columns, raw);
    for (int var : vars) {
	if (type == NC_CHAR) {
	    nc_put_var_text(ncid, var, (const char *) raw->data());
	} else {
	    nc_put_var_uchar(ncid, var, raw->data());
	}
    }

    NC_memio memio;
    if (nc_close_memio(ncid, &memio) != NC_NOERR) {
	return nullptr;
    }
    *size = memio.size;
    w->made = true;
    return memio.memory;
}

/* Whether the CDR defines a raw byte. */
static bool
CdrDefined(uint8_t raw)
{
    return raw <= 100 || raw >= 251;
}

/* The code the CDR's rule gives a raw byte it defines. */
static unsigned char
CdrCode(uint8_t raw)
{
    static const unsigned char flags[4] = {CODE_POLE, CODE_LAKE, CODE_COAST,
					   CODE_LAND};
    return raw <= 100 ? raw : (raw >= 251 && raw <= 254) ? flags[raw - 251]
	    : (unsigned char) CODE_MISSING;
}

/* The first cell whose code is not the rule's, or the number of cells. */
NOT_COVERED static size_t
FirstWrongCell(const std::vector<unsigned char> &codes,
    const std::vector<uint8_t> &raw)
{
    unsigned char table[256];
    for (int v = 0; v < 256; v++) {
	table[v] = CdrCode((uint8_t) v);
    }
    size_t k = 0;
    while (k < codes.size() && k < raw.size() && codes[k] == table[raw[k]]) {
	k++;
    }
    return k < codes.size() && k >= raw.size() ? 0 : k;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in = {data, size, 0};
    Written w;
    std::vector<uint8_t> raw;
    size_t bytes = 0;
    void *memory = WriteFile(&in, &bytes, &w, &raw);
    if (memory == nullptr) {
	return 0;
    }

    static const char path[] = "seaice_conc_monthly_nh_201709_f17_v04r00.nc";
    Source src = {path, (const unsigned char *) memory, bytes};
    Field field;
    std::string reason;
    int answer = read_netcdf(src, &field, &reason);
    CheckAnswer(answer, path, field, reason);
    bool undefined = false;
    for (size_t k = 0; w.sound && !undefined && k < raw.size(); k++) {
	undefined = !CdrDefined(raw[k]);
    }
    if (w.sound && undefined) {
	if (answer != -1 || reason.find("is not one the product defines")
		== std::string::npos) {
	    Fail("a value the product does not define taken", reason);
	}
    } else if (w.sound) {
	if (answer != 1) {
	    Fail("a file of the CDR v4 layout refused", reason);
	}
	if (field.year != w.year || field.month != w.month) {
	    Fail("month not the time variable's",
		 std::to_string(field.year) + "-" + std::to_string(field.month));
	}
	size_t wrong = FirstWrongCell(field.codes, raw);
	if (wrong < field.codes.size()) {
	    Fail("cell decoded against the product's rule",
		 std::to_string(raw[wrong]) + " gave "
		 + std::to_string(field.codes[wrong]));
	}
    }
    for (char hemisphere : {'N', 'S'}) {
	std::vector<unsigned char> mask;
	reason.clear();
	CheckMask(read_surface_mask(src, hemisphere, &mask, &reason),
		  hemisphere, mask, reason);
    }
    free(memory);
    return 0;
}
