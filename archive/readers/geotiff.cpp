/*
 * geotiff.cpp --
 *
 *	The GeoTIFF reader of the archive: the sea-ice index's monthly and
 *	daily concentration files (N_YYYYMM_concentration_v3.0.tif,
 *	N_YYYYMMDD_..., S_ south).
 *
 *	A file is recognised by its TIFF signature and read from memory
 *	through libtiff's client I/O, files on disk being read into memory
 *	first, so that both take one path.  It is checked against the grid
 *	its size picks: one band of 16-bit unsigned pixels, a pixel scale of
 *	25 km, a tie point at the grid's upper-left corner, and, where the
 *	GeoTIFF keys are given, a projected model in EPSG:3411 (north) or
 *	EPSG:3412 (south).  The file holds no date: year and month come
 *	from its name, whose hemisphere letter must agree with the grid.
 *
 *	Values: concentration x 10 (0..1000, rounded half up to a percent,
 *	the per mille kept beside it); 2510 pole hole, 2530 coast, 2540
 *	land, 2550 missing; any other value refuses the file, as it does
 *	in the flat files.  Strips and tiles are read alike.
 *
 *	libtiff's and libgeotiff's messages go into the reason of a refused
 *	file, never to the terminal.
 */

#include "field.h"
#include "products.h"
#include "calendar.h"

#include <geotiff.h>
#include <geotiffio.h>
#include <geokeys.h>
#include <geovalues.h>
#include <xtiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

/* Largest file read: the 25 km grids need well under a megabyte. */
static const size_t MAX_FILE_BYTES = 64u << 20;
static const double METRE_TOLERANCE = 0.5;


/* The documented codes of the product, in its raw units. */
static const struct {
    int raw;
    int code;
} tiff_flags[] = {
    {2510, CODE_POLE}, {2530, CODE_COAST}, {2540, CODE_LAND},
    {2550, CODE_MISSING},
};

static const int FULL_CONCENTRATION = 1000;	/* raw value of 100 % */
static const ProductFacts &PRODUCT = PRODUCTS[PRODUCT_G02135];

/* A file in memory, as the client I/O procedures see it. */
struct MemoryFile {
    const unsigned char *data;
    size_t size;
    size_t position;
    std::string message;	/* libtiff's first error */
};

extern "C" tmsize_t
memory_read(thandle_t handle, void *buffer, tmsize_t count)
{
    MemoryFile *file = static_cast<MemoryFile *>(handle);

    if (count <= 0 || file->position >= file->size) {
	return 0;
    }
    size_t n = file->size - file->position;
    if ((size_t) count < n) {
	n = (size_t) count;
    }
    memcpy(buffer, file->data + file->position, n);
    file->position += n;
    return (tmsize_t) n;
}

extern "C" tmsize_t
memory_write(thandle_t, void *, tmsize_t)
{
    return 0;			/* read only */
}

extern "C" toff_t
memory_seek(thandle_t handle, toff_t offset, int whence)
{
    MemoryFile *file = static_cast<MemoryFile *>(handle);
    uint64_t base = whence == SEEK_CUR ? file->position
	    : whence == SEEK_END ? file->size : 0;
    uint64_t target = base + offset;	/* wraps like the offset's sign */

    if (target > file->size) {
	return (toff_t) -1;
    }
    file->position = (size_t) target;
    return target;
}

extern "C" int
memory_close(thandle_t)
{
    return 0;
}

extern "C" toff_t
memory_size(thandle_t handle)
{
    return static_cast<MemoryFile *>(handle)->size;
}

extern "C" int
memory_map(thandle_t, void **, toff_t *)
{
    return 0;			/* no mapping: reads go through memory_read */
}

extern "C" void
memory_unmap(thandle_t, void *, toff_t)
{
}

/* Keeps libtiff's first error message; warnings are dropped. */
extern "C" int
tiff_error(TIFF *, void *user_data, const char *module, const char *format,
    va_list args)
{
    MemoryFile *file = static_cast<MemoryFile *>(user_data);

    if (file->message.empty()) {
	char text[256];
	vsnprintf(text, sizeof text, format, args);
	file->message = std::string(module ? module : "libtiff") + ": " + text;
    }
    return 1;
}

extern "C" int
tiff_warning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

/* libgeotiff's messages: dropped (a bad key directory shows as no keys). */
extern "C" void
geotiff_message(GTIF *, int, const char *, ...)
{
}


