/*
 * dayseries.cpp --
 *
 *	The daily series of a day store (dayseries.h).  Each cell adds its
 *	weight to the extent when its code is 15..100 or the pole hole, and
 *	its weight times the concentration to the area when its code is
 *	15..100 (the published convention: area over the cells counted in
 *	the extent, the pole hole left out).  Two tables of 256 factors do
 *	the classing, so the inner loop has no branch.  The slots are
 *	dealt to the threads in contiguous blocks.  Each thread reads its
 *	frames with pread into a buffer of its own rather than through the
 *	mapping: a pass over every day would otherwise fault in every page
 *	of the store, and leave them resident.
 */

#include "dayseries.h"
#include "field.h"

#include <unistd.h>

#include <cmath>
#include <limits>
#include <thread>

static const int EXTENT_THRESHOLD = 15;	/* percent counted as ice cover */

/* The factors of each code: extent, area, missing, ocean, and whether
 * it is data. */
struct CodeFactors {
    double extent[256];
    double area[256];
    double missing[256];
    double ocean[256];
    unsigned char data[256];	/* 1: the code is data (seen) */
};

static void
fill_factors(CodeFactors *f)
{
    for (int code = 0; code < 256; code++) {
	bool ice = code >= EXTENT_THRESHOLD && code <= CODE_MAX_PERCENT;
	f->extent[code] = (ice || code == CODE_POLE) ? 1.0 : 0.0;
	f->area[code] = ice ? code / 100.0 : 0.0;
	f->data[code] = code <= CODE_MAX_PERCENT || code == CODE_POLE;
	f->ocean[code] = (code != CODE_LAND && code != CODE_COAST
		&& code != CODE_LAKE) ? 1.0 : 0.0;
	f->missing[code] = (f->ocean[code] != 0.0 && !f->data[code])
		? 1.0 : 0.0;
    }
}

static void
count_slots(const DayStore &store, const std::vector<double> &weights,
	const CodeFactors &f, size_t first, size_t last,
	std::vector<DayTotals> *totals)
{
    size_t cells = (size_t) store.columns * store.rows;
    const double *w = weights.data();
    std::vector<unsigned char> buffer(cells);

    for (size_t s = first; s < last; s++) {
	const unsigned char *codes = buffer.data();
	day_store_decode(store, (int) s, buffer.data());	/* else missing */
	/* Four sums of each, so that the additions do not wait on one
	 * another; the histogram of the codes says whether any is data. */
	double extent[4] = {0, 0, 0, 0}, area[4] = {0, 0, 0, 0};
	double missing[4] = {0, 0, 0, 0}, ocean[4] = {0, 0, 0, 0};
	unsigned char any = 0;
	size_t k = 0;
	for (; k + 4 <= cells; k += 4) {
	    for (int lane = 0; lane < 4; lane++) {
		unsigned char c = codes[k + lane];
		extent[lane] += w[k + lane] * f.extent[c];
		area[lane] += w[k + lane] * f.area[c];
		missing[lane] += w[k + lane] * f.missing[c];
		ocean[lane] += w[k + lane] * f.ocean[c];
		any |= f.data[c] & (w[k + lane] != 0);
	    }
	}
	for (; k < cells; k++) {
	    unsigned char c = codes[k];
	    extent[0] += w[k] * f.extent[c];
	    area[0] += w[k] * f.area[c];
	    missing[0] += w[k] * f.missing[c];
	    ocean[0] += w[k] * f.ocean[c];
	    any |= f.data[c] & (w[k] != 0);
	}
	DayTotals day = {(extent[0] + extent[1]) + (extent[2] + extent[3]),
	    (area[0] + area[1]) + (area[2] + area[3]),
	    (missing[0] + missing[1]) + (missing[2] + missing[3]),
	    (ocean[0] + ocean[1]) + (ocean[2] + ocean[3])};
	if (!any) {
	    day.extent = day.area = std::numeric_limits<double>::quiet_NaN();
	}
	(*totals)[s] = day;
    }
}

void
day_series(const DayStore &store, const std::vector<double> &weights,
	int threads, std::vector<DayTotals> *totals)
{
    static CodeFactors factors;
    static bool filled = false;
    size_t slots = store.slots.size();

    if (!filled) {
	fill_factors(&factors);
	filled = true;
    }
    totals->assign(slots, DayTotals{0, 0, 0, 0});
    if (threads <= 0) {
	threads = (int) std::thread::hardware_concurrency();
    }
    if (threads < 1) {
	threads = 1;
    }
    if ((size_t) threads > slots) {
	threads = slots > 0 ? (int) slots : 1;
    }
    std::vector<std::thread> workers;
    size_t block = (slots + threads - 1) / threads;
    for (int t = 1; t < threads; t++) {
	size_t first = t * block, last = std::min(slots, first + block);
	if (first < last) {
	    workers.emplace_back(count_slots, std::cref(store),
		    std::cref(weights), std::cref(factors), first, last, totals);
	}
    }
    count_slots(store, weights, factors, 0, std::min(slots, block), totals);
    for (std::thread &w : workers) {
	w.join();
    }
}
