/*
 * extentcsv.h --
 *
 *	The published daily extent table of the sea-ice index (G02135 v3,
 *	N_seaice_extent_daily_v3.0.csv and its S_ twin): a series of daily
 *	extents without maps, read so that users can set the published
 *	values beside those computed here.  No Tcl.
 */

#ifndef NIVORA_EXTENTCSV_H
#define NIVORA_EXTENTCSV_H

#include <string>
#include <vector>

/* One row of the table. */
struct PublishedDay {
    int date;			/* days since 1970-01-01 */
    double extent;		/* km^2; NaN when the row gives none */
    double missing;		/* km^2 of the extent not seen that day */
    std::string source;		/* the source column, as written */
};

/*
 * Reads the table at path: answers 1 (rows filled, *hemisphere 'N' or
 * 'S' from the file's name, 0 when the name does not say), 0 (not such
 * a table: its first line does not name the columns) or -1 (refused: a
 * reason naming the file and the line is set).
 */
int	read_extent_csv(const char *path, char *hemisphere,
	    std::vector<PublishedDay> *rows, std::string *reason);

#endif /* NIVORA_EXTENTCSV_H */
