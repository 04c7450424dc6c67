/*
 * locate.h --
 *
 *	Interface of the unit locate: the ellipsoidal polar stereographic
 *	projection of nivora's sea-ice grids (Hughes 1980 ellipsoid, true to
 *	scale at 70 degrees), forward from latitude and longitude to plane
 *	kilometres and inverse from plane kilometres to latitude and
 *	longitude.  The unit knows nothing of cells, but one thing of the
 *	grids: their longitude rotations (45 degrees north, 180 south; in
 *	ellipsoid.h with the ellipsoid).  The forward direction takes a
 *	longitude that the caller (ice_xy, with the grid's record) has
 *	already rotated; the inverse takes the rotation off again itself,
 *	so that its longitude is geographic.
 */

#ifndef NIVORA_LOCATE_H
#define NIVORA_LOCATE_H

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Forward: latitude and longitude in degrees (the longitude already
 * rotated by the caller) to x and y in kilometres from the pole.  The
 * sign of the latitude itself chooses the pole; points within 0.005
 * degrees of a pole go to the origin.
 */
void	mapll(double alat, double alon, double *x, double *y);

/*
 * Inverse: x and y in kilometres to latitude and longitude in degrees.
 * The letter 'S' or 's' selects the south pole and the south grid's
 * rotation, any other value the north's.  The longitude is geographic,
 * the rotation taken off, in [0, 360]; the latitude is negative in the
 * south.
 */
void	mapxy(double x, double y, char hemisphere, double *alat,
	    double *alon);

#ifdef __cplusplus
}
#endif

#endif /* NIVORA_LOCATE_H */
