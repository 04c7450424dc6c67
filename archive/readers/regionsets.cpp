/*
 * regionsets.cpp --
 *
 *	The reader of region masks: a NetCDF file of integer variables on
 *	one of the two grids, each with flag_values and flag_meanings (the
 *	meanings name the regions), as the published sea-ice region masks
 *	have them; a variable named NAME_surface_mask beside NAME gives the
 *	same regions with the surface (land, fresh water, ice shelf) coded
 *	too.  Each variable of regions is one region set.
 *
 *	The cells are placed by the x and y coordinate variables where the
 *	file has them (1-D variables named as the dimensions): each value
 *	must be the centre of a cell of the grid, in either order, each
 *	cell once.  A file's GeoTransform is not consulted: the published
 *	south mask carries the north grid's.  Without coordinates the
 *	layout is the published one (the top row first).
 *
 *	This reader runs in the decoding worker, as every reader does, and
 *	is tried only on a file no field or surface-type reader claims.
 */

#include "decode.h"

#include <netcdf.h>
#include <netcdf_mem.h>

#include <cmath>
#include <cstring>
#include <sstream>

/* A variable's text attribute, or empty. */
static std::string
text_attribute(int ncid, int var, const char *name)
{
    size_t length = 0;
    nc_type type;

    if (nc_inq_att(ncid, var, name, &type, &length) != NC_NOERR
	    || type != NC_CHAR || length > (1u << 16)) {
	return std::string();
    }
    std::string text(length, '\0');
    nc_get_att_text(ncid, var, name, &text[0]);
    return std::string(text.c_str());
}

/*
 * place_axis --
 *
 *	The cell index of each value of a coordinate variable along one
 *	axis of the grid (columns for x, rows for y), into *index.  True
 *	when every value is a cell centre, each once; else the reason.
 */

static bool
place_axis(int ncid, int dim, bool is_x, const GridSpec &grid,
	std::vector<int> *index, std::string *why)
{
    char dim_name[NC_MAX_NAME + 1];
    size_t length;
    int var, ndims, dims[NC_MAX_VAR_DIMS];
    int cells = is_x ? grid.columns : grid.rows;
    const char *axis = is_x ? "x" : "y";

    index->resize(cells);
    for (int k = 0; k < cells; k++) {
	(*index)[k] = k;
    }
    nc_inq_dim(ncid, dim, dim_name, &length);
    if (nc_inq_varid(ncid, dim_name, &var) != NC_NOERR) {
	return true;		/* no coordinates: the published layout */
    }
    nc_inq_var(ncid, var, NULL, NULL, &ndims, dims, NULL);
    if (ndims != 1 || dims[0] != dim) {
	return true;
    }
    std::vector<double> values(cells);
    if (nc_get_var_double(ncid, var, values.data()) != NC_NOERR) {
	*why = std::string("its ") + axis + " coordinates cannot be read";
	return false;
    }
    double scale = text_attribute(ncid, var, "units") == "km" ? 1000.0 : 1.0;
    std::vector<char> taken(cells, 0);
    for (int k = 0; k < cells; k++) {
	double v = values[k] * scale;
	double at = is_x ? (v - grid.left) / grid.cell - 0.5
		: (grid.top - v) / grid.cell - 0.5;
	long cell = std::lround(at);
	if (!std::isfinite(at) || std::fabs(at - (double) cell) > 1e-3
		|| cell < 0 || cell >= cells) {
	    *why = std::string(axis) + " coordinate " + reason_number(v)
		    + " m (" + axis + "[" + std::to_string(k) + "]) is not "
		    "the centre of a cell of the "
		    + (grid.hemisphere == 'N' ? "north" : "south") + " grid";
	    return false;
	}
	if (taken[cell]) {
	    *why = std::string(axis) + " coordinate " + reason_number(v)
		    + " m is given twice";
	    return false;
	}
	taken[cell] = 1;
	(*index)[k] = (int) cell;
    }
    return true;
}

/* A region variable of the file: its id and flags. */
struct Candidate {
    int var;
    std::string name;
    std::vector<int> values;
    std::vector<std::string> meanings;
    int fill;
};

/*
 * read_cells --
 *
 *	Reads a candidate's cells into published layout by the axes' cell
 *	indices: each a flag value (0..254), or 255 where the file has its
 *	fill, or 0 that no flag names (in no region).  A cell holding any
 *	other code none of its flags names refuses the file: false, with
 *	the reason.
 */

static bool
read_cells(int ncid, const Candidate &c, const GridSpec &grid,
	const std::vector<int> &column_of, const std::vector<int> &row_of,
	std::vector<unsigned char> *cells, std::string *why)
{
    size_t n = (size_t) grid.columns * grid.rows;
    std::vector<int> raw(n);
    bool known[256] = {false};

    if (nc_get_var_int(ncid, c.var, raw.data()) != NC_NOERR) {
	*why = c.name + " cannot be read";
	return false;
    }
    for (int v : c.values) {
	known[v] = true;
    }
    cells->assign(n, 255);
    for (int r = 0; r < grid.rows; r++) {
	for (int col = 0; col < grid.columns; col++) {
	    int v = raw[(size_t) r * grid.columns + col];
	    if (v == c.fill || (v == 0 && !known[0])) {
		continue;	/* in no region */
	    }
	    if (v < 0 || v > 254 || !known[v]) {
		/* A code the file does not define is damage, not data. */
		*why = "a cell holds region code " + std::to_string(v)
			+ ", which flag_values does not define";
		return false;
	    }
	    (*cells)[(size_t) row_of[r] * grid.columns + column_of[col]]
		    = (unsigned char) v;
	}
    }
    return true;
}

