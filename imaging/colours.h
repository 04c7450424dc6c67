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
 *	reads as no data.  MAP_CLASSES lists the classes in the order of
 *	every key and legend, with their words: the archive's photos, its
 *	fields in every colour map and mode, its animations and (through
 *	"archive classes") the viewer's keys all take their colours from it.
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
inline constexpr MapColour MAP_NO_CLIMATOLOGY_COLOUR = {150, 140, 160};
inline constexpr int MAP_DARKEST_BLUE = 96;	/* blue floor of the ice ramp */

/* A class of cells without a value: its code (as the archive's codes,
 * 250 for an anomaly's cell without a climatology), word and colour. */
struct MapClass {
    int code;
    const char *word;
    MapColour colour;
};

inline constexpr MapClass MAP_CLASSES[] = {
    {254, "land", MAP_LAND_COLOUR},
    {253, "coast", MAP_COAST_COLOUR},
    {252, "lake", MAP_LAKE_COLOUR},
    {251, "pole hole", MAP_NODATA_COLOUR},
    {255, "no data", MAP_MISSING_COLOUR},
    {250, "no climatology", MAP_NO_CLIMATOLOGY_COLOUR},
};
inline constexpr int MAP_CLASS_COUNT =
	(int) (sizeof MAP_CLASSES / sizeof MAP_CLASSES[0]);

/* The colour of a class code; codes of no class (other values above
 * 100) are drawn as no data. */
inline constexpr MapColour
map_class_colour(int code)
{
    for (const MapClass &c : MAP_CLASSES) {
	if (c.code == code) {
	    return c.colour;
	}
    }
    return MAP_MISSING_COLOUR;
}

/* The colour of a concentration 0-100. */
inline constexpr MapColour
map_ice_colour(int concentration)
{
    unsigned char v = (unsigned char) ((255 * concentration + 99) / 100);

    return MapColour{v, v,
	    (unsigned char) (v < MAP_DARKEST_BLUE ? MAP_DARKEST_BLUE : v)};
}

#endif /* NIVORA_COLOURS_H */
