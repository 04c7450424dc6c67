/*
 * get.cpp --
 *
 *	The program's "--get": fetching a published folder tree into a
 *	data folder without a display.  It reads its own options, makes a
 *	plain Tcl interpreter (no Tk) with the placeholder of the archive
 *	(module.cpp) and runs "archive get" in it, so that the fetching and
 *	its checks are the archive's own, loaded on first use as in the
 *	viewer.  Progress, failures and notes are lines on standard error:
 *
 *	    nivora: get: 120 of 400 files, 1.2 of 4.0 MB, 3.1 MB/s, 1 s left
 *	    nivora: get: failed: north/daily/1979/FILE: HTTP 404 (not found)
 *	    nivora: get: note: north/monthly/FILE: removed on the server: kept here
 *	    nivora: get: 398 fetched, 2 unchanged, 2 failed
 *
 *	The Get Data window reads the same lines from a run of its own.
 *	SIGINT and SIGTERM cancel the run at once (its temporaries are
 *	removed).  Exit status: 0 all fetched, 1 some files failed or the
 *	run could not be made, 2 a wrong command line, 3 more than 20,000
 *	files and no --yes, 4 cancelled.
 */

#include "get.h"
#include "module.h"

#include <tcl.h>

#include <signal.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <string>

static volatile sig_atomic_t cancelled = 0;

extern "C" void
get_signal(int)
{
    cancelled = 1;
}

/* A size in MB, one decimal. */
static std::string
megabytes(Tcl_WideInt bytes)
{
    char text[32];
    snprintf(text, sizeof text, "%.1f", (double) bytes / 1e6);
    return text;
}

/* Seconds on a steady clock, for the pace of the progress lines. */
static double
now_seconds()
{
    return std::chrono::duration<double>(
	    std::chrono::steady_clock::now().time_since_epoch()).count();
}

static Tcl_WideInt
dict_wide(Tcl_Interp *interp, Tcl_Obj *dict, const char *key)
{
    Tcl_Obj *value = NULL;
    Tcl_WideInt n = 0;
    Tcl_Obj *k = Tcl_NewStringObj(key, -1);
    Tcl_IncrRefCount(k);
    if (Tcl_DictObjGet(interp, dict, k, &value) == TCL_OK && value != NULL) {
	double d;
	if (Tcl_GetDoubleFromObj(NULL, value, &d) == TCL_OK) {
	    n = (Tcl_WideInt) d;
	}
    }
    Tcl_DecrRefCount(k);
    return n;
}

/*
 * get_progress_cmd --
 *
 *	The -progress command: a line on standard error every quarter
 *	second (and the last), "cancel" once a signal asked for it.
 */

extern "C" int
get_progress_cmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    static double last = 0;

    if (cancelled) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj("cancel", -1));
	return TCL_OK;
    }
    if (objc != 2) {
	return TCL_OK;
    }
    Tcl_WideInt files = dict_wide(interp, objv[1], "files");
    Tcl_WideInt total = dict_wide(interp, objv[1], "filestotal");
    double t = now_seconds();
    if (t - last < 0.25 && files < total) {
	return TCL_OK;
    }
    last = t;
    Tcl_WideInt left = dict_wide(interp, objv[1], "left");
    Tcl_Obj *phase = NULL;
    Tcl_Obj *key = Tcl_NewStringObj("phase", -1);
    Tcl_IncrRefCount(key);
    Tcl_DictObjGet(interp, objv[1], key, &phase);
    Tcl_DecrRefCount(key);
    if (phase != NULL && strcmp(Tcl_GetString(phase), "listing") == 0) {
	static bool said = false;
	if (!said) {
	    fprintf(stderr, "nivora: get: listing the folders\n");
	    said = true;
	}
	return TCL_OK;
    }
    fprintf(stderr, "nivora: get: %lld of %lld files, %s of %s MB, %s MB/s, %s\n",
	    (long long) files, (long long) total,
	    megabytes(dict_wide(interp, objv[1], "bytes")).c_str(),
	    megabytes(dict_wide(interp, objv[1], "bytestotal")).c_str(),
	    megabytes(dict_wide(interp, objv[1], "rate")).c_str(),
	    left >= 0 ? (std::to_string((long long) left) + " s left").c_str()
	    : "time left not known");
    return TCL_OK;
}

static int
usage(const char *message, const char *arg)
{
    fprintf(stderr, "nivora: ");
    fprintf(stderr, message, arg);
    fprintf(stderr, "\nUsage: nivora --get URL --into DIR [--from YYYY-MM[-DD]] "
	    "[--to YYYY-MM[-DD]] [--daily] [--monthly] [--hemisphere N|S] "
	    "[--connections N] [--yes]\n");
    return 2;
}

