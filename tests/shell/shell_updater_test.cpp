/*
 * Puts the shell's updater behind an UpdateController and points it at a local server that holds a
 * complete newer release for the running platform. The manifest names this platform and is signed
 * with a key made for the test, so the offer is a real one and the zero request counts show that
 * nothing was asked for. Each build gets an updater and a controller of its own, while the server
 * and the list of warnings are shared by them all.
 */
#include "foundation/clock.h"
#include "shell/shell_updater.h"
#include "signing.h"
#include "support/run.h"
#include "update_server.h"
#include "updates/update_controller.h"
#include "updates/update_manifest.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace mondrivak;
using namespace mondrivak::test;

namespace {

// Global because a Qt message handler is a plain function and can capture nothing. It is cleared
// before each build, so one build's warnings do not count against the next.
QStringList warnings;

void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg)
        warnings << message;
}

} // namespace

// This platform has no installer to start: its package manager updates the program, which says
// so (the page then offers no check). A manifest that offers this very platform a newer version
// is neither asked for nor offered, and nothing is logged, whatever the build.
TEST(ShellUpdater, WhereNoInstallerCanStartNoUpdateIsLookedFor) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows starts its installer";
#endif
    const QString manifestPath = QStringLiteral("/companion/latest.json");
    const QString packagePath = QStringLiteral("/releases/package");
    const QByteArray package = "package";
    const SigningKey key = makeSigningKey();
    UpdateServer server;
    UpdateServer::Answer manifest;
    manifest.contentType = "application/json";
    // The three-argument arg() fills all places in one pass, so a percent sequence inside the URL
    // or the signature is not replaced in turn.
    manifest.body = QStringLiteral(R"({"version":"0.3.0","platforms":{"%1":{"url":"%2",)"
                                   R"("signature":"%3"}}})")
                        .arg(currentUpdatePlatform(), server.url(packagePath),
                             signMinisign(key, package, "version:0.3.0"))
                        .toUtf8();
    server.answer(manifestPath, manifest);
    UpdateServer::Answer served;
    served.body = package;
    server.answer(packagePath, served);

    auto pause = []() -> QCoro::Task<> { co_return; };
    const auto sync = makeSyncPauser(pause, [] {});
    SystemClock clock;
    const struct {
        const char* name;
        QString key;
        bool developmentBuild;
    } builds[] = {
        {"release", publicKeySetting(key), false},
        {"development", publicKeySetting(key), true},
        {"development without an update key", QString(), true},
    };
    for (const auto& build : builds) {
        SCOPED_TRACE(build.name);
        // The running version 0.2.1 is older than the 0.3.0 on offer, and the last callback fails
        // the test if a package is ever handed over.
        ShellUpdater updater(server.url(manifestPath), build.key, QStringLiteral("0.2.1"), clock,
                             build.developmentBuild, [] { FAIL() << "handed over"; });
        EXPECT_FALSE(updater.updatesItself());
        UpdateController controller(updater.port(), *sync);
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
        run(controller.check(false));
        EXPECT_TRUE(controller.getState()->is<UpdateState::Idle>());
        // The argument decides how the same lack of an update shows: check(false) leaves the state
        // Idle, check(true) ends in Latest.
        run(controller.check(true));
        EXPECT_TRUE(controller.getState()->is<UpdateState::Latest>());
        qInstallMessageHandler(previous);
        EXPECT_FALSE(controller.hasPending());
        EXPECT_EQ(warnings, QStringList());
    }
    // Counted after the loop, so zero covers all six checks, two for each of the three builds.
    EXPECT_EQ(server.requestCount(manifestPath), 0);
    EXPECT_EQ(server.requestCount(packagePath), 0);
}
