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
 *
 *	Speed.  The forward projection runs without calls of the
 *	mathematics library: the tangent (as sine over cosine) and the sine
 *	and cosine of the longitude come from short series on at most an
 *	eighth of a turn (sin_cos_kernel), the sine of the latitude from its
 *	own series, and the power of the conformal function from its series
 *	in sin phi; the constant part of the distance, 6378.273 * cm / t, is
 *	gathered once.  The inverse keeps sqrt, atan and atan2 and takes the
 *	sines of 2chi, 4chi and 6chi from tau algebraically.  The results
 *	agree with a plain evaluation of the same formulas through the
 *	library to a few units in the last place of a double (some 1e-15 of
 *	the value), far below any printed digit or cell boundary, and the
 *	angles the formulas start from, pi/4 - A/114.59155902 and the
 *	longitude in degrees, are taken exactly as given.
 */

#include "ellipsoid.h"
#include "locate.h"

#include <math.h>

/*
 * Ellipsoid and standard parallel (ellipsoid.h).
 */

static const double EARTH_RADIUS = GRID_EARTH_RADIUS_KM;
						/* Semi-major axis a, km. */
static const double ECCENTRICITY = GRID_ECCENTRICITY;	/* e. */
static const double HALF_ECCENTRICITY = GRID_HALF_ECCENTRICITY;
						/* e/2, the exponent of the
						 * conformal function. */
static const double ECCENTRICITY_SQUARED = GRID_ECCENTRICITY_SQUARED;
						/* e squared. */
static const double STANDARD_PARALLEL = GRID_STANDARD_PARALLEL_RADIANS;
						/* 70 degrees, radians. */
static const double STANDARD_TAN_ARGUMENT = GRID_STANDARD_TAN_ARGUMENT;
						/* pi/4 - 70/114.59155902, the
						 * tangent's argument of the
						 * standard parallel. */

/*
 * Angle conversions.  Degrees to radians go through pi/180, except for
 * the tangent's argument of the conformal function, which divides by
 * TWO_DEGREES_PER_RADIAN; radians to degrees go through DEGREES_PER_RADIAN.
 */

static const double DEGREES_PER_RADIAN = GRID_DEGREES_PER_RADIAN;
static const double TWO_DEGREES_PER_RADIAN = GRID_TWO_DEGREES_PER_RADIAN;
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
 * the rotations the grid layer adds before calling mapll (a half turn
 * taken off is a half turn added).
 */

static const double NORTH_LONGITUDE_OFFSET = -GRID_NORTH_ROTATION;
static const double SOUTH_LONGITUDE_OFFSET = GRID_SOUTH_ROTATION;

/*
 * Radians per degree, pi/180 rounded once, for the sines of longitudes
 * (after their reduction to at most 45 degrees) and for the sine inside
 * the conformal function's power, which only weighs through e^2 (a
 * change of 1e-15 in it moves the power by 1e-17).
 */

static const double RADIANS_PER_DEGREE = PI / 180.0;

/*
 * Degree of the power series of the conformal function's power in
 * sin phi; the first omitted term is below 1e-18.
 */

#define POWER_DEGREE 15

/*
 * Beyond this many degrees (or for NaN and infinities) sin_cos_degrees
 * leaves the angle to the mathematics library; below it the reduction to
 * a quarter turn is exact.
 */

static const double KERNEL_DEGREES_LIMIT = 1e15;

/*
 * 1.5 * 2^52: adding and then subtracting it rounds a double of magnitude
 * below 2^51 to a whole number (the nearest one, in the default rounding
 * mode), without a branch.
 */

static const double ROUNDING_SHIFT = 6755399441055744.0;

/*
 * Beyond this value of tau (or for NaN) mapxy takes the sines of its
 * series from the library; below it tau squared cannot overflow.
 */

static const double ALGEBRAIC_TAU_LIMIT = 1e100;

/*
 * Values of the standard parallel and the power series, computed once by
 * initialize.
 */

static int initialized = 0;	/* 1 once initialize has run; never reset. */
static double t = 0.0;		/* Conformal function of the standard
				 * parallel. */
static double cm = 0.0;		/* Scale factor of the standard parallel,
				 * cos(phi_c) / sqrt(1 - e^2 sin^2(phi_c)). */
static double rho_scale = 0.0;	/* 6378.273 * cm / t: the distance from
				 * the pole per unit of the conformal
				 * function. */
static double power[POWER_DEGREE + 1];
				/* Coefficients of s^0 .. s^15 in
				 * ((1 + e s) / (1 - e s))^(e/2), the
				 * reciprocal of the conformal function's
				 * power at s = sin phi. */

/*
 * sin_cos_kernel --
 *
 *	Sine and cosine of an angle of at most a little over pi/4 in
 *	magnitude, from their Taylor series through the terms in r^17 and
 *	r^18 (the first omitted terms are below 1e-19 there), summed in
 *	pairs so that the additions do not wait on each other.
 */

