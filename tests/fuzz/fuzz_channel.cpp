/*
 * fuzz_channel.cpp --
 *
 *	libFuzzer target of the built-in file channel.  The target sets up
 *	the built-in file set with the start-up's own Et_FileSetInit,
 *	without Tk: the stat, access and open hooks, the name table and the
 *	source replacement, with an empty static table (defined here) to which
 *	built-in files of many sizes are added with Et_NewBuiltinFile.  The
 *	contents are slices of a fixed block of pseudo-random bytes, about
 *	one in eight of them NUL.  Each input names a few such files and
 *	runs a sequence of opens (in every access mode), reads, line reads,
 *	seeks (in every mode, to any offset, the extremes of the offset type
 *	included), tells, end-of-file tests and closes through Tcl's channel
 *	interface, with channel buffers of various sizes, and checks each
 *	outcome against a model of the channel:
 *
 *	- the position starts at 0, at the size in an append mode;
 *	- a read of n bytes gives the next min(n, size - position) bytes of
 *	  the content and advances the position by as many;
 *	- a seek goes to the offset from the start (and from the start for
 *	  an unknown mode), from the position or from the end, clamped to
 *	  0 and the size, never failing;
 *	- end of file holds after a read that asked for more than was left,
 *	  until the next seek or read of nothing;
 *	- every channel is named "etbi_<hex>_<hex>", with one first number
 *	  for the process and consecutive second numbers.
 *
 *	Every channel is closed at the end of the input, so that a channel
 *	record that is not released shows as a leak.
 */

#include "appinit.h"
#include "fileset.h"
#include "fuzz_input.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

/*
 * The trace switch of Et_EvalF, which the start-up unit defines in the
 * program; the source replacement links the front-ends without it.
 */

int Et_EvalTrace = 0;

/*
 * The static part of the file set, generated into each program: empty
 * here, since the files of this target are added at run time.
 */

extern "C" {
EtBuiltinFile Et_FileSet[] = {{NULL, NULL, 0, NULL}};
const int Et_FileSetCount = 0;
EtBuiltinFile *Et_FileHashTable[40];
const int Et_FileHashSize = 40;
const EtBuiltinModule Et_ModuleSet[] = {{NULL, NULL, NULL}};
}

/* The block the files' contents are taken from. */
#define POOL_SIZE 70000
static char pool[POOL_SIZE];

/* Sizes around the channel layer's buffer sizes, and a few large ones. */
static const int bigSizes[] = {
    1023, 1024, 1025, 4095, 4096, 4097, 8191, 8192, 8193, 16384,
    32767, 32768, 65535, 65536, 65537, 69000
};

/* Channel buffer sizes tried. */
static const int bufferSizes[] = {1, 2, 3, 7, 64, 4096, 65536};

static const char *const modes[] = {"r", "w", "a", "r+", "w+", "a+"};

#define MAX_FILES 4
#define MAX_OPEN 4

typedef struct File {
    std::string name;
    const char *data;
    int size;
} File;

typedef struct OpenChannel {
    Tcl_Channel chan;		/* NULL when the slot is free. */
    const File *file;
    long position;		/* The model's position. */
    bool eof;			/* The model's end-of-file flag. */
} OpenChannel;

static Tcl_Interp *interp;
static unsigned long lastCount = 0;	/* Second number of the last name. */
static std::string namePrefix;		/* "etbi_<hex>_" of the process. */

[[noreturn]] static void
Fail(
    const OpenChannel *oc,
    const char *what)
{
    fprintf(stderr, "channel check failed: %s\n", what);
    if (oc != NULL && oc->file != NULL) {
	fprintf(stderr, "  file %s of %d bytes, model position %ld, eof %d\n",
		oc->file->name.c_str(), oc->file->size, oc->position,
		(int) oc->eof);
    }
    abort();
}

/*
 * A file of the input: a slice of the pool, named after its offset and
 * size, added to the set the first time it is named.  The set only
 * grows, so the names are kept few: 4 offsets by some 270 sizes.
 */

static void
DecodeFile(
    FuzzInput *in,
    File *file)
{
    unsigned offset = FuzzBelow(in, 4) * 997;
    unsigned pick = FuzzByte(in);
    int size;
    char name[64];

    if (pick < 240) {
	size = (int) pick;
    } else {
	size = bigSizes[pick - 240];
    }
    if (offset + (unsigned) size > POOL_SIZE) {
	offset = 0;
    }
    snprintf(name, sizeof(name), "fuzz/%u/%d", offset, size);
    file->name = name;
    file->data = pool + offset;
    file->size = size;
    if (FindBuiltinFile(name, NULL) == NULL) {
	Et_NewBuiltinFile(name, pool + offset, size);
    }
}

