/*
 * facts.cpp --
 *
 *	The command nivora_facts, which gives the viewer's scripts the facts
 *	they would otherwise copy: the two grids as published
 *	(projection/grids.h) and the colours of the map's classes
 *	(imaging/colours.h).  It returns a dictionary:
 *
 *	    grids	N and S, each columns, rows, left and top (the
 *			upper-left corner of the upper-left cell) and cell
 *			(its size), in whole km
 *	    classes	the word of each class of cells without a value and
 *			its colour, #rrggbb, in the order of every key
 *
 *	The application hook registers it in every build of the program,
 *	the Windows one included, which has no archive: the viewer reads
 *	these facts at start-up with or without real data.
 */

#include "colours.h"
#include "grids.h"
#include "facts.h"

#include <cstdio>

/* Every grid figure is a whole number of km. */
static_assert((long long) grid_north.left % 1000 == 0
	&& (long long) grid_north.top % 1000 == 0
	&& (long long) grid_north.cell % 1000 == 0
	&& (long long) grid_south.left % 1000 == 0
	&& (long long) grid_south.top % 1000 == 0
	&& (long long) grid_south.cell % 1000 == 0,
	"the grids are given in whole km");

static void
put_int(Tcl_Obj *dict, const char *key, long long value)
{
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj(key, -1),
	    Tcl_NewWideIntObj((Tcl_WideInt) value));
}

/* The dictionary of one grid. */
static Tcl_Obj *
grid_dict(const GridSpec &grid)
{
    Tcl_Obj *dict = Tcl_NewDictObj();

    put_int(dict, "columns", grid.columns);
    put_int(dict, "rows", grid.rows);
    put_int(dict, "left", (long long) grid.left / 1000);
    put_int(dict, "top", (long long) grid.top / 1000);
    put_int(dict, "cell", (long long) grid.cell / 1000);
    return dict;
}

/*
 * facts_cmd --
 *
 *	"nivora_facts": the dictionary above.
 */

extern "C" int
facts_cmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    (void) clientData;
    if (objc != 1) {
	Tcl_WrongNumArgs(interp, 1, objv, NULL);
	return TCL_ERROR;
    }
    Tcl_Obj *grids = Tcl_NewDictObj();
    for (const GridSpec *grid : {&grid_north, &grid_south}) {
	char letter[2] = {grid->hemisphere, '\0'};
	Tcl_DictObjPut(NULL, grids, Tcl_NewStringObj(letter, -1),
		grid_dict(*grid));
    }
    Tcl_Obj *classes = Tcl_NewDictObj();
    for (const MapClass &c : MAP_CLASSES) {
	char colour[8];
	std::snprintf(colour, sizeof colour, "#%02x%02x%02x", c.colour.red,
		c.colour.green, c.colour.blue);
	Tcl_DictObjPut(NULL, classes, Tcl_NewStringObj(c.word, -1),
		Tcl_NewStringObj(colour, -1));
    }
    Tcl_Obj *dict = Tcl_NewDictObj();
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("grids", -1), grids);
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("classes", -1), classes);
    Tcl_SetObjResult(interp, dict);
    return TCL_OK;
}

void
facts_create_commands(Tcl_Interp *interp)
{
    Tcl_CreateObjCommand(interp, "nivora_facts", facts_cmd, NULL, NULL);
}
