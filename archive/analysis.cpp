/*
 * analysis.cpp --
 *
 *	The archive's analysis of the months it holds, and the subcommands
 *	of "archive" over it:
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
 *	The map options are -mode concentration|anomaly|difference,
 *	-reference YYYY-MM (the month a difference subtracts; default the
 *	same month one year earlier), -range P (the percentage points at
 *	the ends of the diverging scale, default 100), -colours NAME (the
 *	colour map; default ramp for concentration, blue-white-red for
 *	anomaly and difference) and -cell {COLUMN ROW} (field: that cell's
 *	value alone).  An animation
 *	takes -zoom Z (each cell Z x Z pixels) and -delay MS (each frame's
 *	time) too; its differences subtract the same calendar month of the
 *	reference's year (default: of the year before each frame's).
 *
 *	Climatology.  The mean of a calendar month at a cell is taken over
 *	the years 1981-2010 that the archive holds for that month and that
 *	have a value (0..100 %) at the cell; a cell with fewer than 20 such
 *	years has no climatology.  The means of each calendar month are
 *	computed on first use and kept until the archive changes, in the
 *	analysis cache of the interpreter whose archive they describe.  The
 *	median ice edge of a calendar month is the outline of the cells
 *	where at least half of those years had at least 15 % (the pole hole
 *	counted as ice, as extent counts it); the ice edge of a month the
 *	outline of its cells of at least 15 %.  An outline runs along the
 *	cell sides between ice and open water (a value below 15 %), never
 *	along land, coast, lake or cells without data; it is given as
 *	segments x0 y0 x1 y1 in image pixel corners, runs of sides on one
 *	line joined into one segment.
 *
 *	Regions.  "archive extent YYYY-MM -region NAME" and "-box {LATMIN
 *	LATMAX LONWEST LONEAST}" restrict the totals to the cells whose
 *	centres lie in a region: the Antarctic sectors by longitude (each
 *	from its western bound, included, eastward to its eastern bound),
 *	a latitude/longitude box (longitudes eastward from the western to
 *	the eastern bound, across 180 when the western is the larger), or a
 *	region of the mask file loaded last by "archive regions FILE".
 */

#include "analysis.h"
#include "colours.h"
#include "locate.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

/* The Antarctic sectors, longitudes east of Greenwich in [0, 360). */
static const struct {
    const char *name;
    double west;		/* included */
    double east;		/* excluded, eastward of west */
} sectors[] = {
    {"Weddell", 300.0, 20.0},
    {"Indian", 20.0, 90.0},
    {"Pacific", 90.0, 160.0},
    {"Ross", 160.0, 230.0},
    {"Bellingshausen-Amundsen", 230.0, 300.0},
};
static const int SECTOR_COUNT = (int) (sizeof sectors / sizeof sectors[0]);

/*
 * month_in_climatology --
 *
 *	Whether a month held enters the climatology and the median edge:
 *	a complete month of 1981-2010 (an incomplete one, more than 5% of
 *	its ocean missing, would pull the cells it lacks out of their
 *	years and the rest into a skewed mean).
 */

bool
month_in_climatology(const GridSpec &grid, const ArchiveMonth &month)
{
    return month.year >= CLIMATOLOGY_FIRST_YEAR
	    && month.year <= CLIMATOLOGY_LAST_YEAR
	    && !month_incomplete(grid, month.codes, month.fine);
}

/*
 * analysis_forget --
 *
 *	Forgets every climatology and the last mask of an interpreter's
 *	analysis: its archive has changed.  The region file stays loaded.
 */

void
analysis_forget(AnalysisCache *cache)
{
    for (Climatology &c : cache->climatologies) {
	c = Climatology();
    }
    cache->last_mask.hemisphere = 0;
    cache->last_mask.key.clear();
    cache->last_mask.mask.clear();
}

/*
 * climatology_of --
 *
 *	The climatology of calendar month (1..12) of the archive, computed
 *	on first use: per cell the years with a value, the years of at
 *	least 15 % and the mean where the years are at least 20.
 */

