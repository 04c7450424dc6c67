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

/* dailycmd.cpp */
extern "C" int daily_create_commands(Tcl_Interp *interp);

#endif /* NIVORA_ARCHIVE_H */
