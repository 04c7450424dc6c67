/*
 * store.cpp --
 *
 *	The archive's loading, in three steps:
 *
 *	walk	the files of the paths given (folders searched recursively,
 *		each folder once), with the status the cache keys them by;
 *		a FIFO, device or socket found in a folder is skipped with
 *		its reason, one named directly is refused at once;
 *	read	each file's Decoded record, from its cache entry when the
 *		entry is of the file as it is now, else decoded in worker
 *		processes (workers.h) and written to the cache;
 *	merge	the months of one hemisphere kept in image layout and
 *		sorted, the surface-type mask applied to the fields that need
 *		it, a month present twice kept from the newer product.
 *
 *	Daily fields (a Field with a day) are held as days, not months: each
 *	is written into the load's day store (daysload.cpp) as its worker
 *	returns it, and its record goes no further (the day store, not the
 *	per-file cache, keeps it).  A daily file unchanged since the last
 *	load has its days taken from the earlier store without a decode.
 *	A file of several months (the CDR's all-months aggregate) gives
 *	each of them as a file of that one month would, and the per-file
 *	cache keeps them all in its entry.
 *
 *	Merge rules beyond the readers': a field with no concentration at
 *	all (the producer's empty months, files full of fill) is refused as
 *	no data, never held as a month of 0 km^2; in a file of several
 *	months that month alone is refused, the others are held.  A month
 *	present twice is kept from the newer product; of one product, from
 *	a file of that one month rather than an aggregate of several (the
 *	same numbers, since the producer makes the aggregate from those
 *	files), and a month an aggregate gives up that way is no file not
 *	read: its file is held for its other months, and is listed only
 *	when none of its months is kept.  CDR v5/v6 fields without
 *	their own surface types take them from the ancillary file among the
 *	inputs; with neither, their land, coast and lake read as no data,
 *	so the month is held under generation 0, below every product that
 *	knows its land (a CDR v4 file of that month wins), and its product
 *	name says so.
 *
 *	A load either completes or leaves nothing: the caller's archive is
 *	replaced only when every step has succeeded.  Bad files do not stop
 *	a load; they are listed with their reason among the skipped files.
 */

#include "store.h"
#include "workers.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

/* A progress call is due once this much time has passed since the last. */
static const double PROGRESS_INTERVAL_S = 0.05;

/* What a walk of the inputs found. */
struct Walk {
    std::vector<ArchiveInput> inputs;
    std::set<std::pair<dev_t, ino_t>> folders;	/* seen, against loops */
};

static void
add_input(Walk *walk, const std::string &path, const struct stat &st)
{
    ArchiveInput input;

    input.path = path;
    input.size = (long long) st.st_size;
    input.mtime_ns = (long long) st.st_mtim.tv_sec * 1000000000LL
	    + st.st_mtim.tv_nsec;
    input.ctime_ns = (long long) st.st_ctim.tv_sec * 1000000000LL
	    + st.st_ctim.tv_nsec;
    input.inode = (unsigned long long) st.st_ino;
    input.device = (unsigned long long) st.st_dev;
    walk->inputs.push_back(input);
}

/* What a path that is neither a regular file nor a folder is. */
static const char *
special_kind(mode_t mode)
{
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "of an unknown kind";
}

/* A folder as the file system resolves it (as given when it cannot). */
static std::string
resolved_folder(const std::string &folder)
{
    char *resolved = realpath(folder.c_str(), nullptr);
    if (resolved == nullptr) {
	return folder;
    }
    std::string text = resolved;
    std::free(resolved);
    return text;
}

/*
 * add_file --
 *
 *	Adds the regular file at path, named from its folder as the file
 *	system resolves it.
 */

static void
add_file(Walk *walk, const std::string &path, const struct stat &st)
{
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "."
	    : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = path.substr(slash + 1);
    std::string resolved = resolved_folder(folder);
    add_input(walk, resolved == "/" ? "/" + name : resolved + "/" + name, st);
}

