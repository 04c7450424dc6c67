/*
 * getcmd.cpp --
 *
 *	"archive get": fetching a product's files from a published folder
 *	tree into a data folder (fetch.h), each file checked by the
 *	archive's decoding workers before it is put in place.
 *
 *	archive get URL -into DIR ?-from YYYY-MM[-DD]? ?-to YYYY-MM[-DD]?
 *		?-daily? ?-monthly? ?-hemisphere N|S? ?-connections N?
 *		?-confirm? ?-progress COMMAND?
 *	archive get -sources
 *
 *	Without -daily or -monthly both are fetched.  -progress COMMAND is
 *	called now and then with a dict (files, filestotal, bytes,
 *	bytestotal, rate, left, phase); a break or an error from it, or a
 *	result of "cancel", cancels the run.  The result is a dict: status
 *	(ok, incomplete or cancelled), fetched, unchanged, failures and
 *	notes (lists of {name reason}).  More than 20,000 files to fetch
 *	without -confirm is an error whose code is {NIVORA GET CONFIRM}.
 */

#include "archive.h"
#include "fetch.h"
#include "workers.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

/*
 * The workers of a run's checks: a pool for each batch decoding at once
 * (up to FETCH_CHECK_LANES), kept from batch to batch so that the
 * workers start once a run, and ended at its end.
 */
struct CheckWorkers {
    std::mutex lock;
    std::vector<DecodePool> spare;	/* the pools not decoding */
};

/*
 * Workers of the check: as an open's when NIVORA_WORKERS says, else all
 * the cores but two (the transfers' and the server's, when it is this
 * machine), up to 16: the decoding is what a fast connection waits for.
 */
static int
get_worker_count()
{
    const char *env = std::getenv("NIVORA_WORKERS");
    if (env != nullptr && *env != '\0') {
	return decode_worker_count(-1);
    }
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return (int) std::max(1L, std::min(cores - 2, 16L));
}

/*
 * Why a checked file is not a product's file, or empty when it is one:
 * the verdict of its check (KIND_CHECK), or why its worker failed on it;
 * the request's or the path's own name taken off the front.
 */
static std::string
refusal_of(const std::string &path, const std::string &request,
	const Decoded &d)
{
    std::string reason = d.reason;
    for (const std::string &name : {request, path}) {
	std::string prefix = name + ": ";
	if (reason.compare(0, prefix.size(), prefix) == 0) {
	    reason.erase(0, prefix.size());
	    break;
	}
    }
    if (d.outcome != DECODED) {
	return reason.empty() ? "could not be decoded" : reason;
    } else if (d.kind != KIND_CHECK) {
	return "the decoder gave no verdict on it";
    }
    return reason;
}

/* One batch of the check, for the decoding's calls. */
struct CheckBatch {
    const volatile int *stop;
    const std::vector<std::string> *paths;
    const std::vector<std::string> *requests;
    std::vector<std::string> *reasons;
    std::vector<bool> answered;
};

extern "C" {
static int
check_progress(void *data, int)
{
    return *((CheckBatch *) data)->stop;
}

/* A file decoded: its verdict taken and its record let go at once, so
 * that a batch never holds its fields all together. */
static void
check_finished(void *data, size_t k, Decoded &d)
{
    CheckBatch *batch = (CheckBatch *) data;
    (*batch->reasons)[k] = refusal_of((*batch->paths)[k],
	    (*batch->requests)[k], d);
    batch->answered[k] = true;
    d = Decoded();
}
}

/*
 * The check of fetched files: each decoded whole by the archive's
 * workers, with every check of its reader, of which only the verdict
 * comes back; the workers of the check shared among the batches
 * decoding side by side.
 */
