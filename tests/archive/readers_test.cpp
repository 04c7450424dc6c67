/*
 * readers_test.cpp --
 *
 *	Tests of the archive's readers on fixtures written by mkfixture:
 *	every family decoded cell by cell against the pattern (every class
 *	it has, every raw concentration value, so the rounding of exact
 *	halves and of values like 0.29 that binary floating point cannot
 *	hold) and its per mille, from disk and from memory alike; the CDR
 *	version 5 surface types, its own and the ancillary file's; each kind of broken file refused with a reason naming it and
 *	the field left untouched; files of other kinds passed on.
 */

#include "field.h"
#include "pattern.h"
#include "products.h"
#include "readers.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

// Has the mkfixture program write each file into one scratch directory, runs a reader over it and
// checks the answer: 1 for decoded, 0 for a file of another kind, -1 for a refusal with a reason.
// A Source with a null buffer and size 0 is read from its path, one with bytes from memory, and
// where a test does both it expects the same result. Rows of decode_cases drive both the
// cell-by-cell comparison with pattern.h and the check that the other readers pass the file on;
// rows of refuse_cases drive the refusals. Tests make their own fixtures and share only the
// scratch directory, so they can run alone or in any order.
typedef int ReaderProc(const Source &, Field *, std::string *);

// Empty until the first fixture is asked for. The exit handler is registered later than this
// string's destructor, so it runs before it and can still read the path.
static std::string scratch_dir;

static void
remove_scratch()
{
    // The overload taking an error code reports failure without throwing; an exception leaving an
    // exit handler would terminate the process.
    std::error_code ignored;
    std::filesystem::remove_all(scratch_dir, ignored);
}

/* A scratch directory for the fixtures of this run, removed at exit. */
static const std::string &
scratch()
{
    if (scratch_dir.empty()) {
	// A writable array, because mkdtemp replaces the six X's in place.
	char tmpl[] = "/tmp/nivora-readers-XXXXXX";
	if (mkdtemp(tmpl) != nullptr) {
	    scratch_dir = tmpl;
	    // Registered only once the directory exists, so the recursive removal never starts from an
	    // empty path.
	    atexit(remove_scratch);
	}
    }
    return scratch_dir;
}

/*
 * The mkfixture command for "FAMILY HEMISPHERE YEAR MONTH ?OPTION ...?"
 * writing to output.
 */
static std::string
fixture_command(const std::string &args, const std::string &output)
{
    // The output path belongs between the positional arguments and the options. "cdr4 N 2012 9
    // --ocean 15" is cut before " --ocean" and becomes "cdr4 N 2012 9 OUTPUT --ocean 15".
    size_t cut = args.find(" --");

    if (cut == std::string::npos) {
	// With no options the cut is at the end, where substr may still start and yields an empty
	// tail.
	cut = args.size();
    }
    // Nothing is quoted and the result is run by a shell, so names and arguments must hold no
    // spaces or shell characters beyond the separators meant here.
    return std::string(MKFIXTURE) + " " + args.substr(0, cut) + " " + output
	    + args.substr(cut);
}

/* Runs mkfixture with the arguments and returns the file's path. */
static std::string
make_fixture(const std::string &name, const std::string &args)
{
    std::string path = scratch() + "/" + name;
    // Standard output is dropped, since the caller already knows the path; error messages still
    // reach the test log.
    std::string command = fixture_command(args, path) + " >/dev/null";

    // EXPECT and not ASSERT, because the ASSERT macros return without a value and so fit only void
    // functions.
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    return path;
}

/*
 * Runs mkfixture into a directory of its own, so that the file gets the
 * product's name, and returns the path it wrote.
 */
