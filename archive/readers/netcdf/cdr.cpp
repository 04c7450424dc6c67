/*
 * cdr.cpp --
 *
 *	The CDR profile (data set G02202 versions 4, 5 and 6): its
 *	documented flags, the version of a file, the surface types of its
 *	own cdr_supplementary group and of the ancillary file.
 */

#include "ncread.h"

#include <cstring>
#include <string>
#include <vector>

/* The documented flags of the CDR's concentration. */
static const DocumentedFlag cdr_flags[] = {
    {251, CODE_POLE}, {252, CODE_LAKE}, {253, CODE_COAST}, {254, CODE_LAND},
    {255, CODE_MISSING},
};

/* The versions (products.h); each file names its own (cdr_product). */
static const Product &product_cdr4 = PRODUCTS[PRODUCT_CDR4];
static const Product &product_cdr5 = PRODUCTS[PRODUCT_CDR5];
static const Product &product_cdr6 = PRODUCTS[PRODUCT_CDR6];

/* Its profile: where no scale_factor is given, 100 raw units are full. */
const Profile profile_cdr = {
    nullptr, cdr_flags, sizeof cdr_flags / sizeof cdr_flags[0], 0.01
};

/*
 * The CDR version of a file: the product_version attribute, else a time
 * dimension named tdim or a land flag (version 4's layout), else 5.
 * Version 6 has version 5's layout.
 */
const Product *
cdr_product(const NcFile &f, int var, std::string *reason)
{
    std::string version, meanings;

    if (get_text(f.ncid, NC_GLOBAL, "product_version", &version)) {
	if (version.compare(0, 3, "v04") == 0) {
	    return &product_cdr4;
	}
	if (version.compare(0, 3, "v05") == 0) {
	    return &product_cdr5;
	}
	if (version.compare(0, 3, "v06") == 0) {
	    return &product_cdr6;
	}
	refuse_file(f.path, reason, "product_version " + version
		+ " is not version 4, 5 or 6 of the CDR");
	return nullptr;
    }
    int dims[NC_MAX_VAR_DIMS], ndims;
    char dimname[NC_MAX_NAME + 1];
    if (nc_inq_varndims(f.ncid, var, &ndims) == NC_NOERR && ndims == 3
	    && nc_inq_vardimid(f.ncid, var, dims) == NC_NOERR
	    && nc_inq_dimname(f.ncid, dims[0], dimname) == NC_NOERR
	    && strcmp(dimname, "tdim") == 0) {
	return &product_cdr4;
    }
    if (get_text(f.ncid, var, "flag_meanings", &meanings)
	    && lower(meanings).find("land") != std::string::npos) {
	return &product_cdr4;
    }
    return &product_cdr5;
}

/*
 * apply_supplementary --
 *
 *	Puts land, coast and lake of a CDR version 5/6 file's own
 *	cdr_supplementary/surface_type_mask into its field: of time step
 *	step of a file of times fields when the mask has a step a field,
 *	else its one step.  Returns 1 (applied), 0 (the file has none) or -1
 *	(refused: unreadable, of another count of days, or without the
 *	meanings that name its values).
 */

int
apply_supplementary(const NcFile &f, const GridSpec &grid, size_t times,
    size_t step, Field *field, std::string *reason)
{
    int group, var;

    if (nc_inq_ncid(f.ncid, "cdr_supplementary", &group) != NC_NOERR
	    || nc_inq_varid(group, "surface_type_mask", &var) != NC_NOERR) {
	return 0;
    }
    NcFile g = {group, f.path};
    const GridSpec *mask_grid;
    std::vector<unsigned char> mask;
    size_t mask_times;
    if (grid_of_variable(g, var, "surface_type_mask", &mask_grid, &mask_times,
			 reason, field->day > 0) < 0) {
	return -1;
    }
    if (mask_times != 1 && mask_times != times) {
	return refuse_file(f.path, reason, "surface_type_mask holds "
		+ std::to_string(mask_times) + " times, the concentration "
		+ std::to_string(times));
    }
    if (read_mask_variable(g, var, "surface_type_mask", *mask_grid,
			   mask_times == 1 ? 0 : step, &mask, reason) < 0) {
	return -1;
    }
    if (mask_grid != &grid) {
	return refuse_file(f.path, reason, "surface_type_mask lies on "
		"another grid than the concentration");
    }
    apply_surface(mask, field);
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * read_surface_mask --
 *
 *	Reads the surface types of the CDR version 5/6 ancillary file
 *	(surface_type, or surface_type_mask) for one hemisphere's grid.
 *	Returns 1, 0 (not such a file) or -1 (refused, also when it is the
 *	other hemisphere's).
 *
 *----------------------------------------------------------------------
 */

int
read_surface_mask(const Source &src, char hemisphere,
    std::vector<unsigned char> *mask, std::string *reason)
{
    NcFile f = {-1, src.path};
    int answer = open_source(src, &f.ncid, reason);
    int var;

    if (answer <= 0) {
	return answer;
    }
    const GridSpec *want = grid_of(hemisphere);
    const GridSpec *grid = nullptr;
    const char *name = "surface_type";
    if (nc_inq_varid(f.ncid, name, &var) != NC_NOERR) {
	name = "surface_type_mask";
    }
    std::vector<unsigned char> codes;
    int field_var;
    bool is_field = nc_inq_varid(f.ncid, "cdr_seaice_conc_monthly",
				 &field_var) == NC_NOERR;
    if (is_field || nc_inq_varid(f.ncid, name, &var) != NC_NOERR) {
	answer = 0;		/* a field file, or no surface types */
    } else if (grid_of_variable(f, var, name, &grid, nullptr, reason) < 0
	       || check_grid(f, var, *grid, reason) < 0) {
	answer = -1;
    } else if (want == nullptr || grid != want) {
	answer = refuse_file(f.path, reason, std::string("surface-type mask of the ")
			+ (grid->hemisphere == 'N' ? "north" : "south")
			+ " grid, not of the hemisphere loaded");
    } else {
	answer = read_mask_variable(f, var, name, *grid, 0, &codes, reason);
	if (answer > 0) {
	    mask->swap(codes);
	}
    }
    close_source(f.ncid);
    return answer;
}

/*
 * apply_surface --
 *
 *	Puts land, coast and lake of the surface mask (published layout)
 *	into a field that carries concentrations only.
 */

void
apply_surface(const std::vector<unsigned char> &mask, Field *field)
{
    for (size_t k = 0; k < field->codes.size() && k < mask.size(); k++) {
	if (mask[k] == CODE_LAND || mask[k] == CODE_COAST
		|| mask[k] == CODE_LAKE) {
	    field->codes[k] = mask[k];
	    if (!field->fine.empty()) {
		field->fine[k] = 0;
	    }
	}
    }
}
