/*
 * gridcheck.cpp --
 *
 *	The grid check of the NetCDF reader: the grid a variable's
 *	dimensions pick (and the time steps before them), and the
 *	grid-mapping attributes, GeoTransform and x/y coordinates that must
 *	agree with it.
 */

#include "ncread.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static const double METRE_TOLERANCE = 0.5;

/*
 * The grid a variable lies on: its last two dimensions are y and x,
 * any before them of length 1, or, where times is given, the time
 * steps of a file of several fields (at most MAX_FILE_DAYS of a daily
 * variable, MAX_FILE_MONTHS of a monthly one; *times set).  Returns 1
 * with *grid set, or -1.
 */
int
grid_of_variable(const NcFile &f, int var, const char *name,
    const GridSpec **grid, size_t *times, std::string *reason,
    bool daily)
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

int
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
