/*
 * season.cpp --
 *
 *	The ice season of a calendar year from the day store (season.h).
 *	The days of the year are dealt to the threads in contiguous
 *	blocks; each decodes its days into a buffer of its own and counts,
 *	per cell, the days of 15..100% or the pole hole, whether the cell
 *	was ever no data, and the surface class it had (land, coast and
 *	lake keep theirs; a cell the pole hole covers on any day is shown
 *	as the pole hole, its season unseen).  The counts of the threads
 *	are then added.
 */

#include "season.h"
#include "analysis.h"
#include "climatology.h"
#include "field.h"

#include <algorithm>
#include <thread>

static const int SEASON_PERCENT = 15;	/* a day of ice at the cell */

/* What one thread counts over its days. */
struct SeasonCounts {
    std::vector<unsigned short> ice;
    std::vector<unsigned char> missing;	/* 1: no data on a day */
    std::vector<unsigned char> surface;	/* a class code seen, or 0 */
};

/* Counts the slots [first, last) of slots into counts. */
static void
count_days(const DayStore &store, const std::vector<int> &slots, size_t first,
	size_t last, SeasonCounts *counts)
{
    size_t cells = store.slice_bytes;
    std::vector<unsigned char> codes(cells);
    counts->ice.assign(cells, 0);
    counts->missing.assign(cells, 0);
    counts->surface.assign(cells, 0);
    unsigned short *ice = counts->ice.data();
    unsigned char *missing = counts->missing.data();
    unsigned char *surface = counts->surface.data();
    for (size_t s = first; s < last; s++) {
	day_store_decode(store, slots[s], codes.data());	/* else missing */
	for (size_t k = 0; k < cells; k++) {
	    unsigned char c = codes[k];
	    if (c <= CODE_MAX_PERCENT) {
		ice[k] += c >= SEASON_PERCENT;
	    } else if (c == CODE_MISSING) {
		missing[k] = 1;
	    } else {
		/* The pole hole is ice, as the extent counts it; land,
		 * coast and lake outrank it. */
		ice[k] += c == CODE_POLE;
		if (surface[k] == 0 || surface[k] == CODE_POLE) {
		    surface[k] = c;
		}
	    }
	}
    }
}

/*
 * season_year --
 *
 *	Fills out with the season of year: the days of the year held and
 *	complete, and per cell the days of ice and why a cell has no value.
 */

void
season_year(const DayStore &store, int year, int threads, SeasonYear *out)
{
    size_t cells = store.slice_bytes;
    int first = day_number(year, 1, 1), end = day_number(year + 1, 1, 1);
    std::vector<int> slots;
    out->year = year;
    out->days = end - first;
    out->held = 0;
    out->complete = 0;
    for (int date = first; date < end; date++) {
	int slot = day_store_find(store, date);
	if (slot < 0) {
	    continue;
	}
	const DaySlot &s = store.slots[slot];
	out->held++;
	out->complete += !share_incomplete(s.missing, s.ocean);
	slots.push_back(slot);
    }
    if (threads <= 0) {
	threads = (int) std::thread::hardware_concurrency();
    }
    threads = std::max(1, std::min(threads, (int) slots.size()));
    std::vector<SeasonCounts> counts(threads);
    std::vector<std::thread> workers;
    size_t block = (slots.size() + threads - 1) / threads;
    for (int t = 1; t < threads; t++) {
	size_t from = std::min(slots.size(), t * block);
	size_t to = std::min(slots.size(), from + block);
	workers.emplace_back(count_days, std::cref(store), std::cref(slots),
		from, to, &counts[t]);
    }
    count_days(store, slots, 0, std::min(slots.size(), block), &counts[0]);
    for (std::thread &w : workers) {
	w.join();
    }
    for (int t = 1; t < threads; t++) {
	for (size_t k = 0; k < cells; k++) {
	    counts[0].ice[k] += counts[t].ice[k];
	    counts[0].missing[k] |= counts[t].missing[k];
	    unsigned char c = counts[t].surface[k];
	    unsigned char &into = counts[0].surface[k];
	    if (c != 0 && (into == 0 || into == CODE_POLE)) {
		into = c;
	    }
	}
    }
    bool counted = season_counts(*out);
    out->ice = std::move(counts[0].ice);
    out->surface = std::move(counts[0].surface);
    out->gap.assign(cells, SEASON_VALUE);
    for (size_t k = 0; k < cells; k++) {
	if (out->surface[k] != 0) {
	    out->gap[k] = SEASON_SURFACE;
	} else if (!counted) {
	    out->gap[k] = SEASON_YEAR_INCOMPLETE;
	} else if (counts[0].missing[k]) {
	    out->gap[k] = SEASON_DAYS_MISSING;
	}
    }
}