/*
 * walk_folder --
 *
 *	Adds every regular file under a folder, following links, each
 *	folder once.  A dangling link is left out; a folder that cannot be
 *	opened and anything neither a file nor a folder is reported through
 *	the skipped list.
 */

static void
walk_folder(Walk *walk, const std::string &folder,
	std::vector<ArchiveSkip> *skipped)
{
    DIR *dir = opendir(folder.c_str());

    if (dir == nullptr) {
	skipped->push_back({folder, folder + ": cannot be read: "
		+ std::strerror(errno)});
	return;
    }
    std::vector<std::string> names;
    while (struct dirent *entry = readdir(dir)) {
	if (std::strcmp(entry->d_name, ".") != 0
		&& std::strcmp(entry->d_name, "..") != 0) {
	    names.push_back(entry->d_name);
	}
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
	std::string path = (folder == "/") ? "/" + name : folder + "/" + name;
	struct stat st;

	if (stat(path.c_str(), &st) != 0) {
	    continue;		/* a dangling link */
	}
	/*
	 * Each file named from its folder as the file system resolves it,
	 * so that every spelling of a folder finds the same cache entries
	 * and day store.
	 */
	if (S_ISDIR(st.st_mode)) {
	    if (walk->folders.insert({st.st_dev, st.st_ino}).second) {
		walk_folder(walk, resolved_folder(path), skipped);
	    }
	} else if (S_ISREG(st.st_mode)) {
	    add_file(walk, path, st);
	} else {
	    skipped->push_back({path, path + ": not a regular file ("
		    + special_kind(st.st_mode) + ")"});
	}
    }
}

/*
 * walk_inputs --
 *
 *	The files of the request, sorted by path, each once.  A path that
 *	does not exist, or is neither a regular file nor a folder, is an
 *	error naming it.
 */

static ArchiveStatus
walk_inputs(const ArchiveRequest &request, Walk *walk,
	std::vector<ArchiveSkip> *skipped, std::string *message)
{
    for (const std::string &given : request.paths) {
	std::string path = given;
	struct stat st;

	while (path.size() > 1 && path.back() == '/') {
	    path.pop_back();
	}
	if (stat(path.c_str(), &st) != 0) {
	    *message = "no such file or folder \"" + given + "\"";
	    return ARCHIVE_ERROR;
	}
	/*
	 * Each file named from its folder as the file system resolves it,
	 * so that every spelling of a folder finds the same cache entries
	 * and day store.
	 */
	if (S_ISDIR(st.st_mode)) {
	    if (walk->folders.insert({st.st_dev, st.st_ino}).second) {
		walk_folder(walk, resolved_folder(path), skipped);
	    }
	} else if (S_ISREG(st.st_mode)) {
	    add_file(walk, path, st);
	} else {
	    *message = "not a regular file or folder \"" + given + "\" ("
		    + special_kind(st.st_mode) + ")";
	    return ARCHIVE_ERROR;
	}
    }
    std::sort(walk->inputs.begin(), walk->inputs.end(),
	    [](const ArchiveInput &a, const ArchiveInput &b) {
		return a.path < b.path;
	    });
    walk->inputs.erase(std::unique(walk->inputs.begin(), walk->inputs.end(),
	    [](const ArchiveInput &a, const ArchiveInput &b) {
		return a.path == b.path;
	    }), walk->inputs.end());
    return ARCHIVE_OK;
}

/*
 * archive_to_image --
 *
 *	Converts codes of the published layout to image layout in place:
 *	published row j goes to image row j + 1, image row 0 is missing
 *	(and the last published row falls off).  In place, so that the
 *	field a reader decoded becomes the month's storage without another
 *	block of the field's size allocated and copied for each file.
 */

void
archive_to_image(const GridSpec &grid, std::vector<unsigned char> *codes)
{
    size_t width = (size_t) grid.columns;

    codes->resize(width * grid.rows, CODE_MISSING);
    codes->resize(width * (grid.rows + 1));
    std::memmove(codes->data() + width, codes->data(), width * grid.rows);
    std::memset(codes->data(), CODE_MISSING, width);
}