const Climatology &
climatology_of(AnalysisCache *cache, const Archive &archive, int month)
{
    Climatology &clim = cache->climatologies[month - 1];
    if (clim.month == month) {
	return clim;
    }
    const GridSpec &grid = *archive.grid;
    size_t cells = (size_t) grid.columns * (grid.rows + 1);
    std::vector<unsigned short> sum(cells, 0);

    clim.months_used = 0;
    clim.years.assign(cells, 0);
    clim.ice_years.assign(cells, 0);
    for (const ArchiveMonth &m : archive.months) {
	if (m.month != month || !month_in_climatology(*archive.grid, m)) {
	    continue;
	}
	clim.months_used++;
	const unsigned char *codes = m.codes.data();
	for (size_t k = 0; k < cells; k++) {
	    unsigned code = codes[k];
	    if (code <= CODE_MAX_PERCENT) {
		sum[k] += code;
		clim.years[k]++;
		clim.ice_years[k] += code >= EDGE_PERCENT;
	    } else if (code == CODE_POLE) {
		clim.ice_years[k]++;
	    }
	}
    }
    clim.mean.assign(cells, 0.0f);
    for (size_t k = 0; k < cells; k++) {
	if (clim.years[k] >= CLIMATOLOGY_MIN_YEARS) {
	    clim.mean[k] = (float) sum[k] / clim.years[k];
	}
    }
    clim.month = month;
    return clim;
}

/*
 * map_field --
 *
 *	Fills field with the month at index shown in mode: its
 *	concentration, its anomaly from the climatology of its calendar
 *	month, or its difference from the month at reference (-1: not
 *	held, every cell then missing).  A cell without a value in either
 *	operand takes the class of the month shown, or of the reference
 *	when the month shown has a value there, or "no climatology".
 */

void
map_field(AnalysisCache *cache, const Archive &archive, MapMode mode,
	int index, int reference, MapField *field)
{
    const ArchiveMonth &shown = archive.months[index];
    map_field_codes(cache, archive, mode, shown.codes.data(), shown.month,
	    reference >= 0, reference >= 0
		    ? archive.months[reference].codes.data() : nullptr, field);
    field->index = index;
    field->reference = (mode == MODE_DIFFERENCE) ? reference : -1;
}

/*
 * map_field_codes --
 *
 *	The field of any codes in image layout, a month's or a day's: as
 *	map_field, the anomaly taken from the climatology of calendar_month
 *	and the difference from other (has_reference false: every cell
 *	missing).  Leaves index and reference to the caller.
 */

void
map_field_codes(AnalysisCache *cache, const Archive &archive, MapMode mode,
	const unsigned char *codes, int calendar_month, bool has_reference,
	const unsigned char *other, MapField *field)
{
    const GridSpec &grid = *archive.grid;
    size_t cells = (size_t) grid.columns * (grid.rows + 1);

    field->mode = mode;
    field->index = -1;
    field->reference = -1;
    field->day = -1;
    field->reference_day = -1;
    field->years = 0;
    field->value.assign(cells, 0.0f);
    field->klass.assign(cells, CLASS_VALUE);
    const Climatology *clim = nullptr;
    if (mode == MODE_ANOMALY) {
	clim = &climatology_of(cache, archive, calendar_month);
	field->years = clim->months_used;
    } else if (mode != MODE_DIFFERENCE || !has_reference) {
	other = nullptr;
    }
    for (size_t k = 0; k < cells; k++) {
	unsigned code = codes[k];
	if (code > CODE_MAX_PERCENT) {
	    field->klass[k] = (unsigned char) code;
	} else if (mode == MODE_CONCENTRATION) {
	    field->value[k] = (float) code;
	} else if (clim != nullptr) {
	    if (clim->years[k] < CLIMATOLOGY_MIN_YEARS) {
		field->klass[k] = CLASS_NO_CLIMATOLOGY;
	    } else {
		field->value[k] = (float) code - clim->mean[k];
	    }
	} else if (other == nullptr) {
	    field->klass[k] = CODE_MISSING;
	} else if (other[k] > CODE_MAX_PERCENT) {
	    field->klass[k] = other[k];
	} else {
	    field->value[k] = (float) code - (float) other[k];
	}
    }
}

/*
 * outline_segments --
 *
 *	The sides between cells of state 1 (ice) and state 2 (open water)
 *	of a grid of states in image layout, as segments x0 y0 x1 y1 in
 *	pixel corners; runs of sides along one line are joined.
 */

