/*
 * daily_test.cpp --
 *
 *	Tests of the native parts of the daily data: the calendar day
 *	numbers against a walk through the calendar; the day store written
 *	and mapped back (every byte of every slice, page-aligned slices,
 *	the date a newer product wins, unchanged files carried over,
 *	damaged stores refused); the daily climatology against a plain
 *	loop over the reference years; the published daily extent table.
 */

#include "climatology.h"
#include "dayseries.h"
#include "daystore.h"
#include "extentcsv.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// Gives a path inside one temporary directory shared by the whole test run. The first call creates
// it: mkdtemp overwrites the X's of its argument, so the pattern has to be a writable array. The
// exit handler is registered after the static string is constructed and so runs before the string
// is destroyed, which lets it still read dir.
static std::string
scratch(const std::string &name)
{
    static std::string dir;
    if (dir.empty()) {
	char pattern[] = "/tmp/daily_test.XXXXXX";
	dir = mkdtemp(pattern);
	std::atexit([] {
	    std::error_code ignored;
	    std::filesystem::remove_all(dir, ignored);
	});
    }
    return dir + "/" + name;
}

// Gregorian rule, kept apart from the code under test: 2000 is a leap year, 1900 is not.
static bool
leap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Takes a month from 1 to 12. The bool adds one day to February, so month_days(2000, 2) is 28 + 1
// = 29.
static int
month_days(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30,
	31};
    return days[month - 1] + (month == 2 && leap(year));
}

/* Every day from 1800 to 2200, counted one at a time. */
TEST(DayNumber, WalkThroughTheCalendar)
{
    // The count starts from day_number's own answer, so the walk proves that the numbers run on
    // without gap or repeat, but not where they start. The check of 1970-01-01 below fixes the
    // origin at 0.
    int n = day_number(1800, 1, 1);
    for (int y = 1800; y <= 2200; y++) {
	for (int m = 1; m <= 12; m++) {
	    for (int d = 1; d <= month_days(y, m); d++, n++) {
		int yy, mm, dd;
		ASSERT_EQ(day_number(y, m, d), n) << y << "-" << m << "-" << d;
		day_civil(n, &yy, &mm, &dd);
		// Packs the date into one decimal number, 1987-12-03 becoming 19871203, so that one
		// assertion covers year, month and day.
		ASSERT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + m * 100 + d);
	    }
	}
    }
    EXPECT_EQ(day_number(1970, 1, 1), 0);
    EXPECT_EQ(day_text(day_number(1987, 12, 3)), "1987-12-03");
}

struct ParseCase {
    const char *name;
    const char *text;
    bool ok;
};

static const ParseCase PARSE_CASES[] = {
    {"plain", "2012-09-16", true},
    {"leap_day", "2000-02-29", true},
    {"not_leap_century", "1900-02-29", false},
    {"thirtieth_february", "2023-02-30", false},
    {"month_13", "2023-13-01", false},
    {"day_0", "2023-01-00", false},
    {"month_only", "2023-01", false},
    {"trailing", "2023-01-01x", false},
    {"short_fields", "2023-1-1", false},
};

class DayParse : public testing::TestWithParam<ParseCase> {};

TEST_P(DayParse, Case)
{
    // Read back only for the texts that must parse; the refused cases say nothing about what n
    // holds afterwards.
    int n = -1;
    EXPECT_EQ(day_parse(GetParam().text, &n), GetParam().ok);
    if (GetParam().ok) {
	// Formatting the parsed number must give the same text again, so an accepted text has to be in
	// the zero-padded form that day_text writes.
	EXPECT_EQ(day_text(n), GetParam().text);
    }
}

// The case name becomes part of the test's name, which GoogleTest limits to letters, digits and
// underscores and requires to be unique within the suite. New rows in the table must keep to that.
INSTANTIATE_TEST_SUITE_P(Text, DayParse, testing::ValuesIn(PARSE_CASES),
    [](const testing::TestParamInfo<ParseCase> &info) {
	return std::string(info.param.name);
    });

/* The day store. */

static const int COLUMNS = 304, ROWS = 448;

/* The codes of a test day: every value a byte can hold, shifted by the
 * date and the file, so that no two slices are alike. */
static std::vector<unsigned char>
day_codes(int date, int file)
{
    std::vector<unsigned char> codes((size_t) COLUMNS * ROWS);
    for (size_t k = 0; k < codes.size(); k++) {
	// 7 has no common factor with 256, so any 256 cells in a row hold each byte value once. Date
	// and file only shift the start: day 1 of file 0 begins at 13, day 1 of file 1 at 114.
	codes[k] = (unsigned char) ((k * 7 + date * 13 + file * 101) % 256);
    }
    return codes;
}

static DayFile
test_file(const std::string &name, int generation)
{
    DayFile f;
    f.path = "/data/" + name;
    f.size = 1000 + generation;
    f.mtime_ns = 1700000000000000000LL + generation;
    f.ctime_ns = 1700000000000000500LL + generation;
    f.inode = 4000 + generation;
    f.device = 77;
    f.product = generation > 1 ? "CDR v5" : "CDR v4";
    f.generation = generation;
    return f;
}

/* Writes a store of three files: a (generation 1, days 0..2), b
 * (generation 2, days 1 and 3, so b wins day 1) and c (generation 1,
 * day 5, all missing). */