/* The same shift of a per-mille plane; an empty plane stays empty. */
static void
fine_to_image(const GridSpec &grid, std::vector<signed char> *fine)
{
    size_t width = (size_t) grid.columns;

    if (fine->empty()) {
	return;
    }
    fine->resize(width * grid.rows, 0);
    fine->resize(width * (grid.rows + 1));
    std::memmove(fine->data() + width, fine->data(), width * grid.rows);
    std::memset(fine->data(), 0, width);
}

/* Whether a field holds no concentration at all (fill only). */
static bool
holds_no_data(const Field &field)
{
    for (unsigned char c : field.codes) {
	if (c <= CODE_MAX_PERCENT) {
	    return false;
	}
    }
    return true;
}

/*
 * The hemisphere a file's name suggests ('N', 'S', or 0): used only to
 * keep the refusals of the other hemisphere out of a load asked for
 * one, since a refused file tells nothing of itself.
 */
static char
hemisphere_hint(const std::string &path)
{
    size_t slash = path.rfind('/');
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    static const struct {
	const char *part;
	char hemisphere;
    } hints[] = {
	{"_nh_", 'N'}, {"_sh_", 'S'}, {"psn25", 'N'}, {"pss25", 'S'},
	{"PS_N25km", 'N'}, {"PS_S25km", 'S'}, {"_n.bin", 'N'},
	{"_s.bin", 'S'},
    };
    for (const auto &h : hints) {
	if (name.find(h.part) != std::string::npos) {
	    return h.hemisphere;
	}
    }
    if (name.size() > 2 && (name[0] == 'N' || name[0] == 'S')
	    && name[1] == '_') {
	return name[0];
    }
    return 0;
}

/*
 * archive_find_month --
 *
 *	The index of a month in the archive's sorted months, or -1.
 */

int
archive_find_month(const Archive &archive, int year, int month)
{
    int key = year * 12 + month - 1;
    auto found = std::lower_bound(archive.months.begin(), archive.months.end(),
	    key, [](const ArchiveMonth &m, int k) {
		return m.year * 12 + m.month - 1 < k;
	    });
    if (found == archive.months.end()
	    || found->year * 12 + found->month - 1 != key) {
	return -1;
    }
    return (int) (found - archive.months.begin());
}

static const char *
hemisphere_word(char hemisphere)
{
    return hemisphere == 'N' ? "north" : "south";
}

static std::string
month_label(int year, int month)
{
    char text[32];

    std::snprintf(text, sizeof text, "%04d-%02d", year, month);
    return text;
}

/* The paths of a request as one text for messages. */
static std::string
request_text(const ArchiveRequest &request)
{
    std::string text;

    for (const std::string &path : request.paths) {
	text += (text.empty() ? "" : " ") + path;
    }
    return text;
}

/*
 * keep_newest --
 *
 *	Sorts the months and keeps one field a month: the one of the highest
 *	generation, among equals one from a file of that month alone before
 *	one from a file of several, then the first by file name.  The others
 *	go to the skipped list saying which file was kept, except the
 *	months of a file of several: that file is listed once, and only
 *	when it keeps no month at all.
 */

static void
keep_newest(Archive *archive)
{
    std::vector<ArchiveMonth> &months = archive->months;

    std::stable_sort(months.begin(), months.end(),
	    [](const ArchiveMonth &a, const ArchiveMonth &b) {
		if (a.year != b.year) return a.year < b.year;
		if (a.month != b.month) return a.month < b.month;
		if (a.generation != b.generation) {
		    return a.generation > b.generation;
		}
		return !a.several && b.several;
	    });
    std::set<std::string> several_kept, several_lost;
    size_t kept = 0;
    for (size_t k = 0; k < months.size(); k++) {
	if (kept > 0 && months[kept - 1].year == months[k].year
		&& months[kept - 1].month == months[k].month) {
	    const ArchiveMonth &winner = months[kept - 1];
	    const ArchiveMonth &loser = months[k];
	    if (loser.several) {
		several_lost.insert(loser.file);
		continue;
	    }
	    std::string why = (loser.generation == 0)
		    ? "the one that knows its land"
		    : (winner.generation > loser.generation)
		    ? "the newer product" : "the same product, first by name";
	    archive->skipped.push_back({loser.file, loser.file + ": month "
		    + month_label(loser.year, loser.month) + " ("
		    + loser.product + ") is also in " + winner.file + " ("
		    + winner.product + "), " + why + ", which is kept"});
	    continue;
	}
	if (months[k].several) {
	    several_kept.insert(months[k].file);
	}
	if (kept != k) {
	    months[kept] = std::move(months[k]);
	}
	kept++;
    }
    months.resize(kept);
    for (const std::string &file : several_lost) {
	if (several_kept.count(file) == 0) {
	    archive->skipped.push_back({file, file + ": every month it holds "
		    "is also in other files, which are kept"});
	}
    }
}

