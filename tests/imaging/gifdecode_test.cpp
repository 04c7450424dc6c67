/*
 * gifdecode_test.cpp --
 *
 *	Tests of the GIF decoder gifdecode.  Valid images are written with
 *	giflib's encoder from a pixel rule, so that what the decoder gives
 *	is checked against the rule itself: sizes, places on the screen,
 *	interlaced rows, local and global colour tables, transparency.  The
 *	refused streams are small byte sequences made by hand (the hostile
 *	reproducers exactly as found, hand-packed LZW codes) and cuts and
 *	splices of a valid file, each with the status it must get.
 */

#include "gifdecode.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

/* The colour of table entry i: red and green differ, as on land. */
static GifColorType
entry_colour(int i, int salt)
{
    GifColorType c;
    c.Red = (GifByteType) (i * 37 + salt);
    c.Green = (GifByteType) (i * 91 + 3 * salt + 1);
    c.Blue = (GifByteType) (i * 11 + 5);
    return c;
}

/* The colour index of pixel (x, y) of an image with n colours. */
static int
pixel_index(int x, int y, int n)
{
    return (x * 3 + y * 5 + x * y) % n;
}

extern "C" int
append_output(GifFileType *gif, const GifByteType *bytes, int count)
{
    Bytes *out = static_cast<Bytes *>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

/* A valid image to write and read back. */
struct EncodeCase {
    const char *name;
    int screenWidth, screenHeight;
    int left, top, width, height;
    bool interlace;
    int globalColours;		/* 0: no global table. */
    int localColours;		/* 0: no local table. */
    int transparent;		/* -1: no graphic control extension. */
};

/* Writes the image of a case with giflib's encoder. */
static Bytes
encode(const EncodeCase &c)
{
    Bytes out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, append_output, &error);
    std::vector<GifColorType> global, local;
    for (int i = 0; i < c.globalColours; i++) {
	global.push_back(entry_colour(i, 0));
    }
    for (int i = 0; i < c.localColours; i++) {
	local.push_back(entry_colour(i, 7));
    }
    ColorMapObject *globalMap = c.globalColours
	    ? GifMakeMapObject(c.globalColours, global.data()) : NULL;
    ColorMapObject *localMap = c.localColours
	    ? GifMakeMapObject(c.localColours, local.data()) : NULL;
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, c.screenWidth, c.screenHeight, 8, 0, globalMap);
    if (c.transparent >= 0) {
	GifByteType gce[4] = {0x01, 0, 0, (GifByteType) c.transparent};
	EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
    }
    EGifPutImageDesc(gif, c.left, c.top, c.width, c.height, c.interlace,
	    localMap);
    int n = c.localColours ? c.localColours : c.globalColours;
    std::vector<GifPixelType> line(c.width);
    std::vector<int> rows;
    if (c.interlace) {
	static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
	for (int pass = 0; pass < 4; pass++) {
	    for (int y = start[pass]; y < c.height; y += step[pass]) {
		rows.push_back(y);
	    }
	}
    } else {
	for (int y = 0; y < c.height; y++) {
	    rows.push_back(y);
	}
    }
    for (int y : rows) {
	for (int x = 0; x < c.width; x++) {
	    line[x] = (GifPixelType) pixel_index(x, y, n);
	}
	EGifPutLine(gif, line.data(), c.width);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(globalMap);
    GifFreeMapObject(localMap);
    return out;
}

static GifStatus
decode(const Bytes &bytes, GifPicture *picture)
{
    return gif_decode_bytes(bytes.data(), (int) bytes.size(), picture);
}

static const EncodeCase encodeCases[] = {
    {"north_map", 304, 448, 0, 0, 304, 448, false, 256, 0, -1},
    {"south_map_interlaced", 316, 332, 0, 0, 316, 332, true, 256, 0, -1},
    {"interlaced_short", 5, 3, 0, 0, 5, 3, true, 4, 0, -1},
    {"one_pixel", 1, 1, 0, 0, 1, 1, false, 2, 0, -1},
    {"largest", 2048, 2048, 0, 0, 2048, 2048, false, 16, 0, -1},
    {"local_table", 20, 10, 0, 0, 20, 10, false, 2, 8, -1},
    {"local_table_only", 20, 10, 0, 0, 20, 10, false, 0, 64, -1},
    {"offset_image", 40, 30, 7, 5, 10, 12, false, 32, 0, -1},
    {"image_past_screen", 10, 10, 4, 6, 12, 9, false, 8, 0, -1},
    {"transparent", 12, 9, 0, 0, 12, 9, true, 8, 0, 3},
    {"transparent_outside_table", 12, 9, 0, 0, 12, 9, false, 4, 0, 200},
};

