/*
 * gifdecode.h --
 *
 *	Interface of the unit gifdecode: decodes the first image of a GIF
 *	stream with giflib into a block of RGB or RGBA pixels, refusing any
 *	stream that would not give every pixel of that image.  The unit
 *	gifload hands the block to a Tk photo image; the fuzz target and
 *	the unit tests call the decoder directly on bytes in memory.
 */

#ifndef NIVORA_GIFDECODE_H
#define NIVORA_GIFDECODE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Largest width and height, of the screen and of the image, decoded. */
#define GIF_MAX_SIDE 2048

/* The outcome of a decode. */
typedef enum GifStatus {
    GIF_DECODED,		/* Every pixel of the first image decoded. */
    GIF_NOT_GIF,		/* No GIF87a or GIF89a signature. */
    GIF_TOO_LARGE,		/* A side beyond GIF_MAX_SIDE. */
    GIF_EMPTY,			/* A screen or image without pixels. */
    GIF_NO_IMAGE,		/* The trailer comes before any image. */
    GIF_TRUNCATED,		/* The data ends before the image's last
				 * pixel. */
    GIF_DAMAGED,		/* Invalid data: a code size outside 2..8,
				 * an invalid LZW code, an early end code,
				 * a pixel without a colour. */
    GIF_READ_FAILED,		/* The source reported an error. */
    GIF_NO_MEMORY		/* The pixel block could not be allocated. */
} GifStatus;

/*
 * Reads up to count bytes into buffer: returns the number read, 0 at the
 * end of the data, -1 on an error.
 */
typedef int GifReadProc(void *clientData, unsigned char *buffer, int count);

/*
 * A decoded image: its pixels laid out as the screen places them.  The
 * block covers the whole image, which may lie partly outside the screen.
 */
typedef struct GifPicture {
    int screenWidth, screenHeight;	/* The logical screen. */
    int left, top;		/* The image's corner on the screen. */
    int width, height;		/* The image's size. */
    int pixelSize;		/* 3 (RGB), or 4 (RGBA) when the image has a
				 * transparent colour. */
    unsigned char *pixels;	/* width * height * pixelSize bytes, rows
				 * top down; from Tcl_Alloc, NULL until
				 * decoded. */
    int refusedWidth, refusedHeight;
				/* The size refused by GIF_TOO_LARGE or
				 * GIF_EMPTY. */
} GifPicture;

/*
 * Decodes the first image of the stream that read delivers.  On
 * GIF_DECODED the picture holds the pixels, to be released with
 * gif_free_picture; on any other status it holds no pixels.
 */
GifStatus	gif_decode(GifReadProc *read, void *clientData,
		    GifPicture *picture);

/* Releases the pixels of a picture (none is fine). */
void		gif_free_picture(GifPicture *picture);

/*
 * The reason of a status other than GIF_DECODED, as a static text for an
 * error message ("truncated GIF data").
 */
const char *	gif_status_text(GifStatus status);

/* Decodes bytes in memory (tests and fuzzing). */
GifStatus	gif_decode_bytes(const unsigned char *bytes, int length,
		    GifPicture *picture);

#ifdef __cplusplus
}
#endif

#endif /* NIVORA_GIFDECODE_H */
