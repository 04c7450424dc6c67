/*
 * front_test.cpp --
 *
 *	Tests of the front-ends of the format engine: the growing buffer of
 *	mprintf and its capacities, the dynamic-string, result and object
 *	front-ends, evaluation at the current and at global level with its
 *	trace lines, the release of a "z" string before the evaluation, and
 *	the round trip of arbitrary bytes through "%q" and a Tcl command.
 */

#include "appinit.h"
#include "format_internal.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FRONT_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(FRONT_TEST_ASAN)
#define FRONT_TEST_ASAN 1
#endif
#ifdef FRONT_TEST_ASAN
/* The sanitizers' allocator interface; GCC installs no header of it. */
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

/*
 * The growing buffer: its capacity after each append, and where its text
 * lives.
 */

struct GrowingBufferTest : testing::Test {
    char initialSpace[ET_INITIAL_SPACE];
    GrowingBuffer buffer = {initialSpace, initialSpace, 0, ET_INITIAL_SPACE};

    void Append(size_t count, char c) {
	std::string bytes(count, c);

	mout(&buffer, bytes.data(), (int) count);
    }
    void TearDown() override {
	if (buffer.text != initialSpace) {
	    Tcl_Free(buffer.text);
	}
    }
};

TEST_F(GrowingBufferTest, TextAndNulFitInitialSpace)
{
    Append(199, 'a');
    EXPECT_EQ(buffer.text, initialSpace);
    EXPECT_EQ(buffer.capacity, 200);
    EXPECT_EQ(buffer.length, 199);
    EXPECT_EQ(buffer.text[199], '\0');
}

TEST_F(GrowingBufferTest, FirstPieceTooLargeTakesBlock)
{
    Append(200, 'a');
    EXPECT_NE(buffer.text, initialSpace);
    EXPECT_EQ(buffer.capacity, 401);
    EXPECT_EQ(std::string(buffer.text), std::string(200, 'a'));

    /* Within the block: no growth; beyond it: length + 2 * count + 1. */
    Append(200, 'b');
    EXPECT_EQ(buffer.capacity, 401);
    Append(1, 'c');
    EXPECT_EQ(buffer.capacity, 400 + 2 * 1 + 1);
    EXPECT_EQ(std::string(buffer.text),
	    std::string(200, 'a') + std::string(200, 'b') + "c");
}

TEST_F(GrowingBufferTest, GrowthCopiesTextHeldSoFar)
{
    Append(195, 'a');
    EXPECT_EQ(buffer.text, initialSpace);
    Append(10, 'b');
    EXPECT_NE(buffer.text, initialSpace);
    EXPECT_EQ(buffer.capacity, 216);
    EXPECT_EQ(buffer.length, 205);
    EXPECT_EQ(std::string(buffer.text),
	    std::string(195, 'a') + std::string(10, 'b'));
}

/*
 * mprintf: always a fresh block holding the text and its NUL.
 */

TEST(Mprintf, Texts)
{
    struct {
	std::string expected;
	char *result;
    } cases[] = {
	{"", mprintf("")},
	{std::string(199, 'x'), mprintf("%.199'x")},
	{std::string(200, 'x'), mprintf("%.200'x")},
	{std::string(5000, 'y') + "|7th", mprintf("%s|%r",
		std::string(5000, 'y').c_str(), 7)},
	{"abc%", mprintf("abc%")},
	{"\\173", mprintf("%q", "{")},
    };

    for (auto &c : cases) {
	ASSERT_NE(c.result, nullptr);
	EXPECT_EQ(std::string(c.result), c.expected);
	Tcl_Free(c.result);
    }
}

TEST(Mprintf, ManySmallPieces)
{
    std::string expected;
    char *result;

    for (int i = 0; i < 300; i++) {
	expected += std::to_string(i) + ",";
    }
    result = mprintf("%s", expected.c_str());
    EXPECT_EQ(std::string(result), expected);
    Tcl_Free(result);

    /* The same text as 600 pieces. */
    std::string format;
    for (int i = 0; i < 300; i++) {
	format += std::to_string(i) + ",";
    }
    result = mprintf(format.c_str());
    EXPECT_EQ(std::string(result), expected);
    Tcl_Free(result);
}

/*
 * Front-ends over a Tcl interpreter.
 */

struct TclTest : testing::Test {
    Tcl_Interp *interp = nullptr;

