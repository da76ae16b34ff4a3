/*
 * Checks that a version is parsed as a whole or not at all, and that versions rank as semantic
 * versioning orders them. Parsing gives an optional that has to be tested before use; equality
 * looks at all parts, while precedence leaves out those after the plus sign.
 */
#include "foundation/semantic_version.h"

#include <gtest/gtest.h>

using namespace mondrivak;

TEST(SemanticVersion, ParsesThreeNumbersWithOptionalIdentifiers) {
    const auto plain = parseSemanticVersion(QStringLiteral("0.2.1"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, (SemanticVersion{0, 2, 1, {}, {}}));

    // A hyphen after the first belongs to the identifier, as in x-y. Leading zeros are allowed
    // after the plus sign, as in 007, but not in a numeric identifier before it: 0.2.1-01 is
    // refused.
    const auto full = parseSemanticVersion(QStringLiteral("1.0.0-rc.1.x-y+build.007"));
    ASSERT_TRUE(full);
    EXPECT_EQ(*full,
              (SemanticVersion{1,
                               0,
                               0,
                               {QStringLiteral("rc"), QStringLiteral("1"), QStringLiteral("x-y")},
                               {QStringLiteral("build"), QStringLiteral("007")}}));

    // The largest 64-bit number still fits; one more is refused below instead of wrapping round to
    // 0.
    const auto largest = parseSemanticVersion(QStringLiteral("18446744073709551615.0.0"));
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->major, 18446744073709551615ULL);
}

TEST(SemanticVersion, RefusesEverythingElse) {
    // Nothing is trimmed or skipped, and only ASCII digits count: U+0660 is a digit in Unicode but
    // is refused.
    const char* const refused[] = {
        "",
        "0.2",
        "0.2.1.4",
        "01.2.3",
        "0.02.1",
        "0.2.01",
        "v0.2.1",
        " 0.2.1",
        "0.2.1 ",
        "0.2.1\n",
        "0..1",
        "0.2.x",
        "-1.2.3",
        "+1.2.3",
        "18446744073709551616.0.0",
        "99999999999999999999999.0.0",
        "0.2.1-",
        "0.2.1-rc..1",
        "0.2.1-01",
        "0.2.1-rc_1",
        "0.2.1+",
        "0.2.1+a..b",
        "0.2.1+a+b",
        "\u0660.2.1",
        "0.2.1-é",
    };
    for (const char* text : refused)
        EXPECT_FALSE(parseSemanticVersion(QString::fromUtf8(text))) << text;
}

TEST(SemanticVersion, PrecedenceInOrder) {
    // Each one ranks below the next.
    const QStringList ordered = {"0.2.1-alpha",  "0.2.1-alpha.1", "0.2.1-alpha.beta",
                                 "0.2.1-beta.2", "0.2.1-beta.11", "0.2.1-rc.1",
                                 "0.2.1",        "0.2.2",         "0.10.0",
                                 "1.0.0"};
    // Each neighbouring pair is compared both ways. Numeric identifiers compare as numbers, so
    // beta.2 ranks below beta.11, and a version with identifiers ranks below the same one without.
    for (qsizetype i = 0; i + 1 < ordered.size(); ++i) {
        const auto a = parseSemanticVersion(ordered[i]);
        const auto b = parseSemanticVersion(ordered[i + 1]);
        ASSERT_TRUE(a && b) << ordered[i].toStdString();
        EXPECT_LT(comparePrecedence(*a, *b), 0) << ordered[i].toStdString();
        EXPECT_GT(comparePrecedence(*b, *a), 0) << ordered[i].toStdString();
    }
    const auto built = parseSemanticVersion(QStringLiteral("0.2.1+b1"));
    const auto plain = parseSemanticVersion(QStringLiteral("0.2.1"));
    EXPECT_EQ(comparePrecedence(*built, *plain), 0);
    // Equal precedence does not mean equality, as the build identifiers still differ.
    EXPECT_FALSE(*built == *plain);
}