/* State of the progress calls of one load. */
struct Progress {
    const ArchiveRequest *request;
    std::chrono::steady_clock::time_point last;
    int base;			/* files done before the decoding began */
    int total;
    Cache *cache;		/* where decoded files go, or NULL */
    const std::vector<ArchiveInput> *inputs;
    const std::vector<size_t> *missing;	/* inputs being decoded */
    DayLoad *days;		/* where daily fields go */
    std::vector<char> *held;	/* per input: its days are in the store
				 * (1), or in the other hemisphere's (2) */
    DayLoad *other;		/* the other hemisphere's days, or NULL */
    std::vector<int> *other_file;	/* per input: its entry there */
};

/*
 * put_other --
 *
 *	Writes a day of the hemisphere not asked for into that hemisphere's
 *	own store, so that neither hemisphere's days are decoded again at
 *	the next open of either.  The first such day begins the store anew
 *	with the unchanged files of its earlier one.  False when it cannot
 *	be written (the day is then merely left out).
 */

static bool
put_other(Progress *progress, const ArchiveInput &input, Decoded &decoded)
{
    DayLoad *other = progress->other;
    if (other == nullptr || other->dir < 0) {
	return false;
    }
    if (!other->began) {
	std::vector<char> &held = *progress->held;
	for (size_t k = 0; k < held.size(); k++) {
	    if (held[k] == 2 && !day_load_copy(other, (*progress->other_file)[k])) {
		return false;
	    }
	}
    }
    return day_load_put(other, input, &decoded.field, &decoded.further);
}

/*
 * report_progress --
 *
 *	Calls the request's progress procedure when forced or when its
 *	interval has passed.  Returns its answer (0 to go on).
 */

static int
report_progress(Progress *progress, int done, bool force)
{
    if (progress->request->progress == nullptr) {
	return 0;
    }
    auto now = std::chrono::steady_clock::now();
    if (!force && std::chrono::duration<double>(now - progress->last).count()
	    < PROGRESS_INTERVAL_S) {
	return 0;
    }
    progress->last = now;
    int answer = progress->request->progress(progress->request->progress_data,
	    done, progress->total);
    /* Time spent in the callback is not work of the load. */
    progress->last = std::chrono::steady_clock::now();
    return answer;
}

/* The decoding's progress, files decoded so far, as the load's. */
static int
decoding_progress(void *data, int decoded)
{
    Progress *progress = (Progress *) data;

    return report_progress(progress, progress->base + decoded, false);
}

/*
 * A file decoded: a day of the hemisphere asked for (or of the store's),
 * or the days of a file of several, written to the day store and their
 * fields let go; anything else has its
 * cache entry written by the cache's thread while this one takes the
 * next answers.  A day that waits for the surface types, or cannot be
 * written, is left to the merge.
 */
