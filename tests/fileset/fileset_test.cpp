/*
 * fileset_test.cpp --
 *
 *	Tests of the built-in file table: the name hash and comparison, the
 *	lookup, hiding by a newer file, empty names, the 32-bit edge of the
 *	hash, data holding NUL bytes, the Et_NewBuiltinFile command, and the
 *	stored form that the generator gives the test table (built from the
 *	files in data/).  Built twice: with byte-for-byte names and with the
 *	folded names of the Windows build (ET_FOLD_NAMES).
 */

#include "appinit.h"
#include "fileset.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#ifdef ET_FOLD_NAMES
static const bool folding = true;
#else
static const bool folding = false;
#endif

static unsigned
Bucket(
    uint32_t h)
{
    return h % (unsigned) Et_FileHashSize;
}

static std::string
Stored(
    const char *name)
{
    int size = -1;
    const char *data = FindBuiltinFile(name, &size);

    return data == NULL ? std::string("<none>") : std::string(data, size);
}

static std::string
ReadSource(
    const char *relative)
{
    std::ifstream in(std::string(FILESET_DATA_DIR) + "/" + relative,
	    std::ios::binary);
    std::stringstream text;

    text << in.rdbuf();
    return text.str();
}

/*
 * Name hash: expected buckets worked out by hand from h = (h<<5)^h^c with
 * bytes read as signed, negative h negated.
 */

struct HashCase {
    const char *label;
    const char *name;
    uint32_t h;			/* h after the sign step. */
};

static const HashCase hashCases[] = {
    {"empty", "", 0},
    {"one_letter", "a", 97},
    {"two_letters", "ab", (97u << 5) ^ 97u ^ 98u},
    {"slash", "/", 47},
    {"byte_255_is_minus_1", "\xff", 1},
    {"byte_128_is_minus_128", "\x80", 128},
    {"high_byte_after_letter", "a\xff", (uint32_t) -(int32_t) (((97u << 5)
	    ^ 97u) ^ 0xffffffffu)},
};

/* Cases print as their labels in test listings. */
static void
PrintTo(
    const HashCase &c,
    std::ostream *os)
{
    *os << c.label;
}

class FilenameHashTest : public ::testing::TestWithParam<HashCase> {};

TEST_P(FilenameHashTest, Bucket)
{
    EXPECT_EQ(FilenameHash(GetParam().name), Bucket(GetParam().h));
}

INSTANTIATE_TEST_SUITE_P(Names, FilenameHashTest, ::testing::ValuesIn(hashCases),
	[](const ::testing::TestParamInfo<HashCase> &info) {
	    return std::string(info.param.label);
	});

TEST(FilenameHash, BucketCountIsStaticFilesPlus40)
{
    EXPECT_EQ(Et_FileHashSize, Et_FileSetCount + 40);
    EXPECT_EQ(Et_FileSet[Et_FileSetCount].name, nullptr);
    EXPECT_EQ(Et_FileSet[Et_FileSetCount].data, nullptr);
    EXPECT_EQ(Et_FileSet[Et_FileSetCount].size, 0);
}

/*
 * A name whose hash is -2147483648 before the sign step.  The hash is
 * linear over GF(2) in the bits of the name's bytes, so it is solved for:
 * byte i of an n-byte name adds M^(n-1-i) t, M x = (x<<5)^x, where t has
 * the byte's low seven bits and, for bit 7, 0xffffff80 (sign extension).
 * Free bits are drawn until every byte is one that matches only itself.
 */

static uint32_t
ShiftXor(
    uint32_t x,
    int times)
{
    while (times-- > 0) {
	x = (x << 5) ^ x;
    }
    return x;
}