static void
write_test_store(const std::string &path)
{
    // The ASSERT macros return from the enclosing function without a value, which is why this
    // helper is void and hands nothing back.
    DayWriter w;
    std::string reason;
    ASSERT_TRUE(day_writer_begin(&w, path, 'N', COLUMNS, ROWS));
    // The numbers returned here are used as the file argument of the later puts, and the tests
    // expect them again as DaySlot::file: 0, 1 and 2 in order of registration.
    int a = day_writer_file(&w, test_file("a.nc", 1));
    int b = day_writer_file(&w, test_file("b.nc", 2));
    int c = day_writer_file(&w, test_file("c.nc", 1));
    // The stored date is 10000 + d while the codes are made from the small d, so a reader has to
    // subtract 10000 before it rebuilds the expected slice.
    for (int d = 0; d < 3; d++) {
	ASSERT_TRUE(day_writer_put(&w, a, 10000 + d, day_codes(d, a).data(),
		1e6 * d, 5e5 * d));
    }
    // Day 1 is now stored twice, with codes starting at 13 from a and at 114 from b, so a lookup
    // that picked the wrong file would show.
    for (int d : {1, 3}) {
	ASSERT_TRUE(day_writer_put(&w, b, 10000 + d, day_codes(d, b).data(),
		2e6 * d, 1e6 * d));
    }
    std::vector<unsigned char> empty((size_t) COLUMNS * ROWS, 255);
    ASSERT_TRUE(day_writer_put(&w, c, 10005, empty.data(), NAN, NAN));
    ASSERT_TRUE(day_writer_finish(&w, &reason)) << reason;
}

static void
expect_slice(const DayStore &store, int slot, const std::vector<unsigned char>
	&want)
{
    const unsigned char *codes = day_store_codes(store, slot);
    size_t wrong = 0;
    for (size_t k = 0; k < want.size(); k++) {
	wrong += codes[k] != want[k];
    }
    EXPECT_EQ(wrong, 0u) << "slot " << slot;
}

TEST(DayStore, WrittenAndMappedBack)
{
    std::string path = scratch("round.days");
    std::string reason;
    DayStore store;

    write_test_store(path);
    ASSERT_TRUE(day_store_open(path, &store, &reason)) << reason;
    EXPECT_EQ(store.hemisphere, 'N');
    EXPECT_EQ(store.columns, COLUMNS);
    EXPECT_EQ(store.rows, ROWS);
    ASSERT_EQ(store.files.size(), 3u);
    EXPECT_EQ(store.files[1].path, "/data/b.nc");
    EXPECT_EQ(store.files[1].product, "CDR v5");
    EXPECT_EQ(store.files[1].mtime_ns, 1700000000000000002LL);
    ASSERT_EQ(store.slots.size(), 6u);

    /* One slot a date, in order; b's day 1 over a's. */
    std::vector<int> dates;
    for (int slot : store.days) {
	dates.push_back(store.slots[slot].date);
    }
    EXPECT_EQ(dates, (std::vector<int>{10000, 10001, 10002, 10003, 10005}));
    EXPECT_EQ(store.slots[day_store_find(store, 10001)].file, 1);
    EXPECT_EQ(day_store_find(store, 10004), -1);
    EXPECT_EQ(day_store_find(store, 9999), -1);

    for (size_t s = 0; s < store.slots.size(); s++) {
	const DaySlot &slot = store.slots[s];
	if (slot.file == 2) {
	    expect_slice(store, (int) s,
		    std::vector<unsigned char>((size_t) COLUMNS * ROWS, 255));
	    EXPECT_TRUE(std::isnan(slot.extent));
	    continue;
	}
	int d = slot.date - 10000;
	expect_slice(store, (int) s, day_codes(d, slot.file));
	EXPECT_EQ(slot.extent, (slot.file == 0 ? 1e6 : 2e6) * d);
	/* A slice released from the resident set reads the same again. */
	day_store_release(store, (int) s);
	expect_slice(store, (int) s, day_codes(d, slot.file));
    }
    /* A file is found unchanged only when every field of its key is. */
    DayFile key = test_file("c.nc", 1);
    EXPECT_EQ(day_store_find_file(store, key), 2);
    for (int field = 0; field < 6; field++) {
	DayFile changed = key;
	switch (field) {
	case 0: changed.path = "/data/d.nc"; break;
	case 1: changed.size++; break;
	case 2: changed.mtime_ns++; break;
	case 3: changed.ctime_ns++; break;
	case 4: changed.inode++; break;
	case 5: changed.device++; break;
	}
	EXPECT_EQ(day_store_find_file(store, changed), -1) << "field " << field;
    }
    day_store_close(&store);
    EXPECT_EQ(store.base, nullptr);
}

