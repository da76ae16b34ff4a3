// The whole road of a signup: the program, linked through the development portal's approval
// page, finds the game folder, posts the queued signup, writes the feed and logs the outcome.
#include "foundation/json.h"
#include "program_fixture.h"

#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace mondrivak;
using namespace mondrivak::test;

namespace {

class DevPortal {
public:
    DevPortal() {
        m_process.start(QStringLiteral(MONDRIVAK_DEV_PORTAL), {"--port", "0"});
        m_process.waitForReadyRead(eventTimeoutMs);
        port = QString::fromUtf8(m_process.readLine()).trimmed().toInt();
    }
    ~DevPortal() { stopProcess(m_process); }

    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

    // One request; the answer's body, or nothing when it failed.
    std::optional<QByteArray> request(const QByteArray& method, const QString& path,
                                      const QByteArray& body = {},
                                      const QByteArray& type = "application/json") {
        QNetworkRequest request(QUrl(origin() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, type);
        QNetworkReply* reply = m_network.sendCustomRequest(request, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            return std::nullopt;
        return reply->readAll();
    }

    int port = 0;

private:
    QProcess m_process;
    QNetworkAccessManager m_network;
};

const char* const queuedSignup = R"(MondrivakDB = {
	["outbox"] = {
		{
			["id"] = "e2eSignup0001",
			["eventId"] = "evt-1001",
			["kind"] = "SET",
			["status"] = "SIGNED",
			["queuedAt"] = 1741600000,
		},
	},
}
)";

// Links the program through the portal's approval page, as the player does.
void linkThroughThePortal(Program& program, DevPortal& portal) {
    program.ask("invoke link {}", "");
    // The code that the player reads in the window, approved on the portal's own page.
    QString userCode;
    waitUntil([&] {
        const QString answer = program.ask("invoke snapshots {}", "answer snapshots");
        const QString json = answer.section(u' ', 3);
        try {
            userCode = parseJson(json.toUtf8())[u"app"][u"state"][u"userCode"].toText();
        } catch (...) {
        }
        return !userCode.isEmpty();
    });
    ASSERT_FALSE(userCode.isEmpty());
    QUrlQuery form;
    form.addQueryItem("code", userCode);
    form.addQueryItem("decision", "approve");
    ASSERT_TRUE(portal.request("POST", "/device", form.toString(QUrl::FullyEncoded).toUtf8(),
                               "application/x-www-form-urlencoded"));
    EXPECT_EQ(program.waitFor("answer link"), "answer link ok null");
}

// The requests that the portal received for one path.
int requestsTo(DevPortal& portal, const QString& method, const QString& path) {
    const auto requests = portal.request("GET", "/_control/requests");
    if (!requests)
        return -1;
    const Value log = parseJson(*requests);
    int count = 0;
    for (const Value& request : log[u"requests"].toList()) {
        if (request[u"method"].toText() == method && request[u"path"].toText() == path)
            ++count;
    }
    return count;
}

// The texts of the activity log in state.json; none while there is no such file.
QStringList activityLines(const Sandbox& sandbox) {
    QFile file(sandbox.dataFolder() + "/state.json");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const Value state = parseJson(file.readAll());
    QStringList lines;
    for (const Value& entry : state[u"activity"].toList())
        lines.append(entry[u"text"].toText());
    return lines;
}

// The game's folder in the sandbox: a Wine prefix's usual place.
const QString game = QStringLiteral("wine/drive_c/Program Files (x86)/World of Warcraft");

// A retail game in the sandbox whose player has one signup queued.
void writeGameWithQueuedSignup(Sandbox& sandbox) {
    sandbox.dir.write(game + "/_retail_/.flavor.info", "#Flavor\nwow\n");
    sandbox.dir.write(game + "/_retail_/WTF/Account/PLAYER/SavedVariables/Mondrivak.lua",
                      queuedSignup);
}

// The sandbox's environment with the program talking to the portal.
QProcessEnvironment portalEnvironment(const Sandbox& sandbox, const DevPortal& portal) {
    QProcessEnvironment env = sandbox.environment();
    env.insert("MONDRIVAK_PROBE_PORTAL", portal.origin());
    return env;
}

// Whether a round wrote the retail feed and logged an applied signup.
bool roundServedTheQueuedSignup(const Sandbox& sandbox) {
    const QString feed = sandbox.dir(game + "/_retail_/Interface/AddOns/Mondrivak_Feed/Feed.lua");
    const auto served = [&] {
        return QFileInfo::exists(feed) && !activityLines(sandbox).filter("applicata").isEmpty();
    };
    waitUntil(served);
    return served();
}

// A program just started, as a new player has it: ready, linked through the portal, and its first
// round over with the queued signup posted and the feed written.
void linkAndServeTheQueuedSignup(Program& program, DevPortal& portal, const Sandbox& sandbox) {
    ASSERT_EQ(program.waitFor("ready"), "ready");
    ASSERT_NO_FATAL_FAILURE(linkThroughThePortal(program, portal));
    ASSERT_TRUE(roundServedTheQueuedSignup(sandbox)) << program.seen().join('\n').toStdString();
}

} // namespace

