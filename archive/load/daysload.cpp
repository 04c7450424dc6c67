/*
 * daysload.cpp --
 *
 *	The daily fields of a load: each daily field the workers give is
 *	written at once into a new day store (daystore.h) in image layout
 *	(rows + 1 rows, as the months), with its totals, so that a load
 *	never holds more than the days being decoded.  The store lies in
 *	the cache folder, opened and written through the folder's descriptor
 *	as the cache's entries are, named by the request (the folders of its
 *	paths as the file system resolves them, and its hemisphere), so that
 *	the next load of the same folders, spelt in any way, finds it: it is
 *	the per-file cache of the daily files.  A file unchanged since (the
 *	cache's key: path, size, modification and change times, inode and
 *	device) has its days copied from there instead of decoded again,
 *	and a load whose every file is either in that store unchanged or has
 *	a cache entry, with nothing in the store that is not among the
 *	inputs, takes the store as it is: a warm open decodes and copies
 *	nothing.
 *
 *	Without a cache folder that can be written (none, read-only, full),
 *	the days go to an unnamed temporary store instead, which lasts as
 *	long as the archive holds it: they are shown within the same memory
 *	bound, decoded again at the next open, and the load's note says
 *	why.  No Tcl.
 */

#include "store.h"
#include "fdio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>

/* A 64-bit FNV-1a hash, for the store's name. */
static uint64_t
name_hash(const std::string &text, uint64_t h)
{
    for (unsigned char c : text) {
	h = (h ^ c) * 0x100000001b3ULL;
    }
    return (h ^ 0xff) * 0x100000001b3ULL;
}

/*
 * day_load_name --
 *
 *	The name of a request's day store in the cache folder: of its
 *	hemisphere and the folders it reads (a folder given, or the folder
 *	of a file given), each as the file system resolves it, in order.
 */

std::string
day_load_name(const ArchiveRequest &request)
{
    std::vector<std::string> folders;
    for (const std::string &path : request.paths) {
	char resolved[PATH_MAX];
	struct stat st;
	if (realpath(path.c_str(), resolved) == nullptr) {
	    folders.push_back(path);
	    continue;
	}
	std::string folder = resolved;
	if (stat(resolved, &st) == 0 && !S_ISDIR(st.st_mode)) {
	    size_t slash = folder.rfind('/');
	    folder = slash == 0 ? "/" : folder.substr(0, slash);
	}
	folders.push_back(folder);
    }
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    uint64_t h = 0xcbf29ce484222325ULL;
    h = name_hash(std::string(1, request.hemisphere ? request.hemisphere
	    : '-'), h);
    for (const std::string &folder : folders) {
	h = name_hash(folder, h);
    }
    char name[64];
    std::snprintf(name, sizeof name, "days-%016llx.days",
	    (unsigned long long) h);
    return name;
}

/*
 * day_load_begin --
 *
 *	Begins the daily part of a load: the store name in the cache folder
 *	(when cached is set and the folder can be used), the earlier store
 *	there mapped when reuse is set and it passes every check.
 */

void
day_load_begin(DayLoad *load, const std::string &name, bool cached,
	bool reuse)
{
    std::string ignored;

    load->name = name;
    load->began = false;
    load->take_old = false;
    load->note.clear();
    load->dir = cached ? cache_open_folder(cache_folder()) : -1;
    if (cached && load->dir < 0) {
	load->note = "the days are not kept: no cache folder of the user's "
		"own can be used";
    }
    load->have_old = reuse && load->dir >= 0
	    && day_store_open_at(load->dir, name, &load->old, &ignored);
    /* A store of another layout (of the image rows only) is not reused. */
    const GridSpec *grid = load->have_old ? grid_of(load->old.hemisphere)
	    : nullptr;
    if (load->have_old && (grid == nullptr
	    || load->old.columns != grid->columns
	    || load->old.rows != grid->rows + 1)) {
	day_store_close(&load->old);
	load->have_old = false;
    }
}

/*
 * unname_writer --
 *
 *	Moves a store being written in the cache folder, which failed, to
 *	an unnamed store: the days written so far are copied over, the
 *	temporary removed, and the note says why.  False when that too
 *	fails.
 */

