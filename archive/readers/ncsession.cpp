/*
 * ncsession.cpp --
 *
 *	A run of NetCDF decodes holding the library's table of open files
 *	(see ncsession.h).  The file held is a classic one of nothing: its
 *	signature, no records, and empty lists of dimensions, attributes
 *	and variables.  Failing to open it costs only the saving.
 */

#include "ncsession.h"

#include <netcdf.h>
#include <netcdf_mem.h>

static unsigned char empty_file[32] = {'C', 'D', 'F', 1};

void
nc_session_begin(NcSession *session)
{
    if (session->ncid < 0 && nc_open_mem("nivora-session", NC_NOWRITE,
	    sizeof empty_file, empty_file, &session->ncid) != NC_NOERR) {
	session->ncid = -1;
    }
}

void
nc_session_end(NcSession *session)
{
    if (session->ncid >= 0) {
	nc_close(session->ncid);
	session->ncid = -1;
    }
}
