/*
 * commands_test.cpp --
 *
 *	Tests of the commands set_pole, geo_of and xy_of through a Tcl
 *	interpreter: printed results, the parsing of their arguments, the
 *	first choice of a grid by xy_of, error messages, extra arguments,
 *	malformed or extreme input, and interpreters that hold grids of their
 *	own.  Each case runs in a new interpreter with no grid chosen, as in
 *	a freshly started program.
 */

#include "ice_xy.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <math.h>
#include <stdio.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

class CommandTest : public testing::Test {
protected:
    static void SetUpTestSuite() { Tcl_FindExecutable(NULL); }

    void SetUp() override
    {
	interp = Tcl_CreateInterp();
	ASSERT_EQ(TCL_OK, ice_xy_create_commands(interp));
    }

    void TearDown() override { Tcl_DeleteInterp(interp); }

    /* Evaluates script; returns its code and leaves its result in *result. */
    int eval(const char *script, std::string *result)
    {
	int code = Tcl_Eval(interp, script);

	*result = Tcl_GetStringResult(interp);
	return code;
    }

    Tcl_Interp *interp = nullptr;
};

/* A script, the code it must return and its result text. */
struct ScriptCase {
    const char *name;
    const char *script;
    int code;
    const char *result;
};

const ScriptCase scriptCases[] = {
    /* Cell centres on both grids. */
    {"GeoOfNorthNearPole", "set_pole N; geo_of 152 224", TCL_OK, "143.1 87.6"},
    {"GeoOfNorthTopLeft", "set_pole N; geo_of 0 0", TCL_OK, "168.2 31.0"},
    {"GeoOfNorthBottomRight", "set_pole N; geo_of 303 447", TCL_OK,
	"350.1 34.6"},
    {"GeoOfSouthTopLeft", "set_pole S; geo_of 0 0", TCL_OK, "317.9 -39.2"},
    {"GeoOfSouthBottomRight", "set_pole S; geo_of 315 331", TCL_OK,
	"134.8 -41.7"},
    {"GeoOfSouthNearPole", "set_pole S; geo_of 158 166", TCL_OK, "3.4 -88.0"},
    {"GeoOfExtraArgument", "set_pole N; geo_of 152 224 9", TCL_OK,
	"143.1 87.6"},

    /* Points to cells. */
    {"XyOfNorthPole", "set_pole N; xy_of 0 90", TCL_OK, "154 234"},
    {"XyOfSouthGridNorthPole", "set_pole S; xy_of 0 90", TCL_OK, "158 174"},
    {"XyOfNorthPoleLimit", "set_pole N; xy_of 200 -89.995", TCL_OK,
	"154 234"},
    {"XyOfSouthPoleLimit", "set_pole S; xy_of -17 89.995", TCL_OK,
	"158 174"},
    {"XyOfNorthStandardParallel", "set_pole N; xy_of 0 70", TCL_OK,
	"215 296"},
    {"XyOfNorthHalfGoesUp", "set_pole N; xy_of -45 70", TCL_OK, "154 322"},
    {"XyOfSouthStandardParallel", "set_pole S; xy_of 30 -70", TCL_OK,
	"201 99"},
    {"XyOfExtraArguments", "set_pole N; xy_of 0 70 junk 12", TCL_OK,
	"215 296"},
    {"XyOfNanLongitude", "set_pole N; xy_of nan 70", TCL_OK,
	"-2147483648 -2147483648"},

    /* The first choice of a grid by xy_of, and only the first. */
    {"XyOfChoosesNorth", "xy_of 10 60", TCL_OK, "262 311"},
    {"XyOfChoosesSouth", "xy_of 30 -70", TCL_OK, "201 99"},
    {"XyOfChoosesSouthThenGeoOf", "xy_of 30 -70; geo_of 158 166", TCL_OK,
	"3.4 -88.0"},
    {"XyOfZeroLatitudeChoosesNorth", "xy_of 10 0; xy_of 0 70", TCL_OK,
	"215 296"},
    {"XyOfKeepsFirstChoice", "xy_of 10 60; xy_of 0 -70", TCL_OK, "92 296"},
    {"XyOfKeepsSetPole", "set_pole N; xy_of 0 -70", TCL_OK, "92 296"},
    {"SetPoleReplacesChoice", "xy_of 10 60; set_pole S; xy_of 30 -70",
	TCL_OK, "201 99"},

    /* set_pole letters. */
    {"SetPoleResultEmpty", "set_pole N", TCL_OK, ""},
    {"SetPoleLowerCase", "set_pole s; geo_of 0 0", TCL_OK, "317.9 -39.2"},
    {"SetPoleWordNorth", "set_pole north; geo_of 0 0", TCL_OK, "168.2 31.0"},
    {"SetPoleWordSud", "set_pole Sud", TCL_OK, ""},
    {"SetPoleExtraArgument", "set_pole S N; geo_of 0 0", TCL_OK,
	"317.9 -39.2"},

    /* Errors. */
    {"GeoOfNoArgument", "geo_of", TCL_ERROR, "geo_of needs arguments x and y"},
    {"GeoOfOneArgument", "set_pole N; geo_of 152", TCL_ERROR,
	"geo_of needs arguments x and y"},
    {"XyOfNoArgument", "xy_of", TCL_ERROR,
	"xcoord_of needs arguments longitude and latitude"},
    {"XyOfOneArgument", "xy_of 10", TCL_ERROR,
	"xcoord_of needs arguments longitude and latitude"},
    {"SetPoleNoArgument", "set_pole", TCL_ERROR,
	"set_ pole needs argument N or S "},
    {"SetPoleOtherLetter", "set_pole x", TCL_ERROR,
	"set_pole argument must be either N or S"},
    {"SetPoleEmptyArgument", "set_pole {}", TCL_ERROR,
	"set_pole argument must be either N or S"},
    {"SetPoleSpaceFirst", "set_pole { N}", TCL_ERROR,
	"set_pole argument must be either N or S"},

    /* A failing command leaves the grid as it was. */
    {"SetPoleErrorKeepsGrid", "set_pole S; catch {set_pole x}; geo_of 0 0",
	TCL_OK, "317.9 -39.2"},
    {"SetPoleErrorKeepsNoGrid", "catch {set_pole}; catch {set_pole w}; "
	"xy_of 30 -70", TCL_OK, "201 99"},
    {"XyOfErrorChoosesNothing", "catch {xy_of 10}; xy_of 30 -70", TCL_OK,
	"201 99"},
};

