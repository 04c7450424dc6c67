/*
 * format.cpp --
 *
 *	The frame's format engine, vxprintf.  It reads a printf-style format
 *	with its argument list and hands the text, piece by piece, to an
 *	output callback chosen by the caller, so that the front-ends can
 *	append it to a heap buffer, a dynamic string or a Tcl object without
 *	an intermediate copy.  Besides the familiar conversions it knows Tcl
 *	quoting for a double-quoted word ("q"), a string released after use
 *	("z"), English ordinals ("r"), base-2 numbers ("b"), a repeated
 *	literal character ("'") and a centring flag ("=").  Each conversion
 *	is built in a 1000-byte buffer on the call's stack; the caps on width
 *	and precision keep it there, and only a long quoted text takes a
 *	heap block.
 */

#include "appinit.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

/*
 * Directive flags, in the order they may appear (any order, repeats).
 */

enum {
    FLAG_LEFT = 1 << 0,		/* "-": blanks after the text */
    FLAG_PLUS = 1 << 1,		/* "+": sign also for non-negative values */
    FLAG_BLANK = 1 << 2,	/* " ": blank where the sign would be */
    FLAG_ALTERNATE = 1 << 3,	/* "#": prefix, point, keep trailing zeros */
    FLAG_ZERO = 1 << 4,		/* "0": zero fill */
    FLAG_CENTRE = 1 << 5	/* "=": centre the text in its field */
};

/*
 * Conversion kinds, as stored in the kind field of fmtinfo.
 */

enum {
    kind_integer = 0,		/* 32-bit integer in the row's base */
    kind_fixed = 1,		/* double, fixed-point layout */
    kind_exponent = 2,		/* double, exponential layout */
    kind_general = 3,		/* double, fixed or exponential */
    kind_count = 4,		/* stores the bytes delivered so far */
    kind_string = 5,		/* NUL-terminated string */
    kind_percent = 6,		/* a percent sign */
    kind_char = 7,		/* one character from an int */
    kind_invalid = 8,		/* letter not in the table */
    kind_repeat = 9,		/* the format character after the letter */
    kind_tclquote = 10,		/* string escaped for a Tcl quoted word */
    kind_ownedstr = 11,		/* string released with Tcl_Free */
    kind_ordinal = 12		/* unsigned decimal with English suffix */
};

/*
 * One conversion of the table.
 */

typedef struct FmtInfo {
    int letter;			/* The conversion character. */
    int base;			/* Radix of the integer rows, else 0. */
    const char *digits;		/* Integer rows: digit characters by value;
				 * exponential and general rows: the
				 * exponent letter; else NULL. */
    int isSigned;		/* 1 where the argument is signed. */
    const char *prefix;		/* "#" prefix; NULL if none. */
    int kind;			/* One of the kind_ codes. */
} FmtInfo;

static constexpr char decimalDigits[] = "0123456789";

/*
 * The conversions, searched from the first row to the last.
 */

static constexpr FmtInfo fmtinfo[] = {
    {'d', 10, decimalDigits, 1, NULL, kind_integer},
    {'s', 0, NULL, 0, NULL, kind_string},
    {'q', 0, NULL, 0, NULL, kind_tclquote},
    {'z', 0, NULL, 0, NULL, kind_ownedstr},
    {'c', 0, NULL, 0, NULL, kind_char},
    {'o', 8, "01234567", 0, "0", kind_integer},
    {'u', 10, decimalDigits, 0, NULL, kind_integer},
    {'x', 16, "0123456789abcdef", 0, "0x", kind_integer},
    {'X', 16, "0123456789ABCDEF", 0, "0X", kind_integer},
    {'r', 10, decimalDigits, 0, NULL, kind_ordinal},
    {'f', 0, NULL, 1, NULL, kind_fixed},
    {'e', 0, "e", 1, NULL, kind_exponent},
    {'E', 0, "E", 1, NULL, kind_exponent},
    {'g', 0, "e", 1, NULL, kind_general},
    {'G', 0, "E", 1, NULL, kind_general},
    {'i', 10, decimalDigits, 1, NULL, kind_integer},
    {'n', 0, NULL, 0, NULL, kind_count},
    {'%', 0, NULL, 0, NULL, kind_percent},
    {'b', 2, "01", 0, "0b", kind_integer},
    {'p', 10, decimalDigits, 0, NULL, kind_integer},
    {'\'', 0, NULL, 0, NULL, kind_repeat},
};

