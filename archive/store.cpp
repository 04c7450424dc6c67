/*
 * store.cpp --
 *
 *	The archive's loading: the files of the paths given (folders
 *	searched recursively), each handed to the readers in turn until one
 *	claims it, the months of one hemisphere kept in image layout and
 *	sorted, a month present twice kept from the newer product, and the
 *	decoded archive taken from or written to the cache.
 *
 *	Decoding rules beyond the readers': a field with no concentration
 *	at all (the producer's empty months, files full of fill) is refused
 *	as no data, never held as a month of 0 km^2.  CDR v5/v6 fields
 *	without their own surface types take them from the ancillary file
 *	among the inputs; with neither, their land, coast and lake read as
 *	no data, so the month is held under generation 0, below every
 *	product that knows its land (a CDR v4 file of that month wins), and
 *	its product name says so.
 *
 *	A load either completes or leaves nothing: the caller's archive is
 *	replaced only when every step has succeeded.  Bad files do not stop
 *	a load; they are listed with their reason among the skipped files.
 */

#include "archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

/* A progress call is due once this much time has passed since the last. */
static const double PROGRESS_INTERVAL_S = 0.05;

/*
 * Files up to this size are read into memory once and handed to every
 * reader from there; larger ones (no product's file is) are left to the
 * readers to open.
 */
static const size_t MEMORY_READ_BYTES = 64u << 20;

/* The readers of monthly fields, tried in this order. */
typedef int (FieldReader)(const Source &src, Field *field, std::string *reason);
static FieldReader *const field_readers[] = {
    read_flat,			/* name and size: cheapest to rule out */
    read_geotiff,
    read_netcdf,
};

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
    walk->inputs.push_back(input);
}

/*
 * walk_folder --
 *
 *	Adds every regular file under a folder, following links, each
 *	folder once.  Entries that cannot be examined are left out; a folder
 *	that cannot be opened is reported through the skipped list.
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
	if (S_ISDIR(st.st_mode)) {
	    if (walk->folders.insert({st.st_dev, st.st_ino}).second) {
		walk_folder(walk, path, skipped);
	    }
	} else if (S_ISREG(st.st_mode)) {
	    add_input(walk, path, st);
	}
    }
}

/*
 * collect_inputs --
 *
 *	The files of the request, sorted by path, each once.  A path that is
 *	neither a file nor a folder is an error naming it.
 */

static int
collect_inputs(Tcl_Interp *interp, const ArchiveRequest &request,
	Walk *walk, std::vector<ArchiveSkip> *skipped)
{
    for (const std::string &given : request.paths) {
	std::string path = given;
	struct stat st;

	while (path.size() > 1 && path.back() == '/') {
	    path.pop_back();
	}
	if (stat(path.c_str(), &st) != 0) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "no such file or folder \"%s\"", given.c_str()));
	    return TCL_ERROR;
	}
	if (S_ISDIR(st.st_mode)) {
	    if (walk->folders.insert({st.st_dev, st.st_ino}).second) {
		walk_folder(walk, path, skipped);
	    }
	} else {
	    add_input(walk, path, st);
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
    return TCL_OK;
}

