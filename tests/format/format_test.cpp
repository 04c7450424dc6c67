/*
 * format_test.cpp --
 *
 *	Tests of the format engine vxprintf: one table of directives with
 *	their arguments and expected text and result, then the properties a
 *	table cannot show: how the text is cut into pieces, the caps on
 *	width and precision, "%n", the release of "z" strings and of long
 *	quoted texts, and agreement with the C library on plain integers.
 */

#include "appinit.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <malloc.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

/*
 * What the callback received: the whole text and each piece, with the
 * address it was delivered from.
 */

struct Piece {
    const char *from;
    std::string bytes;
};

struct Capture {
    std::string text;
    std::vector<Piece> pieces;
};

extern "C" void
CaptureOut(
    void *userData,
    const char *bytes,
    int count)
{
    Capture *capture = static_cast<Capture *>(userData);

    capture->text.append(bytes, (size_t) count);
    capture->pieces.push_back(Piece{bytes, std::string(bytes, (size_t) count)});
}

static int
Format(
    Capture *capture,
    const char *format,
    ...)
{
    va_list ap;
    int result;

    va_start(ap, format);
    result = vxprintf(CaptureOut, capture, format, ap);
    va_end(ap);
    return result;
}

/*
 * One case: a name, the call (directive and argument), the expected text
 * and the expected result (the text's length unless given).
 */

struct FormatCase {
    const char *name;
    int (*run)(Capture *capture);
    const char *expected;
    size_t expectedLength;
    int result;
};

#define CASE(name, expected, ...) \
    {#name, [](Capture *c) { return Format(c, __VA_ARGS__); }, \
     expected, sizeof(expected) - 1, (int) sizeof(expected) - 1}
#define CASE_RESULT(name, expected, result, ...) \
    {#name, [](Capture *c) { return Format(c, __VA_ARGS__); }, \
     expected, sizeof(expected) - 1, result}

