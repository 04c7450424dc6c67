/*
 * export.cpp --
 *
 *	A map field written as a file that GIS and analysis programs read:
 *	a two-band GeoTIFF (libtiff, libgeotiff) or a CF-1.8 NetCDF file
 *	(netCDF-C).  Both are on the published grid: published row j is
 *	image row j + 1 (the last published row is held past the image).
 *
 *	Values are 32-bit floats: percent (concentration) or percentage
 *	points (anomaly, difference).  A cell without a value is nodata in
 *	the values (-9999: GeoTIFF GDAL_NODATA tag, NetCDF _FillValue), so
 *	that statistics see values only, and its class is given apart: 250
 *	no climatology, 251 pole hole, 252 lake, 253 coast, 254 land, 255
 *	missing, 0 a value (the GeoTIFF's second band; the NetCDF variable
 *	"surface_class", with flag_values and flag_meanings).  Both files
 *	say what they hold: product, file, date, monthly or daily mean,
 *	mode, units, the climatology's period or the reference (GDAL
 *	metadata and the image description; global and variable
 *	attributes, CF time bounds and climatology bounds).  The GeoTIFF
 *	has the EPSG:3411 (north) or EPSG:3412 (south) geokeys, pixels as
 *	areas, the tie point of the grid's upper-left corner and a pixel
 *	scale of 25000 m.
 *
 *	The animation is an animated GIF (giflib) of several fields in the
 *	viewer's image layout, each cell a block of zoom x zoom pixels, on
 *	one palette: 250 steps of the colour map, then the classes' colours
 *	at the indices of their flags (250 no climatology ... 255 missing).
 *
 *	Each file is written through the atomic save (savefile.h): into a
 *	temporary beside the target, renamed over it only when every write
 *	and the close succeeded, so that a failed save keeps the old file.
 */

#include "analysis.h"
#include "calendar.h"
#include "colours.h"
#include "fdio.h"
#include "locate.h"
#include "savefile.h"

#include <geotiff.h>
#include <geotiffio.h>
#include <geokeys.h>
#include <xtiffio.h>
#include <netcdf.h>
#include <netcdf_mem.h>
#include <gif_lib.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

static const float NODATA = -9999.0f;
static const unsigned char CLASS_FLAGS[] = {0, 250, 251, 252, 253, 254, 255};
static const char CLASS_MEANINGS[] =
	"value no_climatology pole_hole lake coast land missing";
static const char TREND_CLASS_MEANINGS[] =
	"value fewer_than_20_complete_years pole_hole lake coast land missing";
static const char SEASON_CLASS_MEANINGS[] =
	"value incomplete_year_or_days_or_fewer_than_20_complete_years "
	"pole_hole lake coast land missing";

/* The flag meanings of a field's classes. */
static const char *
class_meanings(const MapField &field)
{
    return field.mode == MODE_TREND ? TREND_CLASS_MEANINGS
	    : field.mode == MODE_SEASON ? SEASON_CLASS_MEANINGS
	    : CLASS_MEANINGS;
}

/* The units of a field's values, in words. */
static const char *
field_units(const MapField &field)
{
    return field.mode == MODE_CONCENTRATION ? "percent"
	    : field.mode == MODE_TREND ? "percentage points per decade"
	    : field.mode == MODE_SEASON ? "days"
	    : "percentage points";
}

/* The mode of a field by name; a season's anomaly has one of its own. */
static const char *
field_mode_name(const MapField &field)
{
    static const char *const modes[] = {"concentration", "anomaly",
	"difference", "trend", "ice_season"};
    return field.mode == MODE_SEASON && field.season_anomaly
	    ? "ice_season_anomaly" : modes[field.mode];
}

/* What a season field holds, in words. */
static std::string
season_words(const MapField &field)
{
    std::string text = std::string(field.season_anomaly
	    ? "anomaly of the days" : "days")
	    + " of at least 15% in calendar year "
	    + std::to_string(field.first_year) + " ("
	    + std::to_string(field.season_complete) + " of "
	    + std::to_string(field.season_days) + " days held and complete)";
    if (field.season_anomaly) {
	text += " from the " + period_text(field.period) + " mean ("
		+ std::to_string(field.years) + " complete years held, at "
		"least " + std::to_string((int) CLIMATOLOGY_MIN_YEARS)
		+ " at a cell)";
    }
    return text;
}

