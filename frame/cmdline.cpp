/*
 * cmdline.cpp --
 *
 *	The program's command line, read before Tcl and Tk start, so that
 *	"--help" and "--version" are answered and a wrong option refused
 *	without a display.  What the viewer and Tk are to see is rewritten
 *	into a form that neither can misread: Tk's own options first, then
 *	"--", which Tk consumes as the end of its options, then the
 *	viewer's: "--hemisphere" with its value when given, a second "--"
 *	when there are options or a path begins with "-", and the paths.
 *	Tk stops at the first "--" and leaves the rest in argv untouched,
 *	so a path that looks like an option ("nivora -- -x") reaches the
 *	viewer as a path, and a command line of plain paths reaches it as
 *	it was typed.
 */

#include "appinit.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Status of a command line that cannot be obeyed. */
static const int usageStatus = 2;

/* The script of a run without a display (appinit.h). */
const char *Et_BatchScript = NULL;

/* The built-in script of "--export" (the application adds it). */
static const char exportScript[] = "builtin:/nivora-export.tcl";

static const char usageText[] =
"Usage: nivora [OPTION...] [--] [PATH...]\n"
"\n"
"Shows monthly average polar sea-ice concentration.  Without a PATH it\n"
"offers the bundled sample maps.  Each PATH, a folder (searched for\n"
"monthly and daily files) or a file, is opened as real data: the sea-ice\n"
"climate data record G02202 (versions 4, 5 and 6), the NASA Team (0051,\n"
"versions 1 and 2) and Bootstrap (0079) products and the sea-ice index\n"
"G02135 (version 3).\n"
"\n"
"  --get URL --into DIR [--from YYYY-MM[-DD]] [--to YYYY-MM[-DD]]\n"
"        [--daily] [--monthly] [--hemisphere N|S] [--connections N] [--yes]\n"
"                    fetch the product files of the folder tree published\n"
"                    at URL (and below it) that are new or changed into\n"
"                    DIR, without a display; progress and failures go to\n"
"                    standard error (--yes: more than 20000 files)\n"
"  --hemisphere N|S  show the Arctic (N) or the Antarctic (S) first, when\n"
"                    the data holds both; without a PATH, the set the\n"
"                    start-up dialog offers first\n"
"  --help            print this help and exit\n"
"  --version         print the version and exit\n"
"  --                end the options: every later argument is a PATH\n"
"\n"
"Options of Tk, the toolkit, passed on to it:\n"
"  -display DISPLAY  the X display to show the windows on\n"
"  -geometry GEOM    size and place of the main window, WIDTHxHEIGHT+X+Y\n"
"  -name NAME        the program's name for the window manager and send\n"
"  -sync             talk to the X server synchronously (for debugging)\n";

/*
 * The options of Tk that the program passes on, with whether each takes
 * a value.
 */

typedef struct TkOption {
    const char *name;
    int takesValue;
} TkOption;

static const TkOption tkOptions[] = {
    {"-display", 1},
    {"-geometry", 1},
    {"-name", 1},
    {"-sync", 0},
};

/*
 *----------------------------------------------------------------------
 *
 * FindTkOption --
 *
 *	Returns Tk's option of that exact name, or NULL.
 *
 *----------------------------------------------------------------------
 */

static const TkOption *
FindTkOption(
    const char *arg)
{
    for (size_t i = 0; i < sizeof(tkOptions) / sizeof(tkOptions[0]); i++) {
	if (strcmp(arg, tkOptions[i].name) == 0) {
	    return &tkOptions[i];
	}
    }
    return NULL;
}

/*
 *----------------------------------------------------------------------
 *
 * Refuse --
 *
 *	Writes "nivora: " and a message, a format with one "%s" for the
 *	argument at fault, then the usage, to standard error.
 *
 * Results:
 *	The status of a refused command line.
 *
 *----------------------------------------------------------------------
 */

static int
Refuse(
    const char *message,
    const char *arg)
{
    fputs("nivora: ", stderr);
    fprintf(stderr, message, arg);
    fprintf(stderr, "\n\n%s", usageText);
    return usageStatus;
}

/*
 *----------------------------------------------------------------------
 *
 * HemisphereCode --
 *
 *	Returns "N" or "S" for a value of --hemisphere (either case), or
 *	NULL for any other.
 *
 *----------------------------------------------------------------------
 */