static_assert(sizeof(fmtinfo) / sizeof(fmtinfo[0]) == 21,
	"fmtinfo has 21 rows");

/*
 * The row of each conversion letter, -1 for a letter not in the table:
 * fmtinfo searched once, at compile time, first row first, so that a
 * directive finds its row with one look-up.
 */

static const int LETTER_COUNT = 256;	/* every unsigned char */

typedef struct LetterIndex {
    signed char row[LETTER_COUNT];
} LetterIndex;

static constexpr LetterIndex
MakeLetterIndex(void)
{
    LetterIndex index = {};
    int rows = (int) (sizeof(fmtinfo) / sizeof(fmtinfo[0]));

    for (int letter = 0; letter < LETTER_COUNT; letter++) {
	index.row[letter] = -1;
    }
    for (int row = rows - 1; row >= 0; row--) {
	index.row[fmtinfo[row].letter] = (signed char) row;
    }
    return index;
}

static constexpr LetterIndex letterIndex = MakeLetterIndex();

/*
 * The flag bit of each flag character, 0 for every other character.
 */

static constexpr struct FlagTable {
    unsigned char bit[LETTER_COUNT];
    constexpr FlagTable() : bit() {
	bit[(unsigned char) '-'] = FLAG_LEFT;
	bit[(unsigned char) '+'] = FLAG_PLUS;
	bit[(unsigned char) ' '] = FLAG_BLANK;
	bit[(unsigned char) '#'] = FLAG_ALTERNATE;
	bit[(unsigned char) '0'] = FLAG_ZERO;
	bit[(unsigned char) '='] = FLAG_CENTRE;
    }
} flagOf;

/*
 * The two decimal digits of 0 to 99, "00" to "99", for the decimal
 * conversions, which write two digits a division.
 */

static constexpr struct DigitPairs {
    char pair[200];
    constexpr DigitPairs() : pair() {
	for (int i = 0; i < 100; i++) {
	    pair[2 * i] = (char) ('0' + i / 10);
	    pair[2 * i + 1] = (char) ('0' + i % 10);
	}
    }
} digitPairs;

/*
 * The two hexadecimal digits of each byte value, in both cases, for "x"
 * and "X", which write a byte's digits a step.
 */

static constexpr struct HexPairs {
    char lower[512];
    char upper[512];
    constexpr HexPairs() : lower(), upper() {
	for (int i = 0; i < 256; i++) {
	    lower[2 * i] = "0123456789abcdef"[i >> 4];
	    lower[2 * i + 1] = "0123456789abcdef"[i & 15];
	    upper[2 * i] = "0123456789ABCDEF"[i >> 4];
	    upper[2 * i + 1] = "0123456789ABCDEF"[i & 15];
	}
    }
} hexPairs;

/*
 * The two octal digits of 0 to 63, for "o", which writes six bits a step.
 */

static constexpr struct OctalPairs {
    char pair[128];
    constexpr OctalPairs() : pair() {
	for (int i = 0; i < 64; i++) {
	    pair[2 * i] = (char) ('0' + (i >> 3));
	    pair[2 * i + 1] = (char) ('0' + (i & 7));
	}
    }
} octalPairs;

/*
 * How "q" writes each byte: 0 copies it, 1 writes a backslash and three
 * octal digits, anything else is the character written after a
 * backslash.  Entry 0 is never consulted, since a string ends there.
 */

static const unsigned char NeedEsc[256] = {
    /* 0-15: controls; backspace, tab, newline, form feed, return */
    1, 1, 1, 1, 1, 1, 1, 1, 'b', 't', 'n', 1, 'f', 'r', 1, 1,
    /* 16-31: controls */
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    /* 32-47: blank ! " # $ % & ' ( ) * + , - . / */
    0, 0, '"', 0, '$', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 48-63: digits : ; < = > ? */
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 64-79: @ A-O */
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 80-95: P-Z [ \ ] ^ _ */
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '[', '\\', ']', 0, 0,
    /* 96-111: ` a-o */
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 112-127: p-z { | } ~ delete */
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1,
    /* 128-255: every byte with the high bit */
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
};

/*
 * Every blank and every fill zero of a field comes from here, in pieces
 * of at most 120.
 */

#define BLANKS_10 "          "
#define ZEROS_10 "0000000000"
static const char spaces[] =
    BLANKS_10 BLANKS_10 BLANKS_10 BLANKS_10 BLANKS_10 BLANKS_10
    BLANKS_10 BLANKS_10 BLANKS_10 BLANKS_10 BLANKS_10 BLANKS_10;