static inline void
sin_cos_kernel(
    double r,			/* Radians, |r| <= about pi/4. */
    double *sinr,
    double *cosr)
{
    double z = r * r, z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    double s, c;

    s = (1.0 - z * (1.0 / 6.0))
	    + z2 * ((1.0 / 120.0) - z * (1.0 / 5040.0))
	    + z4 * (((1.0 / 362880.0) - z * (1.0 / 39916800.0))
		+ z2 * ((1.0 / 6227020800.0) - z * (1.0 / 1307674368000.0)))
	    + z8 * (1.0 / 355687428096000.0);
    c = (1.0 - z * 0.5)
	    + z2 * ((1.0 / 24.0) - z * (1.0 / 720.0))
	    + z4 * (((1.0 / 40320.0) - z * (1.0 / 3628800.0))
		+ z2 * ((1.0 / 479001600.0) - z * (1.0 / 87178291200.0)))
	    + z8 * ((1.0 / 20922789888000.0) - z * (1.0 / 6402373705728000.0));
    *sinr = r * s;
    *cosr = c;
}

/*
 * sin_cos_degrees --
 *
 *	Sine and cosine of deg * pi/180.  The angle is reduced in degrees,
 *	where taking off a multiple of 90 is exact, so multiples of 90
 *	degrees give exact zeros and ones; the remainder of at most about 45
 *	degrees goes to the kernel.
 */

static inline void
sin_cos_degrees(
    double deg,
    double *sinp,
    double *cosp)
{
    static const double sinSign[4] = {1.0, 1.0, -1.0, -1.0};
    static const double cosSign[4] = {1.0, -1.0, -1.0, 1.0};
    double k, r, pair[2];		/* k: quarter turns taken off. */
    int quadrant;

    if (!(fabs(deg) < KERNEL_DEGREES_LIMIT)) {
	double lambda = PI * deg / 180.0;

	*sinp = sin(lambda);
	*cosp = cos(lambda);
	return;
    }
    k = (deg * (1.0 / 90.0) + ROUNDING_SHIFT) - ROUNDING_SHIFT;
    r = (deg - 90.0 * k) * RADIANS_PER_DEGREE;
    quadrant = (int) ((long long) k & 3);
    sin_cos_kernel(r, &pair[0], &pair[1]);
    *sinp = pair[quadrant & 1] * sinSign[quadrant];
    *cosp = pair[(quadrant & 1) ^ 1] * cosSign[quadrant];
}

/*
 * sin_quarter_turn --
 *
 *	Sine of an angle between 0 and pi/2 from its Taylor series through
 *	the term in r^19 (the first omitted term is below 3e-16).
 */

static inline double
sin_quarter_turn(
    double r)
{
    double z = r * r, z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;

    return r * (((1.0 - z * (1.0 / 6.0))
	    + z2 * ((1.0 / 120.0) - z * (1.0 / 5040.0)))
	    + z4 * (((1.0 / 362880.0) - z * (1.0 / 39916800.0))
		+ z2 * ((1.0 / 6227020800.0) - z * (1.0 / 1307674368000.0)))
	    + z8 * ((1.0 / 355687428096000.0)
		- z * (1.0 / 121645100408832000.0)));
}

/*
 * make_power_series --
 *
 *	Fills power[] with the Taylor coefficients of exp(w(s)), where
 *	w(s) = (e/2) ln((1 + e s) / (1 - e s)) = e * sum over odd k of
 *	(e s)^k / k, by the recurrence n F_n = sum of k w_k F_(n-k).
 */

static void
make_power_series(void)
{
    double w[POWER_DEGREE + 1];
    double ek = 1.0;

    w[0] = 0.0;
    for (int k = 1; k <= POWER_DEGREE; k++) {
	ek *= ECCENTRICITY;
	w[k] = (k % 2) ? 2.0 * HALF_ECCENTRICITY * ek / k : 0.0;
    }
    power[0] = 1.0;
    for (int n = 1; n <= POWER_DEGREE; n++) {
	double sum = 0.0;

	for (int k = 1; k <= n; k++) {
	    sum += k * w[k] * power[n - k];
	}
	power[n] = sum / n;
    }
}

/*
 * conformal --
 *
 *	The conformal function of an absolute latitude A in degrees,
 *	tan(pi/4 - A/114.59155902) divided by ((1 - e sin phi) /
 *	(1 + e sin phi))^(e/2) with phi = A * pi/180, as a fraction whose
 *	division the caller merges with its own.  The caller passes the
 *	tangent's argument theta, computed as just written.  The tangent
 *	(as sine over cosine) and the sine come from their series, the power
 *	from its series in sin phi, all summed in pairs so that the additions
 *	do not wait on each other.  Needs the power series of initialize.
 */