static const FormatCase formatCases[] = {
    /* Integers: width, justification, zero fill, signs. */
    CASE(width, "   42", "%5d", 42),
    CASE(left, "42   ", "%-5d", 42),
    CASE(zero_fill_negative, "-0042", "%05d", -42),
    CASE(zero_fill_left_justified, "00042", "%-05d", 42),
    CASE(zero_fill_raises_precision, "00000005", "%08.3d", 5),
    CASE(precision_raises_digits, "   007", "%6.3d", 7),
    CASE(star_width_and_precision, "   007", "%*.*d", 6, 3, 7),
    CASE(zero_precision_zero, "0", "%.0d", 0),
    CASE(plus, "+5", "%+d", 5),
    CASE(blank, " 5", "% d", 5),
    CASE(plus_wins_over_blank, "+5", "% +d", 5),
    CASE(plus_zero_fill, "+0005", "%+05d", 5),
    CASE(blank_zero_fill, " 0005", "% 05d", 5),
    CASE(unsigned_never_signed, "5", "%+u", 5),
    CASE(most_negative, "-2147483648", "%d", INT_MIN),
    CASE(unsigned_minus_one, "4294967295", "%u", -1),
    CASE(i_row, "-7", "%i", -7),
    CASE(size_letter_skipped, "5 ff", "%ld %lx", 5, 255),
    CASE(repeated_flags, "42   ", "%--5d", 42),
    CASE(hex_negative, "ffffffff", "%x", -1),
    CASE(octal_negative, "37777777777", "%o", -1),
    CASE(binary, "101 11111111111111111111111111111111", "%b %b", 5, -1),
    CASE(upper_hex_zero_fill, "0000BEEF", "%08X", 0xBEEF),

    /* Alternate form. */
    CASE(alt_hex, "0xff", "%#x", 255),
    CASE(alt_upper_hex, "0XFF", "%#X", 255),
    CASE(alt_octal, "010", "%#o", 8),
    CASE(alt_binary, "0b101", "%#b", 5),
    CASE(alt_hex_zero, "0x0", "%#x", 0),
    CASE(alt_octal_zero, "0", "%#o", 0),
    CASE(alt_hex_zero_fill, "0x000ff", "%#05x", 255),
    CASE(alt_octal_leading_zero_no_prefix, "00010", "%#05o", 8),
    CASE(alt_decimal_no_prefix, "12", "%#d", 12),

    /* Pointers: a pointer-sized value as unsigned decimal. */
    CASE(pointer_32_bits, "4294967295", "%p", (void *) (uintptr_t) 0xffffffffu),
    CASE(pointer_wide, "20015998343868", "%p",
	    (void *) (uintptr_t) 0x123456789abcull),
    CASE(pointer_field, "0000000042", "%010p", (void *) (uintptr_t) 42),

    /* Ordinals. */
    CASE(ordinals, "1st 2nd 3rd 4th 11th 12th 13th 21st 22nd 101st 111th 0th",
	    "%r %r %r %r %r %r %r %r %r %r %r %r",
	    1, 2, 3, 4, 11, 12, 13, 21, 22, 101, 111, 0),
    CASE(ordinal_unsigned, "4294967295th 23rd 1012th", "%r %r %r", -1, 23, 1012),
    CASE(ordinal_precision_counts_suffix, "001st", "%.5r", 1),
    CASE(ordinal_width, "  2nd", "%5r", 2),

    /* Strings and the centre flag. */
    CASE(centre_odd, "  abc  ", "%=7s", "abc"),
    CASE(centre_even, " abc  ", "%=6s", "abc"),
    CASE(centre_one_blank, "abc ", "%=4s", "abc"),
    CASE(centre_overrides_left, "  abc  ", "%-=7s", "abc"),
    CASE(centre_negative_star, "1     ", "%=*d", -6, 1),
    CASE(centre_integer, "  42  ", "%=6d", 42),
    CASE(centre_integer_odd_blank_after, "  -42   ", "%=8d", -42),
    CASE(centre_integer_one_blank, "42 ", "%=3d", 42),
    CASE(centre_integer_no_room, "12345", "%=3d", 12345),
    CASE(centre_zero_fill_fills, "-0000042", "%=08d", -42),
    CASE(centre_ordinal, " 3rd ", "%=5r", 3),
    CASE(centre_hex_alternate, "  0xff   ", "%=#9x", 255),
    CASE(left_ordinal, "11th  |", "%-6r|", 11),
    CASE(string_width, "  abc|abc  |", "%5s|%-5s|", "abc", "abc"),
    CASE(string_precision, "ab", "%.2s", "abcdef"),
    CASE(string_negative_star_precision, "ab", "%.*s", -2, "abcdef"),
    CASE(string_empty_precision, "[]", "[%.s]", "abc"),
    CASE(string_null, "(null)", "%s", (char *) NULL),
    CASE(owned_null, "(null)", "%z", (char *) NULL),
    CASE(quote_null, "(NULL)", "%q", (char *) NULL),
    CASE(string_null_precision, "(nu", "%.3s", (char *) NULL),

    /* Characters and repeats. */
    CASE(char_low_bits, "A", "%c", 321),
    CASE(char_repeated, "xxx", "%.3c", 'x'),
    CASE(char_zero_times, "", "%.0c", 'x'),
    CASE(char_zero_times_field, "   |", "%3.0c|", 'x'),
    CASE(repeat, "---", "%.3'-"),
    CASE(repeat_width, "    *", "%5'*"),
    CASE(repeat_then_text, "=|=", "%'=|%'="),

    /* Tcl quoting. */
    CASE(quote_double_quote, "a\\\"b", "%q", "a\"b"),
    CASE(quote_braces, "\\173x\\175", "%q", "{x}"),
    CASE(quote_tab_newline, "\\t\\n", "%q", "\t\n"),
    CASE(quote_high_byte, "\\310", "%q", "\310"),
    CASE(quote_substitutions, "\\$x\\[y\\]\\\\", "%q", "$x[y]\\"),
    CASE(quote_controls, "\\b\\f\\r\\001\\013\\037\\177\\377", "%q",
	    "\b\f\r\001\013\037\177\377"),
    CASE(quote_plain, "a b;c", "%q", "a b;c"),
    CASE(quote_precision_inside_escape, "\\1", "%.2q", "{"),
    CASE(quote_width, "  \\$", "%4q", "$"),

    /* Percent, count. */
    CASE(percent, "100%", "100%%"),
    CASE(percent_field, "    %", "%5%"),
    CASE(percent_left, "%  |", "%-3%|"),

    /* Letters not in the table, and formats ending inside a directive. */
    CASE_RESULT(lone_percent, "abc%", -1, "abc%"),
    CASE_RESULT(only_percent, "%", -1, "%"),
    CASE(ended_after_width, "abc%", "abc%5"),
    CASE(ended_after_flags, "%", "%-"),
    CASE(ended_after_precision, "%", "%5.3"),
    CASE(ended_after_size, "%", "%l"),
    CASE(unknown_letter, "%y", "%y"),
    CASE(unknown_letter_ignores_field, "%y", "%-5.2y"),
    CASE(h_is_a_letter, "%hd", "%hd", 5),
    CASE(ll_is_a_letter, "%ld", "%lld", 5),
    CASE(unknown_takes_no_argument, "%y 7", "%y %d", 7),
    CASE(repeat_at_end, "ab%'", "ab%'"),
    CASE(repeat_at_end_ignores_field, "%'", "%5'"),

    /* Floating point. */
    CASE(fixed_half_up, "1 3", "%.0f %.0f", 0.5, 2.5),
    CASE(fixed_default_precision, "3.500000", "%f", 3.5),
    CASE(fixed_zero_fill, "-000003.50", "%010.2f", -3.5),
    CASE(fixed_left, "3.50      ", "%-010.2f", 3.5),
    CASE(fixed_small, "0.001 0.000000", "%.3f %f", 0.0005, 1e-7),
    CASE(fixed_zeros_before_digit, "0.0012500", "%.7f", 0.00125),
    CASE(fixed_alternate_point, "3. 3", "%#.0f %.0f", 3.0, 3.0),
    CASE(fixed_plus_zero, "+0.00", "%+.2f", 0.0),
    CASE(fixed_negative_zero, "0.000000", "%f", -0.0),
    CASE(fixed_blank, " 1.000000", "% f", 1.0),
    CASE(fixed_sixteen_digits, "1.00000000000000000000 1.00000000000000100000",
	    "%.20f %.20f", 1.0 + ldexp(1.0, -52), 1.0 + ldexp(1.0, -49)),
    CASE(exponent_zero, "0.000000e+00", "%e", 0.0),
    CASE(exponent_upper, "1.000000E-10", "%E", 1e-10),
    CASE(exponent_three_digits, "1.000000e+100 1.000000e-308", "%e %e",
	    1e100, 1e-308),
    CASE(exponent_rounding, "1.235e+05", "%.3e", 123456.0),
    CASE(exponent_rounds_up_to_ten, "1.0e+01", "%.1e", 9.96),
    CASE(exponent_no_point, "2e+00 2.e+00", "%.0e %#.0e", 2.0, 2.0),
    CASE(exponent_zero_fill, "-02.50e+00", "%010.2e", -2.5),
    CASE(general_fixed, "100000", "%g", 100000.0),
    CASE(general_exponent, "1e+06", "%g", 1000000.0),
    CASE(general_small, "0.0001", "%g", 0.0001),
    CASE(general_small_exponent, "1e-05", "%g", 0.00001),
    CASE(general_zero, "0", "%g", 0.0),
    CASE(general_alternate, "1.00000", "%#g", 1.0),
    CASE(general_zero_precision, "1e+02", "%.0g", 123.0),
    CASE(general_drops_zeros, "2.5 1.5E+10", "%g %G", 2.5, 1.5e10),
    CASE(infinity, "NaN", "%f", HUGE_VAL),
    CASE(negative_infinity_field, "     NaN", "%+08f", -HUGE_VAL),
    CASE(infinity_exponent, "NaN NaN", "%e %g", HUGE_VAL, -HUGE_VAL),
    CASE(not_a_number, "NaN", "%f", NAN),
    CASE(not_a_number_no_sign_no_fill, "     NaN|NaN  ", "%+08e|%-5g",
	    -NAN, NAN),
};

