/*
 * mkdaily.cpp --
 *
 *	Writes the daily files of the daily benchmark: one hemisphere's
 *	days in the CDR v4 daily layout, seaice_conc_daily_nh_YYYYMMDD_
 *	f17_v04r00.nc, each a copy of a template holding the variables and
 *	dimensions of a published daily file (its four concentration
 *	fields, the melt onset, QA and interpolation flags, the standard
 *	deviation, the grid-mapping variable, time and coordinates), with
 *	the attributes a reader decodes or locates by, the grid's
 *	coordinates, and then the day's time and concentration field
 *	written in.  The field is a polar cap whose
 *	edge follows the seasons and a slow decline, with a 30-cell ramp
 *	of concentration at its edge and a block of land, so that the
 *	daily extent has a seasonal cycle to draw.
 *
 *	Usage: mkdaily DIR FIRST-YYYY-MM-DD COUNT
 *	Files already present are left as they are.
 */

#include "calendar.h"

#include <netcdf.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

static const int COLUMNS = 304, ROWS = 448;
static const double PI = 3.141592653589793;
static const int DAYS_BEFORE_1970_FROM_1601 = 134774;	/* 1601-01-01 */

static bool
check(int status, const char *what)
{
    if (status != NC_NOERR) {
	std::fprintf(stderr, "mkdaily: %s: %s\n", what, nc_strerror(status));
	return false;
    }
    return true;
}

/* The field of a day: published layout, row 0 the top. */
static void
day_field(int number, std::vector<unsigned char> *codes)
{
    int year, month, day;
    day_civil(number, &year, &month, &day);
    double phase = 2 * PI * (number % 365) / 365.25;
    double radius = 62 + 22 * std::cos(phase - 2 * PI * 70 / 365.25)
	    - 0.08 * (year - 1978) * (1 - std::cos(phase - 2 * PI * 70 / 365.25));
    for (int j = 0; j < ROWS; j++) {
	for (int i = 0; i < COLUMNS; i++) {
	    unsigned char &c = (*codes)[(size_t) j * COLUMNS + i];
	    if (i > 250 && j > 380) {
		c = 254;		/* land */
		continue;
	    }
	    double r = std::hypot(i - 152.0, j - 234.0);
	    double over = radius - r;
	    c = over >= 30 ? 100 : over <= 0 ? 0 : (unsigned char) (over * 100 / 30);
	}
    }
}

static bool
copy_file(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return (bool) out;
}

/* The variables of a daily file on the grid (tdim, y, x). */
struct FieldVariable {
    const char *name;
    nc_type type;
    bool concentration;		/* scaled 0..100 with the class flags */
    int fill;
};

static const FieldVariable FIELD_VARIABLES[] = {
    {"cdr_seaice_conc", NC_UBYTE, true, 255},
    {"melt_onset_day_cdr_seaice_conc", NC_UBYTE, false, 255},
    {"bt_seaice_conc", NC_UBYTE, true, 255},
    {"nt_seaice_conc", NC_UBYTE, true, 255},
    {"qa_of_cdr_seaice_conc", NC_UBYTE, false, 0},
    {"spatial_interpolation_flag", NC_UBYTE, false, 0},
    {"stdev_of_cdr_seaice_conc", NC_FLOAT, false, -1},
    {"temporal_interpolation_flag", NC_UBYTE, false, 0},
};

static int
put_text(int ncid, int varid, const char *name, const char *text)
{
    return nc_put_att_text(ncid, varid, name, std::strlen(text), text);
}

static int
put_double(int ncid, int varid, const char *name, double v)
{
    return nc_put_att_double(ncid, varid, name, NC_DOUBLE, 1, &v);
}

/*
 * make_template --
 *
 *	Writes the template: the layout of a published north daily file,
 *	every field unwritten (fill), the coordinates written.
 */