/*
 * archive_to_image --
 *
 *	Converts codes of the published layout to image layout in place:
 *	published row j goes to image row j + 1, image row 0 is missing,
 *	and the last published row becomes row rows, past the image.  In
 *	place, so that the field a reader decoded becomes the month's
 *	storage without another block of the field's size allocated and
 *	copied for each file.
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

/* The month held of a decoded field, in image layout. */
static ArchiveMonth
month_of(Field *field, const std::string &file)
{
    ArchiveMonth month = {field->year, field->month, field->product,
	    field->generation, file, std::move(field->codes),
	    std::move(field->fine)};
    const GridSpec &grid = *grid_of(field->hemisphere);
    archive_to_image(grid, &month.codes);
    fine_to_image(grid, &month.fine);
    return month;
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
 *	generation, among equals the first by file name.  The others go to
 *	the skipped list saying which file was kept.
 */

static void
keep_newest(Archive *archive)
{
    std::vector<ArchiveMonth> &months = archive->months;

    std::stable_sort(months.begin(), months.end(),
	    [](const ArchiveMonth &a, const ArchiveMonth &b) {
		if (a.year != b.year) return a.year < b.year;
		if (a.month != b.month) return a.month < b.month;
		return a.generation > b.generation;
	    });
    size_t kept = 0;
    for (size_t k = 0; k < months.size(); k++) {
	if (kept > 0 && months[kept - 1].year == months[k].year
		&& months[kept - 1].month == months[k].month) {
	    const ArchiveMonth &winner = months[kept - 1];
	    const ArchiveMonth &loser = months[k];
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
	if (kept != k) {
	    months[kept] = std::move(months[k]);
	}
	kept++;
    }
    months.resize(kept);
}

/*
 * read_whole --
 *
 *	Reads a file of at most MEMORY_READ_BYTES into *bytes with one
 *	open and as few reads as it takes.  One read of the whole file
 *	replaces the readers' own opens: a signature read by each reader in
 *	turn, then the dozens of small reads HDF5 makes of a file on disk.
 *	False when the file is larger or cannot be read; the readers then
 *	open it themselves and give their own reasons.
 */

static bool
read_whole(const std::string &path, std::vector<unsigned char> *bytes)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;

    if (fd < 0) {
	return false;
    }
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
	    && (unsigned long long) st.st_size <= MEMORY_READ_BYTES;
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
	ok = n > 0;
	got += ok ? (size_t) n : 0;
    }
    close(fd);
    return ok;
}

/* State of the progress calls of one load. */
struct Progress {
    const ArchiveRequest *request;
    std::chrono::steady_clock::time_point last;
};

/*
 * report_progress --
 *
 *	Calls the request's progress procedure when forced or when its
 *	interval has passed.  Returns its code (TCL_OK to go on).
 */

static int
report_progress(Progress *progress, int done, int total, bool force)
{
    if (progress->request->progress == nullptr) {
	return TCL_OK;
    }
    auto now = std::chrono::steady_clock::now();
    if (!force && std::chrono::duration<double>(now - progress->last).count()
	    < PROGRESS_INTERVAL_S) {
	return TCL_OK;
    }
    progress->last = now;
    int code = progress->request->progress(progress->request->progress_data,
	    done, total);
    /* Time spent in the callback is not work of the load. */
    progress->last = std::chrono::steady_clock::now();
    return code;
}

/*
 * archive_load --
 *
 *	Loads the archive a request describes into *archive, which is
 *	replaced only on success.  Returns TCL_OK, TCL_ERROR with a message
 *	naming the path or file, or the code the progress procedure
 *	answered to stop the load.
 */