static std::string
make_named_fixture(const std::string &dir, const std::string &args)
{
    std::string where = scratch() + "/" + dir;
    mkdir(where.c_str(), 0755);
    std::string command = fixture_command(args, where);
    std::string path;
    // Given a directory as output, mkfixture picks the file name itself and prints the path; its
    // first output line is the only way to learn it here.
    FILE *out = popen(command.c_str(), "r");
    char line[4096];
    if (out != nullptr && fgets(line, sizeof line, out) != nullptr) {
	path = line;
	// Drops the trailing newline: in "/a/b.nc\n" the last other character is at 6, so erasing
	// starts at 7. A line of newlines only gives npos, and npos + 1 wraps to 0, which empties the
	// path.
	path.erase(path.find_last_not_of('\n') + 1);
    }
    // pclose both releases the pipe and yields the exit status; it is reached only if popen
    // succeeded.
    EXPECT_TRUE(out != nullptr && pclose(out) == 0) << command;
    return path;
}

// Reads raw bytes: binary mode and the stream buffer iterator keep whitespace and line ends as
// they are. A file that cannot be opened gives an empty vector.
static std::vector<unsigned char>
file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

/*
 * One sound file: the family and command line, the reader, and what it
 * must say of the file.
 */
struct DecodeCase {
    // Also the suffix of the test's name, so it must be unique in its table and made of letters,
    // digits and underscores.
    const char *name;
    Family family;
    const char *args;		/* mkfixture FAMILY HEMI YEAR MONTH [opts] */
    const char *file;		/* the fixture's file name */
    ReaderProc *reader;
    // Hemisphere, year and month repeat what args says. They are compared with the decoded field
    // and also feed the pattern's formula, so a row whose two halves differ fails in most ocean
    // cells.
    char hemisphere;
    int year, month;
    const char *product;
    int generation;
    // True when a CDR v5 file carries no surface types of its own; land, coast and lake are then
    // expected as missing.
    bool needs_surface;
    // Must agree with the options in args: "--ocean 15" goes with 15, "--every-byte" with
    // PATTERN_EVERY_BYTE.
    int ocean;			/* --ocean given, -1, or PATTERN_EVERY_BYTE */
};

/* A case prints as its name in the messages of a failed test. */
void
PrintTo(const DecodeCase &c, std::ostream *os)
{
    *os << c.name;
}

static const DecodeCase decode_cases[] = {
    {"cdr4_north", FAMILY_CDR4, "cdr4 N 2017 9",
     "seaice_conc_monthly_nh_201709_f17_v04r00.nc", read_netcdf,
     'N', 2017, 9, "CDR v4", 5, false, -1},
    {"cdr4_south_december", FAMILY_CDR4, "cdr4 S 1999 12",
     "seaice_conc_monthly_sh_199912_f13_v04r00.nc", read_netcdf,
     'S', 1999, 12, "CDR v4", 5, false, -1},
    {"cdr4_documented_flags", FAMILY_CDR4, "cdr4 N 1988 2 --no-flags",
     "seaice_conc_monthly_nh_198802_f08_v04r00.nc", read_netcdf,
     'N', 1988, 2, "CDR v4", 5, false, -1},
    {"cdr4_placed_by_coordinates", FAMILY_CDR4,
     "cdr4 S 2004 6 --no-geotransform --deflate 0",
     "seaice_conc_monthly_sh_200406_f13_v04r00.nc", read_netcdf,
     'S', 2004, 6, "CDR v4", 5, false, -1},
    {"cdr4_fixed_ocean", FAMILY_CDR4, "cdr4 N 2012 9 --ocean 15",
     "seaice_conc_monthly_nh_201209_f17_v04r00.nc", read_netcdf,
     'N', 2012, 9, "CDR v4", 5, false, 15},
    {"cdr5_north", FAMILY_CDR5, "cdr5 N 2023 1",
     "sic_psn25_202301_F17_v05r00.nc", read_netcdf,
     'N', 2023, 1, "CDR v5", 6, false, -1},
    {"cdr5_south", FAMILY_CDR5, "cdr5 S 2024 2",
     "sic_pss25_202402_F17_v05r00.nc", read_netcdf,
     'S', 2024, 2, "CDR v5", 6, false, -1},
    {"cdr5_without_surface_types", FAMILY_CDR5,
     "cdr5 N 2023 4 --no-supplementary",
     "sic_psn25_202304_F17_v05r00.nc", read_netcdf,
     'N', 2023, 4, "CDR v5", 6, true, -1},
    {"nt2_north", FAMILY_NT2, "nt2 N 1979 1 --sensor N07",
     "0051_SEAICE_PS_N25km_197901_v2.0.nc", read_netcdf,
     'N', 1979, 1, "0051 v2", 3, false, -1},
    {"nt2_south", FAMILY_NT2, "nt2 S 2008 3",
     "0051_SEAICE_PS_S25km_200803_v2.0.nc", read_netcdf,
     'S', 2008, 3, "0051 v2", 3, false, -1},
    {"g02135_north", FAMILY_G02135, "g02135 N 2019 8",
     "N_201908_concentration_v3.0.tif", read_geotiff,
     'N', 2019, 8, "G02135 v3", 4, false, -1},
    {"g02135_south", FAMILY_G02135, "g02135 S 2020 10",
     "S_202010_concentration_v3.0.tif", read_geotiff,
     'S', 2020, 10, "G02135 v3", 4, false, -1},
    {"g02135_tiled", FAMILY_G02135, "g02135 S 2021 2 --tiled",
     "S_202102_concentration_v3.0.tif", read_geotiff,
     'S', 2021, 2, "G02135 v3", 4, false, -1},
    {"nt1_north", FAMILY_NT1, "nt1 N 1995 4",
     "nt_199504_f13_v1.1_n.bin", read_flat,
     'N', 1995, 4, "0051 v1", 2, false, -1},
    {"bt_south", FAMILY_BT, "bt S 1990 11",
     "bt_199011_f08_v02_s.bin", read_flat,
     'S', 1990, 11, "0079", 1, false, -1},
};

