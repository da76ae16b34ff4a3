/*
 * Checks which addresses may be opened for a device approval: https ones, and in a development
 * build also plain http ones on the portal's own origin.
 */
#include "portal/portal_address.h"

#include <gtest/gtest.h>

using namespace mondrivak;

TEST(VerificationUrl, HttpsOrTheDevelopmentPortalsOwnOrigin) {
    // The origin is compared as written, port included: port 4568 and the name localhost are both
    // refused, although localhost normally means the same machine.
    const QString devPortal = QStringLiteral("http://127.0.0.1:4567");
    // Each row gives the expected answer for a release build and for a development build. The two
    // differ in the row with the portal's own http address.
    const struct {
        const char* url;
        bool release;
        bool development;
    } table[] = {
        {"https://portal.example/device?code=ABCD-EFGH", true, true},
        {"https://portal.example", true, true},
        {"http://127.0.0.1:4567/device?code=ABCD", false, true},
        {"http://127.0.0.1:4568/device", false, false},
        {"http://localhost:4567/device", false, false},
        {"http://portal.example/device", false, false},
        {"javascript:alert(1)", false, false},
        {"file:///etc/passwd", false, false},
        {"/device", false, false},
        {"https:/device", false, false},
        {"", false, false},
        {"https://portal.example/de vice", false, false},
        {"https://portal.example/\ndevice", false, false},
        {"https://portal.example/\x7f", false, false},
    };
    for (const auto& row : table) {
        // The last argument says whether to judge as a development build, so both columns are
        // tested whatever this build is.
        EXPECT_EQ(isOpenableVerificationUrl(row.url, devPortal, false), row.release) << row.url;
        EXPECT_EQ(isOpenableVerificationUrl(row.url, devPortal, true), row.development) << row.url;
    }
    // A development build trusts loopback http only when the portal itself is there.
    EXPECT_FALSE(
        isOpenableVerificationUrl("http://127.0.0.1:4567/device", "https://portal.example", true));
    EXPECT_FALSE(isOpenableVerificationUrl("http://127.0.0.1:4567/device", "", true));
}