void
PrintTo(const ScriptCase &c, std::ostream *os)
{
    *os << c.script;
}

class Script : public CommandTest,
	       public testing::WithParamInterface<ScriptCase> {};

TEST_P(Script, GivesResult)
{
    const ScriptCase &c = GetParam();
    std::string result;

    EXPECT_EQ(c.code, eval(c.script, &result)) << result;
    EXPECT_EQ(c.result, result);
}

INSTANTIATE_TEST_SUITE_P(Commands, Script, testing::ValuesIn(scriptCases),
    [](const testing::TestParamInfo<ScriptCase> &info) {
	return std::string(info.param.name);
    });

/* The grid letter is taken in either case; other letters change nothing. */
TEST_F(CommandTest, SelectGridLetters)
{
    EXPECT_EQ(nullptr, current_grid(interp));
    EXPECT_FALSE(select_grid(interp, 'x'));
    EXPECT_FALSE(select_grid(interp, '\0'));
    EXPECT_EQ(nullptr, current_grid(interp));
    EXPECT_TRUE(select_grid(interp, 's'));
    EXPECT_EQ(&grid_south, current_grid(interp));
    EXPECT_FALSE(select_grid(interp, '\xd1'));
    EXPECT_EQ(&grid_south, current_grid(interp));
    EXPECT_TRUE(select_grid(interp, 'n'));
    EXPECT_EQ(&grid_north, current_grid(interp));
}

/*
 * Interpreters hold a current grid each: choices made in one, by set_pole,
 * by xy_of's first point or through select_grid, are not seen in another,
 * nor is the grid of one lost when another is deleted.
 */
