/*
 * cache.cpp --
 *
 *	The cache of decoded files: one entry per input file under
 *	$XDG_CACHE_HOME/nivora (~/.cache/nivora when that is not set to an
 *	absolute path), named by a hash of the file's path.  An entry
 *	repeats the file's path, size, modification time, change time,
 *	inode and device, so that a file rewritten under the same size and
 *	modification time, or replaced by another, is decoded again; it
 *	holds the file's Decoded record in its serialised form (decode.h)
 *	and ends in a checksum of everything before it.  Adding one month
 *	to a folder decodes that one file.  A file that cost its worker (a
 *	crash, the time or memory limit, a malformed answer) has an entry of
 *	that refusal, so that it is skipped, its reason saying so, until it
 *	changes; one that could not be read (unreadable, no worker) has no
 *	entry and is tried again.
 *
 *	Safety.  The folder is created with mode 0700 and used only when it
 *	is a folder (not a link) owned by the user; every entry is opened
 *	through the folder's descriptor, never following a link, and only
 *	when it is a regular file.  An entry is written to a fresh
 *	temporary file (O_CREAT|O_EXCL|O_NOFOLLOW, a random name) and
 *	renamed over the old one, so a reader never sees half an entry and
 *	a link planted at any name is never followed.  An entry is read
 *	whole only when its length is within the bounds of an entry, and
 *	every count and size in it is checked against that length before
 *	anything is allocated; a stale, truncated or corrupt entry is
 *	ignored (and rewritten by the load), never trusted.
 *
 *	Bound.  The entries together are kept under a limit (1 GiB, or
 *	NIVORA_CACHE_LIMIT bytes, with an optional K, M or G): after a load
 *	that wrote entries, the least recently used go first, and entries
 *	whose file has vanished are dropped.  Reading an entry refreshes its
 *	modification time (at most once a minute), which is its use time.
 *
 *	Layout of an entry, in the machine's own byte order (the order mark
 *	refuses a file of another):
 *	    magic (16 bytes), version (u32), order mark (u32),
 *	    path (u64 length, bytes), size, mtime, ctime (ns), inode,
 *	    device (u64 each), record length (u64), record, checksum (u64).
 */

#include "store.h"
#include "fdio.h"
#include "workers.h"

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

static const char ENTRY_MAGIC[16] = "nivora entry\n\0\0";
/*
 * 6: a file of several months is held as its months (before, such a
 * file's entry held its refusal, which must be decoded again).  8: a
 * month's record holds its hemisphere totals.
 */
static const uint32_t ENTRY_VERSION = 8;
static const uint32_t ENTRY_ORDER_MARK = 0x01020304u;

/* Bytes before the path: magic, version, order mark. */
static const size_t ENTRY_PREFIX = 16 + 4 + 4;

/*
 * The longest path an entry may name, and the longest record it holds
 * (the months of an all-months aggregate).
 */
static const uint64_t ENTRY_MAX_PATH = 1u << 16;
static const uint64_t ENTRY_MAX_RECORD = DECODED_MAX_BYTES;

/* The default bound of the cache. */
static const unsigned long long CACHE_LIMIT_DEFAULT = 1ull << 30;

/* An entry's use time is refreshed when older than this. */
static const time_t USE_REFRESH_S = 60;

/*
 * Threads that read the entries of a load side by side: at most this
 * many, one a core, one an input.
 */
static const size_t LOOKUP_THREADS = 8;

/* Leftover temporary files older than this are removed by a prune. */
static const time_t TEMPORARY_AGE_S = 3600;

static const uint64_t PRIME1 = 0x9E3779B185EBCA87ULL;
static const uint64_t PRIME2 = 0xC2B2AE3D27D4EB4FULL;
static const uint64_t PRIME3 = 0x165667B19E3779F9ULL;
static const uint64_t PRIME4 = 0x85EBCA77C2B2AE63ULL;
static const uint64_t PRIME5 = 0x27D4EB2F165667C5ULL;

