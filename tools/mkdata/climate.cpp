/*
 * climate.cpp --
 *
 *	The synthetic monthly sea-ice climatology of the sample maps.  Every
 *	ocean cell gets one number for the whole year, its ice index, in
 *	degrees of latitude: how poleward the cell behaves.  The index
 *	starts from the cell's absolute latitude (in the south shifted by a
 *	smooth function of longitude, and raised near the coast where summer
 *	ice survives) and is blended with the values of the regional seas in
 *	the tables below: kernel-weighted, so that warm Atlantic water keeps
 *	the Norwegian Sea open and enclosed seas such as Hudson Bay or the
 *	Sea of Okhotsk freeze and thaw as a whole.  A faint smooth texture is
 *	added.
 *
 *	A month is then a single threshold on the index, the ice edge: cells
 *	with an index at or above it carry 15% ice or more, rising into the
 *	pack over a marginal zone of a given width towards the month's
 *	highest concentration; cells below it are open water.  The edge of
 *	each month is found by bisection so that the month's extent matches
 *	the 1981-2010 mean, and then the width of the marginal zone by
 *	bisection so that the ice area matches its mean (or, where no area
 *	is published, an assumed area-to-extent ratio).
 */

#include "mkdata.h"

#include <cmath>

static const double PI = 3.141592653589793;
static const double EARTH_KM = 6371.0;	/* sphere for kernel distances */

/*
 * A regional sea.  Its weight falls off with the great-circle distance
 * from its centre as weight * exp(-(d / radius)^power); the index it
 * pulls towards is value + slope * (|lat| - |centre lat|), so slope 0
 * makes a sea behave as a whole and slope 1 shifts the latitude by a
 * constant.  The latitude itself enters the blend with weight 1.
 */
struct Region {
    const char *name;
    double lat;			/* centre, degrees */
    double lon;			/* centre, degrees east */
    double radius;		/* km */
    double weight;		/* peak weight */
    double value;		/* index pulled towards at the centre */
    double slope;		/* index change per degree of latitude */
    int power;			/* 2: gaussian, 4: flat-topped */
};

/*
 * North.  The thresholds that calibration finds run from 63.5 in March
 * to 76.3 in September, so a value of 56 never freezes, 65 freezes from
 * January to April, 70 from November to June and 77 stays frozen all
 * year.
 */
