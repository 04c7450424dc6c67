/*
 * values.cpp --
 *
 *	The values of the NetCDF reader: a variable's decoder built from
 *	its attributes (scale, offset, fill, missing, valid range, flags)
 *	and checked, and the decoding of one time step of it into codes,
 *	the surface-type variables included.  A value the product does not
 *	define refuses the file.
 */

#include "ncread.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

/* Words of flag_meanings and the code each stands for, tried in order. */
static const struct {
    const char *word;
    int code;
} meaning_words[] = {
    {"pole", CODE_POLE},
    {"lake", CODE_LAKE},
    {"coast", CODE_COAST},
    {"land", CODE_LAND},
    {"missing", CODE_MISSING},
};

/* The code of a flag meaning. */
static int
meaning_code(const std::string &meaning)
{
    std::string m = lower(meaning);

    for (const auto &w : meaning_words) {
	if (m.find(w.word) != std::string::npos) {
	    return w.code;
	}
    }
    return CODE_MISSING;
}

static std::vector<std::string>
split_words(const std::string &text)
{
    std::vector<std::string> words;
    size_t k = 0;

    while (k < text.size()) {
	while (k < text.size() && std::isspace((unsigned char) text[k])) {
	    k++;
	}
	size_t start = k;
	while (k < text.size() && !std::isspace((unsigned char) text[k])) {
	    k++;
	}
	if (k > start) {
	    words.push_back(text.substr(start, k - start));
	}
    }
    return words;
}

/*
 *----------------------------------------------------------------------
 *
 * make_decoder --
 *
 *	Reads the decoding attributes of a variable and checks them against
 *	each other.  documented (count entries) are the product's own flag
 *	values, used when the variable names none; default_scale is used
 *	when it gives no scale_factor.  Returns 1 or -1.
 *
 *----------------------------------------------------------------------
 */

int
make_decoder(const NcFile &f, int var, const char *name,
    const DocumentedFlag *documented, size_t count, double default_scale,
    Decoder *d, std::string *reason)
{
    std::vector<double> v;
    std::string prefix = std::string(name) + " ";
    const char *p = prefix.c_str();
    int found;

    if ((found = get_strict_number(f, var, p, "scale_factor", &d->scale,
				   reason)) < 0
	    || get_strict_number(f, var, p, "add_offset", &d->offset,
				 reason) < 0) {
	return -1;
    }
    if (found == 0) {
	d->scale = default_scale;
    }
    if (!(std::isfinite(d->scale) && d->scale > 0 && std::isfinite(d->offset))) {
	return refuse_file(f.path, reason, prefix
		+ "scale_factor or add_offset unusable");
    }
    std::string units;
    if (get_text(f.ncid, var, "units", &units)) {
	units = lower(units);
	if (units == "percent" || units == "%") {
	    d->percent_unit = 100.0;
	}
    }
    /* Full concentration must be a raw value the type can hold. */
    nc_type type;
    double type_max = 1e9;
    if (nc_inq_vartype(f.ncid, var, &type) == NC_NOERR) {
	switch (type) {
	case NC_BYTE: type_max = 127; break;
	case NC_UBYTE: type_max = 255; break;
	case NC_SHORT: type_max = 32767; break;
	case NC_USHORT: type_max = 65535; break;
	default: break;
	}
    }
    double full = (d->percent_unit - d->offset) / d->scale;
    if (!(full >= 1.0 - TOLERANCE && full <= type_max + TOLERANCE)) {
	return refuse_file(f.path, reason, prefix + "scale_factor "
		+ reason_number(d->scale) + " puts full concentration at raw "
		+ reason_number(full) + ", beyond the values the variable holds");
    }
    if ((found = get_strict_number(f, var, p, "_FillValue", &d->fill,
				   reason)) < 0) {
	return -1;
    }
    d->has_fill = found > 0;
    if ((found = get_strict_number(f, var, p, "missing_value", &d->missing,
				   reason)) < 0) {
	return -1;
    }
    d->has_missing = found > 0;
    bool has_valid_range = has_attribute(f.ncid, var, "valid_range");
    if (has_valid_range && !(get_numbers(f.ncid, var, "valid_range", &v)
			     && v.size() == 2 && std::isfinite(v[0])
			     && std::isfinite(v[1]))) {
	return refuse_file(f.path, reason, prefix
		+ "valid_range is not two numbers");
    }
    if (has_valid_range) {
	d->has_range = true;
	d->low = v[0];
	d->high = v[1];
    } else {
	double low, high;
	int has_low = get_strict_number(f, var, p, "valid_min", &low, reason);
	int has_high = has_low < 0 ? -1
		: get_strict_number(f, var, p, "valid_max", &high, reason);
	if (has_low < 0 || has_high < 0) {
	    return -1;
	}
	if (has_low || has_high) {
	    d->has_range = true;
	    d->low = has_low ? low : 0.0;
	    d->high = has_high ? high : (1.0 - d->offset) * d->percent_unit / d->scale;
	}
    }
    if (d->has_range) {
	double top = (d->high * d->scale + d->offset) / d->percent_unit;
	double bottom = (d->low * d->scale + d->offset) / d->percent_unit;
	if (!(d->low <= d->high) || top > 1.0 + TOLERANCE
		|| bottom < -TOLERANCE) {
	    return refuse_file(f.path, reason, prefix + "valid_range "
		    + reason_number(d->low) + ".." + reason_number(d->high)
		    + " with scale_factor " + reason_number(d->scale)
		    + " decodes beyond 0..100%");
	}
    } else {
	/* The raw values that decode into 0..1. */
	d->has_range = true;
	d->low = (0.0 - d->offset) / d->scale;
	d->high = (1.0 * d->percent_unit - d->offset) / d->scale;
    }

    std::string meanings;
    bool has_values = get_numbers(f.ncid, var, "flag_values", &d->flag_values);
    bool has_meanings = get_text(f.ncid, var, "flag_meanings", &meanings);
    if (has_values || has_meanings) {
	std::vector<std::string> words = split_words(meanings);
	if (!has_values || words.size() != d->flag_values.size()) {
	    return refuse_file(f.path, reason, prefix
		    + "flag_values and flag_meanings disagree ("
		    + std::to_string(d->flag_values.size()) + " values, "
		    + std::to_string(words.size()) + " meanings)");
	}
	for (const std::string &w : words) {
	    d->flag_codes.push_back(meaning_code(w));
	}
    } else {
	for (size_t k = 0; k < count; k++) {
	    d->flag_values.push_back(documented[k].value);
	    d->flag_codes.push_back(documented[k].code);
	}
    }
    for (double flag : d->flag_values) {
	if (flag >= d->low && flag <= d->high) {
	    return refuse_file(f.path, reason, prefix + "flag value "
		    + reason_number(flag) + " lies inside the valid values "
		    + reason_number(d->low) + ".." + reason_number(d->high));
	}
    }
    return 1;
}

