/*
 * extentcsv.cpp --
 *
 *	The reader of the published daily extent table (extentcsv.h).  The
 *	table has two header lines, the column names (year, month, day,
 *	extent, missing, source) and their units, then one line a day:
 *	year, month and day as integers, extent and missing in millions of
 *	km^2, and a source column that may itself hold commas (it is the
 *	rest of the line).  Fields are padded with blanks.  The table is
 *	recognised by its first line's column names; a negative extent is
 *	the producer's mark of no value.
 */

#include "extentcsv.h"
#include "daystore.h"
#include "field.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

static const double KM2_PER_MILLION = 1e6;
static const char *const COLUMN_NAMES[] = {"year", "month", "day", "extent",
    "missing"};
enum { NAMED_COLUMNS = 5 };

/* A field without the blanks around it. */
static std::string
trimmed(const std::string &s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace((unsigned char) s[a])) {
	a++;
    }
    while (b > a && std::isspace((unsigned char) s[b - 1])) {
	b--;
    }
    return s.substr(a, b - a);
}

/* Splits line at its first count commas: count + 1 fields at most. */
static std::vector<std::string>
split_fields(const std::string &line, int count)
{
    std::vector<std::string> fields;
    size_t start = 0;
    while ((int) fields.size() < count) {
	size_t comma = line.find(',', start);
	if (comma == std::string::npos) {
	    break;
	}
	fields.push_back(trimmed(line.substr(start, comma - start)));
	start = comma + 1;
    }
    fields.push_back(trimmed(line.substr(start)));
    return fields;
}

static bool
whole_number(const std::string &s, int *value)
{
    char *end;
    if (s.empty()) {
	return false;
    }
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0' || v < -100000 || v > 100000) {
	return false;
    }
    *value = (int) v;
    return true;
}

static bool
real_number(const std::string &s, double *value)
{
    char *end;
    if (s.empty()) {
	return false;
    }
    *value = std::strtod(s.c_str(), &end);
    return *end == '\0' && std::isfinite(*value);
}

/* Whether the first line names the columns of the table. */
static bool
names_columns(const std::string &line)
{
    std::vector<std::string> fields = split_fields(line, NAMED_COLUMNS);
    if ((int) fields.size() < NAMED_COLUMNS) {
	return false;
    }
    for (int k = 0; k < NAMED_COLUMNS; k++) {
	std::string f = fields[k];
	for (char &c : f) {
	    c = (char) std::tolower((unsigned char) c);
	}
	if (f != COLUMN_NAMES[k]) {
	    return false;
	}
    }
    return true;
}

static char
hemisphere_of_name(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    if ((name[0] == 'N' || name[0] == 'S') && name[1] == '_') {
	return name[0];
    }
    return 0;
}

int
read_extent_csv(const char *path, char *hemisphere,
	std::vector<PublishedDay> *rows, std::string *reason)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::vector<PublishedDay> read;

    if (!in) {
	return refuse_file(path, reason, std::strerror(errno));
    }
    if (!std::getline(in, line) || !names_columns(line)) {
	return 0;
    }
    if (!std::getline(in, line)) {
	return refuse_file(path, reason, "no line of units");
    }
    for (int number = 3; std::getline(in, line); number++) {
	if (trimmed(line).empty()) {
	    continue;
	}
	std::vector<std::string> f = split_fields(line, NAMED_COLUMNS);
	int year, month, day, date;
	double extent, missing;
	std::string where = "line " + std::to_string(number) + ": ";

	if ((int) f.size() < NAMED_COLUMNS) {
	    return refuse_file(path, reason, where + "too few columns");
	}
	if (!whole_number(f[0], &year) || !whole_number(f[1], &month)
		|| !whole_number(f[2], &day)) {
	    return refuse_file(path, reason, where + "no date");
	}
	char text[32];
	std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
	if (!day_parse(text, &date)) {
	    return refuse_file(path, reason, where + "no such date "
		    + f[0] + "-" + f[1] + "-" + f[2]);
	}
	if (!real_number(f[3], &extent) || !real_number(f[4], &missing)) {
	    return refuse_file(path, reason, where + "extent or missing "
		    "is not a number");
	}
	if (!read.empty() && date <= read.back().date) {
	    return refuse_file(path, reason, where + "dates out of order");
	}
	read.push_back({date, extent < 0
		? std::numeric_limits<double>::quiet_NaN()
		: extent * KM2_PER_MILLION, missing * KM2_PER_MILLION,
		f.size() > NAMED_COLUMNS ? f[NAMED_COLUMNS] : std::string()});
    }
    *hemisphere = hemisphere_of_name(path);
    rows->swap(read);
    return 1;
}
