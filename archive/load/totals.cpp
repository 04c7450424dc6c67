/*
 * totals.cpp --
 *
 *	The kept totals of an open archive's months (totals.h).  The
 *	hemisphere's come with the month from its decoding (or its cache
 *	entry); those of a month that took its surface types from another
 *	file are summed here and forgotten at each open; a region's are kept beside
 *	a copy of its mask and forgotten when a call brings another mask,
 *	whatever made it (another region, a region file loaded again), so
 *	that they never outlive what they were summed over.
 */

#include "totals.h"

#include <cstring>

void
kept_totals_reset(KeptTotals *kept, size_t months)
{
    kept->hemisphere.assign(months, MonthTotals());
    kept->hemisphere_known.assign(months, 0);
    kept->region.clear();
    kept->in_region.assign(months, MonthTotals());
    kept->region_known.assign(months, 0);
}

const MonthTotals &
kept_totals(KeptTotals *kept, const Archive &archive, size_t index,
    const std::vector<unsigned char> *mask)
{
    const ArchiveMonth &m = archive.months[index];
    size_t months = archive.months.size();

    if (kept->hemisphere.size() != months) {
	kept_totals_reset(kept, months);
    }
    if (mask == nullptr && m.totaled) {
	return m.totals;	/* summed where the month was decoded */
    }
    if (mask == nullptr) {
	if (!kept->hemisphere_known[index]) {
	    kept->hemisphere[index] = month_totals(*archive.grid, m.codes,
		    m.fine);
	    kept->hemisphere_known[index] = 1;
	}
	return kept->hemisphere[index];
    }
    if (kept->region.size() != mask->size() || std::memcmp(
	    kept->region.data(), mask->data(), mask->size()) != 0) {
	kept->region = *mask;
	kept->region_known.assign(months, 0);
    }
    if (!kept->region_known[index]) {
	kept->in_region[index] = month_totals(*archive.grid, m.codes, m.fine,
		mask->data());
	kept->region_known[index] = 1;
    }
    return kept->in_region[index];
}
