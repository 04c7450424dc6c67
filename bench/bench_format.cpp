/*
 * bench_format.cpp --
 *
 *	The format engine beside the C library, like against like in one
 *	run: vxprintf with a callback appending to the caller's buffer
 *	against snprintf into a buffer, and mprintf (with Tcl_Free) against
 *	asprintf (with free), for the same mixes of directives and values.
 *	After the runs it prints, for each mix, the engine's time as a
 *	fraction of the C library's ("mix: ratio"; below 1 is faster).
 */

#include "appinit.h"

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

/*
 * The front-ends read the evaluation trace switch, which the start-up
 * unit defines; the benchmark does not link that unit.
 */

int Et_EvalTrace = 0;

static const int VALUE_COUNT = 16;

static const int integers[VALUE_COUNT] = {
    0, 7, -42, 1234, 99999, -2147483647, 65535, 31, 1000000, -1, 512, 8,
    271828, -314159, 42, 2000000000,
};

static const char *const strings[VALUE_COUNT] = {
    "alpha", "b", "sea ice", "concentration", "", "north", "south pole",
    "January", "x", "longitude", "latitude and longitude", "grid", "cell",
    "Antarctica", "Arctic Ocean", "pixel",
};

static const double doubles[VALUE_COUNT] = {
    0.0, 3.5, -2.25, 1234.5678, 1e-5, 6.02214076e23, -0.001, 42.0,
    3.14159265358979, 2.718281828, 1e10, -98765.4321, 0.5, 70.0, 25.0,
    -45.125,
};

/*
 * The caller's buffer that the vxprintf callback appends to, as
 * snprintf's buffer receives its text.
 */

struct Sink {
    char text[512];
    int length;
};

extern "C" void
SinkOut(
    void *userData,
    const char *bytes,
    int count)
{
    Sink *sink = static_cast<Sink *>(userData);

    if (sink->length + count < (int) sizeof(sink->text)) {
	memcpy(sink->text + sink->length, bytes, (size_t) count);
	sink->length += count;
    }
}

static int
SinkPrintf(
    Sink *sink,
    const char *format,
    ...)
{
    va_list ap;
    int count;

    sink->length = 0;
    va_start(ap, format);
    count = vxprintf(SinkOut, sink, format, ap);
    va_end(ap);
    sink->text[sink->length] = '\0';
    return count;
}

/*
 * The mixes, one call each with the values of round i.  Every variant
 * formats the same directives with the same values.
 */

#define INTEGER_FORMAT "%d %5d %-8x|%+05d %#o %u %08X %.3d\n"
#define INTEGER_ARGS(i) integers[i], integers[(i) + 1], integers[(i) + 2], \
    integers[(i) + 3], integers[(i) + 4], integers[(i) + 5], \
    integers[(i) + 6], integers[(i) + 7]

#define STRING_FORMAT "%s: %-12s|%20s|%.3s and %s\n"
#define STRING_ARGS(i) strings[i], strings[(i) + 1], strings[(i) + 2], \
    strings[(i) + 3], strings[(i) + 4]

#define FLOAT_FORMAT "%f %.2f %e %g %10.3f\n"
#define FLOAT_ARGS(i) doubles[i], doubles[(i) + 1], doubles[(i) + 2], \
    doubles[(i) + 3], doubles[(i) + 4]

static const int ROUNDS = VALUE_COUNT - 8;

#define DEFINE_BENCHMARKS(mix, FORMAT, ARGS) \
    static void \
    mix##_vxprintf(benchmark::State &state) \
    { \
	Sink sink; \
	int i = 0; \
	for (auto _ : state) { \
	    benchmark::DoNotOptimize(SinkPrintf(&sink, FORMAT, ARGS(i))); \
	    benchmark::ClobberMemory(); \
	    i = (i + 1) % ROUNDS; \
	} \
    } \
    static void \
    mix##_snprintf(benchmark::State &state) \
    { \
	char text[512]; \
	int i = 0; \
	for (auto _ : state) { \
	    benchmark::DoNotOptimize(snprintf(text, sizeof(text), FORMAT, \
		    ARGS(i))); \
	    benchmark::ClobberMemory(); \
	    i = (i + 1) % ROUNDS; \
	} \
    } \
    static void \
    mix##_mprintf(benchmark::State &state) \
    { \
	int i = 0; \
	for (auto _ : state) { \
	    char *text = mprintf(FORMAT, ARGS(i)); \
	    benchmark::DoNotOptimize(text); \
	    Tcl_Free(text); \
	    i = (i + 1) % ROUNDS; \
	} \
    } \
    static void \
    mix##_asprintf(benchmark::State &state) \
    { \
	int i = 0; \
	for (auto _ : state) { \
	    char *text = NULL; \
	    benchmark::DoNotOptimize(asprintf(&text, FORMAT, ARGS(i))); \
	    benchmark::DoNotOptimize(text); \
	    free(text); \
	    i = (i + 1) % ROUNDS; \
	} \
    }

