/*
 * mkdata.h --
 *
 *	Records and procedures shared by the units of nivora's sample-data
 *	generator (mkdata): the cells of one map grid with their centres,
 *	ground areas and land mask, the monthly concentration codes, and the
 *	entry points of the land-mask, climatology, GIF, legend and metadata
 *	units.
 */

#ifndef NIVORA_MKDATA_H
#define NIVORA_MKDATA_H

#include <string>
#include <vector>

/* Concentration codes of the monthly maps, as the viewer reads them. */
enum {
    MISSING_CODE = 157,		/* no data (the North Pole's hole) */
    LAND_CODE = 168		/* land */
};

/* What a cell is, apart from its ice. */
enum {
    CELL_OCEAN = 0,
    CELL_LAND = 1,		/* land, not touching the ocean */
    CELL_COAST = 2,		/* land next to an ocean cell */
    CELL_NODATA = 3		/* ocean inside the North Pole's hole */
};

/* Latitude north of which ocean cells are coded as no data (north only). */
#define POLE_HOLE_LATITUDE 87.2

/*
 * One grid with everything the generator knows about its cells.  Cells
 * are stored row by row from the top-left corner, index row*width+col.
 */
struct Grid {
    char hemisphere;		/* 'N' or 'S' */
    int width;			/* columns */
    int height;			/* rows */
    std::vector<double> lat;	/* centre latitude, degrees (from xytoll) */
    std::vector<double> lon;	/* centre longitude, degrees in [0, 360] */
    std::vector<double> area;	/* ground area, km^2 */
    std::vector<unsigned char> kind;	/* CELL_* */
};

/* Calibration figures of one month, million km^2. */
struct MonthFigures {
    double extent;		/* cells at or above 15%, pole hole included */
    double area;		/* concentration times ground area */
};

/* A calibrated month: its codes and what the calibration found. */
struct MonthMap {
    std::vector<unsigned char> code;	/* per cell: 0-100, 157 or 168 */
    double edge;		/* ice-index threshold of the month */
    double ramp;		/* width of the marginal zone, index degrees */
    MonthFigures got;		/* figures of the codes */
    MonthFigures want;		/* targets (area target possibly assumed) */
    bool area_given;		/* whether the area target is published */
};

/* mkdata.cpp */
std::string shell_quote(const std::string &word);

/* grid.cpp */
void	grid_build(Grid *grid, char hemisphere);

/* landmask.cpp */
bool	landmask_read(Grid *grid, const std::string &gmt,
	    const std::string &workdir);

/* climate.cpp */
void	climate_month(const Grid &grid, int month, MonthMap *map);
MonthFigures climate_figures(const Grid &grid,
	    const std::vector<unsigned char> &code);

/* gifwrite.cpp */
struct Rgb {
    unsigned char r, g, b;
};
bool	gif_write(const std::string &path, int width, int height,
	    const std::vector<Rgb> &pixels);

/* colours.cpp */
Rgb	code_colour(int code, int kind);
Rgb	ice_colour(int concentration);
extern const Rgb LAND_COLOUR;
extern const Rgb COAST_COLOUR;
extern const Rgb NODATA_COLOUR;

/* legend.cpp */
bool	legend_write(const std::string &path, const std::string &convert,
	    const std::string &font, const std::string &workdir);

/* metadata.cpp */
bool	metadata_write(const std::string &path, const MonthMap north[12],
	    const MonthMap south[12]);

#endif /* NIVORA_MKDATA_H */
