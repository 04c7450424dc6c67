/*
 * grid.cpp --
 *
 *	The true areas of the cells of the two grids the archive holds
 *	(computed in projection/grids.cpp once per grid, on first use), and
 *	the extent and area of a month over them.
 */

#include "store.h"
#include "grids.h"

#include <algorithm>


const std::vector<double> &
cell_areas(const GridSpec &grid)
{
    static std::vector<double> north, south;
    std::vector<double> &areas = (grid.hemisphere == 'N') ? north : south;

    if (areas.empty()) {
	grid_cell_areas(grid, &areas);
    }
    return areas;
}

/*
 * sum_totals --
 *
 *	The sums of month_totals over the published rows of a month: cells
 *	codes[0 .. cells) in published layout, each taking its own cell's
 *	area; fine and region NULL or beside codes.  One loop for the image
 *	layout and the decoded field, so that both give the same doubles.
 */

static MonthTotals
sum_totals(const GridSpec &grid, const unsigned char *codes,
    const signed char *fine, size_t cells, const unsigned char *region)
{
    const std::vector<double> &areas = cell_areas(grid);
    MonthTotals totals = {0.0, 0.0, 0.0, 0.0, false};
    size_t width = (size_t) grid.columns;

    for (int r = 0; r < grid.rows; r++) {
	size_t at = (size_t) r * width;
	const double *area = &areas[at];
	const unsigned char *inside = region ? &region[at] : nullptr;

	for (size_t c = 0; c < width && at + c < cells; c++) {
	    int code = codes[at + c];

	    if (inside != nullptr && !inside[c]) {
		continue;
	    }

	    if (code <= CODE_MAX_PERCENT) {
		int permille = 10 * code + (fine ? fine[at + c] : 0);
		if (permille >= EXTENT_PERMILLE) {
		    totals.extent += area[c];
		    totals.area += permille * area[c] / 1000.0;
		}
	    } else if (code == CODE_POLE) {
		totals.extent += area[c];
	    } else if (code != CODE_LAND && code != CODE_COAST
		       && code != CODE_LAKE) {
		totals.missing += area[c];
	    }
	    if (code != CODE_LAND && code != CODE_COAST && code != CODE_LAKE) {
		totals.ocean += area[c];
	    }
	}
    }
    totals.incomplete = share_incomplete(totals.missing, totals.ocean);
    return totals;
}

/*
 * month_totals --
 *
 *	Totals of one month in image layout (rows + 1 rows: image row r
 *	holds published row r - 1, whose cell area it takes; image row 0
 *	holds no data).  By the published convention: extent is the whole
 *	area of each cell of at least 15% and of each flagged pole-hole
 *	cell (taken as ice); area is concentration times cell area over the
 *	cells of at least 15%, the pole hole left out.  The 15% test is made
 *	on the per mille where the product gives it.  Missing is the area
 *	of the cells of no data; a month is incomplete when that is more
 *	than 5% of its ocean (every cell that is not land, coast or lake).
 *	With a region (image layout, nonzero inside), only the cells
 *	inside it count.
 */

MonthTotals
month_totals(const GridSpec &grid, const std::vector<unsigned char> &image,
    const std::vector<signed char> &fine, const unsigned char *region)
{
    size_t width = (size_t) grid.columns;

    if (image.size() <= width) {
	return sum_totals(grid, nullptr, nullptr, 0, nullptr);
    }
    return sum_totals(grid, image.data() + width,
	    fine.empty() ? nullptr : fine.data() + width, image.size() - width,
	    region ? region + width : nullptr);
}

/*
 * field_totals --
 *
 *	Sets a decoded month's hemisphere totals: month_totals' figures of
 *	its codes in image layout, summed from the published layout as it
 *	is.
 */

void
field_totals(Field *field)
{
    field->totals = sum_totals(*grid_of(field->hemisphere),
	    field->codes.data(), field->fine.empty() ? nullptr
		: field->fine.data(), field->codes.size(), nullptr);
    field->totaled = true;
}

/*
 * month_incomplete --
 *
 *	Whether a month is incomplete, as month_totals says, decided first
 *	by counting: with every missing cell at the largest cell area and
 *	every ocean cell at the smallest, a month whose missing share stays
 *	under the limit is complete for certain, and only the others need
 *	the areas summed.  Most months have few missing cells, so the
 *	climatologies that leave out the incomplete months seldom sum.
 */

bool
month_incomplete(const GridSpec &grid, const std::vector<unsigned char> &image,
    const std::vector<signed char> &fine)
{
    static double smallest[2], largest[2];
    int which = (grid.hemisphere == 'N') ? 0 : 1;
    if (largest[which] == 0.0) {
	const std::vector<double> &areas = cell_areas(grid);
	auto bounds = std::minmax_element(areas.begin(), areas.end());
	smallest[which] = *bounds.first;
	largest[which] = *bounds.second;
    }
    size_t missing = 0, ocean = 0;
    size_t from = (size_t) grid.columns, to = std::min(image.size(),
	    (size_t) grid.columns * (grid.rows + 1));

    for (size_t k = from; k < to; k++) {
	unsigned char code = image[k];
	missing += code > CODE_MAX_PERCENT && code != CODE_POLE
		&& code != CODE_LAND && code != CODE_COAST && code != CODE_LAKE;
	ocean += code != CODE_LAND && code != CODE_COAST && code != CODE_LAKE;
    }
    if ((double) missing * largest[which]
	    <= INCOMPLETE_SHARE * (double) ocean * smallest[which]) {
	return false;
    }
    return month_totals(grid, image, fine).incomplete;
}
