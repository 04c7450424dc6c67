/*
 * fdio.cpp --
 *
 *	Whole-block reads and writes on a file descriptor (see fdio.h).
 */

#include "fdio.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

// The two transfer loops advance a pointer and count the remaining size down, reporting only
// success or failure, not how far a failed block got. The file creator draws up to eight names,
// moving on only when one is taken.
bool
fd_write_all(int fd, const void *data, size_t size)
{
    const unsigned char *p = (const unsigned char *) data;

    while (size > 0) {
	ssize_t put = write(fd, p, size);
	if (put < 0 && errno == EINTR) {
	    continue;
	}
	// Zero counts as failure too, since retrying without progress could loop forever.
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
	// Bytes read before the end or an error stay in the buffer.
	if (got <= 0) {
	    return false;
	}
	p += got;
	size -= (size_t) got;
    }
    return true;
}

int
fd_create_temporary(int dir, const std::string &prefix, int mode,
	std::string *name)
{
    for (int attempt = 0; attempt < 8; attempt++) {
	uint64_t r[2] = {0, 0};
	// GRND_NONBLOCK fails rather than waits for entropy; process, clock and attempt number then
	// vary the name.
	if (getrandom(r, sizeof r, GRND_NONBLOCK) != (ssize_t) sizeof r) {
	    r[0] ^= (uint64_t) getpid() << 32 ^ (uint64_t) clock();
	    r[1] ^= (uint64_t) time(nullptr) + attempt;
	}
	// Two 16-digit numbers and the terminator take 33 bytes.
	char text[40];
	std::snprintf(text, sizeof text, "%016llx%016llx",
		(unsigned long long) r[0], (unsigned long long) r[1]);
	std::string candidate = prefix + text;
	int fd = openat(dir, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL
		| O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
	if (fd >= 0) {
	    *name = candidate;
	    return fd;
	}
	if (errno != EEXIST) {
	    return -1;
	}
    }
    errno = EEXIST;
    return -1;
}
