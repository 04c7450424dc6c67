/*
 * colours.cpp --
 *
 *	The colour coding of the monthly maps.  The viewer reads a pixel as
 *	a concentration when red equals green (red * 100 / 255 in integer
 *	division), as no data when red is 0 and green is not, and as land
 *	otherwise; blue is never read.  Concentrations are drawn on a
 *	navy-to-white ramp (v, v, max(v, 96)) with v the smallest grey level
 *	that reads back as the concentration, so open water (0%) is navy;
 *	land is a tan with the coastline one shade darker, and no data a
 *	dark green.
 */

#include "mkdata.h"

/* Land, coast and no-data colours (the legend shows them too). */
const Rgb LAND_COLOUR = {205, 179, 139};
const Rgb COAST_COLOUR = {160, 134, 96};
const Rgb NODATA_COLOUR = {0, 104, 55};

/*
 * ice_colour --
 *
 *	The colour of a concentration 0-100: v = ceil(255 c / 100) is the
 *	smallest v with v * 100 / 255 == c.
 */
Rgb
ice_colour(int concentration)
{
    unsigned char v = (unsigned char) ((255 * concentration + 99) / 100);

    return Rgb{v, v, (unsigned char) (v < 96 ? 96 : v)};
}

/*
 * code_colour --
 *
 *	The colour of a cell: its concentration code, and for land whether
 *	it is coast (kind CELL_COAST) or inland.
 */
Rgb
code_colour(int code, int kind)
{
    if (code == LAND_CODE) {
	return kind == CELL_COAST ? COAST_COLOUR : LAND_COLOUR;
    }
    if (code == MISSING_CODE) {
	return NODATA_COLOUR;
    }
    return ice_colour(code);
}