class EncodedImage : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodedImage, DecodesEveryPixelAsWritten)
{
    const EncodeCase &c = GetParam();
    GifPicture picture;
    ASSERT_EQ(GIF_DECODED, decode(encode(c), &picture));
    EXPECT_EQ(c.screenWidth, picture.screenWidth);
    EXPECT_EQ(c.screenHeight, picture.screenHeight);
    EXPECT_EQ(c.left, picture.left);
    EXPECT_EQ(c.top, picture.top);
    ASSERT_EQ(c.width, picture.width);
    ASSERT_EQ(c.height, picture.height);
    ASSERT_EQ(c.transparent >= 0 ? 4 : 3, picture.pixelSize);
    int n = c.localColours ? c.localColours : c.globalColours;
    int salt = c.localColours ? 7 : 0;
    int wrong = 0;
    for (int y = 0; y < c.height; y++) {
	for (int x = 0; x < c.width; x++) {
	    const unsigned char *p = picture.pixels
		    + ((size_t) y * c.width + x) * picture.pixelSize;
	    int index = pixel_index(x, y, n);
	    GifColorType e = entry_colour(index, salt);
	    unsigned char want[4] = {e.Red, e.Green, e.Blue, 255};
	    if (index == c.transparent) {
		memset(want, 0, 4);
	    }
	    wrong += memcmp(p, want, picture.pixelSize) != 0;
	}
    }
    EXPECT_EQ(0, wrong) << "pixels differing from the written image";
    gif_free_picture(&picture);
    EXPECT_EQ(nullptr, picture.pixels);
}

INSTANTIATE_TEST_SUITE_P(Valid, EncodedImage, ::testing::ValuesIn(encodeCases),
    [](const ::testing::TestParamInfo<EncodeCase> &info) {
	return std::string(info.param.name);
    });

/*
 * Hand-made streams.
 */

static Bytes
hex(const char *text)
{
    Bytes out;
    for (; text[0] && text[1]; text += 2) {
	out.push_back((unsigned char) std::stoi(std::string(text, 2), nullptr, 16));
    }
    return out;
}

static void
put16(Bytes &out, int value)
{
    out.push_back((unsigned char) (value & 0xff));
    out.push_back((unsigned char) (value >> 8));
}

/* A GIF89a header and screen with a global table of 2 << bits colours. */
static Bytes
screen(int width, int height, int bits = 0, bool table = true)
{
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    put16(out, width);
    put16(out, height);
    out.push_back((unsigned char) ((table ? 0x80 : 0) | bits));
    out.push_back(0);
    out.push_back(0);
    if (table) {
	for (int i = 0; i < (2 << bits); i++) {
	    GifColorType c = entry_colour(i, 0);
	    out.insert(out.end(), {c.Red, c.Green, c.Blue});
	}
    }
    return out;
}

/*
 * An image descriptor and its data: the code size byte, then the codes
 * packed at a fixed width of codeSize + 1 bits (the width a decoder
 * uses for the first codes after a clear), in one sub-block, then the
 * empty sub-block, then the trailer.
 */
static Bytes
image(Bytes out, int width, int height, int codeSize, std::vector<int> codes)
{
    out.push_back(',');
    put16(out, 0);
    put16(out, 0);
    put16(out, width);
    put16(out, height);
    out.push_back(0);
    out.push_back((unsigned char) codeSize);
    Bytes data;
    unsigned bits = 0, count = 0;
    for (int code : codes) {
	bits |= (unsigned) code << count;
	count += codeSize + 1;
	while (count >= 8) {
	    data.push_back((unsigned char) bits);
	    bits >>= 8;
	    count -= 8;
	}
    }
    if (count > 0) {
	data.push_back((unsigned char) bits);
    }
    out.push_back((unsigned char) data.size());
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(0);
    out.push_back(';');
    return out;
}

/*
 * A valid 2 by 2 image, code size 2: the four literals 0 to 3, each
 * after a clear so that every code keeps the first width, then the end.
 */
