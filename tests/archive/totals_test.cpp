/*
 * totals_test.cpp --
 *
 *	The incomplete test of a month: month_incomplete, which decides most
 *	months by counting cells, must answer as the areas summed by
 *	month_totals do, also for months whose missing share lies right at
 *	the 5% limit, where the count cannot decide.
 */

#include "store.h"
#include "grids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

struct IncompleteCase {
    const char *name;
    double share;		/* of the ocean cells made missing */
    bool smallest_first;	/* missing cells taken from the smallest up */
};

const IncompleteCase cases[] = {
    {"none", 0.0, true},
    {"few", 0.01, true},
    {"below_limit_small_cells", 0.048, true},
    {"below_limit_large_cells", 0.048, false},
    {"near_limit_small_cells", 0.0505, true},
    {"near_limit_large_cells", 0.0495, false},
    {"above_limit", 0.06, true},
    {"all", 1.0, false},
};

class Incomplete : public testing::TestWithParam<IncompleteCase> {};

TEST_P(Incomplete, AgreesWithTheAreas)
{
    const IncompleteCase &c = GetParam();
    const GridSpec &grid = *grid_of('N');
    size_t width = (size_t) grid.columns;
    size_t cells = width * (grid.rows + 1);
    std::vector<unsigned char> image(cells, 50);
    std::fill(image.begin(), image.begin() + width, CODE_MISSING);
    /* Land down the first ten columns, as a real field has some. */
    for (size_t k = width; k < cells; k += width) {
	std::fill(image.begin() + k, image.begin() + k + 10, CODE_LAND);
    }

    /* The ocean cells of published layout, by their true area. */
    const std::vector<double> &areas = cell_areas(grid);
    std::vector<size_t> ocean;
    for (size_t k = width; k < cells; k++) {
	if (image[k] != CODE_LAND) {
	    ocean.push_back(k);
	}
    }
    std::sort(ocean.begin(), ocean.end(), [&](size_t a, size_t b) {
	return c.smallest_first ? areas[a - width] < areas[b - width]
		: areas[a - width] > areas[b - width];
    });
    size_t count = (size_t) (c.share * ocean.size());
    double missing = 0.0, total = 0.0;
    for (size_t n = 0; n < ocean.size(); n++) {
	total += areas[ocean[n] - width];
	if (n < count) {
	    image[ocean[n]] = CODE_MISSING;
	    missing += areas[ocean[n] - width];
	}
    }
    std::vector<signed char> fine;
    bool expected = missing > 0.05 * total;

    EXPECT_EQ(month_totals(grid, image, fine).incomplete, expected);
    EXPECT_EQ(month_incomplete(grid, image, fine), expected);
}

INSTANTIATE_TEST_SUITE_P(Totals, Incomplete, testing::ValuesIn(cases),
    [](const testing::TestParamInfo<IncompleteCase> &info) {
	return std::string(info.param.name);
    });

}  // namespace
