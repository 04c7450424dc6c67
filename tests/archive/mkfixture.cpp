/*
 * mkfixture.cpp --
 *
 *	Writes one small test file of a sea-ice concentration product, in
 *	the layout the product's users download, holding the known pattern
 *	of pattern.h (every class the family has, every raw concentration
 *	value), optionally broken in one chosen way.  Used by the archive's
 *	tests, its benchmark and the viewer's tests.
 *
 *	Usage:
 *
 *	  mkfixture FAMILY HEMISPHERE YEAR MONTH OUTPUT ?OPTION ...?
 *
 *	FAMILY      cdr4       CDR version 4 (NetCDF-4)
 *	            cdr5       CDR version 5 (NetCDF-4, no flags in the
 *	                       concentration, surface types in the group
 *	                       cdr_supplementary)
 *	            ancillary  CDR version 5 ancillary file (YEAR, MONTH
 *	                       are ignored; give 0 0)
 *	            nt2        data set 0051 version 2 (NetCDF-4)
 *	            nt1        data set 0051 version 1 (300-byte header, bytes)
 *	            bt         data set 0079 (16-bit little-endian)
 *	            g02135     sea-ice index monthly concentration (GeoTIFF)
 *	HEMISPHERE  N or S
 *	OUTPUT      the file to write; an existing directory instead gets the
 *	            product's own file name (the path written is printed)
 *
 *	Options:
 *	  --ocean P        every ocean cell P percent (0..100) instead of the
 *	                   pattern's formula
 *	  --every-byte     cdr4: ocean cells store every byte value 0..255
 *	                   (pattern.h), the ones between the percents and
 *	                   the flags among them
 *	  --season         ocean cells as a pack round the pole instead of the
 *	                   pattern: its edge grows to a largest extent in
 *	                   March (September in the south) and shrinks to a
 *	                   least one half a year later, the least one
 *	                   shrinking from year to year (pictures and
 *	                   benchmarks: no test expects these values)
 *	  --sensor NAME    sensor in the names (default F17; nt2 names its
 *	                   variable NAME_ICECON)
 *	  --deflate N      NetCDF deflate level (default 4; 0 stores plainly)
 *	  --no-flags       NetCDF: leave out flag_values and flag_meanings
 *	  --no-geotransform  NetCDF: leave out the GeoTransform, so that
 *	                   only the coordinate variables place the grid
 *	  --no-supplementary  cdr5: leave out the group cdr_supplementary
 *	                   (land, coast and lake then need the ancillary file)
 *	  --months N       cdr5: an all-months aggregate of N months from
 *	                   YEAR-MONTH, one time step each (its surface types
 *	                   likewise), named sic_psn25_YYYYMM-YYYYMM_v05r00.nc
 *	  --tiled          g02135: write tiles of 64 x 64 pixels, not strips
 *	  --pole-filled    cdr4: the pole hole filled with the ocean's
 *	                   formula, as the producer fills the published files
 *	  --v6             cdr5: version 6 of the CDR (product_version and
 *	                   name v06r00), the same layout
 *	  --break KIND     write a file a reader must refuse:
 *	    grid        one column too many (every family)
 *	    truncated   the file cut to half its size (every family; flat
 *	                files lose their last 100 bytes)
 *	    attributes  contradictory attributes: CDR v4 valid_range 0..255
 *	                (beyond 100 %, over the flags), CDR v5 two
 *	                flag_values with one meaning, nt2 scale_factor 0.01 with
 *	                valid_range 0..250, ancillary one flag meaning too
 *	                few, GeoTIFF model type geographic beside a
 *	                projected EPSG code and a tie point in metres
 *	    crs         the other hemisphere's projection: NetCDF crs
 *	                latitude_of_projection_origin, GeoTIFF EPSG code
 *	    corner      grid shifted by one cell: NetCDF GeoTransform and
 *	                x/y, GeoTIFF tie point
 *	    time        NetCDF time_coverage_start a month off the time
 *	                variable
 *	    value       g02135: one pixel (column 100, row 5) of 1500, a
 *	                value the product does not define
 *
 *	Layouts, as published.  CDR v4: dimensions (tdim, y, x), float
 *	xgrid/ygrid of the cell centres in metres, a float time in days
 *	since 1601-01-01 at the first day of the month, the grid-mapping
 *	variable "projection" with the published files' wrong
 *	straight_vertical_longitude_from_pole (135 north, 180 south) beside
 *	the right longitude_of_projection_origin and GDAL's GeoTransform;
 *	cdr_seaice_conc_monthly, ubyte, scale_factor 0.01 (float),
 *	_FillValue 255, valid_range 0..100, flag_values 251..255
 *	"pole_hole lakes coastal land_mask missing_data", plus a NASA Team
 *	field of zeros beside it.  The other NetCDF files: dimensions (time,
 *	y, x), double x/y, time in days since 1970-01-01, grid mapping crs.
 *	CDR v5: the same variable without flags (land, coast, lake and
 *	missing as fill 255, the pole hole filled with the pattern) and the
 *	group cdr_supplementary with surface_type_mask (50 ocean, 75 lake,
 *	100 pole hole, 200 coast, 250 land).  Ancillary: surface_type (y,
 *	x), ubyte, flag_values 50 75 200 250 "ocean lake coast land".  All:
 *	time_coverage_start/end.  nt2: NAME_ICECON, ubyte,
 *	scale_factor 0.004 (float), valid_range 0..250, no flag attributes
 *	(251 pole, 253 coast, 254 land, 255 missing stay in the data), plus
 *	an all-missing variable of an earlier sensor (N07_ICECON, or
 *	F08_ICECON when NAME is N07).  GeoTIFF: 16-bit
 *	unsigned, one strip per row (or tiles), tie point at the upper-left corner,
 *	pixel scale 25000, EPSG 3411/3412.
 *
 *	Exit status 0 when written, 1 on a usage or write error (with a
 *	message on standard error).
 */

