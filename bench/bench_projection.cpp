/*
 * bench_projection.cpp --
 *
 *	Speed of nivora's grid conversions beside PROJ doing the same work
 *	in the same run: a point to its cell (lltoxy against proj_trans
 *	forward plus the same cell arithmetic), a cell to its centre's
 *	latitude and longitude (xytoll against proj_trans inverse), and a
 *	sweep of every cell of both grids (136,192 north, 104,912 south)
 *	through xytoll against proj_trans per point and proj_trans_generic
 *	in one batch.  PROJ uses the equivalent definitions: +proj=stere
 *	with lat_0=90, lat_ts=70, lon_0=-45 (north) or lat_0=-90, lat_ts=-70,
 *	lon_0=0 (south), a = 6378273 m and the flattening that gives
 *	e^2 = 0.006693883.
 *
 *	Before timing, both sides convert every cell and the agreement is
 *	printed; after timing, the ratios PROJ time / nivora time per point
 *	(the target is at least 3).
 */

#include "grids.h"
#include "ice_xy.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

/*
 * The two grids as PROJ sees them, with the viewer's cell layout in
 * kilometres, made from the published grids (grids.h): the viewer's row r
 * shows published row r - 1.
 */
struct Grid {
    char code;
    int width, height;
    double columnOffset, rowOffset;	/* centre = 25 * index - offset */
    const char *definition;		/* PROJ string without the ellipsoid */
};

Grid
viewer_grid(const GridSpec &published, const char *definition)
{
    double cell = GRID_CELL_KM;

    return {published.hemisphere, published.columns, published.rows,
	    -published.left / 1000.0 - cell / 2,
	    cell * published.rows - (published.top / 1000.0 + cell) + cell / 2,
	    definition};
}

const Grid grids[] = {
    viewer_grid(grid_north, "+proj=stere +lat_0=90 +lat_ts=70 +lon_0=-45"),
    viewer_grid(grid_south, "+proj=stere +lat_0=-90 +lat_ts=-70 +lon_0=0"),
};

const double ECCENTRICITY_SQUARED = GRID_ECCENTRICITY_SQUARED;
const int SAMPLE_POINTS = 4096;

PJ_CONTEXT *context;
PJ *projections[2];

/* A cell and the latitude and longitude of its centre. */
struct Sample {
    int column, row;
    double alat, alon;
};

std::vector<Sample> samples[2];		/* random cells of each grid */
std::vector<Sample> every_cell[2];	/* all cells of each grid */

/*
 * Creates the two PROJ operations; the inverse flattening follows from
 * e^2 = f (2 - f).
 */
void
create_projections()
{
    double rf = 1.0 / (1.0 - sqrt(1.0 - ECCENTRICITY_SQUARED));

    context = proj_context_create();
    for (int g = 0; g < 2; g++) {
	char definition[256];

	snprintf(definition, sizeof(definition), "%s +a=%.17g +rf=%.17g",
		grids[g].definition, GRID_EARTH_RADIUS_KM * 1000.0, rf);
	projections[g] = proj_create(context, definition);
	if (projections[g] == NULL) {
	    fprintf(stderr, "PROJ cannot create \"%s\"\n", definition);
	    exit(1);
	}
    }
}

/* Fills every_cell and samples from nivora's own xytoll. */
void
make_samples()
{
    std::mt19937 random(20240601);

    for (int g = 0; g < 2; g++) {
	const GridSpec &grid = *grid_of(grids[g].code);
	for (int row = 0; row < grids[g].height; row++) {
	    for (int column = 0; column < grids[g].width; column++) {
		Sample s = {column, row, 0.0, 0.0};

		xytoll(grid, column, row, &s.alat, &s.alon);
		every_cell[g].push_back(s);
	    }
	}
	std::uniform_int_distribution<size_t> pick(0, every_cell[g].size() - 1);
	for (int i = 0; i < SAMPLE_POINTS; i++) {
	    samples[g].push_back(every_cell[g][pick(random)]);
	}
    }
}

/* The cell rounding of the grid layer: halves go up. */
inline int
cell_round(double v)
{
    double f = floor(v);

    return (int) ((v - f < 0.5) ? f : f + 1.0);
}

/* PROJ forward plus the grid layer's arithmetic: a point to its cell. */
inline void
proj_lltoxy(int g, double alat, double alon, int *column, int *row)
{
    PJ_COORD c = proj_coord(proj_torad(alon), proj_torad(alat), 0, 0);

    c = proj_trans(projections[g], PJ_FWD, c);
    *column = cell_round((c.xy.x / 1000.0 + grids[g].columnOffset) / 25.0);
    *row = grids[g].height
	    - cell_round((c.xy.y / 1000.0 + grids[g].rowOffset) / 25.0);
}

/* The grid layer's arithmetic plus PROJ inverse: a cell to its centre. */
inline void
proj_xytoll(int g, int column, int row, double *alat, double *alon)
{
    double x = 25.0 * column - grids[g].columnOffset;
    double y = 25.0 * (grids[g].height - row) - grids[g].rowOffset;
    PJ_COORD c = proj_coord(x * 1000.0, y * 1000.0, 0, 0);

    c = proj_trans(projections[g], PJ_INV, c);
    *alat = proj_todeg(c.lp.phi);
    *alon = proj_todeg(c.lp.lam);
    if (*alon < 0.0) {
	*alon += 360.0;
    }
}

