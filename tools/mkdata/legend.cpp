/*
 * legend.cpp --
 *
 *	The legend image of the maps (doc/legend.gif): a title, a colour bar
 *	from 0 to 100% drawn in the maps' own colours with ticks every 10%
 *	and labels every 20%, and swatches for open water, land, coastline
 *	and no data.  The shapes are drawn here; the lettering is rendered
 *	by ImageMagick's `convert` with a TrueType font into a grey-level
 *	coverage image (PGM), which is then laid over the picture with its
 *	coverage rounded to a few levels so that the GIF keeps a small
 *	palette.  PGM carries no date or comment, so the result is the same
 *	on every run.
 */

#include "mkdata.h"

#include <cstdio>
#include <cstdlib>

static const int WIDTH = 360;
static const int HEIGHT = 216;
static const int BAR_LEFT = 30;		/* x of 0% */
static const int BAR_STEP = 3;		/* pixels per percent */
static const int BAR_TOP = 58;
static const int BAR_BOTTOM = 84;	/* first row below the bar */
static const int COVERAGE_LEVELS = 8;	/* grey levels of the lettering */

static const Rgb WHITE = {255, 255, 255};
static const Rgb BLACK = {0, 0, 0};

/* One piece of lettering: centred at x (or left-aligned), top at y. */
struct Label {
    int x;
    int y;
    int centred;		/* 1: x is the centre, 0: the left edge */
    int size;			/* point size */
    int bold;
    const char *text;		/* ImageMagick text: % written as %% */
};

static const Label LABELS[] = {
    {WIDTH / 2, 8, 1, 15, 1, "Sea-Ice Concentration"},
    {WIDTH / 2, 30, 1, 11, 0, "monthly average, percent of the sea surface"},
    {BAR_LEFT + 0 * BAR_STEP, 92, 1, 11, 0, "0"},
    {BAR_LEFT + 20 * BAR_STEP, 92, 1, 11, 0, "20"},
    {BAR_LEFT + 40 * BAR_STEP, 92, 1, 11, 0, "40"},
    {BAR_LEFT + 60 * BAR_STEP, 92, 1, 11, 0, "60"},
    {BAR_LEFT + 80 * BAR_STEP, 92, 1, 11, 0, "80"},
    {BAR_LEFT + 100 * BAR_STEP, 92, 1, 11, 0, "100%%"},
    {WIDTH / 2, 110, 1, 10, 0,
	"concentrations below 15%% are shown as open water"},
    {62, 137, 0, 11, 0, "Open water"},
    {62, 163, 0, 11, 0, "Ice, 15%% to 100%%"},
    {222, 137, 0, 11, 0, "Land"},
    {222, 163, 0, 11, 0, "Coastline"},
    {62, 189, 0, 11, 0, "No data (North Pole hole)"},
};

static void
fill(std::vector<Rgb> *pix, int x0, int y0, int x1, int y1, Rgb c)
{
    for (int y = y0; y < y1; y++) {
	for (int x = x0; x < x1; x++) {
	    (*pix)[(size_t) y * WIDTH + x] = c;
	}
    }
}

/* A swatch: a 28x16 box of colour c outlined in black, top-left x, y. */
static void
swatch(std::vector<Rgb> *pix, int x, int y, Rgb c)
{
    fill(pix, x, y, x + 28, y + 16, BLACK);
    fill(pix, x + 1, y + 1, x + 27, y + 15, c);
}

/*
 * draw_shapes --
 *
 *	The colour bar with its outline and ticks, and the swatches.
 */
static void
draw_shapes(std::vector<Rgb> *pix)
{
    int right = BAR_LEFT + 100 * BAR_STEP;

    fill(pix, BAR_LEFT - 1, BAR_TOP - 1, right + 2, BAR_BOTTOM + 1, BLACK);
    for (int x = BAR_LEFT; x <= right; x++) {
	int c = (x - BAR_LEFT) / BAR_STEP;

	fill(pix, x, BAR_TOP, x + 1, BAR_BOTTOM,
	    ice_colour(c < 15 ? 0 : c));
    }
    for (int c = 0; c <= 100; c += 10) {
	int x = BAR_LEFT + c * BAR_STEP;

	fill(pix, x, BAR_BOTTOM + 1, x + 1, BAR_BOTTOM + (c % 20 ? 4 : 7),
	    BLACK);
    }
    swatch(pix, 28, 136, ice_colour(0));
    /* A small ramp as the ice swatch. */
    fill(pix, 28, 162, 56, 178, BLACK);
    for (int x = 29; x < 55; x++) {
	fill(pix, x, 163, x + 1, 177, ice_colour(15 + (x - 29) * 85 / 25));
    }
    swatch(pix, 188, 136, LAND_COLOUR);
    swatch(pix, 188, 162, COAST_COLOUR);
    swatch(pix, 28, 188, NODATA_COLOUR);
}

