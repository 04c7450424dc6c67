/*
 * names_test.cpp --
 *
 *	The products' file names (archive/readers/names.cpp): what each
 *	published form says, and the names that look close but are not a
 *	product's.
 */

#include "names.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: a file name and what product_file_name must report for it. When product is
// false the remaining fields are fillers that the test does not compare.
struct NameCase {
    const char *name;
    bool product;
    ProductNameKind kind;
    // 'N' or 'S', whichever way the name spells it: nh or sh, psn or pss, a leading N or S, or a
    // closing _n or _s.
    char hemisphere;
    // Dates as yyyymmdd numbers, both inclusive. A month ends on 31 whatever its length, so 201209
    // gives 20120901 to 20120931; both are 0 for an ancillary file, which has no date.
    int first, last;
};

// The refused rows include month 13, a range running backwards, a range mixing a month with a day,
// an added suffix and a leading directory.
const NameCase cases[] = {
    {"seaice_conc_monthly_nh_197811_n07_v04r00.nc", true, NAME_MONTH, 'N', 19781101, 19781131},
    {"seaice_conc_daily_sh_19790101_n07_v04r00.nc", true, NAME_DAY, 'S', 19790101, 19790101},
    {"sic_psn25_202301_F17_v05r00.nc", true, NAME_MONTH, 'N', 20230101, 20230131},
    {"sic_pss25_20210101_F17_v06r00.nc", true, NAME_DAY, 'S', 20210101, 20210101},
    {"sic_psn25_201201-201212_v06r00.nc", true, NAME_MONTHS, 'N', 20120101, 20121231},
    {"sic_psn25_20210101-20211231_v06r00.nc", true, NAME_DAYS, 'N', 20210101, 20211231},
    {"G02202-ancillary-pss25-v05r00.nc", true, NAME_ANCILLARY, 'S', 0, 0},
    {"SEAICE_PS_N25km_197901_v2.0.nc", true, NAME_MONTH, 'N', 19790101, 19790131},
    {"SEAICE_PS_S25km_20211229_v2.0.nc", true, NAME_DAY, 'S', 20211229, 20211229},
    {"N_201209_concentration_v3.0.tif", true, NAME_MONTH, 'N', 20120901, 20120931},
    {"S_20120915_concentration_v3.0.tif", true, NAME_DAY, 'S', 20120915, 20120915},
    {"nt_199001_f08_v1.1_s.bin", true, NAME_MONTH, 'S', 19900101, 19900131},
    {"bt_19900101_f08_v3.1_n.bin", true, NAME_DAY, 'N', 19900101, 19900101},
    {"bt_199004_f17 odd&name'_v02_n.bin", true, NAME_MONTH, 'N', 19900401, 19900431},
    /* close, but no product's name */
    {"seaice_conc_monthly_xh_197811_n07_v04r00.nc", false, NAME_MONTH, 0, 0, 0},
    {"seaice_conc_monthly_nh_197813_n07_v04r00.nc", false, NAME_MONTH, 0, 0, 0},
    {"seaice_conc_monthly_nh_1978_n07_v04r00.nc", false, NAME_MONTH, 0, 0, 0},
    {"sic_psn25_201212-201201_v06r00.nc", false, NAME_MONTH, 0, 0, 0},
    {"sic_psn25_201201-20121231_v06r00.nc", false, NAME_MONTH, 0, 0, 0},
    {"N_201209_concentration_v3.0.tif.md5", false, NAME_MONTH, 0, 0, 0},
    {"N_201209_extent_v3.0.tif", false, NAME_MONTH, 0, 0, 0},
    {"nt_199001_f08_v1.1_s.bin.gz", false, NAME_MONTH, 0, 0, 0},
    {"north/nt_199001_f08_v1.1_s.bin", false, NAME_MONTH, 0, 0, 0},
    {"index.html", false, NAME_MONTH, 0, 0, 0},
    {"", false, NAME_MONTH, 0, 0, 0},
};

TEST(Names, Table)
{
    for (const NameCase &c : cases) {
	ProductName p;
	bool found = product_file_name(c.name, &p);
	// A mismatch does not end the loop, so one run reports every failing name.
	EXPECT_EQ(found, c.product) << c.name;
	// The parsed fields are compared only when the name was both accepted and expected to be.
	if (found && c.product) {
	    EXPECT_EQ(p.kind, c.kind) << c.name;
	    EXPECT_EQ(p.hemisphere, c.hemisphere) << c.name;
	    EXPECT_EQ(p.first, c.first) << c.name;
	    EXPECT_EQ(p.last, c.last) << c.name;
	}
    }
}

} // namespace
