/*
 * fuzz_input.h --
 *
 *	Reading a fuzzer's input bytes as a stream of small decisions: a
 *	byte, a number below a bound, a 32-bit value, a double of any bit
 *	pattern, a string of non-NUL bytes.  Once the input is used up every
 *	read gives zeros, so a decoder never fails; it just stops making new
 *	choices.  Shared by the fuzz targets under tests/fuzz/.
 */

#ifndef NIVORA_FUZZ_INPUT_H
#define NIVORA_FUZZ_INPUT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

typedef struct FuzzInput {
    const uint8_t *data;	/* The input. */
    size_t size;		/* Its length. */
    size_t position;		/* Bytes consumed so far. */
} FuzzInput;

static inline int
FuzzDone(
    const FuzzInput *in)
{
    return in->position >= in->size;
}

static inline uint8_t
FuzzByte(
    FuzzInput *in)
{
    return FuzzDone(in) ? 0 : in->data[in->position++];
}

/* A number in [0, bound), from one or two bytes. */
static inline unsigned
FuzzBelow(
    FuzzInput *in,
    unsigned bound)
{
    unsigned value = FuzzByte(in);

    if (bound > 256) {
	value = (value << 8) | FuzzByte(in);
    }
    return bound == 0 ? 0 : value % bound;
}

static inline uint32_t
FuzzU32(
    FuzzInput *in)
{
    uint32_t value = 0;

    for (int i = 0; i < 4; i++) {
	value = (value << 8) | FuzzByte(in);
    }
    return value;
}

static inline uint64_t
FuzzU64(
    FuzzInput *in)
{
    return ((uint64_t) FuzzU32(in) << 32) | FuzzU32(in);
}

/* A double of any bit pattern: NaNs, infinities and subnormals too. */
static inline double
FuzzDouble(
    FuzzInput *in)
{
    uint64_t bits = FuzzU64(in);
    double value;

    memcpy(&value, &bits, sizeof(value));
    return value;
}

/*
 * A string of up to limit bytes, none of them NUL (a zero byte of the
 * input becomes 0x01): its length byte, 255 meaning that two more bytes
 * extend it.
 */
static inline std::string
FuzzString(
    FuzzInput *in,
    size_t limit)
{
    size_t length = FuzzByte(in);
    std::string text;

    if (length == 255) {
	length += FuzzBelow(in, 65536);
    }
    if (length > limit) {
	length = limit;
    }
    for (size_t i = 0; i < length && !FuzzDone(in); i++) {
	uint8_t c = FuzzByte(in);

	text.push_back((char) (c == 0 ? 1 : c));
    }
    return text;
}

#endif /* NIVORA_FUZZ_INPUT_H */