#include "pattern.h"

#include <netcdf.h>
#include <geotiff.h>
#include <geotiffio.h>
#include <geokeys.h>
#include <xtiffio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

/* Everything the command line chose. */
struct Options {
    Family family;
    const GridSpec *grid;
    int year;
    int month;
    std::string output;
    int ocean = -1;		/* fixed percent, or -1 for the formula */
    bool season = false;	/* the seasonal pack of SeasonPercent */
    std::string sensor = "F17";
    int deflate = 4;
    bool flags = true;
    bool geotransform = true;
    bool supplementary = true;	/* cdr5: the group cdr_supplementary */
    int months = 1;		/* cdr5: time steps, one a month */
    bool tiled = false;		/* g02135: tiles instead of strips */
    bool poleFilled = false;	/* cdr4: no pole-hole flag in the data */
    bool v6 = false;		/* cdr5: version 6 */
    std::string breakKind;	/* empty: a sound file */
};

static const struct {
    const char *name;
    Family family;
} familyNames[] = {
    {"cdr4", FAMILY_CDR4}, {"cdr5", FAMILY_CDR5},
    {"ancillary", FAMILY_ANCILLARY}, {"nt2", FAMILY_NT2},
    {"nt1", FAMILY_NT1}, {"bt", FAMILY_BT}, {"g02135", FAMILY_G02135},
};

/* The kinds of break, and the families each applies to (bit masks). */
#define NETCDF_FAMILIES ((1 << FAMILY_CDR4) | (1 << FAMILY_CDR5) \
	| (1 << FAMILY_ANCILLARY) | (1 << FAMILY_NT2))
#define ALL_FAMILIES 0x7f
static const struct {
    const char *kind;
    int families;
} breakKinds[] = {
    {"grid", ALL_FAMILIES},
    {"truncated", ALL_FAMILIES},
    {"attributes", NETCDF_FAMILIES | (1 << FAMILY_G02135)},
    {"crs", NETCDF_FAMILIES | (1 << FAMILY_G02135)},
    {"corner", NETCDF_FAMILIES | (1 << FAMILY_G02135)},
    {"time", NETCDF_FAMILIES & ~(1 << FAMILY_ANCILLARY)},
    {"value", 1 << FAMILY_G02135},
};

[[noreturn]] static void
Die(const std::string &message)
{
    fprintf(stderr, "mkfixture: %s\n", message.c_str());
    exit(1);
}

static std::string
Lower(std::string s)
{
    for (char &c : s) {
	c = (char) tolower((unsigned char) c);
    }
    return s;
}

/* The year and month k months after the chosen one. */
static void
MonthAfter(const Options &o, int k, int *year, int *month)
{
    int n = o.year * 12 + o.month - 1 + k;
    *year = n / 12;
    *month = n % 12 + 1;
}

