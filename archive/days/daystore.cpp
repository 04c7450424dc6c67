/*
 * daystore.cpp --
 *
 *	The day store (daystore.h): a cache file of daily fields, written
 *	frame after frame by the parent and read a frame at a time.
 *
 *	Layout, in the machine's own byte order (the order mark refuses a
 *	file of another):
 *	    page 0: the header, DAY_HEADER_FIELDS below, the rest zero;
 *	    from page 1: the frames, one a day in the order written, each
 *	        one zstd frame of columns x rows bytes (image layout) with
 *	        its content size and checksum, back to back;
 *	    after the last frame: the tables, the files (size, times,
 *	        inode, device, generation, path, product) then the slots
 *	        (date, file, extent, area, frame offset, frame length),
 *	        ending in a checksum of page 0 and the tables.
 *	The header is written last, after everything it describes: a file
 *	cut short has no valid header, and the writer renames it into place
 *	only when complete.  The header's every field, the tables, sizes
 *	and offsets are all checked against the file, with arithmetic that
 *	cannot wrap, before the first frame is read: the frames must lie
 *	back to back from page 1 to the tables.  A frame is decoded only
 *	into a buffer of the day's known size, and refused when its stated
 *	content size, its compressed length or the decoded length differ
 *	from the tables', or when zstd's own checksum of it fails.
 */

#include "daystore.h"
#include "fdio.h"
#include "field.h"

#include <zstd.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char DAY_MAGIC[8] = {'n', 'i', 'v', 'd', 'a', 'y', 's', '\n'};
/* 2: the files keyed by change time, inode and device; page 0 under the
 * checksum.  3: each day a zstd frame, its offset and length in the
 * slots.  4: each day's missing and ocean areas too. */
static const uint32_t DAY_VERSION = 4;
static const uint32_t DAY_ORDER_MARK = 0x01020304u;

/* The header as it lies at the start of page 0. */
struct DayHeader {
    char magic[8];
    uint32_t version;
    uint32_t order_mark;
    uint32_t hemisphere;
    int32_t columns;
    int32_t rows;
    uint32_t page;		/* the writer's page size */
    uint64_t slice_bytes;	/* columns x rows, a day decoded */
    uint64_t slices_offset;	/* of the first frame */
    uint64_t slot_count;
    uint64_t tables_offset;
    uint64_t tables_bytes;	/* the checksum included */
};

/* The dates a store may hold: 1900-01-01 to 2199-12-31. */
const int DAY_FIRST_DATE = -25567;
const int DAY_LAST_DATE = 83216;

/*
 * Bounds of a store: the slots (days) it may hold, its tables, a path
 * and a product name in them, its file.
 */
static const uint64_t DAY_MAX_SLOTS = 1u << 20;
static const uint64_t DAY_MAX_TABLES = 1u << 28;
static const uint32_t DAY_MAX_PATH = 1u << 16;
static const uint32_t DAY_MAX_PRODUCT = 256;
static const uint64_t DAY_MAX_BYTES = 1ull << 40;

/* Bytes of a file's entry in the tables, its two texts empty; of a
 * slot's. */
static const uint64_t DAY_FILE_BYTES = 5 * 8 + 4 + 2 * 4;
static const uint64_t DAY_SLOT_BYTES = 2 * 4 + 6 * 8;

/* The compression level of the frames: zstd's default, which on the
 * daily fields gives a store as small as the higher levels at about
 * half their time. */
static const int DAY_LEVEL = 3;

/* The largest total a day may carry, km^2 (more than either grid). */
static const double DAY_MAX_TOTAL = 1e9;

static size_t
page_size()
{
    long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? (size_t) page : 4096;
}

/* Dates (day numbers: calendar.h). */

bool
day_parse(const char *text, int *number)
{
    int year, month, day, used = 0;

    if (std::sscanf(text, "%4d-%2d-%2d%n", &year, &month, &day, &used) != 3
	    || used != 10 || text[used] != '\0') {
	return false;
    }
    if (!calendar_valid(year, month, day)) {
	return false;		/* 2023-02-30 and the like */
    }
    *number = day_number(year, month, day);
    return true;
}

