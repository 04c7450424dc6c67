/*
 * ice_xy.h --
 *
 *	Interface of the unit ice_xy: the north and south 25 km grids of
 *	nivora's sea-ice maps, the choice of the current grid, the
 *	conversions between grid cells and geographic coordinates, and the
 *	Tcl commands geo_of, xy_of and set_pole that scripts use.
 *
 *	Scripts see only the three commands, registered by
 *	ice_xy_create_commands (the program's application hook and the
 *	loadable extension both call it).  The C procedures below the
 *	commands -- xytoll, lltoxy, select_grid, current_hemisphere and
 *	reset_grid -- are internal to the project: they exist for its own
 *	tests and for the sample-data generator, not as a scripting
 *	interface.
 */

#ifndef NIVORA_ICE_XY_H
#define NIVORA_ICE_XY_H

#include <tcl.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Registers geo_of, xy_of and set_pole in the interpreter.  Returns
 * TCL_OK; there is no failure path.
 */
int	ice_xy_create_commands(Tcl_Interp *interp);

/*
 * Internal to the project (tests, sample-data generator).
 */

/* Latitude and longitude (degrees) of the centre of a cell. */
void	xytoll(int column, int row, double *alat, double *alon);

/*
 * The cell holding a latitude and longitude (degrees).  Cells outside
 * the grid come back as they are; a coordinate that cannot be a cell
 * (NaN input) or lies beyond the int range is clamped to INT_MIN or
 * INT_MAX.
 */
void	lltoxy(double alat, double alon, int *column, int *row);

/*
 * Chooses the grid exactly as set_pole does: the letter in either case,
 * 'N' for the north grid, 'S' for the south grid.  Returns 1 when the
 * grid was chosen, 0 (state unchanged) for any other letter.
 */
int	select_grid(char letter);

/* The current hemisphere code: 'N', 'S', or '\0' while none is chosen. */
char	current_hemisphere(void);

/*
 * Returns the state to "no grid chosen", as at program start.  For the
 * tests only (each test case starts as a fresh program would); no
 * command reaches it.
 */
void	reset_grid(void);

#ifdef __cplusplus
}
#endif

#endif /* NIVORA_ICE_XY_H */
