/*
 * climatology.cpp --
 *
 *	The daily climatology (climatology.h).  The values of each slot are
 *	gathered from the reference years, sorted, and read at their
 *	percentiles by linear interpolation between the order statistics
 *	(rank p (n - 1) counted from 0, the usual definition of spreadsheets
 *	and statistics packages); the median is the 50th percentile.
 */

#include "climatology.h"
#include "daystore.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

/* The slot of a calendar day, 0 (1 January) to 365 (31 December): its
 * day of a leap year, less one. */
int
day_slot(int month, int day)
{
    return calendar_day_of_year(2000, month, day) - 1;
}

/* Whether text names a period a climatology may take: its first year. */
bool
period_parse(const char *text, int *first)
{
    static const int firsts[] = {1981, 1991};
    for (int f : firsts) {
	if (period_text(f) == text) {
	    *first = f;
	    return true;
	}
    }
    return false;
}

std::string
period_text(int first)
{
    return std::to_string(first) + "-"
	    + std::to_string(first + PERIOD_YEARS - 1);
}

/*
 * period_years_text --
 *
 *	How a climatology of a period names what it rests on: "1981-2010,
 *	28 of 30 years", or, with fewer than 20, "no climatology (8 of 30
 *	years)".
 */

std::string
period_years_text(int first, int years)
{
    std::string count = std::to_string(years) + " of "
	    + std::to_string((int) PERIOD_YEARS) + " years";
    if (years < PERIOD_MIN_YEARS) {
	return "no climatology (" + count + ")";
    }
    return period_text(first) + ", " + count;
}

/* The years a climatology of first..last needs: two thirds, 20 of 30. */
int
period_years_needed(int first, int last)
{
    return (2 * (last - first + 1) + 2) / 3;
}

/* The days of a month. */
int
month_length(int year, int month)
{
    return calendar_month_days(year, month);
}

/*
 * monthly_days_needed --
 *
 *	The complete days a monthly value from days rests on at least: 20,
 *	or 10 before August 1987, when the sensor of those years gave a
 *	field every other day (the producers' own monthly minimum).
 */

int
monthly_days_needed(int year, int month)
{
    return (year < 1987 || (year == 1987 && month < 8)) ? 10 : 20;
}

/*
 * sorted_percentile --
 *
 *	The p-th percentile (0..100) of ascending values: between the
 *	values at ranks floor and ceil of p (n - 1) / 100, in proportion.
 *	NaN for no values.
 */

double
sorted_percentile(const std::vector<double> &sorted, double p)
{
    if (sorted.empty()) {
	return std::numeric_limits<double>::quiet_NaN();
    }
    double rank = p / 100.0 * (double) (sorted.size() - 1);
    size_t below = (size_t) std::floor(rank);
    size_t above = std::min(below + 1, sorted.size() - 1);
    double part = rank - (double) below;
    return sorted[below] + part * (sorted[above] - sorted[below]);
}

/*
 * daily_climatology --
 *
 *	Fills slots (DAY_SLOTS of them) from the days of series that fall
 *	in the years first_year..last_year and have a value.  A date held
 *	twice counts once, its first value.  29 February takes, in each
 *	year without one, the mean of that year's 28 February and 1 March
 *	when both have a value.  A slot with fewer years than
 *	period_years_needed keeps its count and no statistics.
 */

void
daily_climatology(const std::vector<DayValue> &series, int first_year,
	int last_year, std::vector<ClimateSlot> *slots)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::vector<double>> values(DAY_SLOTS);
    std::unordered_set<int> taken;
    std::unordered_map<int, double> feb28, mar1;	/* by year */

    for (const DayValue &v : series) {
	int year, month, day;
	day_civil(v.date, &year, &month, &day);
	if (year < first_year || year > last_year || std::isnan(v.value)
		|| !taken.insert(v.date).second) {
	    continue;
	}
	values[day_slot(month, day)].push_back(v.value);
	if (month == 2 && day == 28) {
	    feb28[year] = v.value;
	} else if (month == 3 && day == 1) {
	    mar1[year] = v.value;
	}
    }
    /* 29 February of the years without one, from its neighbours. */
    for (const auto &f : feb28) {
	int year = f.first;
	auto m = mar1.find(year);
	if (!calendar_leap(year) && m != mar1.end()) {
	    values[day_slot(2, 29)].push_back((f.second + m->second) / 2.0);
	}
    }
    size_t needed = (size_t) period_years_needed(first_year, last_year);

    slots->assign(DAY_SLOTS, ClimateSlot{0, nan, nan, nan, nan, nan, nan,
	    nan});
    for (int s = 0; s < DAY_SLOTS; s++) {
	std::vector<double> &v = values[s];
	ClimateSlot &slot = (*slots)[s];
	size_t n = v.size();

	slot.years = (int) n;
	if (n == 0 || n < needed) {
	    continue;
	}
	std::sort(v.begin(), v.end());
	slot.median = sorted_percentile(v, 50);
	slot.p10 = sorted_percentile(v, 10);
	slot.p25 = sorted_percentile(v, 25);
	slot.p75 = sorted_percentile(v, 75);
	slot.p90 = sorted_percentile(v, 90);
	double sum = 0;
	for (double x : v) {
	    sum += x;
	}
	slot.mean = sum / (double) n;
	if (n >= 2) {
	    double squares = 0;
	    for (double x : v) {
		squares += (x - slot.mean) * (x - slot.mean);
	    }
	    slot.sd = std::sqrt(squares / (double) (n - 1));
	}
    }
}
