/*
 * fuzz_netcdf_worker.cpp --
 *
 *	libFuzzer target of the NetCDF path as the archive runs it: each
 *	input (one byte choosing the file's name, then the file's bytes) is
 *	written to a file and decoded through the worker pool, by a real
 *	decoding worker (nivora-decode, built here with AddressSanitizer
 *	and UndefinedBehaviorSanitizer).  What the parent receives is held
 *	to the readers' checks: a field whole, a refusal naming the file, a
 *	file passed on left untouched; or the file skipped with a reason
 *	naming it, when its worker crashed, hung or ran out of memory.
 *
 *	A fault inside netCDF-C or HDF5 (a crash, an endless loop) costs the
 *	worker, not this process: it is a skipped file, as it is for users.
 *	A fault in this project's own code, seen by the worker's
 *	sanitizers, is a failure: the worker's sanitizer reports go to files
 *	of a scratch folder, and a report whose first frame of user code
 *	lies in the archive's sources (any UndefinedBehaviorSanitizer report
 *	does: only those sources are instrumented) aborts the run with it.
 */

#include "decode.h"
#include "reader_checks.h"
#include "workers.h"

#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

static const char *const names[] = {
    "seaice_conc_monthly_nh_201709_f17_v04r00.nc",
    "G02202-ancillary-pss25-v05r00.nc",
};

static std::string scratch;

/* Removes the scratch folder when the run ends. */
static void
remove_scratch()
{
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

/* The reasons a file that cost its worker may be skipped with. */
static const char *const worker_reasons[] = {
    WORKER_CRASHED, WORKER_OUT_OF_MEMORY, WORKER_MALFORMED,
    WORKER_UNAVAILABLE,
};

extern "C" int
LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void) argc;
    (void) argv;
    char tmpl[] = "/tmp/nivora-fuzz-worker-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
	Fail("no scratch folder", tmpl);
    }
    scratch = tmpl;
    atexit(remove_scratch);
    setenv("NIVORA_DECODER", NIVORA_FUZZ_DECODER, 1);
    /* The worker's own sanitizer options (this process has read its). */
    std::string asan = "log_path=" + scratch + "/asan:detect_leaks=0"
	    ":hard_rss_limit_mb=1024:allocator_may_return_null=1";
    std::string ubsan = "log_path=" + scratch + "/ubsan:print_stacktrace=1";
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    setenv("UBSAN_OPTIONS", ubsan.c_str(), 1);
    return 0;
}

/* Whether a stack frame line belongs to the sanitizer runtime or libc. */
static bool
runtime_frame(const std::string &line)
{
    for (const char *mark : {"asan_", "sanitizer", "interceptor",
	    "compiler-rt", "libc.so", "libstdc++"}) {
	if (line.find(mark) != std::string::npos) {
	    return true;
	}
    }
    return false;
}

/*
 * check_reports --
 *
 *	Looks at the sanitizer reports the worker left: one of ours aborts
 *	with it; one from the libraries is removed.
 */

static void
check_reports()
{
    DIR *dir = opendir(scratch.c_str());
    if (dir == nullptr) {
	return;
    }
    std::vector<std::string> reports;
    while (struct dirent *d = readdir(dir)) {
	std::string name = d->d_name;
	if (name.compare(0, 4, "asan") == 0 || name.compare(0, 5, "ubsan") == 0) {
	    reports.push_back(name);
	}
    }
    closedir(dir);
    for (const std::string &name : reports) {
	std::string path = scratch + "/" + name;
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	/*
	 * The two sanitizers share one log_path (the last options read
	 * win), so a report is told by its text, not by its file's name:
	 * UBSan's come from our code only (the libraries are not
	 * instrumented); ASan's are ours when the first frame outside the
	 * runtime is in the archive's sources.
	 */
	bool ours = text.str().find("AddressSanitizer") == std::string::npos;
	std::istringstream lines(text.str());
	std::string line;
	while (!ours && std::getline(lines, line)) {
	    if (line.find("    #") != 0 || runtime_frame(line)) {
		continue;
	    }
	    ours = line.find(NIVORA_FUZZ_ARCHIVE_DIR) != std::string::npos;
	    break;
	}
	unlink(path.c_str());
	if (ours) {
	    Fail("the worker's sanitizer found a fault in the archive's code",
		    text.str());
	}
    }
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
	return 0;
    }
    std::string path = scratch + "/"
	    + names[data[0] % (sizeof names / sizeof names[0])];
    {
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write((const char *) data + 1, (std::streamsize) size - 1);
    }
    std::vector<std::string> paths = {path};
    std::vector<Decoded> results;
    decode_all(nullptr, paths, &results, 1, nullptr, nullptr, nullptr);
    check_reports();

    const Decoded &d = results[0];
    if (d.outcome == DECODE_FAILED) {
	bool known = false;
	for (const char *why : worker_reasons) {
	    known = known || d.reason == path + ": " + why;
	}
	char timed_out[64];
	snprintf(timed_out, sizeof(timed_out), WORKER_TIMED_OUT,
		decode_worker_seconds());
	known = known || d.reason == path + ": " + timed_out;
	if (!known) {
	    Fail("a failed decode without a worker's reason", d.reason);
	}
	return 0;
    }
    CheckAnswer(d.answer, path.c_str(), d.field, d.reason);
    if (d.answer == 0) {
	CheckMask(d.masks[0].answer, 'N', d.masks[0].mask, d.masks[0].reason);
	CheckMask(d.masks[1].answer, 'S', d.masks[1].mask, d.masks[1].reason);
    }
    return 0;
}
