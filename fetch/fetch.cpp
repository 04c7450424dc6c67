/*
 * fetch.cpp --
 *
 *	A run in four steps:
 *
 *	walk	the listings from the address down (one connection), each
 *		link taken only when it names a plain file or folder of the
 *		folder listed; folders outside the request (the other
 *		hemisphere, the other kind, years outside the period) are
 *		not listed at all;
 *	choose	the product files of the request, and of them those that are
 *		new, or whose listing line differs from the one recorded
 *		(those are asked for conditionally: a 304 keeps the file);
 *	fetch	through libcurl's multi interface, a few connections at
 *		once, each file into the run's temporary folder inside the
 *		data folder (.nivora-get-XXXXXX, made by mkdtemp), created
 *		O_CREAT|O_EXCL|O_NOFOLLOW: a small file is kept in memory
 *		until it is whole and then written by a filing thread, a
 *		larger one written as it comes; a transfer cut short resumes
 *		with a Range request (If-Range keeps it to the same file);
 *	check	whole files go to the check (the archive's decoding workers)
 *		as they come, in a few checking threads side by side while
 *		the transfers go on; a file that passes is renamed into place
 *		by a filing thread, one that fails, at any step, is tried
 *		again after a pause, three times, then listed with its
 *		reason.  The transfers' thread alone keeps the run's record
 *		and report, from the answers the other threads give it.
 *
 *	A cancelled or failed run leaves its temporaries removed; a run that
 *	was killed leaves its folder, whose files the next run takes up as
 *	transfers to resume.  The record of what was fetched,
 *	.nivora-get-state in the data folder, is rewritten (temporary and
 *	rename) at the end of every run, cancelled or not.
 *
 *	Credentials come from ~/.netrc only when a server asks (libcurl's
 *	netrc and authentication negotiation); they are never written
 *	anywhere by the program, and an address carrying them is refused.
 *	Proxies come from the usual environment variables (libcurl's own
 *	reading of them); certificates are always verified.
 */

#include "fetch.h"
#include "names.h"

#include <curl/curl.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

static std::atomic<int> interrupted(0);

void
fetch_interrupt()
{
    interrupted.store(1);
}

typedef std::chrono::steady_clock Clock;

/* Seconds from an environment variable, for the tests' short pauses. */
static double
env_seconds(const char *name, double fallback)
{
    const char *text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
	return fallback;
    }
    char *end;
    double value = std::strtod(text, &end);
    return (*end == '\0' && value >= 0) ? value : fallback;
}

bool
fetch_parse_date(const std::string &text, bool end, int *ymd)
{
    int y, m, d = 0, used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &m, &d, &used) == 3
	    && used == (int) text.size()) {
    } else if (std::sscanf(text.c_str(), "%4d-%2d%n", &y, &m, &used) == 2
	    && used == (int) text.size()) {
	d = 0;
    } else {
	return false;
    }
    if (y < 1900 || y > 2200 || m < 1 || m > 12 || d < 0 || d > 31) {
	return false;
    }
    *ymd = y * 10000 + m * 100 + (d != 0 ? d : (end ? 31 : 1));
    return true;
}

/* ---------------------------------------------------------------- names */

/* Whether a name from a listing is a plain file or folder name. */
static bool
plain_name(const std::string &name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > 255) {
	return false;
    }
    for (unsigned char c : name) {
	if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') {
	    return false;
	}
    }
    return name.compare(0, 12, ".nivora-get-") != 0;
}

static int
hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/* Percent-decoding; false on a malformed escape. */
static bool
percent_decode(const std::string &in, std::string *out)
{
    out->clear();
    for (size_t k = 0; k < in.size(); k++) {
	if (in[k] != '%') {
	    out->push_back(in[k]);
	    continue;
	}
	if (k + 2 >= in.size()) {
	    return false;
	}
	int hi = hex_value(in[k + 1]);
	int lo = hex_value(in[k + 2]);
	if (hi < 0 || lo < 0) {
	    return false;
	}
	out->push_back((char) (hi * 16 + lo));
	k += 2;
    }
    return true;
}

/* Percent-encoding of a plain name for a URL's path. */
static std::string
percent_encode(const std::string &name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
	if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
		|| (c >= '0' && c <= '9') || std::strchr("-._~", c) != nullptr) {
	    out.push_back((char) c);
	} else {
	    out.push_back('%');
	    out.push_back(hex[c >> 4]);
	    out.push_back(hex[c & 15]);
	}
    }
    return out;
}

/* The HTML character references of an attribute, the common ones. */
static std::string
html_unescape(const std::string &in)
{
    static const struct { const char *ref; char c; } refs[] = {
	{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'},
	{"&#39;", '\''}, {"&#x27;", '\''}, {"&apos;", '\''},
    };
    std::string out;
    for (size_t k = 0; k < in.size(); k++) {
	bool done = false;
	if (in[k] == '&') {
	    for (const auto &r : refs) {
		size_t n = std::strlen(r.ref);
		if (in.compare(k, n, r.ref) == 0) {
		    out.push_back(r.c);
		    k += n - 1;
		    done = true;
		    break;
		}
	    }
	}
	if (!done) {
	    out.push_back(in[k]);
	}
    }
    return out;
}

/* An address split: "scheme://authority" and the path (from its '/'). */
struct Address {
    std::string origin;
    std::string path;
};

static bool
split_address(const std::string &url, Address *out, std::string *reason)
{
    size_t colon = url.find("://");
    std::string scheme = colon == std::string::npos ? "" : url.substr(0, colon);
    for (char &c : scheme) {
	c = (char) std::tolower((unsigned char) c);
    }
    if (scheme != "http" && scheme != "https") {
	*reason = "the address must begin with http:// or https://";
	return false;
    }
    size_t slash = url.find('/', colon + 3);
    std::string authority = url.substr(colon + 3, slash == std::string::npos
	    ? std::string::npos : slash - colon - 3);
    if (authority.empty()) {
	*reason = "the address names no server";
	return false;
    }
    if (authority.find('@') != std::string::npos) {
	*reason = "the address carries credentials: give them in ~/.netrc";
	return false;
    }
    for (unsigned char c : url) {
	if (c <= 0x20 || c == 0x7f) {
	    *reason = "the address holds spaces or control characters";
	    return false;
	}
    }
    out->origin = scheme + "://" + authority;
    out->path = slash == std::string::npos ? "/" : url.substr(slash);
    size_t cut = out->path.find_first_of("?#");
    if (cut != std::string::npos) {
	out->path.erase(cut);
    }
    if (out->path.empty() || out->path.back() != '/') {
	out->path += '/';
    }
    return true;
}

/* --------------------------------------------------------------- state */

/* What is recorded of a file fetched, by its path in the data folder. */
struct Recorded {
    long long size = 0;
    std::string modified;	/* Last-Modified, as sent */
    std::string etag;
    std::string line;		/* the listing's text after the link */
};

static const char STATE_FILE[] = ".nivora-get-state";

static void
load_state(const std::string &into, std::map<std::string, Recorded> *state)
{
    FILE *f = std::fopen((into + "/" + STATE_FILE).c_str(), "r");
    if (f == nullptr) {
	return;
    }
    char *line = nullptr;
    size_t cap = 0;
    ssize_t n;
    while ((n = getline(&line, &cap, f)) > 0) {
	std::string text(line, (size_t) n);
	if (!text.empty() && text.back() == '\n') {
	    text.pop_back();
	}
	std::vector<std::string> fields;
	size_t start = 0;
	for (;;) {
	    size_t tab = text.find('\t', start);
	    fields.push_back(text.substr(start, tab - start));
	    if (tab == std::string::npos) {
		break;
	    }
	    start = tab + 1;
	}
	if (fields.size() == 5 && !fields[0].empty()) {
	    Recorded r;
	    r.size = std::atoll(fields[1].c_str());
	    r.modified = fields[2];
	    r.etag = fields[3];
	    r.line = fields[4];
	    (*state)[fields[0]] = r;
	}
    }
    std::free(line);
    std::fclose(f);
}

/* No tab or line end inside a field of the record. */
static std::string
field_text(const std::string &text)
{
    std::string out;
    for (char c : text) {
	out.push_back((c == '\t' || c == '\n' || c == '\r') ? ' ' : c);
    }
    return out;
}

static bool
save_state(const std::string &into, const std::map<std::string, Recorded> &state,
	std::string *reason)
{
    std::string path = into + "/" + STATE_FILE;
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
	*reason = "cannot record what was fetched: " + std::string(std::strerror(errno));
	return false;
    }
    std::string text;
    for (const auto &e : state) {
	text += e.first + "\t" + std::to_string(e.second.size) + "\t"
		+ field_text(e.second.modified) + "\t" + field_text(e.second.etag)
		+ "\t" + field_text(e.second.line) + "\n";
    }
    size_t done = 0;
    while (done < text.size()) {
	ssize_t n = write(fd, text.data() + done, text.size() - done);
	if (n < 0 && errno == EINTR) {
	    continue;
	}
	if (n <= 0) {
	    *reason = "cannot record what was fetched: "
		    + std::string(std::strerror(n < 0 ? errno : ENOSPC));
	    close(fd);
	    unlink(name.data());
	    return false;
	}
	done += (size_t) n;
    }
    if (close(fd) != 0 || rename(name.data(), path.c_str()) != 0) {
	*reason = "cannot record what was fetched: " + std::string(std::strerror(errno));
	unlink(name.data());
	return false;
    }
    return true;
}

