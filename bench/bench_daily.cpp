/*
 * bench_daily.cpp --
 *
 *	Figures of the day store on the daily benchmark's files (mkdaily):
 *	the plain single-process netCDF-C loop over them (nc_open, one
 *	nc_get_var of the concentration, nc_close), the day store written
 *	from them in one process (read, decode, totals, slice), a warm open
 *	of the store, the resident memory after it and after showing a day,
 *	a step of one day (its zstd frame read and decompressed into the
 *	viewer's image codes),
 *	and the daily extent series of every day computed from the slices.
 *	Prints figures beside their targets; it is not a test.
 *
 *	Usage: bench_daily DIR STORE
 */

#include "store.h"
#include "dayseries.h"
#include "daystore.h"

#include <netcdf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

static double
seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
	    .count();
}

static long
resident_kib()
{
    FILE *f = std::fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    while (f && std::fgets(line, sizeof line, f)) {
	if (std::sscanf(line, "VmRSS: %ld", &kib) == 1) {
	    break;
	}
    }
    if (f) {
	std::fclose(f);
    }
    return kib;
}

static const char *
verdict(bool met)
{
    return met ? "met" : "MISSED";
}

int
main(int argc, char **argv)
{
    if (argc != 3) {
	std::fprintf(stderr, "usage: bench_daily DIR STORE\n");
	return 2;
    }
    std::string dir = argv[1], store_path = argv[2];
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    for (struct dirent *e; d && (e = readdir(d)) != nullptr;) {
	if (std::strstr(e->d_name, "seaice_conc_daily_") == e->d_name
		&& std::strstr(e->d_name, ".nc") != nullptr
		&& std::strstr(e->d_name, ".part") == nullptr) {
	    names.push_back(e->d_name);
	}
    }
    if (d) {
	closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::printf("daily benchmark: %zu daily CDR v4 files of the north\n",
	    names.size());
    const GridSpec &grid = grid_north;
    size_t cells = (size_t) grid.columns * grid.rows;
    std::vector<unsigned char> field(cells), image(cells);

    /* The plain loop. */
    auto t0 = std::chrono::steady_clock::now();
    for (const std::string &name : names) {
	int ncid, varid;
	std::string path = dir + "/" + name;
	if (nc_open(path.c_str(), NC_NOWRITE, &ncid) == NC_NOERR) {
	    if (nc_inq_varid(ncid, "cdr_seaice_conc", &varid) == NC_NOERR) {
		nc_get_var_uchar(ncid, varid, field.data());
	    }
	    nc_close(ncid);
	}
    }
    double loop = seconds_since(t0);
    std::printf("  plain netCDF-C loop, one process:       %8.2f s\n", loop);

    /* The store, written in one process. */
    t0 = std::chrono::steady_clock::now();
    DayWriter writer;
    std::string reason;
    if (!day_writer_begin(&writer, store_path, 'N', grid.columns, grid.rows)) {
	std::fprintf(stderr, "bench_daily: cannot write %s\n", store_path.c_str());
	return 1;
    }
    for (const std::string &name : names) {
	int ncid, varid, y, m, dd, date;
	std::string path = dir + "/" + name;
	struct stat st;
	std::sscanf(name.c_str(), "seaice_conc_daily_nh_%4d%2d%2d", &y, &m, &dd);
	date = day_number(y, m, dd);
	if (stat(path.c_str(), &st) != 0
		|| nc_open(path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) {
	    continue;
	}
	if (nc_inq_varid(ncid, "cdr_seaice_conc", &varid) == NC_NOERR
		&& nc_get_var_uchar(ncid, varid, field.data()) == NC_NOERR) {
	    /* Published row j is image row j + 1. */
	    std::memset(image.data(), CODE_MISSING, grid.columns);
	    std::memcpy(image.data() + grid.columns, field.data(),
		    cells - grid.columns);
	    MonthTotals t = month_totals(grid, image, std::vector<signed char>());
	    DayFile f;
	    f.path = path;
	    f.size = st.st_size;
	    f.mtime_ns = (long long) st.st_mtim.tv_sec * 1000000000LL
		    + st.st_mtim.tv_nsec;
	    f.product = "CDR v4";
	    f.generation = 4;
	    day_writer_put(&writer, day_writer_file(&writer, f), date,
		    image.data(), t.extent, t.area);
	}
	nc_close(ncid);
    }
    if (!day_writer_finish(&writer, &reason)) {
	std::fprintf(stderr, "bench_daily: %s\n", reason.c_str());
	return 1;
    }
    double cold = seconds_since(t0);
    std::printf("  day store written, one process:          %8.2f s"
	    "  (%.2f of the loop)\n", cold, cold / loop);
    /* The store's size against the files it holds the days of. */
    unsigned long long files_bytes = 0;
    for (const std::string &name : names) {
	struct stat fs;
	if (stat((dir + "/" + name).c_str(), &fs) == 0) {
	    files_bytes += (unsigned long long) fs.st_size;
	}
    }
    struct stat ss;
    if (stat(store_path.c_str(), &ss) == 0 && files_bytes > 0) {
	double ratio = (double) ss.st_size / (double) files_bytes;
	std::printf("  store %.1f MiB for %.1f MiB of files:   %8.3f of their"
		" size; target <= 0.1: %s\n", ss.st_size / 1048576.0,
		files_bytes / 1048576.0, ratio, verdict(ratio <= 0.1));
    }

    /* Warm opens. */
    long before = resident_kib();
    std::vector<double> opens;
    DayStore store;
    for (int k = 0; k < 5; k++) {
	t0 = std::chrono::steady_clock::now();
	if (!day_store_open(store_path, &store, &reason)) {
	    std::fprintf(stderr, "bench_daily: %s\n", reason.c_str());
	    return 1;
	}
	opens.push_back(seconds_since(t0));
    }
    std::sort(opens.begin(), opens.end());
    std::printf("  warm open of the store (median of 5):    %8.4f s"
	    "  target <= 0.5 s: %s\n", opens[2], verdict(opens[2] <= 0.5));
    long opened = resident_kib();

    /* Stepping: each day's slice into the image codes, the one in front
     * released when the next is shown. */
    size_t days = store.days.size();
    std::vector<double> steps;
    long checksum = 0;
    for (size_t k = 0; k < days; k += std::max<size_t>(1, days / 400)) {
	t0 = std::chrono::steady_clock::now();
	const unsigned char *codes = day_store_codes(store, store.days[k]);
	std::memcpy(image.data(), codes, cells);
	checksum += image[cells / 2];
	steps.push_back(seconds_since(t0) * 1000);
	day_store_release(store, store.days[k]);
    }
    std::sort(steps.begin(), steps.end());
    double step = steps[steps.size() / 2];
    long showing = resident_kib();
    std::printf("  day step, one frame decoded (median of %zu): %8.3f ms"
	    "  (largest %.3f ms); target <= 5 ms: %s\n", steps.size(), step,
	    steps.back(), verdict(steps.back() <= 5.0));
    std::printf("  resident memory: %ld MiB before open, %ld MiB opened,"
	    " %ld MiB showing a day; target <= 300 MiB: %s\n",
	    before / 1024, opened / 1024, showing / 1024,
	    verdict(showing / 1024 <= 300));

    /* The series of every day from the slices, as for a region not
     * cached with the fields: the whole grid's cell areas as weights. */
    std::vector<double> weights(cells, 0.0);
    const std::vector<double> &areas = cell_areas(grid);
    for (size_t k = grid.columns; k < cells; k++) {
	weights[k] = areas[k - grid.columns];
    }
    std::vector<DayTotals> totals;
    t0 = std::chrono::steady_clock::now();
    day_series(store, weights, 0, &totals);
    double series = seconds_since(t0);
    double stored = 0, sum = 0;
    for (int slot : store.days) {
	stored += store.slots[slot].extent;
	sum += totals[slot].extent;
    }
    std::printf("  daily extent series of %zu days:        %8.3f s"
	    "  target <= 1 s: %s (cached with the fields: %s)\n", days, series,
	    verdict(series <= 1.0),
	    std::fabs(stored - sum) <= 1e-6 * std::fabs(sum) ? "same" : "DIFFERS");
    std::printf("  resident memory after the series:        %ld MiB\n",
	    resident_kib() / 1024);
    day_store_close(&store);
    return checksum < 0;
}