std::string
day_text(int number)
{
    int y, m, d;
    char text[40];

    day_civil(number, &y, &m, &d);
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    return text;
}

/*
 * The tables' bytes: appended on writing, taken in order on reading,
 * each take checked against what is left.
 */

static void
put_bytes(std::vector<unsigned char> *out, const void *p, size_t n)
{
    const unsigned char *b = (const unsigned char *) p;
    out->insert(out->end(), b, b + n);
}

template <typename T> static void
put_value(std::vector<unsigned char> *out, T v)
{
    put_bytes(out, &v, sizeof v);
}

static void
put_text(std::vector<unsigned char> *out, const std::string &s)
{
    put_value<uint32_t>(out, (uint32_t) s.size());
    put_bytes(out, s.data(), s.size());
}

struct Reader {
    const unsigned char *p;
    size_t left;
    bool ok;
};

static void
take_bytes(Reader *r, void *out, size_t n)
{
    if (!r->ok || r->left < n) {
	r->ok = false;
	std::memset(out, 0, n);
	return;
    }
    std::memcpy(out, r->p, n);
    r->p += n;
    r->left -= n;
}

template <typename T> static T
take_value(Reader *r)
{
    T v;
    take_bytes(r, &v, sizeof v);
    return v;
}

static std::string
take_text(Reader *r, uint32_t most)
{
    uint32_t n = take_value<uint32_t>(r);
    if (!r->ok || r->left < n || n > most) {
	r->ok = false;
	return std::string();
    }
    std::string s((const char *) r->p, n);
    r->p += n;
    r->left -= n;
    return s;
}

/* A 64-bit FNV-1a hash of page 0 and the tables. */
static const uint64_t HASH_START = 0xcbf29ce484222325ULL;

static uint64_t
tables_hash(const unsigned char *p, size_t n, uint64_t h = HASH_START)
{
    for (size_t i = 0; i < n; i++) {
	h = (h ^ p[i]) * 0x100000001b3ULL;
    }
    return h;
}

/*
 * unnamed_store --
 *
 *	An unnamed file for a store in the temporary folder: no name, so
 *	nothing can be planted at it or opened by another, and it goes with
 *	its last descriptor.
 */

static int
unnamed_store()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string folder = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    int fd = open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd < 0 && folder != "/tmp") {
	fd = open("/tmp", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    }
    return fd;
}

/*
 * day_writer_begin --
 *
 *	Starts a store named name in the folder of descriptor dir (or an
 *	unnamed one when dir is negative) for a grid of columns x rows:
 *	creates its temporary file, its first page left for the header.
 *	Returns false when the file cannot be made.
 */

bool
day_writer_begin(DayWriter *writer, int dir, const std::string &name,
	char hemisphere, int columns, int rows)
{
    size_t page = page_size();
    size_t cells = (size_t) columns * rows;

    *writer = DayWriter();
    writer->path = name;
    writer->hemisphere = hemisphere;
    writer->columns = columns;
    writer->rows = rows;
    writer->slice_bytes = cells;
    writer->offset = page;
    writer->frame.resize(ZSTD_compressBound(cells));
    ZSTD_CCtx *context = ZSTD_createCCtx();
    writer->context = context;
    if (context == nullptr
	    || ZSTD_isError(ZSTD_CCtx_setParameter(context,
		    ZSTD_c_compressionLevel, DAY_LEVEL))
	    || ZSTD_isError(ZSTD_CCtx_setParameter(context,
		    ZSTD_c_checksumFlag, 1))
	    || ZSTD_isError(ZSTD_CCtx_setParameter(context,
		    ZSTD_c_contentSizeFlag, 1))) {
	day_writer_abandon(writer);
	return false;
    }
    if (dir >= 0) {
	writer->dir = fcntl(dir, F_DUPFD_CLOEXEC, 0);
	if (writer->dir < 0) {
	    return false;
	}
	writer->fd = fd_create_temporary(writer->dir,
		"tmp-days-" + std::to_string((long) getpid()) + "-", 0600,
		&writer->temporary);
    } else {
	writer->fd = unnamed_store();
    }
    if (writer->fd < 0) {
	day_writer_abandon(writer);
	return false;
    }
    if (lseek(writer->fd, (off_t) page, SEEK_SET) != (off_t) page) {
	day_writer_abandon(writer);
	return false;
    }
    return true;
}

