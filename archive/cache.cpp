/*
 * cache.cpp --
 *
 *	The cache of decoded archives, one file per set of inputs under
 *	$XDG_CACHE_HOME/nivora (~/.cache/nivora when that is not set to an
 *	absolute path).  The file's name comes from the hemisphere asked for
 *	and the inputs' paths; its content repeats every input's path, size
 *	and modification time, so that a file changed, added or removed
 *	makes the cache stale.  It is written to a temporary file that is
 *	then renamed over the old one, so a reader never sees half a file,
 *	and it ends in a checksum of everything before it: a stale,
 *	truncated or corrupt cache is ignored (and rebuilt by the load),
 *	never trusted.
 *
 *	Layout, in the machine's own byte order (the order mark refuses a
 *	file of another):
 *	    magic (16 bytes), version (u32), order mark (u32),
 *	    header length (u64), header,
 *	    the codes of each month (columns x (rows + 1) bytes, image
 *	    layout), then its per-mille plane when it has one (as many
 *	    bytes),
 *	    checksum (u64).
 *	The header holds the hemisphere asked for, the inputs, the grid, the
 *	months' descriptions and the skipped files.  The checksum chains a
 *	64-bit hash over the sections in order.
 */

#include "archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char CACHE_MAGIC[16] = "nivora archive\n";
static const uint32_t CACHE_VERSION = 2;
static const uint32_t CACHE_ORDER_MARK = 0x01020304u;

/* Bytes before the header: magic, version, order mark, header length. */
static const size_t CACHE_PREFIX = 16 + 4 + 4 + 8;

/* The constants of the 64-bit hash (those of xxHash64). */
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

/* Appending to and reading from the header. */

static void
put_u64(std::string *out, uint64_t v)
{
    out->append((const char *) &v, 8);
}

static void
put_text(std::string *out, const std::string &text)
{
    put_u64(out, text.size());
    out->append(text);
}

/* A cursor over a header read back, failing on any overrun. */
struct Reader {
    const std::string &data;
    size_t at;
    bool ok;
};

static uint64_t
get_u64(Reader *r)
{
    uint64_t v = 0;

    if (!r->ok || r->data.size() - r->at < 8) {
	r->ok = false;
	return 0;
    }
    std::memcpy(&v, r->data.data() + r->at, 8);
    r->at += 8;
    return v;
}

static std::string
get_text(Reader *r)
{
    uint64_t size = get_u64(r);

    if (!r->ok || r->data.size() - r->at < size) {
	r->ok = false;
	return std::string();
    }
    std::string text = r->data.substr(r->at, size);
    r->at += size;
    return text;
}

/*
 * cache_folder --
 *
 *	$XDG_CACHE_HOME/nivora, or ~/.cache/nivora; empty when neither is
 *	known.
 */

static std::string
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

/*
 * cache_path --
 *
 *	The cache file of a request's inputs, named by a hash of the
 *	hemisphere asked for and the paths; empty when there is no cache
 *	folder.
 */

std::string
cache_path(const ArchiveRequest &request,
	const std::vector<ArchiveInput> &inputs)
{
    std::string folder = cache_folder();
    if (folder.empty()) {
	return folder;
    }
    uint64_t h = hash_bytes(&request.hemisphere, 1, 0);
    for (const ArchiveInput &input : inputs) {
	h = hash_bytes(input.path.data(), input.path.size() + 1 /* NUL */, h);
    }
    char name[64];
    std::snprintf(name, sizeof name, "/archive-%016llx.cache",
	    (unsigned long long) h);
    return folder + name;
}

