/*
 * workers.cpp --
 *
 *	The pool of decoding workers of one load (see workers.h): started
 *	with posix_spawn, each on one end of a socket pair dup'ed to its
 *	descriptor 3, fed one path at a time, and watched with poll, so
 *	that the parent never blocks inside a library or on a worker:
 *	between replies it gives the progress procedure its turn, every
 *	PROGRESS_INTERVAL_MS, and ends a worker whose file has passed its
 *	time limit.  The worker executable is found beside the running
 *	program or extension (dladdr), or where NIVORA_DECODER names it.
 */

#include "workers.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

extern char **environ;

static const int PROGRESS_INTERVAL_MS = 50;

/* Where the worker lies relative to the folder of the program or library. */
static const char *const worker_places[] = {
    "nivora-decode",			/* beside it */
    "../lib/nivora/nivora-decode",	/* bin/nivora */
    "../nivora/nivora-decode",		/* lib/nivora_grid<version>/ */
    "../../../nivora/nivora-decode",	/* lib/tcltk/<triplet>/nivora_grid... */
    "../archive/nivora-decode",		/* the build tree */
};

/*
 * Every worker running in this process, for decode_workers_end_all; the
 * lock keeps it whole when pools run in several threads at once.
 */
static std::vector<pid_t> live_workers;
static std::mutex live_lock;

/*
 * Requests a worker holds at once: the file it decodes and the next, so
 * that it never waits for the parent between files.
 */
static const size_t WORKER_QUEUE = 2;

/* One worker of the pool. */
struct Worker {
    pid_t pid = -1;
    int fd = -1;		/* the parent's end of the socket pair */
    std::deque<size_t> jobs;	/* files asked for, the one decoding first */
    std::deque<uint64_t> serials;	/* of their requests */
    std::chrono::steady_clock::time_point started;	/* of the first */
    /* Reply bytes received, not yet taken: in[in_begin, in_end). */
    std::unique_ptr<char[]> in;
    size_t in_begin = 0, in_end = 0;
};

/*
 * Reply bytes a worker may have sent and the parent not yet taken: its
 * answers to the requests it holds, whole.  More is refused.
 */
static const size_t WORKER_IN_LIMIT = (8 + (size_t) FRAME_MAX_REPLY)
	* WORKER_QUEUE;

/*
 * A whole number from the environment variable name, when it is set to
 * one from low to high; otherwise fallback.
 */
static int
env_number(const char *name, long low, long high, int fallback)
{
    const char *env = std::getenv(name);
    if (env != nullptr && *env != '\0') {
	char *end;
	long n = std::strtol(env, &end, 10);
	if (*end == '\0' && n >= low && n <= high) {
	    return (int) n;
	}
    }
    return fallback;
}

int
decode_worker_count(int asked)
{
    if (asked >= 0) {
	return asked;
    }
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return env_number("NIVORA_WORKERS", 0, 256,
	    (int) std::max(1L, std::min(cores, (long) WORKERS_MAX_DEFAULT)));
}

int
decode_worker_seconds()
{
    return env_number("NIVORA_WORKER_SECONDS", 1, 3600, WORKER_SECONDS);
}

/* The folder of the running program or of the library holding this code. */
static std::string
own_folder()
{
    Dl_info info;
    char resolved[PATH_MAX];

    if (dladdr((void *) &own_folder, &info) != 0 && info.dli_fname != nullptr
	    && std::strchr(info.dli_fname, '/') != nullptr
	    && realpath(info.dli_fname, resolved) != nullptr) {
	std::string path = resolved;
	return path.substr(0, path.rfind('/'));
    }
    ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (n <= 0) {
	return std::string();
    }
    resolved[n] = '\0';
    std::string path = resolved;
    return path.substr(0, path.rfind('/'));
}

std::string
decode_worker_path()
{
    const char *env = std::getenv("NIVORA_DECODER");

    if (env != nullptr && *env != '\0') {
	return access(env, X_OK) == 0 ? std::string(env) : std::string();
    }
    std::string folder = own_folder();
    if (folder.empty()) {
	return folder;
    }
    for (const char *place : worker_places) {
	std::string path = folder + "/" + place;
	if (access(path.c_str(), X_OK) == 0) {
	    return path;
	}
    }
    return std::string();
}

/*
 * start_worker --
 *
 *	Starts one worker of the executable at path.  False when it cannot
 *	be started.
 */