class FormatTable : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTable, Output)
{
    const FormatCase &c = GetParam();
    Capture capture;
    int result = c.run(&capture);

    EXPECT_EQ(capture.text, std::string(c.expected, c.expectedLength));
    EXPECT_EQ(result, c.result);
    for (const Piece &piece : capture.pieces) {
	EXPECT_FALSE(piece.bytes.empty()) << "an empty piece was delivered";
    }
}

INSTANTIATE_TEST_SUITE_P(Vxprintf, FormatTable, testing::ValuesIn(formatCases),
    [](const testing::TestParamInfo<FormatCase> &info) {
	return std::string(info.param.name);
    });

/*
 * Pieces: literal runs and strings come straight from their memory,
 * blanks in pieces of at most 120 from one table.
 */

TEST(VxprintfPieces, WideFieldDeliversBlankPieces)
{
    Capture capture;
    std::vector<std::string> expected(8, std::string(120, ' '));

    expected.push_back(std::string(29, ' '));
    expected.push_back("1");
    EXPECT_EQ(Format(&capture, "%1000d", 1), 990);
    ASSERT_EQ(capture.pieces.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
	EXPECT_EQ(capture.pieces[i].bytes, expected[i]) << "piece " << i;
    }
    for (size_t i = 1; i < 8; i++) {
	EXPECT_EQ(capture.pieces[i].from, capture.pieces[0].from)
		<< "blanks come from one table";
    }
}

