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
 *	to a folder decodes that one file; a file that could not be decoded
 *	(unreadable, or its worker failed) has no entry and is tried again.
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

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

static const char ENTRY_MAGIC[16] = "nivora entry\n\0\0";
static const uint32_t ENTRY_VERSION = 4;
static const uint32_t ENTRY_ORDER_MARK = 0x01020304u;

/* Bytes before the path: magic, version, order mark. */
static const size_t ENTRY_PREFIX = 16 + 4 + 4;

/* The longest path an entry may name, and the longest record it holds. */
static const uint64_t ENTRY_MAX_PATH = 1u << 16;
static const uint64_t ENTRY_MAX_RECORD = 8u << 20;

/* The default bound of the cache. */
static const unsigned long long CACHE_LIMIT_DEFAULT = 1ull << 30;

/* An entry's use time is refreshed when older than this. */
static const time_t USE_REFRESH_S = 60;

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
 * cache_open --
 *
 *	Opens the cache folder, creating it (and its parents) with mode
 *	0700.  False, and no cache, when there is no folder, or it is a
 *	link, not a folder, or not the user's own.
 */

bool
cache_open(Cache *cache)
{
    cache->dir = -1;
    cache->wrote = false;
    cache->limit = cache_limit();
    cache->folder = cache_folder();
    if (cache->folder.empty()) {
	return false;
    }
    for (size_t at = 1; at <= cache->folder.size(); at++) {
	if (at == cache->folder.size() || cache->folder[at] == '/') {
	    std::string part = cache->folder.substr(0, at);
	    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
		return false;
	    }
	}
    }
    int fd = open(cache->folder.c_str(),
	    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0) {
	return false;
    }
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
	close(fd);
	return false;
    }
    if ((st.st_mode & 077) != 0) {
	fchmod(fd, 0700);
    }
    cache->dir = fd;
    return true;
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

/* Whether a file has an entry at all (not whether it is current). */
bool
cache_has_entry(Cache *cache, const ArchiveInput &input)
{
    struct stat st;

    return cache->dir >= 0 && fstatat(cache->dir,
	    entry_name(input.path).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool
cache_lookup(Cache *cache, const ArchiveInput &input, Decoded *out)
{
    std::vector<unsigned char> &bytes = cache->buffer;
    struct stat st;

    if (cache->dir < 0 || !read_entry(cache->dir, entry_name(input.path),
	    &bytes, &st)) {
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
    bool ok = c.ok && same && record == c.left && record <= ENTRY_MAX_RECORD
	    && parse_decoded(c.at, (size_t) record, out)
	    && out->outcome == DECODED;
    if (ok) {
	cache->current.insert(entry_name(input.path));
    }
    return ok;
}

/* Writes all of a block; false on an error. */
static bool
write_all(int fd, const void *data, size_t size)
{
    const unsigned char *p = (const unsigned char *) data;

    while (size > 0) {
	ssize_t put = write(fd, p, size);
	if (put < 0 && errno == EINTR) {
	    continue;
	}
	if (put <= 0) {
	    return false;
	}
	p += put;
	size -= (size_t) put;
    }
    return true;
}

/*
 * create_temporary --
 *
 *	Creates a new temporary file in the cache folder under a random
 *	name, never following a link and never opening a file that exists.
 *	Returns its descriptor (name in *name) or -1.
 */

static int
create_temporary(int dir, std::string *name)
{
    for (int attempt = 0; attempt < 8; attempt++) {
	uint64_t r[2] = {0, 0};
	if (getrandom(r, sizeof r, GRND_NONBLOCK) != (ssize_t) sizeof r) {
	    r[0] ^= (uint64_t) getpid() << 32 ^ (uint64_t) clock();
	    r[1] ^= (uint64_t) time(nullptr) + attempt;
	}
	char text[48];
	std::snprintf(text, sizeof text, "tmp-%016llx%016llx",
		(unsigned long long) r[0], (unsigned long long) r[1]);
	int fd = openat(dir, text, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW
		| O_CLOEXEC, 0600);
	if (fd >= 0) {
	    *name = text;
	    return fd;
	}
	if (errno != EEXIST) {
	    return -1;
	}
    }
    return -1;
}

void
cache_store(Cache *cache, const ArchiveInput &input, const Decoded &decoded)
{
    if (cache->dir < 0 || decoded.outcome != DECODED) {
	return;
    }
    /* Built in the cache's own buffer, whose capacity stays from entry
     * to entry: a fresh block of this size would be mapped and faulted in
     * for every file. */
    std::string &entry = cache->entry;
    entry.clear();
    entry.reserve(1024 + input.path.size() + decoded.reason.size()
	    + decoded.field.codes.size() + decoded.masks[0].mask.size()
	    + decoded.masks[1].mask.size());
    entry.append(ENTRY_MAGIC, 16);
    entry.append((const char *) &ENTRY_VERSION, 4);
    entry.append((const char *) &ENTRY_ORDER_MARK, 4);
    put_key(&entry, input);
    size_t record_at = entry.size();
    put_u64(&entry, 0);
    encode_decoded(decoded, &entry);
    uint64_t record = entry.size() - record_at - 8;
    if (record > ENTRY_MAX_RECORD || input.path.size() > ENTRY_MAX_PATH) {
	return;
    }
    std::memcpy(&entry[record_at], &record, 8);
    put_u64(&entry, hash_bytes(entry.data(), entry.size(), 0));

    std::string temporary;
    int fd = create_temporary(cache->dir, &temporary);
    if (fd < 0) {
	return;
    }
    bool ok = write_all(fd, entry.data(), entry.size());
    ok = (close(fd) == 0) && ok;
    std::string name = entry_name(input.path);
    if (!ok || renameat(cache->dir, temporary.c_str(), cache->dir,
	    name.c_str()) != 0) {
	unlinkat(cache->dir, temporary.c_str(), 0);
	return;
    }
    cache->wrote = true;
    cache->current.insert(name);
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
 * prune --
 *
 *	Drops entries of vanished files (those of the files this load read
 *	or wrote are known to be current), leftovers of earlier versions and
 *	of interrupted writes, then the least recently used entries until
 *	the rest fit the limit.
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
	bool old_archive = name.compare(0, 8, "archive-") == 0;
	bool temporary = name.compare(0, 4, "tmp-") == 0;
	if ((!entry && !old_archive && !temporary)
		|| fstatat(cache->dir, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
	    continue;
	}
	if (!S_ISREG(st.st_mode) || old_archive
		|| (temporary && now - st.st_mtime > TEMPORARY_AGE_S)
		|| (entry && cache->current.count(name) == 0
		    && entry_source_vanished(cache->dir, name))) {
	    unlinkat(cache->dir, d->d_name, 0);
	    continue;
	}
	if (entry) {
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
    if (cache->dir >= 0) {
	if (cache->wrote) {
	    prune(cache);
	}
	close(cache->dir);
    }
    cache->dir = -1;
}