void
outline_segments(const GridSpec &grid, const std::vector<unsigned char> &state,
	std::vector<int> *segments)
{
    int columns = grid.columns, rows = grid.rows;
    auto at = [&](int c, int r) { return state[(size_t) r * columns + c]; };
    auto edge = [](int a, int b) { return (a | b) == 3; };

    segments->clear();
    /* Horizontal sides: between rows r - 1 and r, at y = r. */
    for (int r = 1; r < rows; r++) {
	int start = -1;
	for (int c = 0; c <= columns; c++) {
	    bool on = c < columns && edge(at(c, r - 1), at(c, r));
	    if (on && start < 0) {
		start = c;
	    } else if (!on && start >= 0) {
		segments->insert(segments->end(), {start, r, c, r});
		start = -1;
	    }
	}
    }
    /* Vertical sides: between columns c - 1 and c, at x = c. */
    for (int c = 1; c < columns; c++) {
	int start = -1;
	for (int r = 0; r <= rows; r++) {
	    bool on = r < rows && edge(at(c - 1, r), at(c, r));
	    if (on && start < 0) {
		start = r;
	    } else if (!on && start >= 0) {
		segments->insert(segments->end(), {c, start, c, r});
		start = -1;
	    }
	}
    }
}

/* The latitude and longitude of the published cell an image cell shows. */
static void
image_cell_geo(const GridSpec &grid, int column, int row, double *lat,
	double *lon)
{
    double x = (grid.left + grid.cell * (column + 0.5)) / 1000.0;
    double y = (grid.top - grid.cell * (row - 1 + 0.5)) / 1000.0;

    mapxy(x, y, grid.hemisphere, lat, lon);
}

/* Whether longitude lon lies eastward from west (included) to east. */
static bool
in_longitudes(double lon, double west, double east)
{
    lon = std::fmod(std::fmod(lon, 360.0) + 360.0, 360.0);
    west = std::fmod(std::fmod(west, 360.0) + 360.0, 360.0);
    east = std::fmod(std::fmod(east, 360.0) + 360.0, 360.0);
    if (west <= east) {
	return lon >= west && lon < east;
    }
    return lon >= west || lon < east;
}

/*
 * A mask of the cells whose centres pass test(lat, lon), in image
 * layout with the published last row past the image (rows + 1 rows,
 * as the months hold them).
 */
template <typename Test>
static void
geo_mask(const GridSpec &grid, Test test, std::vector<unsigned char> *mask)
{
    mask->assign((size_t) grid.columns * (grid.rows + 1), 0);
    for (int r = 1; r <= grid.rows; r++) {
	for (int c = 0; c < grid.columns; c++) {
	    double lat, lon;
	    image_cell_geo(grid, c, r, &lat, &lon);
	    (*mask)[(size_t) r * grid.columns + c] = test(lat, lon) ? 1 : 0;
	}
    }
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
    RegionMask &last_mask = cache->last_mask;
    const RegionFile &region_file = cache->region_file;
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
    if (last_mask.hemisphere == grid.hemisphere && last_mask.key == key) {
	*mask = &last_mask.mask;
	return TCL_OK;
    }
    std::vector<unsigned char> made;
    if (option == 0) {
	int count;
	Tcl_Obj **items;
	double b[4];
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
	bool all_round = std::fabs(b[3] - b[2]) >= 360.0;
	geo_mask(grid, [&](double lat, double lon) {
	    return lat >= b[0] && lat <= b[1]
		    && (all_round || in_longitudes(lon, b[2], b[3]));
	}, &made);
    } else {
	const char *name = Tcl_GetString(objv[1]);
	if (std::strcmp(name, "hemisphere") == 0) {
	    return TCL_OK;
	}
	int sector = -1;
	for (int k = 0; k < SECTOR_COUNT; k++) {
	    if (std::strcmp(name, sectors[k].name) == 0) {
		sector = k;
	    }
	}
	int code = -1;
	if (region_file.hemisphere == grid.hemisphere) {
	    for (const auto &n : region_file.names) {
		if (n.second == name) {
		    code = n.first;
		}
	    }
	}
	if (sector >= 0 && grid.hemisphere == 'S') {
	    geo_mask(grid, [&](double, double lon) {
		return in_longitudes(lon, sectors[sector].west,
			sectors[sector].east);
	    }, &made);
	} else if (code >= 0) {
	    made.assign(region_file.codes.size(), 0);
	    for (size_t k = 0; k < made.size(); k++) {
		made[k] = region_file.codes[k] == code;
	    }
	} else if (sector >= 0) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "region \"%s\" is an Antarctic sector: the north grid has "
		    "no such region", name));
	    return TCL_ERROR;
	} else {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf("unknown region \"%s\"",
		    name));
	    return TCL_ERROR;
	}
    }
    last_mask.hemisphere = grid.hemisphere;
    last_mask.key = key;
    last_mask.mask = std::move(made);
    *mask = &last_mask.mask;
    return TCL_OK;
}

