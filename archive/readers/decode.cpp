/*
 * decode.cpp --
 *
 *	One input file decoded: read whole (a regular file only, opened
 *	without blocking), tried by the field readers in turn (readers.h),
 *	and, when none claims it, by the surface-type mask reader for each
 *	grid; and the serialised form of the outcome that the decoding
 *	worker sends to the archive and the cache keeps.
 *
 *	The form, in the machine's own byte order (worker and archive are
 *	one build on one machine; the cache refuses another order by its
 *	order mark): integers of fixed width, texts and byte blocks as a
 *	64-bit length and the bytes.  parse_decoded checks each length
 *	against what is left of the block before it takes anything, so a
 *	damaged or hostile block costs no more than its own size.
 */

#include "decode.h"
#include "readers.h"
#include "calendar.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

const size_t DECODE_MAX_FILE_BYTES = 64u << 20;

/*
 * A file of several fields (a yearly or all-months aggregate) may be
 * larger: up to this it is read by the NetCDF library from its path,
 * never whole.
 */
static const unsigned long long MAX_SEVERAL_FILE_BYTES = 2ull << 30;

/* The largest record: MAX_FILE_MONTHS fields of the north grid. */
static_assert(DECODED_MAX_BYTES
	>= (size_t) MAX_FILE_MONTHS * (2 * 304 * 448 + 256),
	"a record of the most months a file may hold fits");

/* Blocks smaller than this are left to fault in as they are filled. */
static const size_t POPULATE_MIN_BYTES = 64u << 10;

/* Texts longer than this are refused by the parser (reasons, names). */
static const uint64_t MAX_TEXT_BYTES = 1u << 16;

/* Oldest and newest year a field may claim. */
static const int FIRST_YEAR = 1850;
static const int LAST_YEAR = 2200;

/* The grids in the order of Decoded::masks. */
static const GridSpec *const mask_grids[2] = {&grid_north, &grid_south};

/*
 * kind_of_file --
 *
 *	A word for what a path that is not a regular file is.
 */

static const char *
kind_of_file(mode_t mode)
{
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

bool
read_input_file(const std::string &path, std::vector<unsigned char> *bytes,
	std::string *reason)
{
    /* O_NONBLOCK: a FIFO put in the file's place does not stall the open. */
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st;

    if (fd < 0) {
	*reason = path + ": cannot be read: " + std::strerror(errno);
	return false;
    }
    bool ok = fstat(fd, &st) == 0;
    if (!ok) {
	*reason = path + ": cannot be read: " + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
	*reason = path + ": not a regular file (" + kind_of_file(st.st_mode)
		+ ")";
	ok = false;
    } else if ((unsigned long long) st.st_size > DECODE_MAX_FILE_BYTES) {
	*reason = path + ": " + std::to_string((long long) st.st_size)
		+ " bytes, larger than any monthly file";
	ok = false;
    }
    size_t size = ok ? (size_t) st.st_size : 0;
    if (ok) {
	/* Capacity is kept from file to file; no zeroing is needed. */
	if (bytes->capacity() < size) {
	    bytes->reserve(size);
	}
	bytes->resize(size);
    }
    size_t got = 0;
    while (ok && got < size) {
	ssize_t n = read(fd, bytes->data() + got, size - got);
	if (n < 0 && errno == EINTR) {
	    continue;
	}
	if (n <= 0) {
	    *reason = path + ": cannot be read: "
		    + (n < 0 ? std::strerror(errno) : "shorter than its size");
	    ok = false;
	}
	got += n > 0 ? (size_t) n : 0;
    }
    close(fd);
    return ok;
}

void
decode_bytes(const std::string &path, const unsigned char *data, size_t size,
	Decoded *out)
{
    Source src = {path.c_str(), data, size};

    *out = Decoded();
    out->outcome = DECODED;
    for (int k = 0; k < FIELD_READER_COUNT && out->answer == 0; k++) {
	out->answer = FIELD_READERS[k].read(src, &out->field, &out->further,
		&out->reason);
    }
    if (out->answer < 0 && out->reason.empty()) {
	out->reason = path + ": refused";
    }
    if (out->answer != 0) {
	return;
    }
    out->reason.clear();
    for (int k = 0; k < 2; k++) {
	DecodedMask &m = out->masks[k];
	m.answer = read_surface_mask(src, mask_grids[k]->hemisphere, &m.mask,
		&m.reason);
	if (m.answer < 0 && m.reason.empty()) {
	    m.reason = path + ": refused";
	}
    }
    if (out->masks[0].answer == 0 && out->masks[1].answer == 0) {
	read_region_sets(src, &out->regions);
    }
}

/*
 * decode_several_file --
 *
 *	A regular file too large to be read whole, decoded from its path
 *	when it is a NetCDF file of several fields (or one the NetCDF
 *	reader refuses).  False, *out untouched, for anything else.
 */

static bool
decode_several_file(const std::string &path, Decoded *out)
{
    struct stat st;

    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)
	    || (unsigned long long) st.st_size <= DECODE_MAX_FILE_BYTES
	    || (unsigned long long) st.st_size > MAX_SEVERAL_FILE_BYTES) {
	return false;
    }
    Source src = {path.c_str(), nullptr, 0};
    Decoded d;
    d.outcome = DECODED;
    d.answer = read_netcdf_fields(src, &d.field, &d.further, &d.reason);
    if (d.answer < 0 && d.reason.empty()) {
	d.reason = path + ": refused";
    }
    if (d.answer < 0 || (d.answer > 0 && !d.further.empty())) {
	*out = std::move(d);
	return true;
    }
    return false;
}

