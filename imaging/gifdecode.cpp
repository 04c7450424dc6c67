/*
 * gifdecode.cpp --
 *
 *	The unit gifdecode: the first image of a GIF stream, decoded with
 *	giflib into a block of RGB or RGBA pixels, or refused with the
 *	reason.  The maps code sea-ice concentration in their colours, so a
 *	stream is taken only when it gives every pixel of its image: data
 *	that ends early, an invalid LZW code, an end code before the last
 *	pixel, an LZW code size outside 2 to 8 and a pixel index that no
 *	colour table entry (nor the transparent colour) covers are all
 *	refused, as are screens and images beyond GIF_MAX_SIDE either way,
 *	checked before any pixel memory is taken.
 *
 *	What is not needed to read the image is tolerated as Tk's own GIF
 *	reader tolerates it: bytes between blocks that start no block are
 *	skipped, nothing after the image is read (so a missing trailer does
 *	not matter), and a stream whose data ends right where the image's
 *	closing empty sub-block should be is taken as closed there.  The
 *	colours are those Tk's reader gives: the image's local colour table
 *	or else the global one, and, when a graphic control extension before
 *	the image names a transparent index, RGBA pixels with that index
 *	black and fully transparent.
 *
 *	The bytes come through a read procedure, buffered here, so that a
 *	file of any length is read in pieces and only as far as the image.
 */

#include "gifdecode.h"

#include <gif_lib.h>
#include <string.h>
#include <tcl.h>

/* Size of the read buffer. */
#define INPUT_BUFFER_SIZE 65536

/* Graphic control extension: flags byte and its transparency bit. */
#define GCE_FLAGS 1
#define GCE_TRANSPARENT_FLAG 0x01
#define GCE_TRANSPARENT_INDEX 4

/* The range of LZW minimum code sizes that GIF allows. */
#define MIN_CODE_SIZE 2
#define MAX_CODE_SIZE 8

/*
 * The buffered source that giflib reads through gif_input.
 */

typedef struct GifInput {
    GifReadProc *read;		/* The source. */
    void *clientData;		/* Its argument. */
    int next, end;		/* The unread bytes: buffer[next..end). */
    int ended;			/* The source has no more bytes. */
    int failed;			/* The source reported an error. */
    int ranOut;			/* A read asked for bytes past the end. */
    int terminated;		/* The empty sub-block past the end has
				 * been handed out. */
    int lastByte;		/* The last byte handed to giflib, or -1. */
    unsigned char buffer[INPUT_BUFFER_SIZE];
} GifInput;

/* The status texts, in the order of GifStatus. */
static const char *const statusTexts[] = {
    "decoded",
    "not a GIF file",
    "image larger than the largest size taken",
    "image without pixels",
    "no image in GIF data",
    "truncated GIF data",
    "damaged GIF data",
    "read error",
    "not enough memory for the image",
};

/*
 * fill_input --
 *
 *	Reads more bytes from the source behind those still unread.
 *	Returns 1 when some were added, 0 at the end or on an error.
 */

static int
fill_input(
    GifInput *in)
{
    if (in->ended || in->failed) {
	return 0;
    }
    if (in->next == in->end) {
	in->next = in->end = 0;
    } else if (in->end == INPUT_BUFFER_SIZE) {
	memmove(in->buffer, in->buffer + in->next, in->end - in->next);
	in->end -= in->next;
	in->next = 0;
    }
    int count = in->read(in->clientData, in->buffer + in->end,
	    INPUT_BUFFER_SIZE - in->end);
    if (count < 0) {
	in->failed = 1;
	return 0;
    }
    if (count == 0) {
	in->ended = 1;
	return 0;
    }
    in->end += count;
    return 1;
}

/*
 * gif_input --
 *
 *	giflib's input procedure.  Past the end of the data a single read of
 *	one byte, which is how giflib reads a sub-block's length, gets a
 *	zero once: an image whose last pixels came in the last bytes is
 *	closed by it, while one that still needs data fails on it as on any
 *	early end.  Any read short of its count marks the input as run out.
 */

static int
gif_input(
    GifFileType *gif,
    GifByteType *out,
    int count)
{
    GifInput *in = (GifInput *) gif->UserData;
    int done = 0;

    while (done < count) {
	if (in->next == in->end && !fill_input(in)) {
	    break;
	}
	int piece = in->end - in->next;
	if (piece > count - done) {
	    piece = count - done;
	}
	memcpy(out + done, in->buffer + in->next, piece);
	in->next += piece;
	done += piece;
    }
    if (done < count) {
	in->ranOut = 1;
	if (done == 0 && count == 1 && !in->terminated && !in->failed) {
	    out[0] = 0;
	    in->terminated = 1;
	    done = 1;
	}
    }
    if (done > 0) {
	in->lastByte = out[done - 1];
    }
    return done;
}

/*
 * has_signature --
 *
 *	Returns 1 when the data starts with "GIF87a" or "GIF89a", the two
 *	signatures Tk recognises, reading as much of the source as needed.
 */

