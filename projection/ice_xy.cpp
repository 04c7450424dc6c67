/*
 * ice_xy.cpp --
 *
 *	The unit ice_xy: the 25 km grids of nivora's sea-ice maps and the
 *	Tcl commands that expose them.  A map pixel is a grid cell, counted
 *	in columns from the left edge and in rows from the top.  The north
 *	grid has 304 columns and 448 rows, the south grid 316 by 332; both
 *	lie on the polar stereographic plane of the unit locate.  This unit
 *	converts cell centres of a grid to latitude and longitude (xytoll)
 *	and points to the cell of a grid holding them (lltoxy), both given
 *	the grid's record, and implements the commands set_pole, geo_of and
 *	xy_of, whose current grid (the hemisphere state) each interpreter
 *	holds for itself.
 *
 *	Row r's centre lies 25 * (height - r) - Yc km above the pole, so
 *	row 0 of the north grid is centred at 5862.5 km and of the south
 *	grid at 4362.5 km; the maps are made on this layout.
 */

#include "grids.h"
#include "ice_xy.h"
#include "locate.h"

#include <ctype.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

/*
 * The lengths of the conversions, in kilometres, made from a grid's
 * published record (grids.h).  The offsets place cell centres; lltoxy
 * adds the same offsets to a point's plane coordinates, so that a cell
 * centre converts back to its own cell and a point half a cell or less
 * from it to the same cell.  The viewer's grid lies one row north of the
 * published one (its row r shows published row r - 1), which the row
 * offset carries.  For the grids' whole kilometres every one of these is
 * exact.
 */

/* The cell size. */
static constexpr double
cell_km(const GridSpec &grid)
{
    return grid.cell / 1000.0;
}

/* Xc, centre x = 25 * column - Xc: the published left edge, to the first
 * column's centre. */
static constexpr double
column_offset(const GridSpec &grid)
{
    return -grid.left / 1000.0 - cell_km(grid) / 2;
}

/* Yc, centre y = 25 * (height - row) - Yc: the rows below the published
 * top edge, less one row, to centres. */
static constexpr double
row_offset(const GridSpec &grid)
{
    return cell_km(grid) * grid.rows - (grid.top / 1000.0 + cell_km(grid))
	    + cell_km(grid) / 2;
}

static_assert(column_offset(grid_north) == 3837.5
	&& row_offset(grid_north) == 5337.5
	&& column_offset(grid_south) == 3937.5
	&& row_offset(grid_south) == 3937.5, "the grids' cell-centre offsets");

/*
 * What geo_of converts with while its interpreter has no grid chosen: a
 * code of NUL (mapxy's north orientation), no rows, and the south grid's
 * offsets (3937.5 km both).  Its numbers have no geographic meaning (cell
 * (0, 0) gives latitude 41.6 and longitude 270.0); they are two finite
 * numbers, which is all a caller may rely on.
 */

static constexpr GridSpec noGrid =
    {'\0', 0, 0, -3950000.0, -3950000.0, 25000.0, GRID_SOUTH_ROTATION};

static_assert(column_offset(noGrid) == 3937.5
	&& row_offset(noGrid) == 3937.5, "the offsets without a grid");

/*
 * per_cell --
 *
 *	Cells per kilometre, 1/25 rounded once.  Its rounding error (2e-17
 *	of the value) is too small to move a quotient that is exactly a
 *	whole or a half number of cells, so points on cell edges convert as
 *	with a division by 25.
 */

static constexpr double
per_cell(const GridSpec &grid)
{
    return 1.0 / cell_km(grid);
}

/*
 * Size of the stack buffer each result number is formatted into: the
 * numbers are short (a longitude such as 360.0, a latitude such as
 * -90.0, an int), this leaves ample room.
 */

#define NUMBER_SPACE 32

/*
 * The hemisphere state of an interpreter's commands, its association
 * data under GRID_KEY: the current grid, NULL while none is chosen.
 */

#define GRID_KEY "nivora_grid"

typedef struct GridChoice {
    const GridSpec *grid;
} GridChoice;

/*
 * cell_round --
 *
 *	The cell rounding rule: with f the floor of v, f when v - f is below
 *	one half, else f + 1.  Halves go up and negative values follow the
 *	same rule (-0.5 gives 0, -0.7 gives -1, -1.5 gives -1).
 *
 *	It is computed from the truncation i of v, without branches (the
 *	fractions of a run of points are unpredictable): d = v - i is exact
 *	and lies in (-1, 1), and the rule gives i + 1 for d >= 0.5, i - 1 for
 *	d < -0.5 and i otherwise.  Values beyond the int range are clamped
 *	to INT_MIN or INT_MAX (NaN gives INT_MIN).  The result is a long long
 *	so that the caller can take the row flip without overflow.
 */