static Bytes
small_gif()
{
    return image(screen(2, 2, 1), 2, 2, 2, {4, 0, 4, 1, 4, 2, 4, 3, 5});
}

static Bytes
cut(Bytes bytes, size_t drop)
{
    bytes.resize(bytes.size() - drop);
    return bytes;
}

/* The bytes with extra ones inserted at an offset from the end. */
static Bytes
splice(Bytes bytes, size_t fromEnd, const Bytes &extra)
{
    bytes.insert(bytes.end() - fromEnd, extra.begin(), extra.end());
    return bytes;
}

static Bytes
with_code_size(int size)
{
    Bytes bytes = small_gif();
    bytes[screen(2, 2, 1).size() + 10] = (unsigned char) size;
    return bytes;
}

static Bytes
comment_blocks(int count)
{
    Bytes out = screen(2, 2, 1);
    for (int i = 0; i < count; i++) {
	out.insert(out.end(), {0x21, 0xfe, 0x01, 'x', 0x00});
    }
    Bytes rest = small_gif();
    out.insert(out.end(), rest.begin() + screen(2, 2, 1).size(), rest.end());
    return out;
}

struct StreamCase {
    const char *name;
    Bytes bytes;
    GifStatus status;
};

static std::vector<StreamCase>
stream_cases()
{
    Bytes good = small_gif();
    size_t header = screen(2, 2, 1).size();
    return {
	{"small", good, GIF_DECODED},
	{"no_trailer", cut(good, 1), GIF_DECODED},
	{"no_terminator_nor_trailer", cut(good, 2), GIF_DECODED},
	{"stray_byte_before_trailer", splice(good, 1, {'X'}), GIF_DECODED},
	{"stray_bytes_before_image", splice(good, good.size() - header,
	    {0x00, 'X', 0x7f}), GIF_DECODED},
	{"comment_blocks", comment_blocks(1000), GIF_DECODED},
	{"cut_in_signature", cut(good, good.size() - 4), GIF_NOT_GIF},
	{"empty", {}, GIF_NOT_GIF},
	{"png", hex("89504e470d0a1a0a0000000d49484452"), GIF_NOT_GIF},
	{"other_version", hex("474946383862"), GIF_NOT_GIF},
	{"cut_in_screen", cut(good, good.size() - 10), GIF_TRUNCATED},
	{"cut_in_colour_table", cut(good, good.size() - 15), GIF_TRUNCATED},
	{"cut_in_descriptor", cut(good, good.size() - header - 5),
	    GIF_TRUNCATED},
	{"cut_before_code_size", cut(good, good.size() - header - 10),
	    GIF_TRUNCATED},
	{"cut_in_data", cut(good, 4), GIF_TRUNCATED},
	{"trailer_only", splice(screen(2, 2, 1), 0, {';'}), GIF_NO_IMAGE},
	// The adversarial 36-byte file: self-referencing codes that overflow
	// Tk 8.6.13's decoder stack.
	{"self_referencing_codes", hex("4749463839613001c001f00000000000ffffff"
	    "2c000000003001c001000203b4ed02003b"), GIF_DAMAGED},
	{"code_size_0", with_code_size(0), GIF_DAMAGED},
	{"code_size_1", with_code_size(1), GIF_DAMAGED},
	{"code_size_12", with_code_size(12), GIF_DAMAGED},
	{"code_beyond_table", image(screen(2, 2, 1), 2, 2, 2, {4, 0, 7, 5}),
	    GIF_DAMAGED},
	{"early_end_code", image(screen(2, 2, 1), 2, 2, 2, {4, 0, 5}),
	    GIF_DAMAGED},
	{"empty_data", image(screen(2, 2, 1), 2, 2, 2, {}), GIF_DAMAGED},
	{"index_beyond_colours", image(screen(1, 1, 0), 1, 1, 2, {4, 3, 5}),
	    GIF_DAMAGED},
	{"no_colour_table", image(screen(1, 1, 0, false), 1, 1, 2, {4, 0, 5}),
	    GIF_DAMAGED},
	{"screen_without_pixels", image(screen(0, 5, 1), 2, 2, 2,
	    {4, 0, 4, 1, 4, 2, 4, 3, 5}), GIF_EMPTY},
	{"image_without_pixels", image(screen(2, 2, 1), 2, 0, 2, {4, 5}),
	    GIF_EMPTY},
	{"wide_screen", image(screen(2049, 2, 1), 2, 2, 2, {4, 0, 4, 1, 4, 2, 4, 3, 5}),
	    GIF_TOO_LARGE},
	{"tall_image", image(screen(2, 2, 1), 1, 30000, 2, {4, 0, 5}),
	    GIF_TOO_LARGE},
	{"huge_screen", image(screen(65535, 65535, 1), 2, 2, 2,
	    {4, 0, 4, 1, 4, 2, 4, 3, 5}), GIF_TOO_LARGE},
    };
}

