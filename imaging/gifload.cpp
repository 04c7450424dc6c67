/*
 * gifload.cpp --
 *
 *	The unit gifload: the Tcl command gif_read, which reads a GIF file
 *	into an existing Tk photo image.  The file is decoded natively by
 *	the unit gifdecode and never reaches Tk's own GIF reader, whose
 *	decoder trusts the LZW stream.  Only a regular file is opened, and
 *	without waiting, so that a FIFO or a terminal in a map's place is
 *	refused at once instead of blocking the program.  As Tk's own
 *	reader does for a photo's read, the photo grows to the GIF's
 *	logical screen if it is smaller (a new photo takes the screen's
 *	size) and the image's pixels replace those at the image's place on
 *	it; the rest of the photo is left as it was (blank in a new photo).
 *	Every error message names the file.
 */

#include "gifload.h"
#include "gifdecode.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <tk.h>
#ifdef _WIN32
#include <io.h>
#include <wchar.h>
#else
#include <unistd.h>
#endif

/* The source of the decoder: an open file. */
typedef struct FileSource {
    int fd;			/* The file. */
    int error;			/* errno of a failed read, or 0. */
} FileSource;

/*
 * read_file --
 *
 *	The decoder's read procedure for a file.
 */

static int
read_file(
    void *clientData,
    unsigned char *buffer,
    int count)
{
    FileSource *source = (FileSource *) clientData;
    ssize_t got;

    do {
	got = read(source->fd, buffer, count);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
	source->error = errno;
	return -1;
    }
    return (int) got;
}

/*
 * open_regular --
 *
 *	Opens a file for reading when it is a regular file.  Returns the
 *	descriptor, or -1 with the error message in the interpreter.  The
 *	open does not wait (O_NONBLOCK), so a FIFO without a writer or a
 *	device is refused as promptly as a missing file.  On Windows the
 *	native path is Tcl's wide-character form, opened as such (so any
 *	name the file system holds is found) and in binary mode.
 */

static int
open_regular(
    Tcl_Interp *interp,
    Tcl_Obj *pathObj)
{
    const char *path = Tcl_GetString(pathObj);
    const char *native = (const char *) Tcl_FSGetNativePath(pathObj);
    int fd = -1;
    struct stat info;

    if (native == NULL) {
	errno = ENOENT;
    } else {
#ifdef _WIN32
	fd = _wopen((const wchar_t *) native, _O_RDONLY | _O_BINARY);
#else
	fd = open(native, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
#endif
    }
    if (fd < 0) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("couldn't open \"%s\": %s",
		path, Tcl_PosixError(interp)));
	return -1;
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
	close(fd);
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"couldn't read image file \"%s\": not a regular file", path));
	return -1;
    }
    return fd;
}

/*
 * refusal --
 *
 *	Sets the interpreter result to the message of a decode that did not
 *	succeed.
 */

static void
refusal(
    Tcl_Interp *interp,
    const char *path,
    GifStatus status,
    const GifPicture *picture,
    const FileSource *source)
{
    Tcl_Obj *message;

    switch (status) {
    case GIF_NOT_GIF:
	message = Tcl_ObjPrintf(
		"couldn't recognize data in image file \"%s\"", path);
	break;
    case GIF_TOO_LARGE:
	message = Tcl_ObjPrintf("couldn't read image file \"%s\": image of"
		" %d by %d pixels is larger than %d by %d", path,
		picture->refusedWidth, picture->refusedHeight,
		GIF_MAX_SIDE, GIF_MAX_SIDE);
	break;
    case GIF_EMPTY:
	message = Tcl_ObjPrintf("couldn't read image file \"%s\": image of"
		" %d by %d pixels is empty", path,
		picture->refusedWidth, picture->refusedHeight);
	break;
    case GIF_READ_FAILED:
	message = Tcl_ObjPrintf("couldn't read image file \"%s\": %s", path,
		Tcl_ErrnoMsg(source->error));
	break;
    default:
	message = Tcl_ObjPrintf("couldn't read image file \"%s\": %s", path,
		gif_status_text(status));
	break;
    }
    Tcl_SetObjResult(interp, message);
}

/*
 * put_picture --
 *
 *	Grows the photo to the GIF's screen and puts the image's pixels on
 *	it, clipped to the screen.
 */

static int
put_picture(
    Tcl_Interp *interp,
    Tk_PhotoHandle photo,
    const GifPicture *picture)
{
    Tk_PhotoImageBlock block;
    int width = picture->screenWidth - picture->left;
    int height = picture->screenHeight - picture->top;

    if (Tk_PhotoExpand(interp, photo, picture->screenWidth,
	    picture->screenHeight) != TCL_OK) {
	return TCL_ERROR;
    }
    if (width > picture->width) {
	width = picture->width;
    }
    if (height > picture->height) {
	height = picture->height;
    }
    if (width <= 0 || height <= 0) {
	return TCL_OK;
    }
    block.pixelPtr = picture->pixels;
    block.width = width;
    block.height = height;
    block.pixelSize = picture->pixelSize;
    block.pitch = picture->width * picture->pixelSize;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    block.offset[3] = picture->pixelSize == 4 ? 3 : 0;
    return Tk_PhotoPutBlock(interp, photo, &block, picture->left,
	    picture->top, width, height, TK_PHOTO_COMPOSITE_SET);
}

/*
 * gif_read_cmd --
 *
 *	gif_read photo file: reads the first image of the GIF file into the
 *	photo image.  No result.
 */

extern "C" int
gif_read_cmd(
    ClientData clientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    (void) clientData;
    if (objc != 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "photo file");
	return TCL_ERROR;
    }
    const char *name = Tcl_GetString(objv[1]);
    Tk_PhotoHandle photo = Tk_FindPhoto(interp, name);
    if (photo == NULL) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"image \"%s\" doesn't exist or is not a photo image", name));
	return TCL_ERROR;
    }

    FileSource source = {open_regular(interp, objv[2]), 0};
    if (source.fd < 0) {
	return TCL_ERROR;
    }
    GifPicture picture;
    GifStatus status = gif_decode(read_file, &source, &picture);
    close(source.fd);

    int result = TCL_ERROR;
    if (status != GIF_DECODED) {
	refusal(interp, Tcl_GetString(objv[2]), status, &picture, &source);
    } else {
	result = put_picture(interp, photo, &picture);
    }
    gif_free_picture(&picture);
    return result;
}

extern "C" int
gifload_create_commands(
    Tcl_Interp *interp)
{
    Tcl_CreateObjCommand(interp, "gif_read", gif_read_cmd, NULL, NULL);
    return TCL_OK;
}
