/*
 * names.cpp --
 *
 *	The products' file names as a table of patterns, one a family:
 *	literal parts, a hemisphere letter in one of its spellings, and the
 *	date in one of its forms.  A name matches when the whole of it does.
 */

#include "names.h"

#include <cstring>

/*
 * Pattern language: '%h' a hemisphere as "nh"/"sh", '%p' as "n"/"s"
 * (in psn25, pss25), '%P' as "N"/"S", '%D' a date (YYYYMM, YYYYMMDD,
 * or either as FIRST-LAST), '%*' any run of characters without a '/',
 * anything else itself.
 */
struct NamePattern {
    const char *pattern;
    bool ancillary;
};

static const NamePattern patterns[] = {
    {"seaice_conc_monthly_%h_%D_%*.nc", false},
    {"seaice_conc_daily_%h_%D_%*.nc", false},
    {"sic_ps%p25_%D_%*.nc", false},
    {"G02202-ancillary-ps%p25-%*.nc", true},
    {"SEAICE_PS_%P25km_%D_v%*.nc", false},
    {"%P_%D_concentration_v3%*.tif", false},
    {"nt_%D_%*_%p.bin", false},
    {"bt_%D_%*_%p.bin", false},
    {"nt_%D_%*_%p.nc", false},
    {"bt_%D_%*_%p.nc", false},
};

/* Reads 6 or 8 digits at s as YYYYMM or YYYYMMDD; the count read or 0. */
static int
date_at(const char *s, int *ymd, bool end)
{
    int n = 0;
    while (n < 9 && s[n] >= '0' && s[n] <= '9') {
	n++;
    }
    if (n != 6 && n != 8) {
	return 0;
    }
    int value = 0;
    for (int k = 0; k < n; k++) {
	value = value * 10 + (s[k] - '0');
    }
    int year = n == 6 ? value / 100 : value / 10000;
    int month = n == 6 ? value % 100 : value / 100 % 100;
    int day = n == 6 ? (end ? 31 : 1) : value % 100;
    if (year < 1900 || year > 2200 || month < 1 || month > 12 || day < 1
	    || day > 31) {
	return 0;
    }
    *ymd = year * 10000 + month * 100 + day;
    return n;
}

/* Matches name against pattern from the given positions. */
static bool
match(const char *p, const char *s, ProductName *out)
{
    for (; *p != '\0'; p++) {
	if (*p != '%') {
	    if (*s++ != *p) {
		return false;
	    }
	    continue;
	}
	p++;
	if (*p == '*') {
	    for (const char *t = s; ; t++) {
		if (match(p + 1, t, out)) {
		    return true;
		}
		if (*t == '\0' || *t == '/') {
		    return false;
		}
	    }
	} else if (*p == 'h' || *p == 'p' || *p == 'P') {
	    const char *north = *p == 'h' ? "nh" : *p == 'p' ? "n" : "N";
	    const char *south = *p == 'h' ? "sh" : *p == 'p' ? "s" : "S";
	    size_t n = std::strlen(north);
	    if (std::strncmp(s, north, n) == 0) {
		out->hemisphere = 'N';
	    } else if (std::strncmp(s, south, n) == 0) {
		out->hemisphere = 'S';
	    } else {
		return false;
	    }
	    s += n;
	} else if (*p == 'D') {
	    int first, last;
	    int n = date_at(s, &first, false);
	    if (n == 0) {
		return false;
	    }
	    s += n;
	    bool days = n == 8;
	    if (*s == '-') {
		int m = date_at(s + 1, &last, true);
		if (m != n || last < first) {
		    return false;
		}
		s += 1 + m;
		out->kind = days ? NAME_DAYS : NAME_MONTHS;
	    } else {
		out->kind = days ? NAME_DAY : NAME_MONTH;
		last = days ? first : first / 100 * 100 + 31;
	    }
	    out->first = first;
	    out->last = last;
	} else {
	    return false;
	}
    }
    return *s == '\0';
}

bool
product_file_name(const std::string &name, ProductName *out)
{
    if (name.find('/') != std::string::npos) {
	return false;
    }
    for (const NamePattern &pattern : patterns) {
	ProductName found;
	if (match(pattern.pattern, name.c_str(), &found)) {
	    if (pattern.ancillary) {
		found.kind = NAME_ANCILLARY;
		found.first = found.last = 0;
	    }
	    *out = found;
	    return true;
	}
    }
    return false;
}
