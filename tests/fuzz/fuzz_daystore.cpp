/*
 * fuzz_daystore.cpp --
 *
 *	Structure-aware libFuzzer target of the day store's reader: the
 *	header and tables of a sound store (three days of two files, written
 *	by the store's own writer) changed as the input says, each change an
 *	offset into page 0, the tables or the days' zstd frames and a value
 *	of one, four or eight bytes, the file cut short or not, and the
 *	checksum made right again or not (a writer who knows the format can
 *	always make it right).  The result is mapped with day_store_map
 *	from a file of its own; when it is taken, every day is decoded into
 *	a buffer of exactly its size, every date printed, every slot's file
 *	looked up and every date found again, so that an offset, length,
 *	count or date the checks let through is caught by the sanitizers as
 *	a read outside the file's buffers or an overflow, and a frame whose
 *	decoding is taken must give the day as it was written.
 */

#include "daystore.h"
#include "fuzz_input.h"

#include <sys/mman.h>
#include <unistd.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

static const int COLUMNS = 304, ROWS = 449;

/* The sound store, once: its bytes, and where its tables begin. */
static std::vector<unsigned char> sound;
static size_t tables_at;
static std::vector<std::vector<unsigned char>> sound_days;
static const size_t sound_cells = (size_t) COLUMNS * ROWS;

static void
make_sound_store()
{
    DayWriter w;
    std::string reason;
    if (!day_writer_begin(&w, -1, "fuzz.days", 'N', COLUMNS, ROWS)) {
	abort();
    }
    std::vector<unsigned char> codes((size_t) COLUMNS * ROWS);
    for (int file = 0; file < 2; file++) {
	DayFile f;
	f.path = "/data/file" + std::to_string(file) + ".nc";
	f.size = 1000 + file;
	f.product = "CDR v4";
	f.generation = 4 + file;
	int index = day_writer_file(&w, f);
	for (int d = 0; d < 2 - file; d++) {
	    for (size_t k = 0; k < codes.size(); k++) {
		codes[k] = (unsigned char) (k + d + file);
	    }
	    day_writer_put(&w, index, 19000 + d, codes.data(), 1e6, 5e5);
	    sound_days.push_back(codes);
	}
    }
    int fd = -1;
    if (!day_writer_finish(&w, &reason, &fd)) {
	abort();
    }
    off_t size = lseek(fd, 0, SEEK_END);
    sound.resize((size_t) size);
    if (pread(fd, sound.data(), sound.size(), 0) != (ssize_t) size) {
	abort();
    }
    close(fd);
    uint64_t at;
    memcpy(&at, sound.data() + 56, 8);
    tables_at = (size_t) at;
}

/* The store's checksum, as its writer forms it. */
static uint64_t
store_hash(const unsigned char *p, size_t n, uint64_t h)
{
    for (size_t i = 0; i < n; i++) {
	h = (h ^ p[i]) * 0x100000001b3ULL;
    }
    return h;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (sound.empty()) {
	make_sound_store();
    }
    FuzzInput in = {data, size, 0};
    std::vector<unsigned char> bytes = sound;
    size_t page = (size_t) sysconf(_SC_PAGESIZE);
    size_t header_bytes = 80, tables_bytes = bytes.size() - tables_at;
    bool rehash = FuzzBelow(&in, 4) != 0;
    bool frames_changed = false;
    bool cut = FuzzBelow(&in, 8) == 0;
    int changes = (int) FuzzBelow(&in, 8);
    for (int k = 0; k < changes; k++) {
	/* 0: the header, 1: the tables, 2: the frames. */
	unsigned region = FuzzBelow(&in, 3);
	size_t span = region == 1 ? tables_bytes : region == 0 ? header_bytes
		: tables_at - page;
	size_t at = (region == 1 ? tables_at : region == 0 ? 0 : page)
		+ FuzzBelow(&in, (unsigned) span);
	frames_changed |= region == 2;
	static const int widths[3] = {1, 4, 8};
	int width = widths[FuzzBelow(&in, 3)];
	uint64_t value = 0;
	for (int b = 0; b < 8; b++) {
	    value = value << 8 | FuzzByte(&in);
	}
	if (at + width <= bytes.size()) {
	    memcpy(bytes.data() + at, &value, width);
	}
    }
    if (cut) {
	bytes.resize(bytes.size() - 1 - FuzzBelow(&in, (unsigned) tables_bytes));
    }
    if (rehash && bytes.size() >= tables_at + 8) {
	uint64_t sum = store_hash(bytes.data() + tables_at,
		bytes.size() - 8 - tables_at,
		store_hash(bytes.data(), page, 0xcbf29ce484222325ULL));
	memcpy(bytes.data() + bytes.size() - 8, &sum, 8);
    }

    int fd = memfd_create("fuzz-days", MFD_CLOEXEC);
    if (fd < 0 || write(fd, bytes.data(), bytes.size())
	    != (ssize_t) bytes.size()) {
	abort();
    }
    DayStore store;
    std::string reason;
    if (day_store_map(fd, "fuzz.days", &store, &reason)) {
	unsigned sum = 0;
	size_t cells = (size_t) store.columns * store.rows;
	std::vector<unsigned char> codes(cells);
	for (size_t s = 0; s < store.slots.size(); s++) {
	    bool decoded = day_store_decode(store, (int) s, codes.data());
	    if (decoded && !frames_changed && cells == sound_cells) {
		/* A frame unchanged decodes to one of the days written. */
		bool found = false;
		for (const std::vector<unsigned char> &day : sound_days) {
		    found |= day == codes;
		}
		if (!found) {
		    abort();
		}
	    }
	    for (size_t k = 0; k < cells; k++) {
		sum += codes[k];
	    }
	    const DayFile &f = store.files[store.slots[s].file];
	    sum += (unsigned) day_store_find_file(store, f) + 1;
	    sum += (unsigned) day_text(store.slots[s].date).size();
	    if (day_store_find(store, store.slots[s].date) < 0) {
		abort();	/* a date held is found */
	    }
	}
	for (int slot : store.days) {
	    if (slot < 0 || (size_t) slot >= store.slots.size()) {
		abort();
	    }
	}
	(void) sum;
    } else if (reason.empty()) {
	abort();		/* a refusal says why */
    }
    day_store_close(&store);
    return 0;
}