std::string
decode_check_request(const std::string &path)
{
    return "\x01" "C" + path;
}

/*
 * decode_check --
 *
 *	A file decoded as a data file is, every reader's checks made, and
 *	only its verdict kept (KIND_CHECK): the reply of a check carries no
 *	field, so that nothing but a few bytes cross the worker's socket.
 *	The record is put through its serialised form here, so that what
 *	the parser would refuse of a data file's record (a code, a date or
 *	a size out of its range) refuses the file as it would in a load.
 */

static void
decode_check(const std::string &path, std::vector<unsigned char> *bytes,
	Decoded *out)
{
    Decoded d;
    if (path.empty() || path[0] == '\x01') {
	d.reason = "a request of no known kind";
    } else {
	decode_file(path, bytes, &d, false);
	std::string block;
	encode_decoded(d, &block);
	if (!parse_decoded((const unsigned char *) block.data(), block.size(),
		&d)) {
	    d = Decoded();
	    d.reason = path + ": " WORKER_MALFORMED;
	}
    }
    *out = Decoded();
    out->kind = KIND_CHECK;
    out->outcome = d.outcome;
    if (d.outcome != DECODED) {
	out->reason = d.reason.empty() ? path + ": could not be decoded"
		: d.reason;
    } else if (d.answer < 0) {
	out->reason = d.reason;
    } else if (d.answer == 0 && d.masks[0].answer <= 0
	    && d.masks[1].answer <= 0) {
	out->reason = path + ": no reader knows it (an error page?)";
    }
}

/* The hemisphere totals of the months of a record, where they are final. */
void
decode_totals(Decoded *d)
{
    if (d->outcome != DECODED || d->answer <= 0 || d->field.day > 0
	    || d->field.needs_surface) {
	return;
    }
    field_totals(&d->field);
    for (Field &next : d->further) {
	field_totals(&next);
    }
}

void
decode_file(const std::string &path, std::vector<unsigned char> *bytes,
	Decoded *out, bool totals)
{
    std::string reason;

    if (path.size() > 1 && path[0] == '\x01' && path[1] == 'C') {
	decode_check(path.substr(2), bytes, out);
	return;
    }
    if (!path.empty() && path[0] == '\x01') {
	decode_other(path, bytes, out);
	return;
    }
    if (!read_input_file(path, bytes, &reason)) {
	if (decode_several_file(path, out)) {
	    bytes->clear();	/* none of this file's bytes were read */
	    if (totals) {
		decode_totals(out);
	    }
	    return;
	}
	*out = Decoded();
	out->outcome = DECODE_FAILED;
	out->reason = reason;
	return;
    }
    decode_bytes(path, bytes->data(), bytes->size(), out);
    if (totals) {
	decode_totals(out);
    }
}