static inline uint64_t
rotl(uint64_t v, int n)
{
    return (v << n) | (v >> (64 - n));
}

static inline uint64_t
load64(const unsigned char *p)
{
    uint64_t v;

    std::memcpy(&v, p, 8);
    return v;
}

static inline uint64_t
round64(uint64_t lane, uint64_t word)
{
    return rotl(lane + word * PRIME2, 31) * PRIME1;
}

/*
 * hash_bytes --
 *
 *	A 64-bit hash of a block, seeded: four lanes of 8-byte words, then
 *	the tail, then a final mix.  Fast enough to check a cache of tens of
 *	megabytes in a few milliseconds.
 */

static uint64_t
hash_bytes(const void *data, size_t size, uint64_t seed)
{
    const unsigned char *p = (const unsigned char *) data;
    const unsigned char *end = p + size;
    uint64_t h;

    if (size >= 32) {
	uint64_t v1 = seed + PRIME1 + PRIME2, v2 = seed + PRIME2, v3 = seed,
		v4 = seed - PRIME1;
	for (; p + 32 <= end; p += 32) {
	    v1 = round64(v1, load64(p));
	    v2 = round64(v2, load64(p + 8));
	    v3 = round64(v3, load64(p + 16));
	    v4 = round64(v4, load64(p + 24));
	}
	h = rotl(v1, 1) + rotl(v2, 7) + rotl(v3, 12) + rotl(v4, 18);
	for (uint64_t v : {v1, v2, v3, v4}) {
	    h = (h ^ round64(0, v)) * PRIME1 + PRIME4;
	}
    } else {
	h = seed + PRIME5;
    }
    h += (uint64_t) size;
    for (; p + 8 <= end; p += 8) {
	h = rotl(h ^ round64(0, load64(p)), 27) * PRIME1 + PRIME4;
    }
    for (; p < end; p++) {
	h = rotl(h ^ (*p * PRIME5), 11) * PRIME1;
    }
    h ^= h >> 33;
    h *= PRIME2;
    h ^= h >> 29;
    h *= PRIME3;
    h ^= h >> 32;
    return h;
}

/* Appending to an entry. */

static void
put_u64(std::string *out, uint64_t v)
{
    out->append((const char *) &v, 8);
}

/* A cursor over an entry read back, failing on any overrun. */
struct EntryCursor {
    const unsigned char *at;
    size_t left;
    bool ok;
};

static uint64_t
get_u64(EntryCursor *c)
{
    uint64_t v = 0;

    if (!c->ok || c->left < 8) {
	c->ok = false;
	return 0;
    }
    std::memcpy(&v, c->at, 8);
    c->at += 8;
    c->left -= 8;
    return v;
}

/* The key fields of an input, in entry order. */
static void
put_key(std::string *out, const ArchiveInput &input)
{
    put_u64(out, input.path.size());
    out->append(input.path);
    put_u64(out, (uint64_t) input.size);
    put_u64(out, (uint64_t) input.mtime_ns);
    put_u64(out, (uint64_t) input.ctime_ns);
    put_u64(out, (uint64_t) input.inode);
    put_u64(out, (uint64_t) input.device);
}

/*
 * get_path --
 *
 *	The path an entry names, the cursor moved past it; empty and the
 *	cursor failed when the length is out of bounds.
 */

static std::string
get_path(EntryCursor *c)
{
    uint64_t size = get_u64(c);

    if (!c->ok || size == 0 || size > ENTRY_MAX_PATH || size > c->left) {
	c->ok = false;
	return std::string();
    }
    std::string path((const char *) c->at, size);
    c->at += size;
    c->left -= size;
    return path;
}

std::string
cache_folder()
{
    const char *xdg = std::getenv("XDG_CACHE_HOME");

    if (xdg != nullptr && xdg[0] == '/') {
	return std::string(xdg) + "/nivora";
    }
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
	return std::string(home) + "/.cache/nivora";
    }
    return std::string();
}

