/*
 * regionmask.cpp --
 *
 *	The decoder's requests of the other kinds (decode.h), run in a
 *	decoding worker like any data file, with its limits of time and
 *	memory: a region mask (Load Region Mask...) and the global
 *	attributes of a file (Help > Metadata).  The file is read as data
 *	files are (read_input_file: a regular file, never a FIFO, no larger
 *	than any product's) and handed to netCDF from memory.
 *
 *	A region mask asked for here is a flat file of one byte a cell
 *	(published layout), its names in the text file beside it of the
 *	same name with ".txt" in place of the extension, a line "CODE NAME"
 *	per region (without it, every code present is named "region CODE").
 *	A NetCDF mask's region sets are read as a data file is
 *	(regionsets.cpp); a NetCDF file asked for here has none and is
 *	refused.
 */

#include "decode.h"

#include <netcdf.h>
#include <netcdf_mem.h>

#include <cstdio>
#include <cstring>
#include <sstream>

/* The request's mark: a byte no path holds. */
static const char REQUEST_MARK = '\x01';

std::string
decode_region_request(const std::string &path, char hemisphere)
{
    return std::string(1, REQUEST_MARK) + "R" + hemisphere + path;
}

std::string
decode_attributes_request(const std::string &path)
{
    return std::string(1, REQUEST_MARK) + "A" + path;
}

static void
refuse(Decoded *out, const std::string &path, const std::string &why)
{
    out->outcome = DECODED;
    out->reason = path + ": " + why;
    out->region.clear();
    out->text.clear();
}

/* A flat region mask and the names beside it; false when refused. */
static bool
region_flat(const std::vector<unsigned char> &bytes, const std::string &path,
	const GridSpec &grid, Decoded *out)
{
    size_t cells = (size_t) grid.columns * grid.rows;
    if (bytes.size() != cells) {
	refuse(out, path, "not a NetCDF file and not " + std::to_string(cells)
		+ " bytes, one a cell of the "
		+ (grid.hemisphere == 'N' ? "north" : "south") + " grid");
	return false;
    }
    out->region = bytes;
    bool present[256] = {false};
    for (unsigned char c : bytes) {
	present[c] = true;
    }
    std::string names_path = path;
    size_t dot = names_path.find_last_of('.');
    size_t slash = names_path.find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
	names_path.erase(dot);
    }
    names_path += ".txt";
    std::vector<unsigned char> names;
    std::string ignored;
    if (read_input_file(names_path, &names, &ignored) && names.size() <= 65536) {
	std::istringstream lines(std::string(names.begin(), names.end()));
	int code;
	std::string name;
	while (lines >> code >> name) {
	    if (code < 1 || code > 255) {
		refuse(out, names_path, "region code " + std::to_string(code)
			+ " is not 1 to 255");
		return false;
	    }
	    out->text += std::to_string(code) + " " + name + "\n";
	}
    }
    if (out->text.empty()) {
	for (int c = 1; c < 256; c++) {
	    if (present[c]) {
		out->text += std::to_string(c) + " region " + std::to_string(c)
			+ "\n";
	    }
	}
    }
    return true;
}

/* The global attributes of an open NetCDF file, as out->text holds them. */
static void
attributes_text(int ncid, Decoded *out)
{
    static const size_t longest = 65536;	/* elements shown at most */
    int count = 0;
    nc_inq_natts(ncid, &count);
    for (int k = 0; k < count; k++) {
	char name[NC_MAX_NAME + 1];
	nc_type type;
	size_t length;
	if (nc_inq_attname(ncid, NC_GLOBAL, k, name) != NC_NOERR
		|| nc_inq_att(ncid, NC_GLOBAL, name, &type, &length) != NC_NOERR
		|| length > longest) {
	    continue;
	}
	std::string value;
	char kind = 'T';
	if (type == NC_CHAR) {
	    value.assign(length, '\0');
	    if (length > 0 && nc_get_att_text(ncid, NC_GLOBAL, name, &value[0])
		    != NC_NOERR) {
		continue;
	    }
	    value.resize(std::strlen(value.c_str()));
	} else if (type == NC_STRING) {
	    std::vector<char *> strings(length);
	    if (nc_get_att_string(ncid, NC_GLOBAL, name, strings.data())
		    != NC_NOERR) {
		continue;
	    }
	    for (size_t n = 0; n < length; n++) {
		std::string one = strings[n] ? strings[n] : "";
		value += (n ? ", " : "") + one.substr(0, std::strlen(one.c_str()));
	    }
	    nc_free_string(length, strings.data());
	} else if (type >= NC_BYTE && type <= NC_UINT64) {
	    std::vector<double> values(length);
	    if (nc_get_att_double(ncid, NC_GLOBAL, name, values.data())
		    != NC_NOERR) {
		continue;
	    }
	    kind = 'N';
	    for (size_t n = 0; n < length; n++) {
		char number[32];
		std::snprintf(number, sizeof number, "%.17g", values[n]);
		value += (n ? " " : "") + std::string(number);
	    }
	} else {
	    continue;
	}
	if (out->text.size() + value.size() + 64 > DECODED_MAX_TEXT) {
	    break;
	}
	out->text += std::string(name) + '\0' + kind + '\0' + value + '\0';
    }
}

void
decode_other(const std::string &request, std::vector<unsigned char> *data,
	Decoded *out)
{
    *out = Decoded();
    char letter = request.size() > 1 ? request[1] : 0;
    out->kind = letter == 'R' ? KIND_REGION : KIND_ATTRIBUTES;
    size_t at = letter == 'R' ? 3 : 2;
    const GridSpec *grid = letter == 'R' && request.size() > 2
	    ? grid_of(request[2]) : nullptr;
    if (request.size() <= at || request[0] != REQUEST_MARK
	    || (letter != 'A' && grid == nullptr)) {
	out->outcome = DECODE_FAILED;
	out->reason = "a request of no known kind";
	return;
    }
    std::string path = request.substr(at);
    std::vector<unsigned char> &bytes = *data;
    std::string reason;
    if (!read_input_file(path, &bytes, &reason)) {
	out->outcome = DECODE_FAILED;
	out->reason = reason;
	return;
    }
    out->outcome = DECODED;
    Source src = {path.c_str(), bytes.data(), bytes.size()};
    bool netcdf = source_is_netcdf(src);
    if (out->kind == KIND_REGION) {
	/*
	 * The region sets of a NetCDF mask are read as a data file is
	 * (regionsets.cpp); one that comes here has none on a grid.
	 */
	if (netcdf) {
	    refuse(out, path, "no variable of region codes on the "
		    + std::string(grid->hemisphere == 'N' ? "north" : "south")
		    + " grid with flag_values and flag_meanings");
	} else {
	    region_flat(bytes, path, *grid, out);
	}
	return;
    }
    int ncid = -1;
    if (netcdf && nc_open_mem(path.c_str(), NC_NOWRITE, bytes.size(),
	    bytes.data(), &ncid) == NC_NOERR) {
	attributes_text(ncid, out);
	nc_close(ncid);
    }
}
