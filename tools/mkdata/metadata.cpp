/*
 * metadata.cpp --
 *
 *	The metadata text of the sample data (doc/metadata.met), which the
 *	viewer shows in its Documentation window: what the maps show and
 *	how their colours code it, the grid, the months, where the data
 *	come from and what they cannot be used for, the calibration figures
 *	reached, and how to put real monthly files in their place.
 *
 *	The window is 80 characters wide, in a fixed-width font of 8 pixels
 *	a character, with a tab stop every 32 pixels (4 characters) in Tk's
 *	tabular style: the n-th tab of a line moves to the n-th stop, or by
 *	one space when the text is already past it.  So the text is laid
 *	out with tabs counted that way: a column starts after as many tabs
 *	as its stop number, and what stands before it ends short of that
 *	stop.  No line is longer than 79 characters so counted.
 */

#include "mkdata.h"

#include <cstdio>

static const char *HEADER =
"Monthly Average Polar Sea-Ice Concentration: bundled sample data\n"
"\n"
"These are the twelve monthly maps of the Arctic (data/n) and of the\n"
"Southern Ocean (data/s) that come with nivora.  They are SYNTHETIC: a\n"
"parametric climatology calibrated to published monthly means, drawn on\n"
"real coastlines.  They show what the monthly average ice cover looks\n"
"like through the year; they are not measurements.\n"
"\n"
"VALUES\n"
"\n"
"Each pixel holds one value for its 25 km grid cell:\n"
"\n"
"\t0-100\t\tsea-ice concentration, percent of the sea surface\n"
"\t\t\tcovered by ice\n"
"\t157\t\tno data (the North Pole's hole, below)\n"
"\t168\t\tland\n"
"\n"
"Concentrations below 15% are shown as 0 (open water), as the usual\n"
"15% extent threshold does.  North of 87.2N every ocean cell is 157:\n"
"the polar orbits of the passive-microwave satellites leave a hole\n"
"there (the record since 1987).  There is no hole in the south.\n"
"\n"
"COLOUR CODING\n"
"\n"
"The viewer reads a pixel's red, green and blue (0-255) this way:\n"
"\n"
"\t1.\tred = green: a concentration, red * 100 / 255 in integer\n"
"\t\tdivision (0-100).  The maps use the smallest such grey\n"
"\t\tlevel v for each value and a blue of max(v, 96), so open\n"
"\t\twater is navy (0, 0, 96) and full ice white.\n"
"\t2.\telse red = 0: no data.  The maps use (0, 104, 55).\n"
"\t3.\telse: land.  The maps use a tan (205, 179, 139), and one\n"
"\t\tshade darker (160, 134, 96) for coastline cells, land\n"
"\t\tcells beside an ocean cell.\n"
"\n"
"Blue is never read.  The legend (Help, Legend) shows the colours.\n"
"\n"
"THE GRID\n"
"\n"
"Polar stereographic projection of the Hughes 1980 ellipsoid (semi-major\n"
"axis 6378.273 km, eccentricity squared 0.006693883), true to scale at\n"
"70N on the north grid and 70S on the south grid; square cells of 25 km.\n"
"\n"
"\tArctic\t\t\t304 columns by 448 rows; 45W runs from the pole\n"
"\t\t\t\tstraight down the image, 135E straight up.\n"
"\tAntarctic\t\t\t316 columns by 332 rows; 0E runs from the pole\n"
"\t\t\t\tstraight up the image, 180 straight down.\n"
"\n"
"Column c and row r count from 0 at the top-left pixel.  The centre of\n"
"a cell, in km from the pole with y growing upwards, is\n"
"\n"
"\tnorth\t\tx = 25 c - 3837.5, y = 25 (448 - r) - 5337.5\n"
"\tsouth\t\tx = 25 c - 3937.5, y = 25 (332 - r) - 3937.5\n"
"\n"
"This is the viewer's own convention.  It lies one row (25 km) north of\n"
"the published grids of this size and projection, whose row r has its\n"
"centre at y = 5837.5 - 25 r (north) or 4337.5 - 25 r (south): a file\n"
"on a published grid reads one row off in the viewer.  The sample maps\n"
"are drawn on the viewer's grid, so every pixel is the place that the\n"
"viewer reports for it.\n"
"\n"
"THE MONTHS\n"
"\n"
"\tArctic\t\t\tdata/n/01n.gif to 12n.gif, January to December\n"
"\tAntarctic\t\t\tdata/s/01s.gif to 12s.gif, January to December\n"
"\n"
"Each map is the average of its calendar month over many years (a\n"
"climatology), not the map of any particular year.\n"
"\n"
"PROVENANCE AND LIMITS\n"
"\n"
"Land.  The GSHHG shorelines (Global Self-consistent Hierarchical\n"
"High-resolution Geography), version 2.3.7, intermediate resolution, by\n"
"P. Wessel and W. H. F. Smith, distributed under the GNU Lesser General\n"
"Public License version 3 or later; read through the Generic Mapping\n"
"Tools (Debian packages gmt and gmt-gshhg-low).  A cell is land when its\n"
"centre lies on land.  Lakes count as land.  Antarctica is taken at its\n"
"ice front, so the floating ice shelves (Ross, Ronne-Filchner, Amery and\n"
"the others) are land, as on the usual sea-ice maps.\n"
"\n"
"Ice.  No real gridded climatology was available, so the ice is a\n"
"model.  Every ocean cell has one ice index for the whole year, in\n"
"degrees of latitude: its absolute latitude (in the south shifted by a\n"
"smooth function of longitude and raised near the coast), blended with\n"
"values set for about forty regional seas (warm Atlantic water keeps the\n"
"Norwegian Sea and the southern Barents Sea open; Hudson Bay, Baffin\n"
"Bay, the Sea of Okhotsk, the Bering Sea, the Baltic's northern gulfs\n"
"freeze in winter and thaw in summer; the Weddell Sea and the Amundsen\n"
"and Bellingshausen coasts keep ice through the southern summer), plus\n"
"a faint smooth texture.  A month is one threshold on that index, its\n"
"ice edge: inside it the concentration rises from 15% at the edge\n"
"towards the month's pack concentration across a marginal zone.  For\n"
"every month the edge was chosen so that the extent matches the\n"
"1981-2010 monthly mean of the passive-microwave record, and the width\n"
"of the marginal zone so that the ice area matches its mean (where no\n"
"area figure was at hand, an assumed area-to-extent ratio).\n"
"\n"
"Extent is the ground area of cells at or above 15%, with the pole hole\n"
"counted as ice; area is concentration times ground area, without the\n"
"hole.  A cell's ground area is 625 km2 divided by the square of the\n"
"projection's scale factor at its latitude.  In million km2:\n"
"\n";

