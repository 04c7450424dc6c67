/*
 * grids.cpp --
 *
 *	The two grids, the choice of a grid by its hemisphere letter, the
 *	projection's scale factor and the true areas of the cells.  A cell
 *	of the plane covers (25 km / k)^2 of the earth, k being the scale
 *	factor at the cell centre: k = rho / (a m(phi)), with rho = a m(phi_c)
 *	tau(phi) / tau(phi_c), tau the conformal function and m(phi) = cos phi
 *	/ sqrt(1 - e^2 sin^2 phi), phi_c the standard parallel.  The latitude
 *	of each centre comes from the projection unit (mapxy).
 */

#include "grids.h"
#include "locate.h"

#include <cctype>
#include <cmath>

static const double PI = 3.141592653589793;
static const double QUARTER_PI = 0.7853981633974483;
static const double TWO_DEGREES_PER_RADIAN = GRID_TWO_DEGREES_PER_RADIAN;
static const double HALF_ECCENTRICITY = GRID_HALF_ECCENTRICITY;	/* e/2 */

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
 * conformal_tau --
 *
 *	The conformal function of the projection for an absolute latitude
 *	in degrees: distance from the pole is proportional to it.
 */

static double
conformal_tau(double alat)
{
    double phi = alat * PI / 180.0;
    double es = std::sqrt(GRID_ECCENTRICITY_SQUARED) * std::sin(phi);

    return std::tan(QUARTER_PI - alat / TWO_DEGREES_PER_RADIAN)
	/ std::pow((1.0 - es) / (1.0 + es), HALF_ECCENTRICITY);
}

/* cos(phi) / sqrt(1 - e^2 sin^2 phi): the parallel's radius over a. */
static double
parallel_factor(double alat)
{
    double phi = alat * PI / 180.0;
    double s = std::sin(phi);

    return std::cos(phi) / std::sqrt(1.0 - GRID_ECCENTRICITY_SQUARED * s * s);
}

double
scale_factor(double latitude)
{
    double alat = std::fabs(latitude);

    return parallel_factor(GRID_STANDARD_PARALLEL) * conformal_tau(alat)
	/ (conformal_tau(GRID_STANDARD_PARALLEL) * parallel_factor(alat));
}

void
grid_cell_areas(const GridSpec &grid, std::vector<double> *areas)
{
    areas->assign((size_t) grid.columns * grid.rows, 0.0);
    for (int j = 0; j < grid.rows; j++) {
	double y = (grid.top - grid.cell * (j + 0.5)) / 1000.0;

	for (int i = 0; i < grid.columns; i++) {
	    double x = (grid.left + grid.cell * (i + 0.5)) / 1000.0;
	    double lat, lon;

	    mapxy(x, y, grid.hemisphere, &lat, &lon);
	    double side = GRID_CELL_KM / scale_factor(lat);

	    (*areas)[(size_t) j * grid.columns + i] = side * side;
	}
    }
}