/* The product's own file name for the chosen family and month. */
static std::string
ProductName(const Options &o)
{
    bool north = o.grid->hemisphere == 'N';
    char ym[16];
    snprintf(ym, sizeof ym, "%04d%02d", o.year, o.month);
    if (o.family == FAMILY_CDR5 && o.months > 1) {
	int ly, lm;
	MonthAfter(o, o.months - 1, &ly, &lm);
	char range[32];
	snprintf(range, sizeof range, "%s-%04d%02d", ym, ly, lm);
	return std::string("sic_") + (north ? "psn25_" : "pss25_") + range
		+ (o.v6 ? "_v06r00.nc" : "_v05r00.nc");
    }

    switch (o.family) {
    case FAMILY_CDR4:
	return std::string("seaice_conc_monthly_") + (north ? "nh_" : "sh_")
		+ ym + "_" + Lower(o.sensor) + "_v04r00.nc";
    case FAMILY_CDR5:
	return std::string("sic_") + (north ? "psn25_" : "pss25_") + ym + "_"
		+ o.sensor + (o.v6 ? "_v06r00.nc" : "_v05r00.nc");
    case FAMILY_ANCILLARY:
	return std::string("G02202-ancillary-") + (north ? "psn25" : "pss25")
		+ "-v05r00.nc";
    case FAMILY_NT2:
	return std::string("0051_SEAICE_PS_") + (north ? "N" : "S")
		+ "25km_" + ym + "_v2.0.nc";
    case FAMILY_NT1:
	return std::string("nt_") + ym + "_" + Lower(o.sensor) + "_v1.1_"
		+ (north ? "n" : "s") + ".bin";
    case FAMILY_BT:
	return std::string("bt_") + ym + "_" + Lower(o.sensor) + "_v02_"
		+ (north ? "n" : "s") + ".bin";
    case FAMILY_G02135:
	return std::string(north ? "N_" : "S_") + ym
		+ "_concentration_v3.0.tif";
    }
    return "";
}

/*
 * SeasonPercent --
 *
 *	The concentration of --season at a cell: 97 % in the pack, falling
 *	to open water across an edge zone 300 km wide round an edge at
 *	distance R from the pole.  R follows a cosine through the year from
 *	its largest (March in the north, September in the south) to its
 *	least, both shrinking over the years from 1979, the least faster,
 *	with a wobble of a few tens of km from year to year; the edge bulges
 *	by direction so that the pack is not a circle.
 */
static int
SeasonPercent(const Options &o, const GridSpec &g, int i, int j)
{
    const double pi = 3.14159265358979323846;
    double x = (g.left + g.cell * (i + 0.5)) / 1000;
    double y = (g.top - g.cell * (j + 0.5)) / 1000;
    double r = std::sqrt(x * x + y * y);
    double theta = std::atan2(y, x);
    int years = o.year - 1979;
    bool north = g.hemisphere == 'N';
    int peak = north ? 3 : 9;
    double largest = (north ? 2250.0 : 3300.0) - 3.0 * years;
    double least = (north ? 1550.0 : 2350.0) - (north ? 11.0 : 2.0) * years;
    unsigned hash = (unsigned) (o.year * 2654435761u) ^ (unsigned) (o.month * 40503u);
    double wobble = ((hash >> 8) % 121) - 60.0;
    double phase = std::cos(2 * pi * (o.month - peak) / 12.0);
    double edge = (largest + least) / 2 + (largest - least) / 2 * phase + wobble;
    edge *= 1 + 0.12 * std::cos(theta - 0.8) + 0.06 * std::sin(3 * theta);
    double width = 300;
    double c = 97 * (edge + width / 2 - r) / width;
    return (int) std::lround(std::min(97.0, std::max(0.0, c)));
}


/*
 * The surface type of the CDR v5 files at a cell: the group
 * cdr_supplementary's (with the pole hole) or the ancillary file's.
 */
static int
SurfaceType(const GridSpec &g, int i, int j, bool pole)
{
    switch (pattern_region(g, i, j)) {
    case REGION_LAND: return 250;
    case REGION_COAST: return 200;
    case REGION_LAKE: return 75;
    case REGION_POLE: return pole ? 100 : 50;
    default: return 50;
    }
}

