/*
 * ice_xy.cpp --
 *
 *	The unit ice_xy: the 25 km grids of nivora's sea-ice maps and the
 *	Tcl commands that expose them.  A map pixel is a grid cell, counted
 *	in columns from the left edge and in rows from the top.  The north
 *	grid has 304 columns and 448 rows, the south grid 316 by 332; both
 *	lie on the polar stereographic plane of the unit locate.  This unit
 *	holds which grid is current (the hemisphere state), converts cell
 *	centres to latitude and longitude (xytoll) and points to the cell
 *	holding them (lltoxy), and implements the commands set_pole, geo_of
 *	and xy_of.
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
 * The constants of one grid, all lengths in kilometres, made from the
 * published grids (grids.h).  The offsets place cell centres; lltoxy
 * adds the same offsets to a point's plane coordinates, so that a cell
 * centre converts back to its own cell and a point half a cell or less
 * from it to the same cell.  The viewer's grid lies one row north of the
 * published one (its row r shows published row r - 1), which the row
 * offset carries.  Only the rows enter the conversions (the row flip),
 * so only they are kept.
 */

typedef struct GridConstants {
    char code;			/* Hemisphere code stored on choosing it. */
    unsigned int height;	/* Rows. */
    double columnOffset;	/* Xc: centre x = 25 * column - Xc. */
    double rowOffset;		/* Yc: centre y = 25 * (height - row) - Yc. */
    double rotation;		/* Added to the longitude before mapll. */
} GridConstants;

static constexpr double CELL_SIZE = GRID_CELL_KM;

/* Xc: the published left edge, to the first column's centre. */
static constexpr double
ColumnOffset(const GridSpec &grid)
{
    return -grid.left / 1000.0 - CELL_SIZE / 2;
}

/* Yc: the rows below the published top edge, less one row, to centres. */
static constexpr double
RowOffset(const GridSpec &grid)
{
    return CELL_SIZE * grid.rows - (grid.top / 1000.0 + CELL_SIZE)
	    + CELL_SIZE / 2;
}

static constexpr GridConstants northGrid = {
    grid_north.hemisphere,	/* code */
    (unsigned int) grid_north.rows, /* height */
    ColumnOffset(grid_north),	/* columnOffset: 3837.5 */
    RowOffset(grid_north),	/* rowOffset: 5337.5 */
    45.0,			/* rotation */
};

static constexpr GridConstants southGrid = {
    grid_south.hemisphere,	/* code */
    (unsigned int) grid_south.rows, /* height */
    ColumnOffset(grid_south),	/* columnOffset: 3937.5 */
    RowOffset(grid_south),	/* rowOffset: 3937.5 */
    180.0,			/* rotation */
};

static_assert(northGrid.columnOffset == 3837.5
	&& northGrid.rowOffset == 5337.5 && southGrid.columnOffset == 3937.5
	&& southGrid.rowOffset == 3937.5, "the grids' cell-centre offsets");

/*
 * Cells per kilometre, 1/25 rounded once.  Its rounding error (2e-17 of
 * the value) is too small to move a quotient that is exactly a whole or
 * a half number of cells, so points on cell edges convert as with a
 * division by 25.
 */

static const double PER_CELL = 1.0 / CELL_SIZE;

/*
 * Size of the stack buffer each result number is formatted into: the
 * numbers are short (a longitude such as 360.0, a latitude such as
 * -90.0, an int), this leaves ample room.
 */

#define NUMBER_SPACE 32

/*
 * The hemisphere state: the current grid's code ('N', 'S', or NUL while
 * none is chosen) and its number of rows (0 while none is chosen).
 */

static char hemisphere = '\0';
static unsigned int g_height = 0;

/*
 * constants_of --
 *
 *	The constants of a hemisphere code: 'N' selects the north grid,
 *	every other code, NUL included, the south grid.
 */

static const GridConstants *
constants_of(
    char code)
{
    return (code == 'N') ? &northGrid : &southGrid;
}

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
 *	Latitude and longitude of a cell's centre on the current grid.  Any
 *	column and row are converted, inside the grid or not.
 *
 *	Before a grid is chosen the code is NUL and the height 0: the south
 *	offsets, a row flip against 0 and the north orientation of mapxy
 *	then give two finite numbers without geographic meaning (cell (0, 0)
 *	gives latitude 41.6 and longitude 270.0, for example).
 */

