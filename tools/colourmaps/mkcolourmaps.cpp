/*
 * mkcolourmaps.cpp --
 *
 *	Writes the two computed colour maps of the archive as a C source
 *	fragment (archive/analysis/uniform_maps.inc), 256 entries of red,
 *	green and blue each, from the low end of the scale to the high:
 *
 *	    mkcolourmaps FILE
 *
 *	Both maps are laid out in CIELAB (CIE 15:2004, Colorimetry, 3rd
 *	edition, section 8.2.1: L* = 116 f(Y/Yn) - 16, a* = 500 (f(X/Xn) -
 *	f(Y/Yn)), b* = 200 (f(Y/Yn) - f(Z/Zn)), f(t) = t^(1/3) above
 *	(6/29)^3 and t / (3 (6/29)^2) + 4/29 below), in its polar form of
 *	lightness L*, chroma C* and hue angle h, with the D65 white of
 *	sRGB; the colours are sRGB (IEC 61966-2-1:1999: its primaries'
 *	matrix and its transfer curve), rounded to bytes.
 *
 *	sea-ice         sequential, for concentration: dark navy open water
 *	                to white ice.  L* runs linearly from 15 to 99 with
 *	                the position t in 0..1; the hue turns linearly from
 *	                290 degrees (navy) to 215 (a light cyan-blue) and
 *	                the chroma is (1 - t)(36 + 56 t), which is 36 at the
 *	                dark end, at most about 38 near a fifth and 0 at the
 *	                white end.
 *	blue-white-red  diverging, for anomalies and differences: blue at
 *	                the low end, white at the centre, red at the high
 *	                end, symmetric about the centre.  With s the
 *	                distance from the centre (0 there, 1 at either end,
 *	                entries e and 255 - e at the same s), L* runs
 *	                linearly from 97 at the centre to 32 at the ends
 *	                and the chroma linearly from 0 to 56; the hue is 290
 *	                degrees on the blue side and 30 on the red.
 *
 *	Gamut.  Where a colour of these paths lies outside sRGB, its chroma
 *	is lowered, at the same lightness and hue, to the largest that sRGB
 *	holds (found by bisection to 1e-6); lightness is never changed, so
 *	it stays linear apart from the rounding to bytes.  On the diverging
 *	map the chroma at each s is the smaller of the two sides' largest,
 *	so that the two halves stay mirror images in L* and C*.  The paths
 *	above were chosen inside sRGB, so that no entry of either map needs
 *	the clip today; it guards any change of them.
 *
 *	Run by hand or by the build target colour-maps, which writes the
 *	file into the source tree; a test checks that the committed file is
 *	this program's output.
 */

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const double PI = 3.14159265358979323846;

/* The D65 white of sRGB, Y = 1. */
const double WHITE_X = 0.95047, WHITE_Y = 1.0, WHITE_Z = 1.08883;

/* The inverse of CIELAB's f (CIE 15:2004). */
double
lab_finv(double u)
{
    const double delta = 6.0 / 29.0;

    return u > delta ? u * u * u : 3.0 * delta * delta * (u - 4.0 / 29.0);
}

/*
 * The linear sRGB of a CIELAB colour given as L*, C*, h (degrees), in
 * rgb[3]; returns whether all three lie in 0..1.
 */
bool
lch_to_linear(double l, double c, double h, double rgb[3])
{
    double a = c * std::cos(h * PI / 180.0);
    double b = c * std::sin(h * PI / 180.0);
    double fy = (l + 16.0) / 116.0;
    double x = WHITE_X * lab_finv(fy + a / 500.0);
    double y = WHITE_Y * lab_finv(fy);
    double z = WHITE_Z * lab_finv(fy - b / 200.0);

    /* XYZ to linear sRGB (IEC 61966-2-1). */
    rgb[0] = 3.2406 * x - 1.5372 * y - 0.4986 * z;
    rgb[1] = -0.9689 * x + 1.8758 * y + 0.0415 * z;
    rgb[2] = 0.0557 * x - 0.2040 * y + 1.0570 * z;
    for (int k = 0; k < 3; k++) {
	if (rgb[k] < -1e-9 || rgb[k] > 1.0 + 1e-9) {
	    return false;
	}
    }
    return true;
}

