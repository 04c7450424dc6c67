/*
 * netcdf.cpp --
 *
 *	Reader of the NetCDF products (CDR versions 4 and 5, data set 0051
 *	version 2) and of the CDR version 5 surface-type file.  Not written
 *	yet: it claims no file, so that every NetCDF file is skipped as of
 *	an unknown kind.
 */

#include "field.h"

int
read_netcdf(const Source &src, Field *field, std::string *reason)
{
    (void) src;
    (void) field;
    (void) reason;
    return 0;
}

int
read_surface_mask(const Source &src, char hemisphere,
	std::vector<unsigned char> *mask, std::string *reason)
{
    (void) src;
    (void) hemisphere;
    (void) mask;
    (void) reason;
    return 0;
}