unsigned long long
cache_limit()
{
    const char *env = std::getenv("NIVORA_CACHE_LIMIT");

    if (env == nullptr || *env == '\0') {
	return CACHE_LIMIT_DEFAULT;
    }
    char *end;
    unsigned long long n = std::strtoull(env, &end, 10);
    switch (*end) {
    case 'K': case 'k': n <<= 10; end++; break;
    case 'M': case 'm': n <<= 20; end++; break;
    case 'G': case 'g': n <<= 30; end++; break;
    default: break;
    }
    return (*end == '\0') ? n : CACHE_LIMIT_DEFAULT;
}

/*
 * cache_open_folder --
 *
 *	Opens a cache folder, creating it (and its parents) with mode 0700.
 *	Returns its descriptor, or -1 when there is no folder, or it is a
 *	link, not a folder, or not the user's own.  The cache and the day
 *	store use a folder only through this descriptor.
 */

int
cache_open_folder(const std::string &folder)
{
    if (folder.empty()) {
	return -1;
    }
    for (size_t at = 1; at <= folder.size(); at++) {
	if (at == folder.size() || folder[at] == '/') {
	    std::string part = folder.substr(0, at);
	    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
		return -1;
	    }
	}
    }
    int fd = open(folder.c_str(),
	    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0) {
	return -1;
    }
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
	close(fd);
	return -1;
    }
    if ((st.st_mode & 077) != 0) {
	fchmod(fd, 0700);
    }
    return fd;
}

/* Opens the cache of a load: false, and no cache, without its folder. */
bool
cache_open(Cache *cache)
{
    cache->dir = -1;
    cache->wrote = false;
    cache->limit = cache_limit();
    cache->folder = cache_folder();
    cache->dir = cache_open_folder(cache->folder);
    return cache->dir >= 0;
}

/* The entry's name of a path. */
static std::string
entry_name(const std::string &path)
{
    char name[32];

    std::snprintf(name, sizeof name, "entry-%016llx",
	    (unsigned long long) hash_bytes(path.data(), path.size(), 0));
    return name;
}

/*
 * read_entry --
 *
 *	Reads the entry of a name whole into *bytes when it is a regular
 *	file of an entry's possible length.  *st is its status.
 */

static bool
read_entry(int dir, const std::string &name,
	std::vector<unsigned char> *bytes, struct stat *st)
{
    int fd = openat(dir, name.c_str(),
	    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
	return false;
    }
    bool ok = fstat(fd, st) == 0 && S_ISREG(st->st_mode)
	    && (uint64_t) st->st_size >= ENTRY_PREFIX + 8 * 9
	    && (uint64_t) st->st_size <= ENTRY_PREFIX + 8 * 9 + ENTRY_MAX_PATH
		+ ENTRY_MAX_RECORD;
    size_t size = ok ? (size_t) st->st_size : 0;
    bytes->resize(size);
    size_t got = 0;
    while (ok && got < size) {
	ssize_t n = read(fd, bytes->data() + got, size - got);
	if (n < 0 && errno == EINTR) {
	    continue;
	}
	ok = n > 0;
	got += ok ? (size_t) n : 0;
    }
    if (ok && time(nullptr) - st->st_mtime > USE_REFRESH_S) {
	futimens(fd, nullptr);	/* its use time, for the bound */
    }
    close(fd);
    return ok;
}

/*
 * cache_has_entry --
 *
 *	Whether a file has an entry that may be current, from the entry's
 *	status alone: one that exists and was written (or used) no earlier
 *	than the file's last change.  An entry older than that was made of
 *	the file as it was before, and the file will be decoded.  Only a
 *	guess ahead of the lookup, which alone decides.
 */

bool
cache_has_entry(Cache *cache, const ArchiveInput &input)
{
    struct stat st;

    if (cache->dir < 0 || fstatat(cache->dir, entry_name(input.path).c_str(),
	    &st, AT_SYMLINK_NOFOLLOW) != 0) {
	return false;
    }
    long long written = (long long) st.st_mtim.tv_sec * 1000000000LL
	    + st.st_mtim.tv_nsec;
    return written >= input.ctime_ns;
}