/* The header of an archive and its inputs. */
static std::string
make_header(char hemisphere, const std::vector<ArchiveInput> &inputs,
	const Archive &archive)
{
    std::string out;

    put_u64(&out, (unsigned char) hemisphere);
    put_u64(&out, inputs.size());
    for (const ArchiveInput &input : inputs) {
	put_text(&out, input.path);
	put_u64(&out, (uint64_t) input.size);
	put_u64(&out, (uint64_t) input.mtime_ns);
    }
    put_u64(&out, (unsigned char) archive.grid->hemisphere);
    put_u64(&out, archive.months.size());
    for (const ArchiveMonth &m : archive.months) {
	put_u64(&out, (uint64_t) m.year);
	put_u64(&out, (uint64_t) m.month);
	put_text(&out, m.product);
	put_u64(&out, (uint64_t) m.generation);
	put_text(&out, m.file);
	put_u64(&out, m.fine.empty() ? 0 : 1);
    }
    put_u64(&out, archive.skipped.size());
    for (const ArchiveSkip &s : archive.skipped) {
	put_text(&out, s.file);
	put_text(&out, s.reason);
    }
    return out;
}

static std::string
make_prefix(size_t header_size)
{
    std::string out(CACHE_MAGIC, 16);

    out.append((const char *) &CACHE_VERSION, 4);
    out.append((const char *) &CACHE_ORDER_MARK, 4);
    put_u64(&out, header_size);
    return out;
}

/* Reads exactly size bytes; false on a short read or an error. */
static bool
read_exact(int fd, void *buffer, size_t size)
{
    unsigned char *p = (unsigned char *) buffer;

    while (size > 0) {
	ssize_t got = read(fd, p, size);
	if (got <= 0) {
	    if (got < 0 && errno == EINTR) {
		continue;
	    }
	    return false;
	}
	p += got;
	size -= (size_t) got;
    }
    return true;
}

/*
 * parse_header --
 *
 *	Fills the archive's grid and months (codes not yet read) and its
 *	skipped files from a header; false when the header is malformed or
 *	describes other inputs than those given.
 */

static bool
parse_header(const std::string &header, char hemisphere,
	const std::vector<ArchiveInput> &inputs, Archive *archive)
{
    Reader r = {header, 0, true};

    if (get_u64(&r) != (unsigned char) hemisphere
	    || get_u64(&r) != inputs.size()) {
	return false;
    }
    for (const ArchiveInput &input : inputs) {
	if (get_text(&r) != input.path
		|| get_u64(&r) != (uint64_t) input.size
		|| get_u64(&r) != (uint64_t) input.mtime_ns || !r.ok) {
	    return false;
	}
    }
    archive->grid = grid_of((char) get_u64(&r));
    uint64_t count = get_u64(&r);
    if (!r.ok || archive->grid == nullptr || count > header.size()) {
	return false;
    }
    archive->months.resize(count);
    for (ArchiveMonth &m : archive->months) {
	m.year = (int) get_u64(&r);
	m.month = (int) get_u64(&r);
	m.product = get_text(&r);
	m.generation = (int) get_u64(&r);
	m.file = get_text(&r);
	uint64_t has_fine = get_u64(&r);
	if (has_fine > 1) {
	    return false;
	}
	/* Marks the plane to read; its bytes follow the codes. */
	m.fine.assign(has_fine, 0);
	if (m.month < 1 || m.month > 12 || m.year < 0 || m.year > 9999) {
	    return false;
	}
    }
    count = get_u64(&r);
    if (!r.ok || count > header.size()) {
	return false;
    }
    archive->skipped.resize(count);
    for (ArchiveSkip &s : archive->skipped) {
	s.file = get_text(&r);
	s.reason = get_text(&r);
    }
    return r.ok && r.at == header.size();
}

/*
 * cache_read --
 *
 *	Fills archive from the cache file when it is whole, of these inputs
 *	and its checksum holds.  Returns false, archive untouched, otherwise.
 */