static std::string
NameHashingTo(
    uint32_t target)
{
    const int n = 7;
    uint32_t column[8 * n];
    uint32_t basis[32] = {0};	/* basis[b]: vector with top bit b. */
    uint64_t combo[32] = {0};	/* Which columns make it. */
    uint64_t seed = 12345;

    for (int i = 0; i < n; i++) {
	for (int j = 0; j < 8; j++) {
	    column[8 * i + j] = ShiftXor(j < 7 ? 1u << j : 0xffffff80u,
		    n - 1 - i);
	}
    }
    for (int k = 0; k < 8 * n; k++) {
	uint32_t v = column[k];
	uint64_t c = 1ull << k;

	for (int b = 31; b >= 0 && v != 0; b--) {
	    if (!(v >> b & 1)) {
		continue;
	    }
	    if (basis[b] == 0) {
		basis[b] = v;
		combo[b] = c;
		v = 0;
	    } else {
		v ^= basis[b];
		c ^= combo[b];
	    }
	}
    }
    for (int attempt = 0; attempt < 100000; attempt++) {
	seed = seed * 6364136223846793005ull + 1442695040888963407ull;
	uint64_t x = seed >> 8;
	uint32_t r = target;

	for (int k = 0; k < 8 * n; k++) {
	    if (x >> k & 1) {
		r ^= column[k];
	    }
	}
	for (int b = 31; b >= 0; b--) {
	    if (r >> b & 1) {
		if (basis[b] == 0) {
		    break;
		}
		r ^= basis[b];
		x ^= combo[b];
	    }
	}
	if (r != 0) {
	    continue;
	}
	std::string name;
	bool usable = true;
	for (int i = 0; i < n; i++) {
	    unsigned char byte = (unsigned char) (x >> (8 * i));

	    usable = usable && byte != 0 && byte != '\\'
		    && !(byte >= 'A' && byte <= 'Z');
	    name += (char) byte;
	}
	if (usable) {
	    return name;
	}
    }
    return "";
}

TEST(FilenameHash, MinimumIntStaysNegativeAndIsTakenUnsigned)
{
    std::string name = NameHashingTo(0x80000000u);
    uint32_t h = 0;

    ASSERT_FALSE(name.empty());
    for (char c : name) {
	h = (h << 5) ^ h ^ (uint32_t) (int32_t) (signed char) c;
    }
    ASSERT_EQ(h, 0x80000000u) << "the constructed name is wrong";
    EXPECT_EQ(FilenameHash(name.c_str()), 2147483648u % Et_FileHashSize);

    static char data[] = "edge";
    Et_NewBuiltinFile(name.c_str(), data, 4);
    EXPECT_EQ(Stored(name.c_str()), "edge");
}

/*
 * Name comparison.
 */

struct CmpCase {
    const char *label;
    const char *a;
    const char *b;
    bool plain;			/* Match, byte for byte. */
    bool folded;		/* Match, with folding. */
};

static const CmpCase cmpCases[] = {
    {"same", "/usr/lib/tk8.6/tk.tcl", "/usr/lib/tk8.6/tk.tcl", true, true},
    {"both_empty", "", "", true, true},
    {"prefix", "init.tcl", "init.tc", false, false},
    {"longer", "init.tcl", "init.tcl2", false, false},
    {"other_letter", "a", "b", false, false},
    {"letter_case", "C:/Tcl/lib/INIT.tcl", "c:/tcl/lib/init.TCL", false, true},
    {"backslash_slash", "C:\\Tcl\\lib\\init.tcl", "C:/Tcl/lib/init.tcl",
	    false, true},
    {"high_bytes_not_folded", "\xc4", "\xe4", false, false},
    {"high_byte_same", "\xc4x", "\xc4x", true, true},
    {"backslash_not_other", "\\", "|", false, false},
};

static void
PrintTo(
    const CmpCase &c,
    std::ostream *os)
{
    *os << c.label;
}

class FilenameCmpTest : public ::testing::TestWithParam<CmpCase> {};

