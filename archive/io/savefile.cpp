/*
 * savefile.cpp --
 *
 *	The one way every save is written: to a new temporary file beside
 *	its target, created with O_CREAT|O_EXCL|O_NOFOLLOW under a random
 *	name (a link or a file planted at any name is never opened), then,
 *	once every write succeeded, flushed to disk and renamed over the
 *	target with the old file's permissions.  A failure removes the
 *	temporary and keeps the old file.  The writers (libtiff, netCDF,
 *	giflib, Cairo, a Tcl channel) write into the temporary through its
 *	descriptor, or through the descriptor's own name in /proc
 *	(/proc/self/fd/N), which reaches the file created whatever is done
 *	to its name meanwhile; only without /proc is the temporary's name
 *	used, and then the rename checks that the name still is that file.
 *	The Tcl form, "archive save", is tcl/savecmd.cpp.
 */

#include "savefile.h"
#include "fdio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

/* The target's folder and last name. */
static void
split_path(const std::string &path, std::string *folder, std::string *name)
{
    size_t slash = path.rfind('/');
    *folder = slash == std::string::npos ? "." : slash == 0 ? "/"
	    : path.substr(0, slash);
    *name = path.substr(slash == std::string::npos ? 0 : slash + 1);
}

bool
save_begin(const std::string &path, SaveFile *save, std::string *reason)
{
    *save = SaveFile();
    save->target = path;
    std::string folder;
    split_path(path, &folder, &save->name);
    if (save->name.empty() || save->name == "." || save->name == "..") {
	*reason = "it is a folder";
	return false;
    }
    save->dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (save->dir < 0) {
	*reason = std::strerror(errno);
	return false;
    }
    if (fstatat(save->dir, save->name.c_str(), &st, 0) == 0
	    && S_ISDIR(st.st_mode)) {
	*reason = "it is a folder";
	save_abandon(save);
	return false;
    }
    save->fd = fd_create_temporary(save->dir, "." + save->name + ".", 0666,
	    &save->temporary);
    if (save->fd < 0) {
	*reason = std::strerror(errno);
	save_abandon(save);
	return false;
    }
    struct stat own;
    std::string proc = "/proc/self/fd/" + std::to_string(save->fd);
    if (fstat(save->fd, &own) == 0 && stat(proc.c_str(), &st) == 0
	    && st.st_ino == own.st_ino && st.st_dev == own.st_dev) {
	save->write_path = proc;
    } else {
	save->write_path = folder + "/" + save->temporary;
    }
    return true;
}

/* Whether the temporary's name still is the file created. */
static bool
temporary_is_ours(const SaveFile &save)
{
    struct stat named, own;
    return fstatat(save.dir, save.temporary.c_str(), &named,
		AT_SYMLINK_NOFOLLOW) == 0
	    && fstat(save.fd, &own) == 0 && S_ISREG(named.st_mode)
	    && named.st_ino == own.st_ino && named.st_dev == own.st_dev;
}

bool
save_commit(SaveFile *save, std::string *reason)
{
    struct stat old;
    if (save->fd < 0) {
	*reason = "the save was not begun";
	return false;
    }
    if (fstatat(save->dir, save->name.c_str(), &old, 0) == 0
	    && S_ISREG(old.st_mode)) {
	fchmod(save->fd, old.st_mode & 07777);	/* the old file's */
    }
    if (fsync(save->fd) != 0) {
	*reason = std::strerror(errno);
	save_abandon(save);
	return false;
    }
    if (!temporary_is_ours(*save)) {
	*reason = "its temporary file was replaced while it was written";
	save_abandon(save);
	return false;
    }
    int fd = save->fd;
    save->fd = -1;
    if (close(fd) != 0) {
	*reason = std::strerror(errno);
	save_abandon(save);
	return false;
    }
    if (renameat(save->dir, save->temporary.c_str(), save->dir,
	    save->name.c_str()) != 0) {
	*reason = std::strerror(errno);
	save_abandon(save);
	return false;
    }
    fsync(save->dir);		/* the rename itself on disk */
    save->temporary.clear();
    save_abandon(save);
    return true;
}

void
save_abandon(SaveFile *save)
{
    if (save->dir >= 0 && !save->temporary.empty()
	    && (save->fd < 0 || temporary_is_ours(*save))) {
	unlinkat(save->dir, save->temporary.c_str(), 0);
    }
    if (save->fd >= 0) {
	close(save->fd);
    }
    if (save->dir >= 0) {
	close(save->dir);
    }
    save->fd = save->dir = -1;
    save->temporary.clear();
}
