/*
 * store.h --
 *
 *	Interface of the store: the months of one hemisphere's sea-ice
 *	concentration read from the files people download, held in memory
 *	one byte a cell in the viewer's image layout, and the cache of the
 *	decoded files.  The store uses no Tcl: a load answers a status and a
 *	message, and reports progress through a plain callback; the archive
 *	command (commands.cpp) turns them into Tcl results.
 *
 *	Image layout.  Readers deliver the published layout (row 0 is the
 *	file's top row).  The viewer's grid puts image row r one 25 km row
 *	north of published row r, so published row j is stored as image
 *	row j + 1: image row 0 holds no data (CODE_MISSING).  The published
 *	last row has no image row; it is kept as one more row past the
 *	image (rows + 1 rows are held), so that the totals count every
 *	published cell while the image is the first rows rows.
 */

#ifndef NIVORA_STORE_H
#define NIVORA_STORE_H

#include "daystore.h"
#include "decode.h"
#include "field.h"

#include <set>
#include <string>
#include <vector>

/* One month held: where it came from and its codes in image layout. */
struct ArchiveMonth {
    int year;
    int month;			/* 1..12 */
    std::string product;	/* short name, e.g. "CDR v4" */
    std::string sensor;		/* platform of a file of several sensors'
				 * fields (Field::sensor), or empty */
    int generation;		/* of the product; the higher wins */
    std::string file;		/* the file it was read from */
    std::vector<unsigned char> codes;	/* columns * (rows + 1), image layout */
    std::vector<signed char> fine;	/* empty, or per mille beside codes
					 * (Field::fine), same layout */
    bool several = false;	/* the file holds several months (an
				 * all-months aggregate) */
    bool totaled = false;	/* totals holds its hemisphere totals, as
				 * decoded (Field::totals) */
    MonthTotals totals = {0.0, 0.0, 0.0, 0.0, false};
};

/* A file left out of the archive and why. */
struct ArchiveSkip {
    std::string file;
    std::string reason;
};

/* One input file as the walk found it and the cache keys it. */
struct ArchiveInput {
    std::string path;
    long long size;
    long long mtime_ns;		/* modification time, nanoseconds */
    long long ctime_ns;		/* status change time, nanoseconds */
    unsigned long long inode;
    unsigned long long device;
};

/*
 * A loaded archive: one hemisphere, its months sorted, and the day store
 * of its daily fields (daysload.cpp; a file of columns x (rows + 1)
 * slices in image layout), open at day_fd, -1 when it holds no day: the
 * holder maps it (day_store_map) or closes it.  day_note says why the
 * days are not kept in the cache, when they are not.
 */
struct Archive {
    const GridSpec *grid = nullptr;
    std::vector<ArchiveMonth> months;
    std::vector<ArchiveSkip> skipped;
    std::string day_store;	/* its name, for messages */
    int day_fd = -1;
    std::string day_note;
};

/*
 * Progress of a load: called with the files done and the files in all;
 * answers 0 to go on, anything else to stop the load.
 */
typedef int (ArchiveProgress)(void *data, int done, int total);

/* What archive_load is asked for. */
struct ArchiveRequest {
    std::vector<std::string> paths;	/* folders, files, as given */
    char hemisphere = 0;		/* 'N', 'S' or 0 for either */
    bool use_cache = true;
    int workers = -1;			/* decoding processes; 0 decodes
					 * here, -1 the default */
    ArchiveProgress *progress = nullptr;
    void *progress_data = nullptr;
};

/* How a load ended. */
enum ArchiveStatus {
    ARCHIVE_OK,
    ARCHIVE_ERROR,		/* the message says why */
    ARCHIVE_STOPPED		/* the progress callback stopped it */
};

/* store.cpp */
ArchiveStatus archive_load(const ArchiveRequest &request, Archive *archive,
	    std::string *message);
int	archive_find_month(const Archive &archive, int year, int month);
void	archive_to_image(const GridSpec &grid,
	    std::vector<unsigned char> *codes);

