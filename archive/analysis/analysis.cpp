/*
 * analysis.cpp --
 *
 *	The archive's analysis of the months it holds: the climatology of a
 *	calendar month, the anomaly, difference and trend fields, the ice
 *	edge and the regions.  No Tcl: the subcommands of "archive" over
 *	it are tcl/analysiscmd.cpp.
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
#include "workers.h"

#include <netcdf.h>

#include <algorithm>
#include <cctype>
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
month_in_climatology(const GridSpec &grid, const ArchiveMonth &month,
	int first_year)
{
    return month.year >= first_year
	    && month.year < first_year + PERIOD_YEARS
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
    cache->seasons.clear();
}

/*
 * climatology_of --
 *
 *	The climatology of calendar month (1..12) of the archive over the
 *	period from first_year, computed on first use: per cell the years
 *	with a value, the years of at least 15 % (at the product's
 *	precision, as extent counts) and the mean, at the same precision,
 *	where the years are at least 20.
 */

const Climatology &
climatology_of(AnalysisCache *cache, const Archive &archive, int month,
	int first_year)
{
    Climatology &clim = cache->climatologies[month - 1];
    if (clim.month == month && clim.first_year == first_year) {
	return clim;
    }
    const GridSpec &grid = *archive.grid;
    size_t cells = (size_t) grid.columns * (grid.rows + 1);
    std::vector<unsigned> sum(cells, 0);	/* per mille */

    clim.months_used = 0;
    clim.years.assign(cells, 0);
    clim.ice_years.assign(cells, 0);
    for (const ArchiveMonth &m : archive.months) {
	if (m.month != month
		|| !month_in_climatology(*archive.grid, m, first_year)) {
	    continue;
	}
	clim.months_used++;
	const unsigned char *codes = m.codes.data();
	for (size_t k = 0; k < cells; k++) {
	    unsigned code = codes[k];
	    if (code <= CODE_MAX_PERCENT) {
		int permille = cell_permille(m.codes, m.fine, k);
		sum[k] += (unsigned) permille;
		clim.years[k]++;
		clim.ice_years[k] += permille >= EXTENT_PERMILLE;
	    } else if (code == CODE_POLE) {
		clim.ice_years[k]++;
	    }
	}
    }
    clim.mean.assign(cells, 0.0f);
    for (size_t k = 0; k < cells; k++) {
	if (clim.years[k] >= CLIMATOLOGY_MIN_YEARS) {
	    clim.mean[k] = (float) sum[k] / (10.0f * clim.years[k]);
	}
    }
    clim.month = month;
    clim.first_year = first_year;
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
	int index, int reference, MapField *field, int first_year)
{
    const ArchiveMonth &shown = archive.months[index];
    const ArchiveMonth *r = reference >= 0 ? &archive.months[reference]
	    : nullptr;
    map_field_codes(cache, archive, mode, shown.codes.data(),
	    shown.fine.empty() ? nullptr : shown.fine.data(), shown.month,
	    r != nullptr, r != nullptr ? r->codes.data() : nullptr,
	    r != nullptr && !r->fine.empty() ? r->fine.data() : nullptr,
	    field, first_year);
    field->index = index;
    field->reference = (mode == MODE_DIFFERENCE) ? reference : -1;
}

/*
 * map_field_codes --
 *
 *	The field of any codes in image layout, a month's or a day's: as
 *	map_field, the anomaly taken from the climatology of calendar_month
 *	over the period from first_year and the difference from other
 *	(has_reference false: every cell missing).  fine and other_fine are
 *	the per-mille corrections beside the codes, or null for whole
 *	percent.  Leaves index and reference to the caller.
 */

