#include "foundation/utf8.h"

#include <gtest/gtest.h>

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

TEST(Utf8, EncodesLoneSurrogatesAsReplacement) {
    EXPECT_EQ(encodeUtf8(u"é\U0001F600"), QByteArray("\xC3\xA9\xF0\x9F\x98\x80"));
    const QChar lone[] = {QChar(0xD800), QChar(u'a')};
    EXPECT_EQ(encodeUtf8(QStringView(lone, 2)), QByteArray("\xEF\xBF\xBD"
                                                           "a"));
}
