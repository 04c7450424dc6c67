/*
 * fuzz_format.cpp --
 *
 *	libFuzzer target of the format engine and its front-ends.  Each
 *	input is decoded into a format, directive by directive (flags,
 *	width, precision, size letter and conversion letter, "*" values
 *	included), together with one typed value for each directive that
 *	takes one: ints of any value, doubles of any bit pattern, strings of
 *	any non-NUL bytes or null, pointers for "%n" and "%p".  The format
 *	and its values then go through vxprintf with a recording callback,
 *	mprintf, Et_DStringAppendF and Et_AppendObjF, and the engine's own
 *	invariants are checked:
 *
 *	- every piece handed to the callback holds at least one byte;
 *	- the result is the number of bytes delivered, or -1 exactly when
 *	  the format ends with a lone "%";
 *	- mprintf gives the concatenation of the pieces (up to its first
 *	  NUL byte, where a C string ends); the dynamic string and the
 *	  object front-ends give it byte for byte;
 *	- "%n" stores counts that never decrease and never exceed the
 *	  total, the same in every front-end;
 *	- "%q" of every string value, put between double quotes in a "set"
 *	  command, evaluates back to the string itself when it is 7-bit,
 *	  and otherwise to the characters whose codes are its bytes.
 *
 *	A failed check aborts, which libFuzzer reports with the input.
 */

#include "appinit.h"
#include "fuzz_input.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

/*
 * The trace switch of Et_EvalF, which the start-up unit defines in the
 * program; this target links the front-ends without it.
 */

int Et_EvalTrace = 0;

/*
 * Values of one format: at most this many, "*" values included.  Every
 * sequence of C types up to this length gets its own call (see Expand),
 * so the bound is kept small for the sake of the compile time.
 */
#define MAX_VALUES 5

/* Longest string value. */
#define MAX_STRING 3000

enum ValueType {
    VALUE_INT,			/* int: integer rows, "c", "*" */
    VALUE_DOUBLE,		/* double: floating rows */
    VALUE_STRING,		/* char *: "s", "q", "p" (as a pointer),
				 * and "z" when owned is set */
    VALUE_COUNT			/* int *: "n" */
};

typedef struct Value {
    ValueType type;
    int integer;		/* VALUE_INT */
    double real;		/* VALUE_DOUBLE */
    bool owned;			/* VALUE_STRING: a "z" string, from
				 * Tcl_Alloc */
    bool isNull;		/* VALUE_STRING: a null pointer */
    std::string text;		/* VALUE_STRING */
    uintptr_t address;		/* VALUE_STRING used by "%p": the pointer's
				 * value, never dereferenced; 0 otherwise */
} Value;

typedef struct Case {
    std::string format;
    bool loneMark;		/* The format ends with a lone "%". */
    std::vector<Value> values;
} Case;

/*
 * What one front-end call needs for its values: fresh "z" blocks (the
 * engine releases them) and the ints that "%n" writes.
 */

typedef struct Pass {
    std::vector<char *> owned;	/* By value index; NULL where unused. */
    int counts[MAX_VALUES];	/* By value index. */
} Pass;

static Tcl_Interp *interp;

/*
 *----------------------------------------------------------------------
 *
 * Fail --
 *
 *	Reports a broken invariant and aborts, so that libFuzzer keeps the
 *	input.
 *
 *----------------------------------------------------------------------
 */

[[noreturn]] static void
Fail(
    const Case &c,
    const char *what)
{
    fprintf(stderr, "format invariant broken: %s\n  format: ", what);
    for (unsigned char ch : c.format) {
	fprintf(stderr, ch >= 32 && ch < 127 ? "%c" : "\\x%02x", ch);
    }
    fprintf(stderr, "\n");
    abort();
}

/*
 *----------------------------------------------------------------------
 *
 * DecodeCase --
 *
 *	Builds a format and its values from the input.  Literal runs hold
 *	any byte but NUL and "%"; a directive gets any mix of the six flags,
 *	a width and a precision (none, digits beyond the caps, or "*"), an
 *	optional "l" and a letter of the table or one outside it.  When the
 *	values are used up, letters that take one become "%".  The format
 *	may end inside a directive or with a lone "%".
 *
 *----------------------------------------------------------------------
 */

