/*
 * spine_app.cpp --
 *
 *	Application hook and main of the frame's test build.  The hook's
 *	result, its message and a script it evaluates first are chosen by
 *	the test through the environment, so that every way a hook can end
 *	is tried on the real start-up order.  It also adds the command
 *	"test_evalf SCRIPT", which evaluates SCRIPT through Et_EvalF.
 */

#include "appinit.h"

#include <stdlib.h>

/*
 * TestEvalFCmd --
 *
 *	"test_evalf script": formats script with "%s" and evaluates it with
 *	Et_EvalF, so that scripts can exercise the evaluation trace.
 */

extern "C" int
TestEvalFCmd(
    ClientData clientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    (void) clientData;
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "script");
	return TCL_ERROR;
    }
    return Et_EvalF(interp, "%s", Tcl_GetString(objv[1]));
}

/*
 * Et_AppInit --
 *
 *	Evaluates $NIVORA_SPINE_HOOK_SCRIPT if set, leaves
 *	$NIVORA_SPINE_HOOK_MESSAGE as the result if set (else the script's
 *	result, or none), and returns the number in
 *	$NIVORA_SPINE_HOOK_RESULT (TCL_OK without it).
 */

extern "C" int
Et_AppInit(
    Tcl_Interp *interp)
{
    const char *script = getenv("NIVORA_SPINE_HOOK_SCRIPT");
    const char *message = getenv("NIVORA_SPINE_HOOK_MESSAGE");
    const char *result = getenv("NIVORA_SPINE_HOOK_RESULT");

    Tcl_CreateObjCommand(interp, "test_evalf", TestEvalFCmd, NULL, NULL);
    if (script != NULL) {
	Tcl_Eval(interp, script);
    } else {
	Tcl_ResetResult(interp);
    }
    if (message != NULL) {
	Tcl_SetResult(interp, (char *) message, TCL_VOLATILE);
    }
    return result != NULL ? atoi(result) : TCL_OK;
}

int
main(
    int argc,
    char **argv)
{
    return Et_Init(argc, argv, Et_AppInit);
}