/*
 * The code of one raw value, and in *fine its per-mille correction
 * (field.h), or VALUE_UNDEFINED for a value that is neither a flag, the
 * fill or missing value nor inside the valid range: one the product does
 * not define, which refuses the file.
 */
static const int VALUE_UNDEFINED = -1;

static int
decode_value(const Decoder &d, double raw, signed char *fine)
{
    *fine = 0;
    for (size_t k = 0; k < d.flag_values.size(); k++) {
	if (raw == d.flag_values[k]) {
	    return d.flag_codes[k];
	}
    }
    if ((d.has_fill && raw == d.fill) || (d.has_missing && raw == d.missing)) {
	return CODE_MISSING;
    }
    if (!(raw >= d.low && raw <= d.high)) {
	return VALUE_UNDEFINED;
    }
    double fraction = (raw * d.scale + d.offset) / d.percent_unit;
    double percent = std::floor(fraction * 100.0 + 0.5 + 1e-9);
    int code = percent < 0 ? 0 : percent > 100 ? 100 : (int) percent;
    double permille = std::floor(fraction * 1000.0 + 0.5 + 1e-9);
    double rest = permille - 10.0 * code;

    *fine = (signed char) (rest < -5 ? -5 : rest > 4 ? 4 : rest);
    return code;
}

/*
 * One gap of a byte table: the table keeps every byte value as it is
 * except those of [first, first + count), which it makes CODE_MISSING.
 * False when the table is of another shape.
 */
static bool
table_gap(const unsigned char table[256], unsigned *first, unsigned *count)
{
    unsigned k = 0;

    while (k < 256 && table[k] == k) {
	k++;
    }
    unsigned start = k;
    while (k < 256 && table[k] == CODE_MISSING && k != CODE_MISSING) {
	k++;
    }
    unsigned end = k;
    while (k < 256 && table[k] == k) {
	k++;
    }
    if (k != 256) {
	return false;
    }
    *first = start;
    *count = end - start;
    return true;
}

