/*
 * season.h --
 *
 *	The ice season of a calendar year at each cell of a day store: the
 *	days of the year on which the cell held at least 15% (the pole hole
 *	counted as ice, as the extent counts it), and its anomaly from the
 *	mean season of a climatology period.  A year counts only when the
 *	store holds every one of its days and each of them is complete (at
 *	most 5% of its ocean no data, the rule of field.h); a cell of such
 *	a year counts only when it has a value on every day.  The climatology
 *	of a cell rests on the counted years of the period at the cell and
 *	needs 20 of them (climatology.h).  No Tcl.
 */

#ifndef NIVORA_SEASON_H
#define NIVORA_SEASON_H

#include "daystore.h"

#include <vector>

/* The longest season, days: the end of its colour scale. */
enum { SEASON_MAX_DAYS = 366 };

/* Why a cell of a season map has no value (SEASON_VALUE: it has one). */
enum SeasonGap {
    SEASON_VALUE = 0,
    SEASON_YEAR_INCOMPLETE,	/* a day of the year not held or incomplete */
    SEASON_DAYS_MISSING,	/* no data at the cell on a day */
    SEASON_FEW_YEARS,		/* fewer than 20 counted years in the period */
    SEASON_SURFACE		/* land, coast, lake or the pole hole */
};

/* One calendar year of the store, cells in the store's layout. */
struct SeasonYear {
    int year = 0;
    int days = 0;			/* of the calendar year, 365 or 366 */
    int held = 0;			/* of them held */
    int complete = 0;			/* of them held and complete */
    std::vector<unsigned short> ice;	/* days of at least 15% */
    std::vector<unsigned char> gap;	/* SeasonGap of the cell */
    std::vector<unsigned char> surface;	/* SEASON_SURFACE cells: the code
					 * (land, coast, lake, pole hole) */
};

/* Whether a year counts: every day held and complete. */
static inline bool
season_counts(const SeasonYear &y)
{
    return y.days > 0 && y.complete == y.days;
}

/* The season of a year (threads 0: the machine's processors). */
void	season_year(const DayStore &store, int year, int threads,
	    SeasonYear *out);

/*
 * The anomaly of a year from its period's mean: per cell the days less
 * the mean of the period's counted years (gap SEASON_VALUE), or the
 * reason there is none; *years the counted years of the period.  The
 * seasons of the period's years are given in period, one a year of it
 * (a year without days is one that does not count).
 */
void	season_anomaly(const SeasonYear &shown,
	    const std::vector<const SeasonYear *> &period,
	    std::vector<float> *value, std::vector<unsigned char> *gap,
	    int *years);

#endif /* NIVORA_SEASON_H */
