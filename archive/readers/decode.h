/*
 * decode.h --
 *
 *	Decoding one input file of the archive: the bytes of the file read
 *	once, handed to the readers of monthly fields in turn and, when none
 *	claims them, to the reader of the surface-type mask for each grid.
 *	The outcome is one plain record, the same whether the file was
 *	decoded in this process or in a decoding worker (nivora-decode),
 *	and it crosses the worker's pipe and the cache in one serialised
 *	form: encode_decoded and parse_decoded are the only writer and
 *	reader of that form, and the reader checks every count, size, code
 *	and month before it accepts anything.
 *
 *	Nothing here uses Tcl: the worker links only the readers.
 */

#ifndef NIVORA_DECODE_H
#define NIVORA_DECODE_H

#include "field.h"

#include <string>
#include <vector>

/* The reason of a file whose decoded record does not parse (after "PATH: "). */
#define WORKER_MALFORMED "the decoder gave a malformed answer on this file"

/* Files larger than this are refused unread: no product's file is. */
extern const size_t DECODE_MAX_FILE_BYTES;

/* How the decoding of a file ended. */
enum DecodeOutcome {
    DECODED = 0,		/* the readers answered (see the answers) */
    DECODE_FAILED = 1		/* not decoded: unreadable, or the worker
				 * crashed, hung or gave a bad answer; never
				 * cached, the file is tried again next time */
};

/* The surface-type mask of one grid, when no field reader claimed a file. */
struct DecodedMask {
    int answer = 0;		/* 1 read, 0 not a mask, -1 refused */
    std::vector<unsigned char> mask;	/* published layout, when read */
    std::string reason;		/* when refused */
};

/*
 * What a request to a decoder asks: a data file of the archive, a
 * region mask or the global attributes of a file (regionmask.cpp).
 */
enum DecodeKind {
    KIND_DATA = 0,
    KIND_REGION = 1,		/* region: its codes, text its names */
    KIND_ATTRIBUTES = 2,	/* text: the attributes */
    KIND_CHECK = 3		/* a data file decoded for its verdict
				 * alone: reason empty when it is a
				 * product's file (a field or a
				 * surface-type mask), else why not */
};

/*
 * One region set of a region-mask file (regionsets.cpp): the variable,
 * its flag values and meanings, its cells in published layout (255
 * where the file has its fill) and, where the file has it, the same
 * regions with the surface coded too (NAME_surface_mask), likewise.
 */
struct DecodedRegionSet {
    std::string variable;
    std::vector<int> values;
    std::vector<std::string> meanings;
    std::vector<unsigned char> cells;
    std::vector<int> surface_values;
    std::vector<std::string> surface_meanings;
    std::vector<unsigned char> surface;	/* empty without a surface mask */
};

/* The region sets of a file no field or surface-type reader claimed. */
struct DecodedRegions {
    int answer = 0;		/* 1 read, 0 not a region file, -1 refused */
    std::string reason;		/* when refused */
    char hemisphere = 0;	/* of the grid the sets lie on */
    std::vector<DecodedRegionSet> sets;
};

/* Region sets of this many at most are accepted from a worker. */
static const int DECODED_MAX_REGION_SETS = 64;

/* Everything the archive keeps of one decoded file. */
struct Decoded {
    int kind = KIND_DATA;
    int outcome = DECODE_FAILED;
    int answer = 0;		/* of the field readers: 1, 0 or -1 */
    Field field;		/* when answer is 1: the field, or the
				 * first of a file of several */
    std::vector<Field> further;	/* the further fields of a file of
				 * several, in order: the days of a yearly
				 * aggregate or the months of an all-months
				 * one; each of field's grid, product and
				 * kind (a day, or a month) */
    std::string reason;		/* answer -1, or why the decode failed */
    DecodedMask masks[2];	/* north, south: when answer is 0 */
    std::vector<unsigned char> region;	/* KIND_REGION: a code a cell,
					 * published layout */
    std::string text;		/* KIND_REGION: "CODE NAME" lines;
				 * KIND_ATTRIBUTES: name, type (T text, N
				 * numbers) and value, each ended by a
				 * NUL */
    DecodedRegions regions;	/* when answer is 0 and neither mask read */
};

/* The reader of region masks (regionsets.cpp): answers as a reader. */
int	read_region_sets(const Source &src, DecodedRegions *out);

/*
 * Whether a source begins as NetCDF or HDF5 does (readers/netcdf/
 * access.cpp).
 */
bool	source_is_netcdf(const Source &src);

/*
 * The requests of the other kinds, as paths a decoder is asked for:
 * a byte no path holds, the kind's letter (and the grid's hemisphere),
 * then the file's path.
 */
std::string decode_region_request(const std::string &path, char hemisphere);
std::string decode_attributes_request(const std::string &path);
std::string decode_check_request(const std::string &path);

/* Decodes a request of another kind (regionmask.cpp), the file's bytes
 * read into *bytes. */
void	decode_other(const std::string &request,
	    std::vector<unsigned char> *bytes, Decoded *out);

/* The largest text of a record of another kind. */
static const size_t DECODED_MAX_TEXT = 4u << 20;

/*
 * Reads a regular file of at most DECODE_MAX_FILE_BYTES whole into
 * *bytes, never blocking on a FIFO or device put in its place.  False,
 * with *reason naming the file, when it cannot be read.
 */
bool	read_input_file(const std::string &path,
	    std::vector<unsigned char> *bytes, std::string *reason);

/* Decodes a file's bytes through every reader into *out. */
void	decode_bytes(const std::string &path, const unsigned char *data,
	    size_t size, Decoded *out);

/*
 * Reads and decodes one file (read_input_file, then decode_bytes); a
 * NetCDF file of several fields too large to be read whole is decoded
 * from its path.  Unless totals is false, each month that needs no
 * surface types gets its hemisphere totals (decode_totals), so that they
 * are summed where the file is decoded, in parallel in the workers, and
 * kept in the cache.
 */
void	decode_file(const std::string &path, std::vector<unsigned char> *bytes,
	    Decoded *out, bool totals = true);

/*
 * Sets a decoded month's totals, month_totals' figures (grid.cpp); and
 * those of every month of a record that decode_file would give them to.
 */
void	field_totals(Field *field);
void	decode_totals(Decoded *d);

/*
 * The largest serialised record: MAX_FILE_MONTHS fields of the larger
 * grid, codes and per mille, with room for their headers (a year of
 * days takes less).  A worker's reply and a cache entry hold one.
 */
static const size_t DECODED_MAX_BYTES = 200u << 20;

/* The serialised form: appended to *out / read from a block. */
void	encode_decoded(const Decoded &decoded, std::string *out);
bool	parse_decoded(const unsigned char *data, size_t size, Decoded *out);

#endif /* NIVORA_DECODE_H */