/* The refusals remembered: a file that cost its worker. */
static const char *const LASTING_REFUSALS[] = {
    WORKER_CRASHED, WORKER_TIMED_OUT, WORKER_OUT_OF_MEMORY, WORKER_MALFORMED
};

/* What a remembered refusal's reason says after its own. */
static const char REMEMBERED[] = " (remembered from an earlier open: not "
	"tried again until the file changes)";

/* Whether a record is a refusal that stands until its file changes. */
static bool
refusal_lasting(const Decoded &d)
{
    if (d.outcome != DECODE_FAILED) {
	return false;
    }
    for (const char *why : LASTING_REFUSALS) {
	std::string tail = std::string(": ") + why;
	if (d.reason.size() >= tail.size() && d.reason.compare(
		d.reason.size() - tail.size(), tail.size(), tail) == 0) {
	    return true;
	}
    }
    return false;
}

/* Whether a record is one the cache keeps. */
static bool
worth_keeping(const Decoded &d)
{
    return d.outcome == DECODED || refusal_lasting(d);
}

/*
 * lookup_one --
 *
 *	The lookup of one input, reading its entry into *bytes: true, with
 *	*out its record, when the entry is whole, unchanged and of the file
 *	as it is.  Touches nothing shared but the folder's descriptor, so
 *	that threads may look up inputs side by side.
 */

static bool
lookup_one(int dir, const ArchiveInput &input, std::vector<unsigned char> *buffer,
	Decoded *out)
{
    std::vector<unsigned char> &bytes = *buffer;
    struct stat st;

    if (dir < 0 || !read_entry(dir, entry_name(input.path), &bytes, &st)) {
	return false;
    }
    const unsigned char *data = bytes.data();
    size_t body = bytes.size() - 8;
    uint64_t stored;
    std::memcpy(&stored, data + body, 8);
    if (std::memcmp(data, ENTRY_MAGIC, 16) != 0
	    || std::memcmp(data + 16, &ENTRY_VERSION, 4) != 0
	    || std::memcmp(data + 20, &ENTRY_ORDER_MARK, 4) != 0
	    || hash_bytes(data, body, 0) != stored) {
	return false;
    }
    EntryCursor c = {data + ENTRY_PREFIX, body - ENTRY_PREFIX, true};
    bool same = get_path(&c) == input.path
	    && get_u64(&c) == (uint64_t) input.size
	    && get_u64(&c) == (uint64_t) input.mtime_ns
	    && get_u64(&c) == (uint64_t) input.ctime_ns
	    && get_u64(&c) == (uint64_t) input.inode
	    && get_u64(&c) == (uint64_t) input.device;
    uint64_t record = get_u64(&c);
    if (!c.ok || !same || record != c.left || record > ENTRY_MAX_RECORD
	    || !parse_decoded(c.at, (size_t) record, out)
	    || !worth_keeping(*out)) {
	return false;
    }
    if (out->outcome != DECODED) {
	out->reason += REMEMBERED;
    }
    return true;
}

bool
cache_lookup(Cache *cache, const ArchiveInput &input, Decoded *out)
{
    bool ok = lookup_one(cache->dir, input, &cache->buffer, out);

    if (ok) {
	cache->current.insert(entry_name(input.path));
    }
    return ok;
}

/* The share of a lookup of many inputs that one thread takes. */
struct LookupShare {
    int dir;
    const std::vector<ArchiveInput> *inputs;
    std::vector<Decoded> *out;
    std::vector<char> *found;
    std::atomic<size_t> *next;		/* the next input not yet taken */
};

/*
 * lookup_share --
 *
 *	Takes inputs one at a time until none is left, each into its own
 *	slot of the results: the threads share only the counter.  An input
 *	whose lookup fails in any way (memory included) is not found, and
 *	so is decoded.
 */

