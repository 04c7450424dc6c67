/*
 * locate.cpp --
 *
 *	The unit locate: the ellipsoidal polar stereographic projection on
 *	which nivora's 25 km sea-ice grids are laid.  The ellipsoid is
 *	Hughes 1980 and the plane is true to scale at 70 degrees of
 *	latitude (north for northern points, south for southern ones).  The
 *	pole is the plane's origin, x grows to the right and y upwards; for
 *	northern points longitude 0 lies along the negative y axis and 90
 *	degrees along the positive x axis, and southern points are mirrored
 *	in x.
 *
 *	The constants below are the ones the grids were made with.  Several
 *	are rounded independently of each other (e is not exactly the
 *	square root of e squared, and the degrees per radian are slightly
 *	less than 180/pi), and the grids' coordinates depend on those very
 *	roundings, so none of them is to be recomputed from another.  The
 *	two values of the standard parallel are computed once, on the first
 *	conversion that needs them.
 */

#include "locate.h"

#include <math.h>

/*
 * Ellipsoid and standard parallel.
 */

static const double EARTH_RADIUS = 6378.273;	/* Semi-major axis a, km. */
static const double ECCENTRICITY = 0.081816154;	/* e. */
static const double HALF_ECCENTRICITY = 0.040908077;
						/* e/2, the exponent of the
						 * conformal function. */
static const double ECCENTRICITY_SQUARED = 0.006693883;
						/* e squared. */
static const double STANDARD_PARALLEL = 1.2217304763960306;
						/* 70 degrees, radians. */
static const double STANDARD_TAN_ARGUMENT = 0.17453292516657049;
						/* pi/4 - 70/114.59155902, the
						 * tangent's argument of the
						 * standard parallel. */

/*
 * Angle conversions.  Degrees to radians go through PI / 180, except for
 * the tangent's argument of the conformal function, which divides by
 * TWO_DEGREES_PER_RADIAN; radians to degrees go through DEGREES_PER_RADIAN.
 */

static const double DEGREES_PER_RADIAN = 57.29577951;
static const double TWO_DEGREES_PER_RADIAN = 114.59155902;
static const double PI = 3.141592653589793;
static const double QUARTER_PI = 0.7853981633974483;
static const double HALF_PI = 1.5707963267948966;

/*
 * Pole limits: a forward point at this absolute latitude or beyond goes
 * to the origin; an inverse point nearer the origin than this many
 * kilometres is the pole itself.
 */

static const double FORWARD_POLE_LATITUDE = 89.995;
static const double INVERSE_POLE_RADIUS = 0.1;

/*
 * Coefficients of sin 2chi, sin 4chi and sin 6chi in the series giving
 * geodetic latitude from conformal latitude chi, through the e^6 terms.
 */

static const double SERIES_A1 = 0.0033563015095016417;
static const double SERIES_A2 = 6.570752899616411e-6;
static const double SERIES_A3 = 1.7496498569472122e-8;

/*
 * Longitude offsets that mapxy adds to its result, the counterparts of
 * the rotations the grid layer adds before calling mapll.
 */

static const double NORTH_LONGITUDE_OFFSET = -45.0;
static const double SOUTH_LONGITUDE_OFFSET = 180.0;

/*
 * Values of the standard parallel, computed once by initialize.
 */

static int initialized = 0;	/* 1 once initialize has run; never reset. */
static double t = 0.0;		/* Conformal function of the standard
				 * parallel. */
static double cm = 0.0;		/* Scale factor of the standard parallel,
				 * cos(phi_c) / sqrt(1 - e^2 sin^2(phi_c)). */

/*
 * initialize --
 *
 *	Computes the two values of the standard parallel, t and cm, and
 *	marks the unit initialised.
 */

static void
initialize(void)
{
    double sinc = sin(STANDARD_PARALLEL);

    t = tan(STANDARD_TAN_ARGUMENT)
	    / pow((1.0 - ECCENTRICITY * sinc) / (1.0 + ECCENTRICITY * sinc),
	    HALF_ECCENTRICITY);
    cm = cos(STANDARD_PARALLEL)
	    / sqrt(1.0 - ECCENTRICITY_SQUARED * sinc * sinc);
    initialized = 1;
}