TEST(DayStore, UnchangedFilesCarriedOver)
{
    std::string old_path = scratch("old.days"), new_path = scratch("new.days");
    std::string reason;
    DayStore old, fresh;
    DayWriter w;

    write_test_store(old_path);
    ASSERT_TRUE(day_store_open(old_path, &old, &reason)) << reason;
    ASSERT_TRUE(day_writer_begin(&w, new_path, 'N', COLUMNS, ROWS));
    // Registered before a.nc is copied, so d.nc becomes file 0 of the new store and a.nc file 1.
    int d = day_writer_file(&w, test_file("d.nc", 3));
    // File number 9 belongs to no file of the old store. Its pattern starts at 13 + 909 = 922,
    // which is 154 modulo 256, and so cannot be mistaken for a's day 1, which starts at 13.
    ASSERT_TRUE(day_writer_put(&w, d, 10001, day_codes(1, 9).data(), 1, 2));
    // Copies file 0 of the old store, a.nc, with its three slices. The old store stays open until
    // the writer has finished.
    ASSERT_TRUE(day_writer_copy(&w, old, 0));
    ASSERT_TRUE(day_writer_finish(&w, &reason)) << reason;
    day_store_close(&old);

    ASSERT_TRUE(day_store_open(new_path, &fresh, &reason)) << reason;
    ASSERT_EQ(fresh.files.size(), 2u);
    EXPECT_EQ(fresh.files[1].path, "/data/a.nc");
    // One slice from d and three from a make four slots, but day 1 is in both, so there are three
    // dates.
    ASSERT_EQ(fresh.slots.size(), 4u);
    ASSERT_EQ(fresh.days.size(), 3u);
    /* d (generation 3) wins day 1 although written first. */
    int slot = day_store_find(fresh, 10001);
    EXPECT_EQ(fresh.slots[slot].file, 0);
    expect_slice(fresh, slot, day_codes(1, 9));
    for (int day : {0, 2}) {
	slot = day_store_find(fresh, 10000 + day);
	ASSERT_GE(slot, 0);
	EXPECT_EQ(fresh.slots[slot].extent, 1e6 * day);
	// The codes were made when a.nc was file 0, so the pattern still takes 0 although the file's
	// index is now 1.
	expect_slice(fresh, slot, day_codes(day, 0));
    }
    day_store_close(&fresh);
}

/* Damage done to a good store, and the words of its refusal. */
struct Damage {
    const char *name;
    long offset;		/* from the end when negative */
    // 0 selects the flipped byte at offset, a positive value the cut, and -1 a cut that leaves
    // just the first page.
    int truncate;		/* bytes cut from the end instead */
    const char *words;
};

// The words are looked for as a part of the message, so "damaged" is also met by "cut short or
// damaged"; the longer wording pins the refusal down more closely.
static const Damage DAMAGES[] = {
    {"magic", 0, 0, "not a day store"},
    {"version", 8, 0, "another version"},
    {"slot_count", 48, 0, "cut short or damaged"},
    {"table_byte", -20, 0, "damaged"},
    {"checksum", -1, 0, "damaged"},
    {"cut_by_one", 0, 1, "cut short or damaged"},
    {"cut_to_header", 0, -1, "cut short or damaged"},
};

class DamagedStore : public testing::TestWithParam<Damage> {};

TEST_P(DamagedStore, Refused)
{
    const Damage &damage = GetParam();
    std::string path = scratch(std::string("damaged-") + damage.name);
    std::string reason;
    DayStore store;

    write_test_store(path);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    if (damage.truncate != 0) {
	off_t size = damage.truncate > 0 ? st.st_size - damage.truncate
		: sysconf(_SC_PAGESIZE);
	ASSERT_EQ(truncate(path.c_str(), size), 0);
    } else {
	std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
	// A negative offset counts back from the end: -1 is the last byte of the file.
	long at = damage.offset >= 0 ? damage.offset : st.st_size + damage.offset;
	f.seekg(at);
	char c = (char) f.get();
	// The read has moved the position on by one, and a file stream needs a seek between reading
	// and writing anyway.
	f.seekp(at);
	// Exclusive or with a nonzero value changes the byte whatever it was, so the damage cannot
	// turn out to be none.
	f.put((char) (c ^ 0x5a));
    }
    EXPECT_FALSE(day_store_open(path, &store, &reason));
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // message begins with the path.
    EXPECT_EQ(reason.rfind(path + ": ", 0), 0u) << reason;
    EXPECT_NE(reason.find(damage.words), std::string::npos) << reason;
    // A refused store must show neither a mapping nor an open descriptor to the caller.
    EXPECT_EQ(store.base, nullptr);
    EXPECT_EQ(store.fd, -1);
}

INSTANTIATE_TEST_SUITE_P(Store, DamagedStore, testing::ValuesIn(DAMAGES),
    [](const testing::TestParamInfo<Damage> &info) {
	return std::string(info.param.name);
    });

/*
 * A frame damaged inside (the tables sound): a byte of its data, which
 * zstd's checksum catches, or its stated content size one more or less
 * than the day's.  The day reads as missing, the other days as written,
 * and the store is marked damaged.
 */
