/*
 * decode_test.cpp --
 *
 *	Tests of the serialised form of a decoded file, the one form the
 *	decoding worker sends and the cache keeps: every kind of record
 *	comes back as it was written; every prefix of a record, a trailing
 *	byte, and each crafted value out of its range (a month, a day, a grid, a
 *	code, a length claiming more than the block holds) is refused; and
 *	a claim of a gigabyte in a block of a few bytes is refused without
 *	the allocation (the case runs under an address-space limit that
 *	such an allocation would break).  A month's totals, summed from
 *	the decoded field, are month_totals' figures of its image, and
 *	come back bit for bit; totals no sum of areas could give are
 *	refused.
 */

#include "decode.h"
#include "store.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

/* A field of the north grid with a code of every kind. */
static Decoded
sample_field()
{
    Decoded d;

    d.outcome = DECODED;
    d.answer = 1;
    d.field.hemisphere = 'N';
    d.field.year = 2012;
    d.field.month = 9;
    d.field.product = "CDR v4";
    d.field.generation = 40;
    d.field.needs_surface = true;
    d.field.codes.assign((size_t) grid_north.columns * grid_north.rows, 0);
    const unsigned char kinds[] = {0, 15, 100, CODE_POLE, CODE_LAKE,
	    CODE_COAST, CODE_LAND, CODE_MISSING};
    for (size_t k = 0; k < d.field.codes.size(); k++) {
	d.field.codes[k] = kinds[k % sizeof kinds];
    }
    return d;
}

/* A daily field: 29 February of a leap year. */
static Decoded
sample_day()
{
    Decoded d = sample_field();

    d.field.month = 2;
    d.field.day = 29;
    d.field.needs_surface = false;
    return d;
}

/*
 * A file of several days (a yearly aggregate): 30 and 31 December,
 * then 2 January, each with its own codes.
 */
static Decoded
sample_days()
{
    Decoded d = sample_field();

    d.field.month = 12;
    d.field.day = 30;
    d.field.needs_surface = false;
    for (int day : {31, 2}) {
	Field f = d.field;
	f.year = day == 2 ? 2013 : 2012;
	f.month = day == 2 ? 1 : 12;
	f.day = day;
	f.codes[day] = (unsigned char) day;
	d.further.push_back(f);
    }
    return d;
}

/*
 * A file of several months (an all-months aggregate): November and
 * December 2012, then March 2013, each with its own codes.
 */
static Decoded
sample_months()
{
    Decoded d = sample_field();

    d.field.month = 11;
    d.field.day = 0;
    for (int month : {12, 3}) {
	Field f = d.field;
	f.year = month == 3 ? 2013 : 2012;
	f.month = month;
	f.codes[month] = (unsigned char) month;
	d.further.push_back(f);
    }
    return d;
}

/*
 * A month that needs no surface types, with a per-mille plane and a
 * pattern that differs from row to row, its totals summed.
 */
static Decoded
sample_totaled()
{
    Decoded d = sample_field();
    const unsigned char kinds[] = {0, 14, 15, 100, CODE_POLE, CODE_LAKE,
	    CODE_COAST, CODE_LAND, CODE_MISSING, 60, 61};

    d.field.needs_surface = false;
    d.field.fine.assign(d.field.codes.size(), 0);
    for (size_t k = 0; k < d.field.codes.size(); k++) {
	unsigned char code = kinds[(k + k / 7 + k / 304) % sizeof kinds];
	d.field.codes[k] = code;
	d.field.fine[k] = code <= CODE_MAX_PERCENT
		? (signed char) ((int) (k % 10) - 5) : 0;
    }
    field_totals(&d.field);
    return d;
}

/* A file no field reader claimed: a south mask, a north refusal. */
static Decoded
sample_masks()
{
    Decoded d;

    d.outcome = DECODED;
    d.answer = 0;
    d.masks[0].answer = -1;
    d.masks[0].reason = "a.nc: surface-type mask of the south grid";
    d.masks[1].answer = 1;
    d.masks[1].mask.assign((size_t) grid_south.columns * grid_south.rows, 0);
    d.masks[1].mask[7] = CODE_LAND;
    d.masks[1].mask[8] = CODE_LAKE;
    return d;
}

static Decoded
sample_failure()
{
    Decoded d;

    d.outcome = DECODE_FAILED;
    d.reason = "b.nc: the decoder crashed on this file";
    return d;
}