static bool
start_worker(const std::string &path, Worker *w)
{
    int pair[2];

    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
	return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    sigset_t none, defaults;

    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], WORKER_FD);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_init(&attr);
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) {
	sigaddset(&defaults, sig);
    }
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK
	    | POSIX_SPAWN_SETSIGDEF);
    char *argv[] = {(char *) "nivora-decode", nullptr};
    pid_t pid;
    int status = posix_spawn(&pid, path.c_str(), &actions, &attr, argv,
	    environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(pair[1]);
    if (status != 0) {
	close(pair[0]);
	return false;
    }
    *w = Worker();
    w->pid = pid;
    w->fd = pair[0];
    std::lock_guard<std::mutex> hold(live_lock);
    live_workers.push_back(pid);
    return true;
}

/* Ends a worker at once and reaps it. */
static void
end_worker(Worker *w)
{
    if (w->pid > 0) {
	kill(w->pid, SIGKILL);
	while (waitpid(w->pid, nullptr, 0) < 0 && errno == EINTR) {
	}
	std::lock_guard<std::mutex> hold(live_lock);
	live_workers.erase(std::remove(live_workers.begin(), live_workers.end(),
		w->pid), live_workers.end());
    }
    if (w->fd >= 0) {
	close(w->fd);
    }
    *w = Worker();
}

void
decode_workers_end_all()
{
    std::lock_guard<std::mutex> hold(live_lock);
    for (pid_t pid : live_workers) {
	kill(pid, SIGKILL);
	while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
	}
    }
    live_workers.clear();
}

/* Sends the request of file job to a worker; false if it is gone. */
static bool
send_request(Worker *w, size_t job, const std::string &path, uint64_t serial)
{
    std::string frame(8, '\0');
    uint32_t head[2] = {FRAME_MAGIC, (uint32_t) (8 + path.size())};

    if (path.size() > FRAME_MAX_REQUEST - 8) {
	return false;
    }
    std::memcpy(&frame[0], head, 8);
    frame.append((const char *) &serial, 8);
    frame += path;
    size_t sent = 0;
    while (sent < frame.size()) {
	ssize_t n = send(w->fd, frame.data() + sent, frame.size() - sent,
		MSG_NOSIGNAL);
	if (n < 0 && errno == EINTR) {
	    continue;
	}
	if (n <= 0) {
	    return false;
	}
	sent += (size_t) n;
    }
    if (w->jobs.empty()) {
	w->started = std::chrono::steady_clock::now();
    }
    w->jobs.push_back(job);
    w->serials.push_back(serial);
    return true;
}

/* What reading from a worker gave. */
enum ReplyState { REPLY_WAITING, REPLY_DONE, REPLY_BAD, REPLY_GONE };

/*
 * receive --
 *
 *	Takes what the worker has sent into its buffer.  REPLY_GONE when it
 *	has closed its end (it ended), REPLY_BAD when it sent more than any
 *	reply can be.
 */

static ReplyState
receive(Worker *w)
{
    /*
     * Received straight into the worker's buffer, one more byte than the
     * limit at most: allocated once and not cleared, so that only the
     * pages the answers use are ever touched.
     */
    if (w->in == nullptr) {
	w->in.reset(new char[WORKER_IN_LIMIT + 1]);
	w->in_begin = w->in_end = 0;
    }
    if (w->in_begin > 0) {
	std::memmove(w->in.get(), w->in.get() + w->in_begin,
		w->in_end - w->in_begin);
	w->in_end -= w->in_begin;
	w->in_begin = 0;
    }
    for (;;) {
	if (w->in_end > WORKER_IN_LIMIT) {
	    return REPLY_BAD;
	}
	ssize_t n = recv(w->fd, w->in.get() + w->in_end,
		WORKER_IN_LIMIT + 1 - w->in_end, MSG_DONTWAIT);
	if (n < 0 && errno == EINTR) {
	    continue;
	}
	if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
	    return REPLY_WAITING;
	}
	if (n <= 0) {
	    return REPLY_GONE;
	}
	w->in_end += (size_t) n;
    }
}

/*
 * take_reply --
 *
 *	Once the reply to the worker's first request is whole in its
 *	buffer, checks and parses it into *out and removes it.
 */