/* cache.cpp: the cache of decoded files of one load. */
struct CacheWriter;
struct Cache {
    CacheWriter *writer = nullptr;	/* writing entries, or NULL */
    int dir = -1;		/* descriptor of the cache folder, or -1 */
    std::string folder;
    unsigned long long limit = 0;	/* bytes the entries may take */
    bool wrote = false;		/* an entry was written: prune at close */
    std::vector<unsigned char> buffer;	/* an entry read, kept for the next */
    std::string entry;		/* an entry written, likewise */
    std::set<std::string> current;	/* entries of this load's files */
};
std::string cache_folder();
unsigned long long cache_limit();
int	cache_open_folder(const std::string &folder);
bool	cache_open(Cache *cache);
bool	cache_has_entry(Cache *cache, const ArchiveInput &input);
bool	cache_lookup(Cache *cache, const ArchiveInput &input, Decoded *out);
/*
 * Looks up every input k into (*out)[k] ((*found)[k] then 1), reading
 * the entries in a few threads of this process; *out holds a Decoded for
 * every input already.
 */
void	cache_lookup_all(Cache *cache, const std::vector<ArchiveInput> &inputs,
	    std::vector<Decoded> *out, std::vector<char> *found);
void	cache_store(Cache *cache, const ArchiveInput &input,
	    const Decoded &decoded);
/*
 * cache_store_later writes the entry in a thread of this process, while
 * the caller goes on: input and decoded must stay as they are until
 * cache_wait (which returns once every entry asked for is written) or
 * cache_close (which drops those not begun).  Both join the thread.
 */
void	cache_store_later(Cache *cache, const ArchiveInput &input,
	    const Decoded &decoded);
void	cache_wait(Cache *cache);
void	cache_close(Cache *cache);
/* Joins every writer still running, dropping its queue (at exit). */
void	cache_writers_end_all();

/* daysload.cpp: the daily fields of a load, written to a day store. */
struct DayLoad {
    int dir = -1;		/* the cache folder, or -1 */
    std::string name;		/* the store's name in it */
    std::string note;		/* why the days are not kept, or empty */
    DayStore old;		/* the store of an earlier load */
    bool have_old = false;
    bool take_old = false;	/* the earlier store stands as it is */
    DayWriter writer;
    bool began = false;		/* the writer has begun */
    char hemisphere = 0;	/* of the days written */
};
std::string day_load_name(const ArchiveRequest &request);
void	day_load_begin(DayLoad *load, const std::string &name, bool cached,
	    bool reuse);
int	day_load_find(const DayLoad &load, const ArchiveInput &input);
bool	day_load_covers(const DayLoad &load,
	    const std::vector<ArchiveInput> &inputs);
bool	day_load_copy(DayLoad *load, int old_file);
bool	day_load_put(DayLoad *load, const ArchiveInput &input, Field *field,
	    std::vector<Field> *more);
bool	day_load_finish(DayLoad *load, int *fd, std::string *reason);
void	day_load_end(DayLoad *load);
void	day_load_abandon(DayLoad *load);

/* grid.cpp: true areas of the cells, km^2, published layout. */
const std::vector<double> &cell_areas(const GridSpec &grid);

/* Totals of one month (image layout), km^2 (MonthTotals: field.h). */
MonthTotals month_totals(const GridSpec &grid,
	    const std::vector<unsigned char> &image,
	    const std::vector<signed char> &fine,
	    const unsigned char *region = nullptr);
bool	month_incomplete(const GridSpec &grid,
	    const std::vector<unsigned char> &image,
	    const std::vector<signed char> &fine);

/*
 * stats.cpp: a least-squares trend with its standard error, and the same
 * adjusted for lag-1 autocorrelation of the residuals (an effective
 * sample size n (1 - r1) / (1 + r1)).
 */
struct Trend {
    int count;			/* points fitted */
    double slope;		/* per unit of x */
    double intercept;
    double se;			/* standard error of the slope */
    double low, high;		/* its 95% interval */
    double r1;			/* lag-1 autocorrelation of the residuals,
				 * in x order */
    double n_eff;		/* effective sample size */
    double se_adj;		/* se for n_eff; NaN when n_eff <= 2 */
    double low_adj, high_adj;	/* 95% interval from se_adj and
				 * floor(n_eff) - 2 degrees of freedom;
				 * NaN when n_eff <= 3 */
};
double	student_t975(int df);
bool	trend_fit(const std::vector<double> &xs,
	    const std::vector<double> &ys, Trend *trend);

#endif /* NIVORA_STORE_H */
