/*
 * bench_format.cpp --
 *
 *	The format engine beside the C library, like against like in one
 *	run: vxprintf with a callback appending to the caller's buffer
 *	against snprintf into a buffer, and mprintf (with Tcl_Free) against
 *	asprintf (with free), for the same mixes of directives and values.
 *	Google Benchmark first prints each variant's time on its own; then
 *	each pair runs side by side, in short batches that alternate
 *	between the engine and the C library, and the program prints, for
 *	each mix, the median over the rounds of the engine's time as a
 *	fraction of the C library's ("mix: ratio"; below 1 is faster), with
 *	the quartiles that show its spread.  On a shared machine the load
 *	changes from one second to the next; two batches a few hundred
 *	microseconds apart see nearly the same load, so their ratio keeps
 *	what belongs to the code, and the median drops the rounds that an
 *	interrupt or a migration to another processor hit.
 */

#include "appinit.h"

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <time.h>

#include <algorithm>
#include <set>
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

/*
 * One call of each variant with the values of round i, and a result that
 * the caller hands to DoNotOptimize.
 */

#define DEFINE_CALLS(mix, FORMAT, ARGS) \
    static int \
    mix##_vxprintf_call(int i) \
    { \
	Sink sink; \
	int count = SinkPrintf(&sink, FORMAT, ARGS(i)); \
	benchmark::DoNotOptimize(sink.text); \
	return count; \
    } \
    static int \
    mix##_snprintf_call(int i) \
    { \
	char text[512]; \
	int count = snprintf(text, sizeof(text), FORMAT, ARGS(i)); \
	benchmark::DoNotOptimize(text); \
	return count; \
    } \
    static int \
    mix##_mprintf_call(int i) \
    { \
	char *text = mprintf(FORMAT, ARGS(i)); \
	benchmark::DoNotOptimize(text); \
	Tcl_Free(text); \
	return 0; \
    } \
    static int \
    mix##_asprintf_call(int i) \
    { \
	char *text = NULL; \
	int count = asprintf(&text, FORMAT, ARGS(i)); \
	benchmark::DoNotOptimize(text); \
	free(text); \
	return count; \
    }

DEFINE_CALLS(integers, INTEGER_FORMAT, INTEGER_ARGS)
DEFINE_CALLS(strings, STRING_FORMAT, STRING_ARGS)
DEFINE_CALLS(floats, FLOAT_FORMAT, FLOAT_ARGS)

typedef int CallProc(int i);

/*
 * The Google Benchmark form of a variant: its call, round after round.
 */

template <CallProc *call>
static void
Repeat(
    benchmark::State &state)
{
    int i = 0;

    for (auto _ : state) {
	benchmark::DoNotOptimize(call(i));
	benchmark::ClobberMemory();
	i = (i + 1) % ROUNDS;
    }
}

/*
 * A batch of calls of a variant, timed as a whole so that the clock's
 * own cost is spread over many calls.
 *
 * Results:
 *	Nanoseconds per call.
 */

static double
Now(void)
{
    struct timespec now;

    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double) now.tv_sec * 1e9 + (double) now.tv_nsec;
}

template <CallProc *call>
static double
Batch(
    int calls)
{
    double start = Now();

    for (int k = 0; k < calls; k++) {
	benchmark::DoNotOptimize(call(k % ROUNDS));
	benchmark::ClobberMemory();
    }
    return (Now() - start) / calls;
}

typedef void BenchmarkProc(benchmark::State &state);
typedef double BatchProc(int calls);

struct Variant {
    const char *name;
    BenchmarkProc *repeat;
    BatchProc *batch;
};