/* Removes a folder and everything under it, links not followed. */
static void
remove_tree(const std::string &path)
{
    DIR *dir = opendir(path.c_str());
    if (dir != nullptr) {
	while (struct dirent *e = readdir(dir)) {
	    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
		continue;
	    }
	    std::string child = path + "/" + e->d_name;
	    struct stat st;
	    if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
		remove_tree(child);
	    } else {
		unlink(child.c_str());
	    }
	}
	closedir(dir);
    }
    rmdir(path.c_str());
}

/*
 * Makes the folders of a relative path (its last part excluded) under
 * base, refusing any part that exists as something other than a folder
 * (a link put in the way included).
 */
static bool
make_folders(const std::string &base, const std::string &relative,
	std::string *reason)
{
    size_t start = 0;
    for (;;) {
	size_t slash = relative.find('/', start);
	if (slash == std::string::npos) {
	    return true;
	}
	std::string path = base + "/" + relative.substr(0, slash);
	struct stat st;
	if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
	    *reason = "cannot make the folder " + path + ": " + std::strerror(errno);
	    return false;
	}
	if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
	    *reason = path + " is in the way: not a folder";
	    return false;
	}
	start = slash + 1;
    }
}

/*
 * make_folders, once a folder: made records the folders (relative to
 * base) already made in this run, so that the files of a folder cost no
 * look-ups after its first.
 */
static bool
make_folders_once(const std::string &base, const std::string &relative,
	std::set<std::string> *made, std::string *reason)
{
    size_t slash = relative.rfind('/');
    if (slash == std::string::npos) {
	return true;
    }
    std::string folder = relative.substr(0, slash);
    if (made->count(folder) != 0) {
	return true;
    }
    if (!make_folders(base, relative, reason)) {
	return false;
    }
    made->insert(folder);
    return true;
}

/*
 * Writes a whole file that must not exist yet (created O_EXCL, links not
 * followed); false with the reason, the file left for the caller to
 * remove, when it cannot.
 */
static bool
write_new_file(const std::string &path, const std::string &bytes,
	std::string *reason)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW
	    | O_CLOEXEC, 0644);
    if (fd < 0) {
	*reason = "cannot create the temporary: " + std::string(std::strerror(errno));
	return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
	ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
	if (n < 0 && errno == EINTR) {
	    continue;
	}
	if (n <= 0) {
	    *reason = std::string("cannot write: ")
		    + std::strerror(n < 0 ? errno : ENOSPC);
	    close(fd);
	    return false;
	}
	done += (size_t) n;
    }
    if (close(fd) != 0) {
	*reason = std::string("cannot write: ") + std::strerror(errno);
	return false;
    }
    return true;
}

/* ------------------------------------------------------------- sources */

std::string
fetch_sources_path()
{
    const char *config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config != nullptr && config[0] == '/') {
	base = config;
    } else {
	const char *home = std::getenv("HOME");
	base = std::string(home != nullptr ? home : "") + "/.config";
    }
    return base + "/nivora/sources";
}

std::vector<std::string>
fetch_sources()
{
    std::vector<std::string> out;
    FILE *f = std::fopen(fetch_sources_path().c_str(), "r");
    if (f == nullptr) {
	return out;
    }
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, f) != nullptr) {
	std::string line = buffer;
	while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
	    line.pop_back();
	}
	if (!line.empty() && line[0] != '#'
		&& std::find(out.begin(), out.end(), line) == out.end()) {
	    out.push_back(line);
	}
    }
    std::fclose(f);
    return out;
}

bool
fetch_remember_source(const std::string &url, std::string *reason)
{
    std::vector<std::string> sources = fetch_sources();
    sources.erase(std::remove(sources.begin(), sources.end(), url), sources.end());
    sources.insert(sources.begin(), url);
    if (sources.size() > 20) {
	sources.resize(20);
    }
    std::string path = fetch_sources_path();
    std::string folder = path.substr(0, path.rfind('/'));
    std::string parent = folder.substr(0, folder.rfind('/'));
    mkdir(parent.c_str(), 0700);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
	*reason = folder + ": " + std::strerror(errno);
	return false;
    }
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());	/* made 0600 */
    if (fd < 0) {
	*reason = path + ": " + std::strerror(errno);
	return false;
    }
    fchmod(fd, 0600);
    std::string text;
    for (const std::string &s : sources) {
	text += s + "\n";
    }
    bool ok = write(fd, text.data(), text.size()) == (ssize_t) text.size();
    ok = (close(fd) == 0) && ok && rename(name.data(), path.c_str()) == 0;
    if (!ok) {
	*reason = path + ": " + std::strerror(errno);
	unlink(name.data());
    }
    return ok;
}

/* ------------------------------------------------------------ transfer */

