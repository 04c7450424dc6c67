/*
 * landmask.cpp --
 *
 *	The land mask of a grid from the GSHHG shorelines, read through the
 *	Generic Mapping Tools' `gmt select`: every cell centre is passed to
 *	it and a cell is land when its centre lies on land at GSHHG's
 *	intermediate resolution.  Lakes and the islands inside them count as
 *	land, as they do on the maps the viewer is made for; Antarctica is
 *	taken at its ice front, so the ice shelves are land.  Land cells with
 *	an ocean cell beside them (left, right, above or below) are coast,
 *	and on the north grid the ocean north of the pole-hole latitude is
 *	marked as no data.
 */

#include "mkdata.h"

#include <cstdio>
#include <cstdlib>

/* Marks coast cells and the pole hole once the land cells are known. */
static void
classify(Grid *grid)
{
    int w = grid->width;
    int h = grid->height;

    for (int row = 0; row < h; row++) {
	for (int col = 0; col < w; col++) {
	    size_t i = (size_t) row * w + col;
	    static const int step[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

	    if (grid->kind[i] != CELL_LAND) {
		continue;
	    }
	    for (int s = 0; s < 4; s++) {
		int c = col + step[s][0];
		int r = row + step[s][1];

		if (c >= 0 && c < w && r >= 0 && r < h
			&& grid->kind[(size_t) r * w + c] == CELL_OCEAN) {
		    grid->kind[i] = CELL_COAST;
		    break;
		}
	    }
	}
    }
    if (grid->hemisphere == 'N') {
	for (size_t i = 0; i < grid->kind.size(); i++) {
	    if (grid->kind[i] == CELL_OCEAN
		    && grid->lat[i] > POLE_HOLE_LATITUDE) {
		grid->kind[i] = CELL_NODATA;
	    }
	}
    }
}

/*
 * landmask_read --
 *
 *	Runs gmt on the grid's cell centres (files in workdir) and sets each
 *	cell's kind.  Returns false, with a message, when gmt fails.
 */
bool
landmask_read(Grid *grid, const std::string &gmt, const std::string &workdir)
{
    std::string points = workdir + "/centres-" + grid->hemisphere + ".txt";
    std::string land = workdir + "/land-" + grid->hemisphere + ".txt";
    FILE *f = std::fopen(points.c_str(), "w");

    if (f == NULL) {
	std::perror(points.c_str());
	return false;
    }
    for (size_t i = 0; i < grid->lat.size(); i++) {
	/*
	 * Longitudes stay in [0, 360): gmt misplaces points a hair west of
	 * the prime meridian (-2e-9, as cells on the meridian come out).
	 */
	double lon = grid->lon[i] >= 360.0 ? grid->lon[i] - 360.0 : grid->lon[i];

	std::fprintf(f, "%.9f %.9f %zu\n", lon, grid->lat[i], i);
    }
    if (std::fclose(f) != 0) {
	std::perror(points.c_str());
	return false;
    }

    /* Ocean skipped; land, lakes, islands in lakes and ponds kept. */
    std::string command = shell_quote(gmt) + " select " + shell_quote(points)
	+ " -Ns/k/k/k/k -Di -A0+ai --GMT_HISTORY=false > " + shell_quote(land);
    if (std::system(command.c_str()) != 0) {
	std::fprintf(stderr, "mkdata: failed: %s\n", command.c_str());
	return false;
    }

    f = std::fopen(land.c_str(), "r");
    if (f == NULL) {
	std::perror(land.c_str());
	return false;
    }
    double lon, lat, index;
    int count = 0;
    while (std::fscanf(f, "%lf %lf %lf", &lon, &lat, &index) == 3) {
	size_t i = (size_t) index;

	if (i < grid->kind.size()) {
	    grid->kind[i] = CELL_LAND;
	    count++;
	}
    }
    std::fclose(f);
    if (count == 0) {
	std::fprintf(stderr, "mkdata: gmt found no land on the %c grid\n",
	    grid->hemisphere);
	return false;
    }
    classify(grid);
    return true;
}
