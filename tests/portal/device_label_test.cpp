/*
 * Checks the label a device gives itself: a system word and the date, day first, taken in local
 * time.
 */
#include "portal/device_label.h"
#include "support/environment.h"

#include <gtest/gtest.h>

using namespace mondrivak;

TEST(DeviceLabel, SystemWordAndItalianDate) {
    // Day and month are single digits here, so the zero padding shows.
    const QDateTime march5(QDate(2026, 3, 5), QTime(10, 30), Qt::LocalTime);
    EXPECT_EQ(formatDeviceLabel(u"windows", march5), QString::fromUtf8("Windows · 05/03/2026"));
    EXPECT_EQ(formatDeviceLabel(u"macos", march5), QString::fromUtf8("macOS · 05/03/2026"));
    EXPECT_EQ(formatDeviceLabel(u"linux", march5), QString::fromUtf8("Linux · 05/03/2026"));
    // The match is case-sensitive, and a kind that is not recognised falls back to Linux.
    EXPECT_EQ(formatDeviceLabel(u"Windows", march5), QString::fromUtf8("Linux · 05/03/2026"));
    EXPECT_EQ(formatDeviceLabel(u"", march5), QString::fromUtf8("Linux · 05/03/2026"));
    const QDateTime december(QDate(2025, 12, 31), QTime(23, 59), Qt::LocalTime);
    EXPECT_EQ(formatDeviceLabel(u"windows", december), QString::fromUtf8("Windows · 31/12/2025"));
}

TEST(DeviceLabel, UsesLocalTimeAndTheBuildsSystem) {
    // Rome is an hour ahead of UTC in March: half past eleven at night in UTC is the next day
    // there.
    const test::ScopedEnvironment rome("TZ", "Europe/Rome");
    // This instant is 00:30 on 5 March in Rome, so a label made from the UTC date would read
    // 04/03/2026.
    const QDateTime lateInUtc(QDate(2026, 3, 4), QTime(23, 30), Qt::UTC);
    EXPECT_EQ(formatDeviceLabel(u"windows", lateInUtc), QString::fromUtf8("Windows · 05/03/2026"));
#if defined(Q_OS_LINUX)
    EXPECT_EQ(buildOsKind(), "linux");
    // The form without a kind takes the system from the build.
    EXPECT_EQ(formatDeviceLabel(lateInUtc), QString::fromUtf8("Linux · 05/03/2026"));
#endif
}