static const Region NORTH_REGIONS[] = {
    /* Warm water: open all year. */
    {"Norwegian Sea",		66.0,   2.0, 650, 8, 56.0, 0, 2},
    {"southern Barents Sea",	71.5,  30.0, 400, 5, 58.0, 0, 2},
    {"central Barents Sea",	74.0,  38.0, 350, 4, 63.0, 0, 2},
    {"West Spitsbergen",	78.5,  10.0, 180, 4, 61.0, 0, 2},
    {"Nansen Basin",		82.0,  30.0, 350, 3, 77.5, 1, 2},
    {"Irminger Sea",		63.0, -25.0, 450, 5, 52.0, 0, 2},
    {"northern North Atlantic",	57.0, -40.0, 700, 4, 48.0, 0, 2},
    {"West Greenland Current",	64.0, -51.5, 160, 3, 60.0, 0, 2},
    {"Baltic Sea",		57.0,  19.0, 300, 4, 55.0, 0, 2},
    /* The East Greenland Current, from Fram Strait to Cape Farewell. */
    {"Fram Strait",		79.0,  -5.0, 250, 3, 81.0, 1, 2},
    {"Greenland Sea coast",	74.0, -17.0, 250, 5, 79.0, 0, 2},
    {"Scoresby Sund coast",	70.0, -21.0, 200, 4, 73.0, 0, 2},
    {"Denmark Strait",		67.0, -29.0, 170, 3, 67.5, 0, 2},
    {"south-east Greenland",	64.0, -38.0, 150, 3, 65.0, 0, 2},
    {"Cape Farewell",		61.0, -43.0, 120, 3, 63.5, 0, 2},
    /* Canada. */
    {"Labrador coast",		56.0, -59.0, 380, 8, 67.0, 0.3, 2},
    {"Ungava Bay and Button Islands", 60.5, -65.0, 250, 5, 67.0, 0, 2},
    {"Newfoundland shelf",	50.0, -54.0, 220, 6, 64.0, 0, 2},
    {"Gulf of St Lawrence",	48.0, -62.0, 260, 12, 64.3, 0, 4},
    {"Hudson Bay",		59.0, -86.0, 700, 8, 69.5, 0, 4},
    {"James Bay",		53.0, -80.5, 200, 6, 67.0, 0, 4},
    {"Hudson Strait",		62.0, -71.0, 250, 4, 68.0, 0, 4},
    {"Foxe Basin",		67.0, -79.0, 300, 4, 74.0, 0, 4},
    {"Davis Strait",		66.0, -58.0, 250, 4, 66.0, 0, 2},
    {"Baffin Bay",		73.0, -65.0, 450, 4, 70.0, 0.3, 4},
    {"Canadian Archipelago",	75.0, -100.0, 600, 5, 77.5, 0.5, 4},
    {"Lincoln Sea",		83.5, -50.0, 500, 3, 88.5, 1, 2},
    /* The Pacific side and Siberia: September edge by latitude. */
    {"Beaufort Sea",		73.0, -145.0, 500, 6, 76.5, 1, 2},
    {"Chukchi Sea",		72.0, -170.0, 500, 5, 75.5, 1, 2},
    {"East Siberian Sea",	74.0, 160.0, 550, 5, 76.0, 1, 2},
    {"Laptev Sea",		76.0, 125.0, 450, 5, 75.5, 1, 2},
    {"Kara Sea",		75.0,  70.0, 500, 5, 72.0, 1, 2},
    {"Bering Sea",		60.0, -178.0, 550, 5, 64.5, 1, 2},
    {"Sea of Okhotsk",		53.0, 147.0, 800, 14, 65.3, 0.2, 4},
    {"Gulf of Alaska",		57.0, -145.0, 600, 4, 50.0, 0, 2},
    {"Kamchatka Pacific",	52.0, 165.0, 450, 4, 50.0, 0, 2},
    /* Enclosed northern waters. */
    {"Bothnian Bay",		64.5,  22.5, 200, 8, 66.0, 0, 4},
    {"Bothnian Sea",		61.5,  19.5, 200, 8, 64.0, 0, 4},
    {"Gulf of Finland",		60.0,  26.5, 180, 8, 65.0, 0, 4},
    {"White Sea",		65.5,  38.0, 200, 4, 65.5, 0, 4},
};

/*
 * South.  The baseline index is |lat| + shift(lon) + coast(lon) *
 * exp(-d / COAST_KM), d the distance to the Antarctic coast; the
 * thresholds come out near 60.6 in September and 72.3 in February.
 */
static const Region SOUTH_REGIONS[] = {
    {"Weddell Sea",		70.0, -45.0, 550, 3, 80.0, 0, 2},
    {"Ross Sea polynya",	76.5, 178.0, 300, 4, 70.0, 0, 2},
};

/*
 * Southern shift and coastal rise by longitude, every 30 degrees from
 * 0E: the shift puts the September edge at 60 - shift (55.5S south of
 * Africa, 65S in the Bellingshausen Sea); the coastal rise keeps summer
 * ice along the Amundsen-Bellingshausen coasts, the eastern Ross Sea and
 * round the Antarctic Peninsula.
 */
static const double SOUTH_SHIFT[12] = {
    4.5, 3.5, 1.5, -0.5, -2.0, -2.5, -2.0, -2.5, -4.5, -5.0, -1.5, 3.0
};
static const double SOUTH_COAST[12] = {
    1.0, 0.5, 1.0, 1.5, 1.5, 2.0, 2.0, 5.0, 7.0, 8.0, 5.0, 3.0
};
static const double COAST_KM = 200.0;

/*
 * Monthly targets: 1981-2010 mean extent and area (million km^2; 0 where
 * no area is published), the area-to-extent ratio assumed where it is
 * not, and the highest concentration of the month's pack (percent).
 */
