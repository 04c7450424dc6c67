/*
 * ncattrs.h --
 *
 *	The attributes of an open NetCDF file, each read from the library
 *	at most once (ncattrs.cpp).  The NetCDF reader asks for the same
 *	attribute several times over its checks, and for many that a file
 *	does not have; the library answers each question by name through a
 *	normalisation and a search.  Here the names of a variable's
 *	attributes are listed once, an absent one is answered from that
 *	list, and a present one's value is read the first time it is asked
 *	for and kept.  What is kept belongs to the file: nc_attr_forget
 *	drops it before the file is closed, since the library hands its
 *	ids out again.
 */

#ifndef NIVORA_NCATTRS_H
#define NIVORA_NCATTRS_H

#include <netcdf.h>

#include <string>
#include <vector>

/* The type and length of an attribute; false when absent. */
bool	nc_attr_inq(int ncid, int var, const char *name, nc_type *type,
	    size_t *len);

/*
 * The text of an attribute (NC_CHAR or a single NC_STRING); false when
 * absent or of another type.
 */
bool	nc_attr_text(int ncid, int var, const char *name, std::string *text);

/*
 * The numbers of an attribute as doubles, a float one at the shortest
 * decimal that gives the same float; false when absent, empty, of text
 * or longer than 4096.
 */
bool	nc_attr_numbers(int ncid, int var, const char *name,
	    std::vector<double> *values);

/* Drops what is kept of a file (and its groups) before it is closed. */
void	nc_attr_forget(int ncid);

#endif /* NIVORA_NCATTRS_H */
