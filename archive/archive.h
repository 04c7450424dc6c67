/*
 * archive.h --
 *
 *	Interface of the archive's Tcl side: the command "archive" over the
 *	store (store.h) and the one unit that draws into a photo image.
 */

#ifndef NIVORA_ARCHIVE_H
#define NIVORA_ARCHIVE_H

#include "store.h"

#include <tcl.h>

#include <vector>

/*
 * photo.cpp: the only Tk calls of the archive.  pixels is the caller's
 * buffer, kept from call to call.
 */
int	archive_photo_put(Tcl_Interp *interp, const char *image_name,
	    const unsigned char *codes, int columns, int rows,
	    std::vector<unsigned char> *pixels);

/* commands.cpp */
extern "C" int archive_create_commands(Tcl_Interp *interp);

/* dailycmd.cpp */
extern "C" int daily_create_commands(Tcl_Interp *interp);

#endif /* NIVORA_ARCHIVE_H */