static ReplyState
take_reply(Worker *w, Decoded *out)
{
    size_t have = w->in_end - w->in_begin;
    const char *at = w->in.get() + w->in_begin;

    if (have < 8) {
	return REPLY_WAITING;
    }
    uint32_t head[2];
    std::memcpy(head, at, 8);
    if (head[0] != FRAME_MAGIC || head[1] < 8 || head[1] > FRAME_MAX_REPLY) {
	return REPLY_BAD;
    }
    size_t whole = 8 + (size_t) head[1];
    if (have < whole) {
	return REPLY_WAITING;
    }
    uint64_t serial;
    std::memcpy(&serial, at + 8, 8);
    if (serial != w->serials.front()
	    || !parse_decoded((const unsigned char *) at + 16, head[1] - 8,
		    out)) {
	return REPLY_BAD;
    }
    w->in_begin += whole;
    return REPLY_DONE;
}

/* Whether a reply says its worker ran out of memory (and so ends). */
static bool
out_of_memory(const Decoded &d)
{
    static const std::string tail = ": " WORKER_OUT_OF_MEMORY;

    return d.outcome == DECODE_FAILED && d.reason.size() > tail.size()
	    && d.reason.compare(d.reason.size() - tail.size(), tail.size(),
		    tail) == 0;
}

/* Gives the files a worker was asked for but did not begin back. */
static void
requeue(Worker *w, std::deque<size_t> *pending)
{
    while (!w->jobs.empty()) {
	pending->push_front(w->jobs.back());
	w->jobs.pop_back();
    }
    w->serials.clear();
}

/* Marks a file that cost its worker. */
static void
fail_file(const std::string &path, const char *why, Decoded *out)
{
    *out = Decoded();
    out->outcome = DECODE_FAILED;
    out->reason = path + ": " + why;
}

/*
 * A thread of decode_here that sums the totals of one record while the
 * next file is decoded, as the workers' own decoding would have them:
 * one record at a time, handed over and taken back under the lock.
 */
struct TotalsHelper {
    std::mutex lock;
    std::condition_variable wake;
    Decoded *job = nullptr;	/* under lock: the record being summed */
    bool closing = false;	/* under lock: no more records come */
    std::thread thread;
};

static void
totals_main(TotalsHelper *h)
{
    std::unique_lock<std::mutex> held(h->lock);

    for (;;) {
	h->wake.wait(held, [h] { return h->closing || h->job != nullptr; });
	if (h->job == nullptr) {
	    return;
	}
	held.unlock();
	decode_totals(h->job);
	held.lock();
	h->job = nullptr;
	h->wake.notify_all();
    }
}

/* Waits until the helper has summed the record it was handed. */
static void
totals_wait(TotalsHelper *h)
{
    std::unique_lock<std::mutex> held(h->lock);
    h->wake.wait(held, [h] { return h->job == nullptr; });
}

/* Decodes every file in this process. */
static int
decode_here(const std::vector<std::string> &paths,
	std::vector<Decoded> *results, DecodeProgress *progress,
	DecodeFinished *finished, void *data)
{
    if (paths.empty()) {
	/* Nothing to decode (a warm open): no helper thread, whose start
	 * costs memory. */
	return 0;
    }
    /*
     * No NetCDF session here (as the workers hold, ncsession.h): held
     * in the process of the interpreter, it left LeakSanitizer's own
     * tracer crashing at that process's exit, and the workers, which do
     * the decoding of an open, keep it.
     */
    std::vector<unsigned char> bytes;
    auto last = std::chrono::steady_clock::now();
    /* Joined however the loop ends, once its record is summed. */
    struct Helper {
	TotalsHelper h;
	bool running = false;
	~Helper() {
	    if (running) {
		{
		    std::lock_guard<std::mutex> held(h.lock);
		    h.closing = true;
		}
		h.wake.notify_all();
		h.thread.join();
	    }
	}
    } helper;
    try {
	helper.h.thread = std::thread(totals_main, &helper.h);
	helper.running = true;
    } catch (const std::exception &) {
	helper.running = false;	/* no thread: summed here */
    }
    size_t summing = paths.size();	/* the record the helper has */
    int stopped = 0;

    for (size_t k = 0; k < paths.size(); k++) {
	decode_file(paths[k], &bytes, &(*results)[k], !helper.running);
	if (helper.running) {
	    /* File k decoded while the helper summed the one before. */
	    size_t before = summing;
	    if (before < paths.size()) {
		totals_wait(&helper.h);
	    }
	    {
		std::lock_guard<std::mutex> held(helper.h.lock);
		helper.h.job = &(*results)[k];
		summing = k;
	    }
	    helper.h.wake.notify_all();
	    if (before < paths.size() && finished != nullptr) {
		finished(data, before, (*results)[before]);
	    }
	} else if (finished != nullptr) {
	    finished(data, k, (*results)[k]);
	}
	auto now = std::chrono::steady_clock::now();
	if (progress != nullptr && now - last
		>= std::chrono::milliseconds(PROGRESS_INTERVAL_MS)) {
	    if (progress(data, (int) k + 1) != 0) {
		stopped = 1;
		break;
	    }
	    last = std::chrono::steady_clock::now();
	}
    }
    if (summing < paths.size()) {
	totals_wait(&helper.h);
	if (finished != nullptr) {
	    finished(data, summing, (*results)[summing]);
	}
    }
    return stopped;
}