static void
check_files(void *data, const std::vector<std::string> &paths,
	std::vector<std::string> *reasons, const volatile int *stop)
{
    CheckWorkers *workers = (CheckWorkers *) data;
    std::vector<Decoded> results(paths.size());
    std::vector<std::string> requests;
    for (const std::string &path : paths) {
	requests.push_back(decode_check_request(path));
    }
    CheckBatch batch = {stop, &paths, &requests, reasons,
	    std::vector<bool>(paths.size(), false)};
    /* A lane's share, rounded down: the lanes together never run more
     * workers than there are cores to spare, which would only make the
     * decoding and the transfers take turns. */
    int count = std::max(1, get_worker_count() / FETCH_CHECK_LANES);
    DecodePool pool;
    bool kept = false;
    {
	std::lock_guard<std::mutex> hold(workers->lock);
	if (!workers->spare.empty()) {
	    pool = std::move(workers->spare.back());
	    workers->spare.pop_back();
	    kept = true;
	}
    }
    if (!kept) {
	decode_pool_start(&pool, count);
	pool.keep = true;
    }
    decode_all(&pool, requests, &results, count, check_progress, check_finished,
	    &batch);
    {
	std::lock_guard<std::mutex> hold(workers->lock);
	workers->spare.push_back(std::move(pool));
    }
    /* Those left undecoded (a stop, no worker) by their records. */
    for (size_t k = 0; k < paths.size(); k++) {
	if (!batch.answered[k]) {
	    (*reasons)[k] = refusal_of(paths[k], requests[k], results[k]);
	}
    }
}

struct ProgressCall {
    Tcl_Interp *interp;
    Tcl_Obj *command;
    bool failed = false;
};