static Decoded
sample_refusal()
{
    Decoded d;

    d.outcome = DECODED;
    d.answer = -1;
    d.reason = "c.bin: 12 bytes, not the size of a field";
    return d;
}

/* The verdict of a check: a file refused, and one that passed. */
static Decoded
sample_verdict()
{
    Decoded d;

    d.kind = KIND_CHECK;
    d.outcome = DECODED;
    d.reason = "d.nc: no reader knows it (an error page?)";
    return d;
}

static Decoded
sample_pass()
{
    Decoded d;

    d.kind = KIND_CHECK;
    d.outcome = DECODED;
    return d;
}

static std::string
encoded(const Decoded &d)
{
    std::string out;
    encode_decoded(d, &out);
    return out;
}

static bool
parses(const std::string &block, Decoded *out)
{
    return parse_decoded((const unsigned char *) block.data(), block.size(),
	    out);
}

/* Whether two fields have the same totals, bit for bit. */
static bool
same_totals(const Field &a, const Field &b)
{
    const MonthTotals &x = a.totals, &y = b.totals;

    return a.totaled == b.totaled && (!a.totaled
	    || (std::memcmp(&x.extent, &y.extent, 8) == 0
		&& std::memcmp(&x.area, &y.area, 8) == 0
		&& std::memcmp(&x.missing, &y.missing, 8) == 0
		&& std::memcmp(&x.ocean, &y.ocean, 8) == 0
		&& x.incomplete == y.incomplete));
}

static bool
same(const Decoded &a, const Decoded &b)
{
    bool masks = true;
    for (int k = 0; k < 2; k++) {
	masks = masks && a.masks[k].answer == b.masks[k].answer
		&& a.masks[k].mask == b.masks[k].mask
		&& a.masks[k].reason == b.masks[k].reason;
    }
    bool days = a.further.size() == b.further.size();
    for (size_t k = 0; days && k < a.further.size(); k++) {
	const Field &x = a.further[k], &y = b.further[k];
	days = x.hemisphere == y.hemisphere && x.year == y.year
		&& x.month == y.month && x.day == y.day
		&& x.product == y.product && x.generation == y.generation
		&& x.needs_surface == y.needs_surface && x.codes == y.codes
		&& x.fine == y.fine && same_totals(x, y);
    }
    return masks && days && a.kind == b.kind && a.outcome == b.outcome
	    && a.answer == b.answer
	    && a.reason == b.reason
	    && a.field.hemisphere == b.field.hemisphere
	    && a.field.year == b.field.year && a.field.month == b.field.month
	    && a.field.day == b.field.day
	    && a.field.product == b.field.product
	    && a.field.generation == b.field.generation
	    && a.field.needs_surface == b.field.needs_surface
	    && a.field.codes == b.field.codes && a.field.fine == b.field.fine
	    && same_totals(a.field, b.field);
}

struct RecordCase {
    const char *name;
    Decoded (*make)();
};

static const RecordCase record_cases[] = {
    {"field", sample_field},
    {"day", sample_day},
    {"days", sample_days},
    {"months", sample_months},
    {"totaled", sample_totaled},
    {"masks", sample_masks},
    {"failure", sample_failure},
    {"refusal", sample_refusal},
    {"verdict", sample_verdict},
    {"pass", sample_pass},
};

class Record : public ::testing::TestWithParam<RecordCase> {};

TEST_P(Record, ComesBackAsWritten)
{
    Decoded d = GetParam().make();
    Decoded back;

    ASSERT_TRUE(parses(encoded(d), &back));
    EXPECT_TRUE(same(d, back));
}

TEST_P(Record, EveryPrefixAndATrailingByteRefused)
{
    std::string block = encoded(GetParam().make());
    Decoded back;

    /* Every prefix that ends in a length, a text or the first codes. */
    for (size_t n = 0; n < block.size() && n < 4096; n++) {
	EXPECT_FALSE(parses(block.substr(0, n), &back)) << n << " bytes";
    }
    EXPECT_FALSE(parses(block.substr(0, block.size() - 1), &back));
    EXPECT_FALSE(parses(block + '\0', &back));
}

INSTANTIATE_TEST_SUITE_P(Decode, Record, ::testing::ValuesIn(record_cases),
    [](const ::testing::TestParamInfo<RecordCase> &info) {
	return std::string(info.param.name);
    });

