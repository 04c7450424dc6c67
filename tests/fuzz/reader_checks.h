/*
 * reader_checks.h --
 *
 *	The checks the archive's reader fuzz targets make of every answer,
 *	beside the sanitizers': the answer is 1, 0 or -1; a field read is
 *	whole (a hemisphere, a month 1..12, a product of the table of
 *	products with its precedence, one code for each
 *	cell of its grid, each a percent or a class); a refusal gives a
 *	reason that starts with the file's name and leaves the field
 *	untouched; a file passed on leaves it untouched and gives no reason.
 *	A failed check aborts, which libFuzzer reports with the input.
 */

#ifndef NIVORA_READER_CHECKS_H
#define NIVORA_READER_CHECKS_H

#include "field.h"
#include "products.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

[[noreturn]] static inline void
Fail(const char *what, const std::string &detail)
{
    fprintf(stderr, "reader check failed: %s\n  %s\n", what, detail.c_str());
    abort();
}

static inline bool
IsCode(unsigned char c)
{
    return c <= CODE_MAX_PERCENT || c == CODE_POLE || c == CODE_LAKE
	    || c == CODE_COAST || c == CODE_LAND || c == CODE_MISSING;
}

/* The checks of one reader's answer on a source named path. */
static inline void
CheckAnswer(int answer, const char *path, const Field &field,
    const std::string &reason)
{
    if (answer < -1 || answer > 1) {
	Fail("answer out of range", std::to_string(answer));
    }
    if (answer < 0 && reason.compare(0, std::string(path).size() + 2,
				     std::string(path) + ": ") != 0) {
	Fail("reason does not name the file", reason);
    }
    if (answer <= 0) {
	if (field.hemisphere != 0 || field.year != 0 || !field.codes.empty()) {
	    Fail("field touched by a file not read", reason);
	}
	if (answer == 0 && !reason.empty()) {
	    Fail("reason given for a file passed on", reason);
	}
	return;
    }
    const GridSpec *grid = grid_of(field.hemisphere);
    if (grid == nullptr || field.month < 1 || field.month > 12
	    || field.product.empty() || field.generation < 1) {
	Fail("field incomplete", field.product);
    }
    const ProductFacts *facts = product_named(field.product.c_str());
    if (facts == nullptr || facts->precedence != field.generation) {
	Fail("product not of the table of products, or of another precedence",
		field.product);
    }
    if (field.codes.size() != (size_t) grid->columns * grid->rows) {
	Fail("codes do not fill the grid", std::to_string(field.codes.size()));
    }
    for (unsigned char c : field.codes) {
	if (!IsCode(c)) {
	    Fail("not a code", std::to_string(c));
	}
    }
}

/* The checks of read_surface_mask's answer for a hemisphere. */
static inline void
CheckMask(int answer, char hemisphere, const std::vector<unsigned char> &mask,
    const std::string &reason)
{
    const GridSpec *grid = grid_of(hemisphere);

    if (answer < -1 || answer > 1
	    || (answer > 0 && mask.size() != (size_t) grid->columns * grid->rows)
	    || (answer <= 0 && !mask.empty())) {
	Fail("surface mask answer", reason);
    }
    for (unsigned char c : mask) {
	if (c != 0 && c != CODE_LAND && c != CODE_COAST && c != CODE_LAKE) {
	    Fail("not a surface code", std::to_string(c));
	}
    }
}

#endif /* NIVORA_READER_CHECKS_H */
