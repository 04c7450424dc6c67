/*
 * fdio.cpp --
 *
 *	Whole-block reads and writes on a file descriptor (see fdio.h).
 */

#include "fdio.h"

#include <unistd.h>

#include <cerrno>

bool
fd_write_all(int fd, const void *data, size_t size)
{
    const unsigned char *p = (const unsigned char *) data;

    while (size > 0) {
	ssize_t put = write(fd, p, size);
	if (put < 0 && errno == EINTR) {
	    continue;
	}
	// A return of 0 fails too, since retrying it could loop without progress; earlier bytes stay
	// written.
	if (put <= 0) {
	    return false;
	}
	p += put;
	size -= (size_t) put;
    }
    return true;
}

bool
fd_read_exact(int fd, void *buffer, size_t size)
{
    unsigned char *p = (unsigned char *) buffer;

    while (size > 0) {
	ssize_t got = read(fd, p, size);
	if (got < 0 && errno == EINTR) {
	    continue;
	}
	// End of file gives 0: with 8 bytes wanted and 5 got before it, the answer is false and buffer
	// holds those 5.
	if (got <= 0) {
	    return false;
	}
	p += got;
	size -= (size_t) got;
    }
    return true;
}