/* The field on the published grid: the values, nodata where a cell
 * has none. */
static std::vector<float>
published_values(const GridSpec &grid, const MapField &field)
{
    size_t width = grid.columns;
    std::vector<float> out(width * grid.rows, NODATA);

    for (int j = 0; j < grid.rows; j++) {
	for (size_t i = 0; i < width; i++) {
	    size_t k = (size_t) (j + 1) * width + i;
	    out[(size_t) j * width + i] = field.klass[k] == CLASS_VALUE
		    ? field.value[k] : NODATA;
	}
    }
    return out;
}

/* The classes on the published grid: 0 for a value, else the flag. */
static std::vector<unsigned char>
published_classes(const GridSpec &grid, const MapField &field)
{
    size_t width = grid.columns;
    std::vector<unsigned char> out(width * grid.rows, 0);

    for (int j = 0; j < grid.rows; j++) {
	for (size_t i = 0; i < width; i++) {
	    out[(size_t) j * width + i] = field.klass[(size_t) (j + 1) * width + i];
	}
    }
    return out;
}

/* Sets *error to why the file at path was not written; false. */
static bool
write_failed(std::string *message, const char *path, const char *why)
{
    *message = std::string("cannot write \"") + path + "\": " + why;
    return false;
}

/* The date of an exported field: YYYY-MM or YYYY-MM-DD. */
static std::string
source_date(const ExportSource &source)
{
    char text[48];
    if (source.month == 0) {
	std::snprintf(text, sizeof text, "%04d", source.year);
    } else if (source.day > 0) {
	std::snprintf(text, sizeof text, "%04d-%02d-%02d", source.year,
		source.month, source.day);
    } else {
	std::snprintf(text, sizeof text, "%04d-%02d", source.year,
		source.month);
    }
    return text;
}

/* The file name of a path, without its folders. */
static std::string
base_name(const std::string &path)
{
    return path.substr(path.find_last_of('/') + 1);
}

/*
 * field_items --
 *
 *	What an exported field is, as name and value pairs: product, file,
 *	date, whether a monthly or daily mean, mode, units, and the period
 *	of an anomaly's climatology or the reference of a difference.
 */

static std::vector<std::pair<std::string, std::string>>
field_items(const MapField &field, const ExportSource &source)
{
    std::vector<std::pair<std::string, std::string>> items = {
	{"product", source.product},
	{"source_file", base_name(source.file)},
	{"date", source_date(source)},
	{"mean", field.mode == MODE_SEASON ? "from the daily fields"
		: source.day > 0 ? "daily" : "monthly"},
	{"mode", field_mode_name(field)},
	{"units", field_units(field)},
    };
    if (field.mode == MODE_SEASON) {
	items.push_back({"ice_season", season_words(field)});
    }
    if (field.mode == MODE_TREND) {
	items.push_back({"trend", (field.trend_month == 0
		? std::string("of the annual mean")
		: "of calendar month " + std::to_string(field.trend_month))
		+ ", " + std::to_string(field.first_year) + "-"
		+ std::to_string(field.last_year)});
    }
    if (field.mode == MODE_ANOMALY || (field.mode == MODE_SEASON
	    && field.season_anomaly)) {
	items.push_back({"climatology_period", period_text(field.period)});
	items.push_back({"climatology_years", std::to_string(field.years)});
    }
    if (field.mode == MODE_DIFFERENCE) {
	items.push_back({"reference", source.reference.empty() ? "none held"
		: source.reference});
    }
    items.push_back({"nodata", "-9999 where a cell has no value; its class "
	    "in band 2 (0 a value, 250 no_climatology, 251 pole_hole, "
	    "252 lake, 253 coast, 254 land, 255 missing)"});
    return items;
}

/* The items as one line of text, "name=value; ...". */
static std::string
field_description(const MapField &field, const ExportSource &source)
{
    std::string text;
    for (const auto &item : field_items(field, source)) {
	text += (text.empty() ? "" : "; ") + item.first + "=" + item.second;
    }
    return text;
}

/* Text with the characters XML reserves escaped. */
static std::string
xml_text(const std::string &text)
{
    std::string out;
    for (char c : text) {
	out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;"
		: c == '"' ? "&quot;" : std::string(1, c);
    }
    return out;
}

