/*
 * facts.h --
 *
 *	The command nivora_facts (facts.cpp): the grids and the classes'
 *	colours for the viewer's scripts.
 */

#ifndef NIVORA_FACTS_H
#define NIVORA_FACTS_H

#include <tcl.h>

void	facts_create_commands(Tcl_Interp *interp);

#endif /* NIVORA_FACTS_H */