static bool
make_template(const std::string &path)
{
    int ncid, dims[3], varid, status;
    static const unsigned char flags[5] = {251, 252, 253, 254, 255};
    static const unsigned char range[2] = {0, 100};
    const float scale = 0.01f;

    status = nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &ncid);
    if (!check(status, path.c_str())) {
	return false;
    }
    nc_def_dim(ncid, "tdim", NC_UNLIMITED, &dims[0]);
    nc_def_dim(ncid, "y", ROWS, &dims[1]);
    nc_def_dim(ncid, "x", COLUMNS, &dims[2]);
    for (const FieldVariable &v : FIELD_VARIABLES) {
	nc_def_var(ncid, v.name, v.type, 3, dims, &varid);
	nc_def_var_deflate(ncid, varid, 0, 1, 4);	/* as published */
	if (v.type == NC_UBYTE) {
	    unsigned char fill = (unsigned char) v.fill;
	    nc_def_var_fill(ncid, varid, 0, &fill);
	} else {
	    float fill = (float) v.fill;
	    nc_def_var_fill(ncid, varid, 0, &fill);
	}
	put_text(ncid, varid, "coordinates", "time ygrid xgrid");
	put_text(ncid, varid, "grid_mapping", "projection");
	if (v.concentration) {
	    put_text(ncid, varid, "units", "1");
	    nc_put_att_uchar(ncid, varid, "flag_values", NC_UBYTE, 5, flags);
	    put_text(ncid, varid, "flag_meanings",
		    "pole_hole lakes coastal land_mask missing_data");
	    nc_put_att_uchar(ncid, varid, "valid_range", NC_UBYTE, 2, range);
	    nc_put_att_float(ncid, varid, "scale_factor", NC_FLOAT, 1, &scale);
	}
    }
    nc_def_var(ncid, "projection", NC_CHAR, 0, nullptr, &varid);
    put_text(ncid, varid, "grid_mapping_name", "polar_stereographic");
    put_text(ncid, varid, "GeoTransform",
	    "-3850000.0 25000.0 0 5850000.0 0 -25000.0");
    put_text(ncid, varid, "proj4text", "+proj=stere +lat_0=90 +lat_ts=70"
	    " +lon_0=-45 +k=1 +x_0=0 +y_0=0 +a=6378273 +b=6356889.449"
	    " +units=m +no_defs");
    put_text(ncid, varid, "srid", "urn:ogc:def:crs:EPSG::3411");
    put_double(ncid, varid, "latitude_of_projection_origin", 90);
    put_double(ncid, varid, "standard_parallel", 70);
    /* As in the published files, which disagree here with the rest. */
    put_double(ncid, varid, "straight_vertical_longitude_from_pole", 135);
    put_double(ncid, varid, "longitude_of_projection_origin", -45);
    put_double(ncid, varid, "scaling_factor", 1);
    put_double(ncid, varid, "false_easting", 0);
    put_double(ncid, varid, "false_northing", 0);
    put_double(ncid, varid, "semimajor_radius", 6378273);
    put_double(ncid, varid, "semiminor_radius", 6356889.449);
    nc_def_var(ncid, "time", NC_FLOAT, 1, dims, &varid);
    put_text(ncid, varid, "units", "days since 1601-01-01 00:00:00");
    put_text(ncid, varid, "calendar", "gregorian");
    put_text(ncid, varid, "axis", "T");
    int xid, yid;
    nc_def_var(ncid, "xgrid", NC_FLOAT, 1, &dims[2], &xid);
    put_text(ncid, xid, "units", "meters");
    put_text(ncid, xid, "axis", "X");
    nc_def_var(ncid, "ygrid", NC_FLOAT, 1, &dims[1], &yid);
    put_text(ncid, yid, "units", "meters");
    put_text(ncid, yid, "axis", "Y");
    put_text(ncid, NC_GLOBAL, "Conventions", "CF-1.6, ACDD-1.3");
    put_text(ncid, NC_GLOBAL, "cdr_variable", "cdr_seaice_conc");

    std::vector<float> xs(COLUMNS), ys(ROWS);
    for (int i = 0; i < COLUMNS; i++) {
	xs[i] = (float) (-3837500.0 + 25000.0 * i);
    }
    for (int j = 0; j < ROWS; j++) {
	ys[j] = (float) (5837500.0 - 25000.0 * j);
    }
    return check(nc_enddef(ncid), path.c_str())
	    && check(nc_put_var_float(ncid, xid, xs.data()), "xgrid")
	    && check(nc_put_var_float(ncid, yid, ys.data()), "ygrid")
	    && check(nc_close(ncid), path.c_str());
}

int
main(int argc, char **argv)
{
    int year, month, day, ncid, varid;
    if (argc != 4 || std::sscanf(argv[2], "%d-%d-%d", &year, &month, &day) != 3) {
	std::fprintf(stderr, "usage: mkdaily DIR FIRST-YYYY-MM-DD COUNT\n");
	return 2;
    }
    std::string dir = argv[1];
    std::string tmpl = dir + "/template.nc.part";
    int first = day_number(year, month, day);
    int count = std::atoi(argv[3]);

    if (!make_template(tmpl)) {
	return 1;
    }
    std::vector<unsigned char> codes((size_t) COLUMNS * ROWS);
    int written = 0;
    for (int n = first; n < first + count; n++) {
	char name[80];	/* wide enough for any year an int holds */
	struct stat st;
	day_civil(n, &year, &month, &day);
	std::snprintf(name, sizeof name,
		"seaice_conc_daily_nh_%04d%02d%02d_f17_v04r00.nc", year, month, day);
	std::string path = dir + "/" + name;
	if (stat(path.c_str(), &st) == 0) {
	    continue;
	}
	std::string part = path + ".part";
	if (!copy_file(tmpl, part)) {
	    std::fprintf(stderr, "mkdaily: cannot write %s\n", part.c_str());
	    return 1;
	}
	day_field(n, &codes);
	size_t start[3] = {0, 0, 0}, edges[3] = {1, (size_t) ROWS, (size_t) COLUMNS};
	size_t one = 1;
	float time = (float) (n + DAYS_BEFORE_1970_FROM_1601);
	if (!check(nc_open(part.c_str(), NC_WRITE, &ncid), name)
		|| !check(nc_inq_varid(ncid, "time", &varid), "time")
		|| !check(nc_put_vara_float(ncid, varid, start, &one, &time), "time")
		|| !check(nc_inq_varid(ncid, "cdr_seaice_conc", &varid), "conc")
		|| !check(nc_put_vara_uchar(ncid, varid, start, edges, codes.data()),
			"conc")
		|| !check(nc_close(ncid), name)
		|| std::rename(part.c_str(), path.c_str()) != 0) {
	    return 1;
	}
	written++;
    }
    std::remove(tmpl.c_str());
    std::printf("%d files written, %d present\n", written, count - written);
    return 0;
}
