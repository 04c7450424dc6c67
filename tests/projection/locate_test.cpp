/*
 * locate_test.cpp --
 *
 *	Tests of the unit locate: the forward and inverse polar
 *	stereographic projection at the standard parallel, near and at the
 *	poles, the hemisphere letter and the longitude wrap, each against
 *	the values the grids were made with (kilometres and degrees to 9
 *	decimals, within 1e-9).
 */

#include "locate.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

const double TOLERANCE = 1e-9;

/* A forward conversion and the plane point it must give. */
struct ForwardCase {
    const char *name;
    double alat, alon;		/* degrees */
    double x, y;		/* km */
    double ytolerance;		/* km; tighter where y is a zero */
};

const ForwardCase forwardCases[] = {
    {"StandardParallelLon0", 70, 0, 0.0, -2187.973819157, TOLERANCE},
    {"StandardParallelLon90", 70, 90, 2187.973819157, 0.0, 1e-12},
    {"SouthMirrorsX", -70, 90, -2187.973819157, 0.0, 1e-12},
    {"NearPole", 89.99, 0, 0.0, -1.083295514, TOLERANCE},
    {"PoleLimitNorth", 89.995, 17, 0.0, 0.0, 0.0},
    {"PoleLimitSouth", -89.995, 17, 0.0, 0.0, 0.0},
    {"NorthPole", 90, 123, 0.0, 0.0, 0.0},
    {"SouthPole", -90, -250, 0.0, 0.0, 0.0},
};

void
PrintTo(const ForwardCase &c, std::ostream *os)
{
    *os << c.name;
}

class Forward : public testing::TestWithParam<ForwardCase> {};

TEST_P(Forward, GivesPlanePoint)
{
    const ForwardCase &c = GetParam();
    double x = 1e30, y = 1e30;

    mapll(c.alat, c.alon, &x, &y);
    EXPECT_NEAR(c.x, x, TOLERANCE);
    EXPECT_NEAR(c.y, y, c.ytolerance);
}

INSTANTIATE_TEST_SUITE_P(Mapll, Forward, testing::ValuesIn(forwardCases),
    [](const testing::TestParamInfo<ForwardCase> &info) {
	return std::string(info.param.name);
    });

/* An inverse conversion and the geographic point it must give. */
struct InverseCase {
    const char *name;
    double x, y;		/* km */
    char letter;
    double alat, alon;		/* degrees */
};

const InverseCase inverseCases[] = {
    {"PoleRadiusNorth", 0.05, -0.05, 'N', 90.0, 90.0},
    {"PoleRadiusSouthUpper", 0.0, 0.0999, 'S', -90.0, 90.0},
    {"PoleRadiusSouthLower", -0.07, 0.0, 's', -90.0, 90.0},
    {"PoleRadiusNul", 0.0, 0.0, '\0', 90.0, 90.0},
    {"PoleRadiusExactlyTakesNormalPath", 0.0, 0.1, 'N',
	89.999076886, 134.999999990},
    {"NearPoleCell", -37.5, 262.5, 'N', 87.552595550, 143.130102363},
    {"LowerCaseIsNorth", -37.5, 262.5, 'n', 87.552595550, 143.130102363},
    {"OtherLetterIsNorth", -37.5, 262.5, 'x', 87.552595550, 143.130102363},
    {"NegativeLongitudeWraps", -1000.0, 0.0, 'N',
	80.788006338, 225.000000005},
};

void
PrintTo(const InverseCase &c, std::ostream *os)
{
    *os << c.name;
}

class Inverse : public testing::TestWithParam<InverseCase> {};

TEST_P(Inverse, GivesGeographicPoint)
{
    const InverseCase &c = GetParam();
    double alat = 1e30, alon = 1e30;

    mapxy(c.x, c.y, c.letter, &alat, &alon);
    EXPECT_NEAR(c.alat, alat, TOLERANCE);
    EXPECT_NEAR(c.alon, alon, TOLERANCE);
}

INSTANTIATE_TEST_SUITE_P(Mapxy, Inverse, testing::ValuesIn(inverseCases),
    [](const testing::TestParamInfo<InverseCase> &info) {
	return std::string(info.param.name);
    });

/*
 * The degrees per radian are slightly less than 180/pi, so a longitude
 * that should come back as 0 falls just below it and wraps to just under
 * 360.
 */

TEST(RoundTrip, StandardParallelWrapsBelow360)
{
    double x, y, alat, alon;

    mapll(70, 45, &x, &y);
    mapxy(x, y, 'N', &alat, &alon);
    EXPECT_NEAR(69.999999998, alat, TOLERANCE);
    EXPECT_NEAR(359.999999998, alon, TOLERANCE);
    EXPECT_LT(alon, 360.0);
}

/* The south letter negates the latitude and keeps longitudes in range. */
TEST(Mapxy, SouthLetterNegatesLatitude)
{
    static const double points[][2] = {
	{-37.5, 262.5}, {-3937.5, 4362.5}, {3937.5, -3912.5}, {0.0, -5.0},
	{1000.0, 0.0}, {-1000.0, 0.0}, {0.0, 1000.0},
    };

    for (const auto &p : points) {
	double nlat, nlon, slat, slon;

	mapxy(p[0], p[1], 'N', &nlat, &nlon);
	mapxy(p[0], p[1], 'S', &slat, &slon);
	EXPECT_EQ(-nlat, slat) << p[0] << ", " << p[1];
	EXPECT_GE(slon, 0.0);
	EXPECT_LE(slon, 360.0);
	EXPECT_GE(nlon, 0.0);
	EXPECT_LE(nlon, 360.0);
    }
}

} // namespace