TEST_P(FilenameCmpTest, Match)
{
    const CmpCase &c = GetParam();
    bool expected = folding ? c.folded : c.plain;

    EXPECT_EQ(FilenameCmp(c.a, c.b) == 0, expected);
    EXPECT_EQ(FilenameCmp(c.b, c.a) == 0, expected);
    if (expected) {
	EXPECT_EQ(FilenameHash(c.a), FilenameHash(c.b));
    }
}

INSTANTIATE_TEST_SUITE_P(Names, FilenameCmpTest, ::testing::ValuesIn(cmpCases),
	[](const ::testing::TestParamInfo<CmpCase> &info) {
	    return std::string(info.param.label);
	});

TEST(FilenameCmp, SignOfDifferenceUsesSignedBytes)
{
    /* 0xff is -1 as a signed byte, so it sorts below 'a'. */
    EXPECT_LT(FilenameCmp("\xff", "a"), 0);
    EXPECT_GT(FilenameCmp("b", "a"), 0);
}

/*
 * Lookup of the static table and of added files.
 */

struct LookupCase {
    const char *label;
    const char *name;
    const char *data;		/* NULL when not found. */
};

static const LookupCase lookupCases[] = {
    {"module", "lib/tcl8/demo-2.3.tm",
	    "# A module, stored unchanged.\n\npackage provide demo 2.3\n"},
    {"index_unchanged", "lib/tclIndex", "# tclIndex -- stored unchanged\n\n"
	    "   set auto_index(x) [list source [file join $dir x.tcl]]\n"},
    {"relative_is_other_name", "tclIndex", NULL},
    {"trailing_slash", "lib/tclIndex/", NULL},
    {"missing", "lib/none.tcl", NULL},
};

static void
PrintTo(
    const LookupCase &c,
    std::ostream *os)
{
    *os << c.label;
}

class LookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LookupTest, Find)
{
    const LookupCase &c = GetParam();

    EXPECT_EQ(Stored(c.name), c.data ? std::string(c.data) : "<none>");
    EXPECT_EQ(FindBuiltinFile(c.name, NULL) != NULL, c.data != NULL);
}

INSTANTIATE_TEST_SUITE_P(Static, LookupTest, ::testing::ValuesIn(lookupCases),
	[](const ::testing::TestParamInfo<LookupCase> &info) {
	    return std::string(info.param.label);
	});

TEST(Lookup, FoldedNamesFindStaticFile)
{
    const char *data = FindBuiltinFile("LIB\\TclIndex", NULL);

    if (folding) {
	EXPECT_EQ(data, FindBuiltinFile("lib/tclIndex", NULL));
    } else {
	EXPECT_EQ(data, nullptr);
    }
}

TEST(Lookup, StaticBlocksEndInNul)
{
    for (int i = 0; i < Et_FileSetCount; i++) {
	EXPECT_EQ(Et_FileSet[i].data[Et_FileSet[i].size], '\0')
		<< Et_FileSet[i].name;
    }
}

TEST(NewBuiltinFile, NewerFileHidesOlderOne)
{
    static char first[] = "first";
    static char second[] = "second";

    ASSERT_NE(FindBuiltinFile("lib/hidden.tcl", NULL), nullptr);
    Et_NewBuiltinFile("lib/hidden.tcl", first, 5);
    EXPECT_EQ(Stored("lib/hidden.tcl"), "first");
    Et_NewBuiltinFile("lib/hidden.tcl", second, 6);
    EXPECT_EQ(Stored("lib/hidden.tcl"), "second");

    /* A second set-up must not put the static record in front again. */
    FilenameHashInit();
    EXPECT_EQ(Stored("lib/hidden.tcl"), "second");
}

TEST(NewBuiltinFile, EmptyNameFoundOnlyByEmptyName)
{
    static char data[] = "empty";

    EXPECT_EQ(Stored(""), "<none>");
    Et_NewBuiltinFile("", data, 5);
    EXPECT_EQ(Stored(""), "empty");
    EXPECT_EQ(Stored("/"), "<none>");
    EXPECT_EQ(Stored(" "), "<none>");
}

