/*
 * Checks three separate things: which texts parse as semantic versions, how parsed versions rank,
 * and whether the version named in a signature's trusted comment matches an offered one. The first
 * two work on parsed numbers and identifiers, while the last compares names as text and so also
 * takes versions that don't parse.
 */
#include "printers.h"
#include "updates/minisign.h"
#include "updates/semver.h"

#include <gtest/gtest.h>

using namespace mondrivak;

TEST(SemanticVersion, ParsesOnlyValidVersions) {
    const auto full = parseSemanticVersion(QStringLiteral("1.20.3-beta.2+build.7"));
    // Stops the test here, as the lines below dereference the result.
    ASSERT_TRUE(full);
    EXPECT_EQ(full->major, 1u);
    EXPECT_EQ(full->minor, 20u);
    EXPECT_EQ(full->patch, 3u);
    // Identifiers are split at the dots and kept as text, the numeric ones too.
    EXPECT_EQ(full->preRelease, (QStringList{"beta", "2"}));
    EXPECT_EQ(full->build, (QStringList{"build", "7"}));
    // The largest unsigned 64-bit number still parses; the same number plus one is in the list of
    // bad versions below, so overflow is refused and not wrapped.
    EXPECT_TRUE(parseSemanticVersion(QStringLiteral("18446744073709551615.0.0")));

    for (const char* bad :
         {"", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b", "v1.2.3",
          "1.2.x", " 1.2.3", "18446744073709551616.0.0", "1.2.3-é"})
        EXPECT_FALSE(parseSemanticVersion(QString::fromUtf8(bad))) << bad;
}

// Testing neighbours in both directions is enough for a transitive order. The list holds the pairs
// that a plain text comparison gets wrong: beta.2 before beta.11, 0.2.2 before 0.10.0, and a
// pre-release before its release.
TEST(SemanticVersion, PrecedenceInOrder) {
    // Each one ranks below the next.
    const QStringList ordered = {"0.2.1-alpha",  "0.2.1-alpha.1", "0.2.1-alpha.beta",
                                 "0.2.1-beta.2", "0.2.1-beta.11", "0.2.1-rc.1",
                                 "0.2.1",        "0.2.2",         "0.10.0",
                                 "1.0.0"};
    for (qsizetype i = 0; i + 1 < ordered.size(); ++i) {
        const auto a = parseSemanticVersion(ordered[i]);
        const auto b = parseSemanticVersion(ordered[i + 1]);
        ASSERT_TRUE(a && b) << ordered[i].toStdString();
        EXPECT_LT(comparePrecedence(*a, *b), 0) << ordered[i].toStdString();
        EXPECT_GT(comparePrecedence(*b, *a), 0) << ordered[i].toStdString();
    }
    // Build metadata has no say in precedence but does count for equality, so a comparison result
    // of 0 doesn't mean that two versions are equal.
    const auto built = parseSemanticVersion(QStringLiteral("0.2.1+b1"));
    const auto plain = parseSemanticVersion(QStringLiteral("0.2.1"));
    EXPECT_EQ(comparePrecedence(*built, *plain), 0);
    EXPECT_FALSE(*built == *plain);
}

TEST(SignedVersion, TrustedCommentBinding) {
    struct Case {
        const char* comment;
        const char* offered;
        std::optional<bool> matches; // none: the comment names no version
    };
    // Fields are separated by tabs and the first version field counts. One leading "v" of the
    // signed name is dropped, so "vv0.3.0" matches "v0.3.0". An empty "version:" still names a
    // version, one that doesn't match, which differs from no version at all.
    const std::vector<Case> cases = {
        {"timestamp:1700000000\tfile:setup.msi\tversion:0.3.0", "0.3.0", true},
        {"version:v0.3.0", "0.3.0", true},
        {"version:vv0.3.0", "v0.3.0", true},
        {"version:0.3.0", "0.3.1", false},
        {"version:0.3.0+b1", "0.3.0", false},
        {"version:0.3.0-rc.1", "0.3.0", false},
        {"version:0.3.0\tversion:0.4.0", "0.4.0", false},
        {"version:nightly", "nightly", true},
        {"version:nightly", "Nightly", false},
        {"version:", "0.3.0", false},
        {"timestamp:1 version:0.3.0", "0.3.0", std::nullopt},
        {" version:0.3.0", "0.3.0", std::nullopt},
        {"Version:0.3.0", "0.3.0", std::nullopt},
        {"", "0.3.0", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto named = signedVersionOf(QString::fromUtf8(c.comment));
        // Has to hold before the comparison below, which dereferences both optionals.
        ASSERT_EQ(named.has_value(), c.matches.has_value()) << c.comment;
        if (named) {
            EXPECT_EQ(sameSignedVersion(*named, QString::fromUtf8(c.offered)), *c.matches)
                << c.comment << " / " << c.offered;
        }
    }
}