static void
decoding_finished(void *data, size_t index, Decoded &decoded)
{
    Progress *progress = (Progress *) data;
    size_t k = (*progress->missing)[index];
    const ArchiveInput &input = (*progress->inputs)[k];
    Field &field = decoded.field;
    char asked = progress->request->hemisphere;

    if (decoded.outcome == DECODED && decoded.answer > 0 && field.day > 0) {
	DayLoad *days = progress->days;
	bool wanted = !field.needs_surface
		&& (asked == 0 || field.hemisphere == asked);
	if (wanted && day_load_put(days, input, &field, &decoded.further)) {
	    (*progress->held)[k] = 1;
	} else if (!wanted && asked != 0 && !field.needs_surface
		&& put_other(progress, input, decoded)) {
	    (*progress->held)[k] = 2;
	} else if (!wanted || !days->began || !days->writer.failed) {
	    return;		/* left to the merge */
	} else {
	    /* No store can take it: let go now, so no day stays here. */
	    decoded.outcome = DECODE_FAILED;
	    decoded.reason = input.path + ": its days could not be written "
		    "to the day store";
	}
	field.codes = std::vector<unsigned char>();
	field.fine = std::vector<signed char>();
	decoded.further = std::vector<Field>();
	return;
    }
    if (progress->cache != nullptr) {
	cache_store_later(progress->cache, input, decoded);
    }
}

/*
 * read_inputs --
 *
 *	Fills (*decoded)[k] for every input k: from the cache when its
 *	entry is of the file as it is, else decoded (and then cached, by
 *	this process only).  Returns ARCHIVE_STOPPED when progress stopped
 *	it.
 */

static ArchiveStatus
read_inputs(const ArchiveRequest &request, const Walk &walk,
	Progress *progress, std::vector<Decoded> *decoded)
{
    size_t total = walk.inputs.size();
    Cache cache;
    bool cached = request.use_cache && total > 0 && cache_open(&cache);
    std::vector<size_t> missing;
    DayLoad *days = progress->days;
    if (cached) {
	cache.current.insert(days->name);	/* kept by the prune */
    }
    std::vector<char> &held = *progress->held;

    /* The daily files of the earlier store, unchanged: not decoded. */
    held.assign(total, 0);
    std::vector<int> old_file(total, -1);
    progress->other_file->assign(total, -1);
    for (size_t k = 0; k < total; k++) {
	old_file[k] = day_load_find(*days, walk.inputs[k]);
	held[k] = old_file[k] >= 0 ? 1 : 0;
	if (!held[k] && progress->other != nullptr) {
	    int there = day_load_find(*progress->other, walk.inputs[k]);
	    (*progress->other_file)[k] = there;
	    held[k] = there >= 0 ? 2 : 0;
	}
    }

    /*
     * Files without an entry, or with one older than their last change,
     * are decoded for certain: their workers start now and load their
     * libraries while the entries are read.
     */
    int workers = decode_worker_count(request.workers);
    int absent = 0;
    for (size_t k = 0; k < total && absent < workers; k++) {
	absent += (!held[k] && (!cached
		|| !cache_has_entry(&cache, walk.inputs[k]))) ? 1 : 0;
    }
    DecodePool early;
    decode_pool_start(&early, absent);

    decoded->assign(total, Decoded());
    std::vector<char> found(total, 0);
    if (cached) {
	cache_lookup_all(&cache, walk.inputs, decoded, &found);
    }
    for (size_t k = 0; k < total; k++) {
	if (!held[k] && !found[k]) {
	    missing.push_back(k);
	}
    }
    /*
     * Nothing to decode and nothing in the earlier store that is not an
     * input: it stands as it is.  Else its unchanged files are copied
     * into the new one.
     */
    days->take_old = missing.empty() && day_load_covers(*days, walk.inputs);
    for (size_t k = 0; k < total && !days->take_old; k++) {
	if (held[k] == 1 && !day_load_copy(days, old_file[k])) {
	    held[k] = 0;
	    missing.push_back(k);
	}
    }
    std::sort(missing.begin(), missing.end());
    std::vector<std::string> paths;
    for (size_t k : missing) {
	paths.push_back(walk.inputs[k].path);
    }
    progress->base = (int) (total - missing.size());
    progress->cache = cached ? &cache : nullptr;
    if (cached && !missing.empty()) {
	cache.wrote = true;	/* pruned at the close, day stores with it */
    }
    progress->inputs = &walk.inputs;
    progress->missing = &missing;
    std::vector<Decoded> fresh;
    /* Left by an exception: the writer is joined before fresh goes. */
    struct CloseCache {
	Cache *cache;
	~CloseCache() { cache_close(cache); }
    } close_cache = {&cache};
    int stopped = decode_all(&early, paths, &fresh, workers,
	    decoding_progress, decoding_finished, progress);
    progress->cache = nullptr;
    if (cached) {
	cache_wait(&cache);	/* every entry written, before fresh moves */
    }
    if (stopped != 0) {
	if (cached) {
	    cache_close(&cache);
	}
	return ARCHIVE_STOPPED;
    }
    for (size_t n = 0; n < missing.size(); n++) {
	(*decoded)[missing[n]] = std::move(fresh[n]);
    }
    if (cached) {
	cache_close(&cache);
    }
    return ARCHIVE_OK;
}

