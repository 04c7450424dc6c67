/*
 * icecon.cpp --
 *
 *	The profiles of data set 0051 version 2 and of the NetCDF files of
 *	data set 0079: their documented flags, their NAME_ICECON variables
 *	(one a sensor), which of the two data sets a file is, and the order
 *	of the platforms that name the variables.
 */

#include "ncread.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

/* The documented flags of data set 0051 version 2. */
static const DocumentedFlag nt_flags[] = {
    {251, CODE_POLE}, {252, CODE_MISSING}, {253, CODE_COAST},
    {254, CODE_LAND}, {255, CODE_MISSING},
};

/* Data set 0079's flags, in its tenths of a percent. */
static const DocumentedFlag bt_flags[] = {
    {1100, CODE_POLE}, {1200, CODE_LAND},
};

/*
 * Their profiles: where a variable gives no scale_factor, a full
 * concentration is 250 raw units in 0051, 1000 in 0079.
 */
const Profile profile_nt2 = {
    &PRODUCTS[PRODUCT_NT2], nt_flags, sizeof nt_flags / sizeof nt_flags[0],
    0.004
};
const Profile profile_bt = {
    &PRODUCTS[PRODUCT_BT], bt_flags, sizeof bt_flags / sizeof bt_flags[0],
    0.001
};

/*
 * platform_rank --
 *
 *	The order of the platforms whose fields a file of data sets 0051
 *	v2 and 0079 names NAME_ICECON: Nimbus-7's SMMR, then the DMSP
 *	satellites by number (F08 ... F18); -1 for a name not known.  Of
 *	several fields with data, the later platform's is taken.
 */

int
platform_rank(const char *name)
{
    if (std::strncmp(name, "N07_", 4) == 0) {
	return 7;
    }
    if (name[0] == 'F' && std::isdigit((unsigned char) name[1])
	    && std::isdigit((unsigned char) name[2]) && name[3] == '_') {
	return 100 + 10 * (name[1] - '0') + (name[2] - '0');
    }
    return -1;
}

/*
 * The concentration variables of data set 0051 version 2: every
 * variable whose name ends in _ICECON.
 */
std::vector<int>
icecon_variables(int ncid)
{
    std::vector<int> found;
    int nvars;

    if (nc_inq_nvars(ncid, &nvars) != NC_NOERR) {
	return found;
    }
    for (int var = 0; var < nvars; var++) {
	char name[NC_MAX_NAME + 1];
	size_t len;
	if (nc_inq_varname(ncid, var, name) == NC_NOERR
		&& (len = strlen(name)) > 7
		&& strcmp(name + len - 7, "_ICECON") == 0) {
	    found.push_back(var);
	}
    }
    return found;
}

/*
 * Whether a NAME_ICECON file is one of data set 0079 rather than 0051:
 * a global attribute naming the data set, else a variable whose full
 * concentration is 1000 raw units (0079's tenths of a percent; 0051
 * holds 250).
 */
bool
is_bootstrap(const NcFile &f, int var)
{
    for (const char *name : {"id", "title", "metadata_link", "source",
			     "product_name", "summary"}) {
	std::string text;
	if (get_text(f.ncid, NC_GLOBAL, name, &text)) {
	    if (text.find("0079") != std::string::npos) {
		return true;
	    }
	    if (text.find("0051") != std::string::npos) {
		return false;
	    }
	}
    }
    double scale = 0.0;
    return get_number(f.ncid, var, "scale_factor", &scale)
	    && std::fabs(scale - 0.001) < 1e-9;
}