/*
 * An offset for a seek: small, near the size, or one of the extremes.
 * From the current position the most negative values are left out: Tcl
 * itself subtracts its buffered input from them first.
 */

static long
DecodeOffset(
    FuzzInput *in,
    const OpenChannel *oc,
    int mode)
{
    static const long extremes[] = {
	LONG_MAX, LONG_MAX - 1, LONG_MIN, LONG_MIN + 1, INT_MAX, INT_MIN,
	(long) INT_MAX + 1, (long) INT_MIN - 1, LONG_MAX / 2, LONG_MIN / 2
    };
    long offset;

    switch (FuzzBelow(in, 4)) {
    case 0:
	offset = (long) FuzzBelow(in, 600) - 300;
	break;
    case 1:
	offset = (long) oc->file->size * (FuzzBelow(in, 5) - 2)
		+ (long) FuzzBelow(in, 5) - 2;
	break;
    case 2:
	offset = extremes[FuzzBelow(in, 10)];
	break;
    default:
	offset = (long) FuzzU64(in);
	break;
    }
    if (mode == SEEK_CUR && offset < LONG_MIN / 2) {
	offset = LONG_MIN / 2;
    }
    return offset;
}

/* The model's seek: from the start, the position or the end, clamped. */
static long
ModelSeek(
    const OpenChannel *oc,
    long offset,
    int mode)
{
    long base = mode == SEEK_CUR ? oc->position
	    : mode == SEEK_END ? oc->file->size : 0;

    if (offset < -base) {
	return 0;
    }
    if (offset > oc->file->size - base) {
	return oc->file->size;
    }
    return base + offset;
}

static void
CheckName(
    Tcl_Channel chan)
{
    const char *name = Tcl_GetChannelName(chan);
    unsigned long second;
    char *end;

    if (strncmp(name, namePrefix.c_str(), namePrefix.size()) != 0) {
	Fail(NULL, "a channel name without the process's prefix");
    }
    second = strtoul(name + namePrefix.size(), &end, 16);
    if (*end != '\0' || (lastCount != 0 && second != lastCount + 1)) {
	Fail(NULL, "channel names not numbered consecutively");
    }
    lastCount = second;
}

static void
Open(
    FuzzInput *in,
    OpenChannel *oc,
    const File *file)
{
    const char *mode = modes[FuzzBelow(in, 6)];
    char buffer[16];

    oc->chan = Tcl_OpenFileChannel(interp, file->name.c_str(), mode, 0644);
    if (oc->chan == NULL) {
	Fail(NULL, "a built-in file does not open");
    }
    oc->file = file;
    oc->position = strchr(mode, 'a') != NULL ? file->size : 0;
    oc->eof = false;
    if (!(Tcl_GetChannelMode(oc->chan) & TCL_READABLE)
	    || (Tcl_GetChannelMode(oc->chan) & TCL_WRITABLE)) {
	Fail(oc, "a built-in channel that is not read-only");
    }
    if (namePrefix.empty()) {
	std::string name = Tcl_GetChannelName(oc->chan);

	namePrefix = name.substr(0, name.rfind('_') + 1);
	if (namePrefix.compare(0, 5, "etbi_") != 0) {
	    Fail(oc, "a channel name without etbi_");
	}
    }
    CheckName(oc->chan);
    snprintf(buffer, sizeof(buffer), "%d", bufferSizes[FuzzBelow(in, 7)]);
    if (Tcl_SetChannelOption(interp, oc->chan, "-translation", "binary")
	    != TCL_OK
	    || Tcl_SetChannelOption(interp, oc->chan, "-buffersize", buffer)
	    != TCL_OK) {
	Fail(oc, "channel options refused");
    }
}

static void
Read(
    OpenChannel *oc,
    int wanted)
{
    static char buffer[70000];
    long left = oc->file->size - oc->position;
    long expected = wanted < left ? wanted : left;
    int got = Tcl_Read(oc->chan, buffer, wanted);

    if (got != expected) {
	Fail(oc, "a read gave another number of bytes");
    }
    if (memcmp(buffer, oc->file->data + oc->position, (size_t) got) != 0) {
	Fail(oc, "a read gave other bytes");
    }
    oc->position += got;
    if (wanted > left) {
	oc->eof = true;
    } else if (wanted == 0) {
	oc->eof = false;	/* Tcl's rule for a read of nothing */
    }
}

