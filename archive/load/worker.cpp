/*
 * worker.cpp --
 *
 *	nivora-decode, the decoding worker: a small program of the readers
 *	alone (no Tcl, no Tk) that the archive starts to decode files out
 *	of its own process.  It reads request frames (a path) from its
 *	socket, descriptor 3, and answers each with the file's Decoded
 *	record (workers.h); it ends when the socket closes or its parent
 *	goes away.  Its address space is limited to WORKER_MEMORY_BYTES, so
 *	that a file that makes a library allocate without bound ends in a
 *	failed allocation here, not in the user's session.
 *
 *	The test build (NIVORA_DECODE_TEST_HOOKS) adds a hook that
 *	misbehaves on files whose content asks it to: crash, hang or
 *	allocate without limit; and it appends each path it is asked for to
 *	the file NIVORA_TEST_DECODE_LOG names, so that tests see which files
 *	a load decoded.  The installed worker has neither.
 */

#include "workers.h"
#include "fdio.h"
#include "ncsession.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define NIVORA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NIVORA_SANITIZED 1
#endif
#endif

#ifdef NIVORA_DECODE_TEST_HOOKS
/*
 * test_hook --
 *
 *	Misbehaves as a file asks when its content starts with
 *	"nivora-test-decoder:" and a word: crash, hang or alloc; or answers
 *	nonsense: garbage (a frame of the wrong magic), oversize (a frame
 *	claiming 4 GB), badmonth (a well-framed field of month 13).
 */

static void
test_hook(const std::vector<unsigned char> &bytes, Decoded *decoded)
{
    static const char tag[] = "nivora-test-decoder:";
    size_t n = sizeof tag - 1;

    if (bytes.size() < n || std::memcmp(bytes.data(), tag, n) != 0) {
	return;
    }
    std::string word((const char *) bytes.data() + n, bytes.size() - n);
    if (word.compare(0, 5, "crash") == 0) {
	raise(SIGSEGV);
    } else if (word.compare(0, 4, "hang") == 0) {
	for (;;) {
	    pause();
	}
    } else if (word.compare(0, 7, "garbage") == 0
	    || word.compare(0, 8, "oversize") == 0) {
	uint32_t head[2] = {word[0] == 'g' ? 0x12345678u : FRAME_MAGIC,
		word[0] == 'g' ? 64u : 0xfffffff0u};
	fd_write_all(WORKER_FD, head, sizeof head);
	for (;;) {
	    pause();
	}
    } else if (word.compare(0, 8, "badmonth") == 0) {
	decoded->answer = 1;
	decoded->reason.clear();
	decoded->field.hemisphere = 'N';
	decoded->field.year = 2000;
	decoded->field.month = 13;
	decoded->field.product = "CDR v4";
	decoded->field.generation = 1;
	decoded->field.codes.assign((size_t) grid_north.columns
		* grid_north.rows, 0);
    } else if (word.compare(0, 5, "alloc") == 0) {
	std::vector<char *> blocks;
	for (;;) {
#ifdef NIVORA_SANITIZED
	    /* No address-space limit under the sanitizers: stand in for it. */
	    if ((blocks.size() + 1) * (64ull << 20) > WORKER_MEMORY_BYTES) {
		throw std::bad_alloc();
	    }
#endif
	    char *block = new char[64u << 20];
	    std::memset(block, 1, 64u << 20);
	    blocks.push_back(block);
	}
    }
}

/* Appends a path asked for to the test's log of decoded files. */
static void
log_request(const std::string &path)
{
    const char *log = std::getenv("NIVORA_TEST_DECODE_LOG");

    if (log == nullptr || *log == '\0') {
	return;
    }
    int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
	std::string line = path + "\n";
	fd_write_all(fd, line.data(), line.size());
	close(fd);
    }
}
#endif

/*
 * answer --
 *
 *	Decodes the file of one request into its reply's payload.  Returns
 *	false when the worker should end after replying (its memory ran out
 *	and the heap is best left behind).
 */

static bool
answer(const std::string &path, std::vector<unsigned char> *bytes,
	std::string *payload)
{
    Decoded decoded;
    bool go_on = true;

    try {
#ifdef NIVORA_DECODE_TEST_HOOKS
	log_request(path);
#endif
	decode_file(path, bytes, &decoded);
#ifdef NIVORA_DECODE_TEST_HOOKS
	if (decoded.outcome == DECODED) {
	    test_hook(*bytes, &decoded);	/* the file's bytes, as read */
	}
#endif
    } catch (const std::bad_alloc &) {
	decoded = Decoded();
	decoded.outcome = DECODE_FAILED;
	decoded.reason = path + ": " WORKER_OUT_OF_MEMORY;
	go_on = false;
    }
    encode_decoded(decoded, payload);
    return go_on;
}

int
main()
{
    pid_t parent = getppid();

    /* Ends with the parent, even one killed without a chance to clean up. */
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent || parent == 1) {
	return 0;
    }
    signal(SIGPIPE, SIG_IGN);
#ifndef NIVORA_SANITIZED
    /* The sanitizers reserve terabytes of shadow: no limit under them. */
    struct rlimit limit = {(rlim_t) WORKER_MEMORY_BYTES,
	    (rlim_t) WORKER_MEMORY_BYTES};
    setrlimit(RLIMIT_AS, &limit);
#endif

    std::vector<unsigned char> bytes;
    NcSession session;		/* held to the worker's end */
    nc_session_begin(&session);
    for (;;) {
	uint32_t head[2];
	if (!fd_read_exact(WORKER_FD, head, sizeof head) || head[0] != FRAME_MAGIC
		|| head[1] < 8 || head[1] > FRAME_MAX_REQUEST) {
	    return 0;
	}
	std::string request(head[1], '\0');
	if (!fd_read_exact(WORKER_FD, &request[0], request.size())) {
	    return 0;
	}
	std::string payload = request.substr(0, 8);	/* the serial */
	bool go_on = answer(request.substr(8), &bytes, &payload);
	uint32_t reply[2] = {FRAME_MAGIC, (uint32_t) payload.size()};
	if (payload.size() > FRAME_MAX_REPLY
		|| !fd_write_all(WORKER_FD, reply, sizeof reply)
		|| !fd_write_all(WORKER_FD, payload.data(), payload.size())
		|| !go_on) {
	    return 0;
	}
    }
}