/*
 * The bytes of a source: the memory given, or the file read whole.
 * Returns 1, 0 (not a TIFF) or -1.
 */
static int
load_bytes(const Source &src, std::vector<unsigned char> *storage,
    MemoryFile *file, std::string *reason)
{
    unsigned char head[4] = {0, 0, 0, 0};

    if (src.data != nullptr) {
	file->data = src.data;
	file->size = src.size;
	memcpy(head, src.data, src.size < 4 ? src.size : 4);
    } else {
	FILE *f = fopen(src.path, "rb");
	if (f == nullptr) {
	    return 0;
	}
	size_t got = fread(head, 1, 4, f);
	bool tiff = got == 4 && (memcmp(head, "II*\0", 4) == 0
				 || memcmp(head, "MM\0*", 4) == 0
				 || memcmp(head, "II+\0", 4) == 0
				 || memcmp(head, "MM\0+", 4) == 0);
	long size = -1;
	if (tiff && fseek(f, 0, SEEK_END) == 0) {
	    size = ftell(f);
	}
	if (!tiff) {
	    fclose(f);
	    return 0;
	}
	if (size < 0 || (size_t) size > MAX_FILE_BYTES) {
	    fclose(f);
	    return refuse_file(src.path, reason,
		    "cannot be read (too large or unreadable)");
	}
	storage->resize((size_t) size);
	rewind(f);
	got = fread(storage->data(), 1, storage->size(), f);
	fclose(f);
	if (got != storage->size()) {
	    return refuse_file(src.path, reason, "cannot be read");
	}
	file->data = storage->data();
	file->size = storage->size();
    }
    bool tiff = memcmp(head, "II*\0", 4) == 0 || memcmp(head, "MM\0*", 4) == 0
	    || memcmp(head, "II+\0", 4) == 0 || memcmp(head, "MM\0+", 4) == 0;
    return tiff ? 1 : 0;
}

/*
 * Year, month, day (0 for a month) and hemisphere letter from a name of
 * the form [NS]_YYYYMM_concentration_v3....tif, or [NS]_YYYYMMDD_... for
 * a day (these files hold no date of their own); false when it has
 * another form or names no such date.
 */