/* The same in the folder of a path, under its last name. */
bool
day_writer_begin(DayWriter *writer, const std::string &path, char hemisphere,
	int columns, int rows)
{
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "."
	    : slash == 0 ? "/" : path.substr(0, slash);
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
	*writer = DayWriter();
	return false;
    }
    bool ok = day_writer_begin(writer, dir, path.substr(slash + 1),
	    hemisphere, columns, rows);
    close(dir);
    return ok;
}

/* Adds an input file to the store; returns its index. */
int
day_writer_file(DayWriter *writer, const DayFile &file)
{
    writer->files.push_back(file);
    return (int) writer->files.size() - 1;
}

/*
 * day_writer_put --
 *
 *	Appends one day of the given file: its codes (columns x rows bytes,
 *	image layout) as one frame, and its totals.  Returns false once a
 *	write failed.
 */

bool
day_writer_put(DayWriter *writer, int file, int date,
	const unsigned char *codes, double extent, double area,
	double missing, double ocean)
{
    if (writer->failed || file < 0 || file >= (int) writer->files.size()
	    || writer->context == nullptr) {
	writer->failed = true;
	return false;
    }
    size_t length = ZSTD_compress2((ZSTD_CCtx *) writer->context,
	    writer->frame.data(), writer->frame.size(), codes,
	    writer->slice_bytes);
    if (ZSTD_isError(length)) {
	errno = EINVAL;
	writer->failed = true;
	return false;
    }
    if (!fd_write_all(writer->fd, writer->frame.data(), length)) {
	writer->failed = true;
	return false;
    }
    DaySlot slot = {date, file, extent, area, missing, ocean, writer->offset,
	length};
    writer->slots.push_back(slot);
    writer->offset += length;
    return true;
}

/*
 * day_writer_copy --
 *
 *	Carries an unchanged input file over from an old store of the same
 *	grid: its entry and every day it gave, slices and totals.  Returns
 *	false when the grids differ or a write failed.
 */

bool
day_writer_copy(DayWriter *writer, const DayStore &old, int old_file)
{
    if (old.columns != writer->columns || old.rows != writer->rows
	    || old_file < 0 || old_file >= (int) old.files.size()) {
	return false;
    }
    int file = day_writer_file(writer, old.files[old_file]);
    std::vector<unsigned char> codes(old.slice_bytes);
    for (size_t s = 0; s < old.slots.size(); s++) {
	const DaySlot &slot = old.slots[s];
	if (slot.file == old_file
		&& (!day_store_decode(old, (int) s, codes.data())
		    || !day_writer_put(writer, file, slot.date, codes.data(),
			    slot.extent, slot.area, slot.missing,
			    slot.ocean))) {
	    return false;
	}
    }
    return true;
}

/*
 * day_writer_finish --
 *
 *	Writes the tables and the header, flushes the file to disk and
 *	renames it into place.  On failure sets reason, removes the
 *	temporary file and returns false.  With fd, the store stays open
 *	there for reading.
 */

