/*
 * archive.h --
 *
 *	Interface of the archive: the months of one hemisphere's sea-ice
 *	concentration read from the files people download, held in memory
 *	one byte a cell in the viewer's image layout, with the Tcl command
 *	"archive" over it.
 *
 *	Image layout.  Readers deliver the published layout (row 0 is the
 *	file's top row).  The viewer's grid puts image row r one 25 km row
 *	north of published row r, so published row j is stored as image
 *	row j + 1: image row 0 holds no data (CODE_MISSING).  The published
 *	last row has no image row; it is kept as one more row past the
 *	image (rows + 1 rows are held), so that the totals count every
 *	published cell while the image is the first rows rows.
 */

#ifndef NIVORA_ARCHIVE_H
#define NIVORA_ARCHIVE_H

#include "field.h"

#include <tcl.h>

#include <string>
#include <vector>

/* One month held: where it came from and its codes in image layout. */
struct ArchiveMonth {
    int year;
    int month;			/* 1..12 */
    std::string product;	/* short name, e.g. "CDR v4" */
    int generation;		/* of the product; the higher wins */
    std::string file;		/* the file it was read from */
    std::vector<unsigned char> codes;	/* columns * (rows + 1), image layout */
    std::vector<signed char> fine;	/* empty, or per mille beside codes
					 * (Field::fine), same layout */
};

/* A file left out of the archive and why. */
struct ArchiveSkip {
    std::string file;
    std::string reason;
};

/* One input file as the cache key sees it. */
struct ArchiveInput {
    std::string path;
    long long size;
    long long mtime_ns;		/* modification time, nanoseconds */
};

/* A loaded archive: one hemisphere, its months sorted. */
struct Archive {
    const GridSpec *grid = nullptr;
    std::vector<ArchiveMonth> months;
    std::vector<ArchiveSkip> skipped;
};

/*
 * Progress of a load: called with the files done and the files in all;
 * answers TCL_OK to go on, anything else to stop the load (the load then
 * returns that code, the message left in the interpreter by the callback).
 */
typedef int (ArchiveProgress)(void *data, int done, int total);

/* What archive_load is asked for. */
struct ArchiveRequest {
    std::vector<std::string> paths;	/* folders, files, as given */
    char hemisphere = 0;		/* 'N', 'S' or 0 for either */
    bool use_cache = true;
    ArchiveProgress *progress = nullptr;
    void *progress_data = nullptr;
};

/* store.cpp */
int	archive_load(Tcl_Interp *interp, const ArchiveRequest &request,
	    Archive *archive);
int	archive_find_month(const Archive &archive, int year, int month);
void	archive_to_image(const GridSpec &grid,
	    std::vector<unsigned char> *codes);

/* cache.cpp */
std::string cache_path(const ArchiveRequest &request,
	    const std::vector<ArchiveInput> &inputs);
bool	cache_read(const std::string &path, char hemisphere,
	    const std::vector<ArchiveInput> &inputs, Archive *archive);
void	cache_write(const std::string &path, char hemisphere,
	    const std::vector<ArchiveInput> &inputs, const Archive &archive);

/* grid.cpp: true areas of the cells, km^2, published layout. */
const std::vector<double> &cell_areas(const GridSpec &grid);

/* Totals of one month (image layout), km^2. */
struct MonthTotals {
    double extent;		/* cells of at least 15% and the pole hole */
    double area;		/* concentration x cell area over the cells
				 * of at least 15%, pole hole out */
    double missing;		/* cells of no data */
    double ocean;		/* every cell not land, coast or lake */
    bool incomplete;		/* missing is more than 5% of ocean */
};
MonthTotals month_totals(const GridSpec &grid,
	    const std::vector<unsigned char> &image,
	    const std::vector<signed char> &fine,
	    const unsigned char *region = nullptr);

/* stats.cpp: a least-squares trend with its standard error. */
struct Trend {
    int count;			/* points fitted */
    double slope;		/* per unit of x */
    double intercept;
    double se;			/* standard error of the slope */
    double low, high;		/* its 95% interval */
};
double	student_t975(int df);
bool	trend_fit(const std::vector<double> &xs,
	    const std::vector<double> &ys, Trend *trend);

/* photo.cpp: the only Tk calls of the archive. */
int	archive_photo_put(Tcl_Interp *interp, const char *image_name,
	    const unsigned char *codes, int columns, int rows);

/* commands.cpp */
extern "C" int archive_create_commands(Tcl_Interp *interp);

#endif /* NIVORA_ARCHIVE_H */