/* Prints the {name reason} pairs of a result's key, each with a label. */
static int
print_pairs(Tcl_Interp *interp, Tcl_Obj *result, const char *key,
	const char *label)
{
    Tcl_Obj *list = NULL;
    Tcl_Obj *k = Tcl_NewStringObj(key, -1);
    int n = 0;
    Tcl_Obj **items;

    Tcl_IncrRefCount(k);
    Tcl_DictObjGet(interp, result, k, &list);
    Tcl_DecrRefCount(k);
    if (list == NULL || Tcl_ListObjGetElements(interp, list, &n, &items) != TCL_OK) {
	return 0;
    }
    for (int i = 0; i < n; i++) {
	Tcl_Obj *name, *why;
	Tcl_ListObjIndex(interp, items[i], 0, &name);
	Tcl_ListObjIndex(interp, items[i], 1, &why);
	fprintf(stderr, "nivora: get: %s: %s: %s\n", label,
		name ? Tcl_GetString(name) : "", why ? Tcl_GetString(why) : "");
    }
    return n;
}

int
get_main(int argc, char **argv)
{
    static const struct {
	const char *option;
	const char *word;	/* of archive get */
	bool value;
    } options[] = {
	{"--into", "-into", true}, {"--from", "-from", true},
	{"--to", "-to", true}, {"--hemisphere", "-hemisphere", true},
	{"--connections", "-connections", true}, {"--daily", "-daily", false},
	{"--monthly", "-monthly", false}, {"--yes", "-confirm", false},
    };
    const char *url = NULL;
    bool into = false;

    Tcl_FindExecutable(argv[0]);
    Tcl_Interp *interp = Tcl_CreateInterp();
    Tcl_Obj *command = Tcl_NewListObj(0, NULL);
    Tcl_IncrRefCount(command);
    Tcl_ListObjAppendElement(NULL, command, Tcl_NewStringObj("archive", -1));
    Tcl_ListObjAppendElement(NULL, command, Tcl_NewStringObj("get", -1));
    Tcl_Obj *words = Tcl_NewListObj(0, NULL);
    Tcl_IncrRefCount(words);
    for (int i = 1; i < argc; i++) {
	const char *arg = argv[i];
	if (strcmp(arg, "--get") == 0) {
	    if (i + 1 >= argc || url != NULL) {
		return usage("option \"%s\" needs one URL", arg);
	    }
	    url = argv[++i];
	    continue;
	}
	bool known = false;
	for (const auto &o : options) {
	    if (strcmp(arg, o.option) != 0) {
		continue;
	    }
	    known = true;
	    Tcl_ListObjAppendElement(NULL, words, Tcl_NewStringObj(o.word, -1));
	    if (o.value) {
		if (i + 1 >= argc) {
		    return usage("option \"%s\" needs a value", arg);
		}
		Tcl_ListObjAppendElement(NULL, words,
			Tcl_NewStringObj(argv[++i], -1));
	    }
	    into = into || strcmp(arg, "--into") == 0;
	}
	if (!known) {
	    return usage("\"%s\" is not an option of --get", arg);
	}
    }
    if (url == NULL || !into) {
	return usage("%s", "--get needs a URL and --into DIR");
    }
    Tcl_ListObjAppendElement(NULL, command, Tcl_NewStringObj(url, -1));
    Tcl_ListObjAppendList(NULL, command, words);
    Tcl_ListObjAppendElement(NULL, command, Tcl_NewStringObj("-progress", -1));
    Tcl_ListObjAppendElement(NULL, command,
	    Tcl_NewStringObj("::nivora_get_progress", -1));
    Tcl_DecrRefCount(words);

    module_create_commands(interp);
    Tcl_CreateObjCommand(interp, "::nivora_get_progress", get_progress_cmd,
	    NULL, NULL);
    signal(SIGINT, get_signal);
    signal(SIGTERM, get_signal);
#ifdef SIGPIPE
    signal(SIGPIPE, SIG_IGN);
#endif

    int code = Tcl_EvalObjEx(interp, command, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(command);
    int status;
    if (code != TCL_OK) {
	const char *error = Tcl_GetVar(interp, "errorCode", TCL_GLOBAL_ONLY);
	bool confirm = error != NULL && strcmp(error, "NIVORA GET CONFIRM") == 0;
	fprintf(stderr, "nivora: get: %s%s\n", Tcl_GetStringResult(interp),
		confirm ? " (--yes)" : "");
	status = confirm ? 3 : 1;
    } else {
	Tcl_Obj *result = Tcl_GetObjResult(interp);
	Tcl_IncrRefCount(result);
	print_pairs(interp, result, "notes", "note");
	int failed = print_pairs(interp, result, "failures", "failed");
	Tcl_WideInt fetched = dict_wide(interp, result, "fetched");
	Tcl_WideInt unchanged = dict_wide(interp, result, "unchanged");
	Tcl_Obj *s = NULL;
	Tcl_Obj *k = Tcl_NewStringObj("status", -1);
	Tcl_IncrRefCount(k);
	Tcl_DictObjGet(interp, result, k, &s);
	Tcl_DecrRefCount(k);
	bool was_cancelled = s != NULL && strcmp(Tcl_GetString(s), "cancelled") == 0;
	fprintf(stderr, "nivora: get: %s%lld fetched, %lld unchanged, %d failed\n",
		was_cancelled ? "cancelled: " : "", (long long) fetched,
		(long long) unchanged, failed);
	Tcl_DecrRefCount(result);
	status = was_cancelled ? 4 : failed > 0 ? 1 : 0;
    }
    Tcl_DeleteInterp(interp);
    return status;
}