/* Reads a binary 8-bit PGM of the legend's size into cover. */
static bool
read_pgm(const std::string &path, std::vector<unsigned char> *cover)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    int w = 0, h = 0, maxval = 0;

    if (f == NULL) {
	std::perror(path.c_str());
	return false;
    }
    bool ok = std::fscanf(f, "P5 %d %d %d", &w, &h, &maxval) == 3
	&& w == WIDTH && h == HEIGHT && maxval == 255 && std::fgetc(f) != EOF;
    cover->assign((size_t) WIDTH * HEIGHT, 0);
    ok = ok && std::fread(cover->data(), 1, cover->size(), f) == cover->size();
    std::fclose(f);
    if (!ok) {
	std::fprintf(stderr, "mkdata: %s: not the expected lettering\n",
	    path.c_str());
    }
    return ok;
}

/*
 * render_lettering --
 *
 *	Has convert draw every label white on black and reads back the
 *	coverage.  The bold face is the font file's -Bold sibling.
 */
static bool
render_lettering(const std::string &convert, const std::string &font,
    const std::string &workdir, std::vector<unsigned char> *cover)
{
    std::string bold = font;
    std::string::size_type dot = bold.rfind(".ttf");
    std::string out = workdir + "/legend-lettering.pgm";
    char geometry[64];

    if (dot != std::string::npos) {
	bold.insert(dot, "-Bold");
	FILE *probe = std::fopen(bold.c_str(), "rb");
	if (probe == NULL) {
	    bold = font;
	} else {
	    std::fclose(probe);
	}
    }
    std::snprintf(geometry, sizeof(geometry), "%dx%d", WIDTH, HEIGHT);
    std::string command = shell_quote(convert) + " -size " + geometry
	+ " xc:black -fill white -antialias -density 72";
    for (const Label &l : LABELS) {
	command += std::string(" -font ") + shell_quote(l.bold ? bold : font);
	command += " -pointsize " + std::to_string(l.size);
	if (l.centred) {
	    std::snprintf(geometry, sizeof(geometry), "%+d%+d",
		l.x - WIDTH / 2, l.y);
	    command += std::string(" -gravity North -annotate ") + geometry;
	} else {
	    std::snprintf(geometry, sizeof(geometry), "%+d%+d", l.x, l.y);
	    command += std::string(" -gravity NorthWest -annotate ") + geometry;
	}
	command += " " + shell_quote(l.text);
    }
    command += " -colorspace Gray -depth 8 " + shell_quote("pgm:" + out);
    if (std::system(command.c_str()) != 0) {
	std::fprintf(stderr, "mkdata: failed: %s\n", command.c_str());
	return false;
    }
    return read_pgm(out, cover);
}

/*
 * legend_write --
 *
 *	Draws the legend and writes it as a GIF.  Returns false, with a
 *	message, when convert fails or the file cannot be written.
 */
bool
legend_write(const std::string &path, const std::string &convert,
    const std::string &font, const std::string &workdir)
{
    std::vector<Rgb> pix((size_t) WIDTH * HEIGHT, WHITE);
    std::vector<unsigned char> cover;

    if (!render_lettering(convert, font, workdir, &cover)) {
	return false;
    }
    draw_shapes(&pix);
    for (size_t i = 0; i < pix.size(); i++) {
	int level = (cover[i] * (COVERAGE_LEVELS - 1) + 127) / 255;

	if (level > 0) {
	    /* Lettering is black, laid over the white background. */
	    unsigned char v = (unsigned char) (255 - 255 * level
		/ (COVERAGE_LEVELS - 1));
	    pix[i] = Rgb{v, v, v};
	}
    }
    return gif_write(path, WIDTH, HEIGHT, pix);
}