static const char zeros[] =
    ZEROS_10 ZEROS_10 ZEROS_10 ZEROS_10 ZEROS_10 ZEROS_10
    ZEROS_10 ZEROS_10 ZEROS_10 ZEROS_10 ZEROS_10 ZEROS_10;
#undef BLANKS_10
#undef ZEROS_10

static const int PAD_SIZE = (int) sizeof(spaces) - 1;
static_assert(sizeof(spaces) - 1 == 120, "spaces holds 120 blanks");
static_assert(sizeof(zeros) == sizeof(spaces), "as many zeros as blanks");

/*
 * Limits that keep each conversion inside the conversion buffer.
 */

static const int CONVERSION_BUFFER_SIZE = 1000;
static const int MAX_WIDTH = 990;
static const int MAX_PRECISION = 960;
static const int FIXED_LAYOUT_LIMIT = 969;	/* exponent + precision */
static const int SIGNIFICANT_DIGITS = 16;	/* digits et_getdigit yields */
static const int SCALING_BUDGET = 100;		/* decimal scaling steps */

/*
 * Where the pieces go, and how many bytes went there.
 */

typedef struct Output {
    Et_OutputProc *proc;	/* The caller's callback. */
    void *userData;		/* Passed to every call of proc. */
    int count;			/* Bytes delivered so far. */
} Output;

/*
 * The state of one directive, set afresh for each by ParseDirective and
 * the main loop (the conversion's fields for all kinds but integers).  A
 * converted field is delivered as: blanks, sign, fill zeros, the text,
 * blanks (an integer's text carries its own sign, zeros and prefix).
 */

typedef struct Directive {
    int flags;			/* FLAG_ bits. */
    int width;			/* Field width, 0 for none. */
    int precision;		/* -1 for none. */
    const FmtInfo *info;	/* Matched row, NULL for kind_invalid. */
    int kind;			/* The row's kind, or kind_invalid. */
    char sign;			/* '-', '+', ' ' or 0 for none. */
    int zeros;			/* Fill zeros between sign and text. */
    const char *text;		/* The conversion's text ... */
    int length;			/* ... and its length in bytes. */
    char *quoteBlock;		/* Heap block of a long "q" text, or NULL. */
    char *ownedString;		/* "z" argument to release, or NULL. */
} Directive;

/*
 *----------------------------------------------------------------------
 *
 * Deliver, DeliverPadding --
 *
 *	Hand bytes (never an empty piece), or count blanks or zeros, to the
 *	callback, and count them.
 *
 *----------------------------------------------------------------------
 */

static inline void
Deliver(
    Output *output,
    const char *bytes,
    int count)
{
    output->proc(output->userData, bytes, count);
    output->count += count;
}