/* Writing the form. */

static void
put_int(std::string *out, int64_t v)
{
    out->append((const char *) &v, 8);
}

static void
put_block(std::string *out, const void *data, size_t size)
{
    put_int(out, (int64_t) size);
    out->append((const char *) data, size);
}

static void
put_text(std::string *out, const std::string &text)
{
    put_block(out, text.data(), text.size());
}

/* A cursor over a block being parsed; any overrun or bad value fails it. */
struct Cursor {
    const unsigned char *at;
    size_t left;
    bool ok;
};

static int64_t
get_int(Cursor *c)
{
    int64_t v = 0;

    if (!c->ok || c->left < 8) {
	c->ok = false;
	return 0;
    }
    std::memcpy(&v, c->at, 8);
    c->at += 8;
    c->left -= 8;
    return v;
}

/* A double, as written (the machine's own). */
static double
get_double(Cursor *c)
{
    int64_t bits = get_int(c);
    double v;

    std::memcpy(&v, &bits, 8);
    return v;
}

/* An int in [low, high]; outside it fails the cursor. */
static int
get_ranged(Cursor *c, int64_t low, int64_t high)
{
    int64_t v = get_int(c);

    if (v < low || v > high) {
	c->ok = false;
	return 0;
    }
    return (int) v;
}

/*
 * populate --
 *
 *	Asks the kernel for the pages of a fresh block in one call, before
 *	the block is filled: a field's block is new memory, and faulting its
 *	pages in one at a time as the copy reaches them costs more than the
 *	copy.  Only whole pages inside the block; an older kernel, which
 *	refuses the request (or headers without it), faults them in as
 *	before.
 */

static void
populate(unsigned char *data, size_t size)
{
    static const uintptr_t page = (uintptr_t) sysconf(_SC_PAGESIZE);
    uintptr_t from = ((uintptr_t) data + page - 1) & ~(page - 1);
    uintptr_t to = ((uintptr_t) data + size) & ~(page - 1);

#ifdef MADV_POPULATE_WRITE
    if (size >= POPULATE_MIN_BYTES && to > from) {
	madvise((void *) from, to - from, MADV_POPULATE_WRITE);
    }
#else
    (void) from;
    (void) to;
#endif
}

/*
 * A block of at most limit bytes (checked before anything is copied),
 * held in a vector with room for spare bytes more.
 */
static void
get_block(Cursor *c, uint64_t limit, std::vector<unsigned char> *out,
	size_t spare = 0)
{
    uint64_t size = (uint64_t) get_int(c);

    if (!c->ok || size > limit || size > c->left) {
	c->ok = false;
	return;
    }
    out->reserve(size + spare);
    populate(out->data(), size);
    out->assign(c->at, c->at + size);
    c->at += size;
    c->left -= size;
}

static std::string
get_text(Cursor *c)
{
    uint64_t size = (uint64_t) get_int(c);

    if (!c->ok || size > MAX_TEXT_BYTES || size > c->left) {
	c->ok = false;
	return std::string();
    }
    std::string text((const char *) c->at, size);
    c->at += size;
    c->left -= size;
    return text;
}

/*
 * encode_field, parse_field --
 *
 *	The one place a decoded Field is written and read back: a member
 *	added to Field is added here, to both.  parse_field accepts only a
 *	field that a reader could have made: a grid, a month, a day of that
 *	month or none, one code per cell, each a percent or a class.
 */