TEST(DamagedStore, FrameReadAsMissing)
{
    for (int how = 0; how < 3; how++) {
	std::string path = scratch("frame-" + std::to_string(how));
	std::string reason;
	DayStore store;
	write_test_store(path);
	ASSERT_TRUE(day_store_open(path, &store, &reason)) << reason;
	DaySlot first = store.slots[0];
	day_store_close(&store);

	std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
	std::vector<char> frame(first.length);
	f.seekg((long) first.offset);
	f.read(frame.data(), (long) frame.size());
	size_t at;
	if (how == 0) {
	    at = frame.size() / 2;
	    frame[at] ^= 0x5a;
	} else {
	    /* The content size field: after the magic and the frame
	     * header descriptor, and the window descriptor unless the
	     * frame is of a single segment. */
	    unsigned char descriptor = (unsigned char) frame[4];
	    ASSERT_NE(descriptor >> 6, 0) << "no content size field";
	    at = 5 + ((descriptor & 0x20) ? 0 : 1)
		    + (size_t[]){0, 1, 2, 4}[descriptor & 3];
	    frame[at] = (char) (frame[at] + (how == 1 ? 1 : -1));
	}
	f.seekp((long) first.offset);
	f.write(frame.data(), (long) frame.size());
	f.close();

	ASSERT_TRUE(day_store_open(path, &store, &reason)) << reason;
	expect_slice(store, 0, std::vector<unsigned char>(
		(size_t) COLUMNS * ROWS, 255));
	EXPECT_TRUE(store.damaged) << "how " << how;
	std::vector<unsigned char> out((size_t) COLUMNS * ROWS);
	EXPECT_FALSE(day_store_decode(store, 0, out.data()));
	EXPECT_TRUE(day_store_decode(store, 1, out.data()));
	EXPECT_EQ(out, day_codes(1, 0));
	day_store_close(&store);
    }
}

/*
 * Crafted stores: one field of the header or tables set out of range and
 * the checksum made right again, as a writer who knows the format would.
 * Each is opened in a child under an address-space limit, every day of
 * it read when it is taken: it must be refused, with no signal.
 */
struct Craft {
    const char *name;
    bool in_tables;		/* offset from the tables' start, else from
				 * the file's */
    long offset;		/* negative: from the tables' end (the
				 * checksum excluded) */
    int width;			/* 4 or 8 bytes */
    unsigned long long value;
};

static const unsigned long long HUGE64 = ~0ull;
static const Craft CRAFTS[] = {
    {"hemisphere", false, 16, 4, 'X'},
    {"columns_zero", false, 20, 4, 0},
    {"columns_negative", false, 20, 4, 0xffffffffull},
    {"rows_huge", false, 24, 4, 1u << 30},
    {"page_zero", false, 28, 4, 0},
    {"page_one", false, 28, 4, 1},
    {"page_other", false, 28, 4, 65536},
    {"slice_bytes_zero", false, 32, 8, 0},
    {"slice_bytes_huge", false, 32, 8, 1ull << 63},
    {"slices_offset_zero", false, 40, 8, 0},
    {"slices_offset_wraps", false, 40, 8, HUGE64 - 4095},
    {"slot_count_huge", false, 48, 8, HUGE64},
    {"slot_count_wraps", false, 48, 8, 1ull << 61},
    {"slot_count_one_more", false, 48, 8, 7},
    {"tables_offset_wraps", false, 56, 8, HUGE64 - 4095},
    {"tables_bytes_zero", false, 64, 8, 0},
    {"tables_bytes_huge", false, 64, 8, HUGE64},
    {"file_count_huge", true, 0, 8, 1ull << 60},
    {"path_length_huge", true, 8 + 44, 4, 0xffffffffull},
    {"slot_date_far_past", true, -6 * 56, 4, (unsigned) -5877641},
    {"slot_date_far_future", true, -6 * 56, 4, 5000000},
    {"slot_file_negative", true, -6 * 56 + 4, 4, 0xffffffffull},
    {"slot_file_past_end", true, -6 * 56 + 4, 4, 3},
    {"slot_extent_negative", true, -6 * 56 + 8, 8, 0xbff0000000000000ull},
    {"slot_area_infinite", true, -6 * 56 + 16, 8, 0x7ff0000000000000ull},
    {"slot_missing_negative", true, -6 * 56 + 24, 8, 0xbff0000000000000ull},
    {"slot_ocean_infinite", true, -6 * 56 + 32, 8, 0x7ff0000000000000ull},
    /* The frames' places: each must follow the one before, from page 1
     * to the tables, of a length zstd can give a day. */
    {"frame_offset_zero", true, -6 * 56 + 40, 8, 0},
    {"frame_offset_wraps", true, -5 * 56 + 40, 8, HUGE64 - 7},
    {"frame_offset_back", true, -5 * 56 + 40, 8, 4096},
    {"frame_length_zero", true, -6 * 56 + 48, 8, 0},
    {"frame_length_wraps", true, -1 * 56 + 48, 8, HUGE64},
    {"frame_length_past_tables", true, -1 * 56 + 48, 8, 1u << 20},
    {"frame_length_short", true, -1 * 56 + 48, 8, 1},
};

/* The store's checksum, as its writer forms it (FNV-1a, page 0 then the
 * tables). */
static uint64_t
craft_hash(const unsigned char *p, size_t n, uint64_t h)
{
    for (size_t i = 0; i < n; i++) {
	h = (h ^ p[i]) * 0x100000001b3ULL;
    }
    return h;
}

/* Virtual memory of this process now, bytes. */
static unsigned long long
virtual_size()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
	if (line.compare(0, 7, "VmSize:") == 0) {
	    return std::stoull(line.substr(7)) * 1024;
	}
    }
    return 0;
}

class CraftedStore : public testing::TestWithParam<Craft> {};

