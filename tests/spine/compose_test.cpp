/*
 * compose_test.cpp --
 *
 *	Tests of the compose-cache folder that the start-up hands to libX11:
 *	when it is set, when the user's own cache is left alone, and that a
 *	folder which is a link, another's or writable by others is never
 *	handed over.  Each case runs in a fresh home folder.
 */

#include "appinit.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

struct ComposeCase {
    const char *name;
    const char *preset;		/* XCOMPOSECACHE before the call, or NULL */
    bool user_cache;		/* ~/.compose-cache exists */
    bool xdg;			/* XDG_CACHE_HOME set to home/xdg */
    int plant;			/* 0 none, 1 nivora folder a link,
				 * 2 compose folder group-writable */
    const char *expect;		/* XCOMPOSECACHE after, relative to home,
				 * "=" for the preset, NULL for unset */
};

static const ComposeCase composeCases[] = {
    {"default_folder", NULL, false, false, 0, ".cache/nivora/compose"},
    {"xdg_folder", NULL, false, true, 0, "xdg/nivora/compose"},
    {"preset_kept", "/elsewhere", false, false, 0, "="},
    {"user_cache_kept", NULL, true, false, 0, NULL},
    {"link_refused", NULL, false, false, 1, NULL},
    {"writable_refused", NULL, false, false, 2, NULL},
};

struct ComposeTest : testing::TestWithParam<ComposeCase> {
    std::string home;

    void SetUp() override {
	char tmpl[] = "/tmp/compose-test-XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	home = tmpl;
    }
    void TearDown() override {
	std::string cmd = "rm -rf '" + home + "'";
	ASSERT_EQ(system(cmd.c_str()), 0);
    }
};

TEST_P(ComposeTest, Folder)
{
    const ComposeCase &c = GetParam();

    setenv("HOME", home.c_str(), 1);
    unsetenv("XCOMPOSECACHE");
    unsetenv("XDG_CACHE_HOME");
    if (c.preset) {
	setenv("XCOMPOSECACHE", c.preset, 1);
    }
    if (c.xdg) {
	setenv("XDG_CACHE_HOME", (home + "/xdg").c_str(), 1);
    }
    if (c.user_cache) {
	ASSERT_EQ(mkdir((home + "/.compose-cache").c_str(), 0700), 0);
    }
    if (c.plant == 1) {
	ASSERT_EQ(mkdir((home + "/.cache").c_str(), 0700), 0);
	ASSERT_EQ(mkdir((home + "/target").c_str(), 0700), 0);
	ASSERT_EQ(symlink((home + "/target").c_str(),
		(home + "/.cache/nivora").c_str()), 0);
    } else if (c.plant == 2) {
	ASSERT_EQ(system(("mkdir -p '" + home + "/.cache/nivora/compose'"
		" && chmod 0777 '" + home + "/.cache/nivora/compose'").c_str()), 0);
    }

    Et_ComposeCache();

    const char *got = getenv("XCOMPOSECACHE");
    if (c.expect == NULL) {
	EXPECT_EQ(got, nullptr) << got;
    } else if (c.expect[0] == '=') {
	ASSERT_NE(got, nullptr);
	EXPECT_STREQ(got, c.preset);
    } else {
	ASSERT_NE(got, nullptr);
	EXPECT_EQ(std::string(got), home + "/" + c.expect);
	struct stat st;
	ASSERT_EQ(lstat(got, &st), 0);
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    unsetenv("XCOMPOSECACHE");
}

INSTANTIATE_TEST_SUITE_P(Compose, ComposeTest, testing::ValuesIn(composeCases),
    [](const testing::TestParamInfo<ComposeCase> &info) {
	return std::string(info.param.name);
    });
