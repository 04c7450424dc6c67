/*
 * bench_gif.cpp --
 *
 *	Speed of the GIF decoder on what the viewer reads: a bundled monthly
 *	map (304 by 448 pixels) and the legend, decoded from memory, and two
 *	hostile files, a million empty comment blocks before a one-pixel
 *	image (5 MB, read through before the image) and a header claiming a
 *	65535 by 65535 screen (refused before any pixel memory is taken).
 *	The bundled files are read from the source tree named by the
 *	environment's NIVORA_SOURCE_DIR, else by the build's.
 */

#include "gifdecode.h"

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes
read_file(const char *name)
{
    const char *dir = getenv("NIVORA_SOURCE_DIR");
    std::string path = std::string(dir ? dir : NIVORA_SOURCE_DIR) + "/" + name;
    Bytes bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == NULL) {
	fprintf(stderr, "bench_gif: cannot read %s\n", path.c_str());
	exit(1);
    }
    int c;
    while ((c = getc(f)) != EOF) {
	bytes.push_back((unsigned char) c);
    }
    fclose(f);
    return bytes;
}

/* A 1 by 1 image on a 304 by 448 screen, after count comment blocks. */
Bytes
comment_file(int count, int width, int height)
{
    Bytes out = {'G', 'I', 'F', '8', '9', 'a', (unsigned char) width,
	    (unsigned char) (width >> 8), (unsigned char) height,
	    (unsigned char) (height >> 8), 0x80, 0, 0, 255, 255, 255, 0, 0, 0};
    for (int i = 0; i < count; i++) {
	out.insert(out.end(), {0x21, 0xfe, 0x01, 'x', 0x00});
    }
    out.insert(out.end(), {',', 0, 0, 0, 0, 1, 0, 1, 0, 0,
	    2, 1, 0x44, 0, ';'});
    return out;
}

void
decode(benchmark::State &state, const Bytes &bytes, GifStatus expected)
{
    for (auto _ : state) {
	GifPicture picture;
	GifStatus status = gif_decode_bytes(bytes.data(), (int) bytes.size(),
		&picture);
	if (status != expected) {
	    state.SkipWithError(gif_status_text(status));
	    break;
	}
	gif_free_picture(&picture);
    }
    state.SetBytesProcessed((int64_t) state.iterations() * bytes.size());
}

void
BM_north_map(benchmark::State &state)
{
    static const Bytes bytes = read_file("data/n/01n.gif");
    decode(state, bytes, GIF_DECODED);
}

void
BM_legend(benchmark::State &state)
{
    static const Bytes bytes = read_file("doc/legend.gif");
    decode(state, bytes, GIF_DECODED);
}

void
BM_million_comments(benchmark::State &state)
{
    static const Bytes bytes = comment_file(1000000, 304, 448);
    decode(state, bytes, GIF_DECODED);
}

void
BM_huge_header(benchmark::State &state)
{
    static const Bytes bytes = comment_file(0, 65535, 65535);
    decode(state, bytes, GIF_TOO_LARGE);
}

}  // namespace

BENCHMARK(BM_north_map)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_legend)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_million_comments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_huge_header)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