/* Appends a skipped file, its reason or a plain refusal. */
static void
skip_file(Archive *archive, const std::string &path, const std::string &why)
{
    archive->skipped.push_back({path, why.empty() ? path + ": refused" : why});
}

/* The hemisphere of the days held, 0 without. */
static char
days_hemisphere(const DayLoad &days)
{
    return days.began ? days.hemisphere
	    : (days.have_old && days.take_old && !days.old.slots.empty())
	    ? days.old.hemisphere : 0;
}

/*
 * Makes a decoded field the archive's month, in image layout; several
 * when its file holds several months.
 */
static void
add_month(Archive *archive, Field *field, const std::string &path,
	bool several)
{
    ArchiveMonth month = {field->year, field->month, field->product,
	    field->sensor, field->generation, path, std::move(field->codes),
	    std::move(field->fine), several, field->totaled, field->totals};
    const GridSpec &grid = *grid_of(field->hemisphere);
    archive_to_image(grid, &month.codes);
    fine_to_image(grid, &month.fine);
    archive->months.push_back(std::move(month));
}

/* The months of a decoded file of months (its field and further ones). */
static void
add_months(Archive *archive, Field *field, std::vector<Field> *further,
	const std::string &path, bool several)
{
    add_month(archive, field, path, several);
    for (Field &next : *further) {
	add_month(archive, &next, path, several);
    }
    *further = std::vector<Field>();
}

/*
 * keep_months_with_data --
 *
 *	Takes the producer's empty months (fill only) out of a decoded
 *	file of months: each is listed as no data when report is set; the
 *	first month left becomes the field.  False when none is left.
 */

static bool
keep_months_with_data(Decoded *d, const std::string &path, bool report,
	Archive *loaded)
{
    std::vector<Field> left;
    bool have = false;

    for (size_t n = 0; n <= d->further.size(); n++) {
	Field &month = n == 0 ? d->field : d->further[n - 1];
	if (holds_no_data(month)) {
	    if (report) {
		skip_file(loaded, path, path + ": no data: the month "
			+ month_label(month.year, month.month)
			+ " holds no concentration (every cell is fill)");
	    }
	} else if (!have) {
	    if (n > 0) {
		d->field = std::move(month);
	    }
	    have = true;
	} else {
	    left.push_back(std::move(month));
	}
    }
    d->further.swap(left);
    return have;
}

/*
 * A day the decoding left (it waited for the surface types), with the
 * further days of its file (more, may be null): stored.
 */
static void
hold_day(DayLoad *days, const ArchiveInput &input, Field *field,
	std::vector<Field> *more, Archive *loaded)
{
    if (!day_load_put(days, input, field, more)) {
	loaded->skipped.push_back({input.path, input.path
		+ ": its day could not be written to the day store"});
    }
}

/*
 * merge_decoded --
 *
 *	Builds the archive of the decoded files, in the order of the
 *	inputs: the fields of one hemisphere (the one asked for, or the
 *	only one found), the surface mask applied to those that need it,
 *	one field a month.  ARCHIVE_ERROR with the message when the files
 *	hold both hemispheres and none was asked for, or no month.
 */