/*
 * conformal --
 *
 *	The conformal function of an absolute latitude in degrees: the
 *	tangent of (pi/4 - latitude/114.59155902) divided by the e/2-th power
 *	of (1 - e sin phi) / (1 + e sin phi), phi being the latitude in
 *	radians by way of pi/180.
 */

static double
conformal(
    double alat)		/* Absolute latitude, degrees. */
{
    double sinphi = sin(alat * PI / 180.0);

    return tan(QUARTER_PI - alat / TWO_DEGREES_PER_RADIAN)
	    / pow((1.0 - ECCENTRICITY * sinphi) / (1.0 + ECCENTRICITY * sinphi),
	    HALF_ECCENTRICITY);
}

/*
 * mapll --
 *
 *	Forward projection.  The pole is chosen by the latitude's own sign
 *	(0 counts as northern), and x is mirrored for southern points.
 *
 * Results:
 *	*x and *y receive kilometres; both are 0 at an absolute latitude of
 *	89.995 or more, a path that does not need the standard parallel.
 */

extern "C" void
mapll(
    double alat,		/* Latitude, degrees. */
    double alon,		/* Longitude, degrees, rotated by the
				 * caller; only its sine and cosine count. */
    double *x,
    double *y)
{
    double sign = (alat < 0.0) ? -1.0 : 1.0;
    double abslat = sign * alat;
    double tau, rho, lambda;

    if (abslat >= FORWARD_POLE_LATITUDE) {
	*x = 0.0;
	*y = 0.0;
	return;
    }
    tau = conformal(abslat);
    if (!initialized) {
	initialize();
    }
    rho = EARTH_RADIUS * cm * tau / t;
    lambda = PI * alon / 180.0;
    *x = sign * rho * sin(lambda);
    *y = -rho * cos(lambda);
}

/*
 * mapxy --
 *
 *	Inverse projection.  The conformal latitude follows from the
 *	distance to the pole, the geodetic latitude from the series in
 *	sin 2chi, sin 4chi and sin 6chi, and the longitude from the
 *	direction, offset back by the grid layer's rotation and wrapped into
 *	[0, 360].
 *
 * Results:
 *	*alat and *alon receive degrees.  Within 0.1 km of the origin the
 *	point is the pole: latitude 90 (-90 in the south), longitude 90.
 */

extern "C" void
mapxy(
    double x,			/* Kilometres right of the pole. */
    double y,			/* Kilometres above the pole. */
    char hemisphere,		/* 'S' or 's' for the south pole, any other
				 * value for the north. */
    double *alat,
    double *alon)
{
    double sign, offset, rho, tau, chi, phi, lon;

    if (hemisphere == 'S' || hemisphere == 's') {
	sign = -1.0;
	offset = SOUTH_LONGITUDE_OFFSET;
    } else {
	sign = 1.0;
	offset = NORTH_LONGITUDE_OFFSET;
    }
    rho = sqrt(x * x + y * y);
    if (rho < INVERSE_POLE_RADIUS) {
	*alat = (sign < 0.0) ? -90.0 : 90.0;
	*alon = 90.0;
	return;
    }
    if (!initialized) {
	initialize();
    }
    tau = rho * t / (EARTH_RADIUS * cm);
    chi = HALF_PI - 2.0 * atan(tau);
    phi = chi + SERIES_A1 * sin(2.0 * chi) + SERIES_A2 * sin(4.0 * chi)
	    + SERIES_A3 * sin(6.0 * chi);
    *alat = phi * sign * DEGREES_PER_RADIAN;
    lon = atan2(x, -y) * sign * DEGREES_PER_RADIAN + offset;
    if (lon < 0.0) {
	lon += 360.0;
    }
    if (lon > 360.0) {
	lon -= 360.0;
    }
    *alon = lon;
}