/*
 * decode_bytes --
 *
 *	Replaces each byte of a block by its table entry.  The products'
 *	tables mostly keep the percents and the flags as they are and make
 *	the values between them missing (the CDR's 0..100 and 251..255):
 *	then one unsigned comparison a byte decides, in blocks of fixed
 *	length that the compiler turns into vector code.  Other tables are
 *	looked up byte by byte.
 */

static void
decode_bytes(const unsigned char table[256], unsigned char *p, size_t cells)
{
    enum { BLOCK = 64 };
    unsigned first, count;
    size_t k = 0;

    if (table_gap(table, &first, &count)) {
	unsigned char lo = (unsigned char) first;
	unsigned char n = (unsigned char) count;	/* < 255 */
	for (; k + BLOCK <= cells; k += BLOCK) {
	    unsigned char *b = p + k;
	    for (int i = 0; i < BLOCK; i++) {
		unsigned char off = (unsigned char) (b[i] - lo);
		b[i] = off < n ? (unsigned char) CODE_MISSING : b[i];
	    }
	}
    }
    for (; k < cells; k++) {
	p[k] = table[p[k]];
    }
}

/*
 * Whether a block holds a byte its table marks undefined.  The undefined
 * bytes of the products' tables are one run of values (those between the
 * valid range and the flags): then one unsigned comparison a byte
 * decides, in vector code.  Other tables are looked up byte by byte.
 */
static bool
any_undefined(const unsigned char undefined[256], const unsigned char *p,
    size_t cells)
{
    enum { BLOCK = 64 };
    unsigned first = 0, end = 0;
    while (first < 256 && !undefined[first]) {
	first++;
    }
    if (first == 256) {
	return false;
    }
    for (end = first; end < 256 && undefined[end]; end++) {
    }
    bool run = true;
    for (unsigned k = end; k < 256; k++) {
	run = run && !undefined[k];
    }
    unsigned char any = 0;
    size_t k = 0;
    if (run && end - first < 256) {
	unsigned char lo = (unsigned char) first;
	unsigned char n = (unsigned char) (end - first);
	for (; k + BLOCK <= cells && !any; k += BLOCK) {
	    for (int i = 0; i < BLOCK; i++) {
		any |= (unsigned char) (p[k + i] - lo) < n;
	    }
	}
    }
    for (; k < cells && !any; k++) {
	any |= undefined[p[k]];
    }
    return any != 0;
}

/* The refusal of a value the product does not define, at cell k. */
static int
refuse_value(const NcFile &f, const char *name, const GridSpec &grid,
    double raw, size_t k, std::string *reason)
{
    char value[32];
    snprintf(value, sizeof value, "%.10g", raw);
    return refuse_file(f.path, reason, std::string(name) + " value " + value
	    + " at column " + std::to_string(k % grid.columns) + ", row "
	    + std::to_string(k / grid.columns)
	    + " is not one the product defines");
}

/*
 * decode_variable --
 *
 *	Reads one time step of a variable (its only one, or step of a
 *	file of several fields) once and decodes every cell into codes.
 *	Byte variables go through a table of their 256 values.  A value
 *	the product does not define refuses the file.  Returns 1 or -1.
 */

