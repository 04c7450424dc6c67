/*
 * grids.h --
 *
 *	The one definition of nivora's two 25 km polar stereographic grids
 *	(on the ellipsoid of ellipsoid.h: Hughes 1980, true to scale at 70
 *	degrees), for every part that needs them: the grid commands, the
 *	archive of real data, the sample-data generator and the benchmarks.
 *	A grid is a record, GridSpec, passed to whatever works on it.  The
 *	grids are given as published: the upper-left corner of the
 *	upper-left cell and the cell size, in metres, with the longitude
 *	rotation of the grid's orientation.  The scale factor and
 *	the true areas of the cells are computed here too (grids.cpp).
 */

#ifndef NIVORA_GRIDS_H
#define NIVORA_GRIDS_H

#include "ellipsoid.h"

#include <vector>

/* The ellipsoid and the projection's parallel of true scale: ellipsoid.h. */
inline constexpr double GRID_CELL_KM = 25.0;

/*
 * One grid, as published.
 */

struct GridSpec {
    char hemisphere;		/* 'N' or 'S' */
    int columns;
    int rows;
    double left;		/* x of the upper-left corner, metres */
    double top;			/* y of the upper-left corner, metres */
    double cell;		/* cell size, metres */
    double rotation = 0.0;	/* degrees added to a longitude before
				 * mapll (ellipsoid.h) */
};

inline constexpr GridSpec grid_north =
    {'N', 304, 448, -3850000.0, 5850000.0, 25000.0, GRID_NORTH_ROTATION};
inline constexpr GridSpec grid_south =
    {'S', 316, 332, -3950000.0, 4350000.0, 25000.0, GRID_SOUTH_ROTATION};

/* The grid of a hemisphere letter ('N'/'S', either case), or NULL. */
const GridSpec *grid_of(char hemisphere);

/*
 * The projection's scale factor k at a latitude in degrees (either
 * sign): 1 at 70 degrees, about 0.97 at the pole, above 1 south of 70.
 */
double	scale_factor(double latitude);

/*
 * The true area (km^2) of each cell of a grid, published layout (row 0
 * the top row): (25 km / k)^2 with k at the cell centre.
 */
void	grid_cell_areas(const GridSpec &grid, std::vector<double> *areas);

#endif /* NIVORA_GRIDS_H */
