/*
 * products.h --
 *
 *	The one table of the products the archive reads: for each, the short
 *	name shown to users, its data-set ID and version, its precedence (the
 *	higher wins when two files give one month or one day), how it treats
 *	the pole hole and where its classes (land, coast, lake, pole hole,
 *	missing) are coded.  Every reader names its fields' product from
 *	here, and "archive info" reports these facts of the products held, so
 *	that the viewer asks rather than guesses from a product's name.
 *
 *	The pole hole, the disc round the pole the satellites never see, is
 *	filled by the CDR's producer, so that there it is data like any other
 *	cell; the other products flag it.
 *
 *	Nothing here uses Tcl: the readers and the decoding worker include it.
 */

#ifndef NIVORA_PRODUCTS_H
#define NIVORA_PRODUCTS_H

#include <cstring>

/* Where a product codes its classes. */
enum ProductEncoding {
    ENCODING_FLAG_VALUES,	/* the variable's flag_values and
				 * flag_meanings (the documented codes
				 * when a file lacks them) */
    ENCODING_SURFACE_TYPES,	/* a surface-type mask: the file's own, or
				 * the ancillary file's; the concentration
				 * holds only its fill for them */
    ENCODING_CODES		/* documented codes among the values */
};

struct ProductFacts {
    const char *name;		/* short name, e.g. "CDR v4" */
    const char *data_set;	/* the data-set ID */
    const char *version;	/* of the data set, empty when the files
				 * do not tell */
    int precedence;		/* the higher wins a month or a day */
    bool pole_filled;		/* the producer fills the pole hole */
    ProductEncoding encoding;
};

/* The products, by precedence; PRODUCT_* index them. */
enum {
    PRODUCT_BT, PRODUCT_NT1, PRODUCT_NT2, PRODUCT_G02135, PRODUCT_CDR4,
    PRODUCT_CDR5, PRODUCT_CDR6
};

inline constexpr ProductFacts PRODUCTS[] = {
    {"0079", "0079", "", 1, false, ENCODING_CODES},
    {"0051 v1", "0051", "1", 2, false, ENCODING_CODES},
    {"0051 v2", "0051", "2", 3, false, ENCODING_CODES},
    {"G02135 v3", "G02135", "3", 4, false, ENCODING_CODES},
    {"CDR v4", "G02202", "4", 5, true, ENCODING_FLAG_VALUES},
    {"CDR v5", "G02202", "5", 6, true, ENCODING_SURFACE_TYPES},
    {"CDR v6", "G02202", "6", 7, true, ENCODING_SURFACE_TYPES},
};
inline constexpr int PRODUCT_COUNT =
	(int) (sizeof PRODUCTS / sizeof PRODUCTS[0]);

/* The words "archive info" gives for the encodings, by ProductEncoding. */
inline constexpr const char *PRODUCT_ENCODING_WORDS[] = {
    "flag values", "surface types", "codes"
};

/* The facts of a product by its short name, or NULL. */
inline const ProductFacts *
product_named(const char *name)
{
    for (const ProductFacts &p : PRODUCTS) {
	if (std::strcmp(p.name, name) == 0) {
	    return &p;
	}
    }
    return nullptr;
}

/* Whether a product's land, coast and lake come from a surface mask. */
inline constexpr bool
product_needs_surface(const ProductFacts &p)
{
    return p.encoding == ENCODING_SURFACE_TYPES;
}

#endif /* NIVORA_PRODUCTS_H */