static bool
unname_writer(DayLoad *load)
{
    DayWriter &w = load->writer;
    DayWriter fresh;
    if (w.dir < 0 || !day_writer_begin(&fresh, -1, w.path, w.hemisphere,
	    w.columns, w.rows)) {
	return false;
    }
    int error = errno;
    /* The frames written so far, as they are: both files begin them at
     * the same offset, so the slots' offsets stand. */
    std::vector<unsigned char> buffer(1 << 20);
    bool ok = fresh.offset == (w.slots.empty() ? w.offset
	    : w.slots[0].offset);
    for (unsigned long long at = fresh.offset; ok && at < w.offset;) {
	size_t n = (size_t) std::min<unsigned long long>(buffer.size(),
		w.offset - at);
	ok = pread(w.fd, buffer.data(), n, (off_t) at) == (ssize_t) n
		&& fd_write_all(fresh.fd, buffer.data(), n);
	at += n;
    }
    if (!ok) {
	day_writer_abandon(&fresh);
	return false;
    }
    fresh.offset = w.offset;
    fresh.files = std::move(w.files);
    fresh.slots = std::move(w.slots);
    fresh.keep_on_failure = true;
    day_writer_abandon(&w);
    w = std::move(fresh);
    load->note = std::string("the days are not kept: the cache folder "
	    "cannot be written (") + std::strerror(error) + ")";
    return true;
}

static bool
begin_writer(DayLoad *load, char hemisphere)
{
    if (load->began) {
	return !load->writer.failed && load->hemisphere == hemisphere;
    }
    const GridSpec *grid = grid_of(hemisphere);
    if (grid == nullptr) {
	return false;
    }
    load->began = day_writer_begin(&load->writer, load->dir, load->name,
	    hemisphere, grid->columns, grid->rows + 1);
    if (!load->began && load->dir >= 0) {
	int error = errno;
	load->began = day_writer_begin(&load->writer, -1, load->name,
		hemisphere, grid->columns, grid->rows + 1);
	if (load->began) {
	    load->note = std::string("the days are not kept: the cache "
		    "folder cannot be written (") + std::strerror(error) + ")";
	}
    }
    load->hemisphere = hemisphere;
    load->writer.keep_on_failure = true;
    return load->began;
}

/* A day put, moved to an unnamed store once when the cache's fails. */
static bool
writer_put(DayLoad *load, int file, int date, const unsigned char *codes,
	double extent, double area, double missing, double ocean)
{
    if (day_writer_put(&load->writer, file, date, codes, extent, area,
	    missing, ocean)) {
	return true;
    }
    if (!unname_writer(load)) {
	return false;
    }
    return day_writer_put(&load->writer, file, date, codes, extent, area,
	    missing, ocean);
}

/* The key of an input as the store holds it. */
static DayFile
input_key(const ArchiveInput &input)
{
    DayFile key;
    key.path = input.path;
    key.size = input.size;
    key.mtime_ns = input.mtime_ns;
    key.ctime_ns = input.ctime_ns;
    key.inode = input.inode;
    key.device = input.device;
    return key;
}

int
day_load_find(const DayLoad &load, const ArchiveInput &input)
{
    return load.have_old ? day_store_find_file(load.old, input_key(input))
	    : -1;
}

bool
day_load_covers(const DayLoad &load, const std::vector<ArchiveInput> &inputs)
{
    if (!load.have_old) {
	return false;
    }
    std::map<std::string, const ArchiveInput *> by_path;
    for (const ArchiveInput &input : inputs) {
	by_path[input.path] = &input;
    }
    for (const DayFile &f : load.old.files) {
	auto at = by_path.find(f.path);
	if (at == by_path.end() || !day_file_same(input_key(*at->second), f)) {
	    return false;
	}
    }
    return true;
}