/* Offsets of the field record's members (each integer 8 bytes). */
enum {
    AT_OUTCOME = 0, AT_ANSWER = 8, AT_REASON_LENGTH = 16,
    AT_HEMISPHERE = 24, AT_YEAR = 32, AT_MONTH = 40, AT_DAY = 48,
    AT_PRODUCT_LENGTH = 56
};

struct CraftCase {
    const char *name;
    size_t offset;		/* of the 8-byte integer replaced */
    int64_t value;
};

static const CraftCase craft_cases[] = {
    {"outcome_unknown", AT_OUTCOME, 7},
    {"answer_two", AT_ANSWER, 2},
    {"reason_claims_a_gigabyte", AT_REASON_LENGTH, 1 << 30},
    {"reason_length_negative", AT_REASON_LENGTH, -1},
    {"hemisphere_x", AT_HEMISPHERE, 'X'},
    {"year_zero", AT_YEAR, 0},
    {"month_thirteen", AT_MONTH, 13},
    {"month_zero", AT_MONTH, 0},
    {"day_negative", AT_DAY, -1},
    {"day_thirty_two", AT_DAY, 32},
    {"day_thirty_one_of_september", AT_DAY, 31},
    {"product_claims_a_gigabyte", AT_PRODUCT_LENGTH, 1 << 30},
    {"product_claims_all_memory", AT_PRODUCT_LENGTH, INT64_MAX},
};

class Crafted : public ::testing::TestWithParam<CraftCase> {};

TEST_P(Crafted, RefusedWithoutItsAllocation)
{
    /* Room for the test itself, none for a gigabyte. */
    struct rlimit limit;
    getrlimit(RLIMIT_AS, &limit);
    struct rlimit tight = {(rlim_t) 512 << 20, limit.rlim_max};
#if !defined(__SANITIZE_ADDRESS__)
    setrlimit(RLIMIT_AS, &tight);
#endif

    std::string block = encoded(sample_field());
    Decoded back;
    std::memcpy(&block[GetParam().offset], &GetParam().value, 8);
    EXPECT_FALSE(parses(block, &back));
    setrlimit(RLIMIT_AS, &limit);
    (void) tight;
}

INSTANTIATE_TEST_SUITE_P(Decode, Crafted, ::testing::ValuesIn(craft_cases),
    [](const ::testing::TestParamInfo<CraftCase> &info) {
	return std::string(info.param.name);
    });

TEST(DecodeCodes, AValueNeitherPercentNorClassRefused)
{
    Decoded d = sample_field();
    Decoded back;

    d.field.codes[1234] = 200;
    EXPECT_FALSE(parses(encoded(d), &back));
    d = sample_masks();
    d.masks[1].mask[9] = 50;	/* a mask holds classes only */
    EXPECT_FALSE(parses(encoded(d), &back));
}

TEST(DecodeCodes, TheWrongNumberOfCellsRefused)
{
    Decoded d = sample_field();
    Decoded back;

    d.field.codes.pop_back();
    EXPECT_FALSE(parses(encoded(d), &back));
    d.field.hemisphere = 'S';	/* north's cells on the south grid */
    d.field.codes.push_back(0);
    EXPECT_FALSE(parses(encoded(d), &back));
}

/*
 * The files of several fields: a year of days, the months of an
 * all-months aggregate; the most further fields a record may count.
 */
struct SeveralCase {
    const char *name;
    Decoded (*make)();
    int64_t most;
};

static const SeveralCase several_cases[] = {
    {"days", sample_days, MAX_FILE_DAYS - 1},
    {"months", sample_months, MAX_FILE_MONTHS - 1},
};

class Several : public ::testing::TestWithParam<SeveralCase> {};

TEST_P(Several, ADamagedCountRefusedWithoutItsAllocation)
{
    struct rlimit limit;
    getrlimit(RLIMIT_AS, &limit);
    struct rlimit tight = {(rlim_t) 512 << 20, limit.rlim_max};
#if !defined(__SANITIZE_ADDRESS__)
    setrlimit(RLIMIT_AS, &tight);
#endif
    Decoded d = GetParam().make();
    Decoded first = d;
    first.further.clear();
    /* The count of further fields follows the first field. */
    size_t at = encoded(first).size() - 8;
    std::string block = encoded(d);
    Decoded back;
    int64_t count;
    std::memcpy(&count, &block[at], 8);
    EXPECT_EQ(count, 2);
    for (int64_t bad : {(int64_t) 1, (int64_t) 3, GetParam().most,
			GetParam().most + 1, (int64_t) 1 << 30, (int64_t) -1,
			INT64_MAX}) {
	std::string damaged = block;
	std::memcpy(&damaged[at], &bad, 8);
	EXPECT_FALSE(parses(damaged, &back)) << bad;
    }
    setrlimit(RLIMIT_AS, &limit);
    (void) tight;
}

