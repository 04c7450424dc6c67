/*
 * grid_test.cpp --
 *
 *	Tests of the grid layer of the unit ice_xy: cell centres to latitude
 *	and longitude (to 6 decimals), points to cells on both grids, the
 *	pole cells, cells outside the grid, points of the other hemisphere,
 *	the round trip over every cell of both grids, and inputs that have
 *	no cell (NaN, infinities, extreme cells).
 */

#include "ice_xy.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>
#include <stdio.h>

#include <ostream>
#include <string>

namespace {

class GridTest : public testing::Test {};

/* The record of a grid letter, 'N' or 'S'. */
const GridSpec &
grid(char letter)
{
    return *grid_of(letter);
}

std::string
six_decimals(double v)
{
    char buf[64];

    snprintf(buf, sizeof(buf), "%.6f", v);
    return buf;
}

/* A cell and the latitude and longitude of its centre. */
struct CellCase {
    const char *name;
    char grid;
    int column, row;
    const char *alat, *alon;	/* degrees, 6 decimals */
};

const CellCase cellCases[] = {
    {"NorthNearPole", 'N', 152, 224, "87.552596", "143.130102"},
    {"NorthTopLeft", 'N', 0, 0, "30.955253", "168.208125"},
    {"NorthBottomRight", 'N', 303, 447, "34.621198", "350.127514"},
    {"NorthPoleCell", 'N', 154, 234, "89.836816", "90.000000"},
    {"SouthTopLeft", 'S', 0, 0, "-39.224234", "317.931260"},
    {"SouthBottomRight", 'S', 315, 331, "-41.719869", "134.817530"},
    {"SouthNearPole", 'S', 158, 166, "-88.035188", "3.366461"},
    {"SouthPoleCell", 'S', 158, 174, "-89.836816", "45.000000"},
};

void
PrintTo(const CellCase &c, std::ostream *os)
{
    *os << c.name;
}

class CellCentre : public GridTest,
		   public testing::WithParamInterface<CellCase> {};

TEST_P(CellCentre, GivesLatitudeLongitude)
{
    const CellCase &c = GetParam();
    double alat, alon;

    xytoll(grid(c.grid), c.column, c.row, &alat, &alon);
    EXPECT_EQ(c.alat, six_decimals(alat));
    EXPECT_EQ(c.alon, six_decimals(alon));
}

INSTANTIATE_TEST_SUITE_P(Xytoll, CellCentre, testing::ValuesIn(cellCases),
    [](const testing::TestParamInfo<CellCase> &info) {
	return std::string(info.param.name);
    });

/* A point and the cell holding it. */
struct PointCase {
    const char *name;
    char grid;
    double alat, alon;		/* degrees */
    int column, row;
};

const PointCase pointCases[] = {
    {"NorthStandardParallel", 'N', 70, 0, 215, 296},
    {"NorthHalfGoesUp", 'N', 70, -45, 154, 322},
    {"North60", 'N', 60, 10, 262, 311},
    {"North80", 'N', 80, 100, 178, 199},
    {"SouthStandardParallel", 'S', -70, 30, 201, 99},
    {"South75", 'S', -75, 200, 135, 236},
    {"South80", 'S', -80, 100, 200, 182},
    {"NorthPole", 'N', 90, 0, 154, 234},
    {"NorthPoleAnyLongitude", 'N', 90, 271.5, 154, 234},
    {"NorthPoleLimit", 'N', 89.995, -123, 154, 234},
    {"NorthGridSouthPole", 'N', -90, 17, 154, 234},
    {"SouthPole", 'S', -90, 0, 158, 174},
    {"SouthPoleLimit", 'S', -89.995, 300, 158, 174},
    {"SouthGridNorthPole", 'S', 90, 45, 158, 174},
    {"SouthGridPoleLimit", 'S', 89.995, -1000, 158, 174},
    {"NorthOutside", 'N', 30, 180, -49, 32},
    {"SouthOutside", 'S', -30, 240, -90, 317},
    {"NorthGridSouthernLatitudeMirrors", 'N', -70, 0, 92, 296},
    {"InfiniteLatitudeIsPole", 'N', INFINITY, 0, 154, 234},
    {"NegativeInfiniteLatitudeIsPole", 'S', -INFINITY, 0, 158, 174},

    /*
     * Points exactly on a cell edge: the meridians whose rotated
     * longitude is a multiple of 90 degrees run along the lines x = 0 and
     * y = 0 through the pole, which are cell edges on both grids.  Here,
     * and only here, the code's answer differs from a plain evaluation of
     * the formulas: there sin(180 degrees) comes out as 1.2e-16, which
     * moves the point some 3e-13 km off the edge (for "xy_of 0 -70" on
     * the south grid to the left, giving column 157).  The projection
     * reduces longitudes by exact quarter turns, so the point lies on the
     * edge and the cell-edge rule decides: a vertical edge belongs to the
     * column on its right, a horizontal edge to the row above it.  The
     * cell-edge rule wins.
     */
    {"SouthEdgeUp", 'S', -70, 0, 158, 87},
    {"SouthEdgeRight", 'S', -70, 90, 245, 174},
    {"SouthEdgeDown", 'S', -70, 180, 158, 262},
    {"SouthEdgeLeft", 'S', -70, 270, 70, 174},
    {"NorthEdgeRight", 'N', 70, 45, 241, 234},
    {"NorthEdgeUp", 'N', 70, 135, 154, 147},
    {"NorthEdgeLeft", 'N', 70, 225, 66, 234},
    {"NorthEdgeDown", 'N', 70, 315, 154, 322},
};

void
PrintTo(const PointCase &c, std::ostream *os)
{
    *os << c.name;
}

class PointCell : public GridTest,
		  public testing::WithParamInterface<PointCase> {};

TEST_P(PointCell, GivesCell)
{
    const PointCase &c = GetParam();
    int column = -7, row = -7;

    lltoxy(grid(c.grid), c.alat, c.alon, &column, &row);
    EXPECT_EQ(c.column, column);
    EXPECT_EQ(c.row, row);
}

INSTANTIATE_TEST_SUITE_P(Lltoxy, PointCell, testing::ValuesIn(pointCases),
    [](const testing::TestParamInfo<PointCase> &info) {
	return std::string(info.param.name);
    });

/* Every cell of both grids converts to its centre and back to itself. */
TEST_F(GridTest, EveryCellRoundTrips)
{
    static const struct {
	char grid;
	int width, height;
    } grids[] = {
	{'N', 304, 448},
	{'S', 316, 332},
    };

    for (const auto &g : grids) {
	int failures = 0;

	for (int column = 0; column < g.width; column++) {
	    for (int row = 0; row < g.height; row++) {
		double alat, alon;
		int c, r;

		xytoll(grid(g.grid), column, row, &alat, &alon);
		lltoxy(grid(g.grid), alat, alon, &c, &r);
		if (c != column || r != row) {
		    if (failures++ < 5) {
			ADD_FAILURE() << g.grid << " cell (" << column << ", "
			    << row << ") came back as (" << c << ", " << r
			    << ")";
		    }
		}
	    }
	}
	EXPECT_EQ(0, failures) << g.grid;
    }
}

/* A point without a cell gives INT_MIN, a cell outside every grid. */
TEST_F(GridTest, PointsWithoutCellGiveIntMin)
{
    static const double points[][2] = {
	{NAN, 0}, {NAN, NAN}, {70, NAN}, {70, INFINITY}, {-70, -INFINITY},
    };

    for (char letter : {'N', 'S'}) {
	for (const auto &p : points) {
	    int column = 0, row = 0;

	    lltoxy(grid(letter), p[0], p[1], &column, &row);
	    EXPECT_EQ(INT_MIN, column) << letter << " " << p[0] << " " << p[1];
	    EXPECT_EQ(INT_MIN, row) << letter << " " << p[0] << " " << p[1];
	}
    }
}

/*
 * Any int cell on both grids gives a finite latitude within [-90, 90] and
 * a longitude within [0, 360] (the commands without a grid chosen: the
 * tests of the commands).
 */
TEST_F(GridTest, AnyCellGivesFiniteCoordinates)
{
    static const int values[] = {INT_MIN, INT_MIN + 1, -100000, -1, 0, 1,
	153, 154, 174, 234, 447, 448, 449, 100000, INT_MAX - 1, INT_MAX};

    for (char letter : {'N', 'S'}) {
	for (int column : values) {
	    for (int row : values) {
		double alat = NAN, alon = NAN;

		xytoll(grid(letter), column, row, &alat, &alon);
		ASSERT_TRUE(isfinite(alat) && isfinite(alon))
		    << letter << " " << column << " " << row;
		EXPECT_LE(fabs(alat), 90.0);
		EXPECT_GE(alon, 0.0);
		EXPECT_LE(alon, 360.0);
	    }
	}
    }
}

} // namespace