static int
has_signature(
    GifInput *in)
{
    while (in->end - in->next < 6 && fill_input(in)) {
	/* Read on: a source may deliver the signature in pieces. */
    }
    if (in->end - in->next < 6) {
	return 0;
    }
    const char *start = (const char *) in->buffer + in->next;
    return memcmp(start, GIF87_STAMP, 6) == 0
	    || memcmp(start, GIF89_STAMP, 6) == 0;
}

/*
 * failure --
 *
 *	The status of a decode that giflib has given up: a read error of the
 *	source, data that ended too early, or else damaged data.
 */

static GifStatus
failure(
    GifFileType *gif,
    GifInput *in)
{
    if (gif != NULL && gif->Error == D_GIF_ERR_NOT_ENOUGH_MEM) {
	return GIF_NO_MEMORY;
    }
    if (in->failed) {
	return GIF_READ_FAILED;
    }
    return in->ranOut ? GIF_TRUNCATED : GIF_DAMAGED;
}

/*
 * check_size --
 *
 *	Returns GIF_DECODED for a size that has pixels and fits, otherwise
 *	the refusal, with the size kept in the picture.
 */

static GifStatus
check_size(
    GifPicture *picture,
    int width,
    int height)
{
    GifStatus status = GIF_DECODED;
    if (width <= 0 || height <= 0) {
	status = GIF_EMPTY;
    } else if (width > GIF_MAX_SIDE || height > GIF_MAX_SIDE) {
	status = GIF_TOO_LARGE;
    }
    if (status != GIF_DECODED) {
	picture->refusedWidth = width;
	picture->refusedHeight = height;
    }
    return status;
}

/*
 * skip_extension --
 *
 *	Reads one extension block; a graphic control extension that names a
 *	transparent index sets *transparent to it, and a plain text
 *	extension, which starts a new scope, clears it, as in Tk's reader.
 *	Returns GIF_ERROR when giflib fails.
 */

static int
skip_extension(
    GifFileType *gif,
    int *transparent)
{
    int code;
    GifByteType *block;

    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
	return GIF_ERROR;
    }
    if (code == GRAPHICS_EXT_FUNC_CODE && block != NULL
	    && block[0] >= GCE_TRANSPARENT_INDEX
	    && (block[GCE_FLAGS] & GCE_TRANSPARENT_FLAG)) {
	*transparent = block[GCE_TRANSPARENT_INDEX];
    } else if (code == PLAINTEXT_EXT_FUNC_CODE) {
	*transparent = -1;
    }
    while (block != NULL) {
	if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
	    return GIF_ERROR;
	}
    }
    return GIF_OK;
}

/*
 * colour_row --
 *
 *	Turns one row of colour indices into pixels.  Returns 0 when an
 *	index has no colour: beyond the colour table and not transparent.
 */

static int
colour_row(
    const GifPixelType *line,
    int width,
    const ColorMapObject *colours,
    int transparent,
    unsigned char *out)
{
    int count = colours != NULL ? colours->ColorCount : 0;

    for (int x = 0; x < width; x++) {
	int index = line[x];
	if (index == transparent) {
	    memset(out, 0, 4);
	    out += 4;
	    continue;
	}
	if (index >= count) {
	    return 0;
	}
	const GifColorType *colour = &colours->Colors[index];
	*out++ = colour->Red;
	*out++ = colour->Green;
	*out++ = colour->Blue;
	if (transparent >= 0) {
	    *out++ = 255;
	}
    }
    return 1;
}

/*
 * decode_image --
 *
 *	Decodes the image whose descriptor giflib has just read, rows in
 *	the stream's order (the four passes of an interlaced image), into
 *	the picture.  The LZW code size is the last byte giflib read for
 *	the descriptor.
 */

static GifStatus
decode_image(
    GifFileType *gif,
    GifInput *in,
    int transparent,
    GifPicture *picture)
{
    static const int passStart[] = {0, 4, 2, 1};
    static const int passStep[] = {8, 8, 4, 2};
    const GifImageDesc *desc = &gif->Image;
    GifStatus status = check_size(picture, desc->Width, desc->Height);

    if (status != GIF_DECODED) {
	return status;
    }
    if (in->lastByte < MIN_CODE_SIZE || in->lastByte > MAX_CODE_SIZE) {
	return in->ranOut ? GIF_TRUNCATED : GIF_DAMAGED;
    }
    picture->left = desc->Left;
    picture->top = desc->Top;
    picture->width = desc->Width;
    picture->height = desc->Height;
    picture->pixelSize = transparent >= 0 ? 4 : 3;

    const ColorMapObject *colours =
	    desc->ColorMap != NULL ? desc->ColorMap : gif->SColorMap;
    int pitch = picture->width * picture->pixelSize;
    unsigned char *pixels = (unsigned char *)
	    Tcl_AttemptAlloc((unsigned) pitch * picture->height);
    GifPixelType *line = (GifPixelType *) Tcl_AttemptAlloc(picture->width);
    int passes = desc->Interlace ? 4 : 1;

    if (pixels == NULL || line == NULL) {
	status = GIF_NO_MEMORY;
    }
    for (int pass = 0; pass < passes && status == GIF_DECODED; pass++) {
	int y = desc->Interlace ? passStart[pass] : 0;
	int step = desc->Interlace ? passStep[pass] : 1;
	for (; y < picture->height && status == GIF_DECODED; y += step) {
	    if (DGifGetLine(gif, line, picture->width) == GIF_ERROR) {
		status = failure(gif, in);
	    } else if (!colour_row(line, picture->width, colours,
		    transparent, pixels + (size_t) y * pitch)) {
		status = GIF_DAMAGED;
	    }
	}
    }
    if (line != NULL) {
	Tcl_Free((char *) line);
    }
    if (status == GIF_DECODED) {
	picture->pixels = pixels;
    } else if (pixels != NULL) {
	Tcl_Free((char *) pixels);
    }
    return status;
}