// Empty, as it only ties the test to its parameter type; each row arrives through GetParam.
class Decode : public ::testing::TestWithParam<DecodeCase> {};

/*
 * The code a case's field must hold at a cell: the pattern's, and for a
 * CDR v5 file with its own surface types, the class of the region.
 */
static int
case_code(const DecodeCase &c, const GridSpec &g, int i, int j)
{
    // pattern_code turns CDR v5 land, coast and lake into missing, which is right only without
    // surface types. With them, a cell in column 3 must read CODE_LAND instead of CODE_MISSING.
    // Other regions fall through, so the pole hole keeps its ocean value.
    if (c.family == FAMILY_CDR5 && !c.needs_surface) {
	switch (pattern_region(g, i, j)) {
	case REGION_LAND: return CODE_LAND;
	case REGION_COAST: return CODE_COAST;
	case REGION_LAKE: return CODE_LAKE;
	default: break;
	}
    }
    return pattern_code(c.family, g, c.year, c.month, i, j, c.ocean);
}

/*
 * Every cell against the pattern, its per mille against the raw value
 * (exact in every family's units), and the classes the family has.
 */
static void
expect_pattern(const DecodeCase &c, const Field &field)
{
    const GridSpec &g = *grid_of(c.hemisphere);
    size_t wrong = 0, wrong_permille = 0;
    // The flag codes met in the field, with all percents folded into 0.
    std::set<int> classes;
    int unit = pattern_unit(c.family);

    // A failed ASSERT leaves only this helper, not the calling test. The loops below index by cell
    // and depend on these sizes.
    ASSERT_EQ((size_t) g.columns * g.rows, field.codes.size());
    ASSERT_TRUE(field.fine.empty() || field.fine.size() == field.codes.size());
    for (int j = 0; j < g.rows; j++) {
	for (int i = 0; i < g.columns; i++) {
	    size_t k = (size_t) j * g.columns + i;
	    int want = case_code(c, g, i, j);
	    int got = field.codes[k];
	    // The increment sits in the condition so that every mismatch is counted but only the first
	    // five are printed; a wholly wrong field would otherwise flood the log.
	    if (got != want && wrong++ < 5) {
		ADD_FAILURE() << "cell (" << i << ", " << j << "): " << got
			      << ", want " << want;
	    }
	    // The raw value means something only where an ocean percent was both wanted and found. A
	    // cell already reported as wrong is not reported a second time.
	    if (got <= CODE_MAX_PERCENT && c.ocean != PATTERN_EVERY_BYTE
		    && want == got) {
		int raw = pattern_ocean_raw(c.family, c.year, c.month, i, j,
					    c.ocean);
		int permille = cell_permille(field.codes, field.fine, k);
		// The units 100, 250 and 1000 all divide 1000, so this division leaves no remainder. Raw
		// 125 in units of 1000 is 125 per mille, while its percent rounds up from 12.5 to 13; raw
		// 3 of 250 is 12 per mille and 1 percent.
		if (permille != 1000 * raw / unit && wrong_permille++ < 5) {
		    ADD_FAILURE() << "cell (" << i << ", " << j << "): "
				  << permille << " per mille, want "
				  << 1000 * raw / unit;
		}
	    }
	    classes.insert(got > CODE_MAX_PERCENT ? got : 0);
	}
    }
    EXPECT_EQ(0u, wrong);
    EXPECT_EQ(0u, wrong_permille);
    // Guards the pattern itself: if a region vanished from it, writer and expectation could still
    // agree in every cell. Starts from the full set, which CDR v4 has, and is narrowed by family;
    // both an absent and an unexpected class fail.
    std::set<int> want = {0, CODE_POLE, CODE_LAND, CODE_COAST, CODE_LAKE,
			  CODE_MISSING};
    switch (c.family) {
    // No pole code here, since the hole is filled with ocean values.
    case FAMILY_CDR5:
	want = c.needs_surface ? std::set<int>{0, CODE_MISSING}
		: std::set<int>{0, CODE_LAND, CODE_COAST, CODE_LAKE,
				CODE_MISSING};
	break;
    case FAMILY_NT1: case FAMILY_NT2: case FAMILY_G02135:
	want.erase(CODE_LAKE);
	break;
    // Coast and lake are written as land, and missing as ocean.
    case FAMILY_BT: want = {0, CODE_POLE, CODE_LAND}; break;
    default: break;
    }
    EXPECT_EQ(want, classes);
}

