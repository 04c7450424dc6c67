/*
 * fuzz_projection.cpp --
 *
 *	libFuzzer target of the projection commands geo_of, xy_of and
 *	set_pole.  Each input is a sequence of calls in one interpreter, each
 *	with zero to three arguments: arbitrary bytes (every byte one
 *	character), or numbers written as integers, hexadecimal, or doubles
 *	of any bit pattern (nan, inf and the extremes included).  Each input
 *	has an interpreter of its own, whose grid starts unchosen.  Besides
 *	the sanitizers' checks:
 *
 *	- a command fails exactly when it has too few arguments, or, for
 *	  set_pole, when the argument's first character is not N or S in
 *	  either case, and then with its own message;
 *	- geo_of gives two finite numbers with one decimal each, a
 *	  longitude in [0, 360] and a latitude in [-90, 90]; xy_of gives two
 *	  integers; set_pole gives an empty result;
 *	- the chosen grid follows set_pole, and xy_of's choice by the sign
 *	  of its latitude while none is chosen.
 *
 *	A failed check aborts, which libFuzzer reports with the input.
 */

#include "ice_xy.h"
#include "fuzz_input.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

static Tcl_Interp *interp;

static const char *const commandNames[] = {"geo_of", "xy_of", "set_pole"};

[[noreturn]] static void
Fail(
    Tcl_Obj *const objv[],
    int objc,
    const char *what)
{
    fprintf(stderr, "projection command check failed: %s\n  command:", what);
    for (int i = 0; i < objc; i++) {
	fprintf(stderr, " {%s}", Tcl_GetString(objv[i]));
    }
    fprintf(stderr, "\n  result: %s\n", Tcl_GetString(Tcl_GetObjResult(interp)));
    abort();
}

/*
 *----------------------------------------------------------------------
 *
 * DecodeArgument --
 *
 *	One argument as a Tcl object: raw bytes (read as ISO 8859-1, so
 *	that NUL and bytes above 127 become characters), an integer, a
 *	hexadecimal or octal number, a double of any bit pattern, or a
 *	number with a tail of raw bytes.
 *
 *----------------------------------------------------------------------
 */

static Tcl_Obj *
DecodeArgument(
    FuzzInput *in)
{
    std::string raw;
    char number[64];

    switch (FuzzBelow(in, 5)) {
    case 0:
	raw = FuzzString(in, 40);
	break;
    case 1:
	snprintf(number, sizeof(number), "%d", (int) FuzzU32(in));
	raw = number;
	break;
    case 2:
	snprintf(number, sizeof(number), FuzzByte(in) % 2 ? "0x%x" : "0%o",
		FuzzU32(in));
	raw = number;
	break;
    case 3:
	snprintf(number, sizeof(number), "%.17g", FuzzDouble(in));
	raw = number;
	break;
    default:
	snprintf(number, sizeof(number), "%.*f", (int) FuzzBelow(in, 4),
		(double) (int16_t) FuzzBelow(in, 65536) / 16.0);
	raw = number + FuzzString(in, 8);
	break;
    }

    /* Each byte one character: ISO 8859-1 to Tcl's UTF-8. */
    Tcl_Obj *obj = Tcl_NewObj();
    for (unsigned char b : raw) {
	Tcl_UniChar ch = b;

	Tcl_AppendUnicodeToObj(obj, &ch, 1);
    }
    return obj;
}

/*
 * Checks that a result element is a finite number written with exactly
 * one decimal, and gives its value.
 */

static bool
OneDecimal(
    Tcl_Obj *element,
    double *value)
{
    const char *text = Tcl_GetString(element);
    const char *point = strchr(text, '.');

    if (point == NULL || strlen(point) != 2 || !isdigit((unsigned char) point[1])
	    || Tcl_GetDoubleFromObj(NULL, element, value) != TCL_OK) {
	return false;
    }
    return isfinite(*value);
}

/*
 *----------------------------------------------------------------------
 *
 * CheckCall --
 *
 *	Runs one command and checks its outcome against the rules above;
 *	updates the expected grid.
 *
 *----------------------------------------------------------------------
 */

