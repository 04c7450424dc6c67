/*
 * startup.cpp --
 *
 *	The program's spine: process entry into the frame, creation of the
 *	one Tcl interpreter, the fixed order of start-up steps (built-in file
 *	set, library variables, Tcl and Tk initialisation, the application
 *	hook, the main script), the report of a failed start-up through the
 *	script procedure Et_Bgerror, and the endless wait for events.
 */

#include "appinit.h"
#include "fileset.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/*
 * windows.h comes before tk.h: the Xlib header that tk.h includes defines
 * macros (Status among them) that are field names in the Windows headers.
 */

#ifdef _WIN32
#include <windows.h>
#endif
#include <tk.h>

/* Fixed scripts of the frame, generated from scripts/ at build time. */
extern "C" const char zBgerror[];	/* defines Et_Bgerror */
extern "C" const char zWaitForever[];	/* the wait for events */
extern "C" const char zEtConsole[];	/* the console script */

/* Library directories of this program, generated per program. */
extern "C" const char Et_TclLibraryDir[];
extern "C" const char Et_TkLibraryDir[];

Tcl_Interp *Et_Interp = NULL;
int Et_EvalTrace = 0;

/*
 * The version the frame sets in the script variable et_version: the
 * project's version, which the build gives (CMake's project version).
 */

#ifndef NIVORA_VERSION
#error "NIVORA_VERSION, the project's version, comes from the build"
#endif
extern "C" const char Et_Version[] = NIVORA_VERSION;

/* The main script, looked up in the built-in file set first. */
static const char mainScript[] = "nivora.tcl";

#ifdef _WIN32
/*
 *----------------------------------------------------------------------
 *
 * Et_MessageBoxCmd --
 *
 *	The Tcl command "Et_MessageBox ?caption? ?message?": a modal message
 *	box with the error icon and one OK button.  Further arguments are
 *	ignored.  The texts go to MessageBoxA in the system encoding, the
 *	one its narrow strings are read in, so that letters beyond ASCII
 *	show as themselves.
 *
 * Results:
 *	TCL_OK with an empty result, once the user has closed the box.
 *
 *----------------------------------------------------------------------
 */

extern "C" int
Et_MessageBoxCmd(
    ClientData clientData,
    Tcl_Interp *interp,
    int argc,
    const char **argv)
{
    const char *caption = argc >= 2 ? argv[1] : "Message...";
    const char *message = argc >= 3 ? argv[2] : "(Empty Message)";
    Tcl_DString nativeCaption, nativeMessage;

    (void) clientData;
    Tcl_UtfToExternalDString(NULL, caption, -1, &nativeCaption);
    Tcl_UtfToExternalDString(NULL, message, -1, &nativeMessage);
    MessageBoxA(NULL, Tcl_DStringValue(&nativeMessage),
	    Tcl_DStringValue(&nativeCaption), MB_ICONERROR);
    Tcl_DStringFree(&nativeCaption);
    Tcl_DStringFree(&nativeMessage);
    Tcl_ResetResult(interp);
    return TCL_OK;
}
#endif

/*
 *----------------------------------------------------------------------
 *
 * EtIgnoredExitCmd --
 *
 *	The "exit" command while the process is already exiting: does
 *	nothing, so that the first status stands and the finalisation that
 *	flushes and closes the channels runs to its end.
 *
 *----------------------------------------------------------------------
 */

extern "C" int
EtIgnoredExitCmd(
    ClientData clientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    (void) clientData;
    (void) interp;
    (void) objc;
    (void) objv;
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * EtExitProc --
 *
 *	The process's exit procedure.  Tk destroys the main window while
 *	Tcl finalises, which fires the wait script's <Destroy> binding (and
 *	any other binding a script made) and with it a second "exit".  That
 *	exit must neither replace the status the script asked for nor end
 *	the process before Tcl has flushed and closed its channels, which it
 *	does after the exit handlers.  So the first exit replaces the
 *	interpreter's "exit" by one that does nothing, then finalises Tcl
 *	and ends the process with its status.  An exit from C during the
 *	finalisation still ends it with the first status.
 *
 *----------------------------------------------------------------------
 */

static int exiting = 0;		/* An exit has begun. */
static int exitStatus = 0;	/* The status of the first exit. */

extern "C" void
EtExitProc(
    ClientData clientData)	/* The status, as Tcl passes it. */
{
    int status = (int) (intptr_t) clientData;

    if (exiting) {
	exit(exitStatus);
    }
    exiting = 1;
    exitStatus = status;
    if (Et_Interp != NULL) {
	Tcl_CreateObjCommand(Et_Interp, "exit", EtIgnoredExitCmd, NULL, NULL);
    }
    Tcl_Finalize();
    exit(status);
}

/*
 *----------------------------------------------------------------------
 *
 * PutLibraryEnv --
 *
 *	Puts "name=value" into the process environment.  The string is
 *	allocated once and handed to the C library, which keeps it.
 *
 *----------------------------------------------------------------------
 */