TEST_P(CraftedStore, RefusedWithoutSignal)
{
    const Craft &craft = GetParam();
    std::string path = scratch(std::string("crafted-") + craft.name);
    write_test_store(path);
    std::vector<unsigned char> bytes;
    {
	std::ifstream in(path, std::ios::binary);
	bytes.assign(std::istreambuf_iterator<char>(in),
		std::istreambuf_iterator<char>());
    }
    size_t page = (size_t) sysconf(_SC_PAGESIZE);
    uint64_t tables_at;
    std::memcpy(&tables_at, bytes.data() + 56, 8);
    ASSERT_LT(tables_at, bytes.size());
    size_t tables_end = bytes.size() - 8;
    size_t at = !craft.in_tables ? (size_t) craft.offset
	    : craft.offset >= 0 ? tables_at + craft.offset
	    : tables_end + craft.offset;
    std::memcpy(bytes.data() + at, &craft.value, craft.width);
    uint64_t sum = craft_hash(bytes.data() + tables_at, tables_end - tables_at,
	    craft_hash(bytes.data(), page, 0xcbf29ce484222325ULL));
    std::memcpy(bytes.data() + tables_end, &sum, 8);
    {
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write((const char *) bytes.data(), bytes.size());
    }

    unsigned long long limit = virtual_size() + (512ull << 20);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__)
	struct rlimit rl = {limit, limit};
	setrlimit(RLIMIT_AS, &rl);
#endif
	DayStore store;
	std::string reason;
	if (!day_store_open(path, &store, &reason)) {
	    _exit(0);
	}
	unsigned sum = 0;
	for (int slot : store.days) {
	    const unsigned char *codes = day_store_codes(store, slot);
	    for (size_t k = 0; k < (size_t) store.columns * store.rows; k++) {
		sum += codes[k];
	    }
	    sum += (unsigned) day_text(store.slots[slot].date).size();
	}
	_exit(sum != 0 ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a crafted store was taken";
    (void) limit;
}

INSTANTIATE_TEST_SUITE_P(Store, CraftedStore, testing::ValuesIn(CRAFTS),
    [](const testing::TestParamInfo<Craft> &info) {
	return std::string(info.param.name);
    });

/* The unchanged store, made right in the same way, is taken: the crafts
 * above fail by their field alone. */
TEST(CraftedStore, ChecksumRecomputedAloneIsTaken)
{
    std::string path = scratch("crafted-none");
    write_test_store(path);
    std::vector<unsigned char> bytes;
    {
	std::ifstream in(path, std::ios::binary);
	bytes.assign(std::istreambuf_iterator<char>(in),
		std::istreambuf_iterator<char>());
    }
    size_t page = (size_t) sysconf(_SC_PAGESIZE);
    uint64_t tables_at, stored;
    std::memcpy(&tables_at, bytes.data() + 56, 8);
    std::memcpy(&stored, bytes.data() + bytes.size() - 8, 8);
    EXPECT_EQ(stored, craft_hash(bytes.data() + tables_at,
	    bytes.size() - 8 - tables_at,
	    craft_hash(bytes.data(), page, 0xcbf29ce484222325ULL)));
    DayStore store;
    std::string reason;
    EXPECT_TRUE(day_store_open(path, &store, &reason)) << reason;
    day_store_close(&store);
}

/* Files that are no store's: a link, a FIFO (never waited on), a folder. */
TEST(DayStore, OnlyRegularFilesOpened)
{
    std::string target = scratch("link-target.days");
    write_test_store(target);
    std::string link = scratch("link.days"), fifo = scratch("fifo.days");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &path : {link, fifo, scratch("")}) {
	DayStore store;
	std::string reason;
	EXPECT_FALSE(day_store_open(path, &store, &reason)) << path;
	EXPECT_EQ(store.fd, -1);
    }
}

TEST(DayStore, MissingFileRefused)
{
    DayStore store;
    std::string reason;
    EXPECT_FALSE(day_store_open(scratch("none.days"), &store, &reason));
    // Only the file name and the colon are checked; the explanation after them is left open.
    EXPECT_NE(reason.find("none.days: "), std::string::npos);
}