TEST(VxprintfPieces, LiteralRunsAndStringsInPlace)
{
    static const char format[] = "abc%s-%%xyz";
    static const char argument[] = "string";
    Capture capture;

    EXPECT_EQ(Format(&capture, format, argument), 14);
    ASSERT_EQ(capture.pieces.size(), 5u);
    EXPECT_EQ(capture.pieces[0].from, format);
    EXPECT_EQ(capture.pieces[0].bytes, "abc");
    EXPECT_EQ(capture.pieces[1].from, argument);
    EXPECT_EQ(capture.pieces[2].from, format + 5);
    EXPECT_EQ(capture.pieces[2].bytes, "-");
    EXPECT_EQ(capture.pieces[3].bytes, "%");
    EXPECT_EQ(capture.pieces[4].from, format + 8);
    EXPECT_EQ(capture.pieces[4].bytes, "xyz");
}

TEST(VxprintfPieces, UnknownLetterIsOnePiece)
{
    Capture capture;

    Format(&capture, "%5y");
    ASSERT_EQ(capture.pieces.size(), 1u);
    EXPECT_EQ(capture.pieces[0].bytes, "%y");
}

/*
 * Caps: width 990, precision 960, whichever way they are given.
 */

TEST(VxprintfCaps, WidthAndPrecision)
{
    Capture capture;

    EXPECT_EQ(Format(&capture, "%995s", "x"), 990);
    EXPECT_EQ(capture.text, std::string(989, ' ') + "x");

    capture = Capture();
    EXPECT_EQ(Format(&capture, "%99999999999999999999d", 1), 990);

    capture = Capture();
    EXPECT_EQ(Format(&capture, "%*d|", INT_MIN, 1), 991);
    EXPECT_EQ(capture.text, "1" + std::string(989, ' ') + "|");

    capture = Capture();
    EXPECT_EQ(Format(&capture, "%.970d", 1), 960);
    EXPECT_EQ(capture.text, std::string(959, '0') + "1");

    capture = Capture();
    EXPECT_EQ(Format(&capture, "%.*d", 5000, 1), 960);

    capture = Capture();
    EXPECT_EQ(Format(&capture, "%.*c", INT_MIN, 'y'), 960);
    EXPECT_EQ(capture.text, std::string(960, 'y'));
}