#define VARIANT(mix, name) \
    {#name, Repeat<mix##_##name##_call>, Batch<mix##_##name##_call>}

struct Pair {
    const char *mix;
    Variant engine;
    Variant library;
};

static const Pair pairs[] = {
    {"integers", VARIANT(integers, vxprintf), VARIANT(integers, snprintf)},
    {"integers", VARIANT(integers, mprintf), VARIANT(integers, asprintf)},
    {"strings", VARIANT(strings, vxprintf), VARIANT(strings, snprintf)},
    {"strings", VARIANT(strings, mprintf), VARIANT(strings, asprintf)},
    {"floats", VARIANT(floats, vxprintf), VARIANT(floats, snprintf)},
    {"floats", VARIANT(floats, mprintf), VARIANT(floats, asprintf)},
};

/*
 * Google Benchmark hands results to a reporter object; this one notes
 * which benchmarks ran (a filter may have left some out, and a pair runs
 * side by side only when both of its variants ran) and prints as usual.
 */

struct RanReporter : benchmark::ConsoleReporter {
    std::set<std::string> ran;

    void ReportRuns(const std::vector<Run> &runs) override {
	for (const Run &run : runs) {
	    ran.insert(run.run_name.function_name);
	}
	ConsoleReporter::ReportRuns(runs);
    }
};

/* Google Benchmark's runs of each variant on its own. */
static const int REPETITIONS = 10;
static const double REPETITION_SECONDS = 0.02;

/*
 * The side-by-side runs: batches of about this long (of the C library's
 * variant), the rounds measured, and the rounds run first to warm the
 * caches and the allocator, which are not measured.
 */
static const double BATCH_NANOSECONDS = 200e3;
static const int PAIRED_ROUNDS = 1001;
static const int WARM_UP_ROUNDS = 20;

/*
 * The value at fraction q of sorted values (0.5: the median).
 */

static double
Quantile(
    std::vector<double> values,
    double q)
{
    size_t at = (size_t) (q * (double) (values.size() - 1) + 0.5);

    std::nth_element(values.begin(), values.begin() + (long) at, values.end());
    return values[at];
}

/*
 *----------------------------------------------------------------------
 *
 * RunSideBySide --
 *
 *	Runs the engine's and the C library's variants of a pair in
 *	alternating batches of the same number of calls, the engine first
 *	in even rounds and second in odd ones, so that neither gains from
 *	running after the other.
 *
 * Results:
 *	The ratio of each measured round, and the median time per call of
 *	each variant.
 *
 *----------------------------------------------------------------------
 */

struct SideBySide {
    std::vector<double> ratios;	/* Engine's time / library's, by round. */
    double engine;		/* Median nanoseconds per call ... */
    double library;		/* ... of each variant. */
};

static SideBySide
RunSideBySide(
    const Pair &pair)
{
    SideBySide result;
    std::vector<double> engineTimes, libraryTimes;
    int calls = 1;

    while (pair.library.batch(calls) * calls < BATCH_NANOSECONDS / 4) {
	calls *= 2;
    }
    calls = std::max(1, (int) (BATCH_NANOSECONDS
	    / Quantile({pair.library.batch(calls), pair.library.batch(calls),
		    pair.library.batch(calls)}, 0.5)));

    for (int round = -WARM_UP_ROUNDS; round < PAIRED_ROUNDS; round++) {
	double engine, library;

	if (round % 2 == 0) {
	    engine = pair.engine.batch(calls);
	    library = pair.library.batch(calls);
	} else {
	    library = pair.library.batch(calls);
	    engine = pair.engine.batch(calls);
	}
	if (round >= 0) {
	    engineTimes.push_back(engine);
	    libraryTimes.push_back(library);
	    result.ratios.push_back(engine / library);
	}
    }
    result.engine = Quantile(engineTimes, 0.5);
    result.library = Quantile(libraryTimes, 0.5);
    return result;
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
    RanReporter reporter;

    Tcl_FindExecutable(argv[0]);
    for (const Pair &pair : pairs) {
	for (const Variant *variant : {&pair.engine, &pair.library}) {
	    benchmark::RegisterBenchmark(
		    BenchmarkName(pair.mix, variant->name).c_str(),
		    variant->repeat)
		    ->Repetitions(REPETITIONS)->MinTime(REPETITION_SECONDS)
		    ->ReportAggregatesOnly(true);
	}
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
	return 1;
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);

    printf("\nSide by side, %d rounds of alternating batches: time of the"
	    " engine / time of\nthe C library, median and quartiles over the"
	    " rounds (the targets: at most 0.75\nfor integers, 0.8 for every"
	    " mix):\n", PAIRED_ROUNDS);
    for (const Pair &pair : pairs) {
	if (reporter.ran.count(BenchmarkName(pair.mix, pair.engine.name)) == 0
		|| reporter.ran.count(
			BenchmarkName(pair.mix, pair.library.name)) == 0) {
	    continue;
	}
	SideBySide run = RunSideBySide(pair);

	printf("%s (%s/%s): %.2f  [%.2f-%.2f]  %.0f ns / %.0f ns\n",
		pair.mix, pair.engine.name, pair.library.name,
		Quantile(run.ratios, 0.5), Quantile(run.ratios, 0.25),
		Quantile(run.ratios, 0.75), run.engine, run.library);
	fflush(stdout);
    }
    benchmark::Shutdown();
    return 0;
}