TEST(NewBuiltinFile, NameIsCopied)
{
    static char data[] = "x";
    char name[] = "copied/name";

    Et_NewBuiltinFile(name, data, 1);
    name[0] = 'K';
    EXPECT_EQ(Stored("copied/name"), "x");
}

/*
 * The Tcl command.
 */

class CommandTest : public ::testing::Test {
protected:
    Tcl_Interp *interp;

    void SetUp() override
    {
	interp = Tcl_CreateInterp();
	Tcl_CreateObjCommand(interp, "Et_NewBuiltinFile", Et_NewBuiltinFileCmd,
		NULL, NULL);
    }
    void TearDown() override
    {
	Tcl_DeleteInterp(interp);
    }
    int Eval(const char *script)
    {
	return Tcl_Eval(interp, script);
    }
};

TEST_F(CommandTest, DataWithNulBytesKeepsAllBytes)
{
    int size = -1;
    const char *data;

    ASSERT_EQ(Eval("Et_NewBuiltinFile cmd/nul \"a\\0b\\0\""), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "");
    data = FindBuiltinFile("cmd/nul", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(std::string(data, 5), std::string("a\0b\0\0", 5));
}

TEST_F(CommandTest, CharacterAbove255GivesLowEightBits)
{
    ASSERT_EQ(Eval("Et_NewBuiltinFile cmd/wide \"\\u0141\\u00e9z\""), TCL_OK);
    EXPECT_EQ(Stored("cmd/wide"), "\x41\xe9z");
}

TEST_F(CommandTest, ContentIsCopied)
{
    ASSERT_EQ(Eval("set v abc; Et_NewBuiltinFile cmd/copy $v; append v d"),
	    TCL_OK);
    EXPECT_EQ(Stored("cmd/copy"), "abc");
}

struct UsageCase {
    const char *label;
    const char *script;
};

static const UsageCase usageCases[] = {
    {"no_arguments", "Et_NewBuiltinFile"},
    {"one_argument", "Et_NewBuiltinFile cmd/usage"},
    {"three_arguments", "Et_NewBuiltinFile cmd/usage data more"},
};

static void
PrintTo(
    const UsageCase &c,
    std::ostream *os)
{
    *os << c.label;
}

class UsageTest : public CommandTest,
	public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, WrongNumberOfWords)
{
    EXPECT_EQ(Eval(GetParam().script), TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(interp),
	    "wrong # args: should be \"Et_NewBuiltinFile filename data\"");
    EXPECT_EQ(FindBuiltinFile("cmd/usage", NULL), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Command, UsageTest, ::testing::ValuesIn(usageCases),
	[](const ::testing::TestParamInfo<UsageCase> &info) {
	    return std::string(info.param.label);
	});

/*
 * The generated table.
 */

TEST(StoredForm, TclFileCompacted)
{
    EXPECT_EQ(Stored("lib/stored.tcl"), ReadSource("stored.expected"));
}

TEST(StoredForm, ModulesRegistered)
{
    ASSERT_NE(Et_ModuleSet[0].package, nullptr);
    EXPECT_STREQ(Et_ModuleSet[0].package, "demo");
    EXPECT_STREQ(Et_ModuleSet[0].version, "2.3");
    EXPECT_STREQ(Et_ModuleSet[0].file, "lib/tcl8/demo-2.3.tm");
    ASSERT_NE(Et_ModuleSet[1].package, nullptr);
    EXPECT_STREQ(Et_ModuleSet[1].package, "deep::mod");
    EXPECT_STREQ(Et_ModuleSet[1].version, "1.0b1");
    EXPECT_EQ(Et_ModuleSet[2].package, nullptr);
}

int
main(
    int argc,
    char **argv)
{
    Tcl_FindExecutable(argv[0]);
    FilenameHashInit();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
