/*
 * locate.h --
 *
 *	Interface of the unit locate: the ellipsoidal polar stereographic
 *	projection of nivora's sea-ice grids (Hughes 1980 ellipsoid, true to
 *	scale at 70 degrees), forward from latitude and longitude to plane
 *	kilometres and inverse from plane kilometres to latitude and
 *	longitude.  The unit knows nothing of grids or cells; the longitude
 *	rotation of each grid is applied by the caller (ice_xy).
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
 * The letter 'S' or 's' selects the south pole, any other value the
 * north.  The longitude lies in [0, 360]; the latitude is negative in
 * the south.
 */
void	mapxy(double x, double y, char hemisphere, double *alat,
	    double *alon);

#ifdef __cplusplus
}
#endif

#endif /* NIVORA_LOCATE_H */
