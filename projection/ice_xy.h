/*
 * ice_xy.h --
 *
 *	Interface of the unit ice_xy: the conversions between the cells of
 *	nivora's north and south 25 km grids (grids.h) and geographic
 *	coordinates, and the Tcl commands geo_of, xy_of and set_pole that
 *	scripts use.
 *
 *	Scripts see only the three commands, registered by
 *	ice_xy_create_commands (the program's application hook and the
 *	loadable extension both call it).  Each interpreter holds a current
 *	grid of its own for its commands; nothing else in the process does.
 *	The C++ procedures below the commands -- xytoll and lltoxy, which
 *	take the grid they convert on, and select_grid and current_grid,
 *	an interpreter's choice -- are internal to the project: they exist
 *	for its own tests, the sample-data generator and the benchmarks, not
 *	as a scripting interface.
 */

#ifndef NIVORA_ICE_XY_H
#define NIVORA_ICE_XY_H

#include "grids.h"

#include <tcl.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Registers geo_of, xy_of and set_pole in the interpreter.  Returns
 * TCL_OK; there is no failure path.
 */
int	ice_xy_create_commands(Tcl_Interp *interp);

#ifdef __cplusplus
}
#endif

/*
 * Internal to the project (tests, sample-data generator, benchmarks).
 * A cell is counted in columns from the grid's left edge and in rows from
 * its top, the viewer's rows: row r shows the published row r - 1.
 */

/* Latitude and longitude (degrees) of the centre of a cell of a grid. */
void	xytoll(const GridSpec &grid, int column, int row, double *alat,
	    double *alon);

/*
 * The cell of a grid holding a latitude and longitude (degrees).  Cells
 * outside the grid come back as they are; a coordinate that cannot be a
 * cell (NaN input) or lies beyond the int range is clamped to INT_MIN or
 * INT_MAX.
 */
void	lltoxy(const GridSpec &grid, double alat, double alon, int *column,
	    int *row);

/*
 * Chooses the current grid of an interpreter's commands exactly as
 * set_pole does: the letter in either case, 'N' for the north grid, 'S'
 * for the south grid.  Returns 1 when the grid was chosen, 0 (choice
 * unchanged) for any other letter.
 */
int	select_grid(Tcl_Interp *interp, char letter);

/*
 * The current grid of an interpreter's commands, or NULL while none is
 * chosen (as in an interpreter just given the commands).
 */
const GridSpec *current_grid(Tcl_Interp *interp);

#endif /* NIVORA_ICE_XY_H */
