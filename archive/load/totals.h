/*
 * totals.h --
 *
 *	The extent and area of the months of an open archive, kept
 *	(totals.cpp): each month's hemisphere totals as its decoding summed
 *	them (ArchiveMonth::totals), or computed once on its first ask after
 *	the open where it has none, and those of the last region asked for,
 *	until another region is.  A call for a month asked before is a
 *	lookup; the figures are month_totals' own.
 */

#ifndef NIVORA_TOTALS_H
#define NIVORA_TOTALS_H

#include "store.h"

#include <vector>

struct KeptTotals {
    std::vector<MonthTotals> hemisphere;
    std::vector<char> hemisphere_known;
    std::vector<unsigned char> region;	/* the mask of region_totals */
    std::vector<MonthTotals> in_region;
    std::vector<char> region_known;
};

/* Forgets every total: the archive now holds months months. */
void	kept_totals_reset(KeptTotals *kept, size_t months);

/*
 * The totals of month index of the archive, of the hemisphere or, with
 * a mask (image layout, nonzero inside), of the region.
 */
const MonthTotals &kept_totals(KeptTotals *kept, const Archive &archive,
	    size_t index, const std::vector<unsigned char> *mask);

#endif /* NIVORA_TOTALS_H */
