/*
 * appinit.h --
 *
 *	Public interface of nivora's application frame: the start-up entry,
 *	the format engine and its front-ends, and the built-in file set.
 *	An application supplies its hook, which registers its commands, and
 *	a main that hands the command line and the hook to Et_Init;
 *	everything else here is provided by the frame.
 */

#ifndef NIVORA_APPINIT_H
#define NIVORA_APPINIT_H

#include <stdarg.h>
#include <tcl.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Start-up (startup.cpp).
 */

extern Tcl_Interp *Et_Interp;	/* The one interpreter, for application
				 * code; the frame's exit procedure reads
				 * it back to disarm a second "exit". */
extern int Et_EvalTrace;	/* Trace switch of Et_EvalF and
				 * Et_GlobalEvalF, linked to the script
				 * variable of the same name. */

extern const char Et_Version[];	/* The program's version, "4.0". */

/*
 * The application hook, called once Tcl and Tk are initialised: registers
 * the application's commands.  Only TCL_ERROR counts as failure.
 */
typedef int Et_AppInitProc(Tcl_Interp *interp);

/*
 * The script a run without a display sources in place of the main
 * script ("--batch SCRIPT", "--export ..."), or NULL: Tk is then not
 * started, and the program ends when the script returns (status 0) or
 * fails (status 1, the error on standard error).
 */
extern const char *Et_BatchScript;

/*
 * Reads the command line before the start-up (cmdline.cpp): returns the
 * exit status when the program is to end at once, ET_GET_MODE when the
 * command line asks to fetch data ("--get", arguments untouched), else
 * -1 after rewriting the arguments for Tk and the viewer.
 */
#define ET_GET_MODE (-2)
int	Et_CommandLine(int *argcPtr, char ***argvPtr);

/*
 * Runs the program with the application hook appInit; returns only after
 * a failed start-up, with the exit status (1) for main to return.
 */
int	Et_Init(int argc, char **argv, Et_AppInitProc *appInit);

/*
 * Points XCOMPOSECACHE at the program's own compose-cache folder when the
 * user has no compose cache, so that libX11 parses the compose table once
 * and not at every start (compose.cpp).  Called by Et_Init.
 */
void	Et_ComposeCache(void);

/*
 * Format engine (format.cpp).
 */

/* Receives each piece of formatted output: never empty, not terminated. */
typedef void Et_OutputProc(void *userData, const char *bytes, int count);

int	vxprintf(Et_OutputProc *out, void *userData, const char *format,
	    va_list ap);

/*
 * Front-ends of the engine (front.cpp).
 */

char *	mprintf(const char *format, ...);
char *	vmprintf(const char *format, va_list ap);
char *	Et_DStringAppendF(Tcl_DString *ds, const char *format, ...);
int	Et_EvalF(Tcl_Interp *interp, const char *format, ...);
int	Et_GlobalEvalF(Tcl_Interp *interp, const char *format, ...);
void	Et_ResultF(Tcl_Interp *interp, const char *format, ...);
int	Et_AppendObjF(Tcl_Obj *obj, const char *format, ...);

/*
 * Built-in file set (fileset.cpp).
 */

void	Et_NewBuiltinFile(const char *name, char *data, int size);

#ifdef __cplusplus
}
#endif

#endif /* NIVORA_APPINIT_H */