static void
lookup_share(LookupShare share)
{
    std::vector<unsigned char> buffer;

    for (;;) {
	size_t k = share.next->fetch_add(1);
	if (k >= share.inputs->size()) {
	    return;
	}
	try {
	    (*share.found)[k] = lookup_one(share.dir, (*share.inputs)[k],
		    &buffer, &(*share.out)[k]) ? 1 : 0;
	} catch (const std::exception &) {
	    (*share.out)[k] = Decoded();
	    (*share.found)[k] = 0;
	}
    }
}

void
cache_lookup_all(Cache *cache, const std::vector<ArchiveInput> &inputs,
	std::vector<Decoded> *out, std::vector<char> *found)
{
    found->assign(inputs.size(), 0);
    if (cache->dir < 0) {
	return;
    }
    std::atomic<size_t> next(0);
    LookupShare share = {cache->dir, &inputs, out, found, &next};
    size_t cores = std::max(1u, std::thread::hardware_concurrency());
    size_t count = std::min({(size_t) LOOKUP_THREADS, cores, inputs.size()});
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (size_t k = 1; k < count; k++) {
	try {
	    threads.emplace_back(lookup_share, share);
	} catch (const std::exception &) {
	    break;		/* the threads started and this one do it all */
	}
    }
    lookup_share(share);
    for (std::thread &t : threads) {
	t.join();
    }
    for (size_t k = 0; k < inputs.size(); k++) {
	if ((*found)[k]) {
	    cache->current.insert(entry_name(inputs[k].path));
	}
    }
}

/* A new temporary entry file under a random name (fdio.h). */
static int
create_temporary(int dir, std::string *name)
{
    return fd_create_temporary(dir, "tmp-", 0600, name);
}

/*
 * write_entry --
 *
 *	Writes the entry of a decoded file through the folder's descriptor:
 *	built in *entry (a buffer whose capacity stays from entry to entry:
 *	a fresh block of this size would be mapped and faulted in for every
 *	file), written to a fresh temporary file and renamed over the old
 *	entry.  Returns the entry's name, or empty when none was written.
 */

static std::string
write_entry(int dir, const ArchiveInput &input, const Decoded &decoded,
	std::string *buffer)
{
    std::string &entry = *buffer;
    entry.clear();
    entry.reserve(1024 + input.path.size() + decoded.reason.size()
	    + (decoded.field.codes.size() + decoded.field.fine.size())
		* (1 + decoded.further.size())
	    + decoded.masks[0].mask.size() + decoded.masks[1].mask.size());
    entry.append(ENTRY_MAGIC, 16);
    entry.append((const char *) &ENTRY_VERSION, 4);
    entry.append((const char *) &ENTRY_ORDER_MARK, 4);
    put_key(&entry, input);
    size_t record_at = entry.size();
    put_u64(&entry, 0);
    encode_decoded(decoded, &entry);
    uint64_t record = entry.size() - record_at - 8;
    if (record > ENTRY_MAX_RECORD || input.path.size() > ENTRY_MAX_PATH) {
	return std::string();
    }
    std::memcpy(&entry[record_at], &record, 8);
    put_u64(&entry, hash_bytes(entry.data(), entry.size(), 0));

    std::string temporary;
    int fd = create_temporary(dir, &temporary);
    if (fd < 0) {
	return std::string();
    }
    bool ok = fd_write_all(fd, entry.data(), entry.size());
    ok = (close(fd) == 0) && ok;
    std::string name = entry_name(input.path);
    if (!ok || renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
	unlinkat(dir, temporary.c_str(), 0);
	return std::string();
    }
    return name;
}

void
cache_store(Cache *cache, const ArchiveInput &input, const Decoded &decoded)
{
    if (cache->dir < 0 || !worth_keeping(decoded)) {
	return;
    }
    std::string name = write_entry(cache->dir, input, decoded, &cache->entry);
    if (!name.empty()) {
	cache->wrote = true;
	cache->current.insert(name);
    }
}

/* One entry the writer is to write. */
struct CacheJob {
    const ArchiveInput *input;
    const Decoded *decoded;
};

/*
 * The thread of a load that writes its entries, so that the files' own
 * work (receiving and checking the workers' answers) goes on meanwhile.
 * It touches only the folder's descriptor, its own buffer and, under the
 * lock, the queue and the names written; the load reads those names
 * once the thread is joined.
 */
