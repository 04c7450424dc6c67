/*
 * mkfileset.cpp --
 *
 *	Build-time generator of a program's static built-in file table.  It
 *	reads a manifest of the files to embed, one "name<TAB>path" a line,
 *	and writes a C++ unit holding, in manifest order, one content block
 *	per file (Et_zFile0, Et_zFile1, ..., each followed by a NUL byte),
 *	the record table Et_FileSet with a closing record of zeros, the
 *	number of static files, the bucket array of the hash table (static
 *	files plus 40 buckets) with its size, and the table of Tcl modules
 *	among the files.
 *
 *	Files whose name ends in ".tcl" are stored compacted: empty lines and
 *	comment lines ("#" not directly followed by a letter) are left out
 *	and leading blanks and tabs removed, except on a line that continues
 *	a line ending in a backslash.  Every other file is stored unchanged.
 *	The generator refuses a compacted script that is no longer a complete
 *	Tcl script, and one where leaving a line out would change which
 *	lines form a command (a dropped line after a continued line, or a
 *	kept command line continuing a dropped comment).
 *
 *	Usage: mkfileset MANIFEST OUTPUT.cpp
 */

#include <tcl.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

/*
 * One file of the manifest.
 */

struct Entry {
    std::string name;		/* Built-in name. */
    std::string path;		/* Where the build reads it. */
    std::string data;		/* Stored form. */
};

/*
 *----------------------------------------------------------------------
 *
 * Fail --
 *
 *	Reports a fatal error and ends the generator with status 1.
 *
 *----------------------------------------------------------------------
 */

static void
Fail(
    const std::string &message)
{
    fprintf(stderr, "mkfileset: %s\n", message.c_str());
    exit(1);
}

/*
 *----------------------------------------------------------------------
 *
 * ReadFile --
 *
 *	Reads a whole file as bytes.
 *
 *----------------------------------------------------------------------
 */

static std::string
ReadFile(
    const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    std::string data;
    char buf[65536];
    size_t n;

    if (f == NULL) {
	Fail("cannot read " + path);
    }
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
	data.append(buf, n);
    }
    if (ferror(f)) {
	Fail("error reading " + path);
    }
    fclose(f);
    return data;
}

