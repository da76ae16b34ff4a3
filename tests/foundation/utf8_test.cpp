#include "foundation/text.h"
#include "foundation/utf8.h"

#include <gtest/gtest.h>
#include <string>

using namespace mondrivak;

TEST(Utf8, DecodesLikeTheEncodingStandard) {
    const QString r(QChar(0xFFFD));
    const std::pair<QByteArray, QString> cases[] = {
        {QByteArray("plain"), QStringLiteral("plain")},
        {QByteArray("\xEF\xBB\xBFx"), QStringLiteral("x")},
        {QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"), QString(QChar(0xFEFF))},
        {QByteArray("caf\xC3\xA9"), QStringLiteral("café")},
        {QByteArray("\xF0\x9F\x98\x80"), QString::fromUtf8("\xF0\x9F\x98\x80")},
        {QByteArray("a\xFF"
                    "b"),
         QStringLiteral("a") + r + QStringLiteral("b")},
        {QByteArray("\xC0\xAF"), r + r},
        {QByteArray("\xE0\x80\x80"), r + r + r},
        {QByteArray("\xED\xA0\x80"), r + r + r},
        {QByteArray("\xF0\x9F\x98"), r},
        {QByteArray("\xF0\x9F\x98"
                    "a"),
         r + QStringLiteral("a")},
        {QByteArray("\xF4\x90\x80\x80"), r + r + r + r},
        {QByteArray("\xE2\x82"), r},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(decodeUtf8(bytes), text) << bytes.toHex().toStdString();
}

TEST(Utf8, EncodesEveryLengthAndLoneSurrogatesAsReplacement) {
    const QChar loneHigh[] = {QChar(0xD800), QChar(u'a')};
    const QChar trailingHigh[] = {QChar(u'a'), QChar(0xDBFF)};
    const QChar loneLow[] = {QChar(0xDC00)};
    const std::pair<QString, QByteArray> cases[] = {
        {QString(), QByteArray()},
        {QStringLiteral("plain"), QByteArray("plain")},
        {QStringLiteral("é\U0001F600"), QByteArray("\xC3\xA9\xF0\x9F\x98\x80")},
        // Three bytes for every unit: the most a text can grow.
        {QStringLiteral("€€€"), QByteArray("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC")},
        {QString(loneHigh, 2), QByteArray("\xEF\xBF\xBD"
                                          "a")},
        {QString(trailingHigh, 2), QByteArray("a\xEF\xBF\xBD")},
        {QString(loneLow, 1), QByteArray("\xEF\xBF\xBD")},
        // Long ASCII runs go eight units at a time; what breaks a run must still be seen.
        {QStringLiteral("abcdefgh") + QString(loneHigh, 1) + QStringLiteral("abcdefghé"),
         QByteArray("abcdefgh\xEF\xBF\xBD"
                    "abcdefgh\xC3\xA9")},
        {QStringLiteral("abcdefg€abcdefghijklmnop\U0001F600"),
         QByteArray("abcdefg\xE2\x82\xAC"
                    "abcdefghijklmnop\xF0\x9F\x98\x80")},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(encodeUtf8(text), bytes) << bytes.toHex().toStdString();
}

// Runs of ASCII go a block at a time: whatever breaks a run is found at every place in and
// around a block, as Qt's own conversions (a reference for well-formed text) find it.
TEST(Utf8, FindsWhatEndsAnAsciiRunAtEveryPlace) {
    const QString others[] = {QStringLiteral("é"), QStringLiteral("€"),
                              QStringLiteral("\U0001F600"), QString(QChar(0x7F)),
                              QString(QChar(0x100))};
    for (const QString& other : others) {
        for (qsizetype at = 0; at <= 40; ++at) {
            const QString text = QString(at, u'a') + other + QString(40 - at, u'b');
            const QByteArray bytes = text.toUtf8();
            EXPECT_EQ(encodeUtf8(text), bytes) << at;
            EXPECT_EQ(decodeUtf8(bytes), text) << at;
        }
    }
}

// Plain ASCII is copied up to the first unit to escape or beyond ASCII, wherever it lies in and
// around a block, and a text of plain ASCII is copied whole.
TEST(Text, CopyPlainAsciiStopsAtTheFirstUnitToEscapeOrBeyondAscii) {
    const char16_t stops[] = {0x00, 0x1F, u'"', u'\\', 0x7F, 0x80, 0xFF, 0x100, 0xD800, 0xFFFF};
    for (qsizetype at = 0; at <= 20; ++at) {
        for (char16_t unit : stops) {
            std::u16string text(20, u'a');
            text.insert(std::size_t(at), 1, unit);
            std::string out(text.size(), '\0');
            EXPECT_EQ(copyPlainAscii(text.data(), text.data() + text.size(), 0x7F, out.data()), at)
                << at << ' ' << int(unit);
            EXPECT_EQ(out.substr(0, std::size_t(at)), std::string(std::size_t(at), 'a'));
        }
    }
    std::u16string plain;
    std::string expected;
    for (char16_t c = 0x20; c < 0x7F; ++c) {
        if (c != u'"' && c != u'\\') {
            plain += c;
            expected += char(c);
        }
    }
    std::string out(plain.size(), '\0');
    EXPECT_EQ(copyPlainAscii(plain.data(), plain.data() + plain.size(), 0x7F, out.data()),
              qsizetype(plain.size()));
    EXPECT_EQ(out, expected);
}

// Each unit that must be escaped is found at every place in and around a block, and nothing
// else is: not a space, not U+007F unless asked for, not the units above U+7FFF.
TEST(Text, NextToEscapeFindsTheFirstUnitToEscapeAtEveryPlace) {
    const char16_t found[] = {0x00, 0x1F, u'"', u'\\'};
    const char16_t passed[] = {0x20, 0x7F, 0x8000, 0xFFFF, 0xD800, u'a'};
    for (qsizetype at = 0; at <= 20; ++at) {
        for (char16_t unit : found) {
            std::u16string text(20, u'a');
            text.insert(std::size_t(at), 1, unit);
            text += u"\"b";
            EXPECT_EQ(nextToEscape(text.data(), text.data() + text.size(), u'"'), text.data() + at)
                << at << ' ' << int(unit);
        }
        for (char16_t unit : passed) {
            std::u16string text(20, u'a');
            text.insert(std::size_t(at), 1, unit);
            const char16_t* const end = text.data() + text.size();
            EXPECT_EQ(nextToEscape(text.data(), end, u'"'), end) << at << ' ' << int(unit);
        }
        std::u16string text(20, u'a');
        text.insert(std::size_t(at), 1, char16_t(0x7F));
        EXPECT_EQ(nextToEscape(text.data(), text.data() + text.size(), 0x7F), text.data() + at);
    }
}
