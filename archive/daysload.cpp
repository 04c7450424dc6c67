/*
 * daysload.cpp --
 *
 *	The daily fields of a load: each daily field the workers give is
 *	written at once into a new day store (daystore.h) in image layout
 *	(rows + 1 rows, as the months), with its totals, so that a load
 *	never holds more than the days being decoded.  The store lies in
 *	the cache folder, named by the request (its paths and hemisphere),
 *	so that the next load of the same folders finds it: it is the
 *	per-file cache of the daily files.  A file unchanged since (same
 *	path, size and modification time) has its days copied from there
 *	instead of decoded again, and a load whose every file is either in
 *	that store unchanged or has a cache entry, with nothing in the store
 *	that is not among the inputs, takes the store as it is: a warm open
 *	decodes and copies nothing.  No Tcl.
 */

#include "store.h"

#include <sys/stat.h>
#include <unistd.h>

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
 * day_load_path --
 *
 *	The day store of a request: in the cache folder, or, without one,
 *	in the temporary folder.
 */

std::string
day_load_path(const ArchiveRequest &request)
{
    std::string folder = cache_folder();
    if (folder.empty()) {
	const char *tmp = std::getenv("TMPDIR");
	folder = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp")
		+ "/nivora-" + std::to_string((long) getuid());
    }
    uint64_t h = 0xcbf29ce484222325ULL;
    h = name_hash(std::string(1, request.hemisphere ? request.hemisphere
	    : '-'), h);
    for (const std::string &path : request.paths) {
	h = name_hash(path, h);
    }
    char name[64];
    std::snprintf(name, sizeof name, "/days-%016llx.days",
	    (unsigned long long) h);
    return folder + name;
}

/* Makes the folders of a path, as mkdir -p does for its dirname. */
static void
make_folders(const std::string &path)
{
    for (size_t at = path.find('/', 1); at != std::string::npos;
	    at = path.find('/', at + 1)) {
	mkdir(path.substr(0, at).c_str(), 0700);
    }
}

void
day_load_begin(DayLoad *load, const std::string &path, bool reuse)
{
    std::string ignored;

    load->path = path;
    load->began = false;
    load->take_old = false;
    load->have_old = reuse && !path.empty()
	    && day_store_open(path, &load->old, &ignored);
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

static bool
begin_writer(DayLoad *load, char hemisphere)
{
    if (load->began) {
	return !load->writer.failed && load->hemisphere == hemisphere;
    }
    const GridSpec *grid = grid_of(hemisphere);
    if (load->path.empty() || grid == nullptr) {
	return false;
    }
    make_folders(load->path);
    load->began = day_writer_begin(&load->writer, load->path, hemisphere,
	    grid->columns, grid->rows + 1);
    load->hemisphere = hemisphere;
    return load->began;
}

int
day_load_find(const DayLoad &load, const ArchiveInput &input)
{
    return load.have_old ? day_store_find_file(load.old, input.path,
	    input.size, input.mtime_ns) : -1;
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
	if (at == by_path.end() || at->second->size != f.size
		|| at->second->mtime_ns != f.mtime_ns) {
	    return false;
	}
    }
    return true;
}

bool
day_load_copy(DayLoad *load, int old_file)
{
    return begin_writer(load, load->old.hemisphere)
	    && day_writer_copy(&load->writer, load->old, old_file);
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
    DayFile file;
    file.path = input.path;
    file.size = input.size;
    file.mtime_ns = input.mtime_ns;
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
    return day_writer_put(&load->writer, index,
	    day_number(field->year, field->month, field->day), codes.data(),
	    extent, area, missing, ocean);
}

/*
 * day_load_finish --
 *
 *	Completes the daily part of a load: the old store taken as it is,
 *	or the new one written and renamed into place, or, when no day was
 *	read, none (an earlier one is removed).  Returns false with a reason
 *	when the store could not be written; *path is the store's, empty
 *	without days.
 */

bool
day_load_finish(DayLoad *load, std::string *path, std::string *reason)
{
    bool take = load->take_old && !load->began && !load->old.slots.empty();

    day_store_close(&load->old);
    load->have_old = false;
    path->clear();
    if (take) {
	*path = load->path;
	return true;
    }
    if (!load->began) {
	if (!load->path.empty()) {
	    unlink(load->path.c_str());
	}
	return true;
    }
    load->began = false;
    if (load->writer.slots.empty()) {
	day_writer_abandon(&load->writer);
	unlink(load->path.c_str());
	return true;
    }
    if (!day_writer_finish(&load->writer, reason)) {
	return false;
    }
    *path = load->path;
    return true;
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
}