static inline void
conformal(
    double theta,		/* pi/4 - A/114.59155902, radians. */
    double abslat,		/* A, degrees. */
    double *numerator,
    double *denominator)
{
    double s, c, x, x2, x4, x8, factor;

    sin_cos_kernel(theta, &s, &c);
    x = sin_quarter_turn(abslat * RADIANS_PER_DEGREE);
    x2 = x * x;
    x4 = x2 * x2;
    x8 = x4 * x4;
    factor = (((power[0] + power[1] * x) + x2 * (power[2] + power[3] * x))
	    + x4 * ((power[4] + power[5] * x) + x2 * (power[6] + power[7] * x)))
	    + x8 * (((power[8] + power[9] * x)
		+ x2 * (power[10] + power[11] * x))
	    + x4 * ((power[12] + power[13] * x)
		+ x2 * (power[14] + power[15] * x)));
    *numerator = s * factor;
    *denominator = c;
}

/*
 * initialize --
 *
 *	Computes the power series, the two values of the standard parallel,
 *	t and cm, and the distance scale, and marks the unit initialised.  t
 *	comes from the same evaluation as every forward point's conformal
 *	function, so that at 70 degrees the two agree exactly.
 */

static void
initialize(void)
{
    double sinc = sin(STANDARD_PARALLEL);
    double numerator, denominator;

    make_power_series();
    conformal(STANDARD_TAN_ARGUMENT, 70.0, &numerator, &denominator);
    t = numerator / denominator;
    cm = cos(STANDARD_PARALLEL)
	    / sqrt(1.0 - ECCENTRICITY_SQUARED * sinc * sinc);
    rho_scale = EARTH_RADIUS * cm / t;
    initialized = 1;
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
    double numerator, denominator, rho, sinl, cosl;

    if (abslat >= FORWARD_POLE_LATITUDE) {
	*x = 0.0;
	*y = 0.0;
	return;
    }
    if (!initialized) {
	initialize();
    }
    conformal(QUARTER_PI - abslat / TWO_DEGREES_PER_RADIAN, abslat,
	    &numerator, &denominator);
    sin_cos_degrees(alon, &sinl, &cosl);

    /* The reciprocal and the mirrored sine are ready before the
     * numerator; each product then waits on one operand only. */
    rho = rho_scale * numerator * (1.0 / denominator);
    *x = rho * (sign * sinl);
    *y = -rho * cosl;
}

/*
 * mapxy --
 *
 *	Inverse projection.  The conformal latitude chi follows from the
 *	distance to the pole, the geodetic latitude from the series in
 *	sin 2chi, sin 4chi and sin 6chi, and the longitude from the
 *	direction, offset back by the grid layer's rotation and wrapped into
 *	[0, 360].  With b = atan(tau), chi = pi/2 - 2b and the series'
 *	sines follow from tau: sin 2chi = 2 sin 2b cos 2b and cos 2chi =
 *	sin^2 2b - cos^2 2b, where sin 2b = 2 tau / (1 + tau^2) and cos 2b =
 *	(1 - tau^2) / (1 + tau^2); then sin 4chi = 2 sin 2chi cos 2chi and
 *	sin 6chi = sin 2chi (3 - 4 sin^2 2chi).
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
    double sin2chi, sin4chi, sin6chi;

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
    if (tau < ALGEBRAIC_TAU_LIMIT) {
	double d = 1.0 / (1.0 + tau * tau);
	double sin2b = 2.0 * tau * d;
	double cos2b = (1.0 - tau * tau) * d;
	double cos2chi = sin2b * sin2b - cos2b * cos2b;

	sin2chi = 2.0 * sin2b * cos2b;
	sin4chi = 2.0 * sin2chi * cos2chi;
	sin6chi = sin2chi * (3.0 - 4.0 * sin2chi * sin2chi);
    } else {
	sin2chi = sin(2.0 * chi);
	sin4chi = sin(4.0 * chi);
	sin6chi = sin(6.0 * chi);
    }
    phi = chi + SERIES_A1 * sin2chi + SERIES_A2 * sin4chi
	    + SERIES_A3 * sin6chi;
    *alat = phi * sign * DEGREES_PER_RADIAN;
    lon = atan2(x, -y) * sign * DEGREES_PER_RADIAN + offset;
    /*
     * Below 0, add a turn (taken from the sign bit rather than a branch:
     * runs of points fall on both sides; the sum is never -0 as the
     * offset is not 0).  Above 360 it cannot be after that, as atan2 stays
     * within a half turn, but the rule is kept.
     */
    lon += 360.0 * (double) signbit(lon);
    if (lon > 360.0) {
	lon -= 360.0;
    }
    *alon = lon;
}