int
read_region_sets(const Source &src, DecodedRegions *out)
{
    int ncid, nvars;

    *out = DecodedRegions();
    if (!source_is_netcdf(src)) {
	return 0;
    }
    int status = (src.data != nullptr)
	    ? nc_open_mem(src.path, NC_NOWRITE, src.size,
		    const_cast<unsigned char *>(src.data), &ncid)
	    : nc_open(src.path, NC_NOWRITE, &ncid);
    if (status != NC_NOERR) {
	return 0;
    }
    nc_inq_nvars(ncid, &nvars);
    std::vector<Candidate> found;
    const GridSpec *grid = nullptr;
    int dims_of_grid[2] = {-1, -1};
    std::string why;
    for (int v = 0; v < nvars && why.empty(); v++) {
	char name[NC_MAX_NAME + 1];
	int ndims, dims[NC_MAX_VAR_DIMS];
	nc_type type;
	size_t rows = 0, columns = 0, count = 0;
	nc_inq_var(ncid, v, name, &type, &ndims, dims, NULL);
	if (ndims != 2 || type == NC_FLOAT || type == NC_DOUBLE
		|| type == NC_CHAR || type == NC_STRING
		|| nc_inq_attlen(ncid, v, "flag_values", &count) != NC_NOERR
		|| count == 0 || count > 256) {
	    continue;
	}
	std::string meanings = text_attribute(ncid, v, "flag_meanings");
	if (meanings.empty()) {
	    continue;
	}
	nc_inq_dimlen(ncid, dims[0], &rows);
	nc_inq_dimlen(ncid, dims[1], &columns);
	const GridSpec *on = nullptr;
	for (const GridSpec *g : {&grid_north, &grid_south}) {
	    if ((int) rows == g->rows && (int) columns == g->columns) {
		on = g;
	    }
	}
	if (on == nullptr) {
	    continue;
	}
	if (grid != nullptr && (on != grid || dims[0] != dims_of_grid[0]
		|| dims[1] != dims_of_grid[1])) {
	    why = std::string(name) + " lies on another grid than "
		    + found[0].name;
	    break;
	}
	grid = on;
	dims_of_grid[0] = dims[0];
	dims_of_grid[1] = dims[1];
	Candidate c;
	c.var = v;
	c.name = name;
	c.values.resize(count);
	nc_get_att_int(ncid, v, "flag_values", c.values.data());
	if (nc_get_att_int(ncid, v, "_FillValue", &c.fill) != NC_NOERR) {
	    c.fill = 255;
	}
	std::istringstream words(meanings);
	std::string word;
	while (words >> word) {
	    c.meanings.push_back(word);
	}
	if (c.meanings.size() != count) {
	    why = c.name + ": flag_meanings names "
		    + std::to_string(c.meanings.size()) + " values but "
		    "flag_values has " + std::to_string(count);
	}
	for (int value : c.values) {
	    if (why.empty() && (value < 0 || value > 254)) {
		why = c.name + ": flag value " + std::to_string(value)
			+ " is outside 0..254";
	    }
	}
	found.push_back(std::move(c));
    }
    if (why.empty() && found.empty()) {
	nc_close(ncid);
	return 0;
    }
    std::vector<int> column_of, row_of;
    if (why.empty()
	    && place_axis(ncid, dims_of_grid[1], true, *grid, &column_of,
		    &why)) {
	place_axis(ncid, dims_of_grid[0], false, *grid, &row_of, &why);
    }
    /* Each set, with its surface mask where the file has one. */
    std::vector<std::vector<unsigned char>> cells(found.size());
    for (size_t k = 0; k < found.size() && why.empty(); k++) {
	read_cells(ncid, found[k], *grid, column_of, row_of, &cells[k], &why);
    }
    nc_close(ncid);
    if (!why.empty()) {
	out->answer = refuse_file(src.path, &out->reason, why);
	return -1;
    }
    static const std::string suffix = "_surface_mask";
    out->hemisphere = grid->hemisphere;
    for (size_t k = 0; k < found.size(); k++) {
	const std::string &name = found[k].name;
	if (name.size() > suffix.size() && name.compare(name.size()
		- suffix.size(), suffix.size(), suffix) == 0) {
	    continue;
	}
	DecodedRegionSet set;
	set.variable = name;
	set.values = found[k].values;
	set.meanings = found[k].meanings;
	set.cells = std::move(cells[k]);
	for (size_t j = 0; j < found.size(); j++) {
	    if (found[j].name == name + suffix) {
		set.surface_values = found[j].values;
		set.surface_meanings = found[j].meanings;
		set.surface = cells[j];
	    }
	}
	out->sets.push_back(std::move(set));
    }
    if (out->sets.empty()) {
	return 0;
    }
    out->answer = 1;
    return 1;
}