TEST(EndToEnd, LinksPostsTheQueuedSignupAndWritesTheFeed) {
    DevPortal portal;
    ASSERT_GT(portal.port, 0);

    Sandbox sandbox;
    writeGameWithQueuedSignup(sandbox);

    Program program(sandbox, {}, portalEnvironment(sandbox, portal));
    ASSERT_NO_FATAL_FAILURE(linkAndServeTheQueuedSignup(program, portal, sandbox));

    const QStringList lines = activityLines(sandbox);
    EXPECT_TRUE(lines.filter("Incursione: Cripta dei Sussurri").filter("Presente").size() == 1)
        << lines.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo(sandbox.dir(game + "/_retail_/Interface/AddOns/Mondrivak/Mondrivak.toc"))
                    .isFile());
    EXPECT_TRUE(sandbox.dir.read(game + "/_retail_/Interface/AddOns/Mondrivak_Feed/Feed.lua")
                    .contains("Viandante#2817"));
    EXPECT_GT(requestsTo(portal, "POST", "/api/addon/v1/signups"), 0);
}

// Named pipes where the game keeps its files would block a read for ever: each read fails at
// once instead, the round ends, the rest of the game folder is served, and the program goes on
// answering the tray until "Esci".
TEST(EndToEnd, NamedPipesInTheGameFolderHoldNothingUp) {
    DevPortal portal;
    ASSERT_GT(portal.port, 0);

    Sandbox sandbox;
    writeGameWithQueuedSignup(sandbox);
    sandbox.dir.fifo(game + "/_retail_/WTF/Account/PIPED/SavedVariables/Mondrivak.lua");
    sandbox.dir.write(game + "/_classic_era_/.flavor.info", "#Flavor\nwow_classic_era\n");
    sandbox.dir.fifo(game + "/_classic_era_/Interface/AddOns/Mondrivak/Mondrivak.toc");
    sandbox.dir.fifo(game + "/_ptr_/.flavor.info");

    Program program(sandbox, {}, portalEnvironment(sandbox, portal));
    ASSERT_NO_FATAL_FAILURE(linkAndServeTheQueuedSignup(program, portal, sandbox));
    const QStringList lines = activityLines(sandbox);
    EXPECT_EQ(lines.filter("File non leggibile (Retail, PIPED): non è un file normale").size(), 1)
        << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter("Classic Era: addon non installato (non è un file normale").size(), 1)
        << lines.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(
        sandbox.dir(game + "/_classic_era_/Interface/AddOns/Mondrivak_Feed/Feed.lua")));

    // "Sincronizza ora" starts another round.
    const QString feedPath = QStringLiteral("/api/addon/v1/feed");
    const int fetched = requestsTo(portal, "GET", feedPath);
    ASSERT_GT(fetched, 0);
    program.ask("menu sync");
    waitUntil([&] { return requestsTo(portal, "GET", feedPath) > fetched; });
    EXPECT_GT(requestsTo(portal, "GET", feedPath), fetched);

    program.ask("menu quit");
    EXPECT_EQ(program.finish(), 0);
}