static inline long long
cell_round(
    double v)
{
    int i;
    double d;

    if (!(fabs(v) < (double) INT_MAX)) {
	return (v > 0.0) ? INT_MAX : INT_MIN;
    }
    i = (int) v;
    d = v - i;
    return (long long) i + (d >= 0.5) - (d < -0.5);
}

/*
 * clamp_int --
 *
 *	Converts a whole number to int, clamping it to the int range (cells
 *	far outside the grid, arguments parsed by strtol).
 */

static inline int
clamp_int(
    long long value)
{
    if (value < INT_MIN) {
	return INT_MIN;
    }
    if (value > INT_MAX) {
	return INT_MAX;
    }
    return (int) value;
}

/*
 * xytoll --
 *
 *	Latitude and longitude of a cell's centre on a grid.  Any column and
 *	row are converted, inside the grid or not.
 */

void
xytoll(
    const GridSpec &grid,
    int column,
    int row,
    double *alat,		/* Receives degrees, negative in the south. */
    double *alon)		/* Receives degrees in [0, 360]. */
{
    double x = cell_km(grid) * column - column_offset(grid);
    double y = cell_km(grid) * ((double) grid.rows - (double) row)
	    - row_offset(grid);

    mapxy(x, y, grid.hemisphere, alat, alon);
}

/*
 * lltoxy --
 *
 *	The cell of a grid that holds a latitude and longitude.  Every point
 *	of a cell's square converts to that cell; a point on a vertical edge
 *	belongs to the column on its right, a point on a horizontal edge to
 *	the row above it.  Points outside the grid give cells outside it,
 *	clamped to the int range.  A point that has no cell (a NaN latitude,
 *	a NaN or infinite longitude) gives INT_MIN for both, a cell outside
 *	every grid.
 */

void
lltoxy(
    const GridSpec &grid,
    double alat,		/* Degrees. */
    double alon,		/* Degrees. */
    int *column,
    int *row)
{
    double x, y, q, p;

    /*
     * The rotated longitude would have one turn taken off above 360; mapll
     * reduces its longitude by whole quarter turns in degrees, exactly, so
     * that turn changes nothing there and is left out (it would only be a
     * branch that a run of points takes at random).
     */
    mapll(alat, alon + grid.rotation, &x, &y);
    q = (x + column_offset(grid)) * per_cell(grid);
    p = (y + row_offset(grid)) * per_cell(grid);
    if (isnan(q) || isnan(p)) {
	*column = INT_MIN;
	*row = INT_MIN;
	return;
    }
    *column = (int) cell_round(q);
    *row = clamp_int((long long) grid.rows - cell_round(p));
}

/*
 * grid_choice --
 *
 *	The hemisphere state of an interpreter, made (no grid chosen) on
 *	first need and freed with the interpreter.
 */

extern "C" {
static Tcl_InterpDeleteProc free_choice;
}

static void
free_choice(
    ClientData clientData,
    Tcl_Interp *interp)
{
    (void) interp;
    ckfree((char *) clientData);
}

static GridChoice *
grid_choice(
    Tcl_Interp *interp)
{
    GridChoice *choice = (GridChoice *) Tcl_GetAssocData(interp, GRID_KEY,
	    NULL);

    if (choice == NULL) {
	choice = (GridChoice *) ckalloc(sizeof(GridChoice));
	choice->grid = NULL;
	Tcl_SetAssocData(interp, GRID_KEY, free_choice, choice);
    }
    return choice;
}

/*
 * select_grid --
 *
 *	Makes the north grid ('N' or 'n') or the south grid ('S' or 's')
 *	the interpreter's current grid.
 *
 * Results:
 *	1 when a grid was chosen; 0 for any other letter, the choice
 *	unchanged.
 */

int
select_grid(
    Tcl_Interp *interp,
    char letter)
{
    const GridSpec *grid;

    switch (toupper((unsigned char) letter)) {
    case 'N':
	grid = &grid_north;
	break;
    case 'S':
	grid = &grid_south;
	break;
    default:
	return 0;
    }
    grid_choice(interp)->grid = grid;
    return 1;
}

const GridSpec *
current_grid(
    Tcl_Interp *interp)
{
    return grid_choice(interp)->grid;
}

/*
 * The command procedures, of Tcl's C-linkage command type.
 */

extern "C" {
static Tcl_CmdProc geo_of_cmd;
static Tcl_CmdProc xy_of_cmd;
static Tcl_CmdProc set_pole_cmd;
}

/*
 * set_pair_result --
 *
 *	Resets the interpreter's result and makes it the two-element list of
 *	the texts first and second, numbers the commands have formatted.
 */