/* The raw value the family stores at a cell. */
static int
RawValue(const Options &o, int i, int j)
{
    const GridSpec &g = *o.grid;

    if (o.family == FAMILY_ANCILLARY) {
	return SurfaceType(g, i, j, false);
    }
    int flagBase = 251;		/* pole 251 ... missing 255 */
    int scale = 1;
    if (o.family == FAMILY_BT) {
	switch (pattern_written(o.family, g, i, j)) {
	case REGION_POLE: return 1100;
	case REGION_LAND: return 1200;
	default: break;
	}
    } else if (o.family == FAMILY_G02135) {
	scale = 10;
    }
    Region written = pattern_written(o.family, g, i, j);
    if (written == REGION_POLE && o.poleFilled) {
	written = REGION_OCEAN;
    }
    switch (written) {
    case REGION_POLE: return scale * flagBase;
    case REGION_LAKE: return scale * (flagBase + 1);
    case REGION_COAST: return scale * (flagBase + 2);
    case REGION_LAND: return scale * (flagBase + 3);
    case REGION_MISSING: return scale * (flagBase + 4);
    default:
	if (o.season) {
	    return SeasonPercent(o, g, i, j) * pattern_unit(o.family) / 100;
	}
	return pattern_ocean_raw(o.family, o.year, o.month, i, j, o.ocean);
    }
}

/* The grid's columns as written: one too many for --break grid. */
static int
Columns(const Options &o)
{
    return o.grid->columns + (o.breakKind == "grid" ? 1 : 0);
}

/* The upper-left corner as written: one cell east for --break corner. */
static double
Left(const Options &o)
{
    return o.grid->left + (o.breakKind == "corner" ? o.grid->cell : 0.0);
}

/* Days from 1 January of year 1 (proleptic Gregorian) to a date. */
static long
DayNumber(int year, int month, int day)
{
    static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243,
				   273, 304, 334};
    long y = year - 1;
    long days = 365 * y + y / 4 - y / 100 + y / 400 + before[month - 1] + day - 1;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;

    return days + (leap && month > 2 ? 1 : 0);
}

static void
Check(int status, const char *what)
{
    if (status != NC_NOERR) {
	Die(std::string(what) + ": " + nc_strerror(status));
    }
}

static void
PutText(int ncid, int var, const char *name, const std::string &text)
{
    Check(nc_put_att_text(ncid, var, name, text.size(), text.c_str()), name);
}

/* The grid-mapping variable of a family: CDR v4's "projection". */
static const char *
MappingName(const Options &o)
{
    return o.family == FAMILY_CDR4 ? "projection" : "crs";
}

/*
 * The grid-mapping variable with CF polar stereographic attributes;
 * CDR v4's as published, with its wrong
 * straight_vertical_longitude_from_pole (135 north, 180 south) beside
 * the right longitude_of_projection_origin.
 */
static void
DefineCrs(int ncid, const Options &o)
{
    int crs;
    bool north = o.grid->hemisphere == 'N';
    bool flip = o.breakKind == "crs";
    bool v4 = o.family == FAMILY_CDR4;
    double origin = (north != flip) ? 90.0 : -90.0;
    double parallel = north ? 70.0 : -70.0;
    double meridian = north ? -45.0 : 0.0;
    double published = north ? 135.0 : 180.0;
    double a = 6378273.0, b = 6356889.449, zero = 0.0;
    const char *name = MappingName(o);

    Check(nc_def_var(ncid, name, v4 ? NC_CHAR : NC_INT, 0, nullptr, &crs),
	  name);
    PutText(ncid, crs, "grid_mapping_name", "polar_stereographic");
    Check(nc_put_att_double(ncid, crs, "latitude_of_projection_origin",
			    NC_DOUBLE, 1, &origin), name);
    Check(nc_put_att_double(ncid, crs, "standard_parallel", NC_DOUBLE, 1,
			    &parallel), name);
    Check(nc_put_att_double(ncid, crs, "straight_vertical_longitude_from_pole",
			    NC_DOUBLE, 1, v4 ? &published : &meridian), name);
    if (v4) {
	Check(nc_put_att_double(ncid, crs, "longitude_of_projection_origin",
				NC_DOUBLE, 1, &meridian), name);
    }
    Check(nc_put_att_double(ncid, crs, "false_easting", NC_DOUBLE, 1, &zero),
	  name);
    Check(nc_put_att_double(ncid, crs, "false_northing", NC_DOUBLE, 1, &zero),
	  name);
    Check(nc_put_att_double(ncid, crs, v4 ? "semimajor_radius"
			    : "semi_major_axis", NC_DOUBLE, 1, &a), name);
    Check(nc_put_att_double(ncid, crs, v4 ? "semiminor_radius"
			    : "semi_minor_axis", NC_DOUBLE, 1, &b), name);
    if (o.geotransform) {
	char gt[128];
	snprintf(gt, sizeof gt, "%.0f %.0f 0 %.0f 0 %.0f", Left(o),
		 o.grid->cell, o.grid->top, -o.grid->cell);
	PutText(ncid, crs, "GeoTransform", gt);
    }
}

