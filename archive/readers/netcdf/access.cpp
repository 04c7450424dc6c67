/*
 * access.cpp --
 *
 *	The NetCDF reader's access to a source: opening it (a file, or bytes
 *	in memory) when it carries a NetCDF or HDF5 signature, closing it,
 *	and reading its attributes (texts, numbers, the one number a check
 *	needs).  The attributes are read through the memo of ncattrs.h, each
 *	from the library at most once a file; closing drops what it kept.
 */

#include "ncread.h"
#include "ncattrs.h"

#include <netcdf_mem.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

/* Whether a variable (or NC_GLOBAL) has an attribute of that name. */
bool
has_attribute(int ncid, int var, const char *name)
{
    nc_type type;
    size_t len;

    return nc_attr_inq(ncid, var, name, &type, &len);
}
/*
 * The text of an attribute (NC_CHAR or a single NC_STRING); false when
 * absent or of another type.
 */
bool
get_text(int ncid, int var, const char *name, std::string *text)
{
    return nc_attr_text(ncid, var, name, text);
}

/*
 * The numbers of an attribute as doubles.  A float attribute is taken
 * at the shortest decimal that gives the same float, so that 0.01f
 * scales by 0.01 and not by 0.00999999978.  False when absent or not
 * numeric.
 */
bool
get_numbers(int ncid, int var, const char *name, std::vector<double> *values)
{
    return nc_attr_numbers(ncid, var, name, values);
}

/* One number of an attribute; false when absent or not one number. */
bool
get_number(int ncid, int var, const char *name, double *value)
{
    std::vector<double> values;

    if (!get_numbers(ncid, var, name, &values) || values.size() != 1) {
	return false;
    }
    *value = values[0];
    return true;
}

/*
 * An attribute that must be one number when present: 1 (read), 0
 * (absent) or -1 (present but not one number: the reason set, naming
 * the variable).
 */
int
get_strict_number(const NcFile &f, int var, const char *prefix,
    const char *name, double *value, std::string *reason)
{
    if (!has_attribute(f.ncid, var, name)) {
	return 0;
    }
    if (!get_number(f.ncid, var, name, value) || !std::isfinite(*value)) {
	return refuse_file(f.path, reason, std::string(prefix) + name
		+ " is not one number");
    }
    return 1;
}

std::string
lower(std::string s)
{
    for (char &c : s) {
	c = (char) std::tolower((unsigned char) c);
    }
    return s;
}

/*
 * source_is_netcdf --
 *
 *	Whether a source carries a NetCDF (classic, 64-bit offset or CDF-5)
 *	or HDF5 signature in its first bytes.
 */

bool
source_is_netcdf(const Source &src)
{
    static const unsigned char hdf5[8] = {0x89, 'H', 'D', 'F', '\r', '\n',
					  0x1a, '\n'};
    unsigned char head[8] = {0};
    size_t got;

    if (src.data != nullptr) {
	got = src.size < sizeof head ? src.size : sizeof head;
	memcpy(head, src.data, got);
    } else {
	FILE *file = fopen(src.path, "rb");
	if (file == nullptr) {
	    return false;
	}
	got = fread(head, 1, sizeof head, file);
	fclose(file);
    }
    return (got >= 4 && memcmp(head, "CDF", 3) == 0
	    && (head[3] == 1 || head[3] == 2 || head[3] == 5))
	    || (got == 8 && memcmp(head, hdf5, 8) == 0);
}

/*
 *----------------------------------------------------------------------
 *
 * open_source --
 *
 *	Opens a source as NetCDF when it carries a NetCDF or HDF5
 *	signature.  Returns 1 (open, *ncid set), 0 (not NetCDF) or -1
 *	(NetCDF that cannot be opened, the reason set).
 *
 *----------------------------------------------------------------------
 */

int
open_source(const Source &src, int *ncid, std::string *reason)
{
    if (!source_is_netcdf(src)) {
	return 0;
    }

    int status = (src.data != nullptr)
	    ? nc_open_mem(src.path, NC_NOWRITE, src.size,
			  const_cast<unsigned char *>(src.data), ncid)
	    : nc_open(src.path, NC_NOWRITE, ncid);
    if (status != NC_NOERR) {
	*reason = std::string(src.path) + ": cannot be read as NetCDF ("
		+ nc_strerror(status) + ")";
	return -1;
    }
    return 1;
}

/*
 * Closes a source open_source opened, dropping first what the attribute
 * memo kept of it (the library hands its ids out again).
 */
void
close_source(int ncid)
{
    nc_attr_forget(ncid);
    nc_close(ncid);
}