TEST_P(Several, EachOfTheFirstsKindAndAfterTheLast)
{
    Decoded back;
    Decoded (*make)() = GetParam().make;
    Decoded d = make();
    bool days = d.field.day > 0;
    d.further[1].year = 2012;	/* before the first */
    d.further[1].month = days ? 12 : 10;
    EXPECT_FALSE(parses(encoded(d), &back));
    d = make();
    d.further[0] = d.field;	/* the same date twice */
    EXPECT_FALSE(parses(encoded(d), &back));
    d = make();
    d.further[0].product = "CDR v5";
    EXPECT_FALSE(parses(encoded(d), &back));
    d = make();
    d.further[1].generation++;
    EXPECT_FALSE(parses(encoded(d), &back));
    d = make();
    d.further[0].needs_surface = !d.further[0].needs_surface;
    EXPECT_FALSE(parses(encoded(d), &back));
    d = make();
    d.further[1].hemisphere = 'S';
    d.further[1].codes.assign((size_t) grid_south.columns * grid_south.rows, 0);
    EXPECT_FALSE(parses(encoded(d), &back));
    d = make();
    /* A month does not carry days, nor a day months. */
    d.field.day = days ? 0 : 1;
    d.field.month = days ? 11 : 10;
    EXPECT_FALSE(parses(encoded(d), &back));
    d = make();
    d.further[0].day = days ? 0 : 1;	/* nor is a further field of another kind */
    d.further[0].month = 12;
    EXPECT_FALSE(parses(encoded(d), &back));
    EXPECT_TRUE(parses(encoded(make()), &back));
    EXPECT_EQ(back.further.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Decode, Several, ::testing::ValuesIn(several_cases),
    [](const ::testing::TestParamInfo<SeveralCase> &info) {
	return std::string(info.param.name);
    });

/*
 * A check request (what Get Data asks of the decoding worker for each
 * file fetched) decodes the file as a load would and keeps only the
 * verdict: a field of the product passes, the same name holding no
 * land (every reader's check applies) or an error page is refused with
 * the reason, a file that cannot be read fails, and so does one whose
 * record the form would refuse.
 */
struct CheckCase {
    const char *name;
    const char *file;		/* its name */
    const char *content;	/* "field", "noland", "html" or "none" */
    int outcome;
    const char *reason;	/* the end of the reason, "" for a pass */
};

static const char BT_NAME[] = "bt_199002_f17_v02_n.bin";

static const CheckCase check_cases[] = {
    {"field", BT_NAME, "field", DECODED, ""},
    {"no_land", BT_NAME, "noland", DECODED, "no land"},
    {"html_of_a_field_name", BT_NAME, "html", DECODED,
	"not the size of a 0079 field"},
    {"html", "seaice_conc_daily_nh_20000101_f17_v04r00.nc", "html", DECODED,
	"no reader knows it (an error page?)"},
    {"missing", BT_NAME, "none", DECODE_FAILED, "No such file or directory"},
    /* The reader takes the year from the name; the record's form holds
     * none past 2200, and a load would refuse the file. */
    {"year_past_the_form", "bt_230002_f17_v02_n.bin", "field", DECODE_FAILED,
	"the decoder gave a malformed answer on this file"},
};

class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, OnlyTheVerdictComesBack)
{
    const CheckCase &c = GetParam();
    char folder[] = "/tmp/decode-check-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string path = std::string(folder) + "/" + c.file;
    std::string content = c.content;
    if (content != "none") {
	std::string bytes;
	if (content == "html") {
	    bytes = "<html><body><h1>Please log in</h1></body></html>\n";
	} else {
	    size_t cells = (size_t) grid_north.columns * grid_north.rows;
	    std::vector<uint16_t> values(cells, 500);
	    for (size_t k = 0; content == "field" && k < cells; k += 7) {
		values[k] = 1200;
	    }
	    bytes.assign((const char *) values.data(), cells * 2);
	}
	FILE *f = std::fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	std::fwrite(bytes.data(), 1, bytes.size(), f);
	std::fclose(f);
    }
    Decoded d, back;
    std::vector<unsigned char> buffer;
    decode_file(decode_check_request(path), &buffer, &d);
    std::remove(path.c_str());
    rmdir(folder);