/* One file to fetch. */
struct Job {
    std::string relative;	/* path in the data folder */
    std::string url;
    std::string line;		/* the listing's text after the link */
    long long listed = -1;	/* size the listing gives, or -1 */
    bool conditional = false;	/* asked with the recorded validators */
    bool announced = false;	/* its length is in the total */
    bool resumed = false;	/* taken up from a run killed earlier */
    int tries = 0;
    Clock::time_point not_before;
    long long have = 0;		/* bytes in the temporary */
    std::string validator;	/* for If-Range: ETag or Last-Modified */
    std::string modified, etag;	/* of the response that brought it */
    std::string body;		/* a small file fetched, not yet written */
    bool buffered = false;	/* body holds it (a filing thread writes it) */
};

/* One transfer under way. */
struct Transfer {
    size_t job;
    CURL *easy = nullptr;
    int fd = -1;
    long status = 0;		/* of the last response's status line */
    long long length = -1;	/* Content-Length of that response */
    long long start = 0;	/* offset the body goes to */
    long long written = 0;	/* of this response's body */
    std::string modified, etag;
    std::string reason;		/* why the write stopped */
    std::string sidecar;	/* the validator kept beside a large file */
    std::string path;		/* of the temporary */
    bool buffer = false;	/* the body is kept in memory (body) */
    std::string body;
    long long *bytes_done = nullptr;	/* the run's count */
    long long *bytes_total = nullptr;	/* the run's total, for a file
					 * the listing gave no size */
    bool announce = false;
    struct curl_slist *headers = nullptr;
    char error[CURL_ERROR_SIZE];
};

/* Where the check of a file ended. */
enum CheckStage {
    CHECK_PLACED,		/* passed, renamed into place */
    CHECK_UNWRITTEN,		/* its temporary could not be written */
    CHECK_REFUSED,		/* not a product's file */
    CHECK_UNPLACED,		/* passed, but could not be renamed */
    CHECK_DROPPED		/* passed as the run was cancelled: left */
};

/* A check's answer on one file. */
struct Answer {
    size_t job;
    CheckStage stage;
    std::string reason;
};

/* Everything of a run. */
struct Run {
    const FetchRequest *request;
    Address base;
    std::string temp;		/* the run's temporary folder */
    std::map<std::string, Recorded> state;
    std::vector<Job> jobs;
    std::set<std::string> seen;		/* files of the listings */
    std::set<std::string> listed;	/* folders listed */
    FetchReport *report;
    FetchStatus status;
    Clock::time_point started;
    long long bytes_before_check = 0;
    CURLSH *share = nullptr;
    CURLM *multi = nullptr;		/* woken as the check answers */
    std::set<std::string> made;		/* folders of the temporary folder */
    std::vector<size_t> fetched;	/* whole, not yet queued for the check */
    /* The checking threads' queue and answers. */
    std::mutex lock;
    std::condition_variable wake;
    std::deque<size_t> to_check;
    std::condition_variable file_wake;
    std::deque<std::pair<size_t, bool>> to_file;	/* job, passed */
    std::deque<Answer> checked;
    bool closing = false;
    volatile int stop = 0;
    int checking = 0;		/* queued or taken, not answered */
    std::set<std::string> placed;	/* folders of the data folder made
					 * (under lock) */
};

static std::string
header_value(const char *line, size_t n, const char *name)
{
    size_t k = std::strlen(name);
    if (n <= k || strncasecmp(line, name, k) != 0 || line[k] != ':') {
	return std::string();
    }
    std::string value(line + k + 1, n - k - 1);
    size_t a = value.find_first_not_of(" \t");
    size_t b = value.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : value.substr(a, b - a + 1);
}

extern "C" size_t
fetch_header(char *line, size_t size, size_t count, void *data)
{
    Transfer *t = (Transfer *) data;
    size_t n = size * count;

    if (n > 5 && std::strncmp(line, "HTTP/", 5) == 0) {
	const char *space = (const char *) std::memchr(line, ' ', n);
	t->status = space != nullptr ? std::atol(space + 1) : 0;
	t->length = -1;
	t->modified.clear();
	t->etag.clear();
	return n;
    }
    std::string v = header_value(line, n, "Content-Length");
    if (!v.empty()) {
	t->length = std::atoll(v.c_str());
    }
    v = header_value(line, n, "Last-Modified");
    if (!v.empty()) {
	t->modified = v;
    }
    v = header_value(line, n, "ETag");
    if (!v.empty()) {
	t->etag = v;
    }
    return n;
}

/*
 * Files from this size on keep their validator beside their temporary
 * as it starts, so that a run killed before it could clean up leaves
 * what the next run needs to resume them (If-Range keeps that to the
 * same file).  Smaller files are fetched again whole.
 */
static const long long FETCH_SIDECAR_BYTES = 256 << 10;
static const char SIDECAR[] = ".validator";

static void
keep_validator(const std::string &path, const std::string &validator)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW
	    | O_CLOEXEC, 0600);
    if (fd >= 0) {
	if (write(fd, validator.data(), validator.size()) < 0) {
	    /* without it the file is only fetched again whole */
	}
	close(fd);
    }
}

extern "C" size_t
fetch_body(char *bytes, size_t size, size_t count, void *data)
{
    Transfer *t = (Transfer *) data;
    size_t n = size * count;

    if (t->status != 200 && t->status != 206) {
	return n;		/* an error page or a redirect's body */
    }
    if (t->status == 200 && t->start > 0 && t->written == 0) {
	/* The server sent the whole file: it starts again. */
	if (ftruncate(t->fd, 0) != 0 || lseek(t->fd, 0, SEEK_SET) != 0) {
	    t->reason = std::string("cannot write: ") + std::strerror(errno);
	    return 0;
	}
	*t->bytes_done -= t->start;
	t->start = 0;
    }
    if (t->start == 0 && t->written == 0 && !t->sidecar.empty()
	    && t->length >= FETCH_SIDECAR_BYTES
	    && (!t->etag.empty() || !t->modified.empty())) {
	keep_validator(t->sidecar, !t->etag.empty() ? t->etag : t->modified);
    }
    if (t->announce && t->length >= 0) {
	*t->bytes_total += t->start + t->length;
	t->announce = false;
    }
    long long total = t->start + t->written + (long long) n;
    if (total > FETCH_MAX_FILE_BYTES) {
	t->reason = "larger than 64 MiB, no product's file is: cut off";
	return 0;
    }
    if (t->length >= 0 && t->written + (long long) n > t->length) {
	t->reason = "the server sent more than it announced: cut off";
	return 0;
    }
    if (t->fd < 0 && !t->buffer) {
	/*
	 * A small file is kept in memory whole and written by a filing
	 * thread, which takes the file system's work off the transfers'
	 * thread; the rest go to their temporary as they come.
	 */
	if (t->start == 0 && t->length >= 0 && t->length < FETCH_SIDECAR_BYTES) {
	    t->buffer = true;
	    t->body.reserve((size_t) t->length);
	} else {
	    t->fd = open(t->path.c_str(), O_WRONLY | O_CREAT | O_EXCL
		    | O_NOFOLLOW | O_CLOEXEC, 0644);
	    if (t->fd < 0) {
		t->reason = "cannot create the temporary: "
			+ std::string(std::strerror(errno));
		return 0;
	    }
	}
    }
    if (t->buffer) {
	t->body.append(bytes, n);
	t->written += (long long) n;
	*t->bytes_done += (long long) n;
	return n;
    }
    size_t done = 0;
    while (done < n) {
	ssize_t w = write(t->fd, bytes + done, n - done);
	if (w < 0 && errno == EINTR) {
	    continue;
	}
	if (w <= 0) {
	    t->reason = std::string("cannot write: ")
		    + std::strerror(w < 0 ? errno : ENOSPC);
	    return 0;
	}
	done += (size_t) w;
    }
    t->written += (long long) n;
    *t->bytes_done += (long long) n;
    return n;
}

