/*
 * compose.cpp --
 *
 *	Gives libX11 a folder for its compose-table cache before Tk opens
 *	the display.  When Tk opens the X input method, libX11 parses the
 *	locale's compose table (about half a megabyte of text, parsed more
 *	than once), which is a large share of the time to the first window.
 *	libX11 keeps the parsed table in ~/.compose-cache when that folder
 *	exists, or in the folder XCOMPOSECACHE names; where neither is so,
 *	the program points XCOMPOSECACHE at a folder of its own cache
 *	($XDG_CACHE_HOME/nivora/compose, else ~/.cache/nivora/compose).
 *	Only the parsing is cached: dead keys and compose input behave as
 *	before, and libX11 checks the cached files itself (owner, locale,
 *	the table's own time stamp) before it uses one.  Nothing on Windows.
 */

#include "appinit.h"

#ifndef _WIN32

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/*
 * OwnFolder --
 *
 *	Makes the folder when it is missing (mode 0700) and tells whether
 *	it is a real folder (not a link) of this user that no one else can
 *	write: only such a folder is handed to libX11.
 */

static bool
OwnFolder(
    const char *path)
{
    struct stat st;

    if (mkdir(path, 0700) != 0 && errno != EEXIST) {
	return false;
    }
    if (lstat(path, &st) != 0 || !S_ISDIR(st.st_mode)) {
	return false;
    }
    return st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_ComposeCache --
 *
 *	Sets XCOMPOSECACHE to the program's compose folder unless the user
 *	has a compose cache already (the variable set, or ~/.compose-cache
 *	present), the home folder is unknown, or the folder cannot be made
 *	safely; in those cases the environment is left as it was.
 *
 *----------------------------------------------------------------------
 */

void
Et_ComposeCache(void)
{
    const char *home = getenv("HOME");
    const char *xdg = getenv("XDG_CACHE_HOME");
    char base[4096], nivora[4096], compose[4096];
    struct stat st;

    if (getenv("XCOMPOSECACHE") != NULL || home == NULL || home[0] != '/') {
	return;
    }
    if (snprintf(base, sizeof(base), "%s/.compose-cache", home)
	    >= (int) sizeof(base) || stat(base, &st) == 0) {
	return;
    }
    if (xdg != NULL && xdg[0] == '/') {
	if (snprintf(base, sizeof(base), "%s", xdg) >= (int) sizeof(base)) {
	    return;
	}
    } else if (snprintf(base, sizeof(base), "%s/.cache", home)
	    >= (int) sizeof(base)) {
	return;
    }
    if (snprintf(nivora, sizeof(nivora), "%s/nivora", base)
	    >= (int) sizeof(nivora)
	    || snprintf(compose, sizeof(compose), "%s/compose", nivora)
	    >= (int) sizeof(compose)) {
	return;
    }

    /*
     * The cache's base folder is made like any XDG folder (0700); the
     * program's folder and its compose folder must be this user's own.
     */

    if (mkdir(base, 0700) != 0 && errno != EEXIST) {
	return;
    }
    if (!OwnFolder(nivora) || !OwnFolder(compose)) {
	return;
    }
    setenv("XCOMPOSECACHE", compose, 0);
}

#else

void
Et_ComposeCache(void)
{
}

#endif