/* The items as GDAL's metadata document, one Item each. */
static std::string
gdal_metadata(const MapField &field, const ExportSource &source)
{
    static const char *const values[] = {"sea ice concentration (percent)",
	"sea ice concentration anomaly (percentage points)",
	"sea ice concentration difference (percentage points)",
	"linear trend of sea ice concentration (percentage points per "
	    "decade)", "ice season: days of at least 15% (days)"};
    std::string xml = "<GDALMetadata>\n";
    for (const auto &item : field_items(field, source)) {
	xml += "  <Item name=\"" + xml_text(item.first) + "\">"
		+ xml_text(item.second) + "</Item>\n";
    }
    xml += std::string("  <Item name=\"DESCRIPTION\" sample=\"0\" "
	    "role=\"description\">") + (field.mode == MODE_SEASON
	    && field.season_anomaly ? "ice season anomaly (days)"
	    : values[field.mode]) + "</Item>\n";
    xml += "  <Item name=\"units\" sample=\"0\">" + std::string(
	    field_units(field)) + "</Item>\n";
    xml += "  <Item name=\"DESCRIPTION\" sample=\"1\" role=\"description\">"
	    "surface class</Item>\n";
    xml += "  <Item name=\"flag_values\" sample=\"1\">0 250 251 252 253 254 "
	    "255</Item>\n";
    xml += std::string("  <Item name=\"flag_meanings\" sample=\"1\">")
	    + class_meanings(field) + "</Item>\n";
    return xml + "</GDALMetadata>\n";
}

/*
 * export_geotiff --
 *
 *	Writes field as a two-band float GeoTIFF at path: the values, and
 *	the classes of the cells without one.
 */

bool
export_geotiff(const GridSpec &grid, const MapField &field,
	const ExportSource &source, const char *path, std::string *message)
{
    std::vector<float> values = published_values(grid, field);
    std::vector<unsigned char> classes = published_classes(grid, field);
    SaveFile save;
    std::string why;
    if (!save_begin(path, &save, &why)) {
	return write_failed(message, path, why.c_str());
    }
    int fd = dup(save.fd);
    TIFF *tif = fd < 0 ? nullptr : XTIFFFdOpen(fd, path, "w");

    if (tif == nullptr) {
	if (fd >= 0) {
	    close(fd);
	}
	save_abandon(&save);
	return write_failed(message, path, "cannot create the file");
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t) grid.columns);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t) grid.rows);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
    /* Band 1 the values, band 2 the classes: one sample format for
     * both (GDAL reads no mixed formats), the classes as whole numbers. */
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 2);
    uint16_t extra[1] = {EXTRASAMPLE_UNSPECIFIED};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, (uint32_t) 16);
    /* GDAL's nodata tag, an ASCII number, unknown to libtiff itself. */
    static const TIFFFieldInfo gdal_info[] = {
	{TIFFTAG_GDAL_NODATA, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0,
	    (char *) "GDALNoDataValue"},
	{TIFFTAG_GDAL_METADATA, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0,
	    (char *) "GDALMetadata"}
    };
    TIFFMergeFieldInfo(tif, gdal_info, 2);
    TIFFSetField(tif, TIFFTAG_GDAL_NODATA, "-9999");
    std::string description = field_description(field, source);
    TIFFSetField(tif, TIFFTAG_GDAL_METADATA,
	    gdal_metadata(field, source).c_str());
    TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description.c_str());
    double tie[6] = {0, 0, 0, grid.left, grid.top, 0};
    double scale[3] = {grid.cell, grid.cell, 0};
    TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tie);
    TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale);
    GTIF *gtif = GTIFNew(tif);
    GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeProjected);
    GTIFKeySet(gtif, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
    GTIFKeySet(gtif, ProjectedCSTypeGeoKey, TYPE_SHORT, 1,
	    grid.hemisphere == 'N' ? 3411 : 3412);
    GTIFWriteKeys(gtif);
    GTIFFree(gtif);

    bool ok = true;
    for (int j = 0; j < grid.rows && ok; j++) {
	ok = TIFFWriteScanline(tif, &values[(size_t) j * grid.columns],
		(uint32_t) j, 0) >= 0;
    }
    std::vector<float> line(grid.columns);
    for (int j = 0; j < grid.rows && ok; j++) {
	for (int i = 0; i < grid.columns; i++) {
	    line[i] = classes[(size_t) j * grid.columns + i];
	}
	ok = TIFFWriteScanline(tif, line.data(), (uint32_t) j, 1) >= 0;
    }
    /* The directory written and checked here: the close reports nothing. */
    bool flushed = ok && TIFFFlush(tif) == 1;
    XTIFFClose(tif);
    if (!ok || !flushed) {
	save_abandon(&save);
	return write_failed(message, path, ok ? "the file was not written whole"
		: "a row was not written");
    }
    return save_commit(&save, &why) ? true
	    : write_failed(message, path, why.c_str());
}

