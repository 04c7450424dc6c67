/*
 * fdio.h --
 *
 *	Whole-block reads and writes on a file descriptor, for the cache,
 *	the day store and the decoding worker's pipe: each goes on after a
 *	short transfer or an interrupted call until the block is done.
 */

#ifndef NIVORA_FDIO_H
#define NIVORA_FDIO_H

#include <cstddef>

/* Writes all size bytes at data; false on an error. */
bool	fd_write_all(int fd, const void *data, size_t size);

/* Reads exactly size bytes into buffer; false at the end or on an error. */
bool	fd_read_exact(int fd, void *buffer, size_t size);

#endif /* NIVORA_FDIO_H */