static inline void
DeliverPadding(
    Output *output,
    const char *fill,		/* spaces or zeros. */
    int count)
{
    while (count > PAD_SIZE) {
	Deliver(output, fill, PAD_SIZE);
	count -= PAD_SIZE;
    }
    if (count > 0) {
	Deliver(output, fill, count);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * DeliverField --
 *
 *	Delivers a text that carries its own sign and zeros (an integer's)
 *	within its field: leading blanks (half of them under "=", the odd
 *	one going after, or none under "-"), the text, trailing blanks.
 *
 *----------------------------------------------------------------------
 */

static inline void
DeliverField(
    Output *output,
    const Directive *d)
{
    int pad = d->width - d->length;

    if (pad > 0 && !(d->flags & FLAG_LEFT)) {
	int before = d->flags & FLAG_CENTRE ? pad / 2 : pad;

	DeliverPadding(output, spaces, before);
	pad -= before;
    }
    Deliver(output, d->text, d->length);
    if (pad > 0) {
	DeliverPadding(output, spaces, pad);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * DeliverConversion --
 *
 *	Delivers a converted directive within its field: leading blanks
 *	(half of them under "=", the odd one going after), the sign and the
 *	fill zeros of a float, the text, the release of a "z" string,
 *	trailing blanks, and the release of a long quoted text.
 *
 *----------------------------------------------------------------------
 */

static void
DeliverConversion(
    Output *output,
    Directive *d)
{
    int total = (d->sign != 0) + d->zeros + d->length;
    int pad = d->width - total;

    if (!(d->flags & FLAG_LEFT) && pad > 0) {
	if (d->flags & FLAG_CENTRE) {
	    int before = pad / 2;

	    d->width -= before;
	    d->flags |= FLAG_LEFT;
	    DeliverPadding(output, spaces, before);
	} else {
	    DeliverPadding(output, spaces, pad);
	}
    }
    if (d->sign != 0) {
	Deliver(output, &d->sign, 1);
    }
    if (d->zeros > 0) {
	DeliverPadding(output, zeros, d->zeros);
    }
    if (d->length > 0) {
	Deliver(output, d->text, d->length);
    }
    if (d->ownedString != NULL) {
	Tcl_Free(d->ownedString);
    }
    if (d->flags & FLAG_LEFT) {
	DeliverPadding(output, spaces, d->width - total);
    }
    if (d->quoteBlock != NULL) {
	Tcl_Free(d->quoteBlock);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * ParseNumber --
 *
 *	Reads a run of decimal digits (none gives 0), saturating at limit
 *	so that long runs cannot overflow.
 *
 *----------------------------------------------------------------------
 */

static const char *
ParseNumber(
    const char *p,
    int limit,
    int *valuePtr)
{
    int value = 0;

    while (*p >= '0' && *p <= '9') {
	if (value <= limit) {
	    value = value * 10 + (*p - '0');
	}
	p++;
    }
    *valuePtr = value > limit ? limit : value;
    return p;
}

/*
 * Magnitude of a "*" argument, cut to limit (also for the most negative
 * int, whose magnitude an int cannot hold).
 */

static int
StarMagnitude(
    int value,
    int limit)
{
    unsigned magnitude = value < 0 ? 0u - (unsigned) value : (unsigned) value;

    return magnitude > (unsigned) limit ? limit : (int) magnitude;
}

/*
 *----------------------------------------------------------------------
 *
 * ParseDirective --
 *
 *	Reads flags, width, precision, the one size letter "l" and the
 *	conversion letter of the directive starting at p (just after its
 *	"%"), taking "*" values from the argument list.
 *
 * Results:
 *	A pointer to the conversion letter, which is the NUL at the end of
 *	the format when the format ended inside the directive.  The fields
 *	of the directive are set: flags, width, precision, row and kind as
 *	parsed, no sign; the other fields of the conversion are left to the
 *	caller, since an integer's conversion sets all it uses.
 *
 *----------------------------------------------------------------------
 */

static const char *
ParseDirective(
    const char *p,
    Directive *d,
    va_list *args)
{
    int flags = 0;

    d->width = 0;
    d->precision = -1;
    d->info = NULL;
    d->kind = kind_invalid;
    d->sign = 0;

    while (flagOf.bit[(unsigned char) *p] != 0) {
	flags |= flagOf.bit[(unsigned char) *p];
	p++;
    }
    if (flags & FLAG_CENTRE) {
	flags &= ~FLAG_LEFT;
    }

    if (*p == '*') {
	int value = va_arg(*args, int);

	if (value < 0) {
	    flags |= FLAG_LEFT;
	}
	d->width = StarMagnitude(value, MAX_WIDTH);
	p++;
    } else {
	p = ParseNumber(p, MAX_WIDTH, &d->width);
    }

    if (*p == '.') {
	p++;
	if (*p == '*') {
	    d->precision = StarMagnitude(va_arg(*args, int), MAX_PRECISION);
	    p++;
	} else {
	    p = ParseNumber(p, MAX_PRECISION, &d->precision);
	}
    }

    if (*p == 'l') {
	p++;
    }

    d->flags = flags;
    int row = letterIndex.row[(unsigned char) *p];

    if (row >= 0) {
	d->info = &fmtinfo[row];
	d->kind = fmtinfo[row].kind;
    }
    return p;
}

/*
 *----------------------------------------------------------------------
 *
 * TakeInteger --
 *
 *	Takes the argument of an integer or ordinal row: a pointer-sized
 *	value for "p", else a 32-bit int, read as unsigned in the unsigned
 *	rows.  Sets the sign character of a signed row.
 *
 * Results:
 *	The magnitude of the value.
 *
 *----------------------------------------------------------------------
 */

static uint64_t
TakeInteger(
    Directive *d,
    va_list *args)
{
    int number;

    if (d->info->letter == 'p') {
	return (uintptr_t) va_arg(*args, void *);
    }
    number = va_arg(*args, int);
    if (!d->info->isSigned) {
	return (uint32_t) number;
    }
    if (number < 0) {
	d->sign = '-';
	return 0u - (uint32_t) number;
    }
    if (d->flags & FLAG_PLUS) {
	d->sign = '+';
    } else if (d->flags & FLAG_BLANK) {
	d->sign = ' ';
    }
    return (uint32_t) number;
}

/*
 *----------------------------------------------------------------------
 *
 * ConvertInteger --
 *
 *	Integer and ordinal rows: builds the whole text backwards from the
 *	end of the conversion buffer: the ordinal suffix, the digits, zeros
 *	up to the precision (under "0" raised to the field width less the
 *	sign), the sign and the "#" prefix (on top of the width), which is
 *	left out where the text already starts with it (octal).
 *
 *----------------------------------------------------------------------
 */

static void
ConvertInteger(
    Directive *d,
    uint64_t value,		/* Magnitude. */
    char *buffer)		/* Conversion buffer. */
{
    const FmtInfo *info = d->info;
    char *end = buffer + CONVERSION_BUFFER_SIZE;
    char *p = end;
    int precision = d->precision;

    if (value == 0 && info->base == 8) {
	d->flags &= ~FLAG_ALTERNATE;
    }

    if (d->kind == kind_ordinal) {
	unsigned lastTwo = (unsigned) (value % 100);
	unsigned last = lastTwo % 10;

	if (last == 0 || last > 3 || (lastTwo >= 11 && lastTwo <= 13)) {
	    *--p = 'h'; *--p = 't';
	} else if (last == 1) {
	    *--p = 't'; *--p = 's';
	} else if (last == 2) {
	    *--p = 'd'; *--p = 'n';
	} else {
	    *--p = 'd'; *--p = 'r';
	}
    }

    /*
     * Digits, least significant first.  Decimal divides in 32 bits
     * whenever the value fits, taking two digits a division; the
     * power-of-two bases shift and mask, hexadecimal a byte and octal
     * six bits at a time (the pair tables hold the rows' digits).
     */

    switch (info->base) {
    case 10: {
	uint32_t small;

	while (value > UINT32_MAX) {
	    *--p = info->digits[value % 10];
	    value /= 10;
	}
	for (small = (uint32_t) value; small >= 100; small /= 100) {
	    p -= 2;
	    memcpy(p, &digitPairs.pair[2 * (small % 100)], 2);
	}
	if (small >= 10) {
	    p -= 2;
	    memcpy(p, &digitPairs.pair[2 * small], 2);
	} else {
	    *--p = (char) ('0' + small);
	}
	break;
    }
    case 16: {
	const char *pairs = info->digits[10] == 'a'
		? hexPairs.lower : hexPairs.upper;

	for (; value > 0xff; value >>= 8) {
	    p -= 2;
	    memcpy(p, &pairs[2 * (value & 0xff)], 2);
	}
	if (value > 0xf) {
	    p -= 2;
	    memcpy(p, &pairs[2 * value], 2);
	} else {
	    *--p = info->digits[value];
	}
	break;
    }
    case 8:
	for (; value > 07; value >>= 6) {
	    p -= 2;
	    memcpy(p, &octalPairs.pair[2 * (value & 077)], 2);
	}
	if (value != 0 || p == end) {
	    *--p = info->digits[value];
	}
	break;
    default:
	do {
	    *--p = info->digits[value & 1];
	    value >>= 1;
	} while (value != 0);
	break;
    }

    /*
     * Under "0" the precision reaches the field width, less the sign;
     * then the zeros, the sign and the "#" prefix, so that the whole
     * field but its blanks goes out in one piece.
     */

    if (d->flags & FLAG_ZERO) {
	int raised = d->width - (d->sign != 0);

	if (raised > precision) {
	    precision = raised;
	}
    }
    if (end - p < precision) {
	int fill = precision - (int) (end - p);

	p -= fill;
	memset(p, '0', (size_t) fill);
    }
    if (d->sign != 0) {
	*--p = d->sign;
	d->sign = 0;
    }
    if ((d->flags & FLAG_ALTERNATE) && info->prefix != NULL) {
	size_t length = info->prefix[1] == '\0' ? 1 : 2;

	if (*p != info->prefix[length - 1]) {
	    p -= length;
	    memcpy(p, info->prefix, length);
	}
    }
    d->text = p;
    d->length = (int) (end - p);
}

/*
 *----------------------------------------------------------------------
 *
 * et_getdigit --
 *
 *	The next digit of a scaled double whose integer part is the digit
 *	wanted.  Only the first 16 calls of a conversion read the value;
 *	every later digit is "0".
 *
 * Results:
 *	A digit character.
 *
 * Side effects:
 *	Counts the call; removes the digit and scales the value by ten.
 *
 *----------------------------------------------------------------------
 */

static char
et_getdigit(
    double *value,
    int *counter)
{
    int digit;

    if ((*counter)++ >= SIGNIFICANT_DIGITS) {
	return '0';
    }
    digit = (int) *value;
    *value = (*value - digit) * 10.0;
    return (char) ('0' + digit);
}

/*
 * Removes trailing zeros, then a trailing point, from text ending at end.
 */

static char *
DropTrailingZeros(
    char *end)
{
    while (end[-1] == '0') {
	end--;
    }
    if (end[-1] == '.') {
	end--;
    }
    return end;
}

/*
 * The digits of a scaled double, as et_getdigit hands them out.
 */

typedef struct Digits {
    double value;		/* Scaled so its integer part is the next
				 * digit. */
    int counter;		/* Digits taken so far. */
} Digits;

static inline char
NextDigit(
    Digits *digits)
{
    return et_getdigit(&digits->value, &digits->counter);
}

/*
 *----------------------------------------------------------------------
 *
 * ScaleFloat --
 *
 *	Scales a positive value into [1, 10) by powers of ten, counting
 *	them in *exponentPtr, within a budget of 100 steps (which only an
 *	infinity exhausts).  Zero stays as it is, with exponent 0.
 *
 * Results:
 *	false when the budget ran out.
 *
 *----------------------------------------------------------------------
 */

static bool
ScaleFloat(
    double *valuePtr,
    int *exponentPtr)
{
    double value = *valuePtr;
    int exponent = 0;
    int steps = 0;

    if (value > 0) {
	while (value >= 1e8 && steps++ < SCALING_BUDGET) {
	    value *= 1e-8;
	    exponent += 8;
	}
	while (value >= 10 && steps++ < SCALING_BUDGET) {
	    value *= 0.1;
	    exponent++;
	}
	while (value < 1e-8 && steps++ < SCALING_BUDGET) {
	    value *= 1e8;
	    exponent -= 8;
	}
	while (value < 1 && steps++ < SCALING_BUDGET) {
	    value *= 10;
	    exponent--;
	}
    }
    *valuePtr = value;
    *exponentPtr = exponent;
    return steps < SCALING_BUDGET;
}

/*
 *----------------------------------------------------------------------
 *
 * FixedLayout --
 *
 *	Writes the integer digits (or one "0" below 1), the point if any,
 *	the zeros after it that a negative exponent gives, and the
 *	remaining digits of the precision.
 *
 * Results:
 *	The end of the text written from p.
 *
 *----------------------------------------------------------------------
 */

static char *
FixedLayout(
    char *p,
    Digits *digits,
    int exponent,
    int precision,
    bool point)
{
    if (exponent < 0) {
	*p++ = '0';
    } else {
	for (int i = exponent + 1; i > 0; i--) {
	    *p++ = NextDigit(digits);
	}
    }
    if (point) {
	*p++ = '.';
    }
    for (int i = -exponent - 1; i > 0 && precision > 0; i--) {
	*p++ = '0';
	precision--;
    }
    for (; precision > 0; precision--) {
	*p++ = NextDigit(digits);
    }
    return p;
}

/*
 *----------------------------------------------------------------------
 *
 * ExponentialLayout --
 *
 *	Writes one digit, the point if any and the digits of the precision
 *	(trailing zeros dropped under dropZeros), then the exponent letter,
 *	its sign and at least two digits, unless the exponent is 0 and not
 *	asked for.
 *
 * Results:
 *	The end of the text written from p.
 *
 *----------------------------------------------------------------------
 */

static char *
ExponentialLayout(
    char *p,
    Digits *digits,
    int exponent,
    int precision,
    bool point,
    bool dropZeros,
    bool alwaysExponent,
    char letter)
{
    *p++ = NextDigit(digits);
    if (point) {
	*p++ = '.';
    }
    for (; precision > 0; precision--) {
	*p++ = NextDigit(digits);
    }
    if (dropZeros && point) {
	p = DropTrailingZeros(p);
    }
    if (exponent != 0 || alwaysExponent) {
	*p++ = letter;
	if (exponent < 0) {
	    *p++ = '-';
	    exponent = -exponent;
	} else {
	    *p++ = '+';
	}
	if (exponent >= 100) {
	    *p++ = (char) ('0' + exponent / 100);
	    exponent %= 100;
	}
	*p++ = (char) ('0' + exponent / 10);
	*p++ = (char) ('0' + exponent % 10);
    }
    return p;
}

/*
 *----------------------------------------------------------------------
 *
 * ConvertFloat --
 *
 *	Floating rows: rounds half away from zero at the precision, scales
 *	the value, chooses the layout ("g" by the exponent) and writes it
 *	from the start of the conversion buffer; under "0", and not "-",
 *	fill zeros after the sign reach the field width.  Infinities and NaN
 *	become "NaN", without sign or zero fill.  A fixed conversion too
 *	long for the buffer falls back to the exponential layout with the
 *	letter "e".
 *
 *----------------------------------------------------------------------
 */

static void
ConvertFloat(
    Directive *d,
    double value,
    char *buffer)		/* Conversion buffer. */
{
    int precision = d->precision < 0 ? 6 : d->precision;
    int kind = d->kind;
    int exponent;
    bool alternate = (d->flags & FLAG_ALTERNATE) != 0;
    bool alwaysExponent = kind == kind_exponent;
    bool dropZeros = false, point;
    double rounder = 0.5;
    Digits digits;
    char *p;
    int fill;

    if (isnan(value)) {
	d->text = "NaN";
	d->length = 3;
	return;
    }
    if (value < 0) {
	value = -value;
	d->sign = '-';
    } else if (d->flags & FLAG_PLUS) {
	d->sign = '+';
    } else if (d->flags & FLAG_BLANK) {
	d->sign = ' ';
    }

    if (kind == kind_general && precision > 0) {
	precision--;
    }
    for (int i = precision; i > 0 && rounder > 0; i--) {
	rounder *= 0.1;
    }
    if (kind == kind_fixed) {
	value += rounder;
    }
    if (!ScaleFloat(&value, &exponent)) {
	d->sign = 0;
	d->text = "NaN";
	d->length = 3;
	return;
    }
    if (kind != kind_fixed) {
	value += rounder;
	if (value >= 10) {
	    value *= 0.1;
	    exponent++;
	}
    }
    if (kind == kind_general) {
	dropZeros = !alternate;
	if (exponent < -4 || exponent > precision) {
	    kind = kind_exponent;
	} else {
	    kind = kind_fixed;
	    precision -= exponent;
	}
    }

    point = precision > 0 || alternate;
    digits.value = value;
    digits.counter = 0;
    if (kind == kind_fixed && exponent + precision <= FIXED_LAYOUT_LIMIT) {
	p = FixedLayout(buffer, &digits, exponent, precision, point);
	if (dropZeros && point) {
	    p = DropTrailingZeros(p);
	}
    } else {
	p = ExponentialLayout(buffer, &digits, exponent, precision, point,
		dropZeros, alwaysExponent,
		d->info->digits ? d->info->digits[0] : 'e');
    }

    d->text = buffer;
    d->length = (int) (p - buffer);
    fill = d->width - (d->sign != 0) - d->length;
    if ((d->flags & FLAG_ZERO) && !(d->flags & FLAG_LEFT) && fill > 0) {
	d->zeros = fill;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * ConvertString --
 *
 *	"s" and "z": the argument itself, cut to the precision, delivered
 *	in place.  A null pointer shows as "(null)".
 *
 *----------------------------------------------------------------------
 */

static void
ConvertString(
    Directive *d,
    char *string)
{
    if (string == NULL) {
	d->text = "(null)";
	d->length = 6;
    } else {
	if (d->kind == kind_ownedstr) {
	    d->ownedString = string;
	}
	d->text = string;
	d->length = d->precision >= 0
		? (int) strnlen(string, (size_t) d->precision)
		: (int) strlen(string);
	return;
    }
    if (d->precision >= 0 && d->length > d->precision) {
	d->length = d->precision;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * ConvertQuote --
 *
 *	"q": escapes the string for a Tcl word between double quotes, so
 *	that no substitution takes effect and no word or command ends in
 *	it.  The text goes into the conversion buffer when it fits with
 *	its NUL, else into a block from Tcl_Alloc released after delivery.
 *
 *----------------------------------------------------------------------
 */

static void
ConvertQuote(
    Directive *d,
    const char *string,
    char *buffer)		/* Conversion buffer. */
{
    const unsigned char *s;
    int size = 0;
    char *p;

    if (string == NULL) {
	string = "(NULL)";
    }
    for (s = (const unsigned char *) string; *s != '\0'; s++) {
	unsigned char escape = NeedEsc[*s];

	size += escape == 0 ? 1 : escape == 1 ? 4 : 2;
    }

    if (size + 1 <= CONVERSION_BUFFER_SIZE) {
	p = buffer;
    } else {
	p = d->quoteBlock = Tcl_Alloc((unsigned) size + 1);
    }
    d->text = p;
    for (s = (const unsigned char *) string; *s != '\0'; s++) {
	unsigned char escape = NeedEsc[*s];

	if (escape == 0) {
	    *p++ = (char) *s;
	} else if (escape == 1) {
	    *p++ = '\\';
	    *p++ = (char) ('0' + (*s >> 6));
	    *p++ = (char) ('0' + ((*s >> 3) & 7));
	    *p++ = (char) ('0' + (*s & 7));
	} else {
	    *p++ = '\\';
	    *p++ = (char) escape;
	}
    }
    *p = '\0';

    d->length = size;
    if (d->precision >= 0 && d->length > d->precision) {
	d->length = d->precision;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * ConvertCharacter --
 *
 *	"c" and "'": the character once, or as many times as the precision.
 *
 *----------------------------------------------------------------------
 */

static void
ConvertCharacter(
    Directive *d,
    char c,
    char *buffer)		/* Conversion buffer. */
{
    int times = d->precision < 0 ? 1 : d->precision;

    memset(buffer, c, (size_t) times);
    d->text = buffer;
    d->length = times;
}

/*
 *----------------------------------------------------------------------
 *
 * vxprintf --
 *
 *	Formats the arguments as the format says and hands the text to
 *	out, in pieces that are never empty, in output order.
 *
 * Results:
 *	The number of bytes delivered, or -1 when the format ends with a
 *	lone "%" (which is still delivered).
 *
 * Side effects:
 *	"%n" stores the count so far; "z" arguments are released with
 *	Tcl_Free.
 *
 *----------------------------------------------------------------------
 */

int
vxprintf(
    Et_OutputProc *out,
    void *userData,		/* Passed to out, not used here. */
    const char *format,
    va_list ap)
{
    Output output = {out, userData, 0};
    char buffer[CONVERSION_BUFFER_SIZE];
    bool errorMark = false;
    const char *p = format;
    va_list args;

    va_copy(args, ap);
    for (;;) {
	const char *run = p;
	Directive d;

	while (*p != '\0' && *p != '%') {
	    p++;
	}
	if (p > run) {
	    Deliver(&output, run, (int) (p - run));
	}
	if (*p == '\0') {
	    break;
	}
	p++;
	if (*p == '\0') {
	    Deliver(&output, "%", 1);
	    errorMark = true;
	    break;
	}

	p = ParseDirective(p, &d, &args);

	if (d.kind == kind_integer || d.kind == kind_ordinal) {
	    /* The most frequent directives, delivered the short way. */
	    ConvertInteger(&d, TakeInteger(&d, &args), buffer);
	    p++;
	    DeliverField(&output, &d);
	    continue;
	}

	/* The conversion's fields, empty until its kind sets them. */
	d.zeros = 0;
	d.text = NULL;
	d.length = 0;
	d.quoteBlock = NULL;
	d.ownedString = NULL;

	switch (d.kind) {
	case kind_fixed:
	case kind_exponent:
	case kind_general:
	    ConvertFloat(&d, va_arg(args, double), buffer);
	    break;
	case kind_string:
	case kind_ownedstr:
	    ConvertString(&d, va_arg(args, char *));
	    break;
	case kind_tclquote:
	    ConvertQuote(&d, va_arg(args, const char *), buffer);
	    break;
	case kind_char:
	    ConvertCharacter(&d, (char) va_arg(args, int), buffer);
	    break;
	case kind_repeat:
	    if (p[1] == '\0') {
		/* Nothing to repeat: echo the directive's letter and stop. */
		Deliver(&output, "%'", 2);
		p++;
		continue;
	    }
	    p++;
	    ConvertCharacter(&d, *p, buffer);
	    break;
	case kind_percent:
	    d.text = "%";
	    d.length = 1;
	    break;
	case kind_count:
	    /* Delivers nothing. */
	    *va_arg(args, int *) = output.count;
	    p++;
	    continue;
	default:
	    /* A letter not in the table: "%" and the letter, unconverted. */
	    buffer[0] = '%';
	    if (*p == '\0') {
		Deliver(&output, buffer, 1);
		continue;
	    }
	    buffer[1] = *p++;
	    Deliver(&output, buffer, 2);
	    continue;
	}
	p++;
	DeliverConversion(&output, &d);
    }
    va_end(args);
    return errorMark ? -1 : output.count;
}