/* The names of the regions of grid, in the order "archive regions" lists. */
static Tcl_Obj *
region_names(const AnalysisCache *cache, const GridSpec &grid)
{
    const RegionFile &region_file = cache->region_file;
    Tcl_Obj *list = Tcl_NewListObj(0, NULL);

    Tcl_ListObjAppendElement(NULL, list, Tcl_NewStringObj("hemisphere", -1));
    if (grid.hemisphere == 'S') {
	for (int k = 0; k < SECTOR_COUNT; k++) {
	    Tcl_ListObjAppendElement(NULL, list,
		    Tcl_NewStringObj(sectors[k].name, -1));
	}
    }
    if (region_file.hemisphere == grid.hemisphere) {
	for (const auto &n : region_file.names) {
	    Tcl_ListObjAppendElement(NULL, list,
		    Tcl_NewStringObj(n.second.c_str(), -1));
	}
    }
    return list;
}

/*
 * read_region_netcdf --
 *
 *	Reads a region mask from a NetCDF file: the first integer variable
 *	of two dimensions the size of the grid (rows, columns) with
 *	flag_values and flag_meanings, whose meanings name the regions.
 *	Answers 1 (read), 0 (not NetCDF) or -1 with reason.
 */

static int
read_region_netcdf(const char *path, const GridSpec &grid,
	std::vector<int> *codes, std::vector<std::pair<int, std::string>> *names,
	std::string *reason)
{
    int ncid, nvars;

    if (nc_open(path, NC_NOWRITE, &ncid) != NC_NOERR) {
	return 0;
    }
    nc_inq_nvars(ncid, &nvars);
    int found = -1;
    for (int v = 0; v < nvars && found < 0; v++) {
	int ndims, dims[NC_MAX_VAR_DIMS];
	nc_type type;
	size_t rows = 0, columns = 0, length = 0;
	nc_inq_var(ncid, v, NULL, &type, &ndims, dims, NULL);
	if (ndims != 2 || type == NC_FLOAT || type == NC_DOUBLE
		|| type == NC_CHAR || type == NC_STRING) {
	    continue;
	}
	nc_inq_dimlen(ncid, dims[0], &rows);
	nc_inq_dimlen(ncid, dims[1], &columns);
	if ((int) rows == grid.rows && (int) columns == grid.columns
		&& nc_inq_attlen(ncid, v, "flag_meanings", &length) == NC_NOERR
		&& nc_inq_attlen(ncid, v, "flag_values", &length) == NC_NOERR) {
	    found = v;
	}
    }
    if (found < 0) {
	nc_close(ncid);
	return refuse_file(path, reason, "no variable of region codes on the "
		+ std::string(grid.hemisphere == 'N' ? "north" : "south")
		+ " grid with flag_values and flag_meanings");
    }
    size_t count, text_length;
    nc_inq_attlen(ncid, found, "flag_values", &count);
    nc_inq_attlen(ncid, found, "flag_meanings", &text_length);
    std::vector<int> values(count);
    std::string text(text_length, ' ');
    std::vector<int> published((size_t) grid.columns * grid.rows);
    nc_get_att_int(ncid, found, "flag_values", values.data());
    nc_get_att_text(ncid, found, "flag_meanings", &text[0]);
    int status = nc_get_var_int(ncid, found, published.data());
    nc_close(ncid);
    if (status != NC_NOERR) {
	return refuse_file(path, reason, nc_strerror(status));
    }
    std::istringstream words(text.c_str());
    std::string word;
    for (size_t k = 0; k < count && words >> word; k++) {
	names->emplace_back(values[k], word);
    }
    if (names->size() != count) {
	return refuse_file(path, reason,
		"flag_meanings names fewer regions than flag_values has");
    }
    codes->swap(published);
    return 1;
}

/*
 * read_region_flat --
 *
 *	Reads a region mask from a flat file of one byte a cell (published
 *	layout, columns x rows), its names from the text file beside it of
 *	the same name with ".txt" in place of the extension, a line "CODE
 *	NAME" per region (without it, every code present is named "region
 *	CODE").
 */

