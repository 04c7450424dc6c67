/*
 * grid.cpp --
 *
 *	The two 25 km polar stereographic grids the archive holds, and the
 *	true area of each of their cells.  A cell of the plane covers
 *	(25 km / k)^2 of the earth, k being the projection's scale factor at
 *	the cell centre; the factor is 1 on the standard parallel (70
 *	degrees) and grows away from it.  The latitude of each centre comes
 *	from the projection unit (mapxy), k from the polar stereographic
 *	formula k = rho / (a m(phi)), m(phi) = cos phi / sqrt(1 - e^2 sin^2
 *	phi), on the same ellipsoid.  The areas are computed once per grid,
 *	on first use.
 */

#include "store.h"
#include "locate.h"

#include <cctype>
#include <cmath>
#include <cstdio>

const GridSpec grid_north = {'N', 304, 448, -3850000.0, 5850000.0, 25000.0};
const GridSpec grid_south = {'S', 316, 332, -3950000.0, 4350000.0, 25000.0};

static const double EARTH_RADIUS_KM = 6378.273;	/* Hughes 1980, a */
static const double ECCENTRICITY_SQUARED = 0.006693883;
static const double RADIANS_PER_DEGREE = 3.141592653589793 / 180.0;
static const double CELL_KM = 25.0;
static const int EXTENT_PERMILLE = 150;	/* counted as ice cover */
static const double INCOMPLETE_SHARE = 0.05;	/* of the ocean missing */

const GridSpec *
grid_of(char hemisphere)
{
    switch (std::toupper((unsigned char) hemisphere)) {
    case 'N':
	return &grid_north;
    case 'S':
	return &grid_south;
    default:
	return nullptr;
    }
}

/*
 * compute_areas --
 *
 *	Fills areas (published layout) with the true area in km^2 of each
 *	cell of grid, centre (left + 25 km (i + 1/2), top - 25 km (j + 1/2)).
 */

static void
compute_areas(const GridSpec &grid, std::vector<double> *areas)
{
    areas->assign((size_t) grid.columns * grid.rows, 0.0);
    for (int j = 0; j < grid.rows; j++) {
	double y = (grid.top - grid.cell * (j + 0.5)) / 1000.0;
	for (int i = 0; i < grid.columns; i++) {
	    double x = (grid.left + grid.cell * (i + 0.5)) / 1000.0;
	    double lat, lon;

	    mapxy(x, y, grid.hemisphere, &lat, &lon);
	    double phi = std::fabs(lat) * RADIANS_PER_DEGREE;
	    double s = std::sin(phi);
	    double m = std::cos(phi) / std::sqrt(1.0 - ECCENTRICITY_SQUARED * s * s);
	    double k = std::hypot(x, y) / (EARTH_RADIUS_KM * m);
	    double side = CELL_KM / k;

	    (*areas)[(size_t) j * grid.columns + i] = side * side;
	}
    }
}

const std::vector<double> &
cell_areas(const GridSpec &grid)
{
    static std::vector<double> north, south;
    std::vector<double> &areas = (grid.hemisphere == 'N') ? north : south;

    if (areas.empty()) {
	compute_areas(grid, &areas);
    }
    return areas;
}

/*
 * month_totals --
 *
 *	Totals of one month in image layout (rows + 1 rows: image row r
 *	holds published row r - 1, whose cell area it takes; image row 0
 *	holds no data).  By the published convention: extent is the whole
 *	area of each cell of at least 15% and of each flagged pole-hole
 *	cell (taken as ice); area is concentration times cell area over the
 *	cells of at least 15%, the pole hole left out.  The 15% test is made
 *	on the per mille where the product gives it.  Missing is the area
 *	of the cells of no data; a month is incomplete when that is more
 *	than 5% of its ocean (every cell that is not land, coast or lake).
 *	With a region (image layout, nonzero inside), only the cells
 *	inside it count.
 */

MonthTotals
month_totals(const GridSpec &grid, const std::vector<unsigned char> &image,
    const std::vector<signed char> &fine, const unsigned char *region)
{
    const std::vector<double> &areas = cell_areas(grid);
    MonthTotals totals = {0.0, 0.0, 0.0, 0.0, false};
    size_t width = (size_t) grid.columns;

    for (int r = 1; r <= grid.rows; r++) {
	size_t at = (size_t) r * width;
	const double *area = &areas[(size_t) (r - 1) * width];
	const unsigned char *inside = region ? &region[at] : nullptr;

	for (size_t c = 0; c < width && at + c < image.size(); c++) {
	    int code = image[at + c];

	    if (inside != nullptr && !inside[c]) {
		continue;
	    }

	    if (code <= CODE_MAX_PERCENT) {
		int permille = cell_permille(image, fine, at + c);
		if (permille >= EXTENT_PERMILLE) {
		    totals.extent += area[c];
		    totals.area += permille * area[c] / 1000.0;
		}
	    } else if (code == CODE_POLE) {
		totals.extent += area[c];
	    } else if (code != CODE_LAND && code != CODE_COAST
		       && code != CODE_LAKE) {
		totals.missing += area[c];
	    }
	    if (code != CODE_LAND && code != CODE_COAST && code != CODE_LAKE) {
		totals.ocean += area[c];
	    }
	}
    }
    totals.incomplete = totals.missing > INCOMPLETE_SHARE * totals.ocean;
    return totals;
}