/* The options every handle of a run gets. */
static void
common_options(Run *run, CURL *easy, char *error)
{
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy, CURLOPT_SHARE, run->share);
    curl_easy_setopt(easy, CURLOPT_NETRC, (long) CURL_NETRC_OPTIONAL);
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, (long) CURLAUTH_ANY);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const char *ca = std::getenv("NIVORA_TEST_CA_FILE");
    if (ca != nullptr && *ca != '\0') {
	curl_easy_setopt(easy, CURLOPT_CAINFO, ca);
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
	    (long) env_seconds("NIVORA_TEST_STALL_SECONDS", 60));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "nivora");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    error[0] = '\0';
}

/* Why a transfer failed, from libcurl's code and its message. */
static std::string
curl_reason(CURLcode code, const char *error)
{
    std::string text = *error != '\0' ? error : curl_easy_strerror(code);
    if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE
	    || code == CURLE_SSL_CONNECT_ERROR) {
	text = "the server's certificate is not trusted (" + text
		+ "); add its authority to the system's certificate store";
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
	text = "the transfer stalled: " + text;
    } else if (code == CURLE_PARTIAL_FILE) {
	text = "cut short: " + text;
    } else if (code == CURLE_TOO_MANY_REDIRECTS) {
	text = "too many redirects (a loop?): " + text;
    }
    return text;
}

/* ------------------------------------------------------------- listing */

/* Appends a listing's bytes, cut off past the limit. */
struct Listing {
    std::string body;
    bool too_long = false;
};

extern "C" size_t
fetch_listing(char *bytes, size_t size, size_t count, void *data)
{
    Listing *l = (Listing *) data;
    size_t n = size * count;
    if ((long long) (l->body.size() + n) > FETCH_MAX_LISTING_BYTES) {
	l->too_long = true;
	return 0;
    }
    l->body.append(bytes, n);
    return n;
}

/* Whether a folder met in the walk can hold files of the request. */
static bool
folder_wanted(const FetchRequest &r, const std::string &name)
{
    std::string low = name;
    for (char &c : low) {
	c = (char) std::tolower((unsigned char) c);
    }
    if ((low == "north" && r.hemisphere == 'S')
	    || (low == "south" && r.hemisphere == 'N')
	    || (low == "daily" && !r.daily) || (low == "monthly" && !r.monthly)) {
	return false;
    }
    if (low.size() == 4 && std::all_of(low.begin(), low.end(), ::isdigit)) {
	int year = std::atoi(low.c_str());
	if ((r.from != 0 && year < r.from / 10000)
		|| (r.to != 0 && year > r.to / 10000)) {
	    return false;
	}
    }
    return true;
}

/* Whether a product file's name is of the request. */
static bool
file_wanted(const FetchRequest &r, const ProductName &p)
{
    if (r.hemisphere != 0 && p.hemisphere != r.hemisphere) {
	return false;
    }
    if (p.kind == NAME_ANCILLARY) {
	return true;
    }
    bool daily = p.kind == NAME_DAY || p.kind == NAME_DAYS;
    if ((daily && !r.daily) || (!daily && !r.monthly)) {
	return false;
    }
    return !((r.from != 0 && p.last < r.from) || (r.to != 0 && p.first > r.to));
}

/* The text after a link on its line, spaces collapsed. */
static std::string
line_after(const std::string &body, size_t from)
{
    size_t close = body.find("</a>", from);
    if (close == std::string::npos) {
	close = body.find("</A>", from);
    }
    if (close == std::string::npos) {
	return std::string();
    }
    size_t end = body.find_first_of("\n<", close + 4);
    std::string raw = body.substr(close + 4, end == std::string::npos
	    ? std::string::npos : end - close - 4);
    std::string out;
    for (char c : raw) {
	if (c == ' ' || c == '\t' || c == '\r') {
	    if (!out.empty() && out.back() != ' ') {
		out.push_back(' ');
	    }
	} else {
	    out.push_back(c);
	}
    }
    while (!out.empty() && out.back() == ' ') {
	out.pop_back();
    }
    return out;
}

static bool walk_folder(Run *run, CURL *easy, const std::string &relative,
	int depth, FetchProgress *progress, void *progress_data);

/*
 * Takes one link of the listing of folder (its address url, its path in
 * the data folder relative): a file of the request becomes a job, a
 * folder is walked.  Links that leave the folder are noted and dropped.
 */
static bool
take_link(Run *run, CURL *easy, const std::string &url,
	const std::string &relative, const std::string &href,
	const std::string &line, int depth, FetchProgress *progress,
	void *progress_data)
{
    std::string link = html_unescape(href);
    std::string tail;

    if (link.empty() || link[0] == '?' || link[0] == '#'
	    || link == "../" || link == ".." || link == "./" || link == ".") {
	return true;		/* sorting links, the parent, the folder */
    }
    size_t scheme = link.find("://");
    if (link.compare(0, 2, "//") == 0) {
	link = run->base.origin.substr(0, run->base.origin.find("://") + 1) + link;
	scheme = link.find("://");
    }
    if (scheme != std::string::npos
	    && link.find_first_of("/?#") > scheme) {
	if (link.compare(0, url.size(), url) != 0) {
	    run->report->notes.push_back({relative + href,
		    "link ignored: it leaves the folder tree"});
	    return true;
	}
	tail = link.substr(url.size());
    } else if (link[0] == '/') {
	std::string full = run->base.origin + link;
	if (full.compare(0, url.size(), url) != 0) {
	    run->report->notes.push_back({relative + href,
		    "link ignored: it leaves the folder tree"});
	    return true;
	}
	tail = full.substr(url.size());
    } else {
	tail = link;
    }
    if (tail.find_first_of("?#") != std::string::npos) {
	return true;
    }
    bool folder = !tail.empty() && tail.back() == '/';
    if (folder) {
	tail.pop_back();
    }
    std::string name;
    if (tail.empty()) {
	return true;
    }
    if (!percent_decode(tail, &name) || !plain_name(name)) {
	run->report->notes.push_back({relative + href,
		"link ignored: not a plain file or folder name"});
	return true;
    }
    if (folder) {
	if (depth >= FETCH_MAX_DEPTH || !folder_wanted(*run->request, name)) {
	    return true;
	}
	return walk_folder(run, easy, relative + name + "/", depth + 1,
		progress, progress_data);
    }
    ProductName product;
    if (!product_file_name(name, &product)
	    || !file_wanted(*run->request, product)) {
	return true;
    }
    std::string path = relative + name;
    if (!run->seen.insert(path).second) {
	return true;
    }
    Job job;
    job.relative = path;
    job.url = url + percent_encode(name);
    job.line = line;
    size_t space = line.rfind(' ');
    std::string last = space == std::string::npos ? line : line.substr(space + 1);
    if (!last.empty() && std::all_of(last.begin(), last.end(), ::isdigit)) {
	job.listed = std::atoll(last.c_str());
    }
    run->jobs.push_back(job);
    return true;
}