/* Prints how closely PROJ and nivora agree over every cell. */
void
print_agreement()
{
    for (int g = 0; g < 2; g++) {
	double dlat = 0.0, dlon = 0.0;
	size_t same = 0;

	for (const Sample &s : every_cell[g]) {
	    double alat, alon, d;
	    int column, row;

	    proj_xytoll(g, s.column, s.row, &alat, &alon);
	    dlat = fmax(dlat, fabs(alat - s.alat));
	    d = fabs(alon - s.alon);
	    dlon = fmax(dlon, fmin(d, 360.0 - d));
	    proj_lltoxy(g, s.alat, s.alon, &column, &row);
	    same += (column == s.column && row == s.row);
	}
	printf("%c grid, %zu cells: PROJ and xytoll differ by at most %.2g deg"
		" latitude, %.2g deg longitude; PROJ puts %zu centres in their"
		" own cell\n", grids[g].code, every_cell[g].size(), dlat, dlon,
		same);
    }
}

void
BM_lltoxy(benchmark::State &state)
{
    int g = (int) state.range(0);
    const std::vector<Sample> &points = samples[g];

    const GridSpec &grid = *grid_of(grids[g].code);
    for (auto _ : state) {
	for (const Sample &s : points) {
	    int column, row;

	    lltoxy(grid, s.alat, s.alon, &column, &row);
	    benchmark::DoNotOptimize(column);
	    benchmark::DoNotOptimize(row);
	}
    }
    state.SetItemsProcessed(state.iterations() * points.size());
}

void
BM_proj_forward(benchmark::State &state)
{
    int g = (int) state.range(0);
    const std::vector<Sample> &points = samples[g];

    for (auto _ : state) {
	for (const Sample &s : points) {
	    int column, row;

	    proj_lltoxy(g, s.alat, s.alon, &column, &row);
	    benchmark::DoNotOptimize(column);
	    benchmark::DoNotOptimize(row);
	}
    }
    state.SetItemsProcessed(state.iterations() * points.size());
}

void
BM_xytoll(benchmark::State &state)
{
    int g = (int) state.range(0);
    const std::vector<Sample> &points = samples[g];

    const GridSpec &grid = *grid_of(grids[g].code);
    for (auto _ : state) {
	for (const Sample &s : points) {
	    double alat, alon;

	    xytoll(grid, s.column, s.row, &alat, &alon);
	    benchmark::DoNotOptimize(alat);
	    benchmark::DoNotOptimize(alon);
	}
    }
    state.SetItemsProcessed(state.iterations() * points.size());
}

void
BM_proj_inverse(benchmark::State &state)
{
    int g = (int) state.range(0);
    const std::vector<Sample> &points = samples[g];

    for (auto _ : state) {
	for (const Sample &s : points) {
	    double alat, alon;

	    proj_xytoll(g, s.column, s.row, &alat, &alon);
	    benchmark::DoNotOptimize(alat);
	    benchmark::DoNotOptimize(alon);
	}
    }
    state.SetItemsProcessed(state.iterations() * points.size());
}

/* Every cell of both grids through xytoll. */
void
BM_sweep_xytoll(benchmark::State &state)
{
    size_t cells = 0;

    for (auto _ : state) {
	cells = 0;
	for (int g = 0; g < 2; g++) {
	    const GridSpec &grid = *grid_of(grids[g].code);
	    for (int row = 0; row < grids[g].height; row++) {
		for (int column = 0; column < grids[g].width; column++) {
		    double alat, alon;

		    xytoll(grid, column, row, &alat, &alon);
		    benchmark::DoNotOptimize(alat);
		    benchmark::DoNotOptimize(alon);
		    cells++;
		}
	    }
	}
    }
    state.SetItemsProcessed(state.iterations() * cells);
}

/* Every cell of both grids through proj_trans, one call per cell. */
void
BM_sweep_proj_trans(benchmark::State &state)
{
    size_t cells = 0;

    for (auto _ : state) {
	cells = 0;
	for (int g = 0; g < 2; g++) {
	    for (int row = 0; row < grids[g].height; row++) {
		for (int column = 0; column < grids[g].width; column++) {
		    double alat, alon;

		    proj_xytoll(g, column, row, &alat, &alon);
		    benchmark::DoNotOptimize(alat);
		    benchmark::DoNotOptimize(alon);
		    cells++;
		}
	    }
	}
    }
    state.SetItemsProcessed(state.iterations() * cells);
}