static int
read_region_flat(const char *path, const GridSpec &grid,
	std::vector<int> *codes, std::vector<std::pair<int, std::string>> *names,
	std::string *reason)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
	    std::istreambuf_iterator<char>());
    size_t cells = (size_t) grid.columns * grid.rows;

    if (bytes.size() != cells) {
	return refuse_file(path, reason, "not a NetCDF file and not "
		+ std::to_string(cells) + " bytes, one a cell of the "
		+ (grid.hemisphere == 'N' ? "north" : "south") + " grid");
    }
    codes->resize(cells);
    bool present[256] = {false};
    for (size_t k = 0; k < cells; k++) {
	(*codes)[k] = (unsigned char) bytes[k];
	present[(unsigned char) bytes[k]] = true;
    }
    std::string names_path = path;
    size_t dot = names_path.find_last_of('.');
    size_t slash = names_path.find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
	names_path.erase(dot);
    }
    std::ifstream list(names_path + ".txt");
    int code;
    std::string name;
    while (list >> code >> name) {
	names->emplace_back(code, name);
    }
    if (names->empty()) {
	for (int c = 1; c < 256; c++) {
	    if (present[c]) {
		names->emplace_back(c, "region " + std::to_string(c));
	    }
	}
    }
    return 1;
}

/* "archive regions ?FILE?": loads a mask file; lists the regions. */
static int
regions_cmd(Tcl_Interp *interp, AnalysisCache *cache, const Archive &archive,
	int objc, Tcl_Obj *const objv[])
{
    RegionFile &region_file = cache->region_file;
    const GridSpec &grid = *archive.grid;

    if (objc > 3) {
	Tcl_WrongNumArgs(interp, 2, objv, "?file?");
	return TCL_ERROR;
    }
    if (objc == 3) {
	const char *path = Tcl_GetString(objv[2]);
	std::vector<int> codes;
	std::vector<std::pair<int, std::string>> names;
	std::string reason;
	int read = read_region_netcdf(path, grid, &codes, &names, &reason);
	if (read == 0) {
	    read = read_region_flat(path, grid, &codes, &names, &reason);
	}
	if (read < 0) {
	    Tcl_SetObjResult(interp, Tcl_NewStringObj(reason.c_str(), -1));
	    return TCL_ERROR;
	}
	/*
	 * Published row j is image row j + 1; image row 0 is in none, and
	 * the published last row lies past the image, as in the months.
	 */
	size_t width = grid.columns;
	region_file.codes.assign(width * (grid.rows + 1), -1);
	std::copy(codes.begin(), codes.end(),
		region_file.codes.begin() + width);
	region_file.names = std::move(names);
	region_file.hemisphere = grid.hemisphere;
	cache->last_mask.key.clear();
    }
    Tcl_SetObjResult(interp, region_names(cache, grid));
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
	"-cell", "-colours", "-delay", "-mode", "-range", "-reference",
	"-zoom", NULL
    };
    enum {
	OPT_CELL, OPT_COLOURS, OPT_DELAY, OPT_MODE, OPT_RANGE, OPT_REFERENCE,
	OPT_ZOOM
    };
    static const char *const modes[] = {
	"concentration", "anomaly", "difference", NULL
    };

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
	"concentration", "anomaly", "difference"
    };
    Tcl_Obj *dict = Tcl_NewDictObj();

    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("mode", -1),
	    Tcl_NewStringObj(mode_names[field.mode], -1));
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
	return Tcl_NewStringObj("no climatology", -1);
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
 *	The pixels of a field: concentration 0..100 % over the colour map,
 *	anomaly and difference over -range..+range, centred on 0.
 */