/*
 * walk_folder --
 *
 *	Lists one folder (relative to the address, "" for the address
 *	itself, else ending in '/') and takes its links.  False when the
 *	run is cancelled; a folder that cannot be listed is a failure of
 *	the report and the walk goes on.
 */

static bool
walk_folder(Run *run, CURL *easy, const std::string &relative, int depth,
	FetchProgress *progress, void *progress_data)
{
    std::string url = run->base.origin + run->base.path;
    size_t start = 0;
    while (start < relative.size()) {
	size_t slash = relative.find('/', start);
	url += percent_encode(relative.substr(start, slash - start)) + "/";
	start = slash + 1;
    }
    if (interrupted.load() || (progress != nullptr
	    && progress(progress_data, run->status) != 0)) {
	return false;
    }
    Listing listing;
    Transfer t;
    t.job = 0;
    common_options(run, easy, t.error);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, fetch_listing);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &listing);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, fetch_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    CURLcode code = curl_easy_perform(easy);
    std::string where = relative.empty() ? url : relative;
    if (listing.too_long) {
	run->report->failures.push_back({where,
		"listing larger than 4 MiB: cut off"});
	return true;
    }
    if (code != CURLE_OK) {
	run->report->failures.push_back({where, "cannot list: "
		+ curl_reason(code, t.error)});
	return true;
    }
    if (t.status != 200) {
	run->report->failures.push_back({where, "cannot list: HTTP "
		+ std::to_string(t.status)});
	return true;
    }
    run->listed.insert(relative);
    const std::string &body = listing.body;
    std::string lower = body;
    for (char &c : lower) {
	c = (char) std::tolower((unsigned char) c);
    }
    size_t at = 0;
    while ((at = lower.find("href=", at)) != std::string::npos) {
	at += 5;
	if (at >= body.size() || (body[at] != '"' && body[at] != '\'')) {
	    continue;
	}
	char quote = body[at];
	size_t end = body.find(quote, at + 1);
	if (end == std::string::npos) {
	    break;
	}
	std::string href = body.substr(at + 1, end - at - 1);
	if (!take_link(run, easy, url, relative, href, line_after(body, end),
		depth, progress, progress_data)) {
	    return false;
	}
	at = end;
    }
    return true;
}

/* ---------------------------------------------------------------- check */

/* Batches of the check: gathered for at most CHECK_GATHER_MS until they
 * hold CHECK_MIN_BATCH files, a lane's share of the queue up to
 * CHECK_MAX_BATCH. */
static const int CHECK_GATHER_MS = 10;
static const size_t CHECK_MIN_BATCH = 64;
static const size_t CHECK_MAX_BATCH = 256;

/* Threads that write and rename the files, and their batches. */
static const int FILE_THREADS = 2;
static const size_t FILE_BATCH = 32;

struct CheckThread {
    Run *run;
    FetchCheck *check;
    void *data;
};

/*
 * Puts a checked file in place (its folders made once a run); false
 * with the reason when it cannot be.
 */
static bool
place_file(Run *run, const Job &job, std::string *reason)
{
    std::string temp = run->temp + "/" + job.relative;
    std::string target = run->request->into + "/" + job.relative;
    {
	std::lock_guard<std::mutex> hold(run->lock);
	if (!make_folders_once(run->request->into, job.relative, &run->placed,
		reason)) {
	    return false;
	}
    }
    if (rename(temp.c_str(), target.c_str()) == 0) {
	return true;
    }
    if (errno == ENOENT && access(temp.c_str(), F_OK) == 0) {
	/* A folder removed under the run: made again. */
	std::lock_guard<std::mutex> hold(run->lock);
	run->placed.clear();
	if (make_folders_once(run->request->into, job.relative, &run->placed,
		reason) && rename(temp.c_str(), target.c_str()) == 0) {
	    return true;
	}
    }
    *reason = "cannot put in place: " + std::string(std::strerror(errno));
    return false;
}

/* Answers of the check, given to the transfers' thread (run->lock held). */
static void
give_answers(Run *run, std::vector<Answer> *answers)
{
    for (Answer &a : *answers) {
	run->checked.push_back(std::move(a));
    }
    run->checking -= (int) answers->size();
    answers->clear();
    curl_multi_wakeup(run->multi);
}

/*
 * file_loop --
 *
 *	One of the run's filing threads: writes the files kept in memory to
 *	their temporaries and queues them for the check, and renames those
 *	that passed it into place, so that neither the transfers nor the
 *	checks wait on the file system.
 */

static void
file_loop(Run *run)
{
    for (;;) {
	std::vector<std::pair<size_t, bool>> work;	/* job, passed */
	{
	    std::unique_lock<std::mutex> hold(run->lock);
	    run->file_wake.wait(hold, [run] {
		return run->closing || !run->to_file.empty();
	    });
	    if (run->to_file.empty() || run->stop) {
		return;
	    }
	    while (!run->to_file.empty() && work.size() < FILE_BATCH) {
		work.push_back(run->to_file.front());
		run->to_file.pop_front();
	    }
	}
	std::vector<Answer> answers;
	std::vector<size_t> written;
	for (const auto &w : work) {
	    size_t k = w.first;
	    Job &job = run->jobs[k];
	    std::string reason;
	    if (w.second) {
		if (run->stop) {
		    answers.push_back({k, CHECK_DROPPED, ""});
		} else if (place_file(run, job, &reason)) {
		    answers.push_back({k, CHECK_PLACED, ""});
		} else {
		    answers.push_back({k, CHECK_UNPLACED, reason});
		}
		continue;
	    }
	    bool ok = write_new_file(run->temp + "/" + job.relative, job.body,
		    &reason);
	    std::string().swap(job.body);
	    job.buffered = false;
	    if (ok) {
		written.push_back(k);
	    } else {
		answers.push_back({k, CHECK_UNWRITTEN, reason});
	    }
	}
	std::lock_guard<std::mutex> hold(run->lock);
	run->to_check.insert(run->to_check.end(), written.begin(), written.end());
	if (!written.empty()) {
	    run->wake.notify_all();
	}
	give_answers(run, &answers);
    }
}

/*
 * check_loop --
 *
 *	One of the run's checking threads: takes the files written whole
 *	as they are queued and hands them to the check; those that pass go
 *	to be renamed into place.  Several run side by side, so that one's
 *	batch ending (its last files, its workers' end) never leaves the
 *	decoding idle while the transfers go on.
 */