struct CacheWriter {
    int dir = -1;
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<CacheJob> queue;		/* under lock */
    bool closing = false;		/* under lock: no more jobs come */
    bool abandon = false;		/* under lock: drop the queue */
    std::vector<std::string> written;	/* under lock */
    std::string entry;			/* the thread's buffer */
};

/* The writers running, for cache_writers_end_all (the main thread's). */
static std::vector<CacheWriter *> live_writers;

static void
writer_main(CacheWriter *w)
{
    std::unique_lock<std::mutex> held(w->lock);

    for (;;) {
	w->wake.wait(held, [w] { return w->closing || !w->queue.empty(); });
	if (w->abandon || w->queue.empty()) {
	    return;		/* closing, and nothing (more) to write */
	}
	CacheJob job = w->queue.front();
	w->queue.pop_front();
	held.unlock();
	std::string name;
	try {
	    name = write_entry(w->dir, *job.input, *job.decoded, &w->entry);
	} catch (const std::exception &) {
	    name.clear();	/* no entry: the file is decoded next time */
	}
	held.lock();
	if (!name.empty()) {
	    w->written.push_back(name);
	}
    }
}

/*
 * end_writer --
 *
 *	Joins a writer once it has written what is queued (abandon: once it
 *	has finished the entry it is writing), then takes the names it wrote.
 */

static void
end_writer(Cache *cache, bool abandon)
{
    CacheWriter *w = cache->writer;

    if (w == nullptr) {
	return;
    }
    {
	std::lock_guard<std::mutex> held(w->lock);
	w->closing = true;
	w->abandon = w->abandon || abandon;
    }
    w->wake.notify_one();
    if (w->thread.joinable()) {
	w->thread.join();
    }
    for (const std::string &name : w->written) {
	cache->wrote = true;
	cache->current.insert(name);
    }
    live_writers.erase(std::remove(live_writers.begin(), live_writers.end(), w),
	    live_writers.end());
    cache->writer = nullptr;
    delete w;
}

void
cache_store_later(Cache *cache, const ArchiveInput &input,
	const Decoded &decoded)
{
    if (cache->dir < 0 || !worth_keeping(decoded)) {
	return;
    }
    if (cache->writer == nullptr) {
	CacheWriter *w = new CacheWriter;
	w->dir = cache->dir;
	try {
	    live_writers.push_back(w);
	    w->thread = std::thread(writer_main, w);
	} catch (const std::exception &) {
	    live_writers.erase(std::remove(live_writers.begin(),
		    live_writers.end(), w), live_writers.end());
	    delete w;
	    cache_store(cache, input, decoded);	/* no thread: written now */
	    return;
	}
	cache->writer = w;
    }
    {
	std::lock_guard<std::mutex> held(cache->writer->lock);
	cache->writer->queue.push_back({&input, &decoded});
    }
    cache->writer->wake.notify_one();
}

void
cache_wait(Cache *cache)
{
    end_writer(cache, false);
}

void
cache_writers_end_all()
{
    for (CacheWriter *w : live_writers) {
	{
	    std::lock_guard<std::mutex> held(w->lock);
	    w->closing = true;
	    w->abandon = true;
	}
	w->wake.notify_one();
	if (w->thread.joinable()) {
	    w->thread.join();
	}
    }
}

/* An entry seen by the prune. */
struct EntryFile {
    std::string name;
    long long size;
    struct timespec used;
};

/*
 * entry_source_vanished --
 *
 *	Whether the file an entry names no longer exists.  An entry that
 *	cannot be read names nothing and counts as vanished.
 */