void
map_field_codes(AnalysisCache *cache, const Archive &archive, MapMode mode,
	const unsigned char *codes, const signed char *fine,
	int calendar_month, bool has_reference, const unsigned char *other,
	const signed char *other_fine, MapField *field, int first_year)
{
    const GridSpec &grid = *archive.grid;
    size_t cells = (size_t) grid.columns * (grid.rows + 1);

    field->mode = mode;
    field->index = -1;
    field->reference = -1;
    field->day = -1;
    field->reference_day = -1;
    field->years = 0;
    field->period = first_year;
    field->value.assign(cells, 0.0f);
    field->klass.assign(cells, CLASS_VALUE);
    const Climatology *clim = nullptr;
    if (mode == MODE_ANOMALY) {
	clim = &climatology_of(cache, archive, calendar_month, first_year);
	field->years = clim->months_used;
    } else if (mode != MODE_DIFFERENCE || !has_reference) {
	other = nullptr;
    }
    for (size_t k = 0; k < cells; k++) {
	unsigned code = codes[k];
	if (code > CODE_MAX_PERCENT) {
	    field->klass[k] = (unsigned char) code;
	    continue;
	}
	/* The product's own precision: 14.8, not the 15 of the code. */
	float value = (float) (10 * (int) code
		+ (fine != nullptr ? fine[k] : 0)) / 10.0f;
	if (mode == MODE_CONCENTRATION) {
	    field->value[k] = value;
	} else if (clim != nullptr) {
	    if (clim->years[k] < CLIMATOLOGY_MIN_YEARS) {
		field->klass[k] = CLASS_NO_CLIMATOLOGY;
	    } else {
		field->value[k] = value - clim->mean[k];
	    }
	} else if (other == nullptr) {
	    field->klass[k] = CODE_MISSING;
	} else if (other[k] > CODE_MAX_PERCENT) {
	    field->klass[k] = other[k];
	} else {
	    field->value[k] = value - (float) (10 * (int) other[k]
		    + (other_fine != nullptr ? other_fine[k] : 0)) / 10.0f;
	}
    }
}

/*
 * trend_field --
 *
 *	The per-cell linear trend over the years held of a calendar month
 *	(1..12), or of the annual mean (0: the mean of a year's twelve
 *	months, where all twelve have a value), in percentage points per
 *	decade.  A year counts at a cell when its month is complete (not
 *	marked incomplete) and has a value there; a cell with fewer than
 *	TREND_MIN_YEARS such years has class "no climatology" (too few
 *	years); land, coast and lake keep their class.  A cell is
 *	significant where the 95% interval adjusted for the residuals'
 *	lag-1 autocorrelation excludes zero.
 */

