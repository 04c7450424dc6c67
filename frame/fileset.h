/*
 * fileset.h --
 *
 *	Internal interface of the built-in file set: the file record and the
 *	tables that the build generates for each program, the name lookup,
 *	the hooks and channel of the built-in set, the source replacement,
 *	and the set-up that installs them, as the start-up and the generated
 *	unit use them.  The hook layer they sit on is in fshooks.h.
 */

#ifndef NIVORA_FILESET_H
#define NIVORA_FILESET_H

#include <sys/stat.h>
#include <tcl.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Built-in names match byte for byte, or, with ET_FOLD_NAMES (the Windows
 * build), without regard to ASCII letter case and with backslash and slash
 * taken as the same character.
 */

#if defined(_WIN32) && !defined(ET_FOLD_NAMES)
#define ET_FOLD_NAMES 1
#endif

/*
 * One built-in file.  The generated table holds one per static file,
 * followed by a record of zeros; run-time additions are allocated with
 * their name behind them.
 */

typedef struct EtBuiltinFile {
    const char *name;		/* Full name, matched as a whole. */
    const char *data;		/* Content; a NUL byte follows the blocks
				 * the program itself creates. */
    int size;			/* Bytes a reader gets. */
    struct EtBuiltinFile *next;	/* Next record in the same bucket. */
} EtBuiltinFile;

/*
 * A Tcl module among the static files, made known to `package` at start-up
 * because the library's own module search looks only on disk.
 */

typedef struct EtBuiltinModule {
    const char *package;	/* Package name, e.g. "msgcat". */
    const char *version;	/* Its version, e.g. "1.6.1". */
    const char *file;		/* Built-in name of the module file. */
} EtBuiltinModule;

/*
 * Generated per program (see build/mkfileset.cpp).
 */

extern EtBuiltinFile Et_FileSet[];	/* Static files, then zeros. */
extern const int Et_FileSetCount;	/* Number of static files. */
extern EtBuiltinFile *Et_FileHashTable[];	/* Bucket heads. */
extern const int Et_FileHashSize;	/* Static files plus 40. */
extern const EtBuiltinModule Et_ModuleSet[];	/* Ends with NULL package. */

/*
 * The table and its lookup (fileset.cpp).
 */

void	FilenameHashInit(void);
unsigned FilenameHash(const char *name);
int	FilenameCmp(const char *name1, const char *name2);
const char *FindBuiltinFile(const char *name, int *size);
int	Et_NewBuiltinFileCmd(ClientData clientData, Tcl_Interp *interp,
	    int objc, Tcl_Obj *const objv[]);

/* Makes the built-in library modules (msgcat) known to `package`. */
void	Et_RegisterBuiltinModules(Tcl_Interp *interp);

/*
 * The built-in set's hooks, channel and source replacement (channel.cpp).
 */

int	Et_FileStat(const char *path, struct stat *buf);
int	Et_FileAccess(const char *path, int mode);
Tcl_Channel Et_FileOpen(Tcl_Interp *interp, const char *fileName,
	    const char *modeString, int permissions);
int	Et_Source(ClientData clientData, Tcl_Interp *interp, int argc,
	    const char **argv);

/*
 * The whole set-up of the built-in file set in an interpreter, first step
 * of the start-up: hooks, table, Et_NewBuiltinFile, source, modules.
 */
int	Et_FileSetInit(Tcl_Interp *interp);

#ifdef __cplusplus
}
#endif

#endif /* NIVORA_FILESET_H */
