/*
 * climatology.h --
 *
 *	The daily climatology of a series of daily values (extent or area):
 *	per day of the year, over a span of reference years, the median
 *	with its interquartile and interdecile ranges and the mean with its
 *	standard deviation, each resting on the years that hold that day.
 *	The year has 366 slots: 29 February keeps its own (slot 59), so
 *	that 1 March is slot 60 in every year, and rests on as many years as
 *	its neighbours: a year without one gives it the mean of its 28
 *	February and 1 March (when it holds both).  Missing days (no value,
 *	or not in the series) are left out, never filled.  A slot with
 *	fewer than two thirds of the reference years (20 of 30) has no
 *	statistics.  No Tcl.
 */

#ifndef NIVORA_CLIMATOLOGY_H
#define NIVORA_CLIMATOLOGY_H

#include <string>
#include <vector>

enum { DAY_SLOTS = 366 };

/*
 * The one rule of every climatology (of a cell, a total, a day of the
 * year): a period of 30 years, 1981-2010 by default or 1991-2020, its
 * complete months or days only, and at least 20 of its years; with
 * fewer there is no climatology, said as "no climatology (8 of 30
 * years)", never another period instead.
 */
enum {
    PERIOD_DEFAULT_FIRST = 1981,
    PERIOD_YEARS = 30,
    PERIOD_MIN_YEARS = 20
};
bool	period_parse(const char *text, int *first);
std::string period_text(int first);		/* "1981-2010" */
std::string period_years_text(int first, int years);
int	period_years_needed(int first, int last);

/* One value of a daily series; a NaN value is a missing day. */
struct DayValue {
    int date;			/* days since 1970-01-01 */
    double value;
};

/* The climatology of one slot; every statistic is NaN without years. */
struct ClimateSlot {
    int years;			/* how many reference years hold the slot */
    double median;
    double p10, p25, p75, p90;	/* percentiles, linear between ranks */
    double mean;
    double sd;			/* sample standard deviation; NaN below 2 */
};

int	day_slot(int month, int day);	/* 0..365 */
int	month_length(int year, int month);
int	monthly_days_needed(int year, int month);
double	sorted_percentile(const std::vector<double> &sorted, double p);
void	daily_climatology(const std::vector<DayValue> &series, int first_year,
	    int last_year, std::vector<ClimateSlot> *slots);

#endif /* NIVORA_CLIMATOLOGY_H */