TEST_P(Decode, EveryCellFromDiskAndMemory)
{
    const DecodeCase &c = GetParam();
    std::string path = make_fixture(c.file, c.args);
    // Null data and size 0 select reading from disk.
    Source disk = {path.c_str(), nullptr, 0};
    Field field;
    std::string reason;

    // ASSERT, because the checks below make no sense on a field that was not filled.
    ASSERT_EQ(1, c.reader(disk, &field, &reason)) << reason;
    EXPECT_EQ(c.hemisphere, field.hemisphere);
    EXPECT_EQ(c.year, field.year);
    EXPECT_EQ(c.month, field.month);
    EXPECT_EQ(c.product, field.product);
    EXPECT_EQ(c.generation, field.generation);
    EXPECT_EQ(c.needs_surface, field.needs_surface);
    expect_pattern(c, field);

    std::vector<unsigned char> bytes = file_bytes(path);
    // The path is passed along with the bytes, so the source keeps its name.
    Source memory = {path.c_str(), bytes.data(), bytes.size()};
    // A fresh Field, so nothing left from the disk run can hide a value the memory run failed to
    // set.
    Field again;
    ASSERT_EQ(1, c.reader(memory, &again, &reason)) << reason;
    EXPECT_EQ(field.codes, again.codes);
    // Joins year and month into one number, 2017 and 9 giving 201709, so a single check covers
    // both.
    EXPECT_EQ(field.year * 100 + field.month, again.year * 100 + again.month);
}

// The lambda puts the row's name in place of an index, as in
// Readers/Decode.EveryCellFromDiskAndMemory/cdr4_north, which lets a filter pick one case.
INSTANTIATE_TEST_SUITE_P(Readers, Decode, ::testing::ValuesIn(decode_cases),
    [](const ::testing::TestParamInfo<DecodeCase> &info) {
	return std::string(info.param.name);
    });

