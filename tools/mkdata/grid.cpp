/*
 * grid.cpp --
 *
 *	The cells of the north and south map grids as the generator sees
 *	them: each cell's centre comes from the viewer's own conversion
 *	(xytoll of the unit ice_xy), so that every pixel of a map is the
 *	place the viewer reports for it, and each cell's ground area is the
 *	25 km square divided by the square of the projection's scale factor
 *	at the centre's latitude.
 */

#include "mkdata.h"
#include "ice_xy.h"

#include <cmath>

/* Hughes 1980 ellipsoid and the standard parallel of the grids. */
static const double ECC2 = 0.006693883;	/* first eccentricity squared */
static const double STANDARD_PARALLEL = 70.0;	/* degrees, true scale */
static const double CELL_KM = 25.0;

/*
 * conformal_tau --
 *
 *	The conformal function of the projection for an absolute latitude
 *	in degrees: distance from the pole is proportional to it.
 */
static double
conformal_tau(double alat)
{
    double phi = alat * 3.141592653589793 / 180.0;
    double e = std::sqrt(ECC2);
    double es = e * std::sin(phi);

    return std::tan(0.7853981633974483 - alat / 114.59155902)
	/ std::pow((1.0 - es) / (1.0 + es), 0.040908077);
}

/* cos(phi) / sqrt(1 - e^2 sin^2 phi): the parallel's radius over a. */
static double
parallel_factor(double alat)
{
    double phi = alat * 3.141592653589793 / 180.0;
    double s = std::sin(phi);

    return std::cos(phi) / std::sqrt(1.0 - ECC2 * s * s);
}

/*
 * scale_factor --
 *
 *	The projection's scale factor at a latitude (either sign):
 *	k = rho / (a m(phi)), with rho = a m(phi_c) tau(phi) / tau(phi_c);
 *	1 at 70 degrees, about 0.97 at the pole and above 1 south of 70.
 */
double
scale_factor(double latitude)
{
    double alat = std::fabs(latitude);

    return parallel_factor(STANDARD_PARALLEL) * conformal_tau(alat)
	/ (conformal_tau(STANDARD_PARALLEL) * parallel_factor(alat));
}

/*
 * grid_build --
 *
 *	Fills the grid record for 'N' or 'S': size, cell centres through
 *	the viewer's conversion, ground areas; every cell starts as ocean.
 */
void
grid_build(Grid *grid, char hemisphere)
{
    select_grid(hemisphere);
    grid->hemisphere = hemisphere;
    grid->width = hemisphere == 'N' ? 304 : 316;
    grid->height = hemisphere == 'N' ? 448 : 332;

    size_t n = (size_t) grid->width * grid->height;
    grid->lat.assign(n, 0.0);
    grid->lon.assign(n, 0.0);
    grid->area.assign(n, 0.0);
    grid->kind.assign(n, CELL_OCEAN);
    for (int row = 0; row < grid->height; row++) {
	for (int col = 0; col < grid->width; col++) {
	    size_t i = (size_t) row * grid->width + col;
	    double k;

	    xytoll(col, row, &grid->lat[i], &grid->lon[i]);
	    k = scale_factor(grid->lat[i]);
	    grid->area[i] = CELL_KM * CELL_KM / (k * k);
	}
    }
}