static void
ReadAll(
    OpenChannel *oc)
{
    Tcl_Obj *obj = Tcl_NewObj();
    long left = oc->file->size - oc->position;
    int got, length;
    unsigned char *bytes;

    Tcl_IncrRefCount(obj);
    got = Tcl_ReadChars(oc->chan, obj, -1, 0);
    bytes = Tcl_GetByteArrayFromObj(obj, &length);
    if (got != left || length != left
	    || memcmp(bytes, oc->file->data + oc->position, (size_t) left) != 0) {
	Fail(oc, "reading to the end gave other bytes");
    }
    Tcl_DecrRefCount(obj);
    oc->position = oc->file->size;
    oc->eof = true;
}

/*
 * A line read: the bytes up to the next newline, which is consumed; at
 * the end of the file without a newline, what is left (-1 when nothing
 * is), and end of file.
 */

static void
Gets(
    OpenChannel *oc)
{
    const char *start = oc->file->data + oc->position;
    long left = oc->file->size - oc->position;
    const char *newline = (const char *) memchr(start, '\n', (size_t) left);
    long expected;
    Tcl_Obj *line = Tcl_NewObj();
    unsigned char *bytes;
    int got, length;

    Tcl_IncrRefCount(line);
    got = Tcl_GetsObj(oc->chan, line);
    bytes = Tcl_GetByteArrayFromObj(line, &length);
    if (newline != NULL) {
	expected = newline - start;
    } else {
	expected = left > 0 ? left : -1;
    }
    if (got != expected || (got > 0 && (length != got
	    || memcmp(bytes, start, (size_t) got) != 0))) {
	Fail(oc, "a line read gave another line");
    }
    Tcl_DecrRefCount(line);
    if (newline != NULL) {
	oc->position += expected + 1;
    } else {
	oc->position = oc->file->size;
	oc->eof = true;
    }
}

extern "C" int
LLVMFuzzerInitialize(
    int *argc,
    char ***argv)
{
    uint32_t state = 2463534242u;

    (void) argc;
    for (int i = 0; i < POOL_SIZE; i++) {
	state ^= state << 13;
	state ^= state >> 17;
	state ^= state << 5;
	pool[i] = (state & 7) == 0 ? '\0' : (char) (state >> 8);
    }

    Tcl_FindExecutable((*argv)[0]);
    interp = Tcl_CreateInterp();
    if (Et_FileSetInit(interp) != TCL_OK) {
	fprintf(stderr, "%s\n", Tcl_GetStringResult(interp));
	abort();
    }
    return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(
    const uint8_t *data,
    size_t size)
{
    FuzzInput in = {data, size, 0};
    File files[MAX_FILES];
    OpenChannel open[MAX_OPEN] = {};
    int fileCount = 1 + (int) FuzzBelow(&in, MAX_FILES);

    for (int i = 0; i < fileCount; i++) {
	DecodeFile(&in, &files[i]);
    }
    for (int steps = 0; steps < 64 && !FuzzDone(&in); steps++) {
	unsigned op = FuzzByte(&in);
	OpenChannel *oc = &open[(op >> 3) % MAX_OPEN];

	if (oc->chan == NULL) {
	    const File *file = &files[FuzzBelow(&in, (unsigned) fileCount)];

	    Open(&in, oc, file);
	    continue;
	}
	switch (op % 8) {
	case 0:
	case 1: {
	    unsigned pick = FuzzByte(&in);
	    int wanted = pick < 200 ? (int) pick
		    : bigSizes[pick % 16] + (int) (pick % 3) - 1;

	    Read(oc, wanted);
	    break;
	}
	case 2: {
	    int mode = (int) FuzzBelow(&in, 4);	/* 3: an unknown mode */
	    long offset = DecodeOffset(&in, oc, mode);
	    long expected = ModelSeek(oc, offset, mode == 3 ? SEEK_SET : mode);
	    Tcl_WideInt got = Tcl_Seek(oc->chan, offset, mode);

	    if (got != expected) {
		Fail(oc, "a seek went elsewhere");
	    }
	    oc->position = expected;
	    oc->eof = false;
	    break;
	}
	case 3:
	    if (Tcl_Tell(oc->chan) != oc->position) {
		Fail(oc, "tell differs from the position");
	    }
	    break;
	case 4:
	    if (Tcl_Eof(oc->chan) != (int) oc->eof) {
		Fail(oc, "end of file differs");
	    }
	    break;
	case 5:
	    ReadAll(oc);
	    break;
	case 6:
	    Gets(oc);
	    break;
	default:
	    if (Tcl_Close(interp, oc->chan) != TCL_OK) {
		Fail(oc, "a close failed");
	    }
	    oc->chan = NULL;
	    break;
	}
    }
    for (OpenChannel &oc : open) {
	if (oc.chan != NULL) {
	    Tcl_Close(interp, oc.chan);
	}
    }
    Tcl_ResetResult(interp);
    return 0;
}
