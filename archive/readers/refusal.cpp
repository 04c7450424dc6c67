/*
 * refusal.cpp --
 *
 *	The wording every reader of the archive shares for a file it
 *	refuses: the reason names the file first ("PATH: WHY"), and numbers
 *	in reasons print alike (up to ten significant digits).
 */

#include "field.h"

#include <cstdio>

int
refuse_file(const char *path, std::string *reason, const std::string &why)
{
    *reason = std::string(path) + ": " + why;
    return -1;
}

std::string
reason_number(double v)
{
    char text[32];

    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}