bool
day_load_copy(DayLoad *load, int old_file)
{
    if (!begin_writer(load, load->old.hemisphere)) {
	return false;
    }
    if (old_file < 0 || old_file >= (int) load->old.files.size()) {
	return false;
    }
    /* The file's entry is made with its first day that decodes, so that
     * a file whose frames are damaged leaves nothing and is decoded
     * again from its own file. */
    int file = -1;
    const DayStore &old = load->old;
    std::vector<unsigned char> codes(old.slice_bytes);
    for (size_t s = 0; s < old.slots.size(); s++) {
	const DaySlot &slot = old.slots[s];
	if (slot.file != old_file) {
	    continue;
	}
	if (!day_store_decode(old, (int) s, codes.data())) {
	    return false;
	}
	if (file < 0) {
	    file = day_writer_file(&load->writer, old.files[old_file]);
	}
	if (!writer_put(load, file, slot.date, codes.data(), slot.extent,
		slot.area, slot.missing, slot.ocean)) {
	    return false;
	}
    }
    return true;
}

/*
 * whole_percent_totals --
 *
 *	The extent and area of a day of whole percents (no per-mille plane)
 *	in image layout, by the convention of month_totals (grid.cpp):
 *	each code's share of its cell from a table, four sums at a time, so
 *	that the parent keeps up with the workers.  *seen is whether any
 *	cell holds data (a concentration or the pole hole); *missing and
 *	*ocean the areas of no data and of every cell not land, coast or
 *	lake, which decide whether the day is complete.
 */

static void
whole_percent_totals(const GridSpec &grid, const unsigned char *codes,
	double *extent, double *area, bool *seen, double *missing,
	double *ocean)
{
    const std::vector<double> &areas = cell_areas(grid);
    double ice[256], conc[256], gone[256], sea[256];
    unsigned char data[256];
    for (int c = 0; c < 256; c++) {
	bool counted = c <= CODE_MAX_PERCENT && 10 * c >= 150;
	ice[c] = (counted || c == CODE_POLE) ? 1.0 : 0.0;
	conc[c] = counted ? c / 100.0 : 0.0;
	data[c] = c <= CODE_MAX_PERCENT || c == CODE_POLE;
	sea[c] = (c != CODE_LAND && c != CODE_COAST && c != CODE_LAKE)
		? 1.0 : 0.0;
	gone[c] = (sea[c] != 0.0 && !data[c]) ? 1.0 : 0.0;
    }
    double m = 0.0, o = 0.0;
    const unsigned char *image = codes + grid.columns;	/* image row 1 */
    size_t cells = (size_t) grid.columns * grid.rows;
    double e[4] = {0, 0, 0, 0}, a[4] = {0, 0, 0, 0};
    unsigned char any = 0;
    size_t k = 0;
    for (; k + 4 <= cells; k += 4) {
	for (int lane = 0; lane < 4; lane++) {
	    unsigned char c = image[k + lane];
	    e[lane] += areas[k + lane] * ice[c];
	    a[lane] += areas[k + lane] * conc[c];
	    any |= data[c];
	}
    }
    for (; k < cells; k++) {
	e[0] += areas[k] * ice[image[k]];
	a[0] += areas[k] * conc[image[k]];
	any |= data[image[k]];
    }
    for (k = 0; k < cells; k++) {
	m += areas[k] * gone[image[k]];
	o += areas[k] * sea[image[k]];
    }
    *missing = m;
    *ocean = o;
    *extent = (e[0] + e[1]) + (e[2] + e[3]);
    *area = (a[0] + a[1]) + (a[2] + a[3]);
    *seen = any != 0;
}

/*
 * day_load_put --
 *
 *	Writes the daily fields (published layout) decoded from an input,
 *	the field and, for a file of several days, the further ones in
 *	more (may be null), under one entry of the file: each in image
 *	layout (in place: the fields' codes are not kept), totals, slice.
 *	A field without any cell of data has no totals (NaN).  The per
 *	mille counts in the totals; the slice keeps the percent, a cell of
 *	14.5 to 14.9% as 14, so that a region's extent from the slices
 *	tests 15% at the product's precision too.  Returns
 *	false when the store cannot be written, or holds the other
 *	hemisphere's days (then nothing is written).
 */

static bool put_day(DayLoad *load, int index, Field *field);

bool
day_load_put(DayLoad *load, const ArchiveInput &input, Field *field,
	std::vector<Field> *more)
{
    size_t count = more != nullptr ? more->size() : 0;
    for (size_t k = 0; k < count; k++) {
	if ((*more)[k].hemisphere != field->hemisphere) {
	    return false;
	}
    }
    if (!begin_writer(load, field->hemisphere)) {
	return false;
    }
    DayFile file = input_key(input);
    file.product = field->product;
    file.generation = field->generation;
    int index = day_writer_file(&load->writer, file);
    bool ok = put_day(load, index, field);
    for (size_t k = 0; ok && k < count; k++) {
	ok = put_day(load, index, &(*more)[k]);
    }
    return ok;
}

