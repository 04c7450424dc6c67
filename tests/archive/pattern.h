/*
 * pattern.h --
 *
 *	The known pattern of the archive's test fixtures: for every family
 *	of file that mkfixture writes, the raw value it stores at each cell
 *	and the code a correct reader decodes from it.  Shared by the fixture
 *	writer and the tests, so that both speak of the same cells; the
 *	expected codes are computed here with integer arithmetic, apart from
 *	any reader.
 *
 *	Cells are in the published layout: column i, row j, row 0 the
 *	file's top row.  The regions, in this order of precedence:
 *
 *	  pole hole  cell centre within 75 km of the pole (the 28 cells
 *	             round the grid's centre point)
 *	  land       columns 0..7
 *	  coast      columns 8..9
 *	  lake       columns 10..11, rows above the middle (j < rows / 2)
 *	  missing    the last 6 columns, rows 0..29
 *	  ocean      everything else
 *
 *	An ocean cell stores k = (i + 7 j + 31 month + year) mod (unit + 1)
 *	in the family's units (unit 100 for the CDR, 250 for data set 0051,
 *	1000 for data set 0079 and the sea-ice index), so that every raw
 *	value, exact halves of a percent included, occurs in every month;
 *	its percent is round-half-up of 100 k / unit.  CDR v5 stores 0 for
 *	values below 10 %, as the product does.  A fixed ocean percent
 *	(mkfixture --ocean) replaces the formula.  With PATTERN_EVERY_BYTE
 *	(mkfixture --every-byte, CDR v4) an ocean cell stores
 *	k = (i + 7 j) mod 256 instead, every byte value: 0..100 decode as
 *	percents, 251..254 as the documented flags, the rest as missing.
 *
 *	A family without a class writes the nearest one it has: lake as
 *	land in data set 0051, 0079 and the sea-ice index; coast as land in
 *	0079; missing as ocean in 0079.  CDR v5 has no flags: it writes land,
 *	coast and lake as its fill value (decoded as missing when neither its
 *	group cdr_supplementary nor the ancillary file gives them) and fills
 *	the pole hole with the ocean's formula, as the producer does.
 */

#ifndef NIVORA_TEST_PATTERN_H
#define NIVORA_TEST_PATTERN_H

#include "field.h"

enum Family {
    FAMILY_CDR4,		/* CDR version 4, NetCDF */
    FAMILY_CDR5,		/* CDR version 5, NetCDF */
    FAMILY_ANCILLARY,		/* CDR version 5 surface-type file */
    FAMILY_NT2,			/* data set 0051 version 2, NetCDF */
    FAMILY_NT1,			/* data set 0051 version 1, flat bytes */
    FAMILY_BT,			/* data set 0079, flat 16-bit */
    FAMILY_G02135		/* sea-ice index, GeoTIFF */
};

/* The classes of the pattern, before a family maps them to its codes. */
enum Region {
    REGION_OCEAN, REGION_POLE, REGION_LAND, REGION_COAST, REGION_LAKE,
    REGION_MISSING
};

static inline Region
pattern_region(const GridSpec &g, int i, int j)
{
    double x = g.left + g.cell * (i + 0.5);
    double y = g.top - g.cell * (j + 0.5);
    double radius = 3 * g.cell;

    if (x * x + y * y <= radius * radius) {
	return REGION_POLE;
    }
    if (i < 8) {
	return REGION_LAND;
    }
    if (i < 10) {
	return REGION_COAST;
    }
    if (i < 12 && j < g.rows / 2) {
	return REGION_LAKE;
    }
    if (i >= g.columns - 6 && j < 30) {
	return REGION_MISSING;
    }
    return REGION_OCEAN;
}

/* The ocean argument that stores every byte value (CDR v4 only). */
enum { PATTERN_EVERY_BYTE = -2 };

/* Raw units of full concentration in a family's files. */
static inline int
pattern_unit(Family family)
{
    switch (family) {
    case FAMILY_NT1: case FAMILY_NT2:
	return 250;
    case FAMILY_BT: case FAMILY_G02135:
	return 1000;
    default:
	return 100;
    }
}

/*
 * The raw ocean value at a cell; ocean < 0 gives the formula, else that
 * percent for every ocean cell.
 */
static inline int
pattern_ocean_raw(Family family, int year, int month, int i, int j,
    int ocean)
{
    if (ocean == PATTERN_EVERY_BYTE) {
	return (i + 7 * j) % 256;
    }
    int unit = pattern_unit(family);
    int k = ocean >= 0 ? ocean * unit / 100
	    : (i + 7 * j + 31 * month + year) % (unit + 1);

    if (family == FAMILY_CDR5 && k < 10) {
	k = 0;
    }
    return k;
}

/* Round half up of 100 k / unit, in integers. */
static inline int
pattern_percent(int k, int unit)
{
    return (200 * k + unit) / (2 * unit);
}

/*
 * The region a family actually writes at a cell, after it has mapped
 * the classes it lacks.
 */
static inline Region
pattern_written(Family family, const GridSpec &g, int i, int j)
{
    Region r = pattern_region(g, i, j);

    switch (family) {
    case FAMILY_NT1: case FAMILY_NT2: case FAMILY_G02135:
	return r == REGION_LAKE ? REGION_LAND : r;
    case FAMILY_BT:
	if (r == REGION_LAKE || r == REGION_COAST) {
	    return REGION_LAND;
	}
	return r == REGION_MISSING ? REGION_OCEAN : r;
    case FAMILY_CDR5:
	if (r == REGION_LAND || r == REGION_COAST || r == REGION_LAKE) {
	    return REGION_MISSING;
	}
	return r == REGION_POLE ? REGION_OCEAN : r;
    default:
	return r;
    }
}

/*
 * The code a reader decodes at a cell (for the ancillary file: the
 * surface mask value, 0 for ocean).
 */
static inline unsigned char
pattern_code(Family family, const GridSpec &g, int year, int month,
    int i, int j, int ocean)
{
    if (family == FAMILY_ANCILLARY) {
	switch (pattern_region(g, i, j)) {
	case REGION_LAND: return CODE_LAND;
	case REGION_COAST: return CODE_COAST;
	case REGION_LAKE: return CODE_LAKE;
	default: return 0;
	}
    }
    switch (pattern_written(family, g, i, j)) {
    case REGION_POLE: return CODE_POLE;
    case REGION_LAND: return CODE_LAND;
    case REGION_COAST: return CODE_COAST;
    case REGION_LAKE: return CODE_LAKE;
    case REGION_MISSING: return CODE_MISSING;
    default:
	if (ocean == PATTERN_EVERY_BYTE) {
	    int k = pattern_ocean_raw(family, year, month, i, j, ocean);
	    static const unsigned char flags[5] = {CODE_POLE, CODE_LAKE,
		CODE_COAST, CODE_LAND, CODE_MISSING};
	    return k <= 100 ? (unsigned char) k
		    : k >= 251 ? flags[k - 251] : (unsigned char) CODE_MISSING;
	}
	return (unsigned char) pattern_percent(
	    pattern_ocean_raw(family, year, month, i, j, ocean),
	    pattern_unit(family));
    }
}

#endif /* NIVORA_TEST_PATTERN_H */
