/*
 * grid.cpp --
 *
 *	The true areas of the cells of the two grids the archive holds
 *	(computed in projection/grids.cpp once per grid, on first use), and
 *	the extent and area of a month over them.  The two helpers every
 *	reader uses to word a refusal live here too.
 */

#include "archive.h"
#include "grids.h"

#include <cstdio>

static const int EXTENT_THRESHOLD = 15;	/* percent counted as ice cover */

int
refuse_file(const char *path, std::string *reason, const std::string &why)
{
    *reason = std::string(path) + ": " + why;
    return -1;
}

std::string
reason_number(double v)
{
    char text[32];
    snprintf(text, sizeof text, "%.10g", v);
    return text;
}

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
 * month_totals --
 *
 *	Extent and area of one month in image layout.  Image row r holds
 *	published row r - 1, whose cell areas it takes; image row 0 holds no
 *	data.  Extent counts the whole area of each cell of at least 15% and
 *	of each pole-hole cell (taken as ice, the usual practice); area sums
 *	concentration times cell area over the cells seen, the pole hole
 *	left out.
 */

MonthTotals
month_totals(const GridSpec &grid, const std::vector<unsigned char> &image)
{
    const std::vector<double> &areas = cell_areas(grid);
    MonthTotals totals = {0.0, 0.0};

    for (int r = 1; r < grid.rows; r++) {
	const unsigned char *row = &image[(size_t) r * grid.columns];
	const double *area = &areas[(size_t) (r - 1) * grid.columns];

	for (int c = 0; c < grid.columns; c++) {
	    int code = row[c];

	    if (code <= CODE_MAX_PERCENT) {
		if (code >= EXTENT_THRESHOLD) {
		    totals.extent += area[c];
		}
		totals.area += code * area[c] / 100.0;
	    } else if (code == CODE_POLE) {
		totals.extent += area[c];
	    }
	}
    }
    return totals;
}
