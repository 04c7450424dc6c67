/*
 * analysis.h --
 *
 *	Interface of the archive's analysis: the 1981-2010 climatology of a
 *	calendar month, the anomaly and difference fields, the ice edge and
 *	the median ice edge as outlines between cells, the regions that
 *	extent and area can be restricted to, and the colour maps the
 *	fields are drawn in.  Everything here works on the image layout of
 *	archive.h.
 */

#ifndef NIVORA_ANALYSIS_H
#define NIVORA_ANALYSIS_H

#include "archive.h"

#include <string>
#include <utility>
#include <vector>

/* The years of the climatology and of the median ice edge. */
enum {
    CLIMATOLOGY_FIRST_YEAR = 1981,
    CLIMATOLOGY_LAST_YEAR = 2010,
    CLIMATOLOGY_MIN_YEARS = 20,	/* fewer at a cell: no climatology */
    EDGE_PERCENT = 15		/* the ice edge's concentration */
};

/*
 * A cell's class in a map field besides CODE_POLE ... CODE_MISSING:
 * a value, or a cell the climatology does not cover.  The number is
 * also the cell's flag value in exported files.
 */
enum {
    CLASS_VALUE = 0,
    CLASS_NO_CLIMATOLOGY = 250
};

enum MapMode {
    MODE_CONCENTRATION, MODE_ANOMALY, MODE_DIFFERENCE
};

/* The climatology of one calendar month, image layout. */
struct Climatology {
    int month = 0;			/* 1..12; 0: not computed */
    int months_used = 0;		/* months of 1981-2010 held */
    std::vector<float> mean;		/* percent; valid where years >= 20 */
    std::vector<unsigned char> years;	/* years with a value at the cell */
    std::vector<unsigned char> ice_years; /* years of at least 15% (or
					 * the pole hole) at the cell */
};

/* The region-mask file loaded last: its codes in image layout. */
struct RegionFile {
    char hemisphere = 0;		/* grid it lies on; 0: none loaded */
    std::vector<int> codes;		/* image layout */
    std::vector<std::pair<int, std::string>> names;	/* code, name */
};

/* The last mask made, kept since a series asks for the same one often. */
struct RegionMask {
    char hemisphere = 0;
    std::string key;
    std::vector<unsigned char> mask;
};

/*
 * What the analysis keeps between calls, one per interpreter (in the
 * archive command's state): the climatologies of the twelve calendar
 * months, computed on use, the region file and the last mask.
 */
struct AnalysisCache {
    Climatology climatologies[12];
    RegionFile region_file;
    RegionMask last_mask;
    const DayStore *days = nullptr;	/* the archive's days, or none */
};

/* A field to show or export, image layout. */
struct MapField {
    MapMode mode = MODE_CONCENTRATION;
    int index = -1;			/* the month shown */
    int reference = -1;			/* difference: the month subtracted */
    int day = -1;			/* a day shown: its day number */
    int reference_day = -1;		/* difference of a day: the day
					 * subtracted, -1 none */
    int years = 0;			/* anomaly: climatology months used */
    std::vector<float> value;		/* percent or percentage points */
    std::vector<unsigned char> klass;	/* CLASS_VALUE or the cell's class */
};

/* analysis.cpp */
bool	month_in_climatology(const GridSpec &grid, const ArchiveMonth &month);
const Climatology &climatology_of(AnalysisCache *cache,
	    const Archive &archive, int month);
void	map_field(AnalysisCache *cache, const Archive &archive, MapMode mode,
	    int index, int reference, MapField *field);
void	map_field_codes(AnalysisCache *cache, const Archive &archive,
	    MapMode mode, const unsigned char *codes, int calendar_month,
	    bool has_reference, const unsigned char *other, MapField *field);
void	outline_segments(const GridSpec &grid,
	    const std::vector<unsigned char> &inside,
	    std::vector<int> *segments);
void	analysis_forget(AnalysisCache *cache);
int	region_mask(Tcl_Interp *interp, AnalysisCache *cache,
	    const GridSpec &grid, int objc, Tcl_Obj *const objv[],
	    const std::vector<unsigned char> **mask);
int	analysis_subcommand(Tcl_Interp *interp, AnalysisCache *cache,
	    const Archive *archive, const char *name, int objc,
	    Tcl_Obj *const objv[]);

/* colourmaps.cpp: 256 entries of red, green, blue each. */
const unsigned char *colour_map(const char *name);
extern const char *const colour_map_names[];

/* What an exported field is of: its date, product and file. */
struct ExportSource {
    int year = 0, month = 0;
    int day = 0;		/* 0: the month's mean */
    std::string product;
    std::string file;
    std::string reference;	/* difference: the month or day
				 * subtracted, empty if none */
};

/* export.cpp */
int	export_geotiff(Tcl_Interp *interp, const GridSpec &grid,
	    const MapField &field, const ExportSource &source,
	    const char *path);
int	export_netcdf(Tcl_Interp *interp, const GridSpec &grid,
	    const MapField &field, const ExportSource &source,
	    const char *path);
int	export_gif(Tcl_Interp *interp, const GridSpec &grid,
	    const std::vector<MapField> &frames, const unsigned char *colours,
	    double range, int zoom, int delay_ms, const char *path);

int	export_gif_photos(Tcl_Interp *interp,
	    const std::vector<std::vector<unsigned char>> &planes,
	    int width, int height, int delay_ms, const char *path);

/* photo.cpp */
int	archive_photo_put_rgba(Tcl_Interp *interp, const char *image_name,
	    const unsigned char *rgba, int columns, int rows);
int	archive_photo_get_rgb(Tcl_Interp *interp, const char *image_name,
	    std::vector<unsigned char> planes[3], int *width, int *height);

#endif /* NIVORA_ANALYSIS_H */