/* Days from 1970-01-01 to the first day of a month (calendar.h). */
static long
days_since_1970(int year, int month)
{
    return day_number(year, month, 1);
}

/* Text attribute helper. */
static int
put_text(int ncid, int var, const char *name, const std::string &value)
{
    return nc_put_att_text(ncid, var, name, value.size(), value.c_str());
}

/*
 * export_netcdf --
 *
 *	Writes field as a CF-1.8 NetCDF-4 file at path: dimensions time, nv
 *	(the bounds), y, x; coordinates x, y in metres, time in days since
 *	1970-01-01 with its bounds (the month or the day averaged), lat and
 *	lon of each cell as auxiliary coordinates; the grid mapping crs;
 *	the field named after its mode, _FillValue where a cell has no
 *	value; surface_class, the class of each cell with its flag values
 *	and meanings.  An anomaly's climatology is the scalar coordinate
 *	climatology_time with CF climatological bounds (1981 to 2010 of
 *	the calendar month); a difference names its reference.
 */

bool
export_netcdf(const GridSpec &grid, const MapField &field,
	const ExportSource &source, const char *path, std::string *message)
{
    static const char *const long_names[] = {
	"sea ice concentration",
	"sea ice concentration anomaly from the 1981-2010 mean",
	"sea ice concentration difference from a reference",
	"linear trend of sea ice concentration",
	"ice season: days of sea ice concentration of at least 15%"
    };
    bool north = grid.hemisphere == 'N';
    bool daily = source.day > 0;
    std::string long_name = field.mode == MODE_ANOMALY
	    ? "sea ice concentration anomaly from the "
		    + period_text(field.period) + " mean"
	    : field.mode == MODE_SEASON && field.season_anomaly
	    ? "ice season anomaly: days of sea ice concentration of at least "
		    "15% less the " + period_text(field.period) + " mean"
	    : long_names[field.mode];
    std::vector<float> values = published_values(grid, field);
    std::vector<unsigned char> classes = published_classes(grid, field);
    int ncid, dims[3], nv, tvar, tbvar, yvar, xvar, latvar, lonvar, crs, var,
	    cvar, ctvar = -1, cbvar = -1;

    SaveFile save;
    std::string why;
    if (!save_begin(path, &save, &why)) {
	return write_failed(message, path, why.c_str());
    }
    /*
     * Made in memory and written here: a disk error inside the HDF5
     * library leaves it in a state that crashes its later calls, a write
     * of ours only fails.
     */
    int status = nc_create_mem(path, NC_NETCDF4, 1 << 20, &ncid);
    if (status != NC_NOERR) {
	save_abandon(&save);
	return write_failed(message, path, nc_strerror(status));
    }
    nc_def_dim(ncid, "time", 1, &dims[0]);
    nc_def_dim(ncid, "y", grid.rows, &dims[1]);
    nc_def_dim(ncid, "x", grid.columns, &dims[2]);
    nc_def_dim(ncid, "nv", 2, &nv);
    int tb_dims[2] = {dims[0], nv};
    nc_def_var(ncid, "time", NC_DOUBLE, 1, &dims[0], &tvar);
    nc_def_var(ncid, "time_bnds", NC_DOUBLE, 2, tb_dims, &tbvar);
    nc_def_var(ncid, "y", NC_DOUBLE, 1, &dims[1], &yvar);
    nc_def_var(ncid, "x", NC_DOUBLE, 1, &dims[2], &xvar);
    nc_def_var(ncid, "lat", NC_FLOAT, 2, &dims[1], &latvar);
    nc_def_var(ncid, "lon", NC_FLOAT, 2, &dims[1], &lonvar);
    nc_def_var_deflate(ncid, latvar, 0, 1, 4);
    nc_def_var_deflate(ncid, lonvar, 0, 1, 4);
    nc_def_var(ncid, "crs", NC_INT, 0, NULL, &crs);
    if (field.mode == MODE_ANOMALY) {
	nc_def_var(ncid, "climatology_time", NC_DOUBLE, 0, NULL, &ctvar);
	nc_def_var(ncid, "climatology_bounds", NC_DOUBLE, 1, &nv, &cbvar);
    }
    nc_def_var(ncid, field_mode_name(field), NC_FLOAT, 3, dims, &var);
    nc_def_var_deflate(ncid, var, 0, 1, 4);
    nc_def_var(ncid, "surface_class", NC_UBYTE, 3, dims, &cvar);
    nc_def_var_deflate(ncid, cvar, 0, 1, 4);

    put_text(ncid, NC_GLOBAL, "Conventions", "CF-1.8");
    put_text(ncid, NC_GLOBAL, "title", std::string(field.mode == MODE_SEASON
	    ? "Yearly " : daily ? "Daily " : "Monthly ") + long_name + ", "
	    + source_date(source));
    put_text(ncid, NC_GLOBAL, "source", source.product + ", "
	    + base_name(source.file));
    put_text(ncid, NC_GLOBAL, "product", source.product);
    put_text(ncid, NC_GLOBAL, "source_file", base_name(source.file));
    put_text(ncid, NC_GLOBAL, "date", source_date(source));
    if (field.mode == MODE_DIFFERENCE) {
	put_text(ncid, NC_GLOBAL, "reference", source.reference.empty()
		? "none held" : source.reference);
    }
    put_text(ncid, tvar, "standard_name", "time");
    put_text(ncid, tvar, "units", "days since 1970-01-01");
    put_text(ncid, tvar, "calendar", "standard");
    put_text(ncid, tvar, "axis", "T");
    put_text(ncid, tvar, "bounds", "time_bnds");
    put_text(ncid, yvar, "standard_name", "projection_y_coordinate");
    put_text(ncid, yvar, "units", "m");
    put_text(ncid, yvar, "axis", "Y");
    put_text(ncid, xvar, "standard_name", "projection_x_coordinate");
    put_text(ncid, xvar, "units", "m");
    put_text(ncid, xvar, "axis", "X");
    put_text(ncid, latvar, "standard_name", "latitude");
    put_text(ncid, latvar, "units", "degrees_north");
    put_text(ncid, lonvar, "standard_name", "longitude");
    put_text(ncid, lonvar, "units", "degrees_east");
    if (ctvar >= 0) {
	put_text(ncid, ctvar, "standard_name", "time");
	put_text(ncid, ctvar, "long_name", "time of the climatology");
	put_text(ncid, ctvar, "units", "days since 1970-01-01");
	put_text(ncid, ctvar, "calendar", "standard");
	put_text(ncid, ctvar, "climatology", "climatology_bounds");
    }

    double lon0 = north ? GRID_NORTH_MERIDIAN : GRID_SOUTH_MERIDIAN;
    double lat0 = north ? 90.0 : -90.0;
    double parallel = north ? GRID_STANDARD_PARALLEL : -GRID_STANDARD_PARALLEL;
    double a = GRID_SEMI_MAJOR_AXIS_M;
    double inverse_flattening = GRID_INVERSE_FLATTENING;
    double zero = 0.0;
    put_text(ncid, crs, "grid_mapping_name", "polar_stereographic");
    nc_put_att_double(ncid, crs, "straight_vertical_longitude_from_pole",
	    NC_DOUBLE, 1, &lon0);
    nc_put_att_double(ncid, crs, "latitude_of_projection_origin", NC_DOUBLE,
	    1, &lat0);
    nc_put_att_double(ncid, crs, "standard_parallel", NC_DOUBLE, 1, &parallel);
    nc_put_att_double(ncid, crs, "false_easting", NC_DOUBLE, 1, &zero);
    nc_put_att_double(ncid, crs, "false_northing", NC_DOUBLE, 1, &zero);
    nc_put_att_double(ncid, crs, "semi_major_axis", NC_DOUBLE, 1, &a);
    nc_put_att_double(ncid, crs, "inverse_flattening", NC_DOUBLE, 1,
	    &inverse_flattening);
    char transform[128];
    std::snprintf(transform, sizeof transform, "%.0f %.0f 0 %.0f 0 -%.0f",
	    grid.left, grid.cell, grid.top, grid.cell);
    put_text(ncid, crs, "GeoTransform", transform);
    put_text(ncid, crs, "srid", north ? "urn:ogc:def:crs:EPSG::3411"
	    : "urn:ogc:def:crs:EPSG::3412");

    std::string coordinates = field.mode == MODE_ANOMALY
	    ? "time lat lon climatology_time" : "time lat lon";
    put_text(ncid, var, "long_name", long_name);
    if (field.mode == MODE_CONCENTRATION) {
	put_text(ncid, var, "standard_name", "sea_ice_area_fraction");
    }
    /* A difference of percentages is in percent; the long name says
     * what it is a difference of.  A trend is in percent a decade. */
    put_text(ncid, var, "units", field.mode == MODE_TREND
	    ? "percent/(10 year)" : field.mode == MODE_SEASON ? "days"
	    : "percent");
    put_text(ncid, var, "grid_mapping", "crs");
    put_text(ncid, var, "coordinates", coordinates);
    put_text(ncid, var, "ancillary_variables", "surface_class");
    put_text(ncid, var, "cell_methods", field.mode == MODE_SEASON
	    ? "time: sum" : "time: mean");
    if (field.mode == MODE_SEASON) {
	put_text(ncid, var, "comment", season_words(field));
    }
    nc_put_att_float(ncid, var, "_FillValue", NC_FLOAT, 1, &NODATA);
    if (field.mode == MODE_TREND) {
	put_text(ncid, var, "trend", (field.trend_month == 0
		? std::string("of the annual mean")
		: "of calendar month " + std::to_string(field.trend_month))
		+ ", " + std::to_string(field.first_year) + "-"
		+ std::to_string(field.last_year) + ", at least "
		+ std::to_string((int) TREND_MIN_YEARS)
		+ " complete years at a cell");
    }
    if (field.mode == MODE_ANOMALY) {
	put_text(ncid, var, "comment", "the month's mean less the "
		+ period_text(field.period) + " mean of its calendar month ("
		+ std::to_string(field.years) + " years held, at least "
		+ std::to_string((int) CLIMATOLOGY_MIN_YEARS)
		+ " at a cell); the period is climatology_time's bounds");
    }
    if (field.mode == MODE_DIFFERENCE) {
	put_text(ncid, var, "reference", source.reference.empty()
		? "none held" : source.reference);
    }
    put_text(ncid, cvar, "long_name", "surface class of each cell; 0 where "
	    "the field has a value");
    put_text(ncid, cvar, "grid_mapping", "crs");
    put_text(ncid, cvar, "coordinates", "time lat lon");
    nc_put_att_ubyte(ncid, cvar, "flag_values", NC_UBYTE,
	    sizeof CLASS_FLAGS, CLASS_FLAGS);
    put_text(ncid, cvar, "flag_meanings", class_meanings(field));
    status = nc_enddef(ncid);

    /* The mean's period: the month, or the day. */
    double start = (double) days_since_1970(source.year,
	    std::max(1, source.month)) + (daily ? source.day - 1 : 0);
    double end = source.month == 0
	    ? (double) days_since_1970(source.year + 1, 1)
	    : daily ? start + 1
	    : (double) days_since_1970(source.year + (source.month == 12),
		    source.month % 12 + 1);
    double bounds[2] = {start, end};
    double when = start;
    std::vector<double> ys(grid.rows), xs(grid.columns);
    for (int j = 0; j < grid.rows; j++) {
	ys[j] = grid.top - grid.cell * (j + 0.5);
    }
    for (int i = 0; i < grid.columns; i++) {
	xs[i] = grid.left + grid.cell * (i + 0.5);
    }
    std::vector<float> lats((size_t) grid.rows * grid.columns),
	    lons((size_t) grid.rows * grid.columns);
    for (int j = 0; j < grid.rows; j++) {
	for (int i = 0; i < grid.columns; i++) {
	    double lat, lon;
	    mapxy(xs[i] / 1000.0, ys[j] / 1000.0, grid.hemisphere, &lat, &lon);
	    lon = std::fmod(lon + 540.0, 360.0) - 180.0;
	    lats[(size_t) j * grid.columns + i] = (float) lat;
	    lons[(size_t) j * grid.columns + i] = (float) lon;
	}
    }
    if (status == NC_NOERR) status = nc_put_var_double(ncid, tvar, &when);
    if (status == NC_NOERR) status = nc_put_var_double(ncid, tbvar, bounds);
    if (status == NC_NOERR && ctvar >= 0) {
	/* The period's years of the calendar month: CF climatological
	 * bounds. */
	int last = field.period + PERIOD_YEARS - 1;
	double climatology[2] = {
	    (double) days_since_1970(field.period, source.month),
	    (double) days_since_1970(last + (source.month == 12),
		    source.month % 12 + 1)
	};
	double middle = (double) days_since_1970((field.period + last + 1) / 2,
		source.month);
	status = nc_put_var_double(ncid, ctvar, &middle);
	if (status == NC_NOERR) {
	    status = nc_put_var_double(ncid, cbvar, climatology);
	}
    }
    if (status == NC_NOERR) status = nc_put_var_double(ncid, yvar, ys.data());
    if (status == NC_NOERR) status = nc_put_var_double(ncid, xvar, xs.data());
    if (status == NC_NOERR) status = nc_put_var_float(ncid, latvar, lats.data());
    if (status == NC_NOERR) status = nc_put_var_float(ncid, lonvar, lons.data());
    if (status == NC_NOERR) status = nc_put_var_float(ncid, var, values.data());
    if (status == NC_NOERR) status = nc_put_var_uchar(ncid, cvar, classes.data());
    NC_memio memory = {0, nullptr, 0};
    int closed = nc_close_memio(ncid, &memory);
    if (status == NC_NOERR) {
	status = closed;
    }
    bool written = status == NC_NOERR
	    && fd_write_all(save.fd, memory.memory, memory.size);
    int error = errno;
    std::free(memory.memory);
    if (status != NC_NOERR) {
	save_abandon(&save);
	return write_failed(message, path, nc_strerror(status));
    }
    if (!written) {
	save_abandon(&save);
	return write_failed(message, path, std::strerror(error));
    }
    return save_commit(&save, &why) ? true
	    : write_failed(message, path, why.c_str());
}

