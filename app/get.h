/*
 * get.h --
 *
 *	The program's "--get" (get.cpp): fetching a published folder tree
 *	into a data folder without a display.
 */

#ifndef NIVORA_GET_H
#define NIVORA_GET_H

/* Runs "nivora ... --get URL ..." and returns its exit status. */
int	get_main(int argc, char **argv);

#endif /* NIVORA_GET_H */