struct MonthTarget {
    double extent;
    double area;
    double ratio;
    double top;
};

static const MonthTarget NORTH_TARGETS[12] = {
    {14.42, 12.29, 0, 97}, {15.30, 13.09, 0, 97}, {15.43, 13.20, 0, 97},
    {14.69, 0, 0.85, 97},  {13.29, 0, 0.82, 96},  {11.76, 0, 0.77, 94},
    {9.47, 0, 0.70, 91},   {7.20, 4.73, 0, 88},   {6.41, 4.43, 0, 90},
    {8.35, 0, 0.72, 93},   {10.70, 0, 0.80, 96},  {12.84, 10.90, 0, 97},
};

static const MonthTarget SOUTH_TARGETS[12] = {
    {5.00, 0, 0.66, 85},   {3.07, 0, 0.65, 82},   {4.03, 2.69, 0, 85},
    {6.85, 0, 0.72, 90},   {10.16, 0, 0.76, 93},  {13.35, 0, 0.78, 94},
    {15.96, 0, 0.79, 95},  {17.73, 0, 0.80, 95},  {18.49, 0, 0.80, 95},
    {18.10, 0, 0.79, 94},  {15.90, 0, 0.75, 92},  {10.41, 6.90, 0, 88},
};

/* An integer hash: lattice values of the texture, -1 to 1. */
static double
lattice_value(int ix, int iy, int seed)
{
    unsigned int h = (unsigned int) ix * 73856093u
	^ (unsigned int) iy * 19349663u ^ (unsigned int) seed * 83492791u;

    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return (h & 0xffffff) / (double) 0x7fffff - 1.0;
}

/* Value noise of one lattice spacing (cells), smoothly interpolated. */
static double
value_noise(double x, double y, double spacing, int seed)
{
    double u = x / spacing, v = y / spacing;
    int ix = (int) std::floor(u), iy = (int) std::floor(v);
    double fx = u - ix, fy = v - iy;
    double sx = fx * fx * (3.0 - 2.0 * fx), sy = fy * fy * (3.0 - 2.0 * fy);
    double a = lattice_value(ix, iy, seed), b = lattice_value(ix + 1, iy, seed);
    double c = lattice_value(ix, iy + 1, seed);
    double d = lattice_value(ix + 1, iy + 1, seed);

    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

/*
 * smooth_noise --
 *
 *	A smooth, irregular texture, roughly -1 to 1, over the grid plane:
 *	value noise at lattice spacings of 16 and 7 cells (400 and 175 km).
 *	Different seeds give independent patterns.
 */
static double
smooth_noise(int col, int row, int seed)
{
    double n = 0.7 * value_noise(col, row, 16.0, 2 * seed)
	+ 0.3 * value_noise(col, row, 7.0, 2 * seed + 1);

    return n * 1.3 > 1.0 ? 1.0 : (n * 1.3 < -1.0 ? -1.0 : n * 1.3);
}

/* Great-circle distance in km between two points in degrees. */
static double
distance_km(double lat1, double lon1, double lat2, double lon2)
{
    double p1 = lat1 * PI / 180.0, p2 = lat2 * PI / 180.0;
    double dp = p2 - p1, dl = (lon2 - lon1) * PI / 180.0;
    double h = std::sin(dp / 2) * std::sin(dp / 2)
	+ std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);

    return 2.0 * EARTH_KM * std::asin(std::sqrt(h < 1.0 ? h : 1.0));
}