/* A ubyte field variable over dims, with its deflate level. */
static int
DefineByteField(int ncid, const Options &o, const char *name, int ndims,
    const int *dims)
{
    int var;

    Check(nc_def_var(ncid, name, NC_UBYTE, ndims, dims, &var), name);
    if (ndims == 3) {
	/* A chunk a time step, as each step is written and read alone. */
	size_t chunk[3] = {1, (size_t) o.grid->rows, (size_t) Columns(o)};
	Check(nc_def_var_chunking(ncid, var, NC_CHUNKED, chunk), name);
    }
    if (o.deflate > 0) {
	Check(nc_def_var_deflate(ncid, var, 1, 1, o.deflate), name);
    }
    PutText(ncid, var, "grid_mapping", MappingName(o));
    return var;
}

static void
PutUbytes(int ncid, int var, const char *name, std::vector<unsigned char> v)
{
    Check(nc_put_att_ubyte(ncid, var, name, NC_UBYTE, v.size(), v.data()),
	  name);
}

/* Writes a NetCDF-4 fixture of the CDR, 0051 v2 or ancillary families. */
static void
WriteNetcdf(const Options &o, const std::string &path)
{
    const GridSpec &g = *o.grid;
    int columns = Columns(o);
    bool cdr = o.family == FAMILY_CDR4 || o.family == FAMILY_CDR5;
    int ncid, tdim, ydim, xdim, xvar, yvar, tvar = -1;

    Check(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &ncid), path.c_str());
    if (o.family != FAMILY_ANCILLARY) {
	Check(nc_def_dim(ncid, o.family == FAMILY_CDR4 ? "tdim" : "time",
			 (size_t) o.months, &tdim), "time dimension");
    }
    Check(nc_def_dim(ncid, "y", (size_t) g.rows, &ydim), "y");
    Check(nc_def_dim(ncid, "x", (size_t) columns, &xdim), "x");
    bool v4 = o.family == FAMILY_CDR4;
    nc_type coordinate = v4 ? NC_FLOAT : NC_DOUBLE;
    Check(nc_def_var(ncid, v4 ? "xgrid" : "x", coordinate, 1, &xdim, &xvar),
	  "x");
    PutText(ncid, xvar, "standard_name", "projection_x_coordinate");
    PutText(ncid, xvar, "units", "meters");
    Check(nc_def_var(ncid, v4 ? "ygrid" : "y", coordinate, 1, &ydim, &yvar),
	  "y");
    PutText(ncid, yvar, "standard_name", "projection_y_coordinate");
    PutText(ncid, yvar, "units", "meters");
    DefineCrs(ncid, o);

    int cell[3] = {tdim, ydim, xdim};
    int *dims = cell;
    int ndims = 3;
    if (o.family == FAMILY_ANCILLARY) {
	dims = cell + 1;
	ndims = 2;
    } else {
	Check(nc_def_var(ncid, "time", v4 ? NC_FLOAT : NC_DOUBLE, 1, &tdim,
			 &tvar), "time");
	PutText(ncid, tvar, "standard_name", "time");
	PutText(ncid, tvar, "units", cdr ? "days since 1601-01-01 00:00:00"
					 : "days since 1970-01-01 00:00:00");
	PutText(ncid, tvar, "calendar", "standard");
	int cy = o.year, cm = o.month + (o.breakKind == "time" ? 1 : 0);
	if (cm > 12) {
	    cm = 1;
	    cy++;
	}
	char when[40];
	snprintf(when, sizeof when, "%04d-%02d-01T00:00:00Z", cy, cm);
	PutText(ncid, NC_GLOBAL, "time_coverage_start", when);
	Options end = o;
	end.year = cy;
	end.month = cm;
	MonthAfter(end, o.months - 1, &cy, &cm);
	int last = (int) (cm == 12 ? DayNumber(cy + 1, 1, 1) - DayNumber(cy, 12, 1)
			  : DayNumber(cy, cm + 1, 1) - DayNumber(cy, cm, 1));
	snprintf(when, sizeof when, "%04d-%02d-%02dT23:59:59Z", cy, cm, last);
	PutText(ncid, NC_GLOBAL, "time_coverage_end", when);
    }

    int data, other = -1;
    std::string sensorVar = o.sensor + "_ICECON";
    switch (o.family) {
    case FAMILY_CDR4: case FAMILY_CDR5:
	PutText(ncid, NC_GLOBAL, "product_version",
		o.family == FAMILY_CDR4 ? "v04r00" : o.v6 ? "v06r00" : "v05r00");
	data = DefineByteField(ncid, o, "cdr_seaice_conc_monthly", ndims, dims);
	other = DefineByteField(ncid, o, "nt_seaice_conc_monthly", ndims,
				dims);
	break;
    case FAMILY_NT2:
	other = DefineByteField(ncid, o, o.sensor == "N07" ? "F08_ICECON"
				: "N07_ICECON", ndims, dims);
	data = DefineByteField(ncid, o, sensorVar.c_str(), ndims, dims);
	break;
    default:
	data = DefineByteField(ncid, o, "surface_type", ndims, dims);
	break;
    }

    PutText(ncid, data, "long_name", "sea ice concentration");
    if (o.family == FAMILY_ANCILLARY) {
	PutUbytes(ncid, data, "flag_values", {50, 75, 200, 250});
	PutText(ncid, data, "flag_meanings", o.breakKind == "attributes"
		? "ocean lake coast" : "ocean lake coast land");
    } else if (cdr) {
	float scale = 0.01f;
	Check(nc_put_att_float(ncid, data, "scale_factor", NC_FLOAT, 1, &scale),
	      "scale_factor");
	PutUbytes(ncid, data, "_FillValue", {255});
	bool contradict = o.breakKind == "attributes";
	PutUbytes(ncid, data, "valid_range",
		  {0, (unsigned char) (contradict && o.family == FAMILY_CDR4
				       ? 255 : 100)});
	if (o.flags && o.family == FAMILY_CDR4) {
	    PutUbytes(ncid, data, "flag_values", {251, 252, 253, 254, 255});
	    PutText(ncid, data, "flag_meanings",
		    "pole_hole lakes coastal land_mask missing_data");
	} else if (contradict) {
	    /* Version 5 has no flags; broken, two values and one meaning. */
	    PutUbytes(ncid, data, "flag_values", {251, 255});
	    PutText(ncid, data, "flag_meanings", "pole_hole");
	}
    } else {
	float scale = o.breakKind == "attributes" ? 0.01f : 0.004f;
	Check(nc_put_att_float(ncid, data, "scale_factor", NC_FLOAT, 1, &scale),
	      "scale_factor");
	PutUbytes(ncid, data, "valid_range", {0, 250});
    }
    int group = -1, surface = -1;
    if (o.family == FAMILY_CDR5 && o.supplementary) {
	int gdims[3];
	Check(nc_def_grp(ncid, "cdr_supplementary", &group), "group");
	Check(nc_def_dim(group, "time", (size_t) o.months, &gdims[0]),
	      "group time");
	Check(nc_def_dim(group, "y", (size_t) g.rows, &gdims[1]), "group y");
	Check(nc_def_dim(group, "x", (size_t) columns, &gdims[2]), "group x");
	surface = DefineByteField(group, o, "surface_type_mask", 3, gdims);
	PutUbytes(group, surface, "flag_values", {50, 75, 100, 200, 250});
	PutText(group, surface, "flag_meanings",
		"ocean lake polehole_mask coast land");
    }
    Check(nc_enddef(ncid), "enddef");

    std::vector<double> xs((size_t) columns), ys((size_t) g.rows);
    for (int i = 0; i < columns; i++) {
	xs[(size_t) i] = Left(o) + g.cell * (i + 0.5);
    }
    for (int j = 0; j < g.rows; j++) {
	ys[(size_t) j] = g.top - g.cell * (j + 0.5);
    }
    Check(nc_put_var_double(ncid, xvar, xs.data()), "x");
    Check(nc_put_var_double(ncid, yvar, ys.data()), "y");
    /* One step a month (of --months; else the one month). */
    std::vector<unsigned char> values((size_t) columns * g.rows);
    size_t start[3] = {0, 0, 0};
    size_t count[3] = {1, (size_t) g.rows, (size_t) columns};
    const size_t *at = ndims == 3 ? start : start + 1;
    const size_t *size = ndims == 3 ? count : count + 1;
    for (int k = 0; k < o.months; k++) {
	Options step = o;
	MonthAfter(o, k, &step.year, &step.month);
	start[0] = (size_t) k;
	if (tvar >= 0) {
	    double days = (double) (DayNumber(step.year, step.month, 1)
		    - (cdr ? DayNumber(1601, 1, 1) : DayNumber(1970, 1, 1)));
	    Check(nc_put_var1_double(ncid, tvar, start, &days), "time");
	}
	for (int j = 0; j < g.rows; j++) {
	    for (int i = 0; i < columns; i++) {
		values[(size_t) j * columns + i]
			= (unsigned char) RawValue(step, i, j);
	    }
	}
	Check(nc_put_vara_uchar(ncid, data, at, size, values.data()), "field");
	if (surface >= 0) {
	    std::vector<unsigned char> types(values.size());
	    for (int j = 0; j < g.rows; j++) {
		for (int i = 0; i < columns; i++) {
		    types[(size_t) j * columns + i]
			    = (unsigned char) SurfaceType(g, i, j, true);
		}
	    }
	    Check(nc_put_vara_uchar(group, surface, start, count,
				    types.data()), "surface");
	}
	if (other >= 0) {
	    std::fill(values.begin(), values.end(),
		      (unsigned char) (o.family == FAMILY_NT2 ? 255 : 0));
	    Check(nc_put_vara_uchar(ncid, other, at, size, values.data()),
		  "field");
	}
    }
    Check(nc_close(ncid), path.c_str());
}

