/*
 * fuzz_gif.cpp --
 *
 *	libFuzzer target of the GIF decoder gifdecode.  Each input is a GIF
 *	stream, decoded twice: from memory in one piece, and through a read
 *	procedure that hands it out in pieces of 1 to 8 bytes (the sizes
 *	taken from the input's own bytes).  Besides the sanitizers' checks,
 *	which see every pixel byte read here:
 *
 *	- both decodes give the same status, and when decoded the same
 *	  picture, pixel for pixel;
 *	- a decoded picture has pixels, a screen and an image of 1 to
 *	  GIF_MAX_SIDE pixels either way, 3 or 4 bytes a pixel, and with 4
 *	  an alpha of 0 (then black) or 255;
 *	- a refused size is kept for the message and lies outside 1 to
 *	  GIF_MAX_SIDE.
 *
 *	A failed check aborts, which libFuzzer reports with the input.
 */

#include "gifdecode.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

[[noreturn]] static void
Fail(
    const char *what)
{
    fprintf(stderr, "GIF decoder check failed: %s\n", what);
    abort();
}

/* The source handing out the input in small pieces. */
typedef struct PieceSource {
    const uint8_t *data;
    size_t size;
    size_t position;
} PieceSource;

extern "C" int
ReadPieces(
    void *clientData,
    unsigned char *buffer,
    int count)
{
    PieceSource *source = (PieceSource *) clientData;
    size_t left = source->size - source->position;
    if (left == 0) {
	return 0;
    }
    size_t piece = 1 + source->data[source->position] % 8;
    if (piece > left) {
	piece = left;
    }
    if (piece > (size_t) count) {
	piece = count;
    }
    memcpy(buffer, source->data + source->position, piece);
    source->position += piece;
    return (int) piece;
}

static int
InRange(
    int side)
{
    return side >= 1 && side <= GIF_MAX_SIDE;
}

static void
CheckPicture(
    const GifPicture *picture)
{
    if (picture->pixels == NULL) {
	Fail("decoded without pixels");
    }
    if (!InRange(picture->screenWidth) || !InRange(picture->screenHeight)
	    || !InRange(picture->width) || !InRange(picture->height)) {
	Fail("a side outside the sizes taken");
    }
    if (picture->pixelSize != 3 && picture->pixelSize != 4) {
	Fail("pixel size neither 3 nor 4");
    }
    size_t count = (size_t) picture->width * picture->height;
    for (size_t i = 0; i < count; i++) {
	const unsigned char *p = picture->pixels + i * picture->pixelSize;
	if (picture->pixelSize == 4 && p[3] != 255
		&& (p[3] != 0 || p[0] || p[1] || p[2])) {
	    Fail("a pixel neither opaque nor transparent black");
	}
    }
}

extern "C" int
LLVMFuzzerTestOneInput(
    const uint8_t *data,
    size_t size)
{
    if (size > 1 << 20) {
	return 0;
    }
    GifPicture whole, pieces;
    GifStatus status = gif_decode_bytes(data, (int) size, &whole);
    PieceSource source = {data, size, 0};
    GifStatus pieceStatus = gif_decode(ReadPieces, &source, &pieces);

    if (status != pieceStatus) {
	Fail("the decode in pieces gives another status");
    }
    if (status == GIF_DECODED) {
	CheckPicture(&whole);
	if (memcmp(&whole, &pieces, offsetof(GifPicture, pixels)) != 0
		|| memcmp(whole.pixels, pieces.pixels, (size_t) whole.width
		* whole.height * whole.pixelSize) != 0) {
	    Fail("the decode in pieces gives another picture");
	}
    } else if (whole.pixels != NULL || pieces.pixels != NULL) {
	Fail("pixels kept by a refusal");
    } else if ((status == GIF_TOO_LARGE || status == GIF_EMPTY)
	    && InRange(whole.refusedWidth) && InRange(whole.refusedHeight)) {
	Fail("a size refused that lies within the sizes taken");
    }
    gif_free_picture(&whole);
    gif_free_picture(&pieces);
    return 0;
}
