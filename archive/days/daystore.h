/*
 * daystore.h --
 *
 *	The day store: every daily field of one hemisphere held in one
 *	cache file, each day a zstd frame of its codes (one byte a cell),
 *	so that the store is a small part of the files it was made from
 *	and any day is one read and one decompression away.  The parent
 *	process writes it from the fields its workers decode; the viewer
 *	reads it.  It holds no Tcl: the archive's commands sit on top of it.
 *
 *	The file names the input files it was written from (path, size,
 *	modification and change times, inode, device, product: the cache's
 *	key of a file), each with the days it gave, so that a new store
 *	copies the slices of every file that has not changed instead of
 *	decoding it again.  Each day carries its hemisphere totals (extent,
 *	area, and the missing and ocean areas that say whether it is
 *	complete), computed once when it was written.
 *
 *	A store is written to a fresh temporary file of random name in its
 *	folder (O_CREAT|O_EXCL|O_NOFOLLOW) and renamed into place, or, with
 *	no folder, to an unnamed temporary file that goes with its last
 *	descriptor.  It is opened only as a regular file of the user's own,
 *	never through a link, and every field of its header and tables is
 *	checked, the header included in the checksum, before a slice is
 *	read: a store failing any check is refused (and written anew by the
 *	load), never trusted.
 */

#ifndef NIVORA_DAYSTORE_H
#define NIVORA_DAYSTORE_H

#include "calendar.h"
#include <cstddef>
#include <string>
#include <vector>

/* One input file of the store, as the cache key sees it. */
struct DayFile {
    std::string path;
    long long size = 0;
    long long mtime_ns = 0;	/* modification time, nanoseconds */
    long long ctime_ns = 0;	/* status change time, nanoseconds */
    unsigned long long inode = 0;
    unsigned long long device = 0;
    std::string product;	/* short name shown to users, e.g. "CDR v4" */
    int generation = 0;		/* of the product; the higher wins a date */
};

/* One day held. */
struct DaySlot {
    int date;			/* days since 1970-01-01 */
    int file;			/* index into the store's files */
    double extent;		/* km^2; NaN: no data that day */
    double area;		/* km^2; NaN likewise */
    double missing;		/* km^2 of no data */
    double ocean;		/* km^2 not land, coast or lake (the pole
				 * hole included) */
    unsigned long long offset = 0;	/* of its frame in the file */
    unsigned long long length = 0;	/* of its frame, bytes */
};

/* A store mapped for reading. */
struct DayStore {
    int fd = -1;
    char hemisphere = 0;	/* 'N' or 'S' */
    int columns = 0;
    int rows = 0;
    size_t slice_bytes = 0;	/* columns x rows: a day decoded */
    const unsigned char *base = nullptr;	/* the whole file, mapped */
    size_t mapped = 0;		/* bytes mapped at base */
    size_t slices_offset = 0;	/* of slot 0's frame */
    std::vector<DayFile> files;
    std::vector<DaySlot> slots;	/* in the order written */
    std::vector<int> files_by_path;	/* file indices sorted by path */
    std::vector<int> days;	/* slots shown, by date, one a date: of
				 * two slots of a date the higher
				 * generation wins, then the later file */
    /* The day last decoded by day_store_codes. */
    mutable std::vector<unsigned char> decoded;
    mutable int decoded_slot = -1;
    mutable bool damaged = false;	/* a frame failed to decode */
};

/* A store being written, to a temporary file renamed into place. */
struct DayWriter {
    int fd = -1;
    int dir = -1;		/* the folder's descriptor (the writer's
				 * own), -1 for an unnamed store */
    std::string path;		/* its name in the folder, for messages */
    std::string temporary;	/* where it is written, in the folder */
    char hemisphere = 0;
    int columns = 0;
    int rows = 0;
    size_t slice_bytes = 0;	/* columns x rows */
    unsigned long long offset = 0;	/* where the next frame goes */
    std::vector<DayFile> files;
    std::vector<DaySlot> slots;
    std::vector<unsigned char> frame;	/* one day compressed */
    void *context = nullptr;	/* the compressor's, ZSTD_CCtx */
    bool failed = false;	/* a write failed: finish refuses */
    bool keep_on_failure = false;	/* a failed finish leaves the
					 * temporary for the caller */
};

/* Calendar dates as day numbers (day_number, day_civil: calendar.h). */
bool	day_parse(const char *text, int *number);	/* "YYYY-MM-DD" */
std::string day_text(int number);			/* "YYYY-MM-DD" */

/* The earliest and latest dates a store may hold. */
extern const int DAY_FIRST_DATE, DAY_LAST_DATE;

/*
 * Writing: into the folder of descriptor dir under name, or, when dir is
 * negative, to an unnamed file in the temporary folder ($TMPDIR or /tmp)
 * that finish hands back open.  The form with a path writes into the
 * path's folder.
 */
bool	day_writer_begin(DayWriter *writer, int dir, const std::string &name,
	    char hemisphere, int columns, int rows);
bool	day_writer_begin(DayWriter *writer, const std::string &path,
	    char hemisphere, int columns, int rows);
int	day_writer_file(DayWriter *writer, const DayFile &file);
bool	day_writer_put(DayWriter *writer, int file, int date,
	    const unsigned char *codes, double extent, double area,
	    double missing = 0.0, double ocean = 0.0);
bool	day_writer_copy(DayWriter *writer, const DayStore &old, int old_file);
/* Finishes the store; with fd, *fd is then the store open for reading
 * (the unnamed store's only name). */
bool	day_writer_finish(DayWriter *writer, std::string *reason,
	    int *fd = nullptr);
void	day_writer_abandon(DayWriter *writer);

/* Reading: by path, by name in a folder, or from a descriptor the store
 * then owns (label names it in reasons). */
bool	day_store_open(const std::string &path, DayStore *store,
	    std::string *reason);
bool	day_store_open_at(int dir, const std::string &name, DayStore *store,
	    std::string *reason);
bool	day_store_map(int fd, const std::string &label, DayStore *store,
	    std::string *reason);
void	day_store_close(DayStore *store);
/* A slot's codes into out (slice_bytes of them): false, with out all
 * missing, when its frame is damaged.  Safe from several threads. */
bool	day_store_decode(const DayStore &store, int slot, unsigned char *out);
/* The same into the store's own buffer, valid until the next call. */
const unsigned char *day_store_codes(const DayStore &store, int slot);
void	day_store_release(const DayStore &store, int slot);
/* Removes name from the folder of dir when it is still this store's
 * file: a store found damaged, so that the next open writes it anew. */
void	day_store_unlink(const DayStore &store, int dir,
	    const std::string &name);
int	day_store_find(const DayStore &store, int date);
/* The entry of a file unchanged since (every field of the key the
 * same), or -1. */
int	day_store_find_file(const DayStore &store, const DayFile &key);
bool	day_file_same(const DayFile &a, const DayFile &b);

#endif /* NIVORA_DAYSTORE_H */
