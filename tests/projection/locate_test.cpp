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

#include <math.h>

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

/*
 * The projection written out plainly, every transcendental function from
 * the C library, as the reference for the unit's own evaluation.
 */

const double E = 0.081816154, HALF_E = 0.040908077, E2 = 0.006693883;
const double PI = 3.141592653589793;

double
reference_conformal(double abslat)
{
    double sinphi = sin(abslat * PI / 180.0);

    return tan(0.7853981633974483 - abslat / 114.59155902)
	    / pow((1.0 - E * sinphi) / (1.0 + E * sinphi), HALF_E);
}

double
reference_scale()		/* 6378.273 * cm / t */
{
    double sinc = sin(1.2217304763960306);
    double t = tan(0.17453292516657049)
	    / pow((1.0 - E * sinc) / (1.0 + E * sinc), HALF_E);
    double cm = cos(1.2217304763960306) / sqrt(1.0 - E2 * sinc * sinc);

    return 6378.273 * cm / t;
}

void
reference_mapll(double alat, double alon, double *x, double *y)
{
    double sign = (alat < 0.0) ? -1.0 : 1.0;
    double rho = reference_scale() * reference_conformal(sign * alat);
    double lambda = PI * alon / 180.0;

    *x = sign * rho * sin(lambda);
    *y = -rho * cos(lambda);
}

void
reference_mapxy(double x, double y, char letter, double *alat, double *alon)
{
    double sign = (letter == 'S') ? -1.0 : 1.0;
    double tau = sqrt(x * x + y * y) / reference_scale();
    double chi = 1.5707963267948966 - 2.0 * atan(tau);
    double phi = chi + 0.0033563015095016417 * sin(2.0 * chi)
	    + 6.570752899616411e-6 * sin(4.0 * chi)
	    + 1.7496498569472122e-8 * sin(6.0 * chi);

    *alat = phi * sign * 57.29577951;
    *alon = atan2(x, -y) * sign * 57.29577951
	    + ((sign < 0.0) ? 180.0 : -45.0);
    if (*alon < 0.0) {
	*alon += 360.0;
    }
}

/*
 * Over both hemispheres and two turns of longitude either way, the forward
 * projection agrees with the reference to 1e-13 of the distance from the
 * pole (the reference's own rounding of large longitudes is of that
 * order), and the inverse to 1e-12 degrees.
 */
TEST(Reference, ForwardAgrees)
{
    double worst = 0.0;

    for (double alat = -89.99; alat < 89.995; alat += 0.37) {
	for (double alon = -720.0; alon <= 720.0; alon += 7.3) {
	    double x, y, rx, ry;

	    mapll(alat, alon, &x, &y);
	    reference_mapll(alat, alon, &rx, &ry);
	    worst = fmax(worst, fmax(fabs(x - rx), fabs(y - ry))
		    / hypot(rx, ry));
	}
    }
    EXPECT_LT(worst, 1e-13);
}

TEST(Reference, InverseAgrees)
{
    double worstLat = 0.0, worstLon = 0.0;

    for (double x = -9000.0; x <= 9000.0; x += 37.3) {
	for (double y = -9000.0; y <= 9000.0; y += 41.9) {
	    for (char letter : {'N', 'S'}) {
		double alat, alon, rlat, rlon, d;

		mapxy(x, y, letter, &alat, &alon);
		reference_mapxy(x, y, letter, &rlat, &rlon);
		worstLat = fmax(worstLat, fabs(alat - rlat));
		d = fabs(alon - rlon);
		worstLon = fmax(worstLon, fmin(d, 360.0 - d));
	    }
	}
    }
    EXPECT_LT(worstLat, 1e-12);
    EXPECT_LT(worstLon, 1e-12);
}

/*
 * Longitudes too large for the reduction in degrees, and non-finite ones,
 * take the library's path: the same numbers as the reference, or NaN.
 */
TEST(Reference, ExtremeLongitudes)
{
    static const double longitudes[] = {1e15, -3e17, 1e300};

    for (double alon : longitudes) {
	double x, y, rx, ry;

	mapll(60.0, alon, &x, &y);
	reference_mapll(60.0, alon, &rx, &ry);
	EXPECT_NEAR(rx, x, 1e-9 * hypot(rx, ry)) << alon;
	EXPECT_NEAR(ry, y, 1e-9 * hypot(rx, ry)) << alon;
    }
    for (double alon : {NAN, INFINITY, -INFINITY}) {
	double x = 0.0, y = 0.0;

	mapll(60.0, alon, &x, &y);
	EXPECT_TRUE(isnan(x) && isnan(y)) << alon;
    }
}

} // namespace
