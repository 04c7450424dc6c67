/*
 * savefile.h --
 *
 *	The atomic save of a file (savefile.cpp): a random temporary beside
 *	the target, every write checked, flushed to disk and renamed over
 *	the target; on any failure the old file stays as it was.
 */

#ifndef NIVORA_SAVEFILE_H
#define NIVORA_SAVEFILE_H

#include <string>

struct SaveFile {
    std::string target;		/* the file to replace, as given */
    std::string name;		/* its last name in its folder */
    int dir = -1;		/* the folder's descriptor */
    int fd = -1;		/* the temporary, open for reading and
				 * writing */
    std::string temporary;	/* its name in the folder */
    std::string write_path;	/* a path that writes into it */
};

/* Begins a save of path; false with the reason when no temporary can be
 * made beside it. */
bool	save_begin(const std::string &path, SaveFile *save,
	    std::string *reason);
/* Flushes the temporary to disk and renames it over the target; false
 * with the reason (the temporary removed, the old file kept). */
bool	save_commit(SaveFile *save, std::string *reason);
/* Gives a save up: the temporary removed. */
void	save_abandon(SaveFile *save);

#endif /* NIVORA_SAVEFILE_H */