/* The other readers pass on each sound file: no family is claimed twice. */
TEST(Recognise, OtherReadersPassOn)
{
    ReaderProc *readers[] = {read_netcdf, read_geotiff, read_flat};

    for (const DecodeCase &c : decode_cases) {
	// Written again here, since the Decode tests may not have run.
	std::string path = make_fixture(c.file, c.args);
	Source src = {path.c_str(), nullptr, 0};
	for (ReaderProc *reader : readers) {
	    if (reader == c.reader) {
		continue;
	    }
	    Field field;
	    std::string reason;
	    // Exactly 0 is wanted: a refusal with -1 would fail as well, since a reader must not
	    // complain of a file that belongs to another.
	    EXPECT_EQ(0, reader(src, &field, &reason)) << c.name << ": " << reason;
	}
    }
}

/*
 * Each sound file is claimed by exactly one reader of the table the
 * decoding walks, and its field carries the facts of the product table:
 * the precedence, and the surface types wanted by a product whose
 * classes are in a surface-type mask.
 */
TEST(Recognise, OneReaderOfTheTableClaims)
{
    for (const DecodeCase &c : decode_cases) {
	std::string path = make_fixture(c.file, c.args);
	Source src = {path.c_str(), nullptr, 0};
	int claimed = 0;
	for (int k = 0; k < FIELD_READER_COUNT; k++) {
	    Field field;
	    std::vector<Field> more;
	    std::string reason;
	    int answer = FIELD_READERS[k].read(src, &field, &more, &reason);
	    EXPECT_GE(answer, 0) << c.name << ": " << reason;
	    if (answer != 1) {
		continue;
	    }
	    claimed++;
	    const ProductFacts *facts = product_named(field.product.c_str());
	    ASSERT_TRUE(facts != nullptr) << c.name << ": " << field.product;
	    EXPECT_EQ(facts->precedence, field.generation) << c.name;
	    EXPECT_TRUE(more.empty()) << c.name;
	    if (!product_needs_surface(*facts)) {
		EXPECT_FALSE(field.needs_surface) << c.name;
	    }
	}
	EXPECT_EQ(1, claimed) << c.name;
    }
}

/* Files of no known kind: text, an empty file, a NetCDF file of another
 * product, a missing file. */
TEST(Recognise, UnknownKindsPassOn)
{
    // The extensions promise NetCDF and GeoTIFF but the contents do not, so an answer based on the
    // name alone would show up here.
    std::string text = scratch() + "/notes.nc";
    std::string empty = scratch() + "/empty.tif";
    std::ofstream(text) << "not a data file\n";
    std::ofstream(empty).close();
    // A genuine NetCDF file, but a surface mask and not a concentration field.
    std::string mask = make_fixture("G02202-ancillary-psn25-v05r00.nc",
				    "ancillary N 0 0");
    // Only the path is built; no file is created under it.
    std::string absent = scratch() + "/absent.nc";
    const struct {
	const char *what;
	ReaderProc *reader;
	std::string path;
    } cases[] = {
	{"text to netcdf", read_netcdf, text},
	{"text to geotiff", read_geotiff, text},
	{"empty to netcdf", read_netcdf, empty},
	{"empty to geotiff", read_geotiff, empty},
	{"mask to netcdf", read_netcdf, mask},
	{"absent to netcdf", read_netcdf, absent},
	{"absent to geotiff", read_geotiff, absent},
    };
    for (const auto &c : cases) {
	Source src = {c.path.c_str(), nullptr, 0};
	Field field;
	std::string reason;
	EXPECT_EQ(0, c.reader(src, &field, &reason)) << c.what << ": " << reason;
    }
}