static void
field_colours(const MapField &field, const MapOptions &o,
	std::vector<unsigned char> *rgba)
{
    const char *name = o.colours ? o.colours
	    : (field.mode == MODE_CONCENTRATION) ? "ramp" : "blue-white-red";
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
	    /* ceil(255 c / 100): the ramp then reads back as c. */
	    entry = (255 * (int) field.value[k] + 99) / 100;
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
 *	(YYYY-MM-DD).  Either not held is an error.
 */

static int
parse_shown(Tcl_Interp *interp, AnalysisCache *cache, const Archive &archive,
	Tcl_Obj *obj, FieldShown *shown)
{
    const char *text = Tcl_GetString(obj);
    if (!is_day_text(text)) {
	if (parse_month_index(interp, archive, obj, &shown->index, true)
		!= TCL_OK) {
	    return TCL_ERROR;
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
    FieldShown shown;
    if (parse_shown(interp, cache, archive, objv[month_arg], &shown) != TCL_OK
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
    if (index >= 0) {
	map_field(cache, archive, o.mode, index, o.reference, &field);
	source.product = archive.months[index].product;
	source.file = archive.months[index].file;
	if (o.mode == MODE_DIFFERENCE && field.reference >= 0) {
	    const ArchiveMonth &r = archive.months[field.reference];
	    source.reference = label_of_month(r.year, r.month);
	}
    } else {
	const DayStore &days = *cache->days;
	int reference_day = -1;
	if (o.mode == MODE_DIFFERENCE) {
	    reference_day = o.reference_day >= 0 ? o.reference_day
		    : day_number(shown.year - 1, shown.month,
			    shown.month == 2 && shown.day == 29 ? 28 : shown.day);
	}
	int reference_slot = reference_day >= 0
		? day_store_find(days, reference_day) : -1;
	map_field_codes(cache, archive, o.mode, shown.codes, shown.month,
		reference_slot >= 0, reference_slot >= 0
			? day_store_codes(days, reference_slot) : nullptr, &field);
	field.day = shown.date;
	if (reference_slot >= 0) {
	    field.reference_day = reference_day;
	    source.reference = day_text(reference_day);
	}
	const DayFile &file = days.files[days.slots[shown.slot].file];
	source.product = file.product;
	source.file = file.path;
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
	int code = (format == 0)
		? export_geotiff(interp, grid, field, source, path)
		: export_netcdf(interp, grid, field, source, path);
	if (code == TCL_OK) {
	    Tcl_SetObjResult(interp, field_summary(archive, field));
	}
	return code;
    }
    if (o.column >= 0) {
	Tcl_SetObjResult(interp, cell_object(field,
		(size_t) o.row * grid.columns + o.column));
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
	map_field(cache, archive, o.mode, indices[k], reference, &frames[k]);
    }
    const char *name = o.colours ? o.colours
	    : (o.mode == MODE_CONCENTRATION) ? "ramp" : "blue-white-red";
    return export_gif(interp, *archive.grid, frames, colour_map(name),
	    o.range, o.zoom, o.delay, Tcl_GetString(objv[2]));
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
    return export_gif_photos(interp, planes, width, height, delay,
	    Tcl_GetString(objv[5]));
}

/*
 * edge_cmd --
 *
 *	"archive edge YYYY-MM|YYYY-MM-DD ?-median?": the ice edge of the
 *	month or day, or the median ice edge 1981-2010 of its calendar
 *	month, as a dict of
 *	years (the months it rests on), cells (of ice) and segments.
 */

static int
edge_cmd(Tcl_Interp *interp, AnalysisCache *cache, const Archive &archive,
	int objc,
	Tcl_Obj *const objv[])
{
    int index;

    if (objc < 3 || objc > 4 || (objc == 4
	    && std::strcmp(Tcl_GetString(objv[3]), "-median") != 0)) {
	Tcl_WrongNumArgs(interp, 2, objv, "YYYY-MM ?-median?");
	return TCL_ERROR;
    }
    /* A day's own edge, or the median edge of its calendar month. */
    FieldShown shown;
    bool day = is_day_text(Tcl_GetString(objv[2]));
    if (day ? parse_shown(interp, cache, archive, objv[2], &shown) != TCL_OK
	    : parse_month_index(interp, archive, objv[2], &index, objc == 3)
		    != TCL_OK) {
	return TCL_ERROR;
    }
    const GridSpec &grid = *archive.grid;
    size_t cells = (size_t) grid.columns * grid.rows;
    std::vector<unsigned char> state(cells, 0);
    int years = 1, ice_cells = 0;
    if (objc == 3) {
	const unsigned char *codes = day ? shown.codes
		: archive.months[index].codes.data();
	for (size_t k = 0; k < cells; k++) {
	    unsigned code = codes[k];
	    state[k] = (code == CODE_POLE || (code <= CODE_MAX_PERCENT
		    && code >= EDGE_PERCENT)) ? 1
		    : code <= CODE_MAX_PERCENT ? 2 : 0;
	}
    } else {
	int month = std::atoi(Tcl_GetString(objv[2]) + 5);
	const Climatology &clim = climatology_of(cache, archive, month);
	years = clim.months_used;
	for (size_t k = 0; k < cells && years > 0; k++) {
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
