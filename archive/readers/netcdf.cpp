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
 *
 *	This file recognises a file's product and reads its fields; the
 *	parts it calls are in readers/netcdf/ (ncread.h): the source and its
 *	attributes (access.cpp), the grid check (gridcheck.cpp), the time
 *	axis (time.cpp), the decoding of values (values.cpp) and the
 *	products' profiles, the CDR's (cdr.cpp, with the surface types of
 *	the ancillary file) and those of 0051 version 2 and 0079
 *	(icecon.cpp).
 */

#include "ncread.h"
#include "calendar.h"

#include <cstring>
#include <string>
#include <vector>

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
    const Profile *profile;
    std::vector<int> candidates;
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
	profile = &profile_cdr;
    } else {
	candidates = icecon_variables(f.ncid);
	if (candidates.empty()) {
	    return 0;
	}
	profile = is_bootstrap(f, candidates.front()) ? &profile_bt
		: &profile_nt2;
	product = profile->product;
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
		|| make_decoder(f, candidate, name, profile->flags,
				profile->flag_count, profile->default_scale,
				&d, reason) < 0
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
	    if (profile != &profile_cdr) {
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
    close_source(f.ncid);
    return answer;
}

int
read_netcdf(const Source &src, Field *field, std::string *reason)
{
    return read_netcdf_fields(src, field, nullptr, reason);
}