class Stream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Stream, GetsItsStatus)
{
    const StreamCase &c = GetParam();
    GifPicture picture;
    GifStatus status = decode(c.bytes, &picture);
    EXPECT_EQ(c.status, status) << gif_status_text(status);
    EXPECT_EQ(status == GIF_DECODED, picture.pixels != nullptr);
    if (status == GIF_DECODED) {
	// The four literals of small_gif: indices 0 to 3.
	for (int i = 0; i < 4; i++) {
	    GifColorType e = entry_colour(i, 0);
	    const unsigned char *p = picture.pixels + 3 * i;
	    EXPECT_EQ(e.Red, p[0]);
	    EXPECT_EQ(e.Green, p[1]);
	    EXPECT_EQ(e.Blue, p[2]);
	}
    }
    gif_free_picture(&picture);
}

INSTANTIATE_TEST_SUITE_P(Hand, Stream, ::testing::ValuesIn(stream_cases()),
    [](const ::testing::TestParamInfo<StreamCase> &info) {
	return std::string(info.param.name);
    });

/* The size that a refusal names is the one refused, screen or image. */
TEST(GifDecode, RefusedSizeIsKept)
{
    GifPicture picture;
    Bytes tall = image(screen(304, 448, 1), 1, 30000, 2, {4, 0, 5});
    ASSERT_EQ(GIF_TOO_LARGE, decode(tall, &picture));
    EXPECT_EQ(1, picture.refusedWidth);
    EXPECT_EQ(30000, picture.refusedHeight);
    Bytes wide = image(screen(30000, 448, 1), 2, 2, 2, {4, 0, 4, 1, 4, 2, 4, 3, 5});
    ASSERT_EQ(GIF_TOO_LARGE, decode(wide, &picture));
    EXPECT_EQ(30000, picture.refusedWidth);
    EXPECT_EQ(448, picture.refusedHeight);
}

/* Every cut of a valid map either decodes (from the last pixel on) or
 * is refused as truncated; none is taken with pixels missing. */
TEST(GifDecode, EveryCutOfAMapIsTruncatedOrWhole)
{
    EncodeCase c = {"map", 30, 20, 0, 0, 30, 20, false, 16, 0, -1};
    Bytes whole = encode(c);
    GifPicture reference;
    ASSERT_EQ(GIF_DECODED, decode(whole, &reference));
    size_t size = 3 * 30 * 20;
    int decoded = 0;
    for (size_t keep = 6; keep < whole.size(); keep++) {
	Bytes part(whole.begin(), whole.begin() + keep);
	GifPicture picture;
	GifStatus status = decode(part, &picture);
	if (status == GIF_DECODED) {
	    decoded++;
	    EXPECT_EQ(0, memcmp(reference.pixels, picture.pixels, size))
		    << "cut at " << keep;
	} else {
	    EXPECT_EQ(GIF_TRUNCATED, status) << "cut at " << keep;
	}
	gif_free_picture(&picture);
    }
    // Only the cuts of the trailer and of the closing empty sub-block.
    EXPECT_EQ(2, decoded);
    gif_free_picture(&reference);
}

/* A source that fails is reported as such, not as damaged data. */
extern "C" int
failing_read(void *clientData, unsigned char *buffer, int count)
{
    int *calls = static_cast<int *>(clientData);
    if ((*calls)++ > 0) {
	return -1;
    }
    Bytes good = small_gif();
    int n = count < 20 ? count : 20;
    memcpy(buffer, good.data(), n);
    return n;
}

TEST(GifDecode, ReadErrorIsReported)
{
    int calls = 0;
    GifPicture picture;
    EXPECT_EQ(GIF_READ_FAILED, gif_decode(failing_read, &calls, &picture));
    EXPECT_EQ(nullptr, picture.pixels);
}
