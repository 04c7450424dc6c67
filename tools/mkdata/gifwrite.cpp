/*
 * gifwrite.cpp --
 *
 *	A small GIF87a encoder for the generator's images: one image, one
 *	global colour table holding exactly the colours the picture uses
 *	(in order of first appearance, padded to a power of two), and the
 *	pixel indices compressed with variable-length LZW codes of up to 12
 *	bits, with a clear code whenever the code table is full.  Nothing in
 *	the file depends on the time or the machine, so equal pixels give
 *	equal bytes.
 */

#include "mkdata.h"

#include <algorithm>
#include <cstdio>
#include <map>

/* Bit packer for the LZW code stream, cut into data sub-blocks. */
struct BitSink {
    std::vector<unsigned char> *out;	/* the whole file being built */
    unsigned char block[255];	/* current sub-block */
    int used;			/* bytes in block */
    unsigned long bits;		/* pending bits, least significant first */
    int nbits;			/* number of pending bits */
};

static void
sink_byte(BitSink *sink, unsigned char byte)
{
    sink->block[sink->used++] = byte;
    if (sink->used == 255) {
	sink->out->push_back(255);
	sink->out->insert(sink->out->end(), sink->block, sink->block + 255);
	sink->used = 0;
    }
}

static void
sink_code(BitSink *sink, int code, int size)
{
    sink->bits |= (unsigned long) code << sink->nbits;
    sink->nbits += size;
    while (sink->nbits >= 8) {
	sink_byte(sink, (unsigned char) (sink->bits & 0xff));
	sink->bits >>= 8;
	sink->nbits -= 8;
    }
}

/* Flushes the last partial byte and sub-block and writes the terminator. */
static void
sink_finish(BitSink *sink)
{
    if (sink->nbits > 0) {
	sink_byte(sink, (unsigned char) (sink->bits & 0xff));
	sink->bits = 0;
	sink->nbits = 0;
    }
    if (sink->used > 0) {
	sink->out->push_back((unsigned char) sink->used);
	sink->out->insert(sink->out->end(), sink->block,
	    sink->block + sink->used);
	sink->used = 0;
    }
    sink->out->push_back(0);
}

/*
 * lzw_encode --
 *
 *	Appends the LZW-compressed image data (minimum code size byte, data
 *	sub-blocks, block terminator) for the palette indices to out.  The
 *	code size grows when the next free code no longer fits, as every
 *	GIF decoder expects; at 4096 codes a clear code starts a new table.
 */
static void
lzw_encode(const std::vector<unsigned char> &index, int min_size,
    std::vector<unsigned char> *out)
{
    const int clear = 1 << min_size;
    const int stop = clear + 1;
    /* child[code * 256 + byte]: code of string code+byte, 0 when absent. */
    std::vector<unsigned short> child(4096 * 256, 0);
    BitSink sink = {out, {0}, 0, 0, 0};
    int size = min_size + 1;
    int next = stop + 1;
    int prefix;

    out->push_back((unsigned char) min_size);
    sink_code(&sink, clear, size);
    if (index.empty()) {
	sink_code(&sink, stop, size);
	sink_finish(&sink);
	return;
    }
    prefix = index[0];
    for (size_t i = 1; i < index.size(); i++) {
	int k = index[i];
	int code = child[prefix * 256 + k];

	if (code != 0) {
	    prefix = code;
	    continue;
	}
	sink_code(&sink, prefix, size);
	child[prefix * 256 + k] = (unsigned short) next;
	if (next == (1 << size) && size < 12) {
	    size++;
	}
	next++;
	if (next == 4096) {
	    sink_code(&sink, clear, size);
	    std::fill(child.begin(), child.end(), 0);
	    size = min_size + 1;
	    next = stop + 1;
	}
	prefix = k;
    }
    sink_code(&sink, prefix, size);
    sink_code(&sink, stop, size);
    sink_finish(&sink);
}

static void
put16(std::vector<unsigned char> *out, int value)
{
    out->push_back((unsigned char) (value & 0xff));
    out->push_back((unsigned char) ((value >> 8) & 0xff));
}

/*
 * gif_write --
 *
 *	Writes the pixels (row by row from the top-left corner) as a GIF
 *	file.  Returns false, with a message on standard error, when the
 *	picture has more than 256 colours or the file cannot be written.
 */
bool
gif_write(const std::string &path, int width, int height,
    const std::vector<Rgb> &pixels)
{
    std::map<unsigned long, int> slot;	/* packed colour -> palette index */
    std::vector<Rgb> palette;
    std::vector<unsigned char> index(pixels.size());
    std::vector<unsigned char> out;
    int bits = 1;

    for (size_t i = 0; i < pixels.size(); i++) {
	unsigned long key = ((unsigned long) pixels[i].r << 16)
	    | ((unsigned long) pixels[i].g << 8) | pixels[i].b;
	std::map<unsigned long, int>::iterator it = slot.find(key);

	if (it == slot.end()) {
	    if (palette.size() == 256) {
		std::fprintf(stderr, "mkdata: %s: more than 256 colours\n",
		    path.c_str());
		return false;
	    }
	    it = slot.insert(std::make_pair(key, (int) palette.size())).first;
	    palette.push_back(pixels[i]);
	}
	index[i] = (unsigned char) it->second;
    }
    while ((1u << bits) < palette.size()) {
	bits++;
    }

    const char *magic = "GIF87a";
    out.insert(out.end(), magic, magic + 6);
    put16(&out, width);
    put16(&out, height);
    /* Global table present, colour resolution and table size = bits. */
    out.push_back((unsigned char) (0x80 | ((bits - 1) << 4) | (bits - 1)));
    out.push_back(0);		/* background colour index */
    out.push_back(0);		/* no aspect ratio */
    for (int i = 0; i < (1 << bits); i++) {
	Rgb c = i < (int) palette.size() ? palette[i] : Rgb{0, 0, 0};
	out.push_back(c.r);
	out.push_back(c.g);
	out.push_back(c.b);
    }
    out.push_back(0x2c);	/* image descriptor */
    put16(&out, 0);
    put16(&out, 0);
    put16(&out, width);
    put16(&out, height);
    out.push_back(0);		/* no local table, not interlaced */
    lzw_encode(index, bits < 2 ? 2 : bits, &out);
    out.push_back(0x3b);	/* trailer */

    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == NULL) {
	std::perror(path.c_str());
	return false;
    }
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
	std::perror(path.c_str());
    }
    return ok;
}