int
decode_variable(const NcFile &f, int var, const char *name, const Decoder &d,
    const GridSpec &grid, size_t step, std::vector<unsigned char> *codes,
    std::vector<signed char> *fine, std::string *reason)
{
    nc_type type;
    int status, ndims;
    size_t cells = (size_t) grid.columns * grid.rows;

    if (nc_inq_vartype(f.ncid, var, &type) != NC_NOERR
	    || nc_inq_varndims(f.ncid, var, &ndims) != NC_NOERR
	    || ndims < 2 || ndims > 3) {
	return refuse_file(f.path, reason, std::string(name) + " has no type");
    }
    /* The slab of the step: [step, rows, columns], or [rows, columns]. */
    size_t start[3] = {step, 0, 0};
    size_t count[3] = {1, (size_t) grid.rows, (size_t) grid.columns};
    const size_t *at = ndims == 3 ? start : start + 1;
    const size_t *size = ndims == 3 ? count : count + 1;
    /* Room for the row the image layout adds (archive_to_image), so that
     * the archive shifts the field in place. */
    codes->reserve(cells + grid.columns);
    codes->resize(cells);
    fine->clear();
    if (type == NC_UBYTE || type == NC_BYTE) {
	unsigned char table[256];
	signed char fine_table[256];
	unsigned char undefined[256];
	bool finer = false;
	for (int k = 0; k < 256; k++) {
	    double raw = (type == NC_BYTE && k > 127) ? k - 256 : k;
	    int code = decode_value(d, raw, &fine_table[k]);
	    undefined[k] = code == VALUE_UNDEFINED;
	    table[k] = (unsigned char) (code == VALUE_UNDEFINED ? CODE_MISSING
		    : code);
	    finer = finer || fine_table[k] != 0;
	}
	status = nc_get_vara_uchar(f.ncid, var, at, size, codes->data());
	if (type == NC_BYTE && status == NC_ERANGE) {
	    status = NC_NOERR;
	}
	bool any = status == NC_NOERR
		&& any_undefined(undefined, codes->data(), cells);
	for (size_t k = 0; any && k < cells; k++) {
	    if (undefined[(*codes)[k]]) {
		int v = (*codes)[k];
		return refuse_value(f, name, grid,
			(type == NC_BYTE && v > 127) ? v - 256 : v, k, reason);
	    }
	}
	if (status == NC_NOERR && finer) {
	    fine->resize(cells);
	    for (size_t k = 0; k < cells; k++) {
		(*fine)[k] = fine_table[(*codes)[k]];
	    }
	}
	if (status == NC_NOERR) {
	    decode_bytes(table, codes->data(), cells);
	}
    } else if (type == NC_CHAR || type == NC_STRING || type >= NC_COMPOUND) {
	return refuse_file(f.path, reason, std::string(name)
		+ " is not numeric");
    } else {
	std::vector<double> raw(cells);
	bool finer = false;
	fine->resize(cells);
	status = nc_get_vara_double(f.ncid, var, at, size, raw.data());
	for (size_t k = 0; status == NC_NOERR && k < cells; k++) {
	    int code = decode_value(d, raw[k], &(*fine)[k]);
	    if (code == VALUE_UNDEFINED) {
		return refuse_value(f, name, grid, raw[k], k, reason);
	    }
	    (*codes)[k] = (unsigned char) code;
	    finer = finer || (*fine)[k] != 0;
	}
	if (!finer) {
	    fine->clear();
	}
    }
    if (status != NC_NOERR) {
	return refuse_file(f.path, reason, std::string(name)
		+ " cannot be read (" + nc_strerror(status) + ")");
    }
    return 1;
}

/* The number of cells holding a concentration. */
size_t
concentration_cells(const std::vector<unsigned char> &codes)
{
    size_t n = 0;

    for (unsigned char c : codes) {
	n += c <= CODE_MAX_PERCENT;
    }
    return n;
}

/*
 * read_mask_variable --
 *
 *	Decodes a surface-type variable (one time step of it) into land,
 *	coast and lake by its
 *	flag_meanings, which it must give; every other flag (ocean, the
 *	pole hole, a meaning this reader does not know) 0.  A value that is
 *	none of its flag_values (nor its fill) refuses the file.  Returns 1
 *	or -1.
 */

int
read_mask_variable(const NcFile &f, int var, const char *name,
    const GridSpec &grid, size_t step, std::vector<unsigned char> *mask,
    std::string *reason)
{
    std::vector<double> values;
    std::string meanings;

    if (!get_numbers(f.ncid, var, "flag_values", &values)
	    || !get_text(f.ncid, var, "flag_meanings", &meanings)) {
	return refuse_file(f.path, reason, std::string(name)
		+ " names no flag_values and flag_meanings");
    }
    std::vector<std::string> words = split_words(meanings);
    if (words.size() != values.size()) {
	return refuse_file(f.path, reason, std::string(name)
		+ " flag_values and flag_meanings disagree ("
		+ std::to_string(values.size()) + " values, "
		+ std::to_string(words.size()) + " meanings)");
    }
    Decoder d;
    d.flag_values = values;
    for (const std::string &w : words) {
	int code = meaning_code(w);
	d.flag_codes.push_back(code == CODE_LAND || code == CODE_COAST
			       || code == CODE_LAKE ? code : 0);
    }
    d.has_range = true;
    d.low = 1;
    d.high = 0;		/* no value is a concentration */
    std::vector<unsigned char> codes;
    std::vector<signed char> fine;
    if (decode_variable(f, var, name, d, grid, step, &codes, &fine,
			reason) < 0) {
	return -1;
    }
    for (unsigned char &c : codes) {
	if (c == CODE_MISSING) {
	    c = 0;
	}
    }
    mask->swap(codes);
    return 1;
}
