/*
 * Checks which version a trusted comment names and whether it equals the offered one:
 * signedVersionOf extracts the name and, where there is one, sameSignedVersion compares it.
 */
#include "foundation/semantic_version.h"
#include "printers.h"
#include "updates/minisign.h"

#include <gtest/gtest.h>

using namespace mondrivak;

TEST(SignedVersion, TrustedCommentBinding) {
    struct Case {
        const char* comment;
        const char* offered;
        std::optional<bool> matches; // none: the comment names no version
    };
    // The match is by text, not by rank: "0.3.0+b1" is refused for "0.3.0" although build metadata
    // doesn't change precedence, and "nightly" matches itself but not "Nightly". A space doesn't
    // separate fields, so "timestamp:1 version:0.3.0" names nothing.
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
        ASSERT_EQ(named.has_value(), c.matches.has_value()) << c.comment;
        // Rows without a version end here, as there is no name to compare.
        if (named) {
            EXPECT_EQ(sameSignedVersion(*named, QString::fromUtf8(c.offered)), *c.matches)
                << c.comment << " / " << c.offered;
        }
    }
}