static bool
parse_name(const char *path, char *hemisphere, int *year, int *month,
	int *day)
{
    const char *slash = strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    char letter;
    int y, m, d = 0, used = 0;
    size_t len = strlen(name);

    if (sscanf(name, "%c_%4d%2d_concentration_v3%n", &letter, &y, &m, &used) != 3
	    || used == 0) {
	used = 0;
	if (sscanf(name, "%c_%4d%2d%2d_concentration_v3%n", &letter, &y, &m,
		&d, &used) != 4 || used == 0) {
	    return false;
	}
    }
    if ((letter != 'N' && letter != 'S') || m < 1 || m > 12 || y < 1900
	    || len < 4 || strcmp(name + len - 4, ".tif") != 0
	    || (d != 0 && !calendar_valid(y, m, d))) {
	return false;
    }
    *hemisphere = letter;
    *year = y;
    *month = m;
    *day = d;
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * check_georeference --
 *
 *	The pixel scale, tie point and GeoTIFF keys of an image against the
 *	grid.  Returns 1 or -1.
 *
 *----------------------------------------------------------------------
 */

static int
check_georeference(const Source &src, TIFF *tif, MemoryFile *file,
    const GridSpec &g, std::string *reason)
{
    bool north = g.hemisphere == 'N';
    uint16_t count = 0;
    double *scale = nullptr, *tie = nullptr;

    if (!TIFFGetField(tif, TIFFTAG_GEOPIXELSCALE, &count, &scale)
	    || count < 2 || scale == nullptr) {
	return refuse_file(src.path, reason,
		"no pixel scale: not georeferenced");
    }
    if (!(std::fabs(scale[0] - g.cell) <= METRE_TOLERANCE
	  && std::fabs(scale[1] - g.cell) <= METRE_TOLERANCE)) {
	return refuse_file(src.path, reason, "pixel scale "
		+ reason_number(scale[0]) + " x " + reason_number(scale[1])
		+ " m is not the grid's 25000 m");
    }
    double sx = scale[0], sy = scale[1];
    if (!TIFFGetField(tif, TIFFTAG_GEOTIEPOINTS, &count, &tie) || count < 6
	    || tie == nullptr) {
	return refuse_file(src.path, reason,
		"no tie point: not georeferenced");
    }
    double tie_i = tie[0], tie_j = tie[1], tie_x = tie[3], tie_y = tie[4];

    GTIF *gtif = GTIFNewEx(tif, geotiff_message, file);
    unsigned short model = 0, raster = 0, pcs = 0;
    bool has_model = false, has_pcs = false;
    if (gtif != nullptr) {
	has_model = GTIFKeyGet(gtif, GTModelTypeGeoKey, &model, 0, 1) == 1;
	if (GTIFKeyGet(gtif, GTRasterTypeGeoKey, &raster, 0, 1) != 1) {
	    raster = RasterPixelIsArea;
	}
	has_pcs = GTIFKeyGet(gtif, ProjectedCSTypeGeoKey, &pcs, 0, 1) == 1;
	GTIFFree(gtif);
    }
    if (has_model && model != ModelTypeProjected) {
	return refuse_file(src.path, reason, "model type "
		+ std::to_string(model)
		+ " is not a projected coordinate system");
    }
    int want = north ? 3411 : 3412;
    if (has_pcs && pcs != want && pcs != KvUserDefined) {
	return refuse_file(src.path, reason, "EPSG:" + std::to_string(pcs)
		+ " is not the " + (north ? "north" : "south")
		+ " grid's EPSG:" + std::to_string(want));
    }

    /* The tie point's pixel is its corner, or its centre for points. */
    double half = raster == RasterPixelIsPoint ? 0.5 : 0.0;
    double left = tie_x - (tie_i + half) * sx;
    double top = tie_y + (tie_j + half) * sy;
    if (!(std::fabs(left - g.left) <= METRE_TOLERANCE
	  && std::fabs(top - g.top) <= METRE_TOLERANCE)) {
	return refuse_file(src.path, reason, "tie point ("
		+ reason_number(left) + ", " + reason_number(top)
		+ ") is not the " + (north ? "north" : "south")
		+ " grid's corner (" + reason_number(g.left) + ", "
		+ reason_number(g.top) + ")");
    }
    return 1;
}

/*
 * The code of one raw value and its per-mille correction (field.h), or
 * -1 for a value the product does not define.
 */
static int
decode_value(unsigned v, signed char *fine)
{
    *fine = 0;
    if (v <= (unsigned) FULL_CONCENTRATION) {
	int code = (int) ((v * 100 + FULL_CONCENTRATION / 2)
			  / FULL_CONCENTRATION);
	*fine = (signed char) ((int) (v * 1000 / FULL_CONCENTRATION)
			       - 10 * code);
	return code;
    }
    for (const auto &flag : tiff_flags) {
	if ((unsigned) flag.raw == v) {
	    return flag.code;
	}
    }
    return -1;
}

/*
 * read_pixels --
 *
 *	Reads the one band of 16-bit pixels of an image of strips or of
 *	tiles into *pixels, row by row.  Returns 1 or -1.
 */

static int
read_pixels(const Source &src, TIFF *tif, MemoryFile *file, uint32_t width,
    uint32_t height, std::vector<uint16_t> *pixels, std::string *reason)
{
    pixels->assign((size_t) width * height, 0);
    if (!TIFFIsTiled(tif)) {
	tmsize_t line = TIFFScanlineSize(tif);
	if (line < (tmsize_t) (2 * width)) {
	    return refuse_file(src.path, reason,
		    "rows shorter than the image's width");
	}
	std::vector<uint16_t> row((size_t) line / 2 + 1);
	for (uint32_t j = 0; j < height; j++) {
	    if (TIFFReadScanline(tif, row.data(), j, 0) < 0) {
		return refuse_file(src.path, reason, "row "
			+ std::to_string(j) + " cannot be read"
			+ (file->message.empty() ? ""
			   : " (" + file->message + ")"));
	    }
	    std::copy(row.begin(), row.begin() + width,
		      pixels->begin() + (size_t) j * width);
	}
	return 1;
    }
    uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    tmsize_t tile_bytes = TIFFTileSize(tif);
    if (tw == 0 || th == 0 || tw > 4096 || th > 4096
	    || tile_bytes < (tmsize_t) (2 * (size_t) tw * th)) {
	return refuse_file(src.path, reason, "tiles of "
		+ std::to_string(tw) + " x " + std::to_string(th)
		+ " pixels cannot be read");
    }
    std::vector<uint16_t> tile((size_t) tile_bytes / 2 + 1);
    for (uint32_t y = 0; y < height; y += th) {
	for (uint32_t x = 0; x < width; x += tw) {
	    if (TIFFReadTile(tif, tile.data(), x, y, 0, 0) < 0) {
		return refuse_file(src.path, reason, "tile at column "
			+ std::to_string(x) + ", row " + std::to_string(y)
			+ " cannot be read"
			+ (file->message.empty() ? ""
			   : " (" + file->message + ")"));
	    }
	    for (uint32_t j = y; j < y + th && j < height; j++) {
		for (uint32_t i = x; i < x + tw && i < width; i++) {
		    (*pixels)[(size_t) j * width + i]
			    = tile[(size_t) (j - y) * tw + (i - x)];
		}
	    }
	}
    }
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * read_image --
 *
 *	Checks and decodes an open TIFF into *out.  Returns 1 or -1.
 *
 *----------------------------------------------------------------------
 */

static int
read_image(const Source &src, TIFF *tif, MemoryFile *file, Field *out,
    std::string *reason)
{
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, format = SAMPLEFORMAT_UINT;
    uint16_t planar = PLANARCONFIG_CONTIG;

    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);

    const GridSpec *grid = nullptr;
    for (const GridSpec *g : {&grid_north, &grid_south}) {
	if (width == (uint32_t) g->columns && height == (uint32_t) g->rows) {
	    grid = g;
	}
    }
    if (grid == nullptr) {
	return refuse_file(src.path, reason, "image of "
		+ std::to_string(width) + " x " + std::to_string(height)
		+ " pixels is neither the north "
		  "(304 x 448) nor the south (316 x 332) 25 km grid");
    }
    if (bits != 16 || samples != 1 || format != SAMPLEFORMAT_UINT) {
	return refuse_file(src.path, reason, std::to_string(samples)
		+ " band(s) of " + std::to_string(bits)
		+ "-bit pixels, not one band of 16-bit unsigned integers");
    }
    if (check_georeference(src, tif, file, *grid, reason) < 0) {
	return -1;
    }
    char letter;
    int year, month, day;
    if (!parse_name(src.path, &letter, &year, &month, &day)) {
	return refuse_file(src.path, reason,
		"name does not give the month (it should "
		  "be N_YYYYMM_concentration_v3.0.tif or S_..., "
		  "N_YYYYMMDD_... for a day)");
    }
    if (letter != grid->hemisphere) {
	return refuse_file(src.path, reason, std::string("name says the ")
		+ (letter == 'N' ? "north" : "south") + ", the grid is the "
		+ (grid->hemisphere == 'N' ? "north" : "south") + "'s");
    }

    std::vector<uint16_t> pixels;
    if (read_pixels(src, tif, file, width, height, &pixels, reason) < 0) {
	return -1;
    }
    std::vector<unsigned char> codes((size_t) width * height);
    std::vector<signed char> fine((size_t) width * height);
    for (size_t k = 0; k < codes.size(); k++) {
	int code = decode_value(pixels[k], &fine[k]);
	if (code < 0) {
	    return refuse_file(src.path, reason, "value "
		    + std::to_string(pixels[k]) + " at column "
		    + std::to_string(k % width) + ", row "
		    + std::to_string(k / width) + " is not a code of "
		    + PRODUCT.name);
	}
	codes[k] = (unsigned char) code;
    }
    Field field;
    field.hemisphere = grid->hemisphere;
    field.year = year;
    field.month = month;
    field.day = day;
    field.product = PRODUCT.name;
    field.generation = PRODUCT.precedence;
    field.codes.swap(codes);
    field.fine.swap(fine);
    *out = std::move(field);
    return 1;
}

int
read_geotiff(const Source &src, Field *field, std::string *reason)
{
    std::vector<unsigned char> storage;
    MemoryFile file = {nullptr, 0, 0, std::string()};
    int answer = load_bytes(src, &storage, &file, reason);

    if (answer <= 0) {
	return answer;
    }
    XTIFFInitialize();
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_error, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_warning, &file);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, (tmsize_t) MAX_FILE_BYTES);
    TIFF *tif = TIFFClientOpenExt(src.path, "rm", &file, memory_read,
				  memory_write, memory_seek, memory_close,
				  memory_size, memory_map, memory_unmap, options);
    TIFFOpenOptionsFree(options);
    if (tif == nullptr) {
	return refuse_file(src.path, reason, "cannot be read as TIFF"
		+ (file.message.empty() ? "" : " (" + file.message + ")"));
    }
    answer = read_image(src, tif, &file, field, reason);
    TIFFClose(tif);
    return answer;
}
