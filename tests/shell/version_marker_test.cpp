/*
 * Covers what the program decides from its arguments and from a file holding the version that last
 * ran. The marker is read as an optional string, and decideOnMarker weighs it against the running
 * version to say whether to hide the window and whether to rewrite the file. Trouble with the file
 * shows as an absent marker or an unchanged disk, not as an exception.
 */
#include "shell/version_marker.h"
#include "support/temp_dir.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace mondrivak;

TEST(VersionMarker, MinimizedOnlyByTheExactArgument) {
    const QString program = QStringLiteral("/opt/mondrivak-companion");
    EXPECT_TRUE(isMinimizedStart({program, "--minimized"}));
    EXPECT_TRUE(isMinimizedStart({program, "--verbose", "x", "--minimized"}));
    // The argument counts at any position, even the first, where the program's name usually
    // stands.
    EXPECT_TRUE(isMinimizedStart({"--minimized"}));
    for (const char* other : {"--Minimized", "--minimized=1", "-minimized", "/minimized",
                              "--minimize", " --minimized", "--minimized "}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(isMinimizedStart({program, other}));
    }
}

TEST(VersionMarker, ReadsTrimmedUtf8Only) {
    const test::TempDir dir;
    struct Case {
        const char* name;
        QByteArray content;
        std::optional<QString> marker;
    };
    // A no-break space is trimmed like other white space, but a byte-order mark stays and makes
    // the marker differ from the plain version. One invalid byte discards the whole content, while
    // an empty file is still a marker, with empty text.
    const Case cases[] = {
        {"plain", "0.2.1", "0.2.1"},
        {"line end", "0.2.1\n", "0.2.1"},
        {"spaces", "  0.2.1 \t\r\n", "0.2.1"},
        {"no-break space",
         "\xc2\xa0"
         "0.2.1",
         "0.2.1"},
        {"byte-order mark",
         "\xef\xbb\xbf"
         "0.2.1",
         QStringLiteral("\uFEFF0.2.1")},
        {"invalid", "0.2.\xff", std::nullopt},
        {"empty", "", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name is also its file name, so names must be unique within the table.
        dir.write(c.name, c.content);
        EXPECT_EQ(readVersionMarker(dir(c.name)), c.marker);
    }
    EXPECT_EQ(readVersionMarker(dir("missing")), std::nullopt);
    dir.mkdir("folder");
    EXPECT_EQ(readVersionMarker(dir("folder")), std::nullopt);
}

TEST(VersionMarker, DecidesHideAndRewrite) {
    const QString v = QStringLiteral("0.2.1");
    struct Case {
        const char* name;
        bool hasPath;
        std::optional<QString> marker;
        bool minimized;
        bool hide;
        bool rewrite;
    };
    // The window hides only for a minimized start whose marker equals the running version. The
    // marker is rewritten whenever it differs or is absent, provided there is a path to write to.
    // Versions are compared whole: 0.2.10 begins with 0.2.1 and still counts as another.
    const Case cases[] = {
        {"absent", true, std::nullopt, false, false, true},
        {"absent, minimized", true, std::nullopt, true, false, true},
        {"same", true, v, false, false, false},
        {"same, minimized", true, v, true, true, false},
        {"other", true, "0.2.0", false, false, true},
        {"other, minimized", true, "0.2.0", true, false, true},
        {"longer version", true, "0.2.10", true, false, true},
        {"no folder", false, std::nullopt, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MarkerDecision decision = decideOnMarker(c.hasPath, c.marker, v, c.minimized);
        EXPECT_EQ(decision.hideWindow, c.hide);
        EXPECT_EQ(decision.rewriteMarker, c.rewrite);
    }
}

TEST(VersionMarker, WritesExactlyTheVersionAndCreatesTheFolder) {
    const test::TempDir dir;
    writeVersionMarker(dir("a/b/last-run-version"), "0.2.1");
    // Compared byte for byte, so a line end added by the writer would fail here. The second write
    // must replace the first, not append to it.
    EXPECT_EQ(dir.read("a/b/last-run-version"), "0.2.1");
    writeVersionMarker(dir("a/b/last-run-version"), "0.3.0");
    EXPECT_EQ(dir.read("a/b/last-run-version"), "0.3.0");
    // A folder in the marker's place makes the write fail quietly.
    dir.mkdir("c/last-run-version");
    writeVersionMarker(dir("c/last-run-version"), "0.2.1");
    EXPECT_TRUE(QFileInfo(dir("c/last-run-version")).isDir());
}