void
trend_field(const Archive &archive, int month, MapField *field)
{
    const GridSpec &grid = *archive.grid;
    size_t cells = (size_t) grid.columns * (grid.rows + 1);
    /* The complete months of each year counted, in year order. */
    std::vector<int> years;
    std::vector<std::vector<const ArchiveMonth *>> of_year;
    for (const ArchiveMonth &m : archive.months) {
	if ((month != 0 && m.month != month)
		|| month_incomplete(grid, m.codes, m.fine)) {
	    continue;
	}
	if (years.empty() || years.back() != m.year) {
	    years.push_back(m.year);
	    of_year.emplace_back();
	}
	of_year.back().push_back(&m);
    }
    field->mode = MODE_TREND;
    field->trend_month = month;
    field->first_year = years.empty() ? 0 : years.front();
    field->last_year = years.empty() ? 0 : years.back();
    field->years = (int) years.size();
    field->value.assign(cells, 0.0f);
    field->klass.assign(cells, CLASS_NO_CLIMATOLOGY);
    field->significant.assign(cells, 0);

    std::vector<double> xs, ys;
    xs.reserve(years.size());
    ys.reserve(years.size());
    for (size_t k = (size_t) grid.columns; k < cells; k++) {
	xs.clear();
	ys.clear();
	unsigned char surface = 0;
	for (size_t y = 0; y < years.size(); y++) {
	    const std::vector<const ArchiveMonth *> &ms = of_year[y];
	    if (month == 0 && ms.size() != 12) {
		continue;
	    }
	    double sum = 0.0;
	    bool all = true;
	    for (const ArchiveMonth *m : ms) {
		unsigned char code = m->codes[k];
		if (code > CODE_MAX_PERCENT) {
		    if (code == CODE_LAND || code == CODE_COAST
			    || code == CODE_LAKE) {
			surface = code;
		    }
		    all = false;
		    break;
		}
		sum += cell_permille(m->codes, m->fine, k) / 10.0;
	    }
	    if (all) {
		xs.push_back(years[y]);
		ys.push_back(sum / (double) ms.size());
	    }
	}
	Trend t;
	if (xs.size() >= TREND_MIN_YEARS && trend_fit(xs, ys, &t)) {
	    field->klass[k] = CLASS_VALUE;
	    field->value[k] = (float) (10.0 * t.slope);
	    field->significant[k] = (t.low_adj > 0.0 || t.high_adj < 0.0)
		    ? 1 : 0;
	} else if (surface != 0) {
	    field->klass[k] = surface;
	}
    }
    field->index = archive.months.empty() ? -1 : 0;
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
 * region_display_name --
 *
 *	A region's name as the file gives it, shown readably: words at the
 *	underscores, each begun in capitals but the small ones
 *	("beaufort_sea" is "Beaufort Sea", "gulf_of_st_lawrence" "Gulf of
 *	St Lawrence").
 */

std::string
region_display_name(const std::string &raw)
{
    static const char *const small[] = {"and", "of", "the", "in", "on"};
    std::string spaced = raw, shown, word;

    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    std::istringstream words(spaced);
    while (words >> word) {
	bool keep = !shown.empty() && std::find_if(std::begin(small),
		std::end(small), [&](const char *w) { return word == w; })
		!= std::end(small);
	if (!keep) {
	    word[0] = (char) std::toupper((unsigned char) word[0]);
	}
	shown += (shown.empty() ? "" : " ") + word;
    }
    return shown;
}

/* The region file loaded for grid (an empty one when none is). */
const RegionFile &
region_file_of(const AnalysisCache *cache, const GridSpec &grid)
{
    return cache->region_files[grid.hemisphere == 'N' ? 0 : 1];
}

/* Whether two names match, ignoring case. */
static bool
same_name(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
	    [](char x, char y) {
		return std::tolower((unsigned char) x)
			== std::tolower((unsigned char) y);
	    });
}

/*
 * find_region --
 *
 *	The set and code of a region of a file by name: its name shown or
 *	as the file gives it, either case, or "SET/NAME" for the region of
 *	one set (two sets may name a region alike); else the first set
 *	that has it.  Both -1 when none has.
 */

static void
find_region(const RegionFile &file, const std::string &name, int *set,
	int *code)
{
    std::string set_name, region = name;
    size_t slash = name.find('/');

    if (slash != std::string::npos) {
	set_name = name.substr(0, slash);
	region = name.substr(slash + 1);
    }
    *set = *code = -1;
    for (size_t s = 0; s < file.sets.size() && *code < 0; s++) {
	const RegionSet &rs = file.sets[s];
	if (!set_name.empty() && !same_name(set_name, rs.name)) {
	    continue;
	}
	for (size_t k = 0; k < rs.names.size() && *code < 0; k++) {
	    if (same_name(region, rs.names[k].second)
		    || same_name(region, rs.raw[k])) {
		*set = (int) s;
		*code = rs.names[k].first;
	    }
	}
    }
}

/*
 * The name a region of a set is listed by: its name shown, or
 * "SET/NAME" when another set of the file shows a region so too.
 */
std::string
region_listed_name(const RegionFile &file, size_t set, size_t k)
{
    const std::string &shown = file.sets[set].names[k].second;

    for (size_t s = 0; s < file.sets.size(); s++) {
	for (const auto &n : file.sets[s].names) {
	    if (s != set && same_name(n.second, shown)) {
		return file.sets[set].name + "/" + shown;
	    }
	}
    }
    return shown;
}

/* The names of the regions of grid, in the order "archive regions" lists. */
std::vector<std::string>
region_names(const AnalysisCache *cache, const GridSpec &grid)
{
    const RegionFile &region_file = region_file_of(cache, grid);
    std::vector<std::string> names(1, "hemisphere");

    if (grid.hemisphere == 'S') {
	for (int k = 0; k < SECTOR_COUNT; k++) {
	    names.push_back(sectors[k].name);
	}
    }
    for (size_t s = 0; s < region_file.sets.size(); s++) {
	for (size_t k = 0; k < region_file.sets[s].names.size(); k++) {
	    names.push_back(region_listed_name(region_file, s, k));
	}
    }
    return names;
}

/*
 * region_disagreement --
 *
 *	The cells of a month (image layout) where the product and a region
 *	set's mask disagree on the surface: the product has ocean where the
 *	mask has land, or land (land, coast, lake) where the mask has
 *	ocean.  Cells where the mask says nothing are not counted.
 */

int
region_disagreement(const AnalysisCache *cache, const GridSpec &grid, int set,
	const std::vector<unsigned char> &codes)
{
    const RegionFile &file = region_file_of(cache, grid);

    if (set < 0 || set >= (int) file.sets.size()) {
	return 0;
    }
    const std::vector<unsigned char> &surface = file.sets[set].surface;
    size_t to = std::min(codes.size(), surface.size());
    int count = 0;
    for (size_t k = (size_t) grid.columns; k < to; k++) {
	unsigned char code = codes[k];
	bool product_ocean = code != CODE_LAND && code != CODE_COAST
		&& code != CODE_LAKE;
	count += surface[k] != MASK_UNKNOWN
		&& (surface[k] == MASK_OCEAN) != product_ocean;
    }
    return count;
}

/*
 * region_set_of --
 *
 *	A decoded region set in the form the analysis keeps: codes and
 *	surface in image layout, the regions named as shown (the value
 *	that means ocean in no region left out).  The surface comes from
 *	the set's surface mask where the file has one (a value of the set's
 *	own, or one that means ocean, is ocean; the others land, fresh
 *	water or ice); else a cell in a region is ocean and the rest
 *	unknown.
 */

static RegionSet
region_set_of(const GridSpec &grid, const DecodedRegionSet &d)
{
    RegionSet set;
    size_t width = grid.columns;
    bool in_set[256] = {false}, ocean[256] = {false}, named[256] = {false};

    set.name = d.variable;
    for (size_t k = 0; k < d.values.size(); k++) {
	in_set[d.values[k]] = true;
	if (d.meanings[k].compare(0, 15, "ocean_no_region") == 0) {
	    continue;
	}
	named[d.values[k]] = true;
	set.names.emplace_back(d.values[k],
		region_display_name(d.meanings[k]));
	set.raw.push_back(d.meanings[k]);
    }
    for (size_t k = 0; k < d.surface_values.size(); k++) {
	ocean[d.surface_values[k]] = in_set[d.surface_values[k]]
		|| d.surface_meanings[k].find("ocean") != std::string::npos;
    }
    set.has_surface = !d.surface.empty();
    set.codes.assign(width * (grid.rows + 1), -1);
    set.surface.assign(width * (grid.rows + 1), MASK_UNKNOWN);
    for (size_t k = 0; k < d.cells.size(); k++) {
	unsigned char v = d.cells[k];
	set.codes[k + width] = (v != 255 && named[v]) ? v : -1;
	if (set.has_surface) {
	    unsigned char sv = d.surface[k];
	    set.surface[k + width] = sv == 255 ? MASK_UNKNOWN
		    : ocean[sv] ? MASK_OCEAN : MASK_LAND;
	} else if (set.codes[k + width] >= 0) {
	    set.surface[k + width] = MASK_OCEAN;
	}
    }
    return set;
}

/*
 * region_mask_kept --
 *
 *	The mask made last when it was made for key ("box TEXT" or "region
 *	NAME") on grid, else NULL.
 */

const std::vector<unsigned char> *
region_mask_kept(AnalysisCache *cache, const GridSpec &grid,
	const std::string &key)
{
    const RegionMask &last_mask = cache->last_mask;

    return last_mask.hemisphere == grid.hemisphere && last_mask.key == key
	    ? &last_mask.mask : nullptr;
}

/*
 * region_mask_make --
 *
 *	Makes the mask of a box (box: LATMIN LATMAX LONWEST LONEAST) or,
 *	box NULL, of the region called name, keeps it as the last mask
 *	under key and points *mask at its cells in image layout; NULL for
 *	region "hemisphere".  False with *error for an unknown region or
 *	one of the other hemisphere.
 */

bool
region_mask_make(AnalysisCache *cache, const GridSpec &grid,
	const std::string &key, const char *name, const double *box,
	const std::vector<unsigned char> **mask, std::string *error)
{
    RegionMask &last_mask = cache->last_mask;
    const RegionFile &region_file = region_file_of(cache, grid);
    std::vector<unsigned char> made;
    int made_set = -1;

    *mask = nullptr;
    if (box != nullptr) {
	const double *b = box;
	bool all_round = std::fabs(b[3] - b[2]) >= 360.0;
	geo_mask(grid, [&](double lat, double lon) {
	    return lat >= b[0] && lat <= b[1]
		    && (all_round || in_longitudes(lon, b[2], b[3]));
	}, &made);
    } else {
	if (std::strcmp(name, "hemisphere") == 0) {
	    return true;
	}
	int sector = -1;
	for (int k = 0; k < SECTOR_COUNT; k++) {
	    if (std::strcmp(name, sectors[k].name) == 0) {
		sector = k;
	    }
	}
	int set = -1, code = -1;
	find_region(region_file, name, &set, &code);
	if (sector >= 0 && grid.hemisphere == 'S') {
	    geo_mask(grid, [&](double, double lon) {
		return in_longitudes(lon, sectors[sector].west,
			sectors[sector].east);
	    }, &made);
	} else if (code >= 0) {
	    const std::vector<int> &codes = region_file.sets[set].codes;
	    made.assign(codes.size(), 0);
	    for (size_t k = 0; k < made.size(); k++) {
		made[k] = codes[k] == code;
	    }
	    made_set = set;
	} else if (sector >= 0) {
	    *error = std::string("region \"") + name + "\" is an Antarctic "
		    "sector: the north grid has no such region";
	    return false;
	} else {
	    *error = std::string("unknown region \"") + name + "\"";
	    return false;
	}
    }
    last_mask.hemisphere = grid.hemisphere;
    last_mask.key = key;
    last_mask.mask = std::move(made);
    last_mask.set = made_set;
    *mask = &last_mask.mask;
    return true;
}

/*
 * load_region_file --
 *
 *	Reads a region-mask file into the region file of its grid: a
 *	NetCDF mask decoded in a worker process, as a data file is, or
 *	else a flat file of one byte a cell on the grid shown, read in a
 *	worker too (regionmask.cpp).  False with the reason when it is
 *	neither.
 */

bool
load_region_file(AnalysisCache *cache, const GridSpec &grid,
	const char *path, std::string *reason_out)
{
    std::vector<std::string> paths(1, path);
    std::vector<Decoded> results;
    decode_all(nullptr, paths, &results, decode_worker_count(-1) > 0 ? 1 : 0,
	    nullptr, nullptr, nullptr);
    const Decoded &d = results[0];
    std::string reason;
    RegionFile file;

    file.path = path;
    if (d.outcome == DECODED && d.answer == 0 && d.regions.answer > 0) {
	const GridSpec *on = grid_of(d.regions.hemisphere);
	file.hemisphere = on->hemisphere;
	for (const DecodedRegionSet &set : d.regions.sets) {
	    file.sets.push_back(region_set_of(*on, set));
	}
    } else if (d.outcome == DECODED && d.answer == 0
	    && d.regions.answer < 0) {
	reason = d.regions.reason;
    } else if (d.outcome != DECODED) {
	reason = d.reason;
    } else if (d.answer != 0) {
	reason = std::string(path) + ": a file of concentrations, not a "
		"region mask";
    } else {
	/* A flat mask of the grid shown, read in a worker too. */
	Decoded flat;
	decode_in_worker(decode_region_request(path, grid.hemisphere), path,
		&flat);
	if (flat.kind != KIND_REGION || flat.region.size()
		!= (size_t) grid.columns * grid.rows) {
	    reason = flat.reason.empty()
		    ? std::string(path) + ": not a region mask" : flat.reason;
	} else {
	    DecodedRegionSet set;
	    set.variable = "regions";
	    set.cells = flat.region;
	    std::istringstream lines(flat.text);
	    int code;
	    std::string name;
	    while (lines >> code >> std::ws && std::getline(lines, name)) {
		set.values.push_back(code);
		set.meanings.push_back(name);
	    }
	    file.hemisphere = grid.hemisphere;
	    file.sets.push_back(region_set_of(grid, set));
	}
    }
    if (file.sets.empty()) {
	*reason_out = reason;
	return false;
    }
    cache->region_files[file.hemisphere == 'N' ? 0 : 1] = std::move(file);
    cache->last_mask.key.clear();
    return true;
}