bool
day_writer_finish(DayWriter *writer, std::string *reason, int *fd)
{
    size_t page = page_size();
    std::vector<unsigned char> tables;

    put_value<uint64_t>(&tables, writer->files.size());
    for (const DayFile &f : writer->files) {
	put_value<int64_t>(&tables, f.size);
	put_value<int64_t>(&tables, f.mtime_ns);
	put_value<int64_t>(&tables, f.ctime_ns);
	put_value<uint64_t>(&tables, f.inode);
	put_value<uint64_t>(&tables, f.device);
	put_value<int32_t>(&tables, f.generation);
	put_text(&tables, f.path);
	put_text(&tables, f.product);
    }
    for (const DaySlot &s : writer->slots) {
	put_value<int32_t>(&tables, s.date);
	put_value<int32_t>(&tables, s.file);
	put_value<double>(&tables, s.extent);
	put_value<double>(&tables, s.area);
	put_value<double>(&tables, s.missing);
	put_value<double>(&tables, s.ocean);
	put_value<uint64_t>(&tables, s.offset);
	put_value<uint64_t>(&tables, s.length);
    }

    DayHeader header;
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.magic, DAY_MAGIC, sizeof DAY_MAGIC);
    header.version = DAY_VERSION;
    header.order_mark = DAY_ORDER_MARK;
    header.hemisphere = (unsigned char) writer->hemisphere;
    header.columns = writer->columns;
    header.rows = writer->rows;
    header.page = (uint32_t) page;
    header.slice_bytes = writer->slice_bytes;
    header.slices_offset = page;
    header.slot_count = writer->slots.size();
    header.tables_offset = writer->offset;
    header.tables_bytes = tables.size() + 8;

    std::vector<unsigned char> first(page, 0);
    std::memcpy(first.data(), &header, sizeof header);
    put_value<uint64_t>(&tables, tables_hash(tables.data(), tables.size(),
	    tables_hash(first.data(), first.size())));
    errno = 0;
    bool ok = !writer->failed
	    && writer->slots.size() <= DAY_MAX_SLOTS
	    && tables.size() <= DAY_MAX_TABLES
	    && fd_write_all(writer->fd, tables.data(), tables.size())
	    && lseek(writer->fd, 0, SEEK_SET) == 0
	    && fd_write_all(writer->fd, first.data(), first.size())
	    && fsync(writer->fd) == 0;
    int error = errno ? errno : EIO;
    if (ok && writer->dir >= 0 && renameat(writer->dir,
	    writer->temporary.c_str(), writer->dir, writer->path.c_str()) != 0) {
	error = errno;
	ok = false;
    }
    if (!ok) {
	*reason = writer->path + ": cannot write the day store: "
		+ std::strerror(error);
	if (!writer->keep_on_failure) {
	    day_writer_abandon(writer);
	}
	return false;
    }
    writer->temporary.clear();
    if (fd != nullptr) {
	*fd = writer->fd;
	writer->fd = -1;
    }
    day_writer_abandon(writer);
    return true;
}

/* Gives up a store being written and removes its temporary file. */
void
day_writer_abandon(DayWriter *writer)
{
    ZSTD_freeCCtx((ZSTD_CCtx *) writer->context);
    writer->context = nullptr;
    if (writer->fd >= 0) {
	close(writer->fd);
	writer->fd = -1;
    }
    if (writer->dir >= 0) {
	if (!writer->temporary.empty()) {
	    unlinkat(writer->dir, writer->temporary.c_str(), 0);
	}
	close(writer->dir);
	writer->dir = -1;
    }
    writer->temporary.clear();
}

/*
 * build_days --
 *
 *	Fills store->days: one slot a date, sorted, the winner of each date
 *	by generation, then by the later file.
 */

static void
build_days(DayStore *store)
{
    std::vector<int> &days = store->days;

    days.resize(store->slots.size());
    for (size_t s = 0; s < days.size(); s++) {
	days[s] = (int) s;
    }
    auto better = [store](int a, int b) {
	const DaySlot &x = store->slots[a], &y = store->slots[b];
	if (x.date != y.date) {
	    return x.date < y.date;
	}
	int gx = store->files[x.file].generation;
	int gy = store->files[y.file].generation;
	if (gx != gy) {
	    return gx > gy;
	}
	return x.file > y.file;
    };
    std::stable_sort(days.begin(), days.end(), better);
    days.erase(std::unique(days.begin(), days.end(), [store](int a, int b) {
	return store->slots[a].date == store->slots[b].date;
    }), days.end());
}

