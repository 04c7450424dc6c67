/*
 * readers.cpp --
 *
 *	The table of the field readers (readers.h).  The flat binaries come
 *	first, told by their name and size, the cheapest to rule out; then
 *	the GeoTIFF files; NetCDF, the costliest to open, last.
 */

#include "readers.h"

/* The readers of one field a file, called as the table calls them. */
static int
flat_fields(const Source &src, Field *field, std::vector<Field> *more,
    std::string *reason)
{
    more->clear();
    return read_flat(src, field, reason);
}

static int
geotiff_fields(const Source &src, Field *field, std::vector<Field> *more,
    std::string *reason)
{
    more->clear();
    return read_geotiff(src, field, reason);
}

const FieldReader FIELD_READERS[] = {
    {"flat binary", flat_fields},
    {"GeoTIFF", geotiff_fields},
    {"NetCDF", read_netcdf_fields},
};
const int FIELD_READER_COUNT =
	(int) (sizeof FIELD_READERS / sizeof FIELD_READERS[0]);