static void
PutLibraryEnv(
    const char *name,
    const char *value)
{
    size_t length = strlen(name) + strlen(value) + 2;
    char *entry = (char *) malloc(length);

    if (entry == NULL) {
	return;
    }
    snprintf(entry, length, "%s=%s", name, value);
#ifdef _WIN32
    _putenv(entry);
#else
    putenv(entry);
#endif
}

/*
 *----------------------------------------------------------------------
 *
 * ReportFailure --
 *
 *	Hands the message of a failed start-up step, the interpreter's
 *	result, to Et_Bgerror as one word.  It goes as a Tcl object rather
 *	than through "%q" quoting, which escapes the bytes of UTF-8 text one
 *	by one and would turn every non-ASCII character into several.  When
 *	Et_Bgerror cannot be called (a step before its definition failed),
 *	the message goes to standard error and the process ends with status
 *	1, as Et_Bgerror itself would end it.
 *
 *----------------------------------------------------------------------
 */

static void
ReportFailure(
    Tcl_Interp *interp)
{
    Tcl_Obj *objv[2];

    /*
     * A step that failed by returning TCL_ERROR with a message, rather
     * than through an evaluation, leaves no error information of its own,
     * and the errorInfo that Et_Bgerror reports might be an older one
     * caught long ago: adding a line starts this failure's own.
     */

    Tcl_AddErrorInfo(interp, "\n    (during the start-up)");
    objv[0] = Tcl_NewStringObj("Et_Bgerror", -1);
    objv[1] = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(objv[0]);
    Tcl_IncrRefCount(objv[1]);
    if (Tcl_FindCommand(interp, "Et_Bgerror", NULL, TCL_GLOBAL_ONLY)
	    == NULL) {
	fprintf(stderr, "%s\n", Tcl_GetString(objv[1]));
	Tcl_Exit(1);
    }

    /* Et_Bgerror makes its own report; its result says nothing more. */
    Tcl_EvalObjv(interp, 2, objv, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(objv[0]);
    Tcl_DecrRefCount(objv[1]);
}

/*
 *----------------------------------------------------------------------
 *
 * Et_DoInit --
 *
 *	Everything between a fresh interpreter and a running application,
 *	in a fixed order.  The steps of the built-in file set come first, so
 *	that the Tcl and Tk start-up finds its library scripts in memory.
 *
 * Results:
 *	0 when the main script was sourced without error; 1 after a failed
 *	step, which has been reported through Et_Bgerror.
 *
 *----------------------------------------------------------------------
 */

static int
Et_DoInit(
    Tcl_Interp *interp,
    Et_AppInitProc *appInit)	/* The application hook. */
{
    /*
     * The built-in file set (hooks, name table, its command, the source
     * replacement) comes first, so that the Tcl and Tk start-up finds its
     * library scripts in memory.
     */

    if (Et_FileSetInit(interp) != TCL_OK) {
	goto failure;
    }

    /*
     * The library directories, as script variables and in env.  Setting a
     * plain global of a fresh interpreter, which has no traces on these
     * names, cannot fail, so the results are not looked at.
     */

    Et_Interp = interp;
    Tcl_SetVar(interp, "tcl_library", Et_TclLibraryDir, TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "tcl_libPath", Et_TclLibraryDir, TCL_GLOBAL_ONLY);
    Tcl_SetVar2(interp, "env", "TCL_LIBRARY", Et_TclLibraryDir,
	    TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "tk_library", Et_TkLibraryDir, TCL_GLOBAL_ONLY);
    Tcl_SetVar2(interp, "env", "TK_LIBRARY", Et_TkLibraryDir,
	    TCL_GLOBAL_ONLY);

    /*
     * The reporter of a failed start-up, defined before the first step
     * that can fail; on Windows the message box it reports through.
     */

#ifdef _WIN32
    Tcl_CreateCommand(interp, "Et_MessageBox", Et_MessageBoxCmd,
	    NULL, NULL);
#endif
    if (Tcl_Eval(interp, zBgerror) != TCL_OK) {
	goto failure;
    }

    /*
     * Tcl and Tk, each followed by the index of its library scripts.  An
     * index that cannot be read is not a failure: the library's own
     * auto-loader reads the indexes on its path when a procedure is first
     * called, so sourcing them here only saves that search.
     */

    if (Tcl_Init(interp) == TCL_ERROR) {
	goto failure;
    }
    Et_GlobalEvalF(interp,
	    "set dir $tcl_library;source $dir/tclIndex;unset dir");
    if (Et_BatchScript == NULL) {
	if (Tk_Init(interp) == TCL_ERROR) {
	    goto failure;
	}
	Tcl_StaticPackage(interp, "Tk", Tk_Init, NULL);
	Et_GlobalEvalF(interp,
		"set dir $tk_library;source $dir/tclIndex;unset dir");
    }

    /*
     * The trace switch, linked only now so that the index evaluations
     * above are never traced, and the frame's version.
     */

    if (Tcl_LinkVar(interp, "Et_EvalTrace", (char *) &Et_EvalTrace,
	    TCL_LINK_BOOLEAN) != TCL_OK) {
	goto failure;
    }
    Tcl_SetVar(interp, "et_version", Et_Version, TCL_GLOBAL_ONLY);

    /*
     * The application: its commands (only TCL_ERROR counts as failure),
     * the console script, which the main script may source, and the main
     * script.  A console that cannot be added for want of memory is
     * silently missing, as every built-in addition is.
     */

    if (appInit(interp) == TCL_ERROR) {
	goto failure;
    }
    Et_NewBuiltinFile("builtin:/console.tcl",
	    (char *) zEtConsole, (int) strlen(zEtConsole) + 1);
    if (Et_BatchScript != NULL) {
	/* A run without a display: the script, then the end. */
	if (Et_EvalF(interp, "source \"%q\"", Et_BatchScript) != TCL_OK) {
	    const char *info = Tcl_GetVar(interp, "errorInfo", TCL_GLOBAL_ONLY);
	    fprintf(stderr, "nivora: %s\n", info ? info
		    : Tcl_GetStringResult(interp));
	    Tcl_Exit(1);
	}
	Tcl_Exit(0);
    }
    if (Et_EvalF(interp, "source \"%q\"", mainScript) == TCL_OK) {
	return 0;
    }

  failure:
    ReportFailure(interp);
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_Local_Init --
 *
 *	Creates and prepares the interpreter, runs the start-up steps and
 *	then waits for events.
 *
 * Results:
 *	1, the exit status of a failed start-up: returns only when the Tcl
 *	library is not of the version the program was built against (the
 *	interpreter is then deleted) or when the wait could not run.
 *
 *----------------------------------------------------------------------
 */

static int
Et_Local_Init(
    int argc,
    char **argv,
    Et_AppInitProc *appInit)	/* The application hook. */
{
    Tcl_Interp *interp;
    char required[32];
    char count[16];
    char *args;

    Tcl_FindExecutable(argv[0]);
    Tcl_SetExitProc(EtExitProc);
    interp = Tcl_CreateInterp();

    /*
     * Accept any patch level of the major.minor version of the headers
     * and nothing newer: 8.6 reads an exact "8.6" as the whole patch
     * level, and a plain minimum would accept 8.7.
     */

    snprintf(required, sizeof(required), "%d.%d-%d.%d", TCL_MAJOR_VERSION,
	    TCL_MINOR_VERSION, TCL_MAJOR_VERSION, TCL_MINOR_VERSION + 1);
    if (Tcl_PkgRequire(interp, "Tcl", required, 0) == NULL) {
	const char *have = Tcl_GetVar(interp, "tcl_version", TCL_GLOBAL_ONLY);

	/*
	 * Nothing of the start-up has run yet (Et_Bgerror included), so the
	 * mismatch goes straight to standard error.
	 */

	fprintf(stderr, "Tcl header version (%s) does not match"
		"  Tcl library (%s)\n", TCL_VERSION, have ? have : "?");
	Tcl_DeleteInterp(interp);
	return 1;
    }

    args = Tcl_Merge(argc - 1, (const char *const *) argv + 1);
    Tcl_SetVar(interp, "argv", args, TCL_GLOBAL_ONLY);
    Tcl_Free(args);
    snprintf(count, sizeof(count), "%d", argc - 1);
    Tcl_SetVar(interp, "argc", count, TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "argv0", argv[0], TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "tcl_interactive", "0", TCL_GLOBAL_ONLY);

    Et_DoInit(interp, appInit);

    /*
     * The wait ends the process from within; it returns only when it
     * could not run, as when Tk was never initialised, which is a failed
     * start-up.
     */

    Tcl_Eval(interp, zWaitForever);
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_Init --
 *
 *	The frame's public entry: puts the library directories into the
 *	environment before the interpreter exists, so that the libraries'
 *	own start-up sees the same directories as the interpreter variables
 *	set later, gives libX11 a compose cache (compose.cpp), and runs the
 *	program.
 *
 * Results:
 *	The exit status for main when the program ends by returning: 1,
 *	since that happens only after a failed start-up.
 *
 *----------------------------------------------------------------------
 */

int
Et_Init(
    int argc,
    char **argv,
    Et_AppInitProc *appInit)	/* The application hook, as Tk_MainEx
				 * takes it. */
{
    PutLibraryEnv("TCL_LIBRARY", Et_TclLibraryDir);
    PutLibraryEnv("TK_LIBRARY", Et_TkLibraryDir);
    Et_ComposeCache();
    return Et_Local_Init(argc, argv, appInit);
}
