#include "config/semantic_version.h"

#include <gtest/gtest.h>

using namespace mondrivak;

TEST(SemanticVersion, ParsesThreeNumbersWithOptionalIdentifiers) {
    const auto plain = parseSemanticVersion(QStringLiteral("0.2.1"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, (SemanticVersion{0, 2, 1, {}, {}}));

    const auto full = parseSemanticVersion(QStringLiteral("1.0.0-rc.1.x-y+build.007"));
    ASSERT_TRUE(full);
    EXPECT_EQ(*full,
              (SemanticVersion{1,
                               0,
                               0,
                               {QStringLiteral("rc"), QStringLiteral("1"), QStringLiteral("x-y")},
                               {QStringLiteral("build"), QStringLiteral("007")}}));

    const auto largest = parseSemanticVersion(QStringLiteral("18446744073709551615.0.0"));
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->major, 18446744073709551615ULL);
}

TEST(SemanticVersion, RefusesEverythingElse) {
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
    };
    for (const char* text : refused)
        EXPECT_FALSE(parseSemanticVersion(QString::fromUtf8(text))) << text;
}