/* The palette index of a field's cell. */
static int
palette_index(const MapField &field, size_t k, double range)
{
    if (field.klass[k] != CLASS_VALUE) {
	return field.klass[k];
    }
    double t = (field.mode == MODE_CONCENTRATION) ? field.value[k] / 100.0
	    : 0.5 + field.value[k] / (2.0 * range);
    t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
    return (int) (t * 249.0 + 0.5);
}

/*
 * gif_create --
 *
 *	Begins the save of a GIF at path through the atomic save, so that
 *	it has the permissions of every other file the program writes (0666
 *	less the umask; giflib's own open would make it 0600) and a failed
 *	write keeps the old file.  Null with why or *error set, the save
 *	given up.
 */

static GifFileType *
gif_create(const char *path, SaveFile *save, std::string *why, int *error)
{
    *error = 0;
    if (!save_begin(path, save, why)) {
	return nullptr;
    }
    int fd = dup(save->fd);
    GifFileType *gif = fd < 0 ? nullptr : EGifOpenFileHandle(fd, error);
    if (gif == nullptr) {
	if (fd >= 0) {
	    close(fd);
	} else {
	    *why = std::strerror(errno);
	}
	save_abandon(save);
	if (why->empty()) {
	    *why = GifErrorString(*error != 0 ? *error
		    : E_GIF_ERR_OPEN_FAILED);
	}
    }
    return gif;
}

