/*
 * trace_switch.cpp --
 *
 *	The trace switch read by Et_EvalF and Et_GlobalEvalF, for the format
 *	tests, which link the front-ends without the start-up unit that
 *	normally defines it.  The tests link it to their interpreter the way
 *	the start-up does.
 */

#include "appinit.h"

int Et_EvalTrace = 0;
