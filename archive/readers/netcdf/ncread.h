/*
 * ncread.h --
 *
 *	The parts of the NetCDF reader (netcdf.cpp) as one another sees
 *	them: the open file, the decoder of a variable, the products'
 *	profiles, and the procedures each part gives the others.  Nothing
 *	here is seen outside the reader; its entry points are field.h's.
 *
 *	access.cpp opens a source and reads its attributes, each once
 *	through the memo of ncattrs.h (the one part that uses it);
 *	gridcheck.cpp checks the grid a variable claims; time.cpp dates a
 *	time step; values.cpp decodes a variable; cdr.cpp and icecon.cpp
 *	hold the profiles of the CDR (versions 4, 5 and 6, with the surface
 *	types) and of data sets 0051 version 2 and 0079.
 */

#ifndef NIVORA_NCREAD_H
#define NIVORA_NCREAD_H

#include "field.h"
#include "products.h"

#include <netcdf.h>

#include <cstddef>
#include <string>
#include <vector>

/* Raw values of a family's documented flags, and what they are. */
struct DocumentedFlag {
    double value;
    int code;
};

/* The products this reader gives (products.h). */
typedef ProductFacts Product;

/* An open file and the name it is reported by. */
struct NcFile {
    int ncid;
    const char *path;
};

/* How the raw values of one variable decode. */
struct Decoder {
    double scale = 1.0;
    double offset = 0.0;
    double percent_unit = 1.0;	/* 100 when the variable is in percent */
    bool has_fill = false;
    double fill = 0.0;
    bool has_missing = false;
    double missing = 0.0;
    bool has_range = false;
    double low = 0.0, high = 0.0;	/* valid_range, raw units */
    std::vector<double> flag_values;
    std::vector<int> flag_codes;
};

static const double TOLERANCE = 1e-6;	/* of fractions and degrees */

/*
 * A family's profile: what its files are decoded by where their own
 * attributes do not say (the documented flags, the scale of a variable
 * without scale_factor), and its product (NULL for the CDR, whose
 * version each file names: cdr_product).
 */
struct Profile {
    const Product *product;
    const DocumentedFlag *flags;
    size_t flag_count;
    double default_scale;
};

extern const Profile profile_cdr;
extern const Profile profile_nt2;
extern const Profile profile_bt;

/* access.cpp: the source and its attributes */
int	open_source(const Source &src, int *ncid, std::string *reason);
void	close_source(int ncid);
bool	has_attribute(int ncid, int var, const char *name);
bool	get_text(int ncid, int var, const char *name, std::string *text);
bool	get_numbers(int ncid, int var, const char *name,
	    std::vector<double> *values);
bool	get_number(int ncid, int var, const char *name, double *value);
int	get_strict_number(const NcFile &f, int var, const char *prefix,
	    const char *name, double *value, std::string *reason);
std::string lower(std::string s);

/* gridcheck.cpp: the grid a variable lies on, checked */
int	grid_of_variable(const NcFile &f, int var, const char *name,
	    const GridSpec **grid, size_t *times, std::string *reason,
	    bool daily = true);
int	check_grid(const NcFile &f, int var, const GridSpec &g,
	    std::string *reason);

/* time.cpp: the date of a time step */
int	read_time(const NcFile &f, int var, bool daily, size_t step,
	    size_t times, int *year, int *month, int *mday,
	    std::string *reason);

/* values.cpp: decoding a variable */
int	make_decoder(const NcFile &f, int var, const char *name,
	    const DocumentedFlag *documented, size_t count,
	    double default_scale, Decoder *d, std::string *reason);
int	decode_variable(const NcFile &f, int var, const char *name,
	    const Decoder &d, const GridSpec &grid, size_t step,
	    std::vector<unsigned char> *codes, std::vector<signed char> *fine,
	    std::string *reason);
size_t	concentration_cells(const std::vector<unsigned char> &codes);
int	read_mask_variable(const NcFile &f, int var, const char *name,
	    const GridSpec &grid, size_t step, std::vector<unsigned char> *mask,
	    std::string *reason);

/* cdr.cpp: the CDR */
const Product *cdr_product(const NcFile &f, int var, std::string *reason);
int	apply_supplementary(const NcFile &f, const GridSpec &grid,
	    size_t times, size_t step, Field *field, std::string *reason);

/* icecon.cpp: data sets 0051 version 2 and 0079 */
int	platform_rank(const char *name);
std::vector<int> icecon_variables(int ncid);
bool	is_bootstrap(const NcFile &f, int var);

#endif /* NIVORA_NCREAD_H */
