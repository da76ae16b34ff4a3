/*
 * Checks who may call which command. judge_call lets a call pass when the table holds the
 * operation, the window is main and the page has the program's own origin, and otherwise throws an
 * Error. refusalOf turns that outcome into a text, so refusals can be compared with the wording
 * expected. The last test covers the origin rule alone, through pageUrl and isOwnPageUrl.
 */
#include "config/access_control.h"
#include "config/page_origin.h"
#include "foundation/error.h"

#include <gtest/gtest.h>

using namespace mondrivak;

namespace {

// Returns the text of the refusal, or an empty string when the call is permitted. Only Error is
// caught, so another kind of exception still fails the test.
QString refusalOf(const AccessControlTable& table, const QString& operation, const QString& window,
                  const QUrl& page) {
    try {
        judge_call(table, operation, window, page);
    } catch (const Error& e) {
        return e.text();
    }
    return {};
}

// The text names the operation alone, so it does not show whether the window or the page was the
// cause.
QString refusedText(const QString& operation) {
    return QStringLiteral("Command %1 not allowed by ACL").arg(operation);
}

} // namespace

// Which commands the table holds is checked against the page's client and the program's own
// commands by the program's test
// (shell.Program.ThePagesClientItsGrantsAndTheProgramsCommandsAgree).
TEST(AccessControl, EachCommandIsTheMainWindowsOnItsOwnPage) {
    const AccessControlTable table = AccessControlTable::forMainWindow();
    const QUrl own = pageUrl(QStringLiteral("/index.html"));
    // With an empty table the loop below would pass without checking anything.
    ASSERT_FALSE(table.operations().isEmpty());
    for (const QString& command : table.operations()) {
        EXPECT_NO_THROW(judge_call(table, command, QStringLiteral("main"), own))
            << command.toStdString();
        EXPECT_EQ(refusalOf(table, command, QStringLiteral("other"), own), refusedText(command));
    }
    // The path plays no part: the root of the same origin is accepted like /index.html.
    EXPECT_NO_THROW(judge_call(table, QStringLiteral("syncNow"), QStringLiteral("main"),
                               QUrl(QStringLiteral("mondrivak://app/"))));
}

TEST(AccessControl, EverythingElseIsRefusedNamingTheOperation) {
    const AccessControlTable table = AccessControlTable::forMainWindow();
    const QUrl own = pageUrl(QStringLiteral("/index.html"));
    // Each row differs from the permitted call, syncNow from main on the own page, in a single
    // argument. Names are compared with their case, and a different scheme, host, port or user
    // part is enough to refuse a page.
    const struct {
        const char* operation;
        const char* window;
        QUrl page;
    } cases[] = {
        {"syncNow", "other", own},
        {"syncNow", "Main", own},
        {"syncNow", "", own},
        {"syncNow", "main", QUrl(QStringLiteral("https://evil.example/index.html"))},
        {"syncNow", "main", QUrl(QStringLiteral("http://app/index.html"))},
        {"syncNow", "main", QUrl(QStringLiteral("mondrivak://app.evil/index.html"))},
        {"syncNow", "main", QUrl(QStringLiteral("mondrivak://app:8080/index.html"))},
        {"syncNow", "main", QUrl(QStringLiteral("mondrivak://x@app/index.html"))},
        {"syncNow", "main", QUrl(QStringLiteral("file:///index.html"))},
        {"syncNow", "main", QUrl()},
        {"keychain_get", "main", own},
        {"allow_wow_root", "main", own},
        {"read_file_text", "main", own},
        {"SyncNow", "main", own},
        {"", "main", own},
    };
    for (const auto& c : cases) {
        const QString operation = QString::fromUtf8(c.operation);
        // An empty operation is refused in the same form, which leaves two spaces after Command.
        EXPECT_EQ(refusalOf(table, operation, QString::fromUtf8(c.window), c.page),
                  refusedText(operation))
            << c.operation << " " << c.window << " " << c.page.toString().toStdString();
    }
}

TEST(AccessControl, OwnPageOriginIsStructural) {
    EXPECT_EQ(pageUrl(QStringLiteral("/index.html")).toString(),
              QStringLiteral("mondrivak://app/index.html"));
    EXPECT_EQ(pageUrl(QStringLiteral("logo.png")).toString(),
              QStringLiteral("mondrivak://app/logo.png"));
    // Scheme and host ignore case, and path, query and fragment do not matter.
    EXPECT_TRUE(isOwnPageUrl(QUrl(QStringLiteral("MONDRIVAK://APP/x?y#z"))));
    EXPECT_FALSE(isOwnPageUrl(QUrl(QStringLiteral("mondrivak://app.example/"))));
    // Without the two slashes app is a path and the address has no host.
    EXPECT_FALSE(isOwnPageUrl(QUrl(QStringLiteral("mondrivak:app"))));
}