static void
check_loop(CheckThread ct)
{
    Run *run = ct.run;
    for (;;) {
	std::vector<size_t> batch;
	{
	    std::unique_lock<std::mutex> hold(run->lock);
	    run->wake.wait(hold, [run] {
		return run->closing || !run->to_check.empty();
	    });
	    if (run->to_check.empty()) {
		return;
	    }
	    /* A few more gathered, so that a batch's start is shared. */
	    run->wake.wait_for(hold, std::chrono::milliseconds(CHECK_GATHER_MS),
		    [run] {
		return run->closing || run->to_check.size() >= CHECK_MIN_BATCH;
	    });
	    size_t share = std::max(CHECK_MIN_BATCH,
		    run->to_check.size() / FETCH_CHECK_LANES);
	    while (!run->to_check.empty() && batch.size() < share
		    && batch.size() < CHECK_MAX_BATCH) {
		batch.push_back(run->to_check.front());
		run->to_check.pop_front();
	    }
	}
	std::vector<std::string> paths, reasons(batch.size());
	for (size_t k : batch) {
	    paths.push_back(run->temp + "/" + run->jobs[k].relative);
	}
	if (ct.check != nullptr) {
	    ct.check(ct.data, paths, &reasons, &run->stop);
	}
	std::vector<Answer> answers;
	std::lock_guard<std::mutex> hold(run->lock);
	for (size_t j = 0; j < batch.size(); j++) {
	    if (!reasons[j].empty()) {
		answers.push_back({batch[j], CHECK_REFUSED, reasons[j]});
	    } else if (run->stop) {
		answers.push_back({batch[j], CHECK_DROPPED, ""});
	    } else {
		run->to_file.push_back({batch[j], true});
	    }
	}
	run->file_wake.notify_all();
	give_answers(run, &answers);
    }
}

/* ----------------------------------------------------------------- run */

