/*
 * field.h --
 *
 *	The record every reader of the archive fills: one decoded monthly
 *	field of sea-ice concentration on one of the two 25 km polar
 *	stereographic grids, with its codes, and the reader entry points
 *	that the archive calls for each file it is given.
 *
 *	A reader has one shape: recognise the file by its content (never
 *	by its name alone), check it against the grid it claims, decode it
 *	through its own attributes.  It answers 1 (read, the field is
 *	filled), 0 (not a file of its family: the next reader is tried) or
 *	-1 (of its family but refused: the reason, naming the file, is
 *	set).  A refused or unrecognised file leaves the field untouched.
 */

#ifndef NIVORA_FIELD_H
#define NIVORA_FIELD_H

#include "grids.h"
#include <cstddef>
#include <string>
#include <vector>

/*
 * Codes of a cell, one byte each: 0..100 is the concentration in
 * percent, rounded half up from the decoded fraction; the classes
 * follow.
 */
enum {
    CODE_MAX_PERCENT = 100,
    CODE_POLE = 251,		/* pole hole: never seen by the sensor */
    CODE_LAKE = 252,
    CODE_COAST = 253,
    CODE_LAND = 254,
    CODE_MISSING = 255		/* no data */
};

/* The two grids (GridSpec, grid_north, grid_south, grid_of): grids.h. */

/*
 * One decoded month.  The codes are in the published layout: row 0 is
 * the file's top row, columns * rows bytes.  The one-row shift to the
 * viewer's image rows is the archive's business, not the readers'.
 */
struct Field {
    char hemisphere = 0;	/* 'N' or 'S' */
    int year = 0;
    int month = 0;		/* 1..12 */
    std::string product;	/* short name shown to users, e.g. "CDR v4" */
    int generation = 0;		/* the higher wins when a month is present
				 * twice (a newer product or version) */
    bool needs_surface = false;	/* land/coast/lake come from the ancillary
				 * surface-type file (CDR v5) */
    std::vector<unsigned char> codes;
};

/*
 * Where a reader reads from: a file on disk (data NULL), or a block of
 * memory standing for the file named path (the fuzz targets).
 */
struct Source {
    const char *path;
    const unsigned char *data;	/* NULL: read the file at path */
    size_t size;		/* bytes at data */
};

/*
 * A reader's refusal: sets *reason to "PATH: WHY" and returns -1; and
 * a number as the reasons print it (up to ten significant digits).
 */
int	refuse_file(const char *path, std::string *reason,
	    const std::string &why);
std::string reason_number(double v);

int	read_netcdf(const Source &src, Field *field, std::string *reason);
int	read_geotiff(const Source &src, Field *field, std::string *reason);
int	read_flat(const Source &src, Field *field, std::string *reason);

/*
 * The CDR v5 ancillary surface-type file: fills mask (published layout,
 * the grid of the hemisphere) with CODE_LAND, CODE_COAST, CODE_LAKE, or
 * 0 for ocean.  Same answers as a reader.
 */
int	read_surface_mask(const Source &src, char hemisphere,
	    std::vector<unsigned char> *mask, std::string *reason);

#endif /* NIVORA_FIELD_H */