static int
progress_call(void *data, const FetchStatus &s)
{
    ProgressCall *call = (ProgressCall *) data;
    if (call->command == nullptr) {
	return 0;
    }
    Tcl_Obj *d = Tcl_NewDictObj();
    Tcl_Interp *interp = call->interp;
    Tcl_DictObjPut(interp, d, Tcl_NewStringObj("files", -1),
	    Tcl_NewWideIntObj(s.files_done));
    Tcl_DictObjPut(interp, d, Tcl_NewStringObj("filestotal", -1),
	    Tcl_NewWideIntObj(s.files_total));
    Tcl_DictObjPut(interp, d, Tcl_NewStringObj("bytes", -1),
	    Tcl_NewWideIntObj(s.bytes_done));
    Tcl_DictObjPut(interp, d, Tcl_NewStringObj("bytestotal", -1),
	    Tcl_NewWideIntObj(s.bytes_total));
    Tcl_DictObjPut(interp, d, Tcl_NewStringObj("rate", -1),
	    Tcl_NewDoubleObj(s.rate));
    Tcl_DictObjPut(interp, d, Tcl_NewStringObj("left", -1),
	    Tcl_NewDoubleObj(s.seconds_left));
    Tcl_DictObjPut(interp, d, Tcl_NewStringObj("phase", -1),
	    Tcl_NewStringObj(s.phase, -1));
    Tcl_Obj *script = Tcl_DuplicateObj(call->command);
    Tcl_IncrRefCount(script);
    Tcl_ListObjAppendElement(interp, script, d);
    int code = Tcl_EvalObjEx(interp, script, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(script);
    if (code == TCL_ERROR) {
	call->failed = true;
	return 1;
    }
    if (code == TCL_BREAK
	    || std::strcmp(Tcl_GetStringResult(interp), "cancel") == 0) {
	Tcl_ResetResult(interp);
	return 1;
    }
    Tcl_ResetResult(interp);
    return 0;
}

static Tcl_Obj *
pairs_object(const std::vector<std::pair<std::string, std::string>> &pairs)
{
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (const auto &p : pairs) {
	Tcl_Obj *two[2] = {Tcl_NewStringObj(p.first.c_str(), -1),
		Tcl_NewStringObj(p.second.c_str(), -1)};
	Tcl_ListObjAppendElement(nullptr, list, Tcl_NewListObj(2, two));
    }
    return list;
}

int
archive_get_cmd(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    static const char *const options[] = {
	"-confirm", "-connections", "-daily", "-from", "-hemisphere", "-into",
	"-monthly", "-progress", "-to", NULL
    };
    enum { O_CONFIRM, O_CONNECTIONS, O_DAILY, O_FROM, O_HEMISPHERE, O_INTO,
	O_MONTHLY, O_PROGRESS, O_TO };
    FetchRequest request;
    ProgressCall call = {interp, nullptr};
    bool daily = false, monthly = false;

    if (objc == 3 && std::strcmp(Tcl_GetString(objv[2]), "-sources") == 0) {
	Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
	for (const std::string &s : fetch_sources()) {
	    Tcl_ListObjAppendElement(interp, list,
		    Tcl_NewStringObj(s.c_str(), -1));
	}
	Tcl_SetObjResult(interp, list);
	return TCL_OK;
    }
    if (objc < 3) {
	Tcl_WrongNumArgs(interp, 2, objv, "URL -into DIR ?option ...?");
	return TCL_ERROR;
    }
    request.url = Tcl_GetString(objv[2]);
    for (int k = 3; k < objc; k++) {
	int option;
	if (Tcl_GetIndexFromObj(interp, objv[k], options, "option", 0,
		&option) != TCL_OK) {
	    return TCL_ERROR;
	}
	bool flag = option == O_CONFIRM || option == O_DAILY
		|| option == O_MONTHLY;
	if (!flag && k + 1 >= objc) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf("option \"%s\" needs a value",
		    Tcl_GetString(objv[k])));
	    return TCL_ERROR;
	}
	const char *value = flag ? "" : Tcl_GetString(objv[++k]);
	switch (option) {
	case O_CONFIRM: request.confirmed = true; break;
	case O_DAILY: daily = true; break;
	case O_MONTHLY: monthly = true; break;
	case O_INTO: request.into = value; break;
	case O_PROGRESS: call.command = *value != '\0' ? objv[k] : nullptr; break;
	case O_CONNECTIONS:
	    if (Tcl_GetInt(interp, value, &request.connections) != TCL_OK) {
		return TCL_ERROR;
	    }
	    if (request.connections < 1 || request.connections > 32) {
		Tcl_SetObjResult(interp, Tcl_NewStringObj(
			"-connections takes 1 to 32", -1));
		return TCL_ERROR;
	    }
	    break;
	case O_HEMISPHERE:
	    if ((value[0] == 'N' || value[0] == 'n' || value[0] == 'S'
		    || value[0] == 's') && value[1] == '\0') {
		request.hemisphere = (value[0] == 'N' || value[0] == 'n') ? 'N' : 'S';
	    } else {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"-hemisphere takes N or S, not \"%s\"", value));
		return TCL_ERROR;
	    }
	    break;
	case O_FROM:
	case O_TO:
	    if (!fetch_parse_date(value, option == O_TO,
		    option == O_TO ? &request.to : &request.from)) {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"%s takes YYYY-MM or YYYY-MM-DD, not \"%s\"",
			options[option], value));
		return TCL_ERROR;
	    }
	    break;
	}
    }
    if (request.into.empty()) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj("archive get needs -into DIR", -1));
	return TCL_ERROR;
    }
    if (daily || monthly) {
	request.daily = daily;
	request.monthly = monthly;
    }
    if (call.command != nullptr) {
	Tcl_IncrRefCount(call.command);
    }
    FetchReport report;
    std::string message;
    CheckWorkers workers;
    FetchResult result = fetch_run(request, check_files, &workers,
	    progress_call, &call, &report, &message);
    for (DecodePool &pool : workers.spare) {
	decode_pool_end(&pool);
    }
    if (call.command != nullptr) {
	Tcl_DecrRefCount(call.command);
    }
    if (call.failed) {
	return TCL_ERROR;	/* the progress command's error */
    }
    if (result == FETCH_ERROR || result == FETCH_CONFIRM) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(message.c_str(), -1));
	if (result == FETCH_CONFIRM) {
	    Tcl_SetErrorCode(interp, "NIVORA", "GET", "CONFIRM", NULL);
	}
	return TCL_ERROR;
    }
    Tcl_Obj *d = Tcl_NewDictObj();
    const char *status = result == FETCH_OK ? "ok"
	    : result == FETCH_CANCELLED ? "cancelled" : "incomplete";
    Tcl_DictObjPut(interp, d, Tcl_NewStringObj("status", -1),
	    Tcl_NewStringObj(status, -1));
    Tcl_DictObjPut(interp, d, Tcl_NewStringObj("fetched", -1),
	    Tcl_NewIntObj(report.fetched));
    Tcl_DictObjPut(interp, d, Tcl_NewStringObj("unchanged", -1),
	    Tcl_NewIntObj(report.unchanged));
    Tcl_DictObjPut(interp, d, Tcl_NewStringObj("failures", -1),
	    pairs_object(report.failures));
    Tcl_DictObjPut(interp, d, Tcl_NewStringObj("notes", -1),
	    pairs_object(report.notes));
    Tcl_SetObjResult(interp, d);
    return TCL_OK;
}
