/*
 * mkdata.cpp --
 *
 *	The sample-data generator of nivora: writes the twelve monthly
 *	sea-ice concentration maps of each hemisphere (data/n/01n.gif to
 *	12n.gif, data/s/01s.gif to 12s.gif), the legend image
 *	(doc/legend.gif) and the metadata text (doc/metadata.met) under an
 *	output directory.  The land comes from the GSHHG shorelines through
 *	`gmt`, the ice from the calibrated synthetic climatology of
 *	climate.cpp, the legend's lettering from ImageMagick's `convert`.
 *	It prints the extent and area of every month beside its target and
 *	fails when a month misses its tolerance.  The output depends only on
 *	the inputs, never on the time or the machine.
 *
 *	Usage: nivora_mkdata --gmt PROGRAM --convert PROGRAM --font FILE
 *	           --work DIRECTORY OUTPUT-DIRECTORY
 */

#include "mkdata.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

/* Tolerances the calibrated months must meet. */
static const double EXTENT_TOLERANCE = 0.05;	/* relative */
static const double AREA_TOLERANCE = 0.10;	/* relative, published areas */
static const double RATIO_LOW = 0.60;		/* area / extent */
static const double RATIO_HIGH = 0.95;

/* Single-quotes a word for the shell. */
std::string
shell_quote(const std::string &word)
{
    std::string out = "'";

    for (char c : word) {
	if (c == '\'') {
	    out += "'\\''";
	} else {
	    out += c;
	}
    }
    return out + "'";
}

/* Command-line settings. */
struct Options {
    std::string gmt;
    std::string convert;
    std::string font;
    std::string work;
    std::string out;
};

static bool
parse_options(int argc, char **argv, Options *opt)
{
    for (int i = 1; i < argc; i++) {
	std::string *slot = NULL;

	if (std::strcmp(argv[i], "--gmt") == 0) {
	    slot = &opt->gmt;
	} else if (std::strcmp(argv[i], "--convert") == 0) {
	    slot = &opt->convert;
	} else if (std::strcmp(argv[i], "--font") == 0) {
	    slot = &opt->font;
	} else if (std::strcmp(argv[i], "--work") == 0) {
	    slot = &opt->work;
	} else if (argv[i][0] != '-' && opt->out.empty()) {
	    opt->out = argv[i];
	    continue;
	} else {
	    return false;
	}
	if (++i == argc) {
	    return false;
	}
	*slot = argv[i];
    }
    return !opt->gmt.empty() && !opt->convert.empty() && !opt->font.empty()
	&& !opt->work.empty() && !opt->out.empty();
}

/* Writes one month's map of a grid. */
static bool
write_month(const Grid &grid, int month, const MonthMap &map,
    const std::string &dir)
{
    std::vector<Rgb> pixels(map.code.size());
    char name[16];

    for (size_t i = 0; i < pixels.size(); i++) {
	pixels[i] = code_colour(map.code[i], grid.kind[i]);
    }
    std::snprintf(name, sizeof(name), "/%02d%c.gif", month,
	grid.hemisphere == 'N' ? 'n' : 's');
    return gif_write(dir + name, grid.width, grid.height, pixels);
}

/*
 * report --
 *
 *	Prints a hemisphere's table of figures against targets and returns
 *	whether every month is within its tolerances.
 */
static bool
report(const char *title, const MonthMap maps[12])
{
    static const char *MONTHS[12] = {
	"Jan", "Feb", "Mar", "Apr", "May", "Jun",
	"Jul", "Aug", "Sep", "Oct", "Nov", "Dec"
    };
    bool ok = true;

    std::printf("%s (million km^2)\n", title);
    std::printf("  month  extent  target   area  target  ratio"
	"   edge  ramp\n");
    for (int m = 0; m < 12; m++) {
	const MonthMap &map = maps[m];
	double ratio = map.got.area / map.got.extent;
	bool good = std::fabs(map.got.extent / map.want.extent - 1.0)
		<= EXTENT_TOLERANCE
	    && (!map.area_given || std::fabs(map.got.area / map.want.area
		- 1.0) <= AREA_TOLERANCE)
	    && ratio >= RATIO_LOW && ratio <= RATIO_HIGH;

	std::printf("  %-5s %7.2f %7.2f %6.2f %6.2f%c %6.3f %6.2f %5.2f%s\n",
	    MONTHS[m], map.got.extent, map.want.extent, map.got.area,
	    map.want.area, map.area_given ? ' ' : '*', ratio, map.edge,
	    map.ramp, good ? "" : "  OUT OF TOLERANCE");
	ok = ok && good;
    }
    std::printf("  (* assumed area target: no published figure)\n");
    return ok;
}

/* Builds, calibrates and writes one hemisphere. */
static bool
make_hemisphere(char hemisphere, const Options &opt, MonthMap maps[12])
{
    Grid grid;
    std::string dir = opt.out + (hemisphere == 'N' ? "/data/n" : "/data/s");

    grid_build(&grid, hemisphere);
    if (!landmask_read(&grid, opt.gmt, opt.work)) {
	return false;
    }
    std::filesystem::create_directories(dir);
    for (int m = 1; m <= 12; m++) {
	climate_month(grid, m, &maps[m - 1]);
	if (!write_month(grid, m, maps[m - 1], dir)) {
	    return false;
	}
    }
    return true;
}

int
main(int argc, char **argv)
{
    Options opt;
    static MonthMap north[12], south[12];

    if (!parse_options(argc, argv, &opt)) {
	std::fprintf(stderr, "usage: %s --gmt PROGRAM --convert PROGRAM"
	    " --font FILE --work DIRECTORY OUTPUT-DIRECTORY\n", argv[0]);
	return 2;
    }
    std::filesystem::create_directories(opt.work);
    std::filesystem::create_directories(opt.out + "/doc");
    if (!make_hemisphere('N', opt, north) || !make_hemisphere('S', opt, south)
	    || !legend_write(opt.out + "/doc/legend.gif", opt.convert,
		opt.font, opt.work)
	    || !metadata_write(opt.out + "/doc/metadata.met", north, south)) {
	return 1;
    }
    bool ok = report("Arctic", north);
    ok = report("Antarctic", south) && ok;
    return ok ? 0 : 1;
}