TEST(VxprintfCaps, LongestIntegerText)
{
    Capture capture;

    /* Zero fill raises the precision to the width: 990 digits and a
     * prefix is the longest integer text. */
    EXPECT_EQ(Format(&capture, "%#0990x", 255), 992);
    EXPECT_EQ(capture.text, "0x" + std::string(988, '0') + "ff");
}

/*
 * Fixed layout up to exponent + precision 969; beyond, the exponential
 * layout with the letter "e", still inside the conversion buffer.
 */

TEST(VxprintfFloat, FixedLayoutLimit)
{
    Capture capture;

    /* Exponent 0 and 9: fixed. */
    EXPECT_EQ(Format(&capture, "%.960f", 1.0), 962);
    EXPECT_EQ(capture.text, "1." + std::string(960, '0'));

    capture = Capture();
    EXPECT_EQ(Format(&capture, "%-0990.960f|", -1.5e9), 991);
    EXPECT_TRUE(std::regex_match(capture.text,
	    std::regex("-1[0-9]{9}\\.[0-9]{960} {18}\\|"))) << capture.text;

    /* Exponent 10 and beyond: exponential, letter "e". */
    capture = Capture();
    EXPECT_EQ(Format(&capture, "%.960f", 1.5e10), 966);
    EXPECT_TRUE(std::regex_match(capture.text,
	    std::regex("1\\.[0-9]{960}e\\+10"))) << capture.text;

    capture = Capture();
    EXPECT_EQ(Format(&capture, "%0990.960f", -1.5e300), 990);
    EXPECT_TRUE(std::regex_match(capture.text,
	    std::regex("-0{22}1\\.[0-9]{960}e\\+300"))) << capture.text;

    capture = Capture();
    EXPECT_EQ(Format(&capture, "%.960e", -1.5e-300), 968);
    EXPECT_TRUE(std::regex_match(capture.text,
	    std::regex("-1\\.[0-9]{960}e-300"))) << capture.text;
}

/*
 * "%n" stores the count of bytes delivered before it, and delivers
 * nothing itself.
 */

TEST(VxprintfCount, StoresBytesSoFar)
{
    Capture capture;
    int first = -1, second = -1, third = -1;

    EXPECT_EQ(Format(&capture, "%nabc%n%5d%-9n|%n", &first, &second, 7,
		&third, &third), 9);
    EXPECT_EQ(capture.text, "abc    7|");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 3);
    EXPECT_EQ(third, 9);
}

/*
 * Release of "z" strings and of the block of a long quoted text.  Tcl's
 * allocator hands large blocks to the C library, which maps them, so the
 * mapped total shows whether a block is still held; under the sanitizers,
 * which keep no such total, the leak checker reports a block not
 * released.
 */

static const size_t largeSize = 4u << 20;

static size_t
MappedBytes()
{
    return mallinfo2().hblkhd;
}

/*
 * Whether a large Tcl_Alloc block shows in the mapped total.  A fixed
 * threshold keeps the C library from moving large blocks to its heap
 * after the first one is freed.
 */

static bool
LargeBlocksAreMapped()
{
    size_t before;

    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    before = MappedBytes();
    char *block = Tcl_Alloc((unsigned) largeSize);
    bool mapped = MappedBytes() >= before + largeSize;

    Tcl_Free(block);
    return mapped;
}

TEST(VxprintfRelease, OwnedStringIsReleasedAfterDelivery)
{
    bool mapped = LargeBlocksAreMapped();
    char *owned = Tcl_Alloc((unsigned) largeSize);
    size_t held = MappedBytes();
    Capture capture;

    memset(owned, 'z', largeSize - 1);
    owned[largeSize - 1] = '\0';
    EXPECT_EQ(Format(&capture, "[%.3z]", owned), 5);
    EXPECT_EQ(capture.text, "[zzz]");
    if (mapped) {
	EXPECT_LE(MappedBytes() + largeSize, held);
    }
    /* Otherwise (under the sanitizers) the leak checker reports it. */
}