static ArchiveStatus
merge_decoded(const ArchiveRequest &request, const Walk &walk,
	std::vector<Decoded> *decoded, DayLoad *days,
	const std::vector<char> &held, Archive *loaded, std::string *message)
{
    /* Fields that need the surface mask wait for it in published layout. */
    char hemisphere = request.hemisphere;
    std::string first_file;
    std::vector<Field> pending;
    std::vector<std::vector<Field>> pending_further;	/* their further
							 * days or months */
    std::vector<char> pending_several;	/* of a file of several months */
    std::vector<size_t> pending_input;
    std::vector<size_t> unclaimed;

    for (size_t k = 0; k < walk.inputs.size(); k++) {
	const std::string &path = walk.inputs[k].path;
	Decoded &d = (*decoded)[k];
	Field &field = d.field;

	if (held[k] == 2) {
	    continue;		/* the other hemisphere's, in its store */
	}
	if (held[k]) {
	    /* Its days are in the store: of the store's hemisphere. */
	    d.outcome = DECODED;
	    d.answer = 1;
	    field.hemisphere = days_hemisphere(*days);
	    field.day = 1;
	}
	/* A file of several months, each held as a file of one. */
	bool several = d.outcome == DECODED && d.answer > 0 && field.day == 0
		&& !d.further.empty();
	if (d.outcome == DECODED && d.answer > 0 && field.day == 0
		&& !keep_months_with_data(&d, path, request.hemisphere == 0
			|| field.hemisphere == hemisphere, loaded)) {
	    /* The producer's empty months: no data, never 0 km^2. */
	} else if (d.outcome != DECODED || d.answer < 0) {
	    char hint = hemisphere_hint(path);
	    if (request.hemisphere == 0 || hint == 0
		    || hint == request.hemisphere) {
		skip_file(loaded, path, d.reason);
	    }
	} else if (d.answer == 0) {
	    unclaimed.push_back(k);
	} else if (request.hemisphere != 0 && field.hemisphere != hemisphere) {
	    /* Of the other hemisphere than asked for: not wanted, not bad. */
	} else if (hemisphere != 0 && field.hemisphere != hemisphere) {
	    *message = request_text(request) + " holds fields of both "
		    "hemispheres (" + first_file + " "
		    + hemisphere_word(hemisphere) + ", " + path + " "
		    + hemisphere_word(field.hemisphere)
		    + "): choose one with -hemisphere N or S";
	    return ARCHIVE_ERROR;
	} else {
	    hemisphere = field.hemisphere;
	    if (first_file.empty()) {
		first_file = path;
	    }
	    if (held[k]) {
		/* Nothing more: the days are in the store. */
	    } else if (field.needs_surface) {
		pending.push_back(std::move(field));
		pending_further.push_back(std::move(d.further));
		pending_several.push_back(several ? 1 : 0);
		pending_input.push_back(k);
	    } else if (field.day > 0) {
		hold_day(days, walk.inputs[k], &field, &d.further, loaded);
	    } else {
		add_months(loaded, &field, &d.further, path, several);
	    }
	}
    }

    /* Files no reader of fields claimed: the surface mask, or unknown. */
    std::vector<unsigned char> mask;
    bool have_mask = false;
    for (size_t k : unclaimed) {
	const std::string &path = walk.inputs[k].path;
	DecodedMask *found = (hemisphere == 0) ? nullptr
		: &(*decoded)[k].masks[hemisphere == 'N' ? 0 : 1];
	int answer = (found != nullptr) ? found->answer : 0;

	if (answer > 0 && !have_mask) {
	    mask.swap(found->mask);
	    have_mask = true;
	}
	char hint = hemisphere_hint(path);
	if (request.hemisphere != 0 && hint != 0
		&& hint != request.hemisphere) {
	    /* The other hemisphere's file. */
	} else if (answer < 0) {
	    skip_file(loaded, path, found->reason);
	} else if (answer == 0) {
	    loaded->skipped.push_back({path, path
		    + ": not a file of a known kind"});
	}
    }
    for (size_t k = 0; k < pending.size(); k++) {
	for (size_t n = 0; n <= pending_further[k].size(); n++) {
	    Field &one = n == 0 ? pending[k] : pending_further[k][n - 1];
	    if (have_mask) {
		apply_surface(mask, &one);
	    } else {
		one.product += " (no surface types)";
		one.generation = 0;
	    }
	}
	if (pending[k].day > 0) {
	    hold_day(days, walk.inputs[pending_input[k]], &pending[k],
		    &pending_further[k], loaded);
	} else {
	    add_months(loaded, &pending[k], &pending_further[k],
		    walk.inputs[pending_input[k]].path, pending_several[k] != 0);
	}
    }

    if (loaded->months.empty() && days_hemisphere(*days) == 0) {
	std::string text = request_text(request);
	*message = (request.hemisphere != 0)
		? std::string("no month of the ")
		    + hemisphere_word(request.hemisphere) + " hemisphere in "
		    + text
		: "no month of sea-ice concentration in " + text;
	if (!loaded->skipped.empty()) {
	    *message += " (" + std::to_string(loaded->skipped.size())
		    + " skipped, first: " + loaded->skipped.front().reason
		    + ")";
	}
	return ARCHIVE_ERROR;
    }
    loaded->grid = grid_of(hemisphere);
    keep_newest(loaded);
    return ARCHIVE_OK;
}