DEFINE_BENCHMARKS(integers, INTEGER_FORMAT, INTEGER_ARGS)
DEFINE_BENCHMARKS(strings, STRING_FORMAT, STRING_ARGS)
DEFINE_BENCHMARKS(floats, FLOAT_FORMAT, FLOAT_ARGS)

typedef void BenchmarkProc(benchmark::State &state);

struct Pair {
    const char *mix;
    const char *engine;		/* Name of the engine's variant ... */
    BenchmarkProc *engineProc;
    const char *library;	/* ... and of the C library's. */
    BenchmarkProc *libraryProc;
};

static const Pair pairs[] = {
    {"integers", "vxprintf", integers_vxprintf, "snprintf", integers_snprintf},
    {"integers", "mprintf", integers_mprintf, "asprintf", integers_asprintf},
    {"strings", "vxprintf", strings_vxprintf, "snprintf", strings_snprintf},
    {"strings", "mprintf", strings_mprintf, "asprintf", strings_asprintf},
    {"floats", "vxprintf", floats_vxprintf, "snprintf", floats_snprintf},
    {"floats", "mprintf", floats_mprintf, "asprintf", floats_asprintf},
};

/*
 * Google Benchmark hands results to a reporter object; this one keeps
 * the time per iteration of each benchmark for the ratios (the fastest
 * repetition when there are repetitions: on a shared machine the others
 * carry whatever else ran meanwhile) and prints as usual.
 */

struct RatioReporter : benchmark::ConsoleReporter {
    std::map<std::string, double> times;

    void ReportRuns(const std::vector<Run> &runs) override {
	for (const Run &run : runs) {
	    std::string name = run.run_name.function_name;

	    if (run.run_type == Run::RT_Aggregate
		    ? run.aggregate_name == "median"
		    : times.count(name) == 0) {
		times[name] = run.GetAdjustedRealTime();
	    }
	}
	ConsoleReporter::ReportRuns(runs);
    }
};

/*
 * Each benchmark runs this often, briefly each time; the ratios use the
 * fastest runs, so that every variant has had its share of quiet moments.
 */
static const int REPETITIONS = 40;
static const double REPETITION_SECONDS = 0.02;

static double
Fastest(
    const std::vector<double> &times)
{
    return *std::min_element(times.begin(), times.end());
}

static std::string
BenchmarkName(
    const char *mix,
    const char *variant)
{
    return std::string(mix) + "/" + variant;
}

int
main(
    int argc,
    char **argv)
{
    RatioReporter reporter;

    Tcl_FindExecutable(argv[0]);
    for (const Pair &pair : pairs) {
	benchmark::RegisterBenchmark(
		BenchmarkName(pair.mix, pair.engine).c_str(), pair.engineProc)
		->Repetitions(REPETITIONS)->MinTime(REPETITION_SECONDS)
		->ReportAggregatesOnly(true)->ComputeStatistics("min", Fastest);
	benchmark::RegisterBenchmark(
		BenchmarkName(pair.mix, pair.library).c_str(), pair.libraryProc)
		->Repetitions(REPETITIONS)->MinTime(REPETITION_SECONDS)
		->ReportAggregatesOnly(true)->ComputeStatistics("min", Fastest);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
	return 1;
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);

    printf("\nTime of the engine / time of the C library (the targets: at"
	    " most 0.75 for integers, 0.8 for every mix):\n");
    for (const Pair &pair : pairs) {
	auto engine = reporter.times.find(BenchmarkName(pair.mix, pair.engine));
	auto library = reporter.times.find(
		BenchmarkName(pair.mix, pair.library));

	if (engine != reporter.times.end() && library != reporter.times.end()) {
	    printf("%s (%s/%s): %.2f\n", pair.mix, pair.engine, pair.library,
		    engine->second / library->second);
	}
    }
    benchmark::Shutdown();
    return 0;
}
