/*
 * windows_names_test.cpp --
 *
 *	Tests of the Windows build's name matching, compiled here with the
 *	folding switch on and linked with a built-in table generated as the
 *	Windows program's is: the installed library scripts named under
 *	C:/Tcl/lib/tcl8.6 and C:/Tcl/lib/tk8.6, and nivora.tcl.  A library
 *	script is found by its name in any mix of ASCII case and with
 *	backslashes for slashes; bytes 128 to 255 match only themselves; the
 *	bucket is that of the folded name.
 */

#include "appinit.h"
#include "fileset.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>

#ifndef ET_FOLD_NAMES
#error "windows_names_test needs the folding build (ET_FOLD_NAMES)"
#endif

class WindowsNames : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { FilenameHashInit(); }
};

TEST_F(WindowsNames, TableNamesTheWindowsLibraryDirectories)
{
    ASSERT_GT(Et_FileSetCount, 2);
    for (int i = 0; i < Et_FileSetCount; i++) {
	std::string name = Et_FileSet[i].name;

	EXPECT_TRUE(name.rfind("C:/Tcl/lib/tcl8.6/", 0) == 0
		|| name.rfind("C:/Tcl/lib/tk8.6/", 0) == 0
		|| name == "nivora.tcl"
		|| (";" + std::string(VIEWER_PARTS) + ";").find(
			";" + name + ";") != std::string::npos) << name;
    }
    EXPECT_NE(FindBuiltinFile("C:/Tcl/lib/tcl8.6/init.tcl", NULL), nullptr);
    EXPECT_NE(FindBuiltinFile("C:/Tcl/lib/tk8.6/tk.tcl", NULL), nullptr);
}

/*
 * Spellings of a stored name, and whether each finds it.
 */

struct Spelling {
    const char *label;
    const char *stored;		/* The name in the table. */
    const char *asked;		/* The name looked up. */
    bool found;
};

static const Spelling spellings[] = {
    {"exact", "C:/Tcl/lib/tcl8.6/init.tcl", "C:/Tcl/lib/tcl8.6/init.tcl",
	    true},
    {"lower_case", "C:/Tcl/lib/tcl8.6/init.tcl", "c:/tcl/lib/tcl8.6/init.tcl",
	    true},
    {"upper_case", "C:/Tcl/lib/tcl8.6/init.tcl", "C:/TCL/LIB/TCL8.6/INIT.TCL",
	    true},
    {"backslashes", "C:/Tcl/lib/tcl8.6/init.tcl",
	    "C:\\Tcl\\lib\\tcl8.6\\init.tcl", true},
    {"mixed", "C:/Tcl/lib/tk8.6/tk.tcl", "c:\\TCL/Lib\\TK8.6/Tk.TCL", true},
    {"bare_main_script", "nivora.tcl", "NIVORA.TCL", true},
    {"other_separator", "C:/Tcl/lib/tcl8.6/init.tcl",
	    "C:|Tcl|lib|tcl8.6|init.tcl", false},
    {"trailing_blank", "C:/Tcl/lib/tcl8.6/init.tcl",
	    "C:/Tcl/lib/tcl8.6/init.tcl ", false},
    {"doubled_separator", "C:/Tcl/lib/tcl8.6/init.tcl",
	    "C:/Tcl/lib/tcl8.6//init.tcl", false},
};

static void
PrintTo(
    const Spelling &s,
    std::ostream *os)
{
    *os << s.label;
}

class SpellingTest : public WindowsNames,
	public ::testing::WithParamInterface<Spelling> {};

TEST_P(SpellingTest, FindsTheStoredFile)
{
    const Spelling &s = GetParam();
    const char *stored = FindBuiltinFile(s.stored, NULL);
    int size = -1;

    ASSERT_NE(stored, nullptr);
    const char *found = FindBuiltinFile(s.asked, &size);
    if (s.found) {
	EXPECT_EQ(found, stored);
	EXPECT_EQ(size, (int) strlen(stored));
    } else {
	EXPECT_EQ(found, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, SpellingTest, ::testing::ValuesIn(spellings),
	[](const ::testing::TestParamInfo<Spelling> &info) {
	    return std::string(info.param.label);
	});

/*
 * Bytes 128 to 255 are not letters to the folding: Latin-1 and UTF-8
 * spellings of upper and lower case are different names.
 */

TEST_F(WindowsNames, HighBytesMatchOnlyThemselves)
{
    static char data[] = "high";

    Et_NewBuiltinFile("C:/Tcl/lib/\xc4.tcl", data, 4);
    EXPECT_EQ(FindBuiltinFile("C:/Tcl/lib/\xc4.tcl", NULL), data);
    EXPECT_EQ(FindBuiltinFile("c:\\tcl\\LIB\\\xc4.TCL", NULL), data);
    EXPECT_EQ(FindBuiltinFile("C:/Tcl/lib/\xe4.tcl", NULL), nullptr);

    Et_NewBuiltinFile("C:/Tcl/lib/\xc3\xa4.tcl", data, 4);
    EXPECT_EQ(FindBuiltinFile("C:/Tcl/lib/\xc3\x84.tcl", NULL), nullptr);
}

/*
 * The bucket of any spelling is the one of the folded name, hashed as
 * h = (h << 5) ^ h ^ c over signed bytes, a negative h negated.
 */

static unsigned
FoldedBucket(
    const char *name)
{
    uint32_t h = 0;

    for (; *name != '\0'; name++) {
	char c = *name;

	if (c >= 'A' && c <= 'Z') {
	    c = (char) (c + 'a' - 'A');
	} else if (c == '\\') {
	    c = '/';
	}
	h = (h << 5) ^ h ^ (uint32_t) (int32_t) (signed char) c;
    }
    if (h & 0x80000000u) {
	h = 0u - h;
    }
    return h % (unsigned) Et_FileHashSize;
}

TEST_F(WindowsNames, BucketIsThatOfTheFoldedName)
{
    const char *names[] = {
	"C:\\TCL\\LIB\\TCL8.6\\INIT.TCL",
	"c:/tcl/lib/tcl8.6/init.tcl",
	"C:/Tcl/lib/tk8.6/ttk/Ttk.tcl",
	"\xff\xc4Z\\",
    };

    for (const char *name : names) {
	EXPECT_EQ(FilenameHash(name), FoldedBucket(name)) << name;
    }
    EXPECT_EQ(FilenameHash("C:\\TCL\\LIB\\TCL8.6\\INIT.TCL"),
	    FilenameHash("c:/tcl/lib/tcl8.6/init.tcl"));
}