    static void SetUpTestSuite() {
	Tcl_FindExecutable(nullptr);
    }
    void SetUp() override {
	interp = Tcl_CreateInterp();
	Et_EvalTrace = 0;
	Tcl_LinkVar(interp, "Et_EvalTrace", (char *) &Et_EvalTrace,
		TCL_LINK_BOOLEAN);
    }
    void TearDown() override {
	Et_EvalTrace = 0;
	Tcl_DeleteInterp(interp);
    }
    std::string Var(const char *name) {
	const char *value = Tcl_GetVar(interp, name, TCL_GLOBAL_ONLY);

	return value ? value : "<unset>";
    }
};

TEST_F(TclTest, ResultFReplacesResult)
{
    Tcl_SetResult(interp, (char *) "old result", TCL_STATIC);
    Et_ResultF(interp, "%d-%s-%q", 5, "x", "$y");
    EXPECT_STREQ(Tcl_GetStringResult(interp), "5-x-\\$y");
    Et_ResultF(interp, "");
    EXPECT_STREQ(Tcl_GetStringResult(interp), "");
}

TEST_F(TclTest, DStringAppendFAppends)
{
    Tcl_DString ds;
    char *text;

    Tcl_DStringInit(&ds);
    Tcl_DStringAppend(&ds, "abc", 3);
    text = Et_DStringAppendF(&ds, "%05d%5s", 42, "z");
    EXPECT_EQ(text, Tcl_DStringValue(&ds));
    EXPECT_STREQ(text, "abc00042    z");
    text = Et_DStringAppendF(&ds, "%1000d", 1);
    EXPECT_EQ(text, Tcl_DStringValue(&ds));
    EXPECT_EQ(Tcl_DStringLength(&ds), 13 + 990);
    Tcl_DStringFree(&ds);
}

TEST_F(TclTest, AppendObjFReturnsCount)
{
    Tcl_Obj *obj = Tcl_NewStringObj("n=", -1);

    Tcl_IncrRefCount(obj);
    EXPECT_EQ(Et_AppendObjF(obj, "%d %=5s", 12, "ab"), 8);
    EXPECT_STREQ(Tcl_GetString(obj), "n=12  ab  ");
    EXPECT_EQ(Et_AppendObjF(obj, "%"), -1);
    EXPECT_STREQ(Tcl_GetString(obj), "n=12  ab  %");
    Tcl_DecrRefCount(obj);
}

/*
 * "evalf_local script" and "evalf_global script" evaluate script through
 * Et_EvalF and Et_GlobalEvalF from inside a command, so that a procedure
 * can show the level each one evaluates at.
 */

extern "C" int
EvalFCmd(
    ClientData clientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "script");
	return TCL_ERROR;
    }
    return clientData ? Et_GlobalEvalF(interp, "%s", Tcl_GetString(objv[1]))
	    : Et_EvalF(interp, "%s", Tcl_GetString(objv[1]));
}

TEST_F(TclTest, EvalLevels)
{
    Tcl_CreateObjCommand(interp, "evalf_local", EvalFCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "evalf_global", EvalFCmd, (ClientData) 1,
	    nullptr);
    ASSERT_EQ(Et_EvalF(interp, "proc p {} {evalf_local {set v local};"
	    " evalf_global {set v global}; return $v}"), TCL_OK);
    ASSERT_EQ(Et_EvalF(interp, "p"), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "local");
    EXPECT_EQ(Var("v"), "global");

    /* Other status codes pass through: break ends the loop. */
    ASSERT_EQ(Et_EvalF(interp, "set n 0; foreach i {1 2 3} {incr n;"
	    " evalf_local break}; set n"), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "1");
}

TEST_F(TclTest, EvalStatusAndResult)
{
    EXPECT_EQ(Et_EvalF(interp, "set x %d", 5), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "5");
    EXPECT_EQ(Et_EvalF(interp, "error \"%q\"", "bad [thing]"), TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "bad [thing]");
    EXPECT_EQ(Et_GlobalEvalF(interp, "set y %s", "7"), TCL_OK);
    EXPECT_EQ(Var("y"), "7");
}

/*
 * The trace: the command before the evaluation and "status result" after
 * it, each read from the switch at that moment.
 */

struct TraceCase {
    const char *name;
    int traceBefore;
    bool global;
    const char *command;
    const char *lines;
};

static const TraceCase traceCases[] = {
    {"off", 0, false, "set x 5", ""},
    {"on", 1, false, "set x 5", "set x 5\n0 5\n"},
    {"on_global", 1, true, "set x 5", "set x 5\n0 5\n"},
    {"error", 1, false, "error boom", "error boom\n1 boom\n"},
    {"switched_on", 0, false, "set Et_EvalTrace 1", "0 1\n"},
    {"switched_off", 1, false, "set Et_EvalTrace 0", "set Et_EvalTrace 0\n"},
    {"switched_off_global", 1, true, "set Et_EvalTrace 0",
	"set Et_EvalTrace 0\n"},
    {"multiline", 1, false, "set x {a\nb}", "set x {a\nb}\n0 a\nb\n"},
};