/* The daily series of a store, against a plain loop over the cells. */
TEST(DaySeries, AgainstPlainLoop)
{
    std::string path = scratch("series.days");
    std::string reason;
    size_t cells = (size_t) COLUMNS * ROWS;
    unsigned state = 777;
    // A linear congruential generator with a fixed seed, so each run sees the same data. Unsigned
    // overflow wraps by definition, and the shift drops the low bits, which repeat after short
    // periods.
    auto next = [&state]() {
	state = state * 1103515245u + 12345u;
	return state >> 8;
    };
    std::vector<std::vector<unsigned char>> days(9);
    DayWriter w;
    ASSERT_TRUE(day_writer_begin(&w, path, 'N', COLUMNS, ROWS));
    int file = day_writer_file(&w, test_file("s.nc", 1));
    for (size_t d = 0; d < days.size(); d++) {
	days[d].resize(cells);
	for (size_t k = 0; k < cells; k++) {
	    /* Every percent, the threshold's neighbours and each class. */
	    unsigned r = next() % 130;
	    // Draws up to 100 are used as percentages; the rest fold onto 251 to 255, for example 101
	    // to 252.
	    days[d][k] = (unsigned char) (r <= 100 ? r : 251 + r % 5);
	}
	if (d == 4) {
	    std::fill(days[d].begin(), days[d].end(), 255);	/* no data */
	}
	// The two figures stored with the slice are zero, so the totals expected below can come only
	// from the codes and the weights.
	ASSERT_TRUE(day_writer_put(&w, file, 20000 + (int) d, days[d].data(),
		0, 0));
    }
    ASSERT_TRUE(day_writer_finish(&w, &reason)) << reason;
    DayStore store;
    ASSERT_TRUE(day_store_open(path, &store, &reason)) << reason;

    std::vector<double> weights(cells);
    for (size_t k = 0; k < cells; k++) {
	// Every seventh cell gets no weight, the others 500 to 699, so the series must also cope with
	// cells that count for nothing.
	weights[k] = k % 7 == 0 ? 0.0 : 500.0 + next() % 200;
    }
    // The totals must not depend on the thread count, 0 included.
    for (int threads : {1, 4, 0}) {
	std::vector<DayTotals> totals;
	day_series(store, weights, threads, &totals);
	ASSERT_EQ(totals.size(), days.size());
	for (size_t d = 0; d < days.size(); d++) {
	    double extent = 0, area = 0;
	    bool seen = false;
	    for (size_t k = 0; k < cells; k++) {
		int c = days[d][k];
		// The skip matters for seen, not for the sums: a day observed only in cells without weight
		// would count as having no data.
		if (weights[k] == 0) {
		    continue;
		}
		if (c <= 100 || c == 251) {
		    seen = true;
		}
		// Code 251 adds its full weight to the extent but nothing to the area. A cell of weight
		// 600 at 40 percent adds 600 to the extent and 240 to the area; at 14 percent it adds to
		// neither, yet marks the day as seen.
		if ((c >= 15 && c <= 100) || c == 251) {
		    extent += weights[k];
		}
		if (c >= 15 && c <= 100) {
		    area += weights[k] * c / 100.0;
		}
	    }
	    SCOPED_TRACE("day " + std::to_string(d) + ", threads "
		    + std::to_string(threads));
	    // A day without any observed cell must give NaN and not 0, which would read as an ice-free
	    // day. Day 4, filled with 255, takes this branch.
	    if (!seen) {
		EXPECT_TRUE(std::isnan(totals[d].extent));
		EXPECT_TRUE(std::isnan(totals[d].area));
		continue;
	    }
	    // The tolerance is relative because floating-point sums round differently when the cells
	    // are added in another order.
	    EXPECT_NEAR(totals[d].extent, extent, 1e-9 * extent);
	    EXPECT_NEAR(totals[d].area, area, 1e-9 * area);
	}
    }
    day_store_close(&store);
}

/* The daily climatology. */

struct SlotCase {
    const char *name;
    int month, day, slot;
};

// Slots follow a leap year, so 1 March is 31 + 29 = 60 in every year and slot 59 stays reserved
// for 29 February.
static const SlotCase SLOT_CASES[] = {
    {"first", 1, 1, 0},
    {"end_of_january", 1, 31, 30},
    {"february_28", 2, 28, 58},
    {"february_29", 2, 29, 59},
    {"march_1", 3, 1, 60},
    {"last", 12, 31, 365},
};

class DaySlotOf : public testing::TestWithParam<SlotCase> {};

TEST_P(DaySlotOf, Case)
{
    EXPECT_EQ(day_slot(GetParam().month, GetParam().day), GetParam().slot);
}

INSTANTIATE_TEST_SUITE_P(Calendar, DaySlotOf, testing::ValuesIn(SLOT_CASES),
    [](const testing::TestParamInfo<SlotCase> &info) {
	return std::string(info.param.name);
    });

struct PercentileCase {
    const char *name;
    std::vector<double> sorted;
    double p, want;
};

// Percentiles interpolate between ranks at (n - 1) * p / 100. The tenth of five values lies at
// rank 0.4, giving 1 + 0.4 * (2 - 1) = 1.4; the median of four lies at rank 1.5, giving 2.5.
static const PercentileCase PERCENTILE_CASES[] = {
    {"median_odd", {1, 2, 3, 4, 5}, 50, 3},
    {"median_even", {1, 2, 3, 4}, 50, 2.5},
    {"tenth_of_five", {1, 2, 3, 4, 5}, 10, 1.4},
    {"quartile_of_five", {1, 2, 3, 4, 5}, 25, 2},
    {"ninetieth_of_eleven", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 90, 9},
    {"one_value", {7}, 90, 7},
    {"lowest", {3, 8}, 0, 3},
    {"highest", {3, 8}, 100, 8},
};

class Percentile : public testing::TestWithParam<PercentileCase> {};