static void
encode_field(const Field &f, std::string *out)
{
    put_int(out, (unsigned char) f.hemisphere);
    put_int(out, f.year);
    put_int(out, f.month);
    put_int(out, f.day);
    put_text(out, f.product);
    put_int(out, f.generation);
    put_int(out, f.needs_surface ? 1 : 0);
    put_text(out, f.sensor);
    put_block(out, f.codes.data(), f.codes.size());
    put_block(out, f.fine.data(), f.fine.size());
    put_int(out, f.totaled ? 1 : 0);
    if (f.totaled) {
	for (double v : {f.totals.extent, f.totals.area, f.totals.missing,
		f.totals.ocean}) {
	    out->append((const char *) &v, 8);
	}
	put_int(out, f.totals.incomplete ? 1 : 0);
    }
}

/* Sixteen bytes at a time, as the compiler's vector extension has them. */
typedef unsigned char Bytes16 __attribute__((vector_size(16)));

/*
 * codes_valid, mask_valid --
 *
 *	Whether every byte is a code (a percent or a class), or a mask's
 *	value (0, land, coast, lake).  Sixteen bytes a step: every code of
 *	a cached archive passes here on each open.
 */

static bool
codes_valid(const unsigned char *p, size_t n)
{
    Bytes16 bad = {}, low = {}, high = {};
    size_t k = 0;

    low += (unsigned char) CODE_MAX_PERCENT;
    high += (unsigned char) CODE_POLE;
    for (; k + 16 <= n; k += 16) {
	Bytes16 v;
	std::memcpy(&v, p + k, 16);
	bad |= (Bytes16) ((v > low) & (v < high));
    }
    uint64_t lanes[2];
    std::memcpy(lanes, &bad, 16);
    bool ok = (lanes[0] | lanes[1]) == 0;
    for (; k < n; k++) {
	ok = ok && (p[k] <= CODE_MAX_PERCENT || p[k] >= CODE_POLE);
    }
    return ok;
}

static bool
mask_valid(const unsigned char *p, size_t n)
{
    for (size_t k = 0; k < n; k++) {
	if (p[k] != 0 && p[k] != CODE_LAND && p[k] != CODE_COAST
		&& p[k] != CODE_LAKE) {
	    return false;
	}
    }
    return true;
}

/* A field's date as a count of days (for their order). */
static long
date_number(const Field &f)
{
    return day_number(f.year, f.month, f.day);
}

static void
parse_field(Cursor *c, Field *f)
{
    const GridSpec *grid = grid_of((char) get_ranged(c, 'N', 'S'));

    c->ok = c->ok && grid != nullptr;
    f->hemisphere = c->ok ? grid->hemisphere : 0;
    f->year = get_ranged(c, FIRST_YEAR, LAST_YEAR);
    f->month = get_ranged(c, 1, 12);
    f->day = get_ranged(c, 0, 31);
    c->ok = c->ok && (f->day == 0
	    || f->day <= calendar_month_days(f->year, f->month));
    f->product = get_text(c);
    f->generation = get_ranged(c, INT32_MIN, INT32_MAX);
    f->needs_surface = get_ranged(c, 0, 1) != 0;
    f->sensor = get_text(c);
    size_t cells = c->ok ? (size_t) grid->columns * grid->rows : 0;
    /*
     * With room for one row more: the store turns the codes into the
     * image layout (one row longer) in place, which then needs neither
     * a second block nor a second copy of the field.
     */
    size_t row = c->ok ? (size_t) grid->columns : 0;
    get_block(c, cells, &f->codes, row);
    std::vector<unsigned char> fine;
    get_block(c, cells, &fine);
    c->ok = c->ok && f->codes.size() == cells && !f->product.empty()
	    && codes_valid(f->codes.data(), cells)
	    && (fine.empty() || fine.size() == cells);
    for (size_t k = 0; c->ok && k < fine.size(); k++) {
	int v = (signed char) fine[k];
	c->ok = (v >= -5 && v <= 4) && (v == 0 || f->codes[k] <= CODE_MAX_PERCENT);
    }
    if (!fine.empty()) {
	f->fine.reserve(fine.size() + row);
    }
    f->fine.assign(fine.begin(), fine.end());
    /*
     * The totals of a month: figures a sum of cell areas could give
     * (finite, none negative, the extent and the missing within the
     * ocean) and the incomplete mark they make.
     */
    f->totaled = get_ranged(c, 0, 1) != 0;
    if (f->totaled) {
	MonthTotals &t = f->totals;
	t.extent = get_double(c);
	t.area = get_double(c);
	t.missing = get_double(c);
	t.ocean = get_double(c);
	t.incomplete = get_ranged(c, 0, 1) != 0;
	c->ok = c->ok && f->day == 0 && !f->needs_surface
		&& std::isfinite(t.area) && std::isfinite(t.ocean)
		&& t.area >= 0.0 && t.extent >= 0.0 && t.extent <= t.ocean
		&& t.missing >= 0.0 && t.missing <= t.ocean
		&& t.incomplete == share_incomplete(t.missing, t.ocean);
    }
}