static const char *FOOTER =
"\n"
"(* no published area figure: assumed area-to-extent ratio)\n"
"\n"
"Limits.  The maps have no year-to-year variability, no leads, no\n"
"polynyas except the Ross Sea's summer opening, no fast ice, and edges\n"
"smoother than any real month.  Concentrations inside the pack follow\n"
"the model, not observations.  Use the maps to learn the viewer and the\n"
"seasonal cycle, not for research.\n"
"\n"
"USING REAL MONTHLY FILES\n"
"\n"
"Put twelve GIF files of the same size and colour coding in data/n\n"
"(01n.gif to 12n.gif, 304 by 448) or data/s (01s.gif to 12s.gif, 316\n"
"by 332); the viewer reads whatever is there.  To make them from\n"
"gridded concentrations (0-100, 157, 168 per cell) on a published grid:\n"
"\n"
"\t1.\tShift the grid down by one row to the viewer's convention:\n"
"\t\tinsert a row of 157 at the top and drop the bottom row.\n"
"\t2.\tColour each cell by the coding above: a value v in 0-100\n"
"\t\tas grey (g, g, b) with g = ceil(255 v / 100), 157 with red\n"
"\t\t0 and green not 0, 168 with red not 0 and not green.\n"
"\t3.\tWrite each month as a GIF file (up to 256 colours).\n"
"\n"
"The legend and this text are doc/legend.gif and doc/metadata.met.  All\n"
"of the sample data are made by the program in tools/mkdata\n"
"(make sample-data), which prints the figures above.\n";

static const char *MONTHS[12] = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"
};

/*
 * write_table --
 *
 *	One hemisphere's table of figures: columns at every second tab stop
 *	(8 characters apart), each cell at most 6 characters wide.
 */
static void
write_table(FILE *f, const char *title, const MonthMap maps[12])
{
    std::fprintf(f, "\t%s\n", title);
    std::fprintf(f, "\tmonth\t\textent\t\ttarget\t\tarea\t\ttarget\n");
    for (int m = 0; m < 12; m++) {
	const MonthMap &map = maps[m];

	std::fprintf(f, "\t%s\t\t%.2f\t\t%.2f\t\t%.2f\t\t%.2f%s\n", MONTHS[m],
	    map.got.extent, map.want.extent, map.got.area, map.want.area,
	    map.area_given ? "" : "*");
    }
}

/*
 * metadata_write --
 *
 *	Writes the metadata text with the calibration figures of both
 *	hemispheres.  Returns false, with a message, on a write error.
 */
bool
metadata_write(const std::string &path, const MonthMap north[12],
    const MonthMap south[12])
{
    FILE *f = std::fopen(path.c_str(), "w");

    if (f == NULL) {
	std::perror(path.c_str());
	return false;
    }
    std::fputs(HEADER, f);
    write_table(f, "Arctic", north);
    std::fputs("\n", f);
    write_table(f, "Antarctic", south);
    std::fputs(FOOTER, f);
    if (std::fclose(f) != 0) {
	std::perror(path.c_str());
	return false;
    }
    return true;
}