extern "C" void
xytoll(
    int column,
    int row,
    double *alat,		/* Receives degrees, negative in the south. */
    double *alon)		/* Receives degrees in [0, 360]. */
{
    const GridConstants *grid = constants_of(hemisphere);
    double x = CELL_SIZE * column - grid->columnOffset;
    double y = CELL_SIZE * ((double) g_height - (double) row)
	    - grid->rowOffset;

    mapxy(x, y, hemisphere, alat, alon);
}

/*
 * lltoxy --
 *
 *	The cell of the current grid that holds a latitude and longitude.
 *	Every point of a cell's square converts to that cell; a point on a
 *	vertical edge belongs to the column on its right, a point on a
 *	horizontal edge to the row above it.  Points outside the grid give
 *	cells outside it, clamped to the int range.  A point that has no
 *	cell (a NaN latitude, a NaN or infinite longitude) gives INT_MIN for
 *	both, a cell outside every grid.
 */

extern "C" void
lltoxy(
    double alat,		/* Degrees. */
    double alon,		/* Degrees. */
    int *column,
    int *row)
{
    const GridConstants *grid = constants_of(hemisphere);
    double x, y, q, p;

    /*
     * The rotated longitude would have one turn taken off above 360; mapll
     * reduces its longitude by whole quarter turns in degrees, exactly, so
     * that turn changes nothing there and is left out (it would only be a
     * branch that a run of points takes at random).
     */
    mapll(alat, alon + grid->rotation, &x, &y);
    q = (x + grid->columnOffset) * PER_CELL;
    p = (y + grid->rowOffset) * PER_CELL;
    if (isnan(q) || isnan(p)) {
	*column = INT_MIN;
	*row = INT_MIN;
	return;
    }
    *column = (int) cell_round(q);
    *row = clamp_int((long long) g_height - cell_round(p));
}

/*
 * select_grid --
 *
 *	Makes the north grid ('N' or 'n') or the south grid ('S' or 's')
 *	current, storing its code and height.
 *
 * Results:
 *	1 when a grid was chosen; 0 for any other letter, the state
 *	unchanged.
 */

extern "C" int
select_grid(
    char letter)
{
    const GridConstants *grid;

    switch (toupper((unsigned char) letter)) {
    case 'N':
	grid = &northGrid;
	break;
    case 'S':
	grid = &southGrid;
	break;
    default:
	return 0;
    }
    g_height = grid->height;
    hemisphere = grid->code;
    return 1;
}

extern "C" char
current_hemisphere(void)
{
    return hemisphere;
}

extern "C" void
reset_grid(void)
{
    hemisphere = '\0';
    g_height = 0;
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
 *	on the current grid, each with one decimal.  The arguments are
 *	parsed by strtol with base 0 (0x hexadecimal, leading 0 octal),
 *	stopping at the first character that does not fit; text without
 *	digits gives 0 and values beyond the int range are clamped to it.
 *	Further arguments are ignored.
 */

static int
geo_of_cmd(
    ClientData clientData,
    Tcl_Interp *interp,
    int argc,
    const char *argv[])
{
    char lonText[NUMBER_SPACE], latText[NUMBER_SPACE];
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
    xytoll(column, row, &alat, &alon);

    snprintf(lonText, sizeof(lonText), "%.1lf", alon);
    snprintf(latText, sizeof(latText), "%.1lf", alat);
    set_pair_result(interp, lonText, latText);
    return TCL_OK;
}

/*
 * xy_of_cmd --
 *
 *	"xy_of longitude latitude": the column and row of the cell holding
 *	the point on the current grid.  The arguments are parsed by strtod
 *	(malformed text gives 0).  While no grid has been chosen, the
 *	latitude's sign chooses one: below 0 the south grid, else the north.
 *	Further arguments are ignored.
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
    if (hemisphere == '\0') {
	select_grid((alat < 0.0) ? 'S' : 'N');
    }
    lltoxy(alat, alon, &column, &row);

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
    if (!select_grid(argv[1][0])) {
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
 *	program's application hook and the loadable extension.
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