/* A record of another kind starts with this plus its kind. */
static const int64_t OTHER_KIND_MARK = 100;

void
encode_decoded(const Decoded &d, std::string *out)
{
    if (d.kind != KIND_DATA) {
	put_int(out, OTHER_KIND_MARK + d.kind);
	put_int(out, d.outcome);
	put_text(out, d.reason);
	put_block(out, d.text.data(), d.text.size());
	put_block(out, d.region.data(), d.region.size());
	return;
    }
    put_int(out, d.outcome);
    put_int(out, d.answer);
    put_text(out, d.reason);
    if (d.outcome == DECODED && d.answer > 0) {
	encode_field(d.field, out);
	put_int(out, (int64_t) d.further.size());
	for (const Field &next : d.further) {
	    encode_field(next, out);
	}
    } else if (d.outcome == DECODED && d.answer == 0) {
	for (const DecodedMask &m : d.masks) {
	    put_int(out, m.answer);
	    put_text(out, m.reason);
	    put_block(out, m.mask.data(), m.mask.size());
	}
	const DecodedRegions &r = d.regions;
	put_int(out, r.answer);
	put_text(out, r.reason);
	put_int(out, (unsigned char) r.hemisphere);
	put_int(out, (int64_t) r.sets.size());
	for (const DecodedRegionSet &set : r.sets) {
	    put_text(out, set.variable);
	    for (int surface = 0; surface < 2; surface++) {
		const std::vector<int> &values = surface ? set.surface_values
			: set.values;
		const std::vector<std::string> &meanings = surface
			? set.surface_meanings : set.meanings;
		put_int(out, (int64_t) values.size());
		for (size_t k = 0; k < values.size(); k++) {
		    put_int(out, values[k]);
		    put_text(out, meanings[k]);
		}
	    }
	    put_block(out, set.cells.data(), set.cells.size());
	    put_block(out, set.surface.data(), set.surface.size());
	}
    }
}

/*
 * parse_regions --
 *
 *	The region sets of a record: each on the grid named, its cells one
 *	a cell, its flags 0..254 with a meaning each, its surface mask the
 *	same size or none.
 */

static void
parse_regions(Cursor *c, DecodedRegions *r)
{
    r->answer = get_ranged(c, -1, 1);
    r->reason = get_text(c);
    int letter = get_ranged(c, 0, 'S');
    const GridSpec *grid = letter ? grid_of((char) letter) : nullptr;
    int count = get_ranged(c, 0, DECODED_MAX_REGION_SETS);
    c->ok = c->ok && (r->answer > 0 ? grid != nullptr && count > 0
	    : letter == 0 && count == 0)
	    && (r->answer >= 0 || !r->reason.empty());
    r->hemisphere = grid ? grid->hemisphere : 0;
    size_t cells = grid ? (size_t) grid->columns * grid->rows : 0;
    for (int k = 0; c->ok && k < count; k++) {
	DecodedRegionSet set;
	set.variable = get_text(c);
	for (int surface = 0; c->ok && surface < 2; surface++) {
	    std::vector<int> &values = surface ? set.surface_values
		    : set.values;
	    std::vector<std::string> &meanings = surface
		    ? set.surface_meanings : set.meanings;
	    int n = get_ranged(c, 0, 256);
	    for (int j = 0; c->ok && j < n; j++) {
		values.push_back(get_ranged(c, 0, 254));
		meanings.push_back(get_text(c));
	    }
	}
	get_block(c, cells, &set.cells);
	get_block(c, cells, &set.surface);
	c->ok = c->ok && !set.variable.empty() && !set.values.empty()
		&& set.cells.size() == cells
		&& (set.surface.empty() ? set.surface_values.empty()
		    : set.surface.size() == cells);
	r->sets.push_back(std::move(set));
    }
}