TEST_F(CommandTest, InterpretersHoldGridsOfTheirOwn)
{
    Tcl_Interp *other = Tcl_CreateInterp();
    Tcl_Interp *fresh = Tcl_CreateInterp();
    std::string north;

    ASSERT_EQ(TCL_OK, ice_xy_create_commands(other));
    ASSERT_EQ(TCL_OK, ice_xy_create_commands(fresh));
    ASSERT_EQ(TCL_OK, eval("set_pole N", &north));
    ASSERT_EQ(TCL_OK, Tcl_Eval(other, "set_pole S"));
    EXPECT_EQ(nullptr, current_grid(fresh));
    for (int round = 0; round < 2; round++) {
	ASSERT_EQ(TCL_OK, eval("list [geo_of 0 0] [xy_of -45 70]", &north));
	EXPECT_EQ("{168.2 31.0} {154 322}", north);
	ASSERT_EQ(TCL_OK, Tcl_Eval(other, "list [geo_of 0 0] [xy_of 30 -70]"));
	EXPECT_STREQ("{317.9 -39.2} {201 99}", Tcl_GetStringResult(other));
    }

    /* The fresh one's first point chooses by its own latitude. */
    ASSERT_EQ(TCL_OK, Tcl_Eval(fresh, "xy_of 30 -70; geo_of 158 166"));
    EXPECT_STREQ("3.4 -88.0", Tcl_GetStringResult(fresh));
    EXPECT_EQ(&grid_south, current_grid(fresh));
    EXPECT_EQ(&grid_north, current_grid(interp));

    /* A grid chosen through select_grid is that interpreter's alone. */
    ASSERT_TRUE(select_grid(other, 'N'));
    ASSERT_EQ(TCL_OK, Tcl_Eval(other, "geo_of 0 0"));
    EXPECT_STREQ("168.2 31.0", Tcl_GetStringResult(other));
    EXPECT_EQ(&grid_south, current_grid(fresh));

    Tcl_DeleteInterp(other);
    ASSERT_EQ(TCL_OK, eval("geo_of 152 224", &north));
    EXPECT_EQ("143.1 87.6", north);
    ASSERT_EQ(TCL_OK, Tcl_Eval(fresh, "geo_of 0 0"));
    EXPECT_STREQ("317.9 -39.2", Tcl_GetStringResult(fresh));
    Tcl_DeleteInterp(fresh);
}

/*
 * geo_of before any grid is chosen: for any int cell a longitude within
 * [0, 360] and a latitude within [-90, 90], and still no grid chosen.
 */
TEST_F(CommandTest, GeoOfWithoutGridGivesCoordinates)
{
    static const char *const values[] = {"-2147483648", "-100000", "-1", "0",
	"1", "153", "174", "234", "448", "100000", "2147483647"};

    for (const char *column : values) {
	for (const char *row : values) {
	    std::string script = std::string("geo_of ") + column + " " + row;
	    std::string result;
	    double lon = NAN, lat = NAN;

	    ASSERT_EQ(TCL_OK, eval(script.c_str(), &result)) << result;
	    ASSERT_EQ(2, sscanf(result.c_str(), "%lf %lf", &lon, &lat))
		<< script << ": " << result;
	    EXPECT_TRUE(lon >= 0.0 && lon <= 360.0 && fabs(lat) <= 90.0)
		<< script << ": " << result;
	}
    }
    EXPECT_EQ(nullptr, current_grid(interp));
}

/* Two scripts whose results must be the same, and a third that must differ. */
struct SameAsCase {
    const char *name;
    const char *script;
    const char *same;		/* converts the same numbers */
    const char *different;	/* converts what a wrong parse would give */
};

const SameAsCase sameAsCases[] = {
    {"HexAndOctal", "set_pole N; geo_of 0x10 010", "set_pole N; geo_of 16 8",
	"set_pole N; geo_of 0 10"},
    {"UpperHex", "set_pole N; geo_of 0X1f 0", "set_pole N; geo_of 31 0",
	"set_pole N; geo_of 0 0"},
    {"TrailingLetters", "set_pole N; geo_of 12abc 7", "set_pole N; geo_of 12 7",
	"set_pole N; geo_of 0 7"},
    {"Fraction", "set_pole S; geo_of 1.9 7", "set_pole S; geo_of 1 7",
	"set_pole S; geo_of 2 7"},
    {"NoDigits", "set_pole S; geo_of abc 5", "set_pole S; geo_of 0 5",
	"set_pole S; geo_of 1 5"},
    {"BlanksAndSign", "set_pole N; geo_of { +20} { -3}",
	"set_pole N; geo_of 20 -3", "set_pole N; geo_of 20 3"},
    {"OctalStopsAt8", "set_pole N; geo_of 018 0", "set_pole N; geo_of 1 0",
	"set_pole N; geo_of 18 0"},
    {"RealTrailingText", "set_pole N; xy_of 10abc 60x",
	"set_pole N; xy_of 10 60", "set_pole N; xy_of 0 0"},
    {"RealExponent", "set_pole N; xy_of 1e1 0.6e2", "set_pole N; xy_of 10 60",
	"set_pole N; xy_of 1 0.6"},
    {"RealNoDigits", "set_pole N; xy_of abc 70", "set_pole N; xy_of 0 70",
	"set_pole N; xy_of 10 70"},
};