/*
 * end_pool --
 *
 *	Ends every worker of a pool: all are killed before any is waited
 *	for, so that the kernel tears them down side by side.
 */

static void
end_pool(std::vector<Worker> *pool)
{
    for (Worker &w : *pool) {
	if (w.pid > 0) {
	    kill(w.pid, SIGKILL);
	}
    }
    for (Worker &w : *pool) {
	end_worker(&w);
    }
}

void
decode_pool_start(DecodePool *pool, int count)
{
    pool->program = (count > 0) ? decode_worker_path() : std::string();
    for (int k = 0; k < count && !pool->program.empty(); k++) {
	Worker w;
	if (!start_worker(pool->program, &w)) {
	    break;
	}
	pool->pids.push_back(w.pid);
	pool->fds.push_back(w.fd);
    }
}

/* Moves the workers of a pool started early into the pool of a decode. */
static void
adopt_workers(DecodePool *early, std::vector<Worker> *pool)
{
    for (size_t k = 0; k < early->pids.size(); k++) {
	Worker w;
	w.pid = early->pids[k];
	w.fd = early->fds[k];
	if (k < pool->size()) {
	    (*pool)[k] = std::move(w);
	} else {
	    end_worker(&w);
	}
    }
    early->pids.clear();
    early->fds.clear();
}

void
decode_pool_end(DecodePool *pool)
{
    std::vector<Worker> none;
    adopt_workers(pool, &none);
}