bool
cache_read(const std::string &path, char hemisphere,
	const std::vector<ArchiveInput> &inputs, Archive *archive)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
	return false;
    }
    struct stat st;
    Archive loaded;
    bool ok = fstat(fd, &st) == 0 && (size_t) st.st_size > CACHE_PREFIX + 8;
    std::string prefix(CACHE_PREFIX, '\0');
    std::string header;
    uint64_t header_size = 0;
    uint64_t h = 0;

    ok = ok && read_exact(fd, &prefix[0], CACHE_PREFIX)
	    && std::memcmp(prefix.data(), CACHE_MAGIC, 16) == 0
	    && std::memcmp(prefix.data() + 16, &CACHE_VERSION, 4) == 0
	    && std::memcmp(prefix.data() + 20, &CACHE_ORDER_MARK, 4) == 0;
    if (ok) {
	std::memcpy(&header_size, prefix.data() + 24, 8);
	ok = header_size <= (uint64_t) st.st_size - CACHE_PREFIX - 8;
    }
    if (ok) {
	header.resize(header_size);
	ok = read_exact(fd, &header[0], header_size)
		&& parse_header(header, hemisphere, inputs, &loaded);
    }
    if (ok) {
	size_t cells = (size_t) loaded.grid->columns
		* (loaded.grid->rows + 1);
	uint64_t planes = loaded.months.size();
	for (const ArchiveMonth &m : loaded.months) {
	    planes += m.fine.size();
	}
	ok = (uint64_t) st.st_size == CACHE_PREFIX + header_size
		+ (uint64_t) cells * planes + 8;
	h = hash_bytes(prefix.data(), prefix.size(), 0);
	h = hash_bytes(header.data(), header.size(), h);
	for (size_t k = 0; ok && k < loaded.months.size(); k++) {
	    std::vector<unsigned char> &codes = loaded.months[k].codes;
	    codes.resize(cells);
	    ok = read_exact(fd, codes.data(), cells);
	    h = hash_bytes(codes.data(), cells, h);
	    std::vector<signed char> &fine = loaded.months[k].fine;
	    if (ok && !fine.empty()) {
		fine.resize(cells);
		ok = read_exact(fd, fine.data(), cells);
		h = hash_bytes(fine.data(), cells, h);
	    }
	}
    }
    uint64_t stored = 0;
    ok = ok && read_exact(fd, &stored, 8) && stored == h;
    close(fd);
    if (ok) {
	*archive = std::move(loaded);
    }
    return ok;
}

/* Creates a folder and its parents; true when it exists afterwards. */
static bool
make_folders(const std::string &folder)
{
    for (size_t at = 1; at <= folder.size(); at++) {
	if (at == folder.size() || folder[at] == '/') {
	    std::string part = folder.substr(0, at);
	    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
		return false;
	    }
	}
    }
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/* Writes all of a block; false on an error. */
static bool
write_all(int fd, const void *data, size_t size)
{
    const unsigned char *p = (const unsigned char *) data;

    while (size > 0) {
	ssize_t put = write(fd, p, size);
	if (put < 0) {
	    if (errno == EINTR) {
		continue;
	    }
	    return false;
	}
	p += put;
	size -= (size_t) put;
    }
    return true;
}

/*
 * cache_write --
 *
 *	Writes the archive to its cache file through a temporary file and a
 *	rename.  A cache that cannot be written is simply not written: the
 *	next load reads the files again.
 */

void
cache_write(const std::string &path, char hemisphere,
	const std::vector<ArchiveInput> &inputs, const Archive &archive)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || !make_folders(path.substr(0, slash))) {
	return;
    }
    std::string temporary = path + ".tmp-" + std::to_string(getpid());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
	    0600);
    if (fd < 0) {
	return;
    }
    std::string header = make_header(hemisphere, inputs, archive);
    std::string prefix = make_prefix(header.size());
    uint64_t h = hash_bytes(prefix.data(), prefix.size(), 0);
    h = hash_bytes(header.data(), header.size(), h);
    bool ok = write_all(fd, prefix.data(), prefix.size())
	    && write_all(fd, header.data(), header.size());
    for (const ArchiveMonth &m : archive.months) {
	ok = ok && write_all(fd, m.codes.data(), m.codes.size());
	h = hash_bytes(m.codes.data(), m.codes.size(), h);
	if (!m.fine.empty()) {
	    ok = ok && write_all(fd, m.fine.data(), m.fine.size());
	    h = hash_bytes(m.fine.data(), m.fine.size(), h);
	}
    }
    ok = ok && write_all(fd, &h, 8);
    ok = (close(fd) == 0) && ok;
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
	unlink(temporary.c_str());
    }
}
