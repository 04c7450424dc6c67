/*
 * colours.h --
 *
 *	The colour code of nivora's maps, the one definition for every
 *	writer of map pixels: the sample-data generator's GIF files and the
 *	archive's photo images.  The viewer reads a pixel as a concentration
 *	when red equals green (red * 100 / 255 in integer division), as no
 *	data when red is 0 and green is not, and as land otherwise; blue is
 *	never read.  Concentrations are drawn on a navy-to-white ramp (v, v,
 *	max(v, 96)) with v = ceil(255 c / 100), the smallest grey level that
 *	reads back as c, so open water (0%) is navy; land is a tan with the
 *	coastline one shade darker, lakes a grey-blue, the pole hole a dark
 *	green and missing cells (and months not held) a teal that also
 *	reads as no data.
 */

#ifndef NIVORA_COLOURS_H
#define NIVORA_COLOURS_H

struct MapColour {
    unsigned char red, green, blue;
};

inline constexpr MapColour MAP_LAND_COLOUR = {205, 179, 139};
inline constexpr MapColour MAP_COAST_COLOUR = {160, 134, 96};
inline constexpr MapColour MAP_LAKE_COLOUR = {95, 158, 160};
inline constexpr MapColour MAP_NODATA_COLOUR = {0, 104, 55};	/* pole hole */
inline constexpr MapColour MAP_MISSING_COLOUR = {0, 170, 170};
inline constexpr int MAP_DARKEST_BLUE = 96;	/* blue floor of the ice ramp */

/* The colour of a concentration 0-100. */
inline constexpr MapColour
map_ice_colour(int concentration)
{
    unsigned char v = (unsigned char) ((255 * concentration + 99) / 100);

    return MapColour{v, v,
	    (unsigned char) (v < MAP_DARKEST_BLUE ? MAP_DARKEST_BLUE : v)};
}

#endif /* NIVORA_COLOURS_H */