/*
 * gif_begin_loop --
 *
 *	Writes the screen (of colour map map, or none) and the application
 *	extension that makes viewers loop for ever.
 */

static bool
gif_begin_loop(GifFileType *gif, int width, int height, ColorMapObject *map)
{
    static const unsigned char loop[3] = {1, 0, 0};
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
    EGifSetGifVersion(gif, true);
    return ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE)
	    == GIF_OK
	    && EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK
	    && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK
	    && EGifPutExtensionTrailer(gif) == GIF_OK;
}

/* Begins a frame of width x height shown for delay_ms, of colour map map
 * or the screen's. */
static bool
gif_begin_frame(GifFileType *gif, int width, int height, int delay_ms,
	ColorMapObject *map)
{
    GraphicsControlBlock control = {DISPOSE_DO_NOT, false,
	    (delay_ms + 5) / 10, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension)
	    == GIF_OK
	    && EGifPutImageDesc(gif, 0, 0, width, height, false, map) == GIF_OK;
}

/* Closes the GIF and ends its save: committed when ok and the close
 * succeeds, else given up with the error. */
static bool
gif_finish(GifFileType *gif, bool ok, SaveFile *save, const char *path,
	std::string *message)
{
    int error = 0;
    std::string why;
    if (EGifCloseFile(gif, &error) != GIF_OK) {
	ok = false;
    }
    if (!ok) {
	save_abandon(save);
	return write_failed(message, path, "the animation was not written whole");
    }
    return save_commit(save, &why) ? true
	    : write_failed(message, path, why.c_str());
}