/* The ancillary surface mask: every cell, both grids, from memory too. */
TEST(SurfaceMask, EveryCellBothGrids)
{
    for (char h : {'N', 'S'}) {
	std::string name = std::string("ancillary-") + h + ".nc";
	std::string path = make_fixture(name, std::string("ancillary ") + h
					+ " 0 0");
	std::vector<unsigned char> bytes = file_bytes(path);
	Source sources[] = {{path.c_str(), nullptr, 0},
			    {path.c_str(), bytes.data(), bytes.size()}};
	const GridSpec &g = *grid_of(h);

	for (const Source &src : sources) {
	    std::vector<unsigned char> mask;
	    std::string reason;
	    // ASSERT on the answer and on the size below, because the loops index the mask by cell.
	    ASSERT_EQ(1, read_surface_mask(src, h, &mask, &reason)) << reason;
	    ASSERT_EQ((size_t) g.columns * g.rows, mask.size());
	    size_t wrong = 0;
	    for (int j = 0; j < g.rows; j++) {
		for (int i = 0; i < g.columns; i++) {
		    // Each comparison adds 0 or 1, so only the total is reported. Year, month and ocean do
		    // not affect the ancillary codes, hence the dummy values; pole and missing regions
		    // count as 0, like ocean.
		    wrong += mask[(size_t) j * g.columns + i]
			    != pattern_code(FAMILY_ANCILLARY, g, 0, 0, i, j, -1);
		}
	    }
	    EXPECT_EQ(0u, wrong) << h;
	}
    }
}

TEST(SurfaceMask, RefusedOrPassedOn)
{
    // The same name and arguments as in the test above, so whichever runs first leaves the same
    // file.
    std::string north = make_fixture("ancillary-N.nc", "ancillary N 0 0");
    std::string broken = make_fixture("ancillary-few-meanings.nc",
				      "ancillary S 0 0 --break attributes");
    std::string field = make_fixture("seaice_conc_monthly_nh_201709_f17_v04r00.nc",
				     "cdr4 N 2017 9");
    const struct {
	const char *what;
	std::string path;
	char hemisphere;
	int answer;
	// Looked at only for refusals, so the row that is passed on leaves it empty.
	const char *because;
    } cases[] = {
	{"other hemisphere", north, 'S', -1, "mask of the north grid"},
	{"few meanings", broken, 'S', -1,
	 "flag_values and flag_meanings disagree (4 values, 3 meanings)"},
	{"a field file", field, 'N', 0, ""},
    };
    for (const auto &c : cases) {
	Source src = {c.path.c_str(), nullptr, 0};
	// A marker value: finding it unchanged afterwards shows that neither a refusal nor a pass-on
	// touched the caller's mask.
	std::vector<unsigned char> mask = {7};
	std::string reason;
	EXPECT_EQ(c.answer, read_surface_mask(src, c.hemisphere, &mask, &reason))
	    << c.what;
	EXPECT_EQ(std::vector<unsigned char>{7}, mask) << c.what;
	if (c.answer < 0) {
	    // Position 0 means the reason opens with the file's path and a colon.
	    EXPECT_EQ(0u, reason.find(c.path + ": ")) << reason;
	    EXPECT_NE(std::string::npos, reason.find(c.because)) << reason;
	}
    }
}

/* One broken file: how it is made and the words of its refusal. */
struct RefuseCase {
    // Names the test and also the fixture's own subdirectory, so it has to be unique and usable as
    // a file name.
    const char *name;
    const char *args;
    ReaderProc *reader;
    // A part of the message is enough, as in "cannot be read"; what surrounds it may change
    // freely.
    const char *because;
};

// GoogleTest picks this overload up for the parameter; without it a failure would show the struct
// as raw bytes.
void
PrintTo(const RefuseCase &c, std::ostream *os)
{
    *os << c.name;
}