/*
 * read_first_image --
 *
 *	Walks the blocks after the screen descriptor up to the first image
 *	and decodes it.  A byte that starts no block is skipped.
 */

static GifStatus
read_first_image(
    GifFileType *gif,
    GifInput *in,
    GifPicture *picture)
{
    int transparent = -1;

    for (;;) {
	GifRecordType type;
	if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
	    if (gif->Error == D_GIF_ERR_WRONG_RECORD) {
		continue;
	    }
	    return failure(gif, in);
	}
	switch (type) {
	case IMAGE_DESC_RECORD_TYPE:
	    if (DGifGetImageDesc(gif) == GIF_ERROR) {
		return failure(gif, in);
	    }
	    return decode_image(gif, in, transparent, picture);
	case EXTENSION_RECORD_TYPE:
	    if (skip_extension(gif, &transparent) == GIF_ERROR) {
		return failure(gif, in);
	    }
	    break;
	case TERMINATE_RECORD_TYPE:
	    return GIF_NO_IMAGE;
	default:
	    break;
	}
    }
}

/*
 * gif_decode --
 *
 *	Decodes the first image of the stream; see gifdecode.h.
 */

extern "C" GifStatus
gif_decode(
    GifReadProc *read,
    void *clientData,
    GifPicture *picture)
{
    memset(picture, 0, sizeof(*picture));
    GifInput *in = (GifInput *) Tcl_AttemptAlloc(sizeof(GifInput));
    if (in == NULL) {
	return GIF_NO_MEMORY;
    }
    memset(in, 0, sizeof(*in) - sizeof(in->buffer));
    in->read = read;
    in->clientData = clientData;
    in->lastByte = -1;

    GifStatus status;
    GifFileType *gif = NULL;
    if (!has_signature(in)) {
	status = in->failed ? GIF_READ_FAILED : GIF_NOT_GIF;
    } else {
	int error = 0;
	gif = DGifOpen(in, gif_input, &error);
	if (gif == NULL) {
	    status = error == D_GIF_ERR_NOT_ENOUGH_MEM ? GIF_NO_MEMORY
		    : failure(NULL, in);
	} else {
	    picture->screenWidth = gif->SWidth;
	    picture->screenHeight = gif->SHeight;
	    status = check_size(picture, gif->SWidth, gif->SHeight);
	    if (status == GIF_DECODED) {
		status = read_first_image(gif, in, picture);
	    }
	    DGifCloseFile(gif, &error);
	}
    }
    Tcl_Free((char *) in);
    return status;
}

/*
 * gif_free_picture --
 *
 *	Releases the pixels of a picture.
 */

extern "C" void
gif_free_picture(
    GifPicture *picture)
{
    if (picture->pixels != NULL) {
	Tcl_Free((char *) picture->pixels);
	picture->pixels = NULL;
    }
}

extern "C" const char *
gif_status_text(
    GifStatus status)
{
    if ((unsigned) status >= sizeof(statusTexts) / sizeof(statusTexts[0])) {
	return "unknown GIF status";
    }
    return statusTexts[status];
}

/*
 * The source of gif_decode_bytes: bytes in memory.
 */

typedef struct MemorySource {
    const unsigned char *bytes;
    int length;
    int position;
} MemorySource;

static int
read_memory(
    void *clientData,
    unsigned char *buffer,
    int count)
{
    MemorySource *source = (MemorySource *) clientData;
    int left = source->length - source->position;
    if (count > left) {
	count = left;
    }
    if (count > 0) {
	memcpy(buffer, source->bytes + source->position, count);
    }
    source->position += count;
    return count;
}

extern "C" GifStatus
gif_decode_bytes(
    const unsigned char *bytes,
    int length,
    GifPicture *picture)
{
    MemorySource source = {bytes, length, 0};
    return gif_decode(read_memory, &source, picture);
}
