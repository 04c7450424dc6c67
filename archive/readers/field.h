/*
 * field.h --
 *
 *	The record every reader of the archive fills: one decoded monthly
 *	or daily field of sea-ice concentration on one of the two 25 km polar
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
 * follow.  Products finer than whole percent also give each cell's
 * per-mille correction (Field::fine), so that the 15% test and the
 * area are made at the product's own precision.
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

/* Totals of one month, km^2 (month_totals, store.h). */
struct MonthTotals {
    double extent;		/* cells of at least 15% and the pole hole */
    double area;		/* concentration x cell area over the cells
				 * of at least 15%, pole hole out */
    double missing;		/* cells of no data */
    double ocean;		/* every cell not land, coast or lake */
    bool incomplete;		/* missing is more than 5% of ocean */
};

/*
 * One decoded month, or day.  The codes are in the published layout: row 0 is
 * the file's top row, columns * rows bytes.  The one-row shift to the
 * viewer's image rows is the archive's business, not the readers'.
 */
struct Field {
    char hemisphere = 0;	/* 'N' or 'S' */
    int year = 0;
    int month = 0;		/* 1..12 */
    int day = 0;		/* 1..31 for a daily field, 0 for a month */
    std::string product;	/* short name shown to users, e.g. "CDR v4" */
    std::string sensor;		/* the platform of the field taken from a
				 * file of several sensors' fields (e.g.
				 * "F17"), or empty */
    int generation = 0;		/* the higher wins when a month is present
				 * twice (a newer product or version) */
    bool needs_surface = false;	/* land/coast/lake come from the ancillary
				 * surface-type file (CDR v5/v6 without
				 * their own surface types) */
    std::vector<unsigned char> codes;
    /*
     * Empty for a whole-percent product; else one entry a code: a
     * percent code c stands for 10 c + fine per mille (-5..4), 0 for the
     * classes.
     */
    std::vector<signed char> fine;
    /*
     * A month's totals over the hemisphere, set by the decoding
     * (decode_file), not the readers: none for a day, nor for a month
     * that waits for its surface types.
     */
    bool totaled = false;
    MonthTotals totals = {0.0, 0.0, 0.0, 0.0, false};
};

/*
 * What counts, the same for months, days, regions and cells: a cell is
 * ice cover (in the extent, and its concentration in the area) at 15% or
 * more, tested at the product's own precision (the per mille, never the
 * rounded percent); a month or a day, of the hemisphere or of a region,
 * is incomplete when more than 5% of its ocean (every cell not land,
 * coast or lake, the pole hole included) is no data.
 */
enum { EXTENT_PERMILLE = 150 };
static const double INCOMPLETE_SHARE = 0.05;

static inline bool
share_incomplete(double missing, double ocean)
{
    return missing > INCOMPLETE_SHARE * ocean;
}

/* The concentration of a cell in per mille (codes 0..100 only). */
static inline int
cell_permille(const std::vector<unsigned char> &codes,
    const std::vector<signed char> &fine, size_t k)
{
    return 10 * codes[k] + (fine.empty() ? 0 : fine[k]);
}

/*
 * The code and per-mille correction of a concentration given in per
 * mille (0..1000): the percent rounded half up, and the rest.
 */
static inline void
split_permille(int permille, unsigned char *code, signed char *fine)
{
    int percent = (permille + 5) / 10;
    *code = (unsigned char) percent;
    *fine = (signed char) (permille - 10 * percent);
}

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

/*
 * The most fields one file may hold: a CDR version 5/6 yearly aggregate
 * has one time step a day, its all-months aggregate one a month (from
 * November 1978: room to 2038).
 */
enum { MAX_FILE_DAYS = 366, MAX_FILE_MONTHS = 720 };

/*
 * read_netcdf, with the files of several fields read too (the days of a
 * yearly aggregate, the months of an all-months aggregate): the first
 * into *field, the others, in order and all of the first's kind, into
 * *more (cleared first; empty for a file of one field).  read_netcdf
 * refuses such files.
 */
int	read_netcdf_fields(const Source &src, Field *field,
	    std::vector<Field> *more, std::string *reason);
int	read_geotiff(const Source &src, Field *field, std::string *reason);
int	read_flat(const Source &src, Field *field, std::string *reason);

/*
 * The CDR v5/v6 ancillary file (variable surface_type, or
 * surface_type_mask): fills mask (published layout, the grid of the
 * hemisphere) with CODE_LAND, CODE_COAST, CODE_LAKE, or 0 for ocean.
 * Same answers as a reader.
 */
int	read_surface_mask(const Source &src, char hemisphere,
	    std::vector<unsigned char> *mask, std::string *reason);

/*
 * Puts the land, coast and lake of a surface mask (published layout,
 * as read_surface_mask gives it) into a field of concentrations only.
 */
void	apply_surface(const std::vector<unsigned char> &mask, Field *field);

#endif /* NIVORA_FIELD_H */
