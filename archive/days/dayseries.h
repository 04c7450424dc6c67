/*
 * dayseries.h --
 *
 *	The daily extent and area of every day a day store holds, for the
 *	whole grid or for a region of it: one pass over the slices, shared
 *	among threads, each slice's pages released from the resident set
 *	once counted.  No Tcl.
 */

#ifndef NIVORA_DAYSERIES_H
#define NIVORA_DAYSERIES_H

#include "daystore.h"

#include <vector>

/* The totals of one day, km^2; NaN for a day without data. */
struct DayTotals {
    double extent;		/* cells of at least 15%, the pole hole */
    double area;		/* concentration x cell area, pole hole out */
    double missing;		/* cells of no data */
    double ocean;		/* cells not land, coast or lake */
};

/*
 * Fills totals with one entry per slot of store (in slot order), each
 * cell weighted by weights (image layout, columns x rows: the cell's
 * true area in km^2, 0 outside the region).  A day with no cell of
 * data inside the weights has NaN totals.  threads 0 takes the
 * machine's processors.
 */
void	day_series(const DayStore &store, const std::vector<double> &weights,
	    int threads, std::vector<DayTotals> *totals);

#endif /* NIVORA_DAYSERIES_H */
