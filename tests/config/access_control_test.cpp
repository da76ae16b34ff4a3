#include "config/access_control.h"
#include "config/page_origin.h"
#include "foundation/error.h"

#include <gtest/gtest.h>

using namespace mondrivak;

namespace {

const QStringList bridgeCommands{
    QStringLiteral("snapshots"),
    QStringLiteral("link"),
    QStringLiteral("cancelLink"),
    QStringLiteral("syncNow"),
    QStringLiteral("unlink"),
    QStringLiteral("setAddonEnabled"),
    QStringLiteral("addRoot"),
    QStringLiteral("removeRoot"),
    QStringLiteral("setFlag"),
    QStringLiteral("checkUpdate"),
    QStringLiteral("installUpdate"),
    QStringLiteral("hideUpdate"),
    QStringLiteral("pick_folder"),
    QStringLiteral("ask_confirmation"),
    QStringLiteral("start_with_system_enabled"),
    QStringLiteral("enable_start_with_system"),
    QStringLiteral("disable_start_with_system"),
    QStringLiteral("app_version"),
};

QString refusalOf(const AccessControlTable& table, const QString& operation, const QString& window,
                  const QUrl& page) {
    try {
        judge_call(table, operation, window, page);
    } catch (const Error& e) {
        return e.text();
    }
    return {};
}

} // namespace

TEST(AccessControl, TableHoldsExactlyTheBridgeCommandsForMain) {
    const AccessControlTable table = AccessControlTable::forMainWindow();
    QStringList expected = bridgeCommands;
    expected.sort();
    EXPECT_EQ(table.operations(), expected);
    for (const QString& command : bridgeCommands)
        EXPECT_EQ(table.grantsFor(command), QList<OperationGrant>{{QStringLiteral("main")}});
}

TEST(AccessControl, MainWindowOnItsOwnPageMayCallEveryCommand) {
    const AccessControlTable table = AccessControlTable::forMainWindow();
    for (const QString& command : bridgeCommands) {
        EXPECT_NO_THROW(judge_call(table, command, QStringLiteral("main"),
                                   pageUrl(QStringLiteral("/index.html"))))
            << command.toStdString();
    }
    EXPECT_NO_THROW(judge_call(table, QStringLiteral("syncNow"), QStringLiteral("main"),
                               QUrl(QStringLiteral("mondrivak://app/"))));
}

TEST(AccessControl, EverythingElseIsRefusedNamingTheOperation) {
    const AccessControlTable table = AccessControlTable::forMainWindow();
    const QUrl own = pageUrl(QStringLiteral("/index.html"));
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
        EXPECT_EQ(refusalOf(table, operation, QString::fromUtf8(c.window), c.page),
                  QStringLiteral("operazione non consentita: ") + operation)
            << c.operation << " " << c.window << " " << c.page.toString().toStdString();
    }
}

TEST(AccessControl, OwnPageOriginIsStructural) {
    EXPECT_EQ(pageUrl(QStringLiteral("/index.html")).toString(),
              QStringLiteral("mondrivak://app/index.html"));
    EXPECT_EQ(pageUrl(QStringLiteral("logo.png")).toString(),
              QStringLiteral("mondrivak://app/logo.png"));
    EXPECT_TRUE(isOwnPageUrl(QUrl(QStringLiteral("MONDRIVAK://APP/x?y#z"))));
    EXPECT_FALSE(isOwnPageUrl(QUrl(QStringLiteral("mondrivak://app.example/"))));
    EXPECT_FALSE(isOwnPageUrl(QUrl(QStringLiteral("mondrivak:app"))));
}
