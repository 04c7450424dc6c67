/*
 * geotiff.cpp --
 *
 *	Reader of the sea-ice index's monthly GeoTIFF files.  Not written
 *	yet: it claims no file.
 */

#include "field.h"

int
read_geotiff(const Source &src, Field *field, std::string *reason)
{
    (void) src;
    (void) field;
    (void) reason;
    return 0;
}