static bool
refuse_store(DayStore *store, const std::string &path, std::string *reason,
	const char *why)
{
    *reason = path + ": " + why;
    day_store_close(store);
    return false;
}

/* Opens a store's file as the cache opens its entries. */
static const int STORE_OPEN_FLAGS = O_RDONLY | O_NOFOLLOW | O_NONBLOCK
	| O_CLOEXEC | O_NOCTTY;

bool
day_store_open(const std::string &path, DayStore *store, std::string *reason)
{
    day_store_close(store);
    int fd = open(path.c_str(), STORE_OPEN_FLAGS);
    if (fd < 0) {
	return refuse_store(store, path, reason, std::strerror(errno));
    }
    return day_store_map(fd, path, store, reason);
}

bool
day_store_open_at(int dir, const std::string &name, DayStore *store,
	std::string *reason)
{
    day_store_close(store);
    int fd = openat(dir, name.c_str(), STORE_OPEN_FLAGS);
    if (fd < 0) {
	return refuse_store(store, name, reason, std::strerror(errno));
    }
    return day_store_map(fd, name, store, reason);
}

/*
 * header_sound --
 *
 *	Whether every field of a store's header is of this machine and
 *	program and fits a file of size bytes: the products and sums are
 *	formed only once their factors are known to be bounded, so none can
 *	wrap.
 */

static bool
header_sound(const DayHeader &h, size_t size, size_t page)
{
    if ((h.hemisphere != 'N' && h.hemisphere != 'S')
	    || h.columns <= 0 || h.rows <= 0 || h.columns > 4096
	    || h.rows > 4096 || h.page != page) {
	return false;
    }
    uint64_t cells = (uint64_t) h.columns * (uint64_t) h.rows;
    if (h.slice_bytes != cells || h.slices_offset != page
	    || h.slot_count > DAY_MAX_SLOTS || size < page) {
	return false;
    }
    return h.tables_offset >= page && h.tables_offset <= size
	    && h.tables_bytes == size - h.tables_offset
	    && h.tables_bytes >= 16 && h.tables_bytes <= DAY_MAX_TABLES
	    && h.slot_count <= h.tables_bytes / DAY_SLOT_BYTES;
}

/* Whether a day's total is one a store may hold: none, or a sane area. */
static bool
total_sound(double v)
{
    return std::isnan(v) || (v >= 0 && v <= DAY_MAX_TOTAL);
}

/*
 * day_store_map --
 *
 *	Maps the store open at fd read-only (the store owns fd from now on)
 *	and reads its tables.  Returns false, with a reason naming label,
 *	when it is not a regular file of the user's own of a store's size,
 *	of another version or byte order, cut short or inconsistent in any
 *	field; the store is then closed.
 */

