/*
 * flat.cpp --
 *
 *	Reader of the two flat-binary families, which carry no description
 *	of themselves: the NASA Team concentrations of data set 0051
 *	version 1 (a 300-byte ASCII header, then one unsigned byte a cell,
 *	concentration = byte / 250, 251 pole hole, 252 unused (read as
 *	missing), 253 coast, 254 land, 255 missing) and the Bootstrap concentrations of data set 0079 (no
 *	header, unsigned 16-bit little-endian, concentration x 10 (0..1000),
 *	1100 pole hole, 1200 land).  Rows run from the top, row 0 first.
 *
 *	Recognise: the name's pattern (nt_YYYYMM_..._n.bin or bt_..._s.bin;
 *	nt_YYYYMMDD_... for a day: these files hold no date of their own).
 *	Check: the size is exactly that of a field of the grid the name's
 *	hemisphere claims (a file of another size is refused: truncated, or
 *	on another grid), the month is a month, the header is ASCII.
 *	Decode: every value must be one the family defines; any other
 *	value refuses the whole file, since a file that holds one is not
 *	what its name says.  A real field always has land: one without any
 *	(a file of zeros, or text, of the right size) is refused too.
 *
 *	Percentages are rounded half up in integers, so that no binary
 *	fraction can move a half: byte / 250 x 100 = 2 byte / 5, rounded as
 *	(4 byte + 5) / 10; value / 10 rounded as (value + 5) / 10.  The per
 *	mille (4 byte, value) is kept beside the percent (Field::fine).
 */

#include "field.h"
#include "products.h"
#include "calendar.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

enum { NT_HEADER_BYTES = 300 };

/* The codes of the two families. */
enum {
    NT_MAX = 250, NT_POLE = 251, NT_UNUSED = 252, NT_COAST = 253,
    NT_LAND = 254, NT_MISSING = 255,
    BT_MAX = 1000, BT_POLE = 1100, BT_LAND = 1200
};

/* One family: its name prefix, product (products.h), bytes a cell. */
struct FlatFamily {
    const char *prefix;		/* "nt_" or "bt_" */
    const ProductFacts &facts;
    int cell_bytes;
    int header_bytes;
};

static const FlatFamily flat_families[] = {
    {"nt_", PRODUCTS[PRODUCT_NT1], 1, NT_HEADER_BYTES},
    {"bt_", PRODUCTS[PRODUCT_BT], 2, 0},
};

/*
 * base_name --
 *
 *	The last component of a path.
 */

static const char *
base_name(const char *path)
{
    const char *slash = std::strrchr(path, '/');

    return slash ? slash + 1 : path;
}

/*
 * parse_name --
 *
 *	Matches <prefix>YYYYMM_<anything>_<n|s>.bin, or <prefix>YYYYMMDD_...
 *	for a day.  Fills the family, year, month and day (0 for a month;
 *	both unchecked) and hemisphere letter; returns false for another
 *	pattern.
 */

static bool
parse_name(const char *path, const FlatFamily **family, int *year,
	int *month, int *day, char *hemisphere)
{
    const char *name = base_name(path);
    size_t length = std::strlen(name);

    *family = nullptr;
    for (const FlatFamily &f : flat_families) {
	if (std::strncmp(name, f.prefix, 3) == 0) {
	    *family = &f;
	}
    }
    /* prefix, 6 or 8 digits, '_', at least "x_n.bin" */
    int digits = (length > 11 && name[11] == '_') ? 8 : 6;
    if (*family == nullptr || length < 3 + (size_t) digits + 1 + 7
	    || name[3 + digits] != '_') {
	return false;
    }
    for (int k = 3; k < 3 + digits; k++) {
	if (name[k] < '0' || name[k] > '9') {
	    return false;
	}
    }
    const char *tail = name + length - 6;	/* "_n.bin" */
    if (tail[0] != '_' || std::strcmp(tail + 2, ".bin") != 0
	    || (tail[1] != 'n' && tail[1] != 's')) {
	return false;
    }
    *year = (name[3] - '0') * 1000 + (name[4] - '0') * 100
	    + (name[5] - '0') * 10 + (name[6] - '0');
    *month = (name[7] - '0') * 10 + (name[8] - '0');
    *day = digits == 8 ? (name[9] - '0') * 10 + (name[10] - '0') : 0;
    *hemisphere = (tail[1] == 'n') ? 'N' : 'S';
    return true;
}

/*
 * source_bytes --
 *
 *	The bytes of a source: the memory block, or the whole file read.
 *	Returns false with a reason when the file cannot be read.
 */

static bool
source_bytes(const Source &src, std::vector<unsigned char> *buffer,
	const unsigned char **data, size_t *size, std::string *reason)
{
    if (src.data != nullptr) {
	*data = src.data;
	*size = src.size;
	return true;
    }
    std::FILE *file = std::fopen(src.path, "rb");
    if (file == nullptr) {
	*reason = std::string(src.path) + ": cannot be read: "
		+ std::strerror(errno);
	return false;
    }
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
	buffer->insert(buffer->end(), chunk, chunk + got);
    }
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
	*reason = std::string(src.path) + ": cannot be read";
	return false;
    }
    *data = buffer->data();
    *size = buffer->size();
    return true;
}

static size_t
field_bytes(const FlatFamily &family, const GridSpec &grid)
{
    return (size_t) family.header_bytes
	    + (size_t) family.cell_bytes * grid.columns * grid.rows;
}

