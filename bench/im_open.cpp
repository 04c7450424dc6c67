/*
 * im_open.cpp --
 *
 *	The start-up benchmark's probe of a cost that nivora and wish share:
 *	the X input method that Tk opens while it opens the display.  Tk
 *	8.6 opens it once, then registers a callback for a new input method
 *	with XRegisterIMInstantiateCallback, which opens one to see whether
 *	one is there and, since one is, calls the callback, which opens it
 *	again: three opens, each of which parses the locale's compose table
 *	(en_US.UTF-8/Compose, half a megabyte) unless libX11 has a cache of
 *	it.  This program does the same three opens, as Tk does them, once
 *	in a fresh process as at a start (later rounds in one process are
 *	cheaper), and prints their time in milliseconds, so that the
 *	benchmark shows how much of either start-up is this work.
 *
 *	Run under a display (startup.sh runs it in the same Xvfb, several
 *	times, and prints the median).
 */

#include <X11/Xlib.h>

#include <clocale>
#include <cstdio>
#include <ctime>

/* Milliseconds of a monotonic clock. */
static double
now_ms(void)
{
    struct timespec t;

    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/*
 * open_im --
 *
 *	Opens the input method as Tk's display opening does, with the
 *	locale's modifiers.  It stays open until the program ends, as Tk's
 *	first one does.
 */

static void
open_im(Display *display)
{
    XSetLocaleModifiers("");
    XOpenIM(display, NULL, NULL, NULL);
}

/* The instantiate callback, as Tk's: opens the input method again. */
extern "C" void
instantiate_cb(Display *display, XPointer client, XPointer call)
{
    (void) client;
    (void) call;
    open_im(display);
}

int
main(void)
{
    Display *display;
    double t0;

    setlocale(LC_ALL, "");
    display = XOpenDisplay(NULL);
    if (display == NULL) {
	fprintf(stderr, "im_open: cannot open the display\n");
	return 1;
    }
    t0 = now_ms();
    open_im(display);
    XRegisterIMInstantiateCallback(display, NULL, NULL, NULL,
	    instantiate_cb, NULL);
    printf("%.1f\n", now_ms() - t0);
    return 0;
}