static void
set_pair_result(
    Tcl_Interp *interp,
    const char *first,
    const char *second)
{
    Tcl_Obj *list;

    Tcl_ResetResult(interp);
    list = Tcl_NewListObj(0, NULL);
    Tcl_ListObjAppendElement(interp, list, Tcl_NewStringObj(first, -1));
    Tcl_ListObjAppendElement(interp, list, Tcl_NewStringObj(second, -1));
    Tcl_SetObjResult(interp, list);
}

/*
 * geo_of_cmd --
 *
 *	"geo_of column row": the longitude and latitude of a cell's centre
 *	on the interpreter's current grid, each with one decimal.  The
 *	arguments are parsed by strtol with base 0 (0x hexadecimal, leading
 *	0 octal), stopping at the first character that does not fit; text
 *	without digits gives 0 and values beyond the int range are clamped
 *	to it.  Further arguments are ignored.
 */

static int
geo_of_cmd(
    ClientData clientData,
    Tcl_Interp *interp,
    int argc,
    const char *argv[])
{
    char lonText[NUMBER_SPACE], latText[NUMBER_SPACE];
    const GridSpec *grid;
    double alat, alon;
    int column, row;

    (void) clientData;
    if (argc < 3) {
	Tcl_SetResult(interp, (char *) "geo_of needs arguments x and y",
		TCL_STATIC);
	return TCL_ERROR;
    }
    column = clamp_int(strtol(argv[1], NULL, 0));
    row = clamp_int(strtol(argv[2], NULL, 0));
    grid = current_grid(interp);
    xytoll((grid != NULL) ? *grid : noGrid, column, row, &alat, &alon);

    snprintf(lonText, sizeof(lonText), "%.1lf", alon);
    snprintf(latText, sizeof(latText), "%.1lf", alat);
    set_pair_result(interp, lonText, latText);
    return TCL_OK;
}

/*
 * xy_of_cmd --
 *
 *	"xy_of longitude latitude": the column and row of the cell holding
 *	the point on the interpreter's current grid.  The arguments are
 *	parsed by strtod (malformed text gives 0).  While no grid has been
 *	chosen, the latitude's sign chooses one: below 0 the south grid,
 *	else the north.  Further arguments are ignored.
 */

static int
xy_of_cmd(
    ClientData clientData,
    Tcl_Interp *interp,
    int argc,
    const char *argv[])
{
    char columnText[NUMBER_SPACE], rowText[NUMBER_SPACE];
    double alat, alon;
    int column, row;

    (void) clientData;
    if (argc < 3) {
	/*
	 * "xcoord_of" is the command's old name; the text is kept as it
	 * is, because scripts compare it.
	 */
	Tcl_SetResult(interp,
		(char *) "xcoord_of needs arguments longitude and latitude",
		TCL_STATIC);
	return TCL_ERROR;
    }
    alon = strtod(argv[1], NULL);
    alat = strtod(argv[2], NULL);
    if (current_grid(interp) == NULL) {
	select_grid(interp, (alat < 0.0) ? 'S' : 'N');
    }
    lltoxy(*current_grid(interp), alat, alon, &column, &row);

    snprintf(columnText, sizeof(columnText), "%d", column);
    snprintf(rowText, sizeof(rowText), "%d", row);
    set_pair_result(interp, columnText, rowText);
    return TCL_OK;
}

/*
 * set_pole_cmd --
 *
 *	"set_pole letter": chooses the north grid for N and the south grid
 *	for S, in either case; only the argument's first character counts
 *	("north" and "Sud" are accepted).  The result is empty.  Any other
 *	letter, or an empty argument, is an error and leaves the grid as it
 *	was.
 */

static int
set_pole_cmd(
    ClientData clientData,
    Tcl_Interp *interp,
    int argc,
    const char *argv[])
{
    (void) clientData;
    if (argc < 2) {
	/*
	 * The blank inside "set_ pole" and the trailing blank are part of
	 * the text, kept as they are because scripts compare it.
	 */
	Tcl_SetResult(interp, (char *) "set_ pole needs argument N or S ",
		TCL_STATIC);
	return TCL_ERROR;
    }
    if (!select_grid(interp, argv[1][0])) {
	Tcl_SetResult(interp,
		(char *) "set_pole argument must be either N or S",
		TCL_STATIC);
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 * ice_xy_create_commands --
 *
 *	Registers geo_of, xy_of and set_pole, in that order, as string
 *	commands without client data or delete procedure.  Shared by the
 *	program's application hook and the loadable extension.  The
 *	commands find their current grid in the interpreter's association
 *	data, which holds no grid until one is chosen.
 */

extern "C" int
ice_xy_create_commands(
    Tcl_Interp *interp)
{
    Tcl_CreateCommand(interp, "geo_of", geo_of_cmd, NULL, NULL);
    Tcl_CreateCommand(interp, "xy_of", xy_of_cmd, NULL, NULL);
    Tcl_CreateCommand(interp, "set_pole", set_pole_cmd, NULL, NULL);
    return TCL_OK;
}