    std::string block = encoded(d);
    ASSERT_TRUE(parses(block, &back));
    EXPECT_LT(block.size(), 512u);	/* no field crossed */
    EXPECT_EQ(back.kind, KIND_CHECK);
    EXPECT_EQ(back.outcome, c.outcome);
    std::string tail = c.reason;
    if (tail.empty()) {
	EXPECT_EQ(back.reason, "");
    } else {
	EXPECT_NE(back.reason.find(tail), std::string::npos) << back.reason;
	EXPECT_EQ(back.reason.compare(0, path.size(), path), 0) << back.reason;
    }
}

INSTANTIATE_TEST_SUITE_P(Decode, Check, ::testing::ValuesIn(check_cases),
    [](const ::testing::TestParamInfo<CheckCase> &info) {
	return std::string(info.param.name);
    });
TEST(DecodeTotals, TheFiguresOfMonthTotalsOverTheImage)
{
    Decoded d = sample_totaled();
    size_t width = (size_t) grid_north.columns;
    std::vector<unsigned char> image(width, CODE_MISSING);
    std::vector<signed char> fine(width, 0);

    image.insert(image.end(), d.field.codes.begin(), d.field.codes.end());
    fine.insert(fine.end(), d.field.fine.begin(), d.field.fine.end());
    Field expected = d.field;
    expected.totals = month_totals(grid_north, image, fine);
    EXPECT_TRUE(d.field.totaled);
    EXPECT_GT(d.field.totals.extent, d.field.totals.area);
    EXPECT_GT(d.field.totals.missing, 0.0);
    EXPECT_TRUE(same_totals(d.field, expected));
}

/* Offsets of the totals' members from the end of a record of one month. */
enum {
    FROM_END_INCOMPLETE = 16, FROM_END_OCEAN = 24, FROM_END_MISSING = 32,
    FROM_END_AREA = 40, FROM_END_EXTENT = 48, FROM_END_TOTALED = 56
};

TEST(DecodeTotals, FiguresNoSumOfAreasGivesRefused)
{
    std::string block = encoded(sample_totaled());
    Decoded back;
    const double inf = HUGE_VAL, nan = std::nan("");
    double ocean;
    std::memcpy(&ocean, &block[block.size() - FROM_END_OCEAN], 8);
    const struct {
	size_t from_end;
	double value;
    } doubles[] = {
	{FROM_END_EXTENT, nan}, {FROM_END_EXTENT, -1.0},
	{FROM_END_EXTENT, 2 * ocean}, {FROM_END_AREA, inf},
	{FROM_END_AREA, -0.5}, {FROM_END_MISSING, 2 * ocean},
	{FROM_END_MISSING, nan}, {FROM_END_OCEAN, inf}, {FROM_END_OCEAN, nan},
    };
    ASSERT_TRUE(parses(block, &back));
    for (const auto &c : doubles) {
	std::string damaged = block;
	std::memcpy(&damaged[block.size() - c.from_end], &c.value, 8);
	EXPECT_FALSE(parses(damaged, &back)) << c.from_end << " " << c.value;
    }
    int64_t incomplete;
    std::memcpy(&incomplete, &block[block.size() - FROM_END_INCOMPLETE], 8);
    for (int64_t v : {1 - incomplete, (int64_t) 2}) {
	std::string damaged = block;
	std::memcpy(&damaged[block.size() - FROM_END_INCOMPLETE], &v, 8);
	EXPECT_FALSE(parses(damaged, &back)) << "incomplete " << v;
    }
    int64_t two = 2;
    std::memcpy(&block[block.size() - FROM_END_TOTALED], &two, 8);
    EXPECT_FALSE(parses(block, &back));
    /* Totals only on a month of the hemisphere's own surface types. */
    for (Decoded d : {sample_day(), sample_totaled()}) {
	d.field.totaled = true;
	d.field.needs_surface = d.field.day == 0;
	EXPECT_FALSE(parses(encoded(d), &back));
    }
}