static double
seconds_since(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

/* A job failed once: tried again after a pause, or reported. */
static void
job_failed(Run *run, size_t k, const std::string &reason, bool keep,
	std::deque<size_t> *pending)
{
    Job &job = run->jobs[k];
    std::string temp = run->temp + "/" + job.relative;
    if (!keep) {
	unlink(temp.c_str());
	unlink((temp + SIDECAR).c_str());
	job.have = 0;
    }
    if (++job.tries < FETCH_TRIES) {
	double pause = env_seconds("NIVORA_TEST_BACKOFF_SECONDS", 1.0)
		* (double) (1 << (job.tries - 1));
	job.not_before = Clock::now() + std::chrono::milliseconds(
		(long long) (pause * 1000));
	pending->push_back(k);
	return;
    }
    unlink(temp.c_str());
    run->report->failures.push_back({job.relative, reason});
    run->status.files_done++;
}

/* Starts one transfer; false (the job failed) when it cannot be. */
static bool
start_transfer(Run *run, CURLM *multi, size_t k, Transfer *t,
	std::string *reason)
{
    Job &job = run->jobs[k];
    std::string temp = run->temp + "/" + job.relative;
    if (!make_folders_once(run->temp, job.relative, &run->made, reason)) {
	return false;
    }
    /* A file resumed is opened here; a new one as its body begins. */
    if (job.have > 0) {
	t->fd = open(temp.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
	if (t->fd < 0) {
	    job.have = 0;
	} else {
	    job.have = lseek(t->fd, 0, SEEK_END);
	}
    }
    t->path = temp;
    t->job = k;
    t->start = job.have;
    t->sidecar = temp + SIDECAR;
    t->bytes_done = &run->status.bytes_done;
    t->bytes_total = &run->status.bytes_total;
    t->announce = job.listed < 0 && !job.announced;
    job.announced = true;
    t->easy = curl_easy_init();
    common_options(run, t->easy, t->error);
    curl_easy_setopt(t->easy, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(t->easy, CURLOPT_WRITEFUNCTION, fetch_body);
    curl_easy_setopt(t->easy, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(t->easy, CURLOPT_HEADERFUNCTION, fetch_header);
    curl_easy_setopt(t->easy, CURLOPT_HEADERDATA, t);
    curl_easy_setopt(t->easy, CURLOPT_PRIVATE, t);
    if (job.have > 0) {
	/* A server that ignores the range answers 200: the body callback
	 * then starts the file again. */
	t->headers = curl_slist_append(t->headers,
		("Range: bytes=" + std::to_string(job.have) + "-").c_str());
	if (!job.validator.empty()) {
	    t->headers = curl_slist_append(t->headers,
		    ("If-Range: " + job.validator).c_str());
	}
    }
    auto recorded = run->state.find(job.relative);
    if (job.conditional && job.have == 0 && recorded != run->state.end()) {
	if (!recorded->second.etag.empty()) {
	    t->headers = curl_slist_append(t->headers,
		    ("If-None-Match: " + recorded->second.etag).c_str());
	}
	if (!recorded->second.modified.empty()) {
	    t->headers = curl_slist_append(t->headers,
		    ("If-Modified-Since: " + recorded->second.modified).c_str());
	}
    }
    if (t->headers != nullptr) {
	curl_easy_setopt(t->easy, CURLOPT_HTTPHEADER, t->headers);
    }
    curl_multi_add_handle(multi, t->easy);
    return true;
}

static void
end_transfer(CURLM *multi, Transfer *t)
{
    curl_multi_remove_handle(multi, t->easy);
    curl_easy_cleanup(t->easy);
    curl_slist_free_all(t->headers);
    if (t->fd >= 0) {
	close(t->fd);
    }
    delete t;
}

/*
 * Writes what arrived of a small file cut short to its temporary, so
 * that the next try resumes after it; false when there is nothing to
 * resume from.
 */
static bool
keep_arrived(Transfer *t)
{
    std::string reason;
    if (!t->buffer) {
	return true;
    }
    if (t->body.empty() || !write_new_file(t->path, t->body, &reason)) {
	unlink(t->path.c_str());
	return false;
    }
    return true;
}

/*
 * A transfer ended: the file goes to the check, is kept (304), or
 * failed (tried again, resumed when what arrived is good so far).
 */
static void
transfer_done(Run *run, Transfer *t, CURLcode code, std::deque<size_t> *pending)
{
    Job &job = run->jobs[t->job];
    size_t k = t->job;
    long long have = t->start + t->written;
    std::string reason;

    if (t->fd >= 0 && close(t->fd) != 0 && t->reason.empty()) {
	t->reason = std::string("cannot write: ") + std::strerror(errno);
    }
    t->fd = -1;
    if (!t->etag.empty()) {
	job.validator = t->etag;
    } else if (!t->modified.empty()) {
	job.validator = t->modified;
    }
    if (!t->reason.empty()) {
	reason = t->reason;
	bool resumable = t->reason.compare(0, 12, "cannot write") == 0;
	job.have = resumable ? have : 0;
	run->status.bytes_done -= resumable ? 0 : t->written;
	job_failed(run, k, reason, resumable, pending);
	return;
    }
    if (code == CURLE_OK && t->status == 304) {
	Recorded &r = run->state[job.relative];
	r.line = job.line;
	run->report->unchanged++;
	run->status.files_done++;
	unlink((run->temp + "/" + job.relative).c_str());
	return;
    }
    if (code == CURLE_OK && (t->status == 200 || t->status == 206)) {
	long long expected = t->length >= 0 ? t->start + t->length : job.listed;
	if (expected >= 0 && have != expected) {
	    reason = "cut short: " + std::to_string(have) + " of "
		    + std::to_string(expected) + " bytes";
	    job.have = keep_arrived(t) ? have : 0;
	    if (job.have == 0) {
		run->status.bytes_done -= t->written;
	    }
	    job_failed(run, k, reason, job.have > 0, pending);
	    return;
	}
	job.have = have;
	job.modified = t->modified;
	job.etag = t->etag;
	if (t->fd < 0 && t->written == 0) {
	    t->buffer = true;	/* an empty body: written as the others */
	}
	job.buffered = t->buffer;
	job.body.swap(t->body);
	run->fetched.push_back(k);
	return;
    }
    if (code == CURLE_OK) {
	reason = "HTTP " + std::to_string(t->status);
	if (t->status == 404) {
	    reason += " (not found)";
	} else if (t->status >= 500) {
	    reason += " (server error)";
	}
	job.have = 0;
    } else {
	reason = curl_reason(code, t->error);
	/* What arrived so far is good: the next try resumes after it. */
	job.have = (t->status == 200 || t->status == 206)
		&& keep_arrived(t) ? have : 0;
    }
    if (job.have == 0) {
	run->status.bytes_done -= t->written;
    }
    job_failed(run, k, reason, job.have > 0, pending);
}

/* A checked file: noted as in place, or failed. */
static void
check_done(Run *run, const Answer &a, std::deque<size_t> *pending)
{
    Job &job = run->jobs[a.job];

    if (a.stage == CHECK_PLACED) {
	Recorded fresh;
	fresh.size = job.have;
	fresh.modified = job.modified;
	fresh.etag = job.etag;
	fresh.line = job.line;
	Recorded &old = run->state[job.relative];
	bool same = old.size == fresh.size && !old.etag.empty()
		&& old.etag == fresh.etag;
	old = fresh;
	if (job.resumed) {
	    run->report->notes.push_back({job.relative,
		    "resumed where an earlier run stopped"});
	}
	if (job.conditional && !same) {
	    run->report->notes.push_back({job.relative,
		    "changed on the server: fetched anew"});
	}
	run->report->fetched++;
	run->status.files_done++;
	return;
    }
    if (a.stage == CHECK_DROPPED) {
	return;
    }
    std::string reason = a.stage == CHECK_REFUSED
	    ? "not a product's file: " + a.reason : a.reason;
    run->status.bytes_done -= job.have;
    job_failed(run, a.job, reason, false, pending);
}

/*
 * Takes up what runs that were killed before they could clean up left
 * in their temporary folders: a file that kept its validator is resumed
 * from where it stopped; the rest is removed with the folders.
 */
static void
take_up_leftovers(Run *run)
{
    DIR *dir = opendir(run->request->into.c_str());
    if (dir == nullptr) {
	return;
    }
    std::vector<std::string> old;
    while (struct dirent *e = readdir(dir)) {
	std::string name = e->d_name;
	std::string path = run->request->into + "/" + name;
	struct stat st;
	if (name.compare(0, 12, ".nivora-get-") == 0 && name != STATE_FILE
		&& path != run->temp && lstat(path.c_str(), &st) == 0
		&& S_ISDIR(st.st_mode)) {
	    old.push_back(path);
	}
    }
    closedir(dir);
    for (const std::string &folder : old) {
	for (Job &job : run->jobs) {
	    std::string from = folder + "/" + job.relative;
	    std::string to = run->temp + "/" + job.relative;
	    struct stat st, vst;
	    std::string reason;
	    if (job.have != 0 || lstat(from.c_str(), &st) != 0
		    || !S_ISREG(st.st_mode) || st.st_size <= 0
		    || lstat((from + SIDECAR).c_str(), &vst) != 0
		    || !S_ISREG(vst.st_mode) || vst.st_size > 1024) {
		continue;
	    }
	    FILE *f = std::fopen((from + SIDECAR).c_str(), "r");
	    char text[1025] = "";
	    size_t n = f != nullptr ? std::fread(text, 1, 1024, f) : 0;
	    if (f != nullptr) {
		std::fclose(f);
	    }
	    text[n] = '\0';
	    if (n > 0 && make_folders(run->temp, job.relative, &reason)
		    && rename(from.c_str(), to.c_str()) == 0
		    && rename((from + SIDECAR).c_str(), (to + SIDECAR).c_str()) == 0) {
		job.have = st.st_size;
		job.validator = text;
		job.resumed = true;
	    }
	}
	remove_tree(folder);
    }
}

/*
 * Chooses the jobs to run: the files not here, or here with a listing
 * line other than the one recorded (asked for conditionally).  Files
 * recorded but gone from a folder listed are noted, never deleted.
 */
static void
choose(Run *run)
{
    std::vector<Job> chosen;
    for (Job &job : run->jobs) {
	std::string local = run->request->into + "/" + job.relative;
	struct stat st;
	bool here = stat(local.c_str(), &st) == 0 && S_ISREG(st.st_mode);
	auto r = run->state.find(job.relative);
	if (here && r != run->state.end() && r->second.size == st.st_size
		&& !job.line.empty() && r->second.line == job.line) {
	    run->report->unchanged++;
	    continue;
	}
	if (here && r == run->state.end() && job.listed >= 0
		&& job.listed == st.st_size) {
	    Recorded fresh;		/* put here by other means */
	    fresh.size = st.st_size;
	    fresh.line = job.line;
	    run->state[job.relative] = fresh;
	    run->report->unchanged++;
	    continue;
	}
	job.conditional = here && r != run->state.end();
	if (r != run->state.end()) {
	    job.validator = !r->second.etag.empty() ? r->second.etag
		    : r->second.modified;
	}
	chosen.push_back(job);
    }
    for (const auto &e : run->state) {
	size_t slash = e.first.rfind('/');
	std::string folder = slash == std::string::npos ? ""
		: e.first.substr(0, slash + 1);
	std::string name = e.first.substr(slash == std::string::npos ? 0 : slash + 1);
	ProductName product;
	if (run->listed.count(folder) != 0 && run->seen.count(e.first) == 0
		&& product_file_name(name, &product)
		&& file_wanted(*run->request, product)) {
	    run->report->notes.push_back({e.first,
		    "removed on the server: kept here"});
	}
    }
    run->jobs.swap(chosen);
}

FetchResult
fetch_run(const FetchRequest &request, FetchCheck *check, void *check_data,
	FetchProgress *progress, void *progress_data, FetchReport *report,
	std::string *message)
{
    Run run;
    std::string reason;

    interrupted.store(0);
    run.request = &request;
    run.report = report;
    run.started = Clock::now();
    if (!split_address(request.url, &run.base, &reason)) {
	*message = request.url + ": " + reason;
	return FETCH_ERROR;
    }
    struct stat st;
    if (request.into.empty() || stat(request.into.c_str(), &st) != 0
	    || !S_ISDIR(st.st_mode)) {
	*message = request.into + ": no such folder";
	return FETCH_ERROR;
    }
    if (access(request.into.c_str(), W_OK) != 0) {
	*message = request.into + ": cannot write there";
	return FETCH_ERROR;
    }
    /* A file-size limit ends in a failed write, not in a signal. */
    signal(SIGXFSZ, SIG_IGN);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    run.share = curl_share_init();
    curl_share_setopt(run.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(run.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    load_state(request.into, &run.state);

    /* walk */
    run.status.phase = "listing";
    CURL *lister = curl_easy_init();
    bool walked = walk_folder(&run, lister, "", 0, progress, progress_data);
    curl_easy_cleanup(lister);
    if (!walked) {
	curl_share_cleanup(run.share);
	return FETCH_CANCELLED;
    }
    if (run.listed.count("") == 0) {
	curl_share_cleanup(run.share);
	*message = report->failures.empty() ? request.url + ": cannot list"
		: report->failures.back().second;
	report->failures.clear();
	return FETCH_ERROR;
    }
    choose(&run);
    if ((long) run.jobs.size() > FETCH_CONFIRM_FILES && !request.confirmed) {
	curl_share_cleanup(run.share);
	*message = std::to_string(run.jobs.size()) + " files to fetch, more than "
		+ std::to_string(FETCH_CONFIRM_FILES) + ": confirm to go on";
	return FETCH_CONFIRM;
    }
    std::string temp = request.into + "/.nivora-get-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
	curl_share_cleanup(run.share);
	*message = request.into + ": cannot make a temporary folder: "
		+ std::strerror(errno);
	return FETCH_ERROR;
    }
    run.temp = name.data();
    take_up_leftovers(&run);
    run.status.files_total = (long) run.jobs.size();
    for (const Job &job : run.jobs) {
	run.status.bytes_total += job.listed > 0 ? job.listed : 0;
	run.status.bytes_done += job.have;
    }

    /* fetch and check */
    run.status.phase = "fetching";
    CURLM *multi = curl_multi_init();
    run.multi = multi;
    std::vector<std::thread> checkers;
    for (int k = 0; k < FETCH_CHECK_LANES; k++) {
	checkers.emplace_back(check_loop, CheckThread{&run, check, check_data});
    }
    for (int k = 0; k < FILE_THREADS; k++) {
	checkers.emplace_back(file_loop, &run);
    }
    int connections = std::max(1, std::min(request.connections, 32));
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, (long) connections);
    std::deque<size_t> pending;
    for (size_t k = 0; k < run.jobs.size(); k++) {
	pending.push_back(k);
    }
    int active = 0;
    std::set<Transfer *> under_way;
    bool cancelled = false;
    Clock::time_point last_report = Clock::now() - std::chrono::seconds(1);
    for (;;) {
	/* answers of the check */
	std::deque<Answer> answers;
	int checking;
	{
	    std::lock_guard<std::mutex> hold(run.lock);
	    answers.swap(run.checked);
	    checking = run.checking;
	}
	for (const Answer &a : answers) {
	    check_done(&run, a, &pending);
	}
	/* new transfers, those whose pause is over */
	Clock::time_point now = Clock::now();
	size_t waiting = pending.size();
	while (active < connections && waiting-- > 0) {
	    size_t k = pending.front();
	    pending.pop_front();
	    if (run.jobs[k].not_before > now) {
		pending.push_back(k);
		continue;
	    }
	    Transfer *t = new Transfer();
	    if (!start_transfer(&run, multi, k, t, &reason)) {
		if (t->fd >= 0) {
		    close(t->fd);
		}
		delete t;
		job_failed(&run, k, reason, false, &pending);
		continue;
	    }
	    active++;
	    under_way.insert(t);
	}
	if (active == 0 && pending.empty() && checking == 0 && answers.empty()) {
	    break;
	}
	int running = 0;
	curl_multi_perform(multi, &running);
	CURLMsg *msg;
	int left;
	while ((msg = curl_multi_info_read(multi, &left)) != nullptr) {
	    if (msg->msg != CURLMSG_DONE) {
		continue;
	    }
	    Transfer *t;
	    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, (char **) &t);
	    CURLcode code = msg->data.result;
	    transfer_done(&run, t, code, &pending);
	    under_way.erase(t);
	    end_transfer(multi, t);
	    active--;
	}
	/* the files fetched whole to the check, at once */
	if (!run.fetched.empty()) {
	    bool written = false, kept = false;
	    {
		std::lock_guard<std::mutex> hold(run.lock);
		for (size_t k : run.fetched) {
		    if (run.jobs[k].buffered) {
			run.to_file.push_back({k, false});
			kept = true;
		    } else {
			run.to_check.push_back(k);
			written = true;
		    }
		}
		run.checking += (int) run.fetched.size();
	    }
	    run.fetched.clear();
	    if (kept) {
		run.file_wake.notify_all();
	    }
	    if (written) {
		run.wake.notify_all();
	    }
	}
	/* progress: bytes of the transfers under way counted as they come */
	if (seconds_since(last_report) >= 0.1 || active == 0) {
	    last_report = Clock::now();
	    double elapsed = seconds_since(run.started);
	    run.status.rate = elapsed > 0 ? (double) run.status.bytes_done
		    / elapsed : 0;
	    long long left_bytes = run.status.bytes_total - run.status.bytes_done;
	    run.status.seconds_left = run.status.rate > 0 && left_bytes >= 0
		    ? (double) left_bytes / run.status.rate : -1;
	    if (interrupted.load() || (progress != nullptr
		    && progress(progress_data, run.status) != 0)) {
		cancelled = true;
		break;
	    }
	}
	if (interrupted.load()) {
	    cancelled = true;
	    break;
	}
	/* No wait while a connection is free and a file waits for it. */
	bool ready = false;
	if (active < connections) {
	    Clock::time_point t = Clock::now();
	    for (size_t k : pending) {
		if (run.jobs[k].not_before <= t) {
		    ready = true;
		    break;
		}
	    }
	}
	if (!ready) {
	    curl_multi_poll(multi, nullptr, 0, active > 0 ? 50 : 20, nullptr);
	}
    }
    if (cancelled) {
	run.stop = 1;
	/* Every transfer under way ends here, with its file. */
	for (Transfer *t : under_way) {
	    end_transfer(multi, t);
	}
	under_way.clear();
    }
    {
	std::lock_guard<std::mutex> hold(run.lock);
	run.closing = true;
	if (cancelled) {
	    run.to_check.clear();
	    run.to_file.clear();
	}
    }
    run.wake.notify_all();
    run.file_wake.notify_all();
    for (std::thread &c : checkers) {
	c.join();
    }
    /* Files put in place as the run was cancelled are recorded still. */
    for (const Answer &a : run.checked) {
	if (!cancelled || a.stage == CHECK_PLACED) {
	    check_done(&run, a, &pending);
	}
    }
    run.multi = nullptr;
    curl_multi_cleanup(multi);
    curl_share_cleanup(run.share);
    remove_tree(run.temp);
    if (!save_state(request.into, run.state, &reason)) {
	report->failures.push_back({STATE_FILE, reason});
    }
    if (cancelled) {
	return FETCH_CANCELLED;
    }
    fetch_remember_source(request.url, &reason);
    return report->failures.empty() ? FETCH_OK : FETCH_INCOMPLETE;
}