static const RefuseCase refuse_cases[] = {
    /* Every byte value in the ocean: 101 is the first no flag or
     * percent is. */
    {"cdr4_every_byte", "cdr4 N 2015 3 --every-byte", read_netcdf,
     "cdr_seaice_conc_monthly value 101 at column 101, row 0 is not one "
     "the product defines"},
    {"cdr4_every_byte_documented_flags",
     "cdr4 S 2016 4 --every-byte --no-flags", read_netcdf,
     "cdr_seaice_conc_monthly value 101 at column 101, row 0 is not one "
     "the product defines"},
    {"cdr4_grid", "cdr4 N 2017 9 --break grid", read_netcdf,
     "grid of 305 x 448 cells is neither the north (304 x 448) nor the "
     "south (316 x 332) 25 km grid"},
    {"cdr4_truncated", "cdr4 N 2017 9 --break truncated", read_netcdf,
     "cannot be read as NetCDF"},
    {"cdr4_attributes", "cdr4 N 2017 9 --break attributes", read_netcdf,
     "cdr_seaice_conc_monthly valid_range 0..255 with scale_factor 0.01 "
     "decodes beyond 0..100%"},
    {"cdr4_crs", "cdr4 N 2017 9 --break crs", read_netcdf,
     "projection latitude_of_projection_origin is -90, not the north "
     "grid's 90"},
    {"cdr4_corner", "cdr4 S 2017 9 --break corner", read_netcdf,
     "projection GeoTransform \"-3925000 25000 0 4350000 0 -25000\" is not "
     "the south grid's"},
    {"cdr4_corner_by_coordinates",
     "cdr4 N 2017 9 --break corner --no-geotransform", read_netcdf,
     "coordinate xgrid[0] is -3812500 m, not the grid's -3837500 m"},
    {"cdr4_time", "cdr4 N 2017 12 --break time", read_netcdf,
     "time_coverage_start 2018-01-01T00:00:00Z contradicts the time "
     "variable (2017-12)"},
    {"cdr5_attributes", "cdr5 S 2023 1 --break attributes", read_netcdf,
     "cdr_seaice_conc_monthly flag_values and flag_meanings disagree "
     "(2 values, 1 meanings)"},
    {"nt2_attributes", "nt2 N 1990 5 --break attributes", read_netcdf,
     "F17_ICECON valid_range 0..250 with scale_factor 0.01 decodes beyond "
     "0..100%"},
    {"nt2_crs", "nt2 S 1990 5 --break crs", read_netcdf,
     "crs latitude_of_projection_origin is 90, not the south grid's -90"},
    {"nt2_time", "nt2 N 1990 5 --break time", read_netcdf,
     "time_coverage_start 1990-06-01T00:00:00Z contradicts"},
    {"g02135_grid", "g02135 N 2019 8 --break grid", read_geotiff,
     "image of 305 x 448 pixels is neither the north (304 x 448) nor the "
     "south (316 x 332) 25 km grid"},
    {"g02135_truncated", "g02135 S 2019 8 --break truncated", read_geotiff,
     "cannot be read"},
    {"g02135_attributes", "g02135 N 2019 8 --break attributes", read_geotiff,
     "model type 2 is not a projected coordinate system"},
    {"g02135_crs", "g02135 N 2019 8 --break crs", read_geotiff,
     "EPSG:3412 is not the north grid's EPSG:3411"},
    {"g02135_corner", "g02135 S 2019 8 --break corner", read_geotiff,
     "tie point (-3925000, 4350000) is not the south grid's corner "
     "(-3950000, 4350000)"},
    {"g02135_value", "g02135 N 2019 8 --break value", read_geotiff,
     "value 1500 at column 100, row 5 is not a code of G02135 v3"},
    {"g02135_tiled_value", "g02135 S 2019 8 --break value --tiled",
     read_geotiff,
     "value 1500 at column 100, row 5 is not a code of G02135 v3"},
};

// A class apart from Decode, since a parameterised fixture takes one parameter type.
class Refuse : public ::testing::TestWithParam<RefuseCase> {};

TEST_P(Refuse, WithReasonNamingTheFile)
{
    const RefuseCase &c = GetParam();
    // Many rows break the same product and month, for which mkfixture would choose the same name;
    // a directory per case keeps them apart.
    std::string path = make_named_fixture(c.name, c.args);
    std::vector<unsigned char> bytes = file_bytes(path);
    Source sources[] = {{path.c_str(), nullptr, 0},
			{path.c_str(), bytes.data(), bytes.size()}};

    for (const Source &src : sources) {
	Field field;
	// A marker that a refusal must leave alone, along with the empty codes; it is set anew for
	// each source.
	field.year = 7;
	std::string reason;
	// EXPECT lets the checks on the reason run even when the answer is wrong, so the log shows
	// what the reader said.
	EXPECT_EQ(-1, c.reader(src, &field, &reason));
	EXPECT_EQ(0u, reason.find(path + ": ")) << reason;
	EXPECT_NE(std::string::npos, reason.find(c.because)) << reason;
	EXPECT_EQ(7, field.year);
	EXPECT_TRUE(field.codes.empty());
    }
}