void
PrintTo(const SameAsCase &c, std::ostream *os)
{
    *os << c.script;
}

class SameAs : public CommandTest,
	       public testing::WithParamInterface<SameAsCase> {};

TEST_P(SameAs, ParsesArguments)
{
    const SameAsCase &c = GetParam();
    std::string result, same, different;

    ASSERT_EQ(TCL_OK, eval(c.script, &result)) << result;
    ASSERT_EQ(TCL_OK, eval(c.same, &same)) << same;
    ASSERT_EQ(TCL_OK, eval(c.different, &different)) << different;
    EXPECT_EQ(same, result);
    EXPECT_NE(different, result);
}

INSTANTIATE_TEST_SUITE_P(Parsing, SameAs, testing::ValuesIn(sameAsCases),
    [](const testing::TestParamInfo<SameAsCase> &info) {
	return std::string(info.param.name);
    });

/*
 * Malformed and extreme arguments, with no grid, the north grid and the
 * south grid: always a two-element list of numbers, never an error.
 */
const char *const badArguments[] = {
    "99999999999999999999 -99999999999999999999",
    "-2147483649 2147483648",
    "0x7fffffffffffffff -0x8000000000000000",
    "{} {}",
    "abc def",
    "- +",
    "nan inf",
    "-inf -nan",
    "1e308 -1e308",
    "1e999 -1e999",
    "4.9e-324 -0",
    "-100000 -100000",
    "\"\\u00e9\\u00e8\" \"\\xff\"",
};

/* A command, the set-up choosing its grid, and malformed arguments. */
struct BadCase {
    std::string name;
    std::string script;
};

void
PrintTo(const BadCase &c, std::ostream *os)
{
    *os << c.script;
}

/* Every command with every set-up and every entry of badArguments. */
std::vector<BadCase>
bad_cases()
{
    static const struct {
	const char *name, *script;
    } setups[] = {
	{"NoGrid", ""}, {"North", "set_pole N; "}, {"South", "set_pole S; "},
    };
    std::vector<BadCase> cases;

    for (const char *command : {"geo_of", "xy_of"}) {
	for (const auto &setup : setups) {
	    for (size_t i = 0; i < sizeof(badArguments) / sizeof(badArguments[0]);
		    i++) {
		cases.push_back({std::string(command) + "_" + setup.name + "_"
			+ std::to_string(i), std::string(setup.script) + command
			+ " " + badArguments[i]});
	    }
	}
    }
    return cases;
}

class BadArguments : public CommandTest,
		     public testing::WithParamInterface<BadCase> {};

TEST_P(BadArguments, GiveTwoNumbers)
{
    const std::string &script = GetParam().script;
    std::string result;
    Tcl_Obj *list;
    Tcl_Obj **elements;
    int count;

    ASSERT_EQ(TCL_OK, eval(script.c_str(), &result)) << script << ": "
	    << result;
    list = Tcl_GetObjResult(interp);
    ASSERT_EQ(TCL_OK, Tcl_ListObjGetElements(interp, list, &count, &elements));
    ASSERT_EQ(2, count) << script << ": " << result;
    for (int i = 0; i < count; i++) {
	double value;

	EXPECT_EQ(TCL_OK, Tcl_GetDoubleFromObj(NULL, elements[i], &value))
		<< script << ": " << result;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, BadArguments,
    testing::ValuesIn(bad_cases()),
    [](const testing::TestParamInfo<BadCase> &info) {
	return info.param.name;
    });

} // namespace