/* Writes the flat binaries: 0051 v1 (header, bytes) and 0079 (16-bit). */
static void
WriteFlat(const Options &o, const std::string &path)
{
    const GridSpec &g = *o.grid;
    int columns = Columns(o);
    std::string bytes;

    if (o.family == FAMILY_NT1) {
	char header[301];
	snprintf(header, sizeof header, "%-300s", "nivora test fixture: "
		 "0051 v1 layout, 300-byte header, rows of bytes");
	bytes.assign(header, 300);
    }
    for (int j = 0; j < g.rows; j++) {
	for (int i = 0; i < columns; i++) {
	    int v = RawValue(o, i, j);
	    bytes.push_back((char) (v & 0xff));
	    if (o.family == FAMILY_BT) {
		bytes.push_back((char) (v >> 8));
	    }
	}
    }
    if (o.breakKind == "truncated") {
	bytes.resize(bytes.size() - 100);
    }
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()
	|| fclose(f) != 0) {
	Die("cannot write " + path);
    }
}

/* Writes the sea-ice index GeoTIFF. */
static void
WriteGeotiff(const Options &o, const std::string &path)
{
    const GridSpec &g = *o.grid;
    int columns = Columns(o);
    TIFF *tif = XTIFFOpen(path.c_str(), "w");

    if (tif == nullptr) {
	Die("cannot write " + path);
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t) columns);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t) g.rows);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (o.tiled) {
	TIFFSetField(tif, TIFFTAG_TILEWIDTH, 64);
	TIFFSetField(tif, TIFFTAG_TILELENGTH, 64);
    } else {
	TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    }
    double tie[6] = {0, 0, 0, Left(o), g.top, 0};
    double scale[3] = {g.cell, g.cell, 0};
    TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tie);
    TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale);
    GTIF *gtif = GTIFNew(tif);
    bool north = (g.hemisphere == 'N') != (o.breakKind == "crs");
    GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1,
	       o.breakKind == "attributes" ? ModelTypeGeographic
					   : ModelTypeProjected);
    GTIFKeySet(gtif, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
    GTIFKeySet(gtif, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, north ? 3411 : 3412);
    GTIFWriteKeys(gtif);
    GTIFFree(gtif);

    std::vector<uint16_t> pixels((size_t) columns * g.rows);
    for (int j = 0; j < g.rows; j++) {
	for (int i = 0; i < columns; i++) {
	    pixels[(size_t) j * columns + i] = (uint16_t) RawValue(o, i, j);
	}
    }
    if (o.breakKind == "value") {
	pixels[(size_t) 5 * columns + 100] = 1500;
    }
    if (o.tiled) {
	const int side = 64;
	std::vector<uint16_t> tile((size_t) side * side);
	for (int y = 0; y < g.rows; y += side) {
	    for (int x = 0; x < columns; x += side) {
		std::fill(tile.begin(), tile.end(), 0);
		for (int j = y; j < y + side && j < g.rows; j++) {
		    for (int i = x; i < x + side && i < columns; i++) {
			tile[(size_t) (j - y) * side + (i - x)]
				= pixels[(size_t) j * columns + i];
		    }
		}
		if (TIFFWriteTile(tif, tile.data(), (uint32_t) x, (uint32_t) y,
				  0, 0) < 0) {
		    Die("cannot write " + path);
		}
	    }
	}
    } else {
	for (int j = 0; j < g.rows; j++) {
	    if (TIFFWriteScanline(tif, &pixels[(size_t) j * columns],
				  (uint32_t) j, 0) < 0) {
		Die("cannot write " + path);
	    }
	}
    }
    XTIFFClose(tif);
}