/* Periodic Catmull-Rom interpolation in a table of 12 values, 30 deg. */
static double
by_longitude(const double table[12], double lon)
{
    double u = std::fmod(std::fmod(lon, 360.0) + 360.0, 360.0) / 30.0;
    int i = (int) std::floor(u);
    double t = u - i;
    double p0 = table[(i + 11) % 12], p1 = table[i % 12];
    double p2 = table[(i + 1) % 12], p3 = table[(i + 2) % 12];

    return 0.5 * ((2 * p1) + (-p0 + p2) * t
	+ (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t
	+ (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
}

/*
 * coast_distance --
 *
 *	Distance in km from each cell to the nearest Antarctic land cell
 *	(land south of 60S), by a two-pass chamfer over the grid.
 */
static std::vector<double>
coast_distance(const Grid &grid)
{
    const double BIG = 1e9, DIAG = std::sqrt(2.0);
    int w = grid.width, h = grid.height;
    std::vector<double> d(grid.kind.size(), BIG);

    for (size_t i = 0; i < d.size(); i++) {
	if ((grid.kind[i] == CELL_LAND || grid.kind[i] == CELL_COAST)
		&& grid.lat[i] < -60.0) {
	    d[i] = 0.0;
	}
    }
    for (int pass = 0; pass < 2; pass++) {
	int step = pass == 0 ? 1 : -1;
	int r0 = pass == 0 ? 0 : h - 1, c0 = pass == 0 ? 0 : w - 1;

	for (int r = r0; r >= 0 && r < h; r += step) {
	    for (int c = c0; c >= 0 && c < w; c += step) {
		size_t i = (size_t) r * w + c;
		static const int nb[4][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

		for (int k = 0; k < 4; k++) {
		    int cc = c + nb[k][0] * step, rr = r + nb[k][1] * step;

		    if (cc < 0 || cc >= w || rr < 0 || rr >= h) {
			continue;
		    }
		    double cost = (nb[k][0] != 0 && nb[k][1] != 0) ? DIAG : 1.0;
		    double v = d[(size_t) rr * w + cc] + cost;
		    if (v < d[i]) {
			d[i] = v;
		    }
		}
	    }
	}
    }
    for (size_t i = 0; i < d.size(); i++) {
	d[i] *= 25.0;
    }
    return d;
}

/* The fields of a grid that do not change with the month. */
struct Field {
    std::vector<double> index;	/* ice index, degrees */
    std::vector<double> texture;	/* concentration texture, -1 to 1 */
};

/*
 * ice_field --
 *
 *	The ice index and the concentration texture of every cell of the
 *	grid (meaningful on ocean cells only).  Computed once per grid.
 */
static const Field &
ice_field(const Grid &grid)
{
    static Field cache[2];
    Field &field = cache[grid.hemisphere == 'N' ? 0 : 1];
    std::vector<double> &index = field.index;

    if (!index.empty()) {
	return field;
    }
    bool north = grid.hemisphere == 'N';
    const Region *regions = north ? NORTH_REGIONS : SOUTH_REGIONS;
    size_t nregions = north
	? sizeof(NORTH_REGIONS) / sizeof(NORTH_REGIONS[0])
	: sizeof(SOUTH_REGIONS) / sizeof(SOUTH_REGIONS[0]);
    std::vector<double> coast;

    if (!north) {
	coast = coast_distance(grid);
    }
    index.assign(grid.kind.size(), 0.0);
    field.texture.assign(grid.kind.size(), 0.0);
    for (size_t i = 0; i < index.size(); i++) {
	double alat = std::fabs(grid.lat[i]);
	double lon = grid.lon[i];
	double base = alat;

	if (!north) {
	    base += by_longitude(SOUTH_SHIFT, lon)
		+ by_longitude(SOUTH_COAST, lon) * std::exp(-coast[i] / COAST_KM);
	}
	double num = base, den = 1.0;
	for (size_t j = 0; j < nregions; j++) {
	    const Region &g = regions[j];
	    double rlat = north ? g.lat : -g.lat;
	    double d = distance_km(grid.lat[i], lon, rlat, g.lon) / g.radius;
	    double w = g.weight * std::exp(-std::pow(d, g.power));

	    num += w * (g.value + g.slope * (alat - g.lat));
	    den += w;
	}
	int col = (int) (i % grid.width), row = (int) (i / grid.width);
	index[i] = num / den + 0.6 * smooth_noise(col, row, 0);
	field.texture[i] = smooth_noise(col, row, 1);
    }
    return field;
}

/*
 * concentration --
 *
 *	Percent ice of a cell at index depth d = index - edge inside the
 *	pack (d >= 0): 15% at the edge, rising towards top over the marginal
 *	zone width ramp, with a faint texture; always 15 to 100.
 */
static int
concentration(double d, double ramp, double top, double texture)
{
    double c = 15.0 + (top - 15.0) * (1.0 - std::exp(-d / ramp));

    c *= 1.0 + 0.02 * texture;
    c = std::floor(c + 0.5);
    return c < 15.0 ? 15 : (c > 100.0 ? 100 : (int) c);
}

/* Fills the codes of one month for a given edge and ramp. */
static void
month_codes(const Grid &grid, const Field &field, double edge, double ramp,
    double top, std::vector<unsigned char> *code)
{
    const std::vector<double> &index = field.index;

    code->assign(grid.kind.size(), 0);
    for (size_t i = 0; i < index.size(); i++) {
	int kind = grid.kind[i];

	if (kind == CELL_LAND || kind == CELL_COAST) {
	    (*code)[i] = LAND_CODE;
	} else if (kind == CELL_NODATA) {
	    (*code)[i] = MISSING_CODE;
	} else if (index[i] >= edge) {
	    (*code)[i] = (unsigned char) concentration(index[i] - edge, ramp,
		top, field.texture[i]);
	}
    }
}

/*
 * climate_figures --
 *
 *	Extent and area (million km^2) of a month's codes: extent sums the
 *	ground area of cells at or above 15% and of the pole hole, area sums
 *	concentration times ground area and leaves the hole out.
 */
MonthFigures
climate_figures(const Grid &grid, const std::vector<unsigned char> &code)
{
    double extent = 0.0, area = 0.0;

    for (size_t i = 0; i < code.size(); i++) {
	int c = code[i];

	if (c == MISSING_CODE) {
	    extent += grid.area[i];
	} else if (c >= 15 && c <= 100) {
	    extent += grid.area[i];
	    area += grid.area[i] * c / 100.0;
	}
    }
    return MonthFigures{extent / 1e6, area / 1e6};
}

/* Extent (million km^2) of the cells at or above an edge, hole included. */
static double
extent_above(const Grid &grid, const Field &field, double edge)
{
    double extent = 0.0;

    for (size_t i = 0; i < field.index.size(); i++) {
	if (grid.kind[i] == CELL_NODATA
		|| (grid.kind[i] == CELL_OCEAN && field.index[i] >= edge)) {
	    extent += grid.area[i];
	}
    }
    return extent / 1e6;
}

/*
 * climate_month --
 *
 *	Calibrates month 1-12 of the grid's hemisphere and fills map with
 *	its codes, parameters, targets and the figures reached.
 */
void
climate_month(const Grid &grid, int month, MonthMap *map)
{
    const MonthTarget &t = (grid.hemisphere == 'N'
	? NORTH_TARGETS : SOUTH_TARGETS)[month - 1];
    const Field &field = ice_field(grid);
    double lo, hi;

    map->want.extent = t.extent;
    map->area_given = t.area > 0.0;
    map->want.area = map->area_given ? t.area : t.extent * t.ratio;

    /*
     * The edge: a higher edge gives less extent.  Every sea cell at or
     * above the edge carries 15% or more, so the extent needs no codes.
     */
    lo = 0.0;
    hi = 120.0;
    for (int k = 0; k < 40; k++) {
	double mid = 0.5 * (lo + hi);

	if (extent_above(grid, field, mid) > t.extent) {
	    lo = mid;
	} else {
	    hi = mid;
	}
    }
    map->edge = 0.5 * (lo + hi);

    /* The marginal zone: a wider zone gives less area. */
    lo = 0.01;
    hi = 100.0;
    for (int k = 0; k < 30; k++) {
	double mid = std::sqrt(lo * hi);

	month_codes(grid, field, map->edge, mid, t.top, &map->code);
	if (climate_figures(grid, map->code).area > map->want.area) {
	    lo = mid;
	} else {
	    hi = mid;
	}
    }
    map->ramp = std::sqrt(lo * hi);
    month_codes(grid, field, map->edge, map->ramp, t.top, &map->code);
    map->got = climate_figures(grid, map->code);
}