static void
CheckCall(
    int command,
    int objc,
    Tcl_Obj *const objv[],
    char *grid)			/* In/out: the expected hemisphere code. */
{
    int code = Tcl_EvalObjv(interp, objc, objv, 0);
    Tcl_Obj *result = Tcl_GetObjResult(interp);
    const char *message = Tcl_GetString(result);
    Tcl_Obj **elements;
    int count;

    switch (command) {
    case 0: {			/* geo_of */
	double lon, lat;

	if (objc < 3) {
	    if (code != TCL_ERROR
		    || strcmp(message, "geo_of needs arguments x and y") != 0) {
		Fail(objv, objc, "geo_of without two arguments");
	    }
	    break;
	}
	if (code != TCL_OK
		|| Tcl_ListObjGetElements(NULL, result, &count, &elements) != TCL_OK
		|| count != 2 || !OneDecimal(elements[0], &lon)
		|| !OneDecimal(elements[1], &lat)) {
	    Fail(objv, objc, "geo_of did not give two numbers of one decimal");
	}
	if (lon < 0.0 || lon > 360.0 || lat < -90.0 || lat > 90.0) {
	    Fail(objv, objc, "geo_of gave a point off the globe");
	}
	break;
    }
    case 1: {			/* xy_of */
	int column, row;

	if (objc < 3) {
	    if (code != TCL_ERROR || strcmp(message,
		    "xcoord_of needs arguments longitude and latitude") != 0) {
		Fail(objv, objc, "xy_of without two arguments");
	    }
	    break;
	}
	if (code != TCL_OK
		|| Tcl_ListObjGetElements(NULL, result, &count, &elements) != TCL_OK
		|| count != 2
		|| Tcl_GetIntFromObj(NULL, elements[0], &column) != TCL_OK
		|| Tcl_GetIntFromObj(NULL, elements[1], &row) != TCL_OK) {
	    Fail(objv, objc, "xy_of did not give two integers");
	}
	if (*grid == '\0') {
	    *grid = strtod(Tcl_GetString(objv[2]), NULL) < 0.0 ? 'S' : 'N';
	}
	break;
    }
    default: {			/* set_pole */
	int letter;

	if (objc < 2) {
	    if (code != TCL_ERROR
		    || strcmp(message, "set_ pole needs argument N or S ") != 0) {
		Fail(objv, objc, "set_pole without an argument");
	    }
	    break;
	}
	letter = toupper((unsigned char) Tcl_GetString(objv[1])[0]);
	if (letter != 'N' && letter != 'S') {
	    if (code != TCL_ERROR || strcmp(message,
		    "set_pole argument must be either N or S") != 0) {
		Fail(objv, objc, "set_pole with another letter");
	    }
	    break;
	}
	if (code != TCL_OK || *message != '\0') {
	    Fail(objv, objc, "set_pole with N or S");
	}
	*grid = (char) letter;
	break;
    }
    }
    const GridSpec *chosen = current_grid(interp);
    if ((chosen != NULL ? chosen->hemisphere : '\0') != *grid) {
	Fail(objv, objc, "the grid chosen is not the one expected");
    }
}

extern "C" int
LLVMFuzzerInitialize(
    int *argc,
    char ***argv)
{
    (void) argc;
    Tcl_FindExecutable((*argv)[0]);
    return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(
    const uint8_t *data,
    size_t size)
{
    FuzzInput in = {data, size, 0};
    char grid = '\0';

    interp = Tcl_CreateInterp();
    ice_xy_create_commands(interp);
    for (int calls = 0; calls < 32 && !FuzzDone(&in); calls++) {
	unsigned choice = FuzzByte(&in);
	int command = (int) (choice % 3);
	int objc = 1 + (int) ((choice / 3) % 4);
	Tcl_Obj *objv[4];

	objv[0] = Tcl_NewStringObj(commandNames[command], -1);
	for (int i = 1; i < objc; i++) {
	    objv[i] = DecodeArgument(&in);
	}
	for (int i = 0; i < objc; i++) {
	    Tcl_IncrRefCount(objv[i]);
	}
	CheckCall(command, objc, objv, &grid);
	for (int i = 0; i < objc; i++) {
	    Tcl_DecrRefCount(objv[i]);
	}
    }
    Tcl_DeleteInterp(interp);
    interp = NULL;
    return 0;
}