/* One day of a file's entry: image layout, totals, slice. */
static bool
put_day(DayLoad *load, int index, Field *field)
{
    const GridSpec &grid = *grid_of(field->hemisphere);
    std::vector<unsigned char> &codes = field->codes;	/* not kept after */
    archive_to_image(grid, &codes);
    double extent, area, missing, ocean;
    bool seen;
    if (field->fine.empty()) {
	whole_percent_totals(grid, codes.data(), &extent, &area, &seen,
		&missing, &ocean);
    } else {
	std::vector<signed char> fine = field->fine;
	size_t width = (size_t) grid.columns;
	fine.resize(width * grid.rows, 0);
	fine.insert(fine.begin(), width, 0);
	MonthTotals totals = month_totals(grid, codes, fine);
	extent = totals.extent;
	area = totals.area;
	missing = totals.missing;
	ocean = totals.ocean;
	seen = false;
	for (size_t k = 0; k < codes.size(); k++) {
	    unsigned char c = codes[k];
	    seen = seen || c <= CODE_MAX_PERCENT || c == CODE_POLE;
	    /* The slice keeps whole percents: a cell below 15% that rounds
	     * up to 15 (14.5 to 14.9) is kept as 14, so that the 15% test
	     * of a region's series over the slices is the product's own. */
	    if (c <= CODE_MAX_PERCENT && 10 * c >= EXTENT_PERMILLE
		    && cell_permille(codes, fine, k) < EXTENT_PERMILLE) {
		codes[k] = (unsigned char) (EXTENT_PERMILLE / 10 - 1);
	    }
	}
    }
    if (!seen) {
	extent = area = std::numeric_limits<double>::quiet_NaN();
    }
    int date = day_number(field->year, field->month, field->day);
    if (date < DAY_FIRST_DATE || date > DAY_LAST_DATE) {
	return false;
    }
    return writer_put(load, index, date, codes.data(), extent, area, missing,
	    ocean);
}

/*
 * day_load_finish --
 *
 *	Completes the daily part of a load: the old store taken as it is,
 *	or the new one written and renamed into place (or left unnamed),
 *	or, when no day was read, none (an earlier one is removed).  Returns
 *	false with a reason when the store could not be written; *fd is the
 *	store open for reading, -1 without days.
 */

bool
day_load_finish(DayLoad *load, int *fd, std::string *reason)
{
    bool take = load->take_old && !load->began && !load->old.slots.empty();

    *fd = -1;
    if (take) {
	*fd = fcntl(load->old.fd, F_DUPFD_CLOEXEC, 0);
    }
    day_store_close(&load->old);
    load->have_old = false;
    if (take) {
	return *fd >= 0 || (*reason = load->name + ": " + std::strerror(errno),
		false);
    }
    if (!load->began) {
	if (load->dir >= 0) {
	    unlinkat(load->dir, load->name.c_str(), 0);
	}
	return true;
    }
    load->began = false;
    if (load->writer.slots.empty()) {
	day_writer_abandon(&load->writer);
	if (load->dir >= 0) {
	    unlinkat(load->dir, load->name.c_str(), 0);
	}
	return true;
    }
    if (day_writer_finish(&load->writer, reason, fd)) {
	return true;
    }
    /* The cache folder full or read-only: the days kept unnamed. */
    bool ok = unname_writer(load)
	    && day_writer_finish(&load->writer, reason, fd);
    day_writer_abandon(&load->writer);
    return ok;
}

/* Lets go of the folder; the store written, if any, is the caller's. */
void
day_load_end(DayLoad *load)
{
    if (load->dir >= 0) {
	close(load->dir);
	load->dir = -1;
    }
}

void
day_load_abandon(DayLoad *load)
{
    day_store_close(&load->old);
    load->have_old = false;
    if (load->began) {
	day_writer_abandon(&load->writer);
	load->began = false;
    }
    day_load_end(load);
}