static bool
entry_source_vanished(int dir, const std::string &name)
{
    int fd = openat(dir, name.c_str(),
	    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
	return true;
    }
    /* Paths are short: a first read of 4 KiB, then the rest of a long one. */
    std::vector<unsigned char> head(4096);
    ssize_t got = pread(fd, head.data(), head.size(), 0);
    uint64_t length = 0;
    if (got >= (ssize_t) (ENTRY_PREFIX + 8)) {
	std::memcpy(&length, head.data() + ENTRY_PREFIX, 8);
    }
    if (got == (ssize_t) head.size() && length <= ENTRY_MAX_PATH
	    && ENTRY_PREFIX + 8 + length > head.size()) {
	head.resize(ENTRY_PREFIX + 8 + length);
	got = pread(fd, head.data(), head.size(), 0);
    }
    close(fd);
    if (got < (ssize_t) (ENTRY_PREFIX + 8)) {
	return true;
    }
    EntryCursor c = {head.data() + ENTRY_PREFIX, (size_t) got - ENTRY_PREFIX,
	    true};
    std::string path = get_path(&c);
    if (!c.ok) {
	return true;
    }
    struct stat st;
    return stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

/*
 * writer_dead --
 *
 *	Whether a temporary file is a day store's whose writer has died:
 *	its name carries the writer's process (tmp-days-PID-...), and no
 *	such process is left.
 */

static bool
writer_dead(const std::string &name)
{
    long pid = 0;
    if (std::sscanf(name.c_str(), "tmp-days-%ld-", &pid) != 1 || pid <= 0) {
	return false;
    }
    return pid != (long) getpid() && kill((pid_t) pid, 0) != 0
	    && errno == ESRCH;
}

/*
 * prune --
 *
 *	Drops entries of vanished files (those of the files this load read
 *	or wrote are known to be current), leftovers of earlier versions and
 *	of interrupted writes (a day store's at once when its writer is
 *	dead), then the least recently used entries and day stores until
 *	the rest fit the limit; the day store of this load is counted, never
 *	dropped.
 */

static void
prune(Cache *cache)
{
    int fd = dup(cache->dir);
    DIR *dir = (fd >= 0) ? fdopendir(fd) : nullptr;
    if (dir == nullptr) {
	if (fd >= 0) {
	    close(fd);
	}
	return;
    }
    rewinddir(dir);
    std::vector<EntryFile> entries;
    unsigned long long total = 0;
    time_t now = time(nullptr);
    while (struct dirent *d = readdir(dir)) {
	std::string name = d->d_name;
	struct stat st;
	bool entry = name.compare(0, 6, "entry-") == 0;
	bool days = name.compare(0, 5, "days-") == 0;
	bool old_archive = name.compare(0, 8, "archive-") == 0;
	bool temporary = name.compare(0, 4, "tmp-") == 0;
	if ((!entry && !days && !old_archive && !temporary)
		|| fstatat(cache->dir, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
	    continue;
	}
	if (!S_ISREG(st.st_mode) || old_archive
		|| (temporary && (now - st.st_mtime > TEMPORARY_AGE_S
		    || writer_dead(name)))
		|| (entry && cache->current.count(name) == 0
		    && entry_source_vanished(cache->dir, name))) {
	    unlinkat(cache->dir, d->d_name, 0);
	    continue;
	}
	if (days && cache->current.count(name) != 0) {
	    total += (unsigned long long) st.st_size;	/* in use: kept */
	} else if (entry || days) {
	    entries.push_back({name, (long long) st.st_size, st.st_mtim});
	    total += (unsigned long long) st.st_size;
	}
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
	    [](const EntryFile &a, const EntryFile &b) {
		return a.used.tv_sec != b.used.tv_sec
			? a.used.tv_sec < b.used.tv_sec
			: a.used.tv_nsec < b.used.tv_nsec;
	    });
    for (size_t k = 0; k < entries.size() && total > cache->limit; k++) {
	if (unlinkat(cache->dir, entries[k].name.c_str(), 0) == 0) {
	    total -= (unsigned long long) entries[k].size;
	}
    }
}

void
cache_close(Cache *cache)
{
    end_writer(cache, true);
    if (cache->dir >= 0) {
	if (cache->wrote) {
	    prune(cache);
	}
	close(cache->dir);
    }
    cache->dir = -1;
}