TEST_P(Percentile, Case)
{
    EXPECT_NEAR(sorted_percentile(GetParam().sorted, GetParam().p),
	    GetParam().want, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Ranks, Percentile, testing::ValuesIn(PERCENTILE_CASES),
    [](const testing::TestParamInfo<PercentileCase> &info) {
	return std::string(info.param.name);
    });

/*
 * A daily series of 1978-2015 as the record has it: every other day
 * before August 1987, the gap of 1987-12-03..1988-01-13, some days
 * without a value, values from a small generator.
 */
static std::vector<DayValue>
test_series(std::map<int, double> *by_date)
{
    std::vector<DayValue> series;
    unsigned state = 12345;
    int gap_from = day_number(1987, 12, 3), gap_to = day_number(1988, 1, 13);
    for (int n = day_number(1978, 10, 26); n <= day_number(2015, 12, 31); n++) {
	int y, m, d;
	day_civil(n, &y, &m, &d);
	// The generator advances before the skip below, so the value of a date does not depend on
	// which earlier dates were left out.
	state = state * 1103515245u + 12345u;
	// Before August 1987 the odd day numbers are dropped; the gap is dropped with both its end
	// dates.
	if ((n < day_number(1987, 8, 1) && n % 2 != 0)
		|| (n >= gap_from && n <= gap_to)) {
	    continue;
	}
	// A yearly cosine, noise below 100000 and a fall of 10000 a year from 1980 on, so the values
	// of one calendar day differ between years and have to be sorted.
	double v = 1e7 + 3e6 * std::cos(2 * M_PI * (n % 365) / 365.0)
		+ (state >> 8) % 100000 - 1e4 * (y - 1980);
	if (state % 97 == 0) {
	    v = NAN;
	}
	// A NaN goes into the series but not into by_date, so the plain loop never meets it and
	// daily_climatology has to leave it out by itself.
	series.push_back({n, v});
	if (!std::isnan(v)) {
	    (*by_date)[n] = v;
	}
    }
    return series;
}

TEST(Climatology, AgainstPlainLoop)
{
    std::map<int, double> by_date;
    std::vector<DayValue> series = test_series(&by_date);
    std::vector<ClimateSlot> slots;

    daily_climatology(series, 1981, 2010, &slots);
    ASSERT_EQ(slots.size(), 366u);
    for (int month = 1; month <= 12; month++) {
	for (int day = 1; day <= month_days(2000, month); day++) {
	    /* The values of this calendar day in each reference year,
	     * sorted by insertion. */
	    std::vector<double> v;
	    for (int y = 1981; y <= 2010; y++) {
		double value;
		if (day > month_days(y, month)) {
		    /* 29 February of a common year: the mean of its
		     * neighbours, when both are held. */
		    auto before = by_date.find(day_number(y, 2, 28));
		    auto after = by_date.find(day_number(y, 3, 1));
		    if (before == by_date.end() || after == by_date.end()) {
			continue;
		    }
		    value = (before->second + after->second) / 2.0;
		} else {
		    auto at = by_date.find(day_number(y, month, day));
		    if (at == by_date.end()) {
			continue;
		    }
		    value = at->second;
		}
		size_t k = v.size();
		v.push_back(value);
		while (k > 0 && v[k - 1] > v[k]) {
		    std::swap(v[k - 1], v[k]);
		    k--;
		}
	    }
	    const ClimateSlot &s = slots[day_slot(month, day)];
	    SCOPED_TRACE(std::to_string(month) + "-" + std::to_string(day));
	    ASSERT_EQ(s.years, (int) v.size());
	    if (v.size() < 20) {
		/* Fewer than 20 of the 30 years: no climatology. */
		EXPECT_TRUE(std::isnan(s.median));
		EXPECT_TRUE(std::isnan(s.mean));
		continue;
	    }
	    double sum = 0, squares = 0;
	    for (double x : v) {
		sum += x;
	    }
	    double mean = sum / v.size();
	    for (double x : v) {
		squares += (x - mean) * (x - mean);
	    }
	    auto at_rank = [&v](double p) {
		double h = (v.size() - 1) * p;
		size_t lo = (size_t) h;
		return lo + 1 < v.size() ? v[lo] + (h - lo) * (v[lo + 1] - v[lo])
			: v[lo];
	    };
	    EXPECT_NEAR(s.median, at_rank(0.5), 1e-6);
	    EXPECT_NEAR(s.p10, at_rank(0.1), 1e-6);
	    EXPECT_NEAR(s.p25, at_rank(0.25), 1e-6);
	    EXPECT_NEAR(s.p75, at_rank(0.75), 1e-6);
	    EXPECT_NEAR(s.p90, at_rank(0.9), 1e-6);
	    EXPECT_NEAR(s.mean, mean, 1e-6);
	    EXPECT_NEAR(s.sd, std::sqrt(squares / (v.size() - 1)), 1e-6);
	}
    }
    /* 29 February rests on as many years as its neighbours, not on the
     * seven leap years alone. */
    EXPECT_GT(slots[59].years, 20);
    EXPECT_GE(slots[59].years, std::min(slots[58].years, slots[60].years)
	    - 2);
    EXPECT_GT(slots[60].years, 20);
}

TEST(Climatology, EmptySlotsAndDuplicates)
{
    std::vector<ClimateSlot> slots;
    int n = day_number(1990, 3, 1);
    /* The same date twice counts once; a year out of range not at all. */
    daily_climatology({{n, 5.0}, {n, 9.0}, {day_number(1991, 3, 1), 7.0},
	    {day_number(2011, 3, 1), 100.0}}, 1981, 2010, &slots);
    EXPECT_EQ(slots[60].years, 2);
    EXPECT_TRUE(std::isnan(slots[60].median));	/* 2 of 30 years */
    EXPECT_EQ(slots[61].years, 0);
    EXPECT_TRUE(std::isnan(slots[61].median));
    EXPECT_TRUE(std::isnan(slots[61].sd));

    /* 19 and 20 of the 30 years: none, then one. */
    for (int count : {19, 20}) {
	std::vector<DayValue> series;
	for (int y = 1981; y < 1981 + count; y++) {
	    series.push_back({day_number(y, 3, 1), (double) y});
	}
	daily_climatology(series, 1981, 2010, &slots);
	EXPECT_EQ(slots[60].years, count);
	EXPECT_EQ(std::isnan(slots[60].mean), count < 20);
	if (count == 20) {
	    EXPECT_DOUBLE_EQ(slots[60].mean, 1990.5);
	}
    }
}

/* The published daily extent table. */

static std::string
write_text(const std::string &name, const std::string &text)
{
    std::string path = scratch(name);
    // The temporary stream is destroyed, and so flushed and closed, at the end of this statement,
    // before any caller opens the path.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

static const char CSV_HEAD[] =
    " Year, Month, Day,     Extent,    Missing, Source Data\n"
    "  YYYY,    MM,  DD, 10^6 sq km, 10^6 sq km, Source\n";

TEST(ExtentCsv, Read)
{
    // The table's text names no hemisphere, so the expected 'N' has to come from the file name.
    // The rows cover a comma inside the source column, a blank line and the -9999.0 that marks a
    // missing extent.
    std::string path = write_text("N_seaice_extent_daily_v3.0.csv",
	    std::string(CSV_HEAD)
	    + "  1978,    10,  26,     10.231,      0.000, ['a, b']\n"
	    "  1978,    10,  28,     10.420,      0.012, ['c']\n"
	    "\n"
	    "  1988,    01,  14,    -9999.0,      0.000, ['d']\n");
    std::vector<PublishedDay> rows;
    std::string reason;
    char hemisphere = 0;

    // The reader returns 1 for a table read, 0 for a file of another kind and -1 for a broken
    // table.
    ASSERT_EQ(read_extent_csv(path.c_str(), &hemisphere, &rows, &reason), 1)
	    << reason;
    EXPECT_EQ(hemisphere, 'N');
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(day_text(rows[0].date), "1978-10-26");
    // The file counts in millions of square kilometres, the rows in square kilometres: 10.231
    // becomes 10.231e6.
    EXPECT_DOUBLE_EQ(rows[0].extent, 10.231e6);
    EXPECT_EQ(rows[0].source, "['a, b']");
    EXPECT_DOUBLE_EQ(rows[1].missing, 0.012e6);
    EXPECT_EQ(day_text(rows[2].date), "1988-01-14");
    EXPECT_TRUE(std::isnan(rows[2].extent));
}

struct CsvCase {
    const char *name;
    const char *body;		/* after the header lines */
    const char *words;		/* of the refusal */
};

static const CsvCase CSV_CASES[] = {
    {"no_such_date", "2023, 2, 30, 14.0, 0.0, x\n", "line 3: no such date"},
    {"no_number", "2023, 2, 1, many, 0.0, x\n", "line 3: extent or missing"},
    {"no_date", "2023, Feb, 1, 14.0, 0.0, x\n", "line 3: no date"},
    {"few_columns", "2023, 2, 1, 14.0\n", "line 3: too few columns"},
    {"out_of_order", "2023, 2, 2, 14.0, 0, x\n2023, 2, 1, 14.0, 0, x\n",
	"line 4: dates out of order"},
};

class BrokenCsv : public testing::TestWithParam<CsvCase> {};

TEST_P(BrokenCsv, Refused)
{
    std::string path = write_text(std::string("S_") + GetParam().name + ".csv",
	    std::string(CSV_HEAD) + GetParam().body);
    // Holds a marker row, and hemisphere a marker letter, to show that a refusal leaves the
    // caller's values as they were.
    std::vector<PublishedDay> rows = {{1, 2, 3, "kept"}};
    std::string reason;
    char hemisphere = 'X';

    EXPECT_EQ(read_extent_csv(path.c_str(), &hemisphere, &rows, &reason), -1);
    EXPECT_EQ(reason.rfind(path + ": ", 0), 0u) << reason;
    EXPECT_NE(reason.find(GetParam().words), std::string::npos) << reason;
    // This also holds for the case whose first row was good: rows read before the fault must not
    // reach the caller.
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(hemisphere, 'X');
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenCsv, testing::ValuesIn(CSV_CASES),
    [](const testing::TestParamInfo<CsvCase> &info) {
	return std::string(info.param.name);
    });

TEST(ExtentCsv, OtherFilesPassedOn)
{
    std::vector<PublishedDay> rows;
    std::string reason;
    char hemisphere;
    // The header differs from the published one, so the file is passed over with 0 and not refused
    // with -1.
    std::string path = write_text("other.csv", "date,value\n2020-01-01,3\n");
    EXPECT_EQ(read_extent_csv(path.c_str(), &hemisphere, &rows, &reason), 0);
    path = write_text("S_seaice_extent_daily_v3.0.csv",
	    std::string(CSV_HEAD) + "1990, 3, 1, 4.5, 0.0, x\n");
    EXPECT_EQ(read_extent_csv(path.c_str(), &hemisphere, &rows, &reason), 1);
    EXPECT_EQ(hemisphere, 'S');
}