static bool
EndsWith(
    const std::string &s,
    const char *suffix)
{
    size_t n = strlen(suffix);

    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

/*
 * A line really continues when it ends in an odd number of backslashes.
 */

static bool
Continues(
    const std::string &line)
{
    size_t n = 0;

    while (n < line.size() && line[line.size() - 1 - n] == '\\') {
	n++;
    }
    return n % 2 == 1;
}

/*
 *----------------------------------------------------------------------
 *
 * Compact --
 *
 *	The stored form of a ".tcl" file (see the file header).
 *
 * Results:
 *	The compacted text; every stored line ends in one newline.  A
 *	dropped line that would change the script's commands is fatal.
 *
 *----------------------------------------------------------------------
 */

static std::string
Compact(
    const std::string &text,
    const std::string &path)
{
    std::string out;
    size_t start = 0;
    int lineNo = 0;
    bool prevBackslash = false;	/* Previous line ends in a backslash. */
    bool prevContinues = false;	/* ... and really continues. */
    bool prevKept = true;

    out.reserve(text.size());
    while (start < text.size()) {
	size_t end = text.find('\n', start);
	std::string line;
	size_t first = 0;
	bool drop;

	if (end == std::string::npos) {
	    end = text.size();
	}
	line = text.substr(start, end - start);
	start = end + 1;
	lineNo++;

	if (!prevBackslash) {
	    while (first < line.size()
		    && (line[first] == ' ' || line[first] == '\t')) {
		first++;
	    }
	}
	drop = first == line.size()
		|| (line[first] == '#' && !(first + 1 < line.size()
		&& ((line[first + 1] >= 'a' && line[first + 1] <= 'z')
		|| (line[first + 1] >= 'A' && line[first + 1] <= 'Z'))));

	if (prevContinues && prevKept && drop) {
	    Fail(path + ":" + std::to_string(lineNo) + ": leaving out this "
		    "line would join the next one to the command above");
	}
	if (prevContinues && !prevKept && !drop) {
	    size_t i = line.find_first_not_of(" \t");

	    if (i == std::string::npos || line[i] != '#') {
		Fail(path + ":" + std::to_string(lineNo) + ": this line "
			"continues a comment; leaving the comment out would "
			"make it a command");
	    }
	}
	if (!drop) {
	    out.append(line, first, std::string::npos);
	    out += '\n';
	}
	prevBackslash = !line.empty() && line[line.size() - 1] == '\\';
	prevContinues = Continues(line);
	prevKept = !drop;
    }
    return out;
}

/*
 *----------------------------------------------------------------------
 *
 * ModuleOf --
 *
 *	Recognises a Tcl module among the files: a name ending in
 *	"<name>-<version>.tm" below a module root directory "tcl<N>" (and
 *	its version subdirectories such as "8.5"); the directories between
 *	root and file become "::"-separated parts of the package name.
 *
 * Results:
 *	true with package and version filled in for a module.
 *
 *----------------------------------------------------------------------
 */

static bool
ModuleOf(
    const std::string &name,
    std::string &package,
    std::string &version)
{
    std::vector<std::string> parts;
    size_t start = 0;
    size_t root = std::string::npos;

    if (!EndsWith(name, ".tm")) {
	return false;
    }
    for (;;) {
	size_t slash = name.find('/', start);

	parts.push_back(name.substr(start, slash - start));
	if (slash == std::string::npos) {
	    break;
	}
	start = slash + 1;
    }
    for (size_t i = 0; i + 1 < parts.size(); i++) {
	const std::string &p = parts[i];

	if (p.size() > 3 && p.compare(0, 3, "tcl") == 0
		&& p.find_first_not_of("0123456789", 3) == std::string::npos) {
	    root = i;
	}
    }
    if (root == std::string::npos) {
	return false;
    }

    std::string file = parts.back();
    size_t dash = file.rfind('-');

    if (dash == std::string::npos || dash == 0 || dash + 1 >= file.size() - 3
	    || file[dash + 1] < '0' || file[dash + 1] > '9') {
	return false;
    }
    version = file.substr(dash + 1, file.size() - 3 - dash - 1);
    package.clear();
    for (size_t i = root + 1; i + 1 < parts.size(); i++) {
	if (parts[i].find_first_not_of("0123456789.") == std::string::npos) {
	    continue;		/* A version directory of the root. */
	}
	package += parts[i] + "::";
    }
    package += file.substr(0, dash);
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * CString --
 *
 *	A C string literal for a name.
 *
 *----------------------------------------------------------------------
 */

static std::string
CString(
    const std::string &s)
{
    std::string out = "\"";

    for (unsigned char c : s) {
	if (c == '"' || c == '\\') {
	    out += '\\';
	    out += (char) c;
	} else if (c < 32 || c > 126 || c == '?') {
	    char buf[8];

	    snprintf(buf, sizeof(buf), "\\%03o", c);
	    out += buf;
	} else {
	    out += (char) c;
	}
    }
    return out + "\"";
}

/*
 *----------------------------------------------------------------------
 *
 * ReadManifest --
 *
 *	Reads the manifest: "name<TAB>path" lines; empty lines are skipped.
 *
 *----------------------------------------------------------------------
 */

static std::vector<Entry>
ReadManifest(
    const std::string &path)
{
    std::string text = ReadFile(path);
    std::vector<Entry> entries;
    size_t start = 0;

    while (start < text.size()) {
	size_t end = text.find('\n', start);

	if (end == std::string::npos) {
	    end = text.size();
	}
	std::string line = text.substr(start, end - start);
	start = end + 1;
	if (line.empty()) {
	    continue;
	}
	size_t tab = line.find('\t');
	if (tab == std::string::npos) {
	    Fail(path + ": line without a tab: " + line);
	}
	entries.push_back(Entry{line.substr(0, tab), line.substr(tab + 1), ""});
    }
    return entries;
}

/*
 *----------------------------------------------------------------------
 *
 * WriteTable --
 *
 *	Writes the generated unit.  Content blocks are arrays of unsigned
 *	bytes, which every compiler takes at any length and whatever the
 *	signedness of its char.
 *
 *----------------------------------------------------------------------
 */

static void
WriteTable(
    FILE *out,
    const std::vector<Entry> &entries,
    const std::string &manifest)
{
    size_t total = 0;
    size_t n = entries.size();

    fprintf(out, "/*\n * Generated by mkfileset from %s; do not edit.\n *\n"
	    " *\tThe static built-in file table of one program:\n *\n",
	    manifest.substr(manifest.find_last_of('/') + 1).c_str());
    for (const Entry &e : entries) {
	fprintf(out, " *\t%8zu  %s\n", e.data.size(), e.name.c_str());
	total += e.data.size();
    }
    fprintf(out, " *\t%8zu  bytes in %zu files\n */\n\n", total, n);
    fprintf(out, "#include \"fileset.h\"\n");

    for (size_t i = 0; i < n; i++) {
	const std::string &d = entries[i].data;

	fprintf(out, "\nstatic const unsigned char Et_zFile%zu[] = {", i);
	for (size_t j = 0; j < d.size(); j++) {
	    fprintf(out, "%s%u,", j % 20 == 0 ? "\n" : "",
		    (unsigned) (unsigned char) d[j]);
	}
	fprintf(out, "%s0\n};\n", d.size() % 20 == 0 ? "\n" : "");
    }

    fprintf(out, "\nEtBuiltinFile Et_FileSet[%zu] = {\n", n + 1);
    for (size_t i = 0; i < n; i++) {
	fprintf(out, "    {%s, (const char *) Et_zFile%zu, %zu, NULL},\n",
		CString(entries[i].name).c_str(), i, entries[i].data.size());
    }
    fprintf(out, "    {NULL, NULL, 0, NULL}\n};\n\n");
    fprintf(out, "const int Et_FileSetCount = %zu;\n", n);
    fprintf(out, "EtBuiltinFile *Et_FileHashTable[%zu];\n", n + 40);
    fprintf(out, "const int Et_FileHashSize = %zu;\n\n", n + 40);

    fprintf(out, "const EtBuiltinModule Et_ModuleSet[] = {\n");
    for (const Entry &e : entries) {
	std::string package, version;

	if (ModuleOf(e.name, package, version)) {
	    fprintf(out, "    {%s, %s, %s},\n", CString(package).c_str(),
		    CString(version).c_str(), CString(e.name).c_str());
	}
    }
    fprintf(out, "    {NULL, NULL, NULL}\n};\n");
}

int
main(
    int argc,
    char **argv)
{
    if (argc != 3) {
	Fail("usage: mkfileset MANIFEST OUTPUT.cpp");
    }
    Tcl_FindExecutable(argv[0]);

    std::string manifest = argv[1];
    std::string output = argv[2];
    std::vector<Entry> entries = ReadManifest(manifest);

    for (Entry &e : entries) {
	std::string text = ReadFile(e.path);

	if (!EndsWith(e.name, ".tcl")) {
	    e.data = text;
	    continue;
	}
	e.data = Compact(text, e.path);
	if (!Tcl_CommandComplete(e.data.c_str())) {
	    Fail(e.path + ": the compacted script is not a complete Tcl "
		    "script" + std::string(Tcl_CommandComplete(text.c_str())
		    ? "" : " (nor is the file itself)"));
	}
    }

    std::string temp = output + ".tmp";
    FILE *out = fopen(temp.c_str(), "w");

    if (out == NULL) {
	Fail("cannot write " + temp);
    }
    WriteTable(out, entries, manifest);
    if (fclose(out) != 0 || rename(temp.c_str(), output.c_str()) != 0) {
	Fail("cannot write " + output);
    }
    return 0;
}
