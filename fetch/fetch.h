/*
 * fetch.h --
 *
 *	Fetching a product's files from the folder tree a file server
 *	publishes them in (HTML listings of folders and files, as servers'
 *	automatic indexes show them) into a local data folder, and keeping
 *	that folder up to date.  The tree is walked from the address given
 *	downward only; files are chosen by their names (names.h) and the
 *	request's hemisphere, kinds and period; each is written to a
 *	temporary inside the data folder, its length checked, handed to the
 *	caller's check (the archive's decoding worker) and only then renamed
 *	into place.  What was fetched is recorded beside the data (size,
 *	Last-Modified, ETag and the listing's line) so that the next run
 *	asks only for what is new or changed.
 *
 *	Nothing here uses Tcl: the archive's "archive get" and the program's
 *	"--get" are both front-ends of fetch_run.
 */

#ifndef NIVORA_FETCH_H
#define NIVORA_FETCH_H

#include <string>
#include <utility>
#include <vector>

/* Limits of a run. */
static const long long FETCH_MAX_FILE_BYTES = 64ll << 20;
static const long long FETCH_MAX_LISTING_BYTES = 4ll << 20;
static const long FETCH_CONFIRM_FILES = 20000;
static const int FETCH_TRIES = 4;		/* the first and 3 retries */
static const int FETCH_MAX_DEPTH = 8;		/* folders below the address */

/* What a run is asked for. */
struct FetchRequest {
    std::string url;		/* the published folder, http or https */
    std::string into;		/* the local data folder */
    int from = 0;		/* YYYYMMDD, 0: from the first */
    int to = 0;			/* YYYYMMDD, 0: to the last */
    bool monthly = true;
    bool daily = true;
    char hemisphere = 0;	/* 'N', 'S' or 0 for both */
    int connections = 4;
    bool confirmed = false;	/* more than FETCH_CONFIRM_FILES allowed */
};

/* Where a run is, for its progress. */
struct FetchStatus {
    long files_done = 0;	/* fetched, checked or failed */
    long files_total = 0;	/* to fetch in this run */
    long long bytes_done = 0;
    long long bytes_total = 0;	/* as the listings and servers announce */
    double rate = 0;		/* bytes a second */
    double seconds_left = -1;	/* -1 when not known */
    const char *phase = "";	/* "listing", "fetching" */
};

/* What a run did. */
struct FetchReport {
    int fetched = 0;
    int unchanged = 0;
    std::vector<std::pair<std::string, std::string>> failures;	/* name, why */
    std::vector<std::pair<std::string, std::string>> notes;	/* name, what */
};

enum FetchResult {
    FETCH_OK,			/* every file chosen is here */
    FETCH_INCOMPLETE,		/* some failed: see the report */
    FETCH_ERROR,		/* the run could not be made: the message */
    FETCH_CANCELLED,
    FETCH_CONFIRM		/* more than FETCH_CONFIRM_FILES to fetch */
};

/*
 * Called now and then with where the run is; answers 0 to go on,
 * anything else to cancel at once.
 */
typedef int (FetchProgress)(void *data, const FetchStatus &status);

/*
 * Checks fetched files (whole temporaries, under their own names): sets
 * (*reasons)[k] to why paths[k] is not a product's file, or leaves it
 * empty.  Called from threads of the run's own, up to FETCH_CHECK_LANES
 * at once, each with a batch of its own; *stop set means the run is
 * cancelled and the check may return early.
 */
static const int FETCH_CHECK_LANES = 3;
typedef void (FetchCheck)(void *data, const std::vector<std::string> &paths,
	std::vector<std::string> *reasons, const volatile int *stop);

/* Parses YYYY-MM or YYYY-MM-DD into YYYYMMDD (the month's first or
 * last day when end); false when it is neither. */
bool	fetch_parse_date(const std::string &text, bool end, int *ymd);

/* Runs a request.  message holds the reason of FETCH_ERROR/CONFIRM. */
FetchResult fetch_run(const FetchRequest &request, FetchCheck *check,
	    void *check_data, FetchProgress *progress, void *progress_data,
	    FetchReport *report, std::string *message);

/* Cancels the run under way as soon as it looks (a signal handler may
 * call it). */
void	fetch_interrupt();

/* The sources file ($XDG_CONFIG_HOME/nivora/sources) and its lines. */
std::string fetch_sources_path();
std::vector<std::string> fetch_sources();
bool	fetch_remember_source(const std::string &url, std::string *reason);

#endif /* NIVORA_FETCH_H */
