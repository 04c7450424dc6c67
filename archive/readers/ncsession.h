/*
 * ncsession.h --
 *
 *	A run of NetCDF files decoded one after another (ncsession.cpp).
 *	The library frees its table of open files whenever the last one is
 *	closed and allocates it afresh, zeroed, at the next open (half a
 *	megabyte each time): a session holds an empty in-memory file open
 *	from its beginning to its end, so that the table is made once for
 *	the whole run.
 */

#ifndef NIVORA_NCSESSION_H
#define NIVORA_NCSESSION_H

struct NcSession {
    int ncid = -1;
};

void	nc_session_begin(NcSession *session);
void	nc_session_end(NcSession *session);

#endif /* NIVORA_NCSESSION_H */
