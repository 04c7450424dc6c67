/*
 * archive.h --
 *
 *	Interface of the archive's Tcl side: the command "archive" over the
 *	store (store.h) and the one unit that draws into a photo image.
 */

#ifndef NIVORA_ARCHIVE_H
#define NIVORA_ARCHIVE_H

#include "store.h"

#include "dayseries.h"

#include <tcl.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

struct ArchiveState;
struct AnalysisCache;

/* The days of an interpreter's archive: its day store, mapped. */
struct DayState {
    ArchiveState *owner = nullptr;	/* for the shared code objects */
    DayStore store;
    bool open = false;
    std::vector<Tcl_Obj *> objects;	/* labels of store.days, shared */
    std::map<std::string, std::vector<DayTotals>> region_totals;
    std::vector<unsigned char> pixels;	/* archive photo's buffer */
    std::string name;		/* the store's name in the cache folder */
    bool forgotten = false;	/* a damaged store's name removed */
};

/*
 * photo.cpp: the only Tk calls of the archive.  pixels is the caller's
 * buffer, kept from call to call.
 */
int	archive_photo_put(Tcl_Interp *interp, const char *image_name,
	    const unsigned char *codes, int columns, int rows,
	    std::vector<unsigned char> *pixels);

/* commands.cpp */
extern "C" int archive_create_commands(Tcl_Interp *interp);
Tcl_Obj *archive_code_object(ArchiveState *state, int code);
AnalysisCache *archive_analysis_cache(ArchiveState *state);

/* daycommands.cpp: the archive's days and their subcommands. */
bool	day_archive_attach(DayState *d, int fd, const std::string &name,
	    std::string *reason);
void	day_archive_detach(DayState *d);
void	archive_day_range(const DayState *d, std::string *first,
	    std::string *last);
void	archive_day_products(const DayState *d,
	    std::vector<std::pair<int, std::string>> *products);
bool	day_subcommand(DayState *d, Tcl_Interp *interp, int objc,
	    Tcl_Obj *const objv[], int *code);

/* productinfo.cpp: the facts of every product the archive reads. */
Tcl_Obj *product_facts_dict(void);

/* getcmd.cpp: archive get, fetching a published folder tree. */
int	archive_get_cmd(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

/* analysiscmd.cpp: the analysis subcommands, the region and period
 * options. */
int	analysis_subcommand(Tcl_Interp *interp, AnalysisCache *cache,
	    const Archive *archive, const char *name, int objc,
	    Tcl_Obj *const objv[]);
int	parse_period_option(Tcl_Interp *interp, Tcl_Obj *value, int *first);
int	region_mask(Tcl_Interp *interp, AnalysisCache *cache,
	    const GridSpec &grid, int objc, Tcl_Obj *const objv[],
	    const std::vector<unsigned char> **mask);

/* tables.cpp: "archive table" and "archive extremes". */
int	table_cmd(Tcl_Interp *interp, AnalysisCache *cache,
	    const Archive &archive, const DayState *days, int objc,
	    Tcl_Obj *const objv[]);
int	extremes_cmd(Tcl_Interp *interp, AnalysisCache *cache,
	    const Archive &archive, const DayState *days, int objc,
	    Tcl_Obj *const objv[]);

/* photo.cpp: a photo image filled from RGBA, or read as three planes. */
int	archive_photo_put_rgba(Tcl_Interp *interp, const char *image_name,
	    const unsigned char *rgba, int columns, int rows);
int	archive_photo_get_rgb(Tcl_Interp *interp, const char *image_name,
	    std::vector<unsigned char> planes[3], int *width, int *height);

/* savecmd.cpp: "archive save begin|commit|abandon PATH". */
int	save_subcommand(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

/* dailycmd.cpp */
extern "C" int daily_create_commands(Tcl_Interp *interp);

#endif /* NIVORA_ARCHIVE_H */