static void
DecodeCase(
    FuzzInput *in,
    Case *c)
{
    static const char letters[] = "dsqzcouxXrfeEgGin%bp'hyLk";
    static const char flagChars[] = "-+ #0=";
    int directives = 0;

    c->loneMark = false;
    while (!FuzzDone(in) && directives < 64) {
	unsigned choice = FuzzByte(in);
	size_t start;

	if (choice == 255) {
	    c->format.push_back('%');
	    c->loneMark = true;
	    return;
	}
	if (choice % 4 == 0) {
	    unsigned length = 1 + FuzzBelow(in, 12);

	    for (unsigned i = 0; i < length; i++) {
		uint8_t b = FuzzByte(in);

		c->format.push_back((char) (b == 0 || b == '%' ? 'a' + i : b));
	    }
	    continue;
	}
	directives++;
	start = c->format.size();
	c->format.push_back('%');

	unsigned flags = FuzzByte(in);
	for (int i = 0; i < 6; i++) {
	    if (flags & (1u << i)) {
		c->format.push_back(flagChars[i]);
	    }
	}
	if (flags & 0x40) {
	    c->format.push_back(flagChars[FuzzBelow(in, 6)]);	/* a repeat */
	}

	unsigned width = FuzzBelow(in, 4);
	if (width == 1) {
	    c->format += std::to_string(FuzzBelow(in, 1200));
	} else if (width == 2 && c->values.size() < MAX_VALUES) {
	    Value v = {VALUE_INT, (int) FuzzU32(in), 0.0, false, false, "", 0};

	    v.integer %= 1100;
	    c->format.push_back('*');
	    c->values.push_back(v);
	}

	unsigned precision = FuzzBelow(in, 4);
	if (precision == 1) {
	    c->format.push_back('.');
	} else if (precision == 2) {
	    c->format += "." + std::to_string(FuzzBelow(in, 1100));
	} else if (precision == 3 && c->values.size() < MAX_VALUES) {
	    Value v = {VALUE_INT, (int) FuzzU32(in), 0.0, false, false, "", 0};

	    if (!(flags & 0x80)) {
		v.integer %= 1100;
	    }
	    c->format += ".*";
	    c->values.push_back(v);
	}
	if (FuzzBelow(in, 8) == 0) {
	    c->format.push_back('l');
	}

	/*
	 * The end of the format inside the directive; right after its "%"
	 * that is a lone "%".
	 */
	if (FuzzDone(in)) {
	    c->loneMark = c->format.size() == start + 1;
	    return;
	}

	char letter = letters[FuzzBelow(in, sizeof(letters) - 1)];
	Value v = {VALUE_INT, 0, 0.0, false, false, "", 0};

	switch (letter) {
	case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
	case 'r': case 'b': case 'c':
	    v.type = VALUE_INT;
	    v.integer = (int) FuzzU32(in);
	    break;
	case 'f': case 'e': case 'E': case 'g': case 'G':
	    v.type = VALUE_DOUBLE;
	    v.real = FuzzDouble(in);
	    break;
	case 's': case 'q': case 'z':
	    v.type = VALUE_STRING;
	    v.owned = letter == 'z';
	    v.isNull = FuzzBelow(in, 16) == 0;
	    if (!v.isNull) {
		v.text = FuzzString(in, MAX_STRING);
	    }
	    break;
	case 'p':
	    v.type = VALUE_STRING;
	    v.address = (uintptr_t) FuzzU64(in);
	    break;
	case 'n':
	    v.type = VALUE_COUNT;
	    break;
	default:
	    break;		/* "%", "'" and letters outside the table */
	}
	bool takesValue = strchr("dioux" "Xrbcfe" "EgGsqzpn", letter) != NULL;

	if (takesValue && c->values.size() >= MAX_VALUES) {
	    letter = '%';
	    takesValue = false;
	}
	c->format.push_back(letter);
	if (letter == '\'') {
	    uint8_t repeated = FuzzByte(in);

	    if (repeated == 0) {	/* the format ends after "'" */
		return;
	    }
	    c->format.push_back((char) repeated);
	}
	if (takesValue) {
	    c->values.push_back(v);
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Recorder --
 *
 *	The output callback of the direct vxprintf call: keeps the pieces
 *	and checks that none is empty.
 *
 *----------------------------------------------------------------------
 */

typedef struct Recorder {
    const Case *c;
    std::string text;		/* The pieces, concatenated. */
    std::string last;		/* The last piece. */
} Recorder;

extern "C" void
RecordPiece(
    void *userData,
    const char *bytes,
    int count)
{
    Recorder *r = (Recorder *) userData;

    if (count <= 0 || bytes == NULL) {
	Fail(*r->c, "empty piece");
    }
    r->text.append(bytes, (size_t) count);
    r->last.assign(bytes, (size_t) count);
}

static int
RecordAll(
    Recorder *r,
    const char *format,
    ...)
{
    va_list ap;
    int result;

    va_start(ap, format);
    result = vxprintf(RecordPiece, r, format, ap);
    va_end(ap);
    return result;
}

/*
 * The outputs of the front-ends for one case.
 */

typedef struct Outputs {
    Recorder recorder;
    int result;			/* vxprintf's result. */
    std::string mprintfText;
    std::string dstringText;
    std::string objText;
    int objResult;		/* Et_AppendObjF's result. */
} Outputs;

/*
 *----------------------------------------------------------------------
 *
 * CallFrontEnd --
 *
 *	Calls one front-end with the case's format and the values a...,
 *	already converted to their C types.
 *
 *----------------------------------------------------------------------
 */

template <typename... A>
static void
CallFrontEnd(
    const Case &c,
    int which,			/* 0 vxprintf, 1 mprintf, 2 dstring, 3 obj */
    Outputs *out,
    A... a)
{
    const char *format = c.format.c_str();

    switch (which) {
    case 0:
	out->recorder.c = &c;
	out->result = RecordAll(&out->recorder, format, a...);
	break;
    case 1: {
	char *text = mprintf(format, a...);

	if (text == NULL) {
	    Fail(c, "mprintf gave no string");
	}
	out->mprintfText = text;
	Tcl_Free(text);
	break;
    }
    case 2: {
	Tcl_DString ds;
	char *value;

	Tcl_DStringInit(&ds);
	value = Et_DStringAppendF(&ds, format, a...);
	if (value != Tcl_DStringValue(&ds)) {
	    Fail(c, "Et_DStringAppendF returned another pointer");
	}
	out->dstringText.assign(Tcl_DStringValue(&ds),
		(size_t) Tcl_DStringLength(&ds));
	Tcl_DStringFree(&ds);
	break;
    }
    default: {
	Tcl_Obj *obj = Tcl_NewObj();
	int length;
	const char *bytes;

	Tcl_IncrRefCount(obj);
	out->objResult = Et_AppendObjF(obj, format, a...);
	bytes = Tcl_GetStringFromObj(obj, &length);
	out->objText.assign(bytes, (size_t) length);
	Tcl_DecrRefCount(obj);
	break;
    }
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Expand --
 *
 *	Turns the case's values, from index i on, into C arguments after
 *	the ones already in a..., and makes the call.  The recursion is
 *	bounded by MAX_VALUES, so the argument lists of every type sequence
 *	up to that length are instantiated.
 *
 *----------------------------------------------------------------------
 */

template <typename... A>
static void
Expand(
    const Case &c,
    size_t i,
    int which,
    Pass *pass,
    Outputs *out,
    A... a)
{
    if (i == c.values.size()) {
	CallFrontEnd(c, which, out, a...);
	return;
    }
    if constexpr (sizeof...(A) < MAX_VALUES) {
	const Value &v = c.values[i];

	switch (v.type) {
	case VALUE_INT:
	    Expand(c, i + 1, which, pass, out, a..., v.integer);
	    break;
	case VALUE_DOUBLE:
	    Expand(c, i + 1, which, pass, out, a..., v.real);
	    break;
	case VALUE_STRING: {
	    char *s = v.owned ? pass->owned[i]
		    : v.address ? (char *) v.address
		    : v.isNull ? NULL : (char *) v.text.c_str();

	    Expand(c, i + 1, which, pass, out, a..., s);
	    break;
	}
	case VALUE_COUNT:
	    Expand(c, i + 1, which, pass, out, a..., &pass->counts[i]);
	    break;
	}
    }
}

/*
 * Fresh values for one front-end call: "z" blocks from Tcl_Alloc, "%n"
 * targets set to a mark that a store overwrites.
 */

static void
PreparePass(
    const Case &c,
    Pass *pass)
{
    pass->owned.assign(c.values.size(), NULL);
    for (size_t i = 0; i < c.values.size(); i++) {
	pass->counts[i] = -7;
	if (c.values[i].owned && !c.values[i].isNull) {
	    const std::string &text = c.values[i].text;

	    pass->owned[i] = Tcl_Alloc((unsigned) text.size() + 1);
	    memcpy(pass->owned[i], text.c_str(), text.size() + 1);
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CheckQuote --
 *
 *	"%q" of a string, between double quotes in a set command, must
 *	evaluate to the string (7-bit) or to the characters of its byte
 *	values (each byte above 127 is one character of that code, two
 *	bytes of UTF-8).
 *
 *----------------------------------------------------------------------
 */

static void
CheckQuote(
    const Case &c,
    const std::string &text)
{
    std::string expected;
    char *command;

    for (unsigned char b : text) {
	if (b < 0x80) {
	    expected.push_back((char) b);
	} else {
	    expected.push_back((char) (0xc0 | (b >> 6)));
	    expected.push_back((char) (0x80 | (b & 0x3f)));
	}
    }
    command = mprintf("set x \"%q\"", text.c_str());
    if (Tcl_Eval(interp, command) != TCL_OK) {
	Fail(c, "a %q text does not evaluate");
    }
    Tcl_Free(command);
    if (expected != Tcl_GetStringResult(interp)) {
	Fail(c, "a %q text evaluates to another string");
    }
}

extern "C" int
LLVMFuzzerInitialize(
    int *argc,
    char ***argv)
{
    Tcl_FindExecutable((*argv)[0]);
    interp = Tcl_CreateInterp();
    (void) argc;
    return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(
    const uint8_t *data,
    size_t size)
{
    FuzzInput in = {data, size, 0};
    Case c;
    Outputs out;
    Pass passes[4];

    DecodeCase(&in, &c);
    for (int which = 0; which < 4; which++) {
	PreparePass(c, &passes[which]);
	Expand(c, 0, which, &passes[which], &out);
    }

    const std::string &text = out.recorder.text;
    int total = (int) text.size();

    if (out.result != (c.loneMark ? -1 : total)) {
	Fail(c, "result is not the count of bytes delivered");
    }
    if (c.loneMark && out.recorder.last != "%") {
	Fail(c, "a lone % at the end is not delivered last");
    }
    if (out.objResult != out.result) {
	Fail(c, "Et_AppendObjF's count differs from vxprintf's");
    }
    if (out.mprintfText != std::string(text.c_str())) {
	Fail(c, "mprintf differs from the pieces");
    }
    if (out.dstringText != text) {
	Fail(c, "Et_DStringAppendF differs from the pieces");
    }
    if (out.objText != text) {
	Fail(c, "Et_AppendObjF differs from the pieces");
    }

    int previous = 0;
    for (size_t i = 0; i < c.values.size(); i++) {
	if (c.values[i].type != VALUE_COUNT) {
	    continue;
	}
	int stored = passes[0].counts[i];

	if (stored < previous || stored > total) {
	    Fail(c, "%n stored a count outside the output");
	}
	for (int which = 1; which < 4; which++) {
	    if (passes[which].counts[i] != stored) {
		Fail(c, "%n stored another count in another front-end");
	    }
	}
	previous = stored;
    }

    for (const Value &v : c.values) {
	if (v.type == VALUE_STRING && !v.isNull && v.address == 0) {
	    CheckQuote(c, v.text);
	}
    }
    return 0;
}