TEST(VxprintfRelease, SmallOwnedStrings)
{
    Capture capture;
    char *one = Tcl_Alloc(4);
    char *two = Tcl_Alloc(1);

    strcpy(one, "abc");
    two[0] = '\0';
    EXPECT_EQ(Format(&capture, "%-5z|%z|%=5z", one, two, (char *) NULL), 13);
    EXPECT_EQ(capture.text, "abc  ||(null)");
}

/*
 * Checks a long quoted text of opening braces as it arrives, without
 * keeping it.
 */

struct BraceCheck {
    int pieces;
    int count;
    bool allEscapes;
};

extern "C" void
CheckBraces(
    void *userData,
    const char *bytes,
    int count)
{
    BraceCheck *check = static_cast<BraceCheck *>(userData);

    for (int i = 0; i < count; i++) {
	if (bytes[i] != "\\173"[(check->count + i) % 4]) {
	    check->allEscapes = false;
	}
    }
    check->pieces++;
    check->count += count;
}

static int
CheckQuote(
    BraceCheck *check,
    const char *format,
    ...)
{
    va_list ap;
    int result;

    va_start(ap, format);
    result = vxprintf(CheckBraces, check, format, ap);
    va_end(ap);
    return result;
}

TEST(VxprintfRelease, LongQuotedTextBlockIsReleased)
{
    std::string input(largeSize / 4, '{');
    BraceCheck check = {0, 0, true};
    bool mapped = LargeBlocksAreMapped();
    size_t before = MappedBytes();

    EXPECT_EQ(CheckQuote(&check, "%q", input.c_str()), (int) largeSize);
    if (mapped) {
	EXPECT_EQ(MappedBytes(), before);
    }
    EXPECT_EQ(check.pieces, 1);
    EXPECT_EQ(check.count, (int) largeSize);
    EXPECT_TRUE(check.allEscapes);
}

/*
 * A quoted text fits the conversion buffer only with its NUL: an
 * escaped size of 999 is built there, 1000 takes a block.  The output
 * is the same either way.
 */

TEST(VxprintfQuote, BufferBoundary)
{
    for (size_t size : {998u, 999u, 1000u, 1001u, 2500u}) {
	std::string input = std::string(size % 4, 'a')
		+ std::string(size / 4, '\377');
	std::string expected = std::string(size % 4, 'a');
	Capture capture;

	for (size_t i = 0; i < size / 4; i++) {
	    expected += "\\377";
	}
	EXPECT_EQ(Format(&capture, "<%q>", input.c_str()), (int) size + 2);
	EXPECT_EQ(capture.text, "<" + expected + ">") << "escaped size " << size;
    }
}

/*
 * Where the flags mean the same as in the C library (no "0" together
 * with "-" or a precision, no "#"), plain integers agree with it.
 */

TEST(VxprintfAgreement, IntegersMatchCLibrary)
{
    static const char *const letters[] = {"d", "i", "u", "x", "X", "o"};
    static const char *const flagSets[] = {"", "-", "+", " ", "0", "+0", "- "};
    std::mt19937 random(12345);

    for (int i = 0; i < 5000; i++) {
	int value = (int) random();
	const char *letter = letters[random() % 6];
	const char *flags = flagSets[random() % 7];
	char format[32], expected[64];
	Capture capture;

	if (random() % 4 == 0) {
	    value %= 1000;
	}
	if (strchr(flags, '0') != NULL) {
	    snprintf(format, sizeof(format), "%%%s%u%s", flags,
		    (unsigned) (random() % 16), letter);
	} else {
	    snprintf(format, sizeof(format), "%%%s%u.%u%s", flags,
		    (unsigned) (random() % 16), (unsigned) (random() % 12),
		    letter);
	}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
	snprintf(expected, sizeof(expected), format, value);
#pragma GCC diagnostic pop
	Format(&capture, format, value);
	ASSERT_EQ(capture.text, expected) << format << " of " << value;
    }
}