struct TraceTest : TclTest, testing::WithParamInterface<TraceCase> {};

TEST_P(TraceTest, Lines)
{
    const TraceCase &c = GetParam();
    std::string output;

    Et_EvalTrace = c.traceBefore;
    fflush(stdout);
    testing::internal::CaptureStdout();
    if (c.global) {
	Et_GlobalEvalF(interp, "%s", c.command);
    } else {
	Et_EvalF(interp, "%s", c.command);
    }
    fflush(stdout);
    output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, c.lines);
}

INSTANTIATE_TEST_SUITE_P(EvalF, TraceTest, testing::ValuesIn(traceCases),
    [](const testing::TestParamInfo<TraceCase> &info) {
	return std::string(info.param.name);
    });

/*
 * A "z" string is released while the command is formatted, before the
 * evaluation; the command "mapped" reports the C library's mapped total,
 * which a large block of Tcl's allocator is part of.  Under
 * AddressSanitizer, whose allocator replaces the C library's, the total
 * is the sanitizer's count of the bytes allocated and not yet freed.
 */

static size_t
HeldBytes(void)
{
#ifdef FRONT_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().hblkhd;
#endif
}

extern "C" int
MappedCmd(
    ClientData,
    Tcl_Interp *interp,
    int,
    Tcl_Obj *const *)
{
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj((Tcl_WideInt) HeldBytes()));
    return TCL_OK;
}

TEST_F(TclTest, OwnedStringReleasedBeforeEvaluation)
{
    const size_t size = 4u << 20;
    size_t before, held;
    char *owned;
    Tcl_WideInt during;

    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    Tcl_CreateObjCommand(interp, "mapped", MappedCmd, nullptr, nullptr);
    before = HeldBytes();
    owned = Tcl_Alloc((unsigned) size);
    held = HeldBytes();
    if (held < before + size) {
	Tcl_Free(owned);
	GTEST_SKIP() << "large blocks are not mapped by this allocator";
    }
    memset(owned, 'q', size - 1);
    owned[size - 1] = '\0';
    ASSERT_EQ(Et_EvalF(interp, "set m [mapped]%.0z", owned), TCL_OK);
    ASSERT_EQ(Tcl_GetWideIntFromObj(interp, Tcl_GetObjResult(interp), &during),
	    TCL_OK);
    EXPECT_LE((size_t) during + size, held);
}

/*
 * "%q" round trip: any string of bytes 1 to 127 comes back from
 * set x "..." byte for byte; bytes 128 to 255 come back as the
 * characters of those codes.
 */

TEST_F(TclTest, QuoteRoundTripSevenBit)
{
    static const char special[] = "\"[]${}\\;\n\r\t\v\b\f\a \001\037\177#";
    std::mt19937 random(2024);

    for (int round = 0; round < 500; round++) {
	size_t length = random() % 40;
	std::string s;

	for (size_t i = 0; i < length; i++) {
	    if (random() % 2) {
		s += special[random() % (sizeof(special) - 1)];
	    } else {
		s += (char) (1 + random() % 127);
	    }
	}
	ASSERT_EQ(Et_EvalF(interp, "set x \"%q\"", s.c_str()), TCL_OK)
		<< Tcl_GetStringResult(interp);
	const char *x = Tcl_GetVar(interp, "x", TCL_GLOBAL_ONLY);
	ASSERT_NE(x, nullptr);
	ASSERT_EQ(std::string(x), s) << "round " << round;
    }
}

TEST_F(TclTest, QuoteRoundTripHighBytes)
{
    std::string s;
    std::mt19937 random(77);

    for (int c = 1; c < 256; c++) {
	s += (char) c;
    }
    for (int round = 0; round < 100; round++) {
	if (round > 0) {
	    s.clear();
	    for (size_t i = random() % 30; i > 0; i--) {
		s += (char) (1 + random() % 255);
	    }
	}
	ASSERT_EQ(Et_EvalF(interp, "set x \"%q\"", s.c_str()), TCL_OK);
	Tcl_Obj *x = Tcl_GetVar2Ex(interp, "x", nullptr, TCL_GLOBAL_ONLY);
	ASSERT_NE(x, nullptr);
	ASSERT_EQ(Tcl_GetCharLength(x), (int) s.size());
	for (size_t i = 0; i < s.size(); i++) {
	    ASSERT_EQ((int) Tcl_GetUniChar(x, (int) i), (unsigned char) s[i])
		    << "round " << round << " index " << i;
	}
    }
}