/* Cuts a written file to half its size. */
static void
Truncate(const std::string &path)
{
    struct stat st;

    if (stat(path.c_str(), &st) != 0 || truncate(path.c_str(), st.st_size / 2) != 0) {
	Die("cannot truncate " + path);
    }
}

static int
Number(const char *text, const char *what, int low, int high)
{
    char *end;
    long v = strtol(text, &end, 10);

    if (*text == '\0' || *end != '\0' || v < low || v > high) {
	Die(std::string("bad ") + what + " \"" + text + "\"");
    }
    return (int) v;
}

static void
ParseOptions(int argc, char **argv, Options *o)
{
    if (argc < 6) {
	Die("usage: mkfixture FAMILY HEMISPHERE YEAR MONTH OUTPUT ?OPTION ...?");
    }
    bool known = false;
    for (const auto &f : familyNames) {
	if (strcmp(argv[1], f.name) == 0) {
	    o->family = f.family;
	    known = true;
	}
    }
    if (!known) {
	Die(std::string("unknown family \"") + argv[1] + "\"");
    }
    o->grid = strlen(argv[2]) == 1 ? grid_of(argv[2][0]) : nullptr;
    if (o->grid == nullptr) {
	Die(std::string("bad hemisphere \"") + argv[2] + "\"");
    }
    bool dated = o->family != FAMILY_ANCILLARY;
    o->year = Number(argv[3], "year", dated ? 1900 : 0, 9999);
    o->month = Number(argv[4], "month", dated ? 1 : 0, 12);
    o->output = argv[5];
    for (int k = 6; k < argc; k++) {
	std::string opt = argv[k];
	bool hasValue = k + 1 < argc;
	if (opt == "--no-flags") {
	    o->flags = false;
	} else if (opt == "--no-geotransform") {
	    o->geotransform = false;
	} else if (opt == "--no-supplementary" && o->family == FAMILY_CDR5) {
	    o->supplementary = false;
	} else if (opt == "--months" && hasValue && o->family == FAMILY_CDR5) {
	    o->months = Number(argv[++k], "count of months", 1, 1200);
	} else if (opt == "--tiled" && o->family == FAMILY_G02135) {
	    o->tiled = true;
	} else if (opt == "--pole-filled" && o->family == FAMILY_CDR4) {
	    o->poleFilled = true;
	} else if (opt == "--v6" && o->family == FAMILY_CDR5) {
	    o->v6 = true;
	} else if (opt == "--season") {
	    o->season = true;
	} else if (opt == "--ocean" && hasValue) {
	    o->ocean = Number(argv[++k], "ocean percent", 0, 100);
	} else if (opt == "--every-byte" && o->family == FAMILY_CDR4) {
	    o->ocean = PATTERN_EVERY_BYTE;
	} else if (opt == "--sensor" && hasValue) {
	    o->sensor = argv[++k];
	} else if (opt == "--deflate" && hasValue) {
	    o->deflate = Number(argv[++k], "deflate level", 0, 9);
	} else if (opt == "--break" && hasValue) {
	    o->breakKind = argv[++k];
	    bool fits = false;
	    for (const auto &b : breakKinds) {
		fits |= o->breakKind == b.kind
			&& (b.families & (1 << o->family)) != 0;
	    }
	    if (!fits) {
		Die("no break \"" + o->breakKind + "\" for " + argv[1]);
	    }
	} else {
	    Die("bad option \"" + opt + "\"");
	}
    }
}

int
main(int argc, char **argv)
{
    Options o;
    struct stat st;

    ParseOptions(argc, argv, &o);
    std::string path = o.output;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
	path += "/" + ProductName(o);
    }
    switch (o.family) {
    case FAMILY_NT1: case FAMILY_BT:
	WriteFlat(o, path);
	break;
    case FAMILY_G02135:
	WriteGeotiff(o, path);
	if (o.breakKind == "truncated") {
	    Truncate(path);
	}
	break;
    default:
	WriteNetcdf(o, path);
	if (o.breakKind == "truncated") {
	    Truncate(path);
	}
	break;
    }
    printf("%s\n", path.c_str());
    return 0;
}