/*
 * The code of a byte of 0051 version 1, or -1 for a value it lacks;
 * *permille its concentration in per mille.
 */
static int
nt_code(unsigned value, int *permille)
{
    *permille = 0;
    if (value <= NT_MAX) {
	*permille = (int) (4 * value);
	return (int) ((4 * value + 5) / 10);
    }
    switch (value) {
    case NT_POLE: return CODE_POLE;
    case NT_UNUSED: return CODE_MISSING;
    case NT_COAST: return CODE_COAST;
    case NT_LAND: return CODE_LAND;
    case NT_MISSING: return CODE_MISSING;
    default: return -1;
    }
}

/* The code of a 16-bit value of 0079, or -1 for a value it lacks. */
static int
bt_code(unsigned value, int *permille)
{
    *permille = 0;
    if (value <= BT_MAX) {
	*permille = (int) value;
	return (int) ((value + 5) / 10);
    }
    switch (value) {
    case BT_POLE: return CODE_POLE;
    case BT_LAND: return CODE_LAND;
    default: return -1;
    }
}

/*
 * read_flat --
 *
 *	Reads a flat binary of 0051 version 1 or 0079.  Answers 1 (field
 *	filled), 0 (not such a file: the name does not match) or -1
 *	(refused, the reason naming the file).
 */

int
read_flat(const Source &src, Field *field, std::string *reason)
{
    const FlatFamily *family;
    int year, month, day;
    char hemisphere;

    if (!parse_name(src.path, &family, &year, &month, &day, &hemisphere)) {
	return 0;
    }

    /* The size says the grid; learn it without reading a file of the
     * wrong size. */
    size_t size;
    if (src.data != nullptr) {
	size = src.size;
    } else {
	std::FILE *file = std::fopen(src.path, "rb");
	if (file == nullptr) {
	    return refuse_file(src.path, reason,
		    std::string("cannot be read: ") + std::strerror(errno));
	}
	long end = (std::fseek(file, 0, SEEK_END) == 0) ? std::ftell(file) : -1;
	std::fclose(file);
	if (end < 0) {
	    return refuse_file(src.path, reason, "cannot be read");
	}
	size = (size_t) end;
    }
    const GridSpec *grid = nullptr;
    if (size == field_bytes(*family, grid_north)) {
	grid = &grid_north;
    } else if (size == field_bytes(*family, grid_south)) {
	grid = &grid_south;
    } else {
	return refuse_file(src.path, reason, std::to_string(size)
		+ " bytes, not the size of a " + family->facts.name
		+ " field of the north or south grid ("
		+ std::to_string(field_bytes(*family, grid_north)) + " or "
		+ std::to_string(field_bytes(*family, grid_south)) + ")");
    }
    const GridSpec *named = grid_of(hemisphere);
    if (grid != named) {
	return refuse_file(src.path, reason, std::string("named for the ")
		+ (named->hemisphere == 'N' ? "north" : "south")
		+ " grid but of the size of a "
		+ (grid->hemisphere == 'N' ? "north" : "south") + " field");
    }
    if (month < 1 || month > 12) {
	return refuse_file(src.path, reason, "month " + std::to_string(month)
		+ " in the name is no month");
    }
    if (day != 0 && !calendar_valid(year, month, day)) {
	return refuse_file(src.path, reason, "day " + std::to_string(day)
		+ " in the name is no day of the month");
    }

    std::vector<unsigned char> buffer;
    const unsigned char *data;
    if (!source_bytes(src, &buffer, &data, &size, reason)) {
	return -1;
    }
    if (size != field_bytes(*family, *grid)) {
	return refuse_file(src.path, reason, "changed size while being read");
    }
    for (int k = 0; k < family->header_bytes; k++) {
	if (data[k] > 127) {
	    return refuse_file(src.path, reason,
		    "the 300-byte header is not ASCII text");
	}
    }

    size_t cells = (size_t) grid->columns * grid->rows;
    std::vector<unsigned char> codes(cells);
    std::vector<signed char> fine(cells);
    const unsigned char *p = data + family->header_bytes;
    bool land = false;
    for (size_t k = 0; k < cells; k++) {
	unsigned value = (family->cell_bytes == 1) ? p[k]
		: (unsigned) p[2 * k] | ((unsigned) p[2 * k + 1] << 8);
	int permille;
	int code = (family->cell_bytes == 1) ? nt_code(value, &permille)
		: bt_code(value, &permille);
	if (code < 0) {
	    char where[96];
	    std::snprintf(where, sizeof where,
		    "value %u at column %d, row %d is not a code of %s",
		    value, (int) (k % grid->columns), (int) (k / grid->columns),
		    family->facts.name);
	    return refuse_file(src.path, reason, where);
	}
	codes[k] = (unsigned char) code;
	fine[k] = (signed char) (code <= CODE_MAX_PERCENT
				 ? permille - 10 * code : 0);
	land = land || code == CODE_LAND;
    }
    if (!land) {
	return refuse_file(src.path, reason, std::string("no land cell: not a ")
		+ family->facts.name + " field (a real field always has land)");
    }

    field->hemisphere = grid->hemisphere;
    field->year = year;
    field->month = month;
    field->day = day;
    field->product = family->facts.name;
    field->generation = family->facts.precedence;
    field->needs_surface = false;
    field->codes.swap(codes);
    field->fine.swap(fine);
    return 1;
}