/*
 * The digits of every integer row at the values where a digit is added
 * (each power of the base and the value before it, for every digit
 * count of 32 bits), at 0 and at the ends of the int range, under the
 * fields whose meaning the engine shares with the C library: width,
 * left justification, zero fill without "-" or precision, precision,
 * the sign flags, and "#" where both give the same prefix (octal, and
 * hexadecimal but for zero).  The C library is the oracle.
 */

static std::vector<uint32_t>
DigitBoundaries(
    unsigned base)
{
    std::vector<uint32_t> values = {0u, 0x7fffffffu, 0x80000000u,
	0x80000001u, 0xffffffffu};

    for (uint64_t power = base; power <= UINT32_MAX; power *= base) {
	values.push_back((uint32_t) (power - 1));
	values.push_back((uint32_t) power);
	values.push_back((uint32_t) (power + 1));
    }
    return values;
}

TEST(VxprintfAgreement, DigitBoundariesMatchCLibrary)
{
    static const struct {
	const char *letters;
	unsigned base;
    } rows[] = {{"diu", 10}, {"xX", 16}, {"o", 8}};
    static const char *const fields[] = {
	"", "1", "12", "-12", "012", "+012", "-+12", "% 012", ".1", ".10",
	"12.11", "-14.12", "+.10", "#", "#14", "-#14", "#.12",
    };

    for (const auto &row : rows) {
	for (const char *letter = row.letters; *letter != '\0'; letter++) {
	    for (uint32_t value : DigitBoundaries(row.base)) {
		for (const char *field : fields) {
		    char format[32], expected[64];
		    Capture capture;

		    if (strchr(field, '#') != NULL && (row.base == 10
			    || (row.base == 16 && value == 0))) {
			continue;
		    }
		    snprintf(format, sizeof(format), "[%%%s%c]", field,
			    *letter);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
		    snprintf(expected, sizeof(expected), format, value);
#pragma GCC diagnostic pop
		    Format(&capture, format, value);
		    ASSERT_EQ(capture.text, expected)
			    << format << " of " << value;
		}
	    }
	}
    }
}

/*
 * Binary digits at the same boundaries, against a plain loop, in a bare
 * field and zero-filled; and "p" at the boundaries of the decimal
 * conversion (32 bits and beyond), against the C library's unsigned
 * conversion of the same value.
 */

TEST(VxprintfAgreement, BinaryAndPointerBoundaries)
{
    for (uint32_t value : DigitBoundaries(2)) {
	std::string digits;
	Capture capture;

	for (uint32_t rest = value; digits.empty() || rest != 0; rest >>= 1) {
	    digits.insert(digits.begin(), (char) ('0' + (rest & 1)));
	}
	Format(&capture, "%b|%040b", value, value);
	ASSERT_EQ(capture.text, digits + "|"
		+ std::string(40 - digits.size(), '0') + digits) << value;
    }

    std::vector<uintptr_t> pointers = {0, 9, 10, 99, 100, UINT32_MAX,
	(uintptr_t) UINT32_MAX + 1, UINTPTR_MAX};

    for (uintptr_t power = 1; power <= UINTPTR_MAX / 10; power *= 10) {
	pointers.push_back(power * 10 - 1);
	pointers.push_back(power * 10);
    }
    for (uintptr_t pointer : pointers) {
	char expected[96];
	Capture capture;

	snprintf(expected, sizeof(expected), "%ju|%25ju|%-25ju|",
		(uintmax_t) pointer, (uintmax_t) pointer, (uintmax_t) pointer);
	Format(&capture, "%p|%25p|%-25p|", (void *) pointer, (void *) pointer,
		(void *) pointer);
	ASSERT_EQ(capture.text, expected) << pointer;
    }
}
