/*
 * ellipsoid.h --
 *
 *	The one home of the constants of nivora's polar stereographic
 *	projection, for every part that needs them (the projection itself,
 *	the grids, the readers that check a file's grid mapping and the
 *	exports that write one): the Hughes 1980 ellipsoid, the parallel of
 *	true scale, the angle conversions the formulas are defined with,
 *	and the longitude rotation of each grid.
 *
 *	The values are binding as written.  Several are rounded apart from
 *	each other (e is not exactly the square root of e squared, the
 *	degrees per radian are slightly less than 180/pi, the semi-minor
 *	axis and the inverse flattening are the files' rounded values), and
 *	the grids' coordinates depend on those very roundings, so none of
 *	them is to be recomputed from another.
 */

#ifndef NIVORA_ELLIPSOID_H
#define NIVORA_ELLIPSOID_H

/* The ellipsoid. */
inline constexpr double GRID_EARTH_RADIUS_KM = 6378.273;	/* semi-major axis a */
inline constexpr double GRID_SEMI_MAJOR_AXIS_M = 6378273.0;
inline constexpr double GRID_SEMI_MINOR_AXIS_M = 6356889.449;	/* as files give it */
inline constexpr double GRID_INVERSE_FLATTENING = 298.279411123064;
inline constexpr double GRID_ECCENTRICITY = 0.081816154;	/* e */
inline constexpr double GRID_HALF_ECCENTRICITY = 0.040908077;	/* e/2 */
inline constexpr double GRID_ECCENTRICITY_SQUARED = 0.006693883;

static_assert(GRID_EARTH_RADIUS_KM * 1000.0 == GRID_SEMI_MAJOR_AXIS_M,
	"the semi-major axis in km and in m");

/* The parallel of true scale (70 north for northern points, 70 south for
 * southern ones), in degrees, in radians, and the tangent's argument of
 * the conformal function there, pi/4 - 70/114.59155902. */
inline constexpr double GRID_STANDARD_PARALLEL = 70.0;
inline constexpr double GRID_STANDARD_PARALLEL_RADIANS = 1.2217304763960306;
inline constexpr double GRID_STANDARD_TAN_ARGUMENT = 0.17453292516657049;

/* Radians to degrees, and the divisor of the conformal function's
 * tangent argument (twice the former). */
inline constexpr double GRID_DEGREES_PER_RADIAN = 57.29577951;
inline constexpr double GRID_TWO_DEGREES_PER_RADIAN = 114.59155902;

/*
 * The grids' orientation.  A grid adds its rotation to a longitude before
 * the forward projection, so that its meridian (the longitude that runs
 * from the pole straight down the north grid's image, straight up the
 * south grid's) comes to 0 in the north and to a half turn in the south;
 * the inverse takes the rotation off again (-45 north; a half turn taken
 * off is a half turn added).  The meridians are the files' and the
 * exports' straight_vertical_longitude_from_pole.
 */
inline constexpr double GRID_NORTH_ROTATION = 45.0;
inline constexpr double GRID_SOUTH_ROTATION = 180.0;
inline constexpr double GRID_NORTH_MERIDIAN = -45.0;
inline constexpr double GRID_SOUTH_MERIDIAN = 0.0;

static_assert(GRID_NORTH_MERIDIAN + GRID_NORTH_ROTATION == 0.0
	&& GRID_SOUTH_MERIDIAN + GRID_SOUTH_ROTATION == 180.0,
	"each rotation brings its grid's meridian to the projection's");

#endif /* NIVORA_ELLIPSOID_H */