/* Every cell of both grids through proj_trans_generic, one batch a grid. */
void
BM_sweep_proj_trans_generic(benchmark::State &state)
{
    std::vector<double> x[2], y[2];
    size_t cells = 0;

    for (int g = 0; g < 2; g++) {
	x[g].resize(every_cell[g].size());
	y[g].resize(every_cell[g].size());
    }
    for (auto _ : state) {
	cells = 0;
	for (int g = 0; g < 2; g++) {
	    size_t n = 0;

	    for (int row = 0; row < grids[g].height; row++) {
		for (int column = 0; column < grids[g].width; column++) {
		    x[g][n] = (25.0 * column - grids[g].columnOffset) * 1000.0;
		    y[g][n] = (25.0 * (grids[g].height - row)
			    - grids[g].rowOffset) * 1000.0;
		    n++;
		}
	    }
	    proj_trans_generic(projections[g], PJ_INV,
		    x[g].data(), sizeof(double), n,
		    y[g].data(), sizeof(double), n,
		    NULL, 0, 0, NULL, 0, 0);
	    for (size_t i = 0; i < n; i++) {
		double alon = proj_todeg(x[g][i]);

		if (alon < 0.0) {
		    alon += 360.0;
		}
		x[g][i] = alon;
		y[g][i] = proj_todeg(y[g][i]);
	    }
	    benchmark::DoNotOptimize(x[g].data());
	    benchmark::DoNotOptimize(y[g].data());
	    cells += n;
	}
    }
    state.SetItemsProcessed(state.iterations() * cells);
}

/*
 * Each of nivora's benchmarks runs right before its PROJ counterpart, and
 * every figure is the median of five runs, so that a passing load on the
 * machine touches both sides of a ratio alike.
 */

#define PAIRED(name) BENCHMARK(name)->Repetitions(5)->ReportAggregatesOnly(true)

PAIRED(BM_lltoxy)->Arg(0);
PAIRED(BM_proj_forward)->Arg(0);
PAIRED(BM_lltoxy)->Arg(1);
PAIRED(BM_proj_forward)->Arg(1);
PAIRED(BM_xytoll)->Arg(0);
PAIRED(BM_proj_inverse)->Arg(0);
PAIRED(BM_xytoll)->Arg(1);
PAIRED(BM_proj_inverse)->Arg(1);
PAIRED(BM_sweep_xytoll)->Unit(benchmark::kMillisecond);
PAIRED(BM_sweep_proj_trans)->Unit(benchmark::kMillisecond);
PAIRED(BM_sweep_proj_trans_generic)->Unit(benchmark::kMillisecond);

/*
 * The console report, also keeping each benchmark's CPU time per point
 * (from its items per second: the median when there are repetitions, else
 * the single run) for the ratios.
 */
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> secondsPerPoint;

    void ReportRuns(const std::vector<Run> &runs) override
    {
	for (const Run &run : runs) {
	    auto items = run.counters.find("items_per_second");
	    bool usable = (run.run_type == Run::RT_Iteration)
		    ? (run.repetitions <= 1) : (run.aggregate_name == "median");

	    if (usable && !run.error_occurred && items != run.counters.end()
		    && items->second.value > 0) {
		std::string key = run.run_name.function_name;

		if (!run.run_name.args.empty()) {
		    key += "/" + run.run_name.args;
		}
		secondsPerPoint[key] = 1.0 / items->second.value;
	    }
	}
	ConsoleReporter::ReportRuns(runs);
    }
};

void
print_ratio(const RatioReporter &reporter, const char *label,
	const std::string &ours, const std::string &theirs)
{
    auto a = reporter.secondsPerPoint.find(ours);
    auto b = reporter.secondsPerPoint.find(theirs);

    if (a == reporter.secondsPerPoint.end()
	    || b == reporter.secondsPerPoint.end()) {
	return;
    }
    printf("  %-44s %7.1f ns  %7.1f ns  %5.1fx %s\n", label,
	    a->second * 1e9, b->second * 1e9, b->second / a->second,
	    (b->second / a->second >= 3.0) ? "" : "(below target 3x)");
}

} // namespace

int
main(int argc, char **argv)
{
    RatioReporter reporter;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
	return 1;
    }
    create_projections();
    make_samples();
    printf("PROJ %s\n", proj_info().release);
    print_agreement();
    benchmark::RunSpecifiedBenchmarks(&reporter);

    printf("\nPer point: nivora, PROJ, PROJ / nivora (target at least 3x)\n");
    print_ratio(reporter, "lltoxy vs proj_trans forward, north",
	    "BM_lltoxy/0", "BM_proj_forward/0");
    print_ratio(reporter, "lltoxy vs proj_trans forward, south",
	    "BM_lltoxy/1", "BM_proj_forward/1");
    print_ratio(reporter, "xytoll vs proj_trans inverse, north",
	    "BM_xytoll/0", "BM_proj_inverse/0");
    print_ratio(reporter, "xytoll vs proj_trans inverse, south",
	    "BM_xytoll/1", "BM_proj_inverse/1");
    print_ratio(reporter, "sweep of all cells, xytoll vs proj_trans",
	    "BM_sweep_xytoll", "BM_sweep_proj_trans");
    print_ratio(reporter, "sweep of all cells, xytoll vs proj_trans_generic",
	    "BM_sweep_xytoll", "BM_sweep_proj_trans_generic");
    benchmark::Shutdown();
    for (PJ *p : projections) {
	proj_destroy(p);
    }
    proj_context_destroy(context);
    return 0;
}
