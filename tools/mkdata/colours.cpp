/*
 * colours.cpp --
 *
 *	The colour coding of the monthly maps, in the generator's terms: the
 *	colours themselves are defined once for every map writer
 *	(imaging/colours.h).
 */

#include "mkdata.h"
#include "colours.h"

/* Land, coast and no-data colours (the legend shows them too). */
const Rgb LAND_COLOUR = {MAP_LAND_COLOUR.red, MAP_LAND_COLOUR.green,
    MAP_LAND_COLOUR.blue};
const Rgb COAST_COLOUR = {MAP_COAST_COLOUR.red, MAP_COAST_COLOUR.green,
    MAP_COAST_COLOUR.blue};
const Rgb NODATA_COLOUR = {MAP_NODATA_COLOUR.red, MAP_NODATA_COLOUR.green,
    MAP_NODATA_COLOUR.blue};

/*
 * ice_colour --
 *
 *	The colour of a concentration 0-100.
 */
Rgb
ice_colour(int concentration)
{
    MapColour c = map_ice_colour(concentration);

    return Rgb{c.red, c.green, c.blue};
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
