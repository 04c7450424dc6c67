/*
 * names.h --
 *
 *	The names of the products' files: what a file's name alone says of
 *	it (the hemisphere, a month or a day, a file of several, the
 *	surface-type file), for those who must choose files before they
 *	have their bytes, as the fetching of a published folder tree does.
 *	A name recognised here is a name one of the readers reads; the
 *	readers still decide by the file's content.
 */

#ifndef NIVORA_NAMES_H
#define NIVORA_NAMES_H

#include <string>

enum ProductNameKind {
    NAME_MONTH,			/* one month */
    NAME_DAY,			/* one day */
    NAME_MONTHS,		/* an all-months aggregate, first..last */
    NAME_DAYS,			/* a yearly aggregate of days */
    NAME_ANCILLARY		/* the surface types of a grid */
};

/* What a product file's name says. */
struct ProductName {
    ProductNameKind kind = NAME_MONTH;
    char hemisphere = 0;	/* 'N' or 'S' */
    int first = 0;		/* YYYYMMDD of the first day it covers */
    int last = 0;		/* YYYYMMDD of the last (0 for ancillary) */
};

/* Whether name (no folder) is one of the products' file names. */
bool	product_file_name(const std::string &name, ProductName *out);

#endif /* NIVORA_NAMES_H */
