/*
 * ncattrs.cpp --
 *
 *	The attributes of an open NetCDF file, each read at most once (see
 *	ncattrs.h): a table per variable of its attributes' names, listed
 *	by number on the first question about the variable, with the type,
 *	length, text and numbers of each filled in as they are first asked
 *	for.  The answers are those of asking the library each time.
 */

#include "ncattrs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

/* The bits of an id that name the file; the low ones name its group. */
static const int FILE_ID_MASK = ~0xffff;

/* Unknown, read, or present but unreadable as asked. */
enum { UNREAD = 0, READ_OK = 1, READ_FAILED = -1 };

struct Attribute {
    char name[NC_MAX_NAME + 1];
    bool inquired = false;
    bool present = false;	/* nc_inq_att answered */
    nc_type type = NC_NAT;
    size_t len = 0;
    int text_state = UNREAD;
    std::string text;
    int numbers_state = UNREAD;
    std::vector<double> numbers;
};

struct VariableAttributes {
    int ncid;
    int var;
    std::vector<Attribute> attributes;
};

/* The variables asked about in the files open in this thread. */
static thread_local std::vector<VariableAttributes> known;

/* The table of a variable, its names listed when it is first asked. */
static VariableAttributes &
variable(int ncid, int var)
{
    for (VariableAttributes &v : known) {
	if (v.ncid == ncid && v.var == var) {
	    return v;
	}
    }
    known.push_back({ncid, var, {}});
    VariableAttributes &v = known.back();
    int count = 0;
    if (nc_inq_varnatts(ncid, var, &count) != NC_NOERR || count < 0) {
	count = 0;
    }
    v.attributes.resize((size_t) count);
    size_t listed = 0;
    for (int k = 0; k < count; k++) {
	if (nc_inq_attname(ncid, var, k, v.attributes[listed].name)
		== NC_NOERR) {
	    listed++;
	}
    }
    v.attributes.resize(listed);
    return v;
}

/* The attribute of that name, type and length inquired; null if absent. */
static Attribute *
attribute(int ncid, int var, const char *name)
{
    for (Attribute &a : variable(ncid, var).attributes) {
	if (std::strcmp(a.name, name) != 0) {
	    continue;
	}
	if (!a.inquired) {
	    a.inquired = true;
	    a.present = nc_inq_att(ncid, var, name, &a.type, &a.len)
		    == NC_NOERR;
	}
	return a.present ? &a : nullptr;
    }
    return nullptr;
}

bool
nc_attr_inq(int ncid, int var, const char *name, nc_type *type, size_t *len)
{
    Attribute *a = attribute(ncid, var, name);

    if (a == nullptr) {
	return false;
    }
    *type = a->type;
    *len = a->len;
    return true;
}

bool
nc_attr_text(int ncid, int var, const char *name, std::string *text)
{
    Attribute *a = attribute(ncid, var, name);

    if (a == nullptr || !(a->type == NC_CHAR
	    || (a->type == NC_STRING && a->len == 1))) {
	return false;
    }
    if (a->text_state == UNREAD && a->type == NC_CHAR) {
	a->text.assign(a->len, '\0');
	a->text_state = (a->len == 0
		|| nc_get_att_text(ncid, var, name, &a->text[0]) == NC_NOERR)
		? READ_OK : READ_FAILED;
	if (a->text_state == READ_OK) {
	    a->text.resize(strnlen(a->text.c_str(), a->len));
	}
    } else if (a->text_state == UNREAD) {
	char *value = nullptr;
	bool ok = nc_get_att_string(ncid, var, name, &value) == NC_NOERR
		&& value != nullptr;
	if (ok) {
	    a->text = value;
	}
	nc_free_string(1, &value);
	a->text_state = ok ? READ_OK : READ_FAILED;
    }
    /* A text of characters that could not be read is left as its length
     * of zero bytes, as the library's buffer was. */
    if (a->text_state == READ_OK || a->type == NC_CHAR) {
	*text = a->text;
    }
    return a->text_state == READ_OK;
}

/*
 * A float attribute is taken at the shortest decimal that gives the same
 * float, so that 0.01f scales by 0.01 and not by 0.00999999978.
 */
static bool
read_numbers(int ncid, int var, const char *name, const Attribute &a,
    std::vector<double> *values)
{
    values->resize(a.len);
    if (a.type == NC_FLOAT) {
	std::vector<float> floats(a.len);
	if (nc_get_att_float(ncid, var, name, floats.data()) != NC_NOERR) {
	    return false;
	}
	for (size_t k = 0; k < a.len; k++) {
	    char text[32];
	    for (int digits = 6; digits <= 9; digits++) {
		snprintf(text, sizeof text, "%.*g", digits, (double) floats[k]);
		if (strtof(text, nullptr) == floats[k]) {
		    break;
		}
	    }
	    (*values)[k] = strtod(text, nullptr);
	}
	return true;
    }
    return nc_get_att_double(ncid, var, name, values->data()) == NC_NOERR;
}

bool
nc_attr_numbers(int ncid, int var, const char *name,
    std::vector<double> *values)
{
    Attribute *a = attribute(ncid, var, name);

    if (a == nullptr || a->len == 0 || a->type == NC_CHAR
	    || a->type == NC_STRING || a->len > 4096) {
	return false;
    }
    if (a->numbers_state == UNREAD) {
	a->numbers_state = read_numbers(ncid, var, name, *a, &a->numbers)
		? READ_OK : READ_FAILED;
    }
    if (a->numbers_state == READ_OK) {
	*values = a->numbers;
    } else {
	values->resize(a->len);
    }
    return a->numbers_state == READ_OK;
}

void
nc_attr_forget(int ncid)
{
    size_t kept = 0;

    for (size_t k = 0; k < known.size(); k++) {
	if ((known[k].ncid & FILE_ID_MASK) != (ncid & FILE_ID_MASK)) {
	    if (kept != k) {
		known[kept] = std::move(known[k]);
	    }
	    kept++;
	}
    }
    known.resize(kept);
}
