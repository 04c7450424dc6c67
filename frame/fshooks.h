/*
 * fshooks.h --
 *
 *	Interface of the frame's file-system hook layer: stat, access and
 *	open hooks that are asked before the ordinary file system, newest
 *	first.  A stat or access hook answers -1 and an open hook NULL for a
 *	name it does not serve, which passes the request on to the next
 *	hook and finally to the file system.
 */

#ifndef NIVORA_FSHOOKS_H
#define NIVORA_FSHOOKS_H

#include <sys/stat.h>
#include <tcl.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int Et_StatProc(const char *path, struct stat *buf);
typedef int Et_AccessProc(const char *path, int mode);
typedef Tcl_Channel Et_OpenFileChannelProc(Tcl_Interp *interp,
	const char *fileName, const char *modeString, int permissions);

/*
 * Each inserts a hook at the head of its list.  TCL_OK, or TCL_ERROR when
 * there is no memory for it or Tcl refuses the layer's file system.
 */

int	Et_StatInsertProc(Et_StatProc *proc);
int	Et_AccessInsertProc(Et_AccessProc *proc);
int	Et_OpenFileChannelInsertProc(Et_OpenFileChannelProc *proc);

#ifdef __cplusplus
}
#endif

#endif /* NIVORA_FSHOOKS_H */