/*
 * export_gif --
 *
 *	Writes frames as an animated GIF at path that loops for ever, each
 *	frame shown for delay_ms.  colours is the colour map of the values
 *	(256 entries).
 */

bool
export_gif(const GridSpec &grid, const std::vector<MapField> &frames,
	const unsigned char *colours, double range, int zoom, int delay_ms,
	const char *path, std::string *message)
{
    GifColorType palette[256];
    for (int i = 0; i < 250; i++) {
	const unsigned char *c = colours + 3 * ((i * 255 + 124) / 249);
	palette[i].Red = c[0];
	palette[i].Green = c[1];
	palette[i].Blue = c[2];
    }
    /* The classes at the indices of their flags, 250 to 255. */
    for (int i = 0; i < 6; i++) {
	MapColour c = map_class_colour(250 + i);
	palette[250 + i].Red = c.red;
	palette[250 + i].Green = c.green;
	palette[250 + i].Blue = c.blue;
    }
    int error = 0;
    SaveFile save;
    std::string why;
    GifFileType *gif = gif_create(path, &save, &why, &error);
    if (gif == nullptr) {
	return write_failed(message, path, why.c_str());
    }
    ColorMapObject *map = GifMakeMapObject(256, palette);
    int width = grid.columns * zoom, height = grid.rows * zoom;
    bool ok = gif_begin_loop(gif, width, height, map);

    std::vector<GifPixelType> line(width);
    for (const MapField &field : frames) {
	ok = ok && gif_begin_frame(gif, width, height, delay_ms, NULL);
	for (int r = 0; r < grid.rows && ok; r++) {
	    for (int c = 0; c < grid.columns; c++) {
		int index = palette_index(field, (size_t) r * grid.columns + c,
			range);
		for (int k = 0; k < zoom; k++) {
		    line[c * zoom + k] = (GifPixelType) index;
		}
	    }
	    for (int k = 0; k < zoom && ok; k++) {
		ok = EGifPutLine(gif, line.data(), width) == GIF_OK;
	    }
	}
    }
    GifFreeMapObject(map);
    return gif_finish(gif, ok, &save, path, message);
}