int
archive_load(Tcl_Interp *interp, const ArchiveRequest &request,
	Archive *archive)
{
    Walk walk;
    Archive loaded;

    if (collect_inputs(interp, request, &walk, &loaded.skipped) != TCL_OK) {
	return TCL_ERROR;
    }
    int total = (int) walk.inputs.size();
    Progress progress = {&request, std::chrono::steady_clock::now()};
    int code = report_progress(&progress, 0, total, true);
    if (code != TCL_OK) {
	return code;
    }

    std::string cache_file;
    if (request.use_cache && total > 0) {
	cache_file = cache_path(request, walk.inputs);
	if (!cache_file.empty() && cache_read(cache_file, request.hemisphere,
		walk.inputs, &loaded)) {
	    code = report_progress(&progress, total, total, true);
	    if (code != TCL_OK) {
		return code;
	    }
	    *archive = std::move(loaded);
	    return TCL_OK;
	}
    }

    /* Fields that need the surface mask wait for it in published layout. */
    char hemisphere = request.hemisphere;
    std::string first_file;
    std::vector<Field> pending;
    std::vector<size_t> pending_input;
    std::vector<size_t> unclaimed;
    Field field;
    std::vector<unsigned char> bytes;

    for (int k = 0; k < total; k++) {
	const ArchiveInput &input = walk.inputs[k];
	Source src = {input.path.c_str(), nullptr, 0};
	std::string reason;
	int answer = 0;

	if (read_whole(input.path, &bytes)) {
	    src.data = bytes.data();
	    src.size = bytes.size();
	}
	for (FieldReader *reader : field_readers) {
	    answer = reader(src, &field, &reason);
	    if (answer != 0) {
		break;
	    }
	}
	if (answer > 0 && holds_no_data(field)) {
	    answer = refuse_file(input.path.c_str(), &reason,
		    "no data: the month " + month_label(field.year, field.month)
		    + " holds no concentration (every cell is fill)");
	    if (request.hemisphere != 0 && field.hemisphere != hemisphere) {
		answer = 2;	/* the other hemisphere's: not listed */
	    }
	    field = Field();
	}
	if (answer == 2) {
	    /* Of the other hemisphere than asked for. */
	} else if (answer < 0) {
	    char hint = hemisphere_hint(input.path);
	    if (request.hemisphere == 0 || hint == 0
		    || hint == request.hemisphere) {
		loaded.skipped.push_back({input.path, reason.empty()
			? input.path + ": refused" : reason});
	    }
	} else if (answer == 0) {
	    unclaimed.push_back(k);
	} else if (request.hemisphere != 0 && field.hemisphere != hemisphere) {
	    /* Of the other hemisphere than asked for: not wanted, not bad. */
	} else if (hemisphere != 0 && field.hemisphere != hemisphere) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "%s holds fields of both hemispheres (%s %s, %s %s): "
		    "choose one with -hemisphere N or S",
		    request_text(request).c_str(), first_file.c_str(),
		    hemisphere_word(hemisphere), input.path.c_str(),
		    hemisphere_word(field.hemisphere)));
	    return TCL_ERROR;
	} else {
	    hemisphere = field.hemisphere;
	    if (first_file.empty()) {
		first_file = input.path;
	    }
	    if (field.needs_surface) {
		pending.push_back(std::move(field));
		pending_input.push_back(k);
	    } else {
		loaded.months.push_back(month_of(&field, input.path));
	    }
	    field = Field();
	}
	code = report_progress(&progress, k + 1, total, false);
	if (code != TCL_OK) {
	    return code;
	}
    }

    /* Files no reader of fields claimed: the surface mask, or unknown. */
    std::vector<unsigned char> mask;
    bool have_mask = false;
    for (size_t k : unclaimed) {
	const ArchiveInput &input = walk.inputs[k];
	Source src = {input.path.c_str(), nullptr, 0};
	std::string reason;
	int answer = 0;

	if (hemisphere != 0) {
	    std::vector<unsigned char> found;
	    answer = read_surface_mask(src, hemisphere, &found, &reason);
	    if (answer > 0 && !have_mask) {
		mask.swap(found);
		have_mask = true;
	    }
	}
	char hint = hemisphere_hint(input.path);
	if (request.hemisphere != 0 && hint != 0
		&& hint != request.hemisphere) {
	    /* The other hemisphere's file. */
	} else if (answer < 0) {
	    loaded.skipped.push_back({input.path, reason.empty()
		    ? input.path + ": refused" : reason});
	} else if (answer == 0) {
	    loaded.skipped.push_back({input.path, input.path
		    + ": not a file of a known kind"});
	}
    }
    for (size_t k = 0; k < pending.size(); k++) {
	Field &f = pending[k];
	if (have_mask) {
	    apply_surface(mask, &f);
	} else {
	    f.product += " (no surface types)";
	    f.generation = 0;
	}
	loaded.months.push_back(month_of(&f, walk.inputs[pending_input[k]].path));
    }

    if (loaded.months.empty()) {
	std::string text = request_text(request);
	Tcl_Obj *message = (request.hemisphere != 0)
		? Tcl_ObjPrintf("no month of the %s hemisphere in %s",
			hemisphere_word(request.hemisphere), text.c_str())
		: Tcl_ObjPrintf("no month of sea-ice concentration in %s",
			text.c_str());
	if (!loaded.skipped.empty()) {
	    Tcl_AppendPrintfToObj(message, " (%d skipped, first: %s)",
		    (int) loaded.skipped.size(),
		    loaded.skipped.front().reason.c_str());
	}
	Tcl_SetObjResult(interp, message);
	return TCL_ERROR;
    }
    loaded.grid = grid_of(hemisphere);
    keep_newest(&loaded);
    code = report_progress(&progress, total, total, true);
    if (code != TCL_OK) {
	return code;
    }
    if (!cache_file.empty()) {
	cache_write(cache_file, request.hemisphere, walk.inputs, loaded);
    }
    *archive = std::move(loaded);
    return TCL_OK;
}
