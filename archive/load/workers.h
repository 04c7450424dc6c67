/*
 * workers.h --
 *
 *	Decoding files in worker processes: the pool the archive runs
 *	during a load, and the framed protocol it speaks with each worker
 *	(nivora-decode) over a socket pair.
 *
 *	A request frame carries a serial number and a file's path; the
 *	reply frame carries the same serial and the file's Decoded record
 *	in its serialised form (decode.h).  Each frame is
 *	    magic (u32), payload length (u32), payload,
 *	and the parent checks the magic, the length (against a limit,
 *	before it allocates), the serial and the record itself before it
 *	accepts anything.
 *
 *	A worker that crashes, is killed, takes longer than the time limit
 *	on one file or answers nonsense costs that file only: the file is
 *	skipped with its reason, the worker is ended and a fresh one takes
 *	over.  Workers are started for a load and all ended before it
 *	returns, also when it is stopped.
 */

#ifndef NIVORA_WORKERS_H
#define NIVORA_WORKERS_H

#include "decode.h"

#include <cstdint>
#include <string>
#include <vector>

/* The frames. */
static const uint32_t FRAME_MAGIC = 0x4e564431u;	/* "NVD1" */
static const uint32_t FRAME_MAX_REQUEST = 1u << 16;
/*
 * A reply holds one decoded record (at most DECODED_MAX_BYTES: the
 * months of an all-months aggregate, or a year of days) and its
 * serial; the parent's reply buffer is reserved at this size but only
 * the pages an answer uses are touched.
 */
static const uint32_t FRAME_MAX_REPLY = (uint32_t) DECODED_MAX_BYTES + 64;

/* The descriptor a worker talks on (its socket to the parent). */
static const int WORKER_FD = 3;

/* Limits on one worker. */
static const int WORKER_SECONDS = 10;	/* per file, unless
					 * NIVORA_WORKER_SECONDS says */
static const unsigned long long WORKER_MEMORY_BYTES = 1ull << 30;

/* Workers used when nothing else is asked: one a core, at most this. */
static const int WORKERS_MAX_DEFAULT = 8;

/* Reasons of a file that cost its worker (after "PATH: "). */
#define WORKER_CRASHED "the decoder crashed on this file"
#define WORKER_TIMED_OUT "took longer than %d s"	/* the time limit */
#define WORKER_OUT_OF_MEMORY "needed more than 1 GiB of memory to decode"
/* WORKER_MALFORMED is in decode.h: a check in the worker gives it too. */
#define WORKER_UNAVAILABLE "no decoding worker could be started"

/*
 * Called now and then while files are decoded, with the number
 * finished; answers 0 to go on, anything else to stop.
 */
typedef int (DecodeProgress)(void *data, int done);

/* Called once a file's record is final, with its index in the paths;
 * it may take the record's field (a day written elsewhere). */
typedef void (DecodeFinished)(void *data, size_t index, Decoded &d);

/*
 * The worker count of a request: asked (>= 0), else the environment's
 * NIVORA_WORKERS, else one a core up to WORKERS_MAX_DEFAULT.
 */
int	decode_worker_count(int asked);

/*
 * The time limit on one file in seconds: the environment's
 * NIVORA_WORKER_SECONDS (1 to 3600), else WORKER_SECONDS.
 */
int	decode_worker_seconds();

/* The decoding worker's path, or empty when none is found. */
std::string decode_worker_path();

/*
 * Workers started ahead of decode_all, so that their start-up overlaps
 * the caller's own work (the cache lookups of a load).  decode_all takes
 * them over and ends them; decode_pool_end ends them when it is not
 * called.
 */
struct DecodePool {
    std::string program;	/* the worker executable, once looked up */
    std::vector<int> pids;
    std::vector<int> fds;	/* the parent's ends of their sockets */
    bool keep = false;		/* decode_all gives its workers back here
				 * when every file is answered, for the
				 * caller's next batch (decode_pool_end
				 * ends them) */
};
void	decode_pool_start(DecodePool *pool, int count);
void	decode_pool_end(DecodePool *pool);

/*
 * Decodes paths[k] into (*results)[k] for every k, in count workers
 * (0: in this process), calling finished (when not NULL) as each is
 * done, so that the caller's own work on it overlaps the decoding of
 * the rest; the workers of early (NULL: none) are used first.  Returns
 * 0 when all are done, 1 when progress stopped it
 * (every worker ended either way, unless early->keep gets them back).  Without a worker executable the
 * files are decoded in this process.
 */
int	decode_all(DecodePool *early, const std::vector<std::string> &paths,
	    std::vector<Decoded> *results, int count,
	    DecodeProgress *progress, DecodeFinished *finished, void *data);

/*
 * Decodes one request of another kind (decode.h: a region mask, a file's
 * attributes) for the file at path in a worker, with a data file's
 * limits; a worker's failure names path.
 */
void	decode_in_worker(const std::string &request, const std::string &path,
	    Decoded *out);

/* Ends every worker still running (for the program's exit). */
void	decode_workers_end_all();

#endif /* NIVORA_WORKERS_H */