/* The largest chroma sRGB holds at a lightness and hue, up to limit. */
double
max_chroma(double l, double h, double limit)
{
    double rgb[3];

    if (lch_to_linear(l, limit, h, rgb)) {
	return limit;
    }
    double low = 0.0, high = limit;
    while (high - low > 1e-6) {
	double mid = 0.5 * (low + high);
	if (lch_to_linear(l, mid, h, rgb)) {
	    low = mid;
	} else {
	    high = mid;
	}
    }
    return low;
}

/* A linear sRGB component as a byte, through the sRGB transfer curve. */
int
to_byte(double v)
{
    v = v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
    double encoded = v <= 0.0031308 ? 12.92 * v
	    : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return (int) std::lround(encoded * 255.0);
}

/* One entry of a table from L*, C*, h. */
void
put(unsigned char *entry, double l, double c, double h)
{
    double rgb[3];

    lch_to_linear(l, c, h, rgb);
    for (int k = 0; k < 3; k++) {
	entry[k] = (unsigned char) to_byte(rgb[k]);
    }
}

void
make_sea_ice(unsigned char *table)
{
    for (int e = 0; e < 256; e++) {
	double t = e / 255.0;
	double l = 15.0 + 84.0 * t;
	double h = 290.0 - 75.0 * t;
	double c = (1.0 - t) * (36.0 + 56.0 * t);
	put(table + 3 * e, l, max_chroma(l, h, c), h);
    }
}

void
make_blue_white_red(unsigned char *table)
{
    const double blue = 290.0, red = 30.0;

    for (int e = 0; e < 128; e++) {
	double s = (127.5 - e) / 127.5;
	double l = 97.0 - 65.0 * s;
	double c = 56.0 * s;
	c = std::fmin(max_chroma(l, blue, c), max_chroma(l, red, c));
	put(table + 3 * e, l, c, blue);
	put(table + 3 * (255 - e), l, c, red);
    }
}

void
write_table(std::FILE *out, const char *name, const unsigned char *table)
{
    std::fprintf(out, "static const unsigned char %s[256 * 3] = {\n", name);
    for (int e = 0; e < 256; e += 4) {
	std::fprintf(out, "   ");
	for (int k = 0; k < 12; k++) {
	    std::fprintf(out, " %d,", table[3 * e + k]);
	}
	std::fprintf(out, "\n");
    }
    std::fprintf(out, "};\n");
}

} // namespace

int
main(int argc, char **argv)
{
    if (argc != 2) {
	std::fprintf(stderr, "usage: mkcolourmaps FILE\n");
	return 2;
    }
    std::FILE *out = std::fopen(argv[1], "w");
    if (out == nullptr) {
	std::perror(argv[1]);
	return 1;
    }
    unsigned char sea_ice[256 * 3], blue_white_red[256 * 3];
    make_sea_ice(sea_ice);
    make_blue_white_red(blue_white_red);
    std::fprintf(out, "/*\n"
	    " * uniform_maps.inc --\n"
	    " *\n"
	    " *\tThe colour maps sea-ice and blue-white-red, written by\n"
	    " *\ttools/colourmaps/mkcolourmaps.cpp, which says how they are\n"
	    " *\tmade; do not edit (the build target colour-maps remakes it).\n"
	    " */\n\n");
    write_table(out, "sea_ice", sea_ice);
    std::fprintf(out, "\n");
    write_table(out, "blue_white_red", blue_white_red);
    if (std::fclose(out) != 0) {
	std::perror(argv[1]);
	return 1;
    }
    return 0;
}
