/*
 * fuzz_reader.cpp --
 *
 *	libFuzzer target of one of the archive's readers, chosen when it is
 *	compiled: READER_FLAT (read_flat), READER_GEOTIFF (read_geotiff,
 *	through libtiff's client I/O) or READER_NETCDF (read_netcdf and
 *	read_surface_mask, through nc_open_mem).  Each input is one byte
 *	choosing the file's name from a table (the flat and GeoTIFF readers
 *	take the month and hemisphere from it), then the file's bytes, given
 *	to the reader as a memory source: the same recognise, check and
 *	decode path as a file on disk.  Besides the sanitizers' checks:
 *
 *	- the answer is 1, 0 or -1;
 *	- a field read is whole: a hemisphere, a month 1..12, a product,
 *	  one code for each cell of its grid, each a percent or a class;
 *	- a refusal gives a reason that starts with the file's name, and
 *	  leaves the field untouched; a file passed on leaves it untouched
 *	  and gives no reason.
 *
 *	A failed check aborts, which libFuzzer reports with the input.
 */

#include "field.h"
#include "reader_checks.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

static const char *const names[] = {
#if defined(READER_FLAT)
    "nt_198501_n07_v1.1_n.bin", "nt_200012_f13_v1.1_s.bin",
    "bt_199003_f08_v02_n.bin", "bt_201510_f17_v02_s.bin",
#elif defined(READER_GEOTIFF)
    "N_201908_concentration_v3.0.tif", "S_202010_concentration_v3.0.tif",
    "x.tif",
#else
    "seaice_conc_monthly_nh_201709_f17_v04r00.nc",
    "G02202-ancillary-pss25-v05r00.nc",
#endif
};

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
	return 0;
    }
    const char *path = names[data[0] % (sizeof names / sizeof names[0])];
    /* A copy of its own, so that reading past the end is caught. */
    std::vector<unsigned char> bytes(data + 1, data + size);
    Source src = {path, bytes.data(), bytes.size()};
    Field field;
    std::string reason;

#if defined(READER_FLAT)
    CheckAnswer(read_flat(src, &field, &reason), path, field, reason);
#elif defined(READER_GEOTIFF)
    CheckAnswer(read_geotiff(src, &field, &reason), path, field, reason);
#else
    CheckAnswer(read_netcdf(src, &field, &reason), path, field, reason);
    std::vector<unsigned char> mask;
    reason.clear();
    char hemisphere = (data[0] & 0x80) ? 'S' : 'N';
    CheckMask(read_surface_mask(src, hemisphere, &mask, &reason), hemisphere,
	      mask, reason);
#endif
    return 0;
}
