/*
 * fileset.h --
 *
 *	Internal interface of the built-in file set: the file record and
 *	table, the name lookup, the file-system hooks with their registration
 *	entry points, and the source replacement, as the start-up steps use
 *	them.
 */

#ifndef NIVORA_FILESET_H
#define NIVORA_FILESET_H

#include <sys/stat.h>
#include <tcl.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Hook procedures of the frame's own hook layer. */
typedef int Et_StatProc(const char *path, struct stat *buf);
typedef int Et_AccessProc(const char *path, int mode);
typedef Tcl_Channel Et_OpenFileChannelProc(Tcl_Interp *interp,
	const char *fileName, const char *modeString, int permissions);

int	Et_StatInsertProc(Et_StatProc *proc);
int	Et_AccessInsertProc(Et_AccessProc *proc);
int	Et_OpenFileChannelInsertProc(Et_OpenFileChannelProc *proc);

/* The built-in file set's hooks and commands. */
int	Et_FileStat(const char *path, struct stat *buf);
int	Et_FileAccess(const char *path, int mode);
Tcl_Channel Et_FileOpen(Tcl_Interp *interp, const char *fileName,
	    const char *modeString, int permissions);
int	Et_Source(ClientData clientData, Tcl_Interp *interp, int argc,
	    const char **argv);
int	Et_NewBuiltinFileCmd(ClientData clientData, Tcl_Interp *interp,
	    int objc, Tcl_Obj *const objv[]);

void	FilenameHashInit(void);
char *	FindBuiltinFile(const char *name, int *size);

/* Makes the built-in library modules (msgcat) known to `package`. */
void	Et_RegisterBuiltinModules(Tcl_Interp *interp);

#ifdef __cplusplus
}
#endif

#endif /* NIVORA_FILESET_H */