// The prefix Readers can serve twice because the suites Decode and Refuse differ in name.
INSTANTIATE_TEST_SUITE_P(Readers, Refuse, ::testing::ValuesIn(refuse_cases),
    [](const ::testing::TestParamInfo<RefuseCase> &info) {
	return std::string(info.param.name);
    });

/*
 * One cell of a sound file's variable set to a value, as a corrupt file
 * the library reads without an error: a value the product does not
 * define refuses the file with the reason, a defined one is taken.
 */
struct ValueCase {
    const char *name;
    const char *args;
    const char *group;		/* of the variable, or "" */
    const char *variable;
    int value;
    const char *because;	/* nullptr: taken */
};

void
PrintTo(const ValueCase &c, std::ostream *os)
{
    *os << c.name;
}

static const ValueCase value_cases[] = {
    {"cdr4_between_percent_and_flags", "cdr4 N 2017 9", "",
     "cdr_seaice_conc_monthly", 180,
     "cdr_seaice_conc_monthly value 180 at column 100, row 5 is not one the "
     "product defines"},
    {"cdr4_documented_flags", "cdr4 N 1988 2 --no-flags", "",
     "cdr_seaice_conc_monthly", 250,
     "cdr_seaice_conc_monthly value 250 at column 100, row 5 is not one the "
     "product defines"},
    {"cdr4_flag", "cdr4 N 2017 9", "", "cdr_seaice_conc_monthly", 254,
     nullptr},
    {"cdr5_concentration", "cdr5 N 2023 1", "", "cdr_seaice_conc_monthly",
     101, "cdr_seaice_conc_monthly value 101 at column 100, row 5 is not one "
     "the product defines"},
    {"cdr5_percent", "cdr5 N 2023 1", "", "cdr_seaice_conc_monthly", 37,
     nullptr},
    {"cdr5_surface_type", "cdr5 S 2024 2", "cdr_supplementary",
     "surface_type_mask", 60, "surface_type_mask value 60 at column 100, "
     "row 5 is not one the product defines"},
    {"cdr5_surface_land", "cdr5 S 2024 2", "cdr_supplementary",
     "surface_type_mask", 250, nullptr},
};

class UndefinedValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(UndefinedValue, RefusedWithTheReason)
{
    const ValueCase &c = GetParam();
    std::string path = make_named_fixture(c.name, c.args);
    int ncid, group, var, ndims;
    ASSERT_EQ(NC_NOERR, nc_open(path.c_str(), NC_WRITE, &ncid));
    group = ncid;
    if (c.group[0] != '\0') {
	ASSERT_EQ(NC_NOERR, nc_inq_grp_ncid(ncid, c.group, &group));
    }
    ASSERT_EQ(NC_NOERR, nc_inq_varid(group, c.variable, &var));
    ASSERT_EQ(NC_NOERR, nc_inq_varndims(group, var, &ndims));
    size_t at[3] = {0, 5, 100};
    unsigned char value = (unsigned char) c.value;
    ASSERT_EQ(NC_NOERR, nc_put_var1_uchar(group, var,
	    ndims == 3 ? at : at + 1, &value));
    ASSERT_EQ(NC_NOERR, nc_close(ncid));

    Source src = {path.c_str(), nullptr, 0};
    Field field;
    std::string reason;
    if (c.because == nullptr) {
	EXPECT_EQ(1, read_netcdf(src, &field, &reason)) << reason;
	return;
    }
    EXPECT_EQ(-1, read_netcdf(src, &field, &reason));
    EXPECT_EQ(0u, reason.find(path + ": ")) << reason;
    EXPECT_NE(std::string::npos, reason.find(c.because)) << reason;
    EXPECT_TRUE(field.codes.empty());
}

INSTANTIATE_TEST_SUITE_P(Readers, UndefinedValue,
    ::testing::ValuesIn(value_cases),
    [](const ::testing::TestParamInfo<ValueCase> &info) {
	return std::string(info.param.name);
    });