/*
 * archive_load --
 *
 *	Loads the archive a request describes into *archive, which is
 *	replaced only on success.  Returns ARCHIVE_OK, ARCHIVE_ERROR with a
 *	message naming the path or file, or ARCHIVE_STOPPED when the
 *	progress procedure stopped the load.
 */

ArchiveStatus
archive_load(const ArchiveRequest &request, Archive *archive,
	std::string *message)
{
    Walk walk;
    Archive loaded;
    ArchiveStatus status = walk_inputs(request, &walk, &loaded.skipped,
	    message);

    if (status != ARCHIVE_OK) {
	return status;
    }
    int total = (int) walk.inputs.size();
    DayLoad days, other;
    std::vector<char> held;
    std::vector<int> other_file;
    bool both = request.use_cache && request.hemisphere != 0;
    Progress progress = {&request, std::chrono::steady_clock::now(), 0, total,
	    nullptr, nullptr, nullptr, &days, &held, both ? &other : nullptr,
	    &other_file};
    if (report_progress(&progress, 0, true) != 0) {
	return ARCHIVE_STOPPED;
    }
    std::string name = day_load_name(request);
    day_load_begin(&days, name, request.use_cache, request.use_cache);
    /* The other hemisphere's days of the same folders: kept warm too. */
    struct EndOther {
	DayLoad *other;
	bool both;
	~EndOther() {
	    if (both) {
		day_load_abandon(other);
	    }
	}
    } end_other = {&other, both};
    if (both) {
	ArchiveRequest other_request = request;
	other_request.hemisphere = request.hemisphere == 'N' ? 'S' : 'N';
	day_load_begin(&other, day_load_name(other_request), true, true);
    }
    std::vector<Decoded> decoded;
    status = read_inputs(request, walk, &progress, &decoded);
    if (status == ARCHIVE_OK) {
	status = merge_decoded(request, walk, &decoded, &days, held, &loaded,
		message);
    }
    if (status == ARCHIVE_OK
	    && !day_load_finish(&days, &loaded.day_fd, message)) {
	status = ARCHIVE_ERROR;
    }
    if (status == ARCHIVE_OK && both && other.began) {
	/* The other hemisphere's store, renamed into place; not shown. */
	int fd = -1;
	std::string ignored;
	if (day_load_finish(&other, &fd, &ignored) && fd >= 0) {
	    close(fd);
	}
    }
    if (status != ARCHIVE_OK) {
	day_load_abandon(&days);
	return status;
    }
    day_load_end(&days);
    loaded.day_store = name;
    loaded.day_note = loaded.day_fd >= 0 ? days.note : std::string();
    if (report_progress(&progress, total, true) != 0) {
	if (loaded.day_fd >= 0) {
	    close(loaded.day_fd);
	}
	return ARCHIVE_STOPPED;
    }
    *archive = std::move(loaded);
    return ARCHIVE_OK;
}