static const char *
HemisphereCode(
    const char *value)
{
    if (value == NULL || value[0] == '\0' || value[1] != '\0') {
	return NULL;
    }
    switch (toupper((unsigned char) value[0])) {
    case 'N':
	return "N";
    case 'S':
	return "S";
    default:
	return NULL;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * RewriteCommandLine --
 *
 *	The work of Et_CommandLine, in arrays the caller owns: tk and paths
 *	of argc + 1 entries, out of argc + 6, which receives the rewritten
 *	arguments and *nPtr their count.
 *
 * Results:
 *	As Et_CommandLine's.
 *
 *----------------------------------------------------------------------
 */

static int
RewriteCommandLine(
    int argc,
    char **argv,
    char **tk,			/* Tk's options, in order. */
    char **paths,		/* The paths, in order. */
    char **out,
    int *nPtr)
{
    int tkCount = 0, pathCount = 0, n = 0;
    const char *hemisphere = NULL;
    int options = 1;		/* Still reading options. */

    for (int i = 1; i < argc; i++) {
	const char *arg = argv[i];
	const TkOption *tkOption;

	if (!options || arg[0] != '-' || arg[1] == '\0') {
	    paths[pathCount++] = argv[i];
	} else if (strcmp(arg, "--") == 0) {
	    options = 0;
	} else if (strcmp(arg, "--batch") == 0 || strcmp(arg, "--export") == 0) {
	    /* Everything after is the script's: no Tk, no viewer. */
	    int first = i + 1;
	    if (arg[2] == 'b') {
		if (i + 1 >= argc) {
		    return Refuse("option \"%s\" needs a script", arg);
		}
		Et_BatchScript = argv[i + 1];
		first = i + 2;
	    } else {
		Et_BatchScript = exportScript;
	    }
	    out[n++] = argv[0];
	    for (int k = first; k < argc; k++) {
		out[n++] = argv[k];
	    }
	    out[n] = NULL;
	    *nPtr = n;
	    return -1;
	} else if (strcmp(arg, "--help") == 0) {
	    fputs(usageText, stdout);
	    return fflush(stdout) == 0 ? 0 : 1;
	} else if (strcmp(arg, "--version") == 0) {
	    printf("nivora %s\n", Et_Version);
	    return fflush(stdout) == 0 ? 0 : 1;
	} else if (strcmp(arg, "--hemisphere") == 0) {
	    if (i + 1 >= argc) {
		return Refuse("option \"%s\" needs N or S", arg);
	    }
	    hemisphere = HemisphereCode(argv[++i]);
	    if (hemisphere == NULL) {
		return Refuse("--hemisphere takes N or S, not \"%s\"", argv[i]);
	    }
	} else if (strncmp(arg, "--hemisphere=", 13) == 0) {
	    hemisphere = HemisphereCode(arg + 13);
	    if (hemisphere == NULL) {
		return Refuse("--hemisphere takes N or S, not \"%s\"", arg + 13);
	    }
	} else if ((tkOption = FindTkOption(arg)) != NULL) {
	    tk[tkCount++] = argv[i];
	    if (tkOption->takesValue) {
		if (i + 1 >= argc) {
		    return Refuse("option \"%s\" needs a value", arg);
		}
		tk[tkCount++] = argv[++i];
	    }
	} else {
	    return Refuse("unknown option \"%s\"", arg);
	}
    }

    out[n++] = argv[0];
    for (int i = 0; i < tkCount; i++) {
	out[n++] = tk[i];
    }
    out[n++] = (char *) "--";
    if (hemisphere != NULL) {
	out[n++] = (char *) "--hemisphere";
	out[n++] = (char *) hemisphere;
    }
    for (int i = 0; i < pathCount; i++) {
	if (hemisphere != NULL || paths[i][0] == '-') {
	    out[n++] = (char *) "--";
	    break;
	}
    }
    for (int i = 0; i < pathCount; i++) {
	out[n++] = paths[i];
    }
    out[n] = NULL;
    *nPtr = n;
    return -1;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_CommandLine --
 *
 *	Reads the command line.  "--help" and "--version" print to standard
 *	output; an unknown option, or one without its value, prints a
 *	message and the usage to standard error.  Otherwise the arguments
 *	are rewritten for the start-up (see the head of this file): *argvPtr
 *	is set to a new array, which lives as long as the process, and
 *	*argcPtr to its length.
 *
 *	"--get" among the options leaves the arguments as they are for the
 *	fetching front-end, which reads its own options.
 *
 * Results:
 *	The exit status when the program is to end at once (0 after the
 *	help or the version, 2 for a refused command line), ET_GET_MODE
 *	for "--get", else -1.
 *
 *----------------------------------------------------------------------
 */

int
Et_CommandLine(
    int *argcPtr,
    char ***argvPtr)
{
    int argc = *argcPtr;

    for (int i = 1; i < argc && strcmp((*argvPtr)[i], "--") != 0; i++) {
	if (strcmp((*argvPtr)[i], "--help") == 0
		|| strcmp((*argvPtr)[i], "--version") == 0) {
	    break;
	}
	if (strcmp((*argvPtr)[i], "--get") == 0) {
	    return ET_GET_MODE;
	}
    }
    char **tk = (char **) calloc((size_t) argc + 1, sizeof(char *));
    char **paths = (char **) calloc((size_t) argc + 1, sizeof(char *));
    char **out = (char **) calloc((size_t) argc + 6, sizeof(char *));
    int status = 1, n = 0;

    if (tk == NULL || paths == NULL || out == NULL) {
	fprintf(stderr, "nivora: out of memory\n");
    } else {
	status = RewriteCommandLine(argc, *argvPtr, tk, paths, out, &n);
    }
    free(tk);
    free(paths);
    if (status >= 0) {
	/* The program ends at once: the new array is not needed. */
	free(out);
	return status;
    }
    *argcPtr = n;
    *argvPtr = out;
    return -1;
}
