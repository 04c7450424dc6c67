/*
 * grid.cpp --
 *
 *	The cells of the north and south map grids as the generator sees
 *	them: each cell's centre comes from the viewer's own conversion
 *	(xytoll of the unit ice_xy), so that every pixel of a map is the
 *	place the viewer reports for it, and each cell's ground area is the
 *	25 km square divided by the square of the projection's scale factor
 *	(grids.h) at the centre's latitude.
 */

#include "mkdata.h"
#include "grids.h"
#include "ice_xy.h"

/*
 * grid_build --
 *
 *	Fills the grid record for 'N' or 'S': size, cell centres through
 *	the viewer's conversion, ground areas; every cell starts as ocean.
 */
void
grid_build(Grid *grid, char hemisphere)
{
    const GridSpec &layout = *grid_of(hemisphere);

    grid->hemisphere = hemisphere;
    grid->width = layout.columns;
    grid->height = layout.rows;

    size_t n = (size_t) grid->width * grid->height;
    grid->lat.assign(n, 0.0);
    grid->lon.assign(n, 0.0);
    grid->area.assign(n, 0.0);
    grid->kind.assign(n, CELL_OCEAN);
    for (int row = 0; row < grid->height; row++) {
	for (int col = 0; col < grid->width; col++) {
	    size_t i = (size_t) row * grid->width + col;
	    double k;

	    xytoll(layout, col, row, &grid->lat[i], &grid->lon[i]);
	    k = scale_factor(grid->lat[i]);
	    grid->area[i] = GRID_CELL_KM * GRID_CELL_KM / (k * k);
	}
    }
}
