/*
 * readers.h --
 *
 *	The one table of the readers of fields (field.h), in the order a
 *	file is offered to them: each is called alike, with room for the
 *	further fields of a file of several, and answers as every reader
 *	does (1 read, 0 not of its family, -1 refused).  A reader of single
 *	fields leaves the further fields empty.  The decoding of a file
 *	(decode.cpp) and the tests walk this table; a new reader is added
 *	here.
 */

#ifndef NIVORA_READERS_H
#define NIVORA_READERS_H

#include "field.h"

#include <string>
#include <vector>

typedef int (FieldReaderProc)(const Source &src, Field *field,
	std::vector<Field> *more, std::string *reason);

struct FieldReader {
    const char *name;		/* the family of files it reads */
    FieldReaderProc *read;
};

extern const FieldReader FIELD_READERS[];
extern const int FIELD_READER_COUNT;

#endif /* NIVORA_READERS_H */