bool
parse_decoded(const unsigned char *data, size_t size, Decoded *out)
{
    Cursor c = {data, size, true};
    Decoded d;

    int64_t first = 0;
    if (size >= 8) {
	std::memcpy(&first, data, 8);
    }
    if (first > OTHER_KIND_MARK && first <= OTHER_KIND_MARK + KIND_CHECK) {
	/* A region's codes: none, or one a cell of either grid. */
	d.kind = (int) (get_int(&c) - OTHER_KIND_MARK);
	d.outcome = get_ranged(&c, DECODED, DECODE_FAILED);
	d.reason = get_text(&c);
	std::vector<unsigned char> text;
	get_block(&c, DECODED_MAX_TEXT, &text);
	d.text.assign(text.begin(), text.end());
	get_block(&c, (size_t) mask_grids[0]->columns * mask_grids[0]->rows,
		&d.region);
	size_t cells = d.region.size();
	c.ok = c.ok && (d.outcome == DECODED || !d.reason.empty())
		&& (cells == 0 || (d.kind == KIND_REGION && d.outcome == DECODED
		    && (cells == (size_t) mask_grids[0]->columns
			    * mask_grids[0]->rows
			|| cells == (size_t) mask_grids[1]->columns
			    * mask_grids[1]->rows)));
	if (!c.ok || c.left != 0) {
	    return false;
	}
	*out = std::move(d);
	return true;
    }
    d.outcome = get_ranged(&c, DECODED, DECODE_FAILED);
    d.answer = get_ranged(&c, -1, 1);
    d.reason = get_text(&c);
    c.ok = c.ok && (d.outcome == DECODED || d.answer == 0);
    if (c.ok && d.outcome == DECODED && d.answer > 0) {
	parse_field(&c, &d.field);
	/*
	 * The further fields: counted before anything is allocated (at
	 * most a year of days, or MAX_FILE_MONTHS months), each of the
	 * first's grid, product and kind, each a day (a month) after the
	 * last.
	 */
	bool days = d.field.day > 0;
	int64_t count = get_ranged(&c, 0,
		(days ? MAX_FILE_DAYS : MAX_FILE_MONTHS) - 1);
	if (c.ok) {
	    d.further.resize((size_t) count);
	}
	long last = c.ok ? date_number(d.field) : 0;
	for (size_t k = 0; c.ok && k < d.further.size(); k++) {
	    Field &next = d.further[k];
	    parse_field(&c, &next);
	    long number = c.ok ? date_number(next) : 0;
	    c.ok = c.ok && (next.day > 0) == days
		    && next.hemisphere == d.field.hemisphere
		    && next.product == d.field.product
		    && next.generation == d.field.generation
		    && next.needs_surface == d.field.needs_surface
		    && number > last;
	    last = number;
	}
    } else if (c.ok && d.outcome == DECODED && d.answer == 0) {
	for (int k = 0; k < 2; k++) {
	    DecodedMask &m = d.masks[k];
	    size_t cells = (size_t) mask_grids[k]->columns
		    * mask_grids[k]->rows;
	    m.answer = get_ranged(&c, -1, 1);
	    m.reason = get_text(&c);
	    get_block(&c, cells, &m.mask);
	    c.ok = c.ok && m.mask.size() == (m.answer > 0 ? cells : 0)
		    && mask_valid(m.mask.data(), m.mask.size());
	}
	parse_regions(&c, &d.regions);
    }
    /* A refusal or failure always says why. */
    if ((d.outcome == DECODE_FAILED || d.answer < 0) && d.reason.empty()) {
	c.ok = false;
    }
    if (!c.ok || c.left != 0) {
	return false;
    }
    *out = std::move(d);
    return true;
}
