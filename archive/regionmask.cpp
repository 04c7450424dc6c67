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
 *	A region mask is a NetCDF file whose first integer variable of two
 *	dimensions the size of the grid (rows, columns) has flag_values and
 *	flag_meanings, the meanings naming the regions; or a flat file of
 *	one byte a cell (published layout), its names in the text file
 *	beside it of the same name with ".txt" in place of the extension, a
 *	line "CODE NAME" per region (without it, every code present is
 *	named "region CODE").  Region codes are 0 (no region) to 255; a
 *	cell of a NetCDF mask holding a code its flag_values do not define
 *	refuses the file, naming the code.
 */

#include "decode.h"

#include <netcdf.h>
#include <netcdf_mem.h>

#include <cstdio>
#include <cstring>
#include <set>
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

/* Whether a file's bytes are NetCDF (classic or HDF5). */
static bool
is_netcdf(const std::vector<unsigned char> &bytes)
{
    static const unsigned char hdf5[8] = {0x89, 'H', 'D', 'F', '\r', '\n',
	0x1a, '\n'};
    return (bytes.size() >= 4 && std::memcmp(bytes.data(), "CDF", 3) == 0)
	    || (bytes.size() >= 8 && std::memcmp(bytes.data(), hdf5, 8) == 0);
}

static void
refuse(Decoded *out, const std::string &path, const std::string &why)
{
    out->outcome = DECODED;
    out->reason = path + ": " + why;
    out->region.clear();
    out->text.clear();
}

/* A NetCDF region mask; false when refused (out says why). */
static bool
region_netcdf(int ncid, const std::string &path, const GridSpec &grid,
	Decoded *out)
{
    int nvars = 0;
    nc_inq_nvars(ncid, &nvars);
    int found = -1;
    for (int v = 0; v < nvars && found < 0; v++) {
	int ndims, dims[NC_MAX_VAR_DIMS];
	nc_type type;
	size_t rows = 0, columns = 0, length = 0;
	if (nc_inq_varndims(ncid, v, &ndims) != NC_NOERR || ndims != 2
		|| nc_inq_var(ncid, v, NULL, &type, &ndims, dims, NULL)
		    != NC_NOERR
		|| type == NC_FLOAT || type == NC_DOUBLE || type == NC_CHAR
		|| type == NC_STRING) {
	    continue;
	}
	nc_inq_dimlen(ncid, dims[0], &rows);
	nc_inq_dimlen(ncid, dims[1], &columns);
	if ((int) rows == grid.rows && (int) columns == grid.columns
		&& nc_inq_attlen(ncid, v, "flag_meanings", &length) == NC_NOERR
		&& nc_inq_attlen(ncid, v, "flag_values", &length) == NC_NOERR) {
	    found = v;
	}
    }
    if (found < 0) {
	refuse(out, path, "no variable of region codes on the "
		+ std::string(grid.hemisphere == 'N' ? "north" : "south")
		+ " grid with flag_values and flag_meanings");
	return false;
    }
    size_t count = 0, text_length = 0;
    nc_type values_type, text_type;
    if (nc_inq_att(ncid, found, "flag_values", &values_type, &count)
	    != NC_NOERR || count == 0 || count > 255
	    || nc_inq_att(ncid, found, "flag_meanings", &text_type,
		&text_length) != NC_NOERR || text_type != NC_CHAR
	    || text_length > 65536) {
	refuse(out, path, "flag_values and flag_meanings are not of one to "
		"255 regions named in text");
	return false;
    }
    std::vector<int> values(count);
    std::string text(text_length, ' ');
    std::vector<int> published((size_t) grid.columns * grid.rows);
    int status = nc_get_att_int(ncid, found, "flag_values", values.data());
    if (status == NC_NOERR && text_length > 0) {
	status = nc_get_att_text(ncid, found, "flag_meanings", &text[0]);
    }
    if (status == NC_NOERR) {
	status = nc_get_var_int(ncid, found, published.data());
    }
    if (status != NC_NOERR) {
	refuse(out, path, nc_strerror(status));
	return false;
    }
    std::set<int> defined = {0};
    for (int v : values) {
	if (v < 1 || v > 255) {
	    refuse(out, path, "flag_values holds " + std::to_string(v)
		    + ": region codes are 1 to 255");
	    return false;
	}
	defined.insert(v);
    }
    out->region.resize(published.size());
    for (size_t k = 0; k < published.size(); k++) {
	if (defined.count(published[k]) == 0) {
	    refuse(out, path, "a cell holds region code "
		    + std::to_string(published[k])
		    + ", which flag_values does not define");
	    return false;
	}
	out->region[k] = (unsigned char) published[k];
    }
    std::istringstream words(text.c_str());
    std::string word;
    size_t named = 0;
    for (; named < count && words >> word; named++) {
	out->text += std::to_string(values[named]) + " " + word + "\n";
    }
    if (named != count) {
	refuse(out, path,
		"flag_meanings names fewer regions than flag_values has");
	return false;
    }
    return true;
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
    int ncid = -1;
    bool netcdf = is_netcdf(bytes) && nc_open_mem(path.c_str(), NC_NOWRITE,
	    bytes.size(), bytes.data(), &ncid) == NC_NOERR;
    if (out->kind == KIND_ATTRIBUTES) {
	if (netcdf) {
	    attributes_text(ncid, out);
	}
    } else if (netcdf) {
	region_netcdf(ncid, path, *grid, out);
    } else {
	region_flat(bytes, path, *grid, out);
    }
    if (netcdf) {
	nc_close(ncid);
    }
}
