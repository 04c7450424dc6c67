/*
 * fdio.h --
 *
 *	Whole-block reads and writes on a file descriptor, for the cache,
 *	the day store and the decoding worker's pipe: each goes on after a
 *	short transfer or an interrupted call until the block is done; and
 *	the random temporary files the cache, the day store and the saves
 *	write before renaming them into place.
 */

#ifndef NIVORA_FDIO_H
#define NIVORA_FDIO_H

#include <cstddef>
#include <string>

/* Writes all size bytes at data; false on an error. */
bool	fd_write_all(int fd, const void *data, size_t size);

/* Reads exactly size bytes into buffer; false at the end or on an error. */
bool	fd_read_exact(int fd, void *buffer, size_t size);

/*
 * Creates a new file in the folder of descriptor dir under the name
 * prefix followed by random hexadecimal digits, opened for reading and
 * writing with O_CREAT|O_EXCL|O_NOFOLLOW (a name that exists, a link
 * planted at it included, is never opened).  Returns its descriptor,
 * the name in *name, or -1 with errno set.
 */
int	fd_create_temporary(int dir, const std::string &prefix, int mode,
	    std::string *name);

#endif /* NIVORA_FDIO_H */