bool
day_store_map(int fd, const std::string &label, DayStore *store,
	std::string *reason)
{
    struct stat st;
    DayHeader header;
    size_t page = page_size();

    day_store_close(store);
    store->fd = fd;
    if (fstat(fd, &st) != 0) {
	return refuse_store(store, label, reason, std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
	return refuse_store(store, label, reason,
		"not a day store (not a regular file of the user's own)");
    }
    if (st.st_size < (off_t) page || (uint64_t) st.st_size > DAY_MAX_BYTES
	    || (uint64_t) st.st_size > SIZE_MAX) {
	return refuse_store(store, label, reason, "not a day store");
    }
    size_t size = (size_t) st.st_size;
    void *base = mmap(nullptr, size, PROT_READ, MAP_SHARED, store->fd, 0);
    if (base == MAP_FAILED) {
	return refuse_store(store, label, reason, std::strerror(errno));
    }
    store->base = (const unsigned char *) base;
    store->mapped = size;
    std::memcpy(&header, store->base, sizeof header);
    if (std::memcmp(header.magic, DAY_MAGIC, sizeof DAY_MAGIC) != 0) {
	return refuse_store(store, label, reason, "not a day store");
    }
    if (header.version != DAY_VERSION || header.order_mark != DAY_ORDER_MARK) {
	return refuse_store(store, label, reason,
		"a day store of another version or byte order");
    }
    if (!header_sound(header, size, page)) {
	return refuse_store(store, label, reason,
		"day store cut short or damaged");
    }
    const unsigned char *tables = store->base + header.tables_offset;
    size_t hashed = header.tables_bytes - 8;
    uint64_t stored;
    std::memcpy(&stored, tables + hashed, 8);
    if (stored != tables_hash(tables, hashed,
	    tables_hash(store->base, page))) {
	return refuse_store(store, label, reason, "day store damaged");
    }

    Reader r = {tables, hashed, true};
    uint64_t nfiles = take_value<uint64_t>(&r);
    if (nfiles > hashed / DAY_FILE_BYTES) {
	return refuse_store(store, label, reason, "day store damaged");
    }
    store->files.resize(nfiles);
    for (DayFile &f : store->files) {
	f.size = take_value<int64_t>(&r);
	f.mtime_ns = take_value<int64_t>(&r);
	f.ctime_ns = take_value<int64_t>(&r);
	f.inode = take_value<uint64_t>(&r);
	f.device = take_value<uint64_t>(&r);
	f.generation = take_value<int32_t>(&r);
	f.path = take_text(&r, DAY_MAX_PATH);
	f.product = take_text(&r, DAY_MAX_PRODUCT);
	if (f.path.empty()) {
	    r.ok = false;
	}
    }
    /* The frames lie back to back from the first page to the tables,
     * each no longer than zstd's bound for a day: every offset and
     * length is then inside the file, checked by differences that
     * cannot wrap. */
    uint64_t at = header.slices_offset;
    uint64_t longest = ZSTD_compressBound(header.slice_bytes);
    store->slots.resize(header.slot_count);
    for (DaySlot &s : store->slots) {
	s.date = take_value<int32_t>(&r);
	s.file = take_value<int32_t>(&r);
	s.extent = take_value<double>(&r);
	s.area = take_value<double>(&r);
	s.missing = take_value<double>(&r);
	s.ocean = take_value<double>(&r);
	s.offset = take_value<uint64_t>(&r);
	s.length = take_value<uint64_t>(&r);
	if (s.file < 0 || (uint64_t) s.file >= nfiles
		|| s.date < DAY_FIRST_DATE || s.date > DAY_LAST_DATE
		|| !total_sound(s.extent) || !total_sound(s.area)
		|| !total_sound(s.missing) || !total_sound(s.ocean)
		|| s.offset != at || s.length == 0 || s.length > longest
		|| s.length > header.tables_offset - at) {
	    r.ok = false;
	    break;
	}
	at += s.length;
    }
    if (!r.ok || r.left != 0 || at != header.tables_offset) {
	return refuse_store(store, label, reason, "day store damaged");
    }
    store->hemisphere = (char) header.hemisphere;
    store->columns = header.columns;
    store->rows = header.rows;
    store->slice_bytes = header.slice_bytes;
    store->slices_offset = header.slices_offset;
    build_days(store);
    store->files_by_path.resize(nfiles);
    for (size_t f = 0; f < nfiles; f++) {
	store->files_by_path[f] = (int) f;
    }
    std::sort(store->files_by_path.begin(), store->files_by_path.end(),
	    [store](int a, int b) {
		return store->files[a].path < store->files[b].path;
	    });
    return true;
}

/* Unmaps and closes a store; a closed store may be closed again. */
void
day_store_close(DayStore *store)
{
    if (store->base != nullptr) {
	munmap((void *) store->base, store->mapped);
    }
    if (store->fd >= 0) {
	close(store->fd);
    }
    *store = DayStore();
}

/*
 * day_store_decode --
 *
 *	Decompresses a slot's frame into out, slice_bytes long (columns x
 *	rows, image layout).  The frame is read with pread, not through the
 *	mapping, so that a pass over every day leaves nothing resident; it
 *	must state the day's size as its content size, be exactly its
 *	length in the tables, decode to exactly that size and pass zstd's
 *	checksum.  Otherwise out is all missing and false is returned.
 *	Each thread keeps its own context and frame buffer.
 */

bool
day_store_decode(const DayStore &store, int slot, unsigned char *out)
{
    /* Freed when its thread ends. */
    struct Context {
	ZSTD_DCtx *p = nullptr;
	~Context() { ZSTD_freeDCtx(p); }
    };
    thread_local Context held;
    thread_local std::vector<unsigned char> frame;

    if (slot < 0 || (size_t) slot >= store.slots.size()) {
	std::memset(out, CODE_MISSING, store.slice_bytes);
	return false;
    }
    const DaySlot &s = store.slots[slot];
    if (held.p == nullptr) {
	held.p = ZSTD_createDCtx();
    }
    ZSTD_DCtx *context = held.p;
    frame.resize(s.length);
    bool ok = context != nullptr
	    && pread(store.fd, frame.data(), s.length, (off_t) s.offset)
		== (ssize_t) s.length
	    && ZSTD_getFrameContentSize(frame.data(), s.length)
		== (unsigned long long) store.slice_bytes
	    && ZSTD_findFrameCompressedSize(frame.data(), s.length)
		== s.length;
    if (ok) {
	size_t got = ZSTD_decompressDCtx(context, out, store.slice_bytes,
		frame.data(), s.length);
	ok = !ZSTD_isError(got) && got == store.slice_bytes;
    }
    if (!ok) {
	std::memset(out, CODE_MISSING, store.slice_bytes);
    }
    return ok;
}

/* The codes of a slot (columns x rows bytes, image layout), in the
 * store's own buffer; a damaged day reads as missing. */
const unsigned char *
day_store_codes(const DayStore &store, int slot)
{
    if (store.decoded_slot != slot
	    || store.decoded.size() != store.slice_bytes) {
	store.decoded.resize(store.slice_bytes);
	bool ok = day_store_decode(store, slot, store.decoded.data());
	store.decoded_slot = ok ? slot : -1;
	store.damaged |= !ok;
    }
    return store.decoded.data();
}

/* Lets go of the buffer of a slot decoded by day_store_codes: for a pass
 * over days no longer shown. */
void
day_store_release(const DayStore &store, int slot)
{
    if (store.decoded_slot == slot) {
	store.decoded_slot = -1;
    }
}

void
day_store_unlink(const DayStore &store, int dir, const std::string &name)
{
    struct stat mine, named;
    if (dir >= 0 && store.fd >= 0 && fstat(store.fd, &mine) == 0
	    && fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
	    && mine.st_ino == named.st_ino && mine.st_dev == named.st_dev) {
	unlinkat(dir, name.c_str(), 0);
    }
}

/* The slot shown for a date, or -1 when the date is not held. */
int
day_store_find(const DayStore &store, int date)
{
    auto at = std::lower_bound(store.days.begin(), store.days.end(), date,
	    [&store](int slot, int d) { return store.slots[slot].date < d; });
    if (at == store.days.end() || store.slots[*at].date != date) {
	return -1;
    }
    return *at;
}

/* Whether two keys of a file are of the file as it was, unchanged. */
bool
day_file_same(const DayFile &a, const DayFile &b)
{
    return a.path == b.path && a.size == b.size && a.mtime_ns == b.mtime_ns
	    && a.ctime_ns == b.ctime_ns && a.inode == b.inode
	    && a.device == b.device;
}

/* The entry of an input file unchanged since the store was written, or
 * -1. */
int
day_store_find_file(const DayStore &store, const DayFile &key)
{
    auto at = std::lower_bound(store.files_by_path.begin(),
	    store.files_by_path.end(), key.path,
	    [&store](int f, const std::string &p) {
		return store.files[f].path < p;
	    });
    for (; at != store.files_by_path.end()
	    && store.files[*at].path == key.path; ++at) {
	if (day_file_same(store.files[*at], key)) {
	    return *at;
	}
    }
    return -1;
}