/*
 * export_gif_photos --
 *
 *	Writes frames given as red, green and blue planes (three a frame,
 *	each width x height) as an animated GIF at path that loops for
 *	ever, each frame shown for delay_ms on a palette of its own made by
 *	giflib's quantizer (the frames of a map with its title, key and
 *	colour bar hold more colours than one palette).
 */

bool
export_gif_photos(const std::vector<std::vector<unsigned char>> &planes,
	int width, int height, int delay_ms, const char *path,
	std::string *message)
{
    int error = 0;
    SaveFile save;
    std::string why;
    GifFileType *gif = gif_create(path, &save, &why, &error);
    if (gif == nullptr) {
	return write_failed(message, path, why.c_str());
    }
    bool ok = gif_begin_loop(gif, width, height, NULL);
    std::vector<GifByteType> pixels((size_t) width * height);
    GifColorType colours[256];
    for (size_t f = 0; ok && f + 2 < planes.size(); f += 3) {
	int size = 256;
	std::vector<GifByteType> r(planes[f].begin(), planes[f].end());
	std::vector<GifByteType> g(planes[f + 1].begin(), planes[f + 1].end());
	std::vector<GifByteType> b(planes[f + 2].begin(), planes[f + 2].end());
	if (GifQuantizeBuffer((unsigned) width, (unsigned) height, &size,
		r.data(), g.data(), b.data(), pixels.data(), colours)
		!= GIF_OK) {
	    ok = false;
	    break;
	}
	ColorMapObject *map = GifMakeMapObject(256, colours);
	ok = gif_begin_frame(gif, width, height, delay_ms, map);
	for (int y = 0; y < height && ok; y++) {
	    ok = EGifPutLine(gif, &pixels[(size_t) y * width], width) == GIF_OK;
	}
	GifFreeMapObject(map);
    }
    return gif_finish(gif, ok, &save, path, message);
}
