/*
 * Pins how failures become the short Italian messages shown to the user. describeError looks in a
 * text for a marker of the form "(os error N)" and replaces the whole text with the message for N;
 * without a well-formed marker the text comes back unchanged. systemErrorText sits on the other
 * side: it turns an errno value into a text whose marker carries the matching Windows code, so the
 * last test runs both in sequence.
 */
#include "foundation/error.h"
#include "foundation/native_file_system.h"

#include <cerrno>
#include <gtest/gtest.h>

using namespace mondrivak;

TEST(DescribeError, MapsTheFirstWellFormedMarker) {
    const QString access = QStringLiteral(
        "accesso negato: chiudi i programmi che usano la cartella o controlla i permessi");
    // The number is compared by value but printed as written: 002 gives the message for 2, while
    // the unlisted 007 keeps its zeros. Twenty nines overflow 64 bits and must still come back
    // digit for digit. A malformed marker does not end the search, so "(os error ) (os error 2)"
    // yields the message for 2.
    const std::pair<const char*, QString> cases[] = {
        {"API error 500", QStringLiteral("API error 500")},
        {"", QString()},
        {"write C:/x: Access is denied. (os error 5)", access},
        {"(os error 2)", QStringLiteral("file non trovato")},
        {"(os error 3)", QStringLiteral("cartella non trovata")},
        {"(os error 32)",
         QStringLiteral("file in uso da un altro programma (WoW, un antivirus o Esplora file)")},
        {"(os error 39)", QStringLiteral("disco pieno")},
        {"(os error 112)", QStringLiteral("disco pieno")},
        {"(os error 145)", QStringLiteral("la cartella non è vuota")},
        {"(os error 183)", QStringLiteral("esiste già un file con questo nome")},
        {"x (os error 1224) y", QStringLiteral("errore di sistema 1224")},
        {"(os error 002)", QStringLiteral("file non trovato")},
        {"(os error 007)", QStringLiteral("errore di sistema 007")},
        {"(os error 99999999999999999999)",
         QStringLiteral("errore di sistema 99999999999999999999")},
        {"(os error 32) then (os error 5)",
         QStringLiteral("file in uso da un altro programma (WoW, un antivirus o Esplora file)")},
        {"(os error 5", QStringLiteral("(os error 5")},
        {"(OS ERROR 5)", QStringLiteral("(OS ERROR 5)")},
        {"(os error x5)", QStringLiteral("(os error x5)")},
        {"(os error ) (os error 2)", QStringLiteral("file non trovato")},
        {"(os error  5)", QStringLiteral("(os error  5)")},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(describeError(QString::fromUtf8(in)), out) << in;
}

TEST(DescribeError, TakesTheTextOfAnyFailure) {
    // The first 14 characters are exactly "accesso negato", enough to tell that code 5 was
    // recognised.
    EXPECT_EQ(describeError(Error(QStringLiteral("boom (os error 5)"))).left(14),
              QStringLiteral("accesso negato"));
    EXPECT_EQ(describeError(std::runtime_error("plain")), QStringLiteral("plain"));
    EXPECT_EQ(describeError(std::make_exception_ptr(Error(QStringLiteral("già")))),
              QStringLiteral("già"));
}

TEST(DescribeError, SystemErrorsGetTheirWindowsCodes) {
    const std::pair<int, const char*> cases[] = {
        {ENOENT, "file non trovato"},
        {ENOTDIR, "cartella non trovata"},
        {EACCES, "accesso negato: chiudi i programmi che usano la cartella o controlla i permessi"},
        {EPERM, "accesso negato: chiudi i programmi che usano la cartella o controlla i permessi"},
        {EROFS, "accesso negato: chiudi i programmi che usano la cartella o controlla i permessi"},
        {EBUSY, "file in uso da un altro programma (WoW, un antivirus o Esplora file)"},
        {ENOSPC, "disco pieno"},
        {EDQUOT, "disco pieno"},
        {ENOTEMPTY, "la cartella non è vuota"},
        {EEXIST, "esiste già un file con questo nome"},
    };
    for (const auto& [number, text] : cases) {
        // The operation and path must vanish from the result, since the marker replaces the
        // surrounding text too.
        EXPECT_EQ(
            describeError(systemErrorText(QStringLiteral("op"), QStringLiteral("/p"), number)),
            QString::fromUtf8(text))
            << number;
    }
    // An error without a Windows counterpart keeps the system's own words and no code.
    const QString other = systemErrorText(QStringLiteral("op"), QStringLiteral("/p"), ELOOP);
    EXPECT_FALSE(other.contains(QStringLiteral("os error")));
    // With no marker to find, describeError has to hand the text back untouched.
    EXPECT_EQ(describeError(other), other);
}