int
decode_all(DecodePool *early, const std::vector<std::string> &paths,
	std::vector<Decoded> *results, int count, DecodeProgress *progress,
	DecodeFinished *finished, void *progress_data)
{
    results->assign(paths.size(), Decoded());
    if (early == nullptr || !early->keep) {
	count = std::min(count, (int) paths.size());
    }
    std::string program = (count <= 0) ? std::string()
	    : (early != nullptr && !early->program.empty()) ? early->program
	    : decode_worker_path();
    std::vector<Worker> pool(std::max(count, 0));
    if (early != nullptr) {
	adopt_workers(early, &pool);
    }
    if (program.empty()) {
	return decode_here(paths, results, progress, finished, progress_data);
    }

    std::deque<size_t> pending;		/* files not yet asked for */
    size_t done = 0;
    uint64_t serial = 0;
    auto last = std::chrono::steady_clock::now();
    const int seconds = decode_worker_seconds();
    const auto limit = std::chrono::seconds(seconds);
    char timed_out[64];
    snprintf(timed_out, sizeof(timed_out), WORKER_TIMED_OUT, seconds);

    for (size_t k = 0; k < paths.size(); k++) {
	pending.push_back(k);
    }
    for (Worker &w : pool) {
	if (w.pid < 0 && !start_worker(program, &w)) {
	    break;
	}
    }
    if (pool[0].pid < 0) {
	return decode_here(paths, results, progress, finished, progress_data);
    }
    while (done < paths.size()) {
	/* Workers take the next files; a lost one is replaced. */
	for (Worker &w : pool) {
	    while (w.pid > 0 && w.jobs.size() < WORKER_QUEUE
		    && !pending.empty()) {
		size_t job = pending.front();
		if (send_request(&w, job, paths[job], ++serial)) {
		    pending.pop_front();
		} else {
		    requeue(&w, &pending);
		    end_worker(&w);
		    start_worker(program, &w);
		}
	    }
	}
	std::vector<struct pollfd> fds;
	std::vector<Worker *> polled;
	auto now = std::chrono::steady_clock::now();
	auto wake = now + std::chrono::milliseconds(PROGRESS_INTERVAL_MS);
	for (Worker &w : pool) {
	    if (w.pid > 0 && !w.jobs.empty()) {
		fds.push_back({w.fd, POLLIN, 0});
		polled.push_back(&w);
		wake = std::min(wake, w.started + limit);
	    }
	}
	if (fds.empty()) {
	    /*
	     * No worker could be started again (the process limit, say): the
	     * rest are not decoded here, where a bad file would cost the
	     * caller, but left out for this time.
	     */
	    for (size_t job : pending) {
		fail_file(paths[job], WORKER_UNAVAILABLE, &(*results)[job]);
	    }
	    break;
	}
	int wait_ms = (int) std::chrono::duration_cast<
		std::chrono::milliseconds>(wake - now).count();
	int ready = poll(fds.data(), fds.size(), std::max(wait_ms, 0) + 1);
	if (ready < 0 && errno != EINTR) {
	    ready = 0;		/* the limits below still apply */
	}
	for (size_t k = 0; k < polled.size(); k++) {
	    Worker &w = *polled[k];
	    ReplyState state = REPLY_WAITING;

	    if (ready > 0 && fds[k].revents != 0) {
		state = receive(&w);
	    }
	    /* Every whole reply in, before a loss is looked at. */
	    ReplyState reply = REPLY_DONE;
	    bool retire = false;	/* it ends after its memory ran out */
	    while (!w.jobs.empty() && !retire && state != REPLY_BAD
		    && (reply = take_reply(&w, &(*results)[w.jobs.front()]))
			== REPLY_DONE) {
		size_t job = w.jobs.front();
		w.jobs.pop_front();
		w.serials.pop_front();
		w.started = std::chrono::steady_clock::now();
		done++;
		retire = out_of_memory((*results)[job]);
		if (finished != nullptr) {
		    finished(progress_data, job, (*results)[job]);
		}
	    }
	    if (reply == REPLY_BAD) {
		state = REPLY_BAD;
	    }
	    now = std::chrono::steady_clock::now();
	    if (!retire && (w.jobs.empty()
		    ? state != REPLY_GONE && state != REPLY_BAD
		    : state == REPLY_WAITING && now - w.started < limit)) {
		continue;
	    }
	    if (!retire && !w.jobs.empty()) {
		size_t job = w.jobs.front();
		w.jobs.pop_front();
		w.serials.pop_front();
		fail_file(paths[job], state == REPLY_BAD ? WORKER_MALFORMED
			: state == REPLY_GONE ? WORKER_CRASHED
			: timed_out, &(*results)[job]);
		done++;
		if (finished != nullptr) {
		    finished(progress_data, job, (*results)[job]);
		}
	    }
	    requeue(&w, &pending);
	    end_worker(&w);
	    start_worker(program, &w);
	}
	if (progress != nullptr && now - last
		>= std::chrono::milliseconds(PROGRESS_INTERVAL_MS)) {
	    if (progress(progress_data, (int) done) != 0) {
		end_pool(&pool);
		return 1;
	    }
	    last = std::chrono::steady_clock::now();
	}
    }
    if (early != nullptr && early->keep) {
	/* Every file answered: the workers wait for the next batch. */
	for (Worker &w : pool) {
	    if (w.pid > 0) {
		early->pids.push_back(w.pid);
		early->fds.push_back(w.fd);
		w.pid = -1;
		w.fd = -1;
	    }
	}
	early->program = program;
	return 0;
    }
    end_pool(&pool);
    return 0;
}

void
decode_in_worker(const std::string &request, const std::string &path,
	Decoded *out)
{
    std::vector<Decoded> results;
    decode_all(nullptr, std::vector<std::string>(1, request), &results, 1,
	    nullptr, nullptr, nullptr);
    *out = std::move(results[0]);
    /* A failure of the worker names the request: it names the file. */
    if (out->reason.compare(0, request.size(), request) == 0) {
	out->reason = path + out->reason.substr(request.size());
    }
    if (out->outcome != DECODED) {
	out->kind = request.size() > 1 && request[1] == 'R' ? KIND_REGION
		: KIND_ATTRIBUTES;
    }
}