/*
 * season_anomaly --
 *
 *	The days of shown at each cell less the mean of the period's years
 *	that count there; a cell with fewer than PERIOD_MIN_YEARS of them
 *	has none (SEASON_FEW_YEARS), one without a value in shown keeps
 *	shown's reason.
 */

void
season_anomaly(const SeasonYear &shown,
	const std::vector<const SeasonYear *> &period,
	std::vector<float> *value, std::vector<unsigned char> *gap, int *years)
{
    size_t cells = shown.ice.size();
    std::vector<const SeasonYear *> counted;
    for (const SeasonYear *y : period) {
	if (season_counts(*y) && y->ice.size() == cells) {
	    counted.push_back(y);
	}
    }
    *years = (int) counted.size();
    value->assign(cells, 0.0f);
    gap->assign(shown.gap.begin(), shown.gap.end());
    for (size_t k = 0; k < cells; k++) {
	if ((*gap)[k] != SEASON_VALUE) {
	    continue;
	}
	long sum = 0;
	int n = 0;
	for (const SeasonYear *y : counted) {
	    if (y->gap[k] == SEASON_VALUE) {
		sum += y->ice[k];
		n++;
	    }
	}
	if (n < PERIOD_MIN_YEARS) {
	    (*gap)[k] = SEASON_FEW_YEARS;
	} else {
	    (*value)[k] = (float) ((double) shown.ice[k] - (double) sum / n);
	}
    }
}

/* The season of a year, kept in the cache until the archive changes. */
static const SeasonYear &
cached_year(AnalysisCache *cache, const DayStore &days, int year)
{
    auto at = cache->seasons.find(year);
    if (at == cache->seasons.end()) {
	at = cache->seasons.emplace(year, SeasonYear()).first;
	season_year(days, year, 0, &at->second);
    }
    return at->second;
}

/*
 * season_field --
 *
 *	The map field of the ice season of year (anomaly: its difference
 *	from the mean of the period from period, the first year): a value
 *	where the cell has one, land, coast, lake and the pole hole in
 *	their classes, and "no climatology" with its SeasonGap elsewhere.
 */

void
season_field(AnalysisCache *cache, const DayStore &days, int year,
	bool anomaly, int period, MapField *field)
{
    const SeasonYear &shown = cached_year(cache, days, year);
    size_t cells = shown.ice.size();
    field->mode = MODE_SEASON;
    field->season_anomaly = anomaly;
    field->first_year = field->last_year = year;
    field->season_days = shown.days;
    field->season_complete = shown.complete;
    field->period = period;
    field->years = 0;
    std::vector<float> anomalies;
    if (anomaly) {
	std::vector<const SeasonYear *> of_period;
	for (int y = period; y < period + PERIOD_YEARS; y++) {
	    of_period.push_back(&cached_year(cache, days, y));
	}
	season_anomaly(shown, of_period, &anomalies, &field->season_gap,
		&field->years);
    } else {
	field->season_gap = shown.gap;
    }
    field->value.assign(cells, 0.0f);
    field->klass.assign(cells, CLASS_VALUE);
    for (size_t k = 0; k < cells; k++) {
	unsigned char gap = field->season_gap[k];
	if (gap == SEASON_SURFACE) {
	    field->klass[k] = shown.surface[k];
	} else if (gap != SEASON_VALUE) {
	    field->klass[k] = CLASS_NO_CLIMATOLOGY;
	} else {
	    field->value[k] = anomaly ? anomalies[k] : (float) shown.ice[k];
	}
    }
}

/* The words of a season map's cell without a value, by its SeasonGap. */
std::string
season_gap_text(const MapField &field, size_t k)
{
    switch (field.season_gap[k]) {
    case SEASON_YEAR_INCOMPLETE:
	return "incomplete year (" + std::to_string(field.season_complete)
		+ " of " + std::to_string(field.season_days)
		+ " days complete)";
    case SEASON_DAYS_MISSING:
	return "days without data";
    default:
	return "fewer than 20 complete years";
    }
}