// On a desktop without a notification area (no tray host on the test's display), closing the
// window in the middle of a round ends the program only once that round has saved.
TEST(EndToEnd, ClosingWithoutANotificationAreaEndsOnlyAfterTheRoundHasSaved) {
    DevPortal portal;
    ASSERT_GT(portal.port, 0);
    Sandbox sandbox;
    sandbox.dir.write(game + "/_retail_/.flavor.info", "#Flavor\nwow\n");
    const QProcessEnvironment env = portalEnvironment(sandbox, portal);

    const auto issued = portal.request("POST", "/_control/tokens", "{}");
    ASSERT_TRUE(issued);
    {
        Program unlinked(sandbox, {}, env);
        ASSERT_EQ(unlinked.waitFor("ready"), "ready");
        const QString token = parseJson(*issued)[u"token"].toText();
        EXPECT_EQ(unlinked.ask("invoke keychain_set {\"token\": \"" + token + "\"}", "answer"),
                  "answer keychain_set ok null");
        unlinked.ask("menu quit");
        ASSERT_EQ(unlinked.finish(), 0);
    }
    // The next start's round waits for the feed.
    ASSERT_TRUE(
        portal.request("POST", "/_control/script",
                       R"({"path": "/api/addon/v1/feed", "delayHeadersMs": 4000, "times": 1})"));

    Program program(sandbox, {}, env);
    ASSERT_EQ(program.waitFor("ready"), "ready");
    waitUntil([&] {
        return program.ask("invoke snapshots {}", "answer snapshots").contains(R"("syncing":true)");
    });
    ASSERT_TRUE(program.ask("state", "state ").endsWith(" area=0"));
    program.ask("close");
    EXPECT_EQ(program.finish(), 0);
    // The held round ended and saved what the feed brought.
    EXPECT_TRUE(sandbox.dir.read("data/" MONDRIVAK_APP_IDENTIFIER "/state.json")
                    .contains("Incursione: Cripta dei Sussurri"));
}

// A player resets the game's settings by renaming its accounts folder, or the folder above it,
// away and letting the game make it anew: the program watches the new folder, and the game's next
// save of the addon's saved variables starts a round as before.
TEST(EndToEnd, AGameFolderResetByThePlayerIsWatchedAgain) {
    DevPortal portal;
    ASSERT_GT(portal.port, 0);
    Sandbox sandbox;
    writeGameWithQueuedSignup(sandbox);
    Program program(sandbox, {}, portalEnvironment(sandbox, portal));
    ASSERT_NO_FATAL_FAILURE(linkAndServeTheQueuedSignup(program, portal, sandbox));

    const QString wtf = game + "/_retail_/WTF";
    const QString savedVariables = wtf + "/Account/PLAYER/SavedVariables/Mondrivak.lua";
    const QString feedPath = QStringLiteral("/api/addon/v1/feed");
    // Whether the game's save of the addon's saved variables starts a round.
    const auto saveStartsARound = [&] {
        const int fetched = requestsTo(portal, "GET", feedPath);
        sandbox.dir.write(savedVariables, "MondrivakDB = {}\n");
        waitUntil([&] { return requestsTo(portal, "GET", feedPath) > fetched; });
        return requestsTo(portal, "GET", feedPath) > fetched;
    };
    EXPECT_TRUE(saveStartsARound());
    for (const char* renamed : {"/Account", ""}) {
        SCOPED_TRACE(renamed);
        const QString folder = sandbox.dir(wtf + renamed);
        ASSERT_TRUE(QDir().rename(folder, folder + ".old"));
        sandbox.dir.mkdir(wtf + "/Account");
        EXPECT_TRUE(saveStartsARound());
    }
    program.ask("menu quit");
    EXPECT_EQ(program.finish(), 0);
}
