/*
 * netcdf_loop.cpp --
 *
 *	The yardstick of the archive benchmark: the plainest way to read a
 *	folder of monthly CDR files with netCDF-C, nc_open, nc_get_var and
 *	nc_close of each, nothing decoded.  Prints the seconds the loop took
 *	and the number of files.
 *
 *	Usage: netcdf_loop FILE ...
 */

#include <netcdf.h>

#include <chrono>
#include <cstdio>
#include <vector>

int
main(int argc, char **argv)
{
    std::vector<unsigned char> field(448 * 316 * 2);
    auto start = std::chrono::steady_clock::now();
    int read = 0;

    for (int k = 1; k < argc; k++) {
	int ncid, varid;
	if (nc_open(argv[k], NC_NOWRITE, &ncid) != NC_NOERR) {
	    std::fprintf(stderr, "netcdf_loop: cannot open %s\n", argv[k]);
	    return 1;
	}
	if (nc_inq_varid(ncid, "cdr_seaice_conc_monthly", &varid) == NC_NOERR
		&& nc_get_var_uchar(ncid, varid, field.data()) == NC_NOERR) {
	    read++;
	}
	nc_close(ncid);
    }
    double seconds = std::chrono::duration<double>(
	    std::chrono::steady_clock::now() - start).count();
    std::printf("%.6f %d\n", seconds, read);
    return 0;
}
