/*
 * analysis.h --
 *
 *	Interface of the archive's analysis: the 1981-2010 climatology of a
 *	calendar month, the anomaly and difference fields, the ice edge and
 *	the median ice edge as outlines between cells, the regions that
 *	extent and area can be restricted to, and the colour maps the
 *	fields are drawn in, and the exports.  Everything here works on the
 *	image layout of store.h.  No Tcl: failures are values (false with a
 *	message); the subcommands over it are in tcl/.
 */

#ifndef NIVORA_ANALYSIS_H
#define NIVORA_ANALYSIS_H

#include "store.h"
#include "climatology.h"
#include "season.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

/* The years of the climatology and of the median ice edge: the period
 * chosen (climatology.h), 1981-2010 unless another is asked for. */
enum {
    CLIMATOLOGY_FIRST_YEAR = PERIOD_DEFAULT_FIRST,
    CLIMATOLOGY_MIN_YEARS = PERIOD_MIN_YEARS,	/* fewer at a cell: no
						 * climatology */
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
    MODE_CONCENTRATION, MODE_ANOMALY, MODE_DIFFERENCE, MODE_TREND,
    MODE_SEASON
};

/* A trend map needs this many complete years at a cell. */
enum { TREND_MIN_YEARS = 20 };

/* The climatology of one calendar month, image layout. */
struct Climatology {
    int month = 0;			/* 1..12; 0: not computed */
    int first_year = 0;			/* of its period */
    int months_used = 0;		/* complete months of the period held */
    std::vector<float> mean;		/* percent; valid where years >= 20 */
    std::vector<unsigned char> years;	/* years with a value at the cell */
    std::vector<unsigned char> ice_years; /* years of at least 15% (or
					 * the pole hole) at the cell */
};

/*
 * One region set of a mask file: its regions' codes in image layout (-1
 * in none) and, per cell, what the mask says of the surface there
 * (MASK_OCEAN, MASK_LAND or MASK_UNKNOWN) for the count of cells where
 * mask and product disagree.
 */
enum { MASK_LAND = 0, MASK_OCEAN = 1, MASK_UNKNOWN = 2 };
struct RegionSet {
    std::string name;			/* as the file names it */
    std::vector<int> codes;		/* image layout */
    std::vector<unsigned char> surface;	/* image layout */
    bool has_surface = false;		/* the file codes land too */
    std::vector<std::pair<int, std::string>> names;	/* code, name shown */
    std::vector<std::string> raw;	/* the names as the file gives them */
};

/* The region-mask file loaded last for one grid. */
struct RegionFile {
    char hemisphere = 0;		/* grid it lies on; 0: none loaded */
    std::string path;
    std::vector<RegionSet> sets;
};

/* The last mask made, kept since a series asks for the same one often. */
struct RegionMask {
    char hemisphere = 0;
    std::string key;
    std::vector<unsigned char> mask;
    int set = -1;			/* of the grid's region file, or -1 */
};

/*
 * What the analysis keeps between calls, one per interpreter (in the
 * archive command's state): the climatologies of the twelve calendar
 * months, computed on use, the region file and the last mask.
 */
struct AnalysisCache {
    Climatology climatologies[12];
    RegionFile region_files[2];		/* north, south */
    RegionMask last_mask;
    const DayStore *days = nullptr;	/* the archive's days, or none */
    std::map<int, SeasonYear> seasons;	/* the ice seasons, by year */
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
    int period = CLIMATOLOGY_FIRST_YEAR;	/* anomaly: its first year */
    std::vector<float> value;		/* percent or percentage points */
    std::vector<unsigned char> klass;	/* CLASS_VALUE or the cell's class */
    /*
     * Trend: per cell 1 where the trend differs from zero at 95%, by
     * the interval adjusted for the residuals' lag-1 autocorrelation;
     * the calendar month (0: the annual mean) and its years.
     */
    std::vector<unsigned char> significant;
    int trend_month = 0;
    int first_year = 0, last_year = 0;
    /*
     * Ice season: days of at least 15% of the calendar year first_year,
     * or (anomaly) their difference from the period's mean over the
     * years counted; the year's days, those held and complete, and per
     * cell the SeasonGap of a cell of class "no climatology".
     */
    bool season_anomaly = false;
    int season_days = 0, season_complete = 0;
    std::vector<unsigned char> season_gap;
};

/* analysis.cpp */
bool	month_in_climatology(const GridSpec &grid, const ArchiveMonth &month,
	    int first_year = CLIMATOLOGY_FIRST_YEAR);
const Climatology &climatology_of(AnalysisCache *cache,
	    const Archive &archive, int month,
	    int first_year = CLIMATOLOGY_FIRST_YEAR);
void	map_field(AnalysisCache *cache, const Archive &archive, MapMode mode,
	    int index, int reference, MapField *field,
	    int first_year = CLIMATOLOGY_FIRST_YEAR);
void	trend_field(const Archive &archive, int month, MapField *field);
void	map_field_codes(AnalysisCache *cache, const Archive &archive,
	    MapMode mode, const unsigned char *codes, const signed char *fine,
	    int calendar_month, bool has_reference,
	    const unsigned char *other, const signed char *other_fine,
	    MapField *field, int first_year = CLIMATOLOGY_FIRST_YEAR);
void	outline_segments(const GridSpec &grid,
	    const std::vector<unsigned char> &inside,
	    std::vector<int> *segments);
void	analysis_forget(AnalysisCache *cache);
const std::vector<unsigned char> *region_mask_kept(AnalysisCache *cache,
	    const GridSpec &grid, const std::string &key);
bool	region_mask_make(AnalysisCache *cache, const GridSpec &grid,
	    const std::string &key, const char *name, const double *box,
	    const std::vector<unsigned char> **mask, std::string *error);
std::vector<std::string> region_names(const AnalysisCache *cache,
	    const GridSpec &grid);
bool	load_region_file(AnalysisCache *cache, const GridSpec &grid,
	    const char *path, std::string *reason);
const RegionFile &region_file_of(const AnalysisCache *cache,
	    const GridSpec &grid);
std::string region_display_name(const std::string &raw);
std::string region_listed_name(const RegionFile &file, size_t set, size_t k);
int	region_disagreement(const AnalysisCache *cache, const GridSpec &grid,
	    int set, const std::vector<unsigned char> &codes);

/* season.cpp */
void	season_field(AnalysisCache *cache, const DayStore &days, int year,
	    bool anomaly, int period, MapField *field);
std::string season_gap_text(const MapField &field, size_t k);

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

/* export.cpp: false with *error ("cannot write "PATH": WHY") when the
 * file could not be written (the old one kept). */
bool	export_geotiff(const GridSpec &grid, const MapField &field,
	    const ExportSource &source, const char *path, std::string *error);
bool	export_netcdf(const GridSpec &grid, const MapField &field,
	    const ExportSource &source, const char *path, std::string *error);
bool	export_gif(const GridSpec &grid, const std::vector<MapField> &frames,
	    const unsigned char *colours, double range, int zoom,
	    int delay_ms, const char *path, std::string *error);
bool	export_gif_photos(
	    const std::vector<std::vector<unsigned char>> &planes,
	    int width, int height, int delay_ms, const char *path,
	    std::string *error);

#endif /* NIVORA_ANALYSIS_H */
