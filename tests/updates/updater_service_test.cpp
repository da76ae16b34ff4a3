/*
 * Tests the updater service against a scripted loopback server, with real network requests and
 * real files in a temporary work folder. The fixture signs a package with a fresh key and
 * publishes a manifest that names it; a recording launcher takes the place of the installer start.
 * The install tests script the answers, call checkForUpdate, hand the offer to installUpdate, and
 * then compare the error, the launches and what is left in the work folder. The last tests cover
 * the removal of leftover package folders, including one that is still running when an install
 * wants to save its package.
 */
#include "foundation/completion.h"
#include "foundation/error.h"
#include "foundation/native_file_system.h"
#include "printers.h"
#include "signing.h"
#include "support/fake_clock.h"
#include "support/faulty_file_system.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "update_server.h"
#include "updates/native_updater.h"
#include "updates/texts.h"
#include "updates/update_manifest.h"
#include "updates/updater_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace mondrivak;
using namespace mondrivak::test;

namespace {

const QString manifestPath = QStringLiteral("/companion/latest.json");
const QString packagePath = QStringLiteral("/releases/setup.msi");

// Records what it is asked to start, reading the file as the installer would.
class RecordingLauncher final : public platform::InstallerLauncher {
public:
    QString packageFileName() const override { return QStringLiteral("setup.msi"); }
    void launch(const QString& path) override {
        launchedPath = path;
        // The bytes and the folder's permissions are taken during the call, while the package must
        // be in place. After a failed start the folder is expected to be gone, and a test could no
        // longer look.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            launchedBytes = file.readAll();
        folderPermissions = QFileInfo(QFileInfo(path).absolutePath()).permissions();
        // Counted before the failure below, so a start that throws still shows as one launch.
        ++launches;
        if (fail)
            throw Error(QStringLiteral("avvio impossibile (os error 5)"));
    }

    int launches = 0;
    bool fail = false;
    QString launchedPath;
    QByteArray launchedBytes;
    QFileDevice::Permissions folderPermissions;
};

// The default of 150000 bytes is more than two of the test server's 64 KiB pieces, so a download
// arrives in several parts. The values are reproducible and differ from byte to byte: 7, 138, 18
// and so on, repeating after 251.
QByteArray packageBytes(int size = 150000) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) % 251);
    return bytes;
}

// Answers of the test server.
UpdateServer::Answer json(const QByteArray& body, int status = 200) {
    UpdateServer::Answer answer;
    answer.status = status;
    answer.body = body;
    answer.contentType = "application/json";
    return answer;
}
UpdateServer::Answer bytes(const QByteArray& body, int status = 200, bool chunked = false) {
    UpdateServer::Answer answer;
    answer.status = status;
    answer.body = body;
    answer.chunked = chunked;
    return answer;
}
// The server makes these bytes as it sends them, so a package past the bound needs no buffer of
// that size in the test.
UpdateServer::Answer generated(qint64 size, bool chunked) {
    UpdateServer::Answer answer;
    answer.generated = size;
    answer.chunked = chunked;
    return answer;
}
UpdateServer::Answer redirect(const QString& target) {
    UpdateServer::Answer answer;
    answer.status = 302;
    answer.location = target.toUtf8();
    return answer;
}
// The request is counted at once but answered only after server.release(), which lets a test move
// its clock while the request is open.
UpdateServer::Answer held(int status) {
    UpdateServer::Answer answer;
    answer.status = status;
    answer.hold = true;
    return answer;
}

// Holds every listing until it is opened, so that a test can act while a removal waits.
class GatedFileSystem final : public FileSystemPort {
public:
    // Listings alone are held; the other operations go straight to the inner port, which must
    // outlive this object.
    explicit GatedFileSystem(FileSystemPort& inner)
        : m_inner(inner) {}
    void open() { m_open.complete(); }
    bool isHolding() const { return m_holding; }

    QCoro::Task<bool> exists(QString path) override { return m_inner.exists(path); }
    QCoro::Task<QString> readText(QString path) override { return m_inner.readText(path); }
    QCoro::Task<> writeText(QString path, FileText text) override {
        return m_inner.writeText(path, std::move(text));
    }
    QCoro::Task<QList<DirEntry>> listDir(QString path) override {
        // Set before the wait, so a test can see that a removal has reached its listing. The inner
        // port is asked only after open(), so the entries show the folder as it is then, not as it
        // was when the call began.
        m_holding = true;
        Completion<> open = m_open;
        co_await open;
        m_holding = false;
        QList<DirEntry> entries = co_await m_inner.listDir(path);
        co_return entries;
    }
    QCoro::Task<> mkdir(QString path) override { return m_inner.mkdir(path); }
    QCoro::Task<> remove(QString path) override { return m_inner.remove(path); }
    QCoro::Task<> rename(QString from, QString to) override { return m_inner.rename(from, to); }
    QCoro::Task<> copyFile(QString from, QString to) override { return m_inner.copyFile(from, to); }

private:
    FileSystemPort& m_inner;
    Completion<> m_open;
    bool m_holding = false;
};

// The order of the members matters. The constructor's body builds the service from the server,
// key, network, clock, launcher and work folder, which exist by then. The service is declared last
// and so destroyed first, while the objects it refers to are still alive.
class UpdaterServiceTest : public ::testing::Test {
protected:
    UpdaterServiceTest() { service = makeService(); }

    // The service runs as version 0.2.1, which decides what counts as newer in these tests: 0.3.0
    // is offered, 0.1.9 is not. A test that needs to control time passes its own clock, which must
    // outlive the service.
    std::unique_ptr<UpdaterService> makeService(Clock& withClock) {
        UpdaterSettings settings{QUrl(server.url(manifestPath)), publicKeySetting(key)};
        return std::make_unique<UpdaterService>(settings, QStringLiteral("0.2.1"), network,
                                                withClock, launcher, work.path());
    }
    std::unique_ptr<UpdaterService> makeService() { return makeService(clock); }

    static QByteArray manifest(const QString& version, const QString& url, const QString& signature,
                               bool platforms = true) {
        // The two-argument arg() fills both places in one pass, so a percent sign followed by a
        // digit in the address is not taken for a place marker. The same entry then goes either
        // under the current platform's name or flat into the top object.
        const QString entry = QStringLiteral(R"("url":"%1","signature":"%2")").arg(url, signature);
        const QString where =
            platforms
                ? QStringLiteral(R"("platforms":{"%1":{%2}})").arg(currentUpdatePlatform(), entry)
                : entry;
        // The notes contain a letter outside ASCII and are sent as UTF-8, so comparing them after
        // a check also covers the decoding.
        return QStringLiteral(
                   R"({"version":"%1","notes":"App: Novità","pub_date":"2025-01-01T00:00:00Z",%2})")
            .arg(version, where)
            .toUtf8();
    }

    // Publishes `bytes` as `version` with a signature over `signedBytes` naming `comment`.
    void publish(const QString& version, const QString& signature, bool platforms = true) {
        server.answer(manifestPath,
                      json(manifest(version, server.url(packagePath), signature, platforms)));
        server.answer(packagePath, bytes(package));
    }

    // The signature covers the fixture's package, not whatever the server serves later. That is
    // how a case can pair a good signature with changed bytes. The comment is the signed text from
    // which an install reads the version.
    QString sign(const QByteArray& comment, SignatureKind kind = SignatureKind::Prehashed) {
        return signMinisign(key, package, comment, kind);
    }

    // Hidden entries count too, and the System filter adds broken links and special files, so a
    // stray entry of an unusual kind would still show. Only the names directly in the work folder
    // are listed, not what is inside its folders.
    QStringList leftovers() const {
        return QDir(work.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    // The real file port, admitting the work folder alone.
    NativeFileSystem workFiles() const {
        auto scope = std::make_shared<FileScope>();
        scope->grant(work.path());
        return NativeFileSystem(std::move(scope));
    }

    UpdateServer server;
    SigningKey key = makeSigningKey();
    QNetworkAccessManager network;
    SystemClock clock;
    RecordingLauncher launcher;
    TempDir work;
    QByteArray package = packageBytes();
    std::unique_ptr<UpdaterService> service;
};

} // namespace

TEST_F(UpdaterServiceTest, CheckOutcomes) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        const char* offered; // null: no update
        bool fails = false;
    };
    const QString url = server.url(packagePath);
    // This signature names 0.3.0 yet also goes with v0.10.0, which is still offered: a check
    // compares the manifest's version with the running one and leaves the signature to the
    // install.
    const QString sig = sign("version:0.3.0");
    // The version cases show that numbers are compared, not text: 0.10.0 is newer than 0.2.1
    // because 10 is more than 2, though it would sort first as text. Build metadata does not make
    // 0.2.1+b7 newer than 0.2.1, and the pre-release 0.2.1-rc.1 comes before it.
    const std::vector<Case> cases = {
        {"204 means no update", 204, {}, nullptr},
        {"server error", 500, "oops", nullptr, true},
        {"not found", 404, {}, nullptr, true},
        {"malformed JSON", 200, "{\"version\":", nullptr, true},
        {"not an object", 200, "[1,2]", nullptr, true},
        {"version missing", 200, R"({"url":"x","signature":"y"})", nullptr, true},
        {"version not a text", 200, R"({"version":3,"url":"http://a/b","signature":"y"})", nullptr,
         true},
        {"version not semantic", 200, manifest("latest", url, sig), nullptr, true},
        {"signature missing", 200,
         QStringLiteral(R"({"version":"0.3.0","url":"%1"})").arg(url).toUtf8(), nullptr, true},
        {"no package for this platform", 200,
         QStringLiteral(
             R"({"version":"0.3.0","platforms":{"amiga-m68k":{"url":"%1","signature":"s"}}})")
             .arg(url)
             .toUtf8(),
         nullptr, true},
        {"package on a file address", 200, manifest("0.3.0", "file:///etc/passwd", sig), nullptr,
         true},
        {"package on another scheme", 200, manifest("0.3.0", "ftp://127.0.0.1/x", sig), nullptr,
         true},
        {"platforms form, newer", 200, manifest("0.3.0", url, sig), "0.3.0"},
        {"flat form, newer", 200, manifest("0.3.0", url, sig, false), "0.3.0"},
        {"leading v", 200, manifest("v0.10.0", url, sig), "v0.10.0"},
        {"same version", 200, manifest("0.2.1", url, sig), nullptr},
        {"same version with build metadata", 200, manifest("0.2.1+b7", url, sig), nullptr},
        {"pre-release of the running version", 200, manifest("0.2.1-rc.1", url, sig), nullptr},
        {"older version", 200, manifest("0.1.9", url, sig), nullptr},
    };
    for (const Case& c : cases) {
        server.answer(manifestPath, json(c.body, c.status));
        std::optional<AvailableUpdate> found;
        // Kept apart from `found`, because a failed check and a check without an update both leave
        // that empty.
        bool failed = false;
        try {
            found = run(service->checkForUpdate(30000));
        } catch (const Error&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails) << c.name;
        EXPECT_EQ(found.has_value(), c.offered != nullptr) << c.name;
        if (found && c.offered) {
            // The version comes back as it was published, so v0.10.0 keeps its leading v.
            EXPECT_EQ(found->version, QString::fromUtf8(c.offered)) << c.name;
            EXPECT_EQ(found->notes, QStringLiteral("App: Novità")) << c.name;
            EXPECT_EQ(found->url, QUrl(url)) << c.name;
        }
    }
    EXPECT_EQ(server.lastHeader(manifestPath, "Accept"), "application/json");
    // The server's cookie is never sent back.
    EXPECT_TRUE(server.lastHeader(manifestPath, "Cookie").isEmpty());
    // Not even the cases with an offer fetched the package: a check reads the manifest alone.
    EXPECT_EQ(server.requestCount(packagePath), 0);
}

TEST_F(UpdaterServiceTest, AManifestPastItsBoundIsRefused) {
    // A manifest of exactly the bound is read; one byte more is not, announced or not.
    const QByteArray offer = manifest("0.3.0", server.url(packagePath), sign("version:0.3.0"));
    // Dropping the closing brace makes room for one more member, whose text is filled until the
    // size fits.
    QByteArray atBound = offer.chopped(1) + R"(,"padding":")";
    // The 2 stands for the closing quote and brace added after the filler, so the total lands
    // exactly on the bound.
    atBound += QByteArray(maxManifestBytes - atBound.size() - 2, 'x') + "\"}";
    ASSERT_EQ(atBound.size(), maxManifestBytes);
    // Two closing bytes go and three come back, one byte more in all. The result is still valid
    // JSON with the same offer, so its size is the only ground for refusing it.
    const QByteArray pastBound = atBound.chopped(2) + "x\"}";
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "without a length" : "with a length");
        UpdateServer::Answer answer = json(atBound);
        answer.chunked = chunked;
        server.answer(manifestPath, answer);
        const auto found = run(service->checkForUpdate(30000));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->version, QStringLiteral("0.3.0"));

        answer.body = pastBound;
        server.answer(manifestPath, answer);
        try {
            run(service->checkForUpdate(30000));
            // Reached only when the call did not throw. ADD_FAILURE records the failure and goes
            // on, so the other form is still tried.
            ADD_FAILURE() << "a manifest past the bound was read";
        } catch (const Error& e) {
            EXPECT_EQ(e.text(),
                      QStringLiteral("descrizione dell'aggiornamento troppo grande (oltre 1 MiB)"));
        }
    }
}

TEST_F(UpdaterServiceTest, APackagePastItsBoundIsRefusedBeforeItIsAllRead) {
    publish("0.3.0", sign("version:0.3.0"));
    const auto found = run(service->checkForUpdate(30000));
    ASSERT_TRUE(found);
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "without a length" : "with a length");
        // The offer from the earlier check is used in both rounds; only the package's answer
        // changes. One byte past the bound is the smallest size that must fail.
        server.answer(packagePath, generated(maxPackageBytes + 1, chunked));
        std::vector<InstallEvent> events;
        try {
            run(service->installUpdate(*found, 900000,
                                       [&](const InstallEvent& e) { events.push_back(e); }));
            ADD_FAILURE() << "a package past the bound was installed";
        } catch (const Error& e) {
            EXPECT_EQ(QStringLiteral("Aggiornamento non riuscito: ") + describeError(e),
                      QStringLiteral("Aggiornamento non riuscito: pacchetto troppo grande "
                                     "(oltre 64 MiB)"));
        }
        // An announced length past the bound is refused before any of the body; without one,
        // nothing past the bound is counted.
        qint64 counted = 0;
        for (const InstallEvent& event : events) {
            // Finished marks a download read to its end, so it must not come for a refused
            // package.
            EXPECT_NE(event.kind, InstallEvent::Kind::Finished);
            counted += event.chunk;
        }
        EXPECT_EQ(events.empty(), !chunked);
        EXPECT_LE(counted, maxPackageBytes);
        EXPECT_EQ(launcher.launches, 0);
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

TEST_F(UpdaterServiceTest, InstallVerifiesBeforeAnythingStarts) {
    SigningKey otherKey = makeSigningKey();
    SigningKey sameIdOtherKey = makeSigningKey();
    // With the fixture's id on a different key pair, this key passes the comparison of ids, and
    // only the check of the signature itself can refuse it. The plain `otherKey` is already
    // stopped by its id, which has an error text of its own.
    sameIdOtherKey.keyId = key.keyId;
    QByteArray tampered = package;
    // Flips one bit and keeps the length, so neither the size nor the transfer gives the change
    // away.
    tampered[70000] = char(tampered[70000] ^ 1);

    struct Case {
        const char* name;
        QString signature;
        QByteArray served;
        const char* error; // null: installed
    };
    // The case with a replaced comment keeps a valid signature over the package, so only the
    // signature over the comment can refuse it: a package signed as 0.1.0 must not pass as 0.3.0.
    // The signed version must match the offered one more closely than ordering asks: v0.3.0 is
    // accepted for 0.3.0, while 0.3.0+b2 is refused although build metadata does not order
    // versions.
    const std::vector<Case> cases = {
        {"prehashed signature", sign("timestamp:1\tfile:setup.msi\tversion:0.3.0"), package,
         nullptr},
        {"legacy signature", sign("version:0.3.0", SignatureKind::Legacy), package, nullptr},
        {"signed version with a leading v", sign("version:v0.3.0"), package, nullptr},
        {"other key id", signMinisign(otherKey, package, "version:0.3.0"), package,
         "il pacchetto è firmato con una chiave diversa da quella del programma"},
        {"same key id, other key", signMinisign(sameIdOtherKey, package, "version:0.3.0"), package,
         "firma del pacchetto non valida"},
        {"tampered package", sign("version:0.3.0"), tampered, "firma del pacchetto non valida"},
        {"tampered package, legacy", sign("version:0.3.0", SignatureKind::Legacy), tampered,
         "firma del pacchetto non valida"},
        {"tampered trusted comment", replaceTrustedComment(sign("version:0.1.0"), "version:0.3.0"),
         package, "commento firmato del pacchetto non valido"},
        {"no version in the trusted comment", sign("timestamp:1\tfile:setup.msi"), package,
         "la firma del pacchetto non indica la versione"},
        {"older signed version", sign("version:0.1.0"), package,
         "il pacchetto è firmato per la versione 0.1.0, non per la 0.3.0"},
        {"version with other build metadata", sign("version:0.3.0+b2"), package,
         "il pacchetto è firmato per la versione 0.3.0+b2, non per la 0.3.0"},
        {"unreadable signature", QStringLiteral("bm90IGEgc2lnbmF0dXJl"), package,
         "firma del pacchetto illeggibile"},
    };
    for (const Case& c : cases) {
        // Assigned in place, because the service goes on using this same object; the count and the
        // bytes of the case before are cleared.
        launcher = RecordingLauncher();
        server.answer(manifestPath, json(manifest("0.3.0", server.url(packagePath), c.signature)));
        server.answer(packagePath, bytes(c.served));
        const auto found = run(service->checkForUpdate(30000));
        // The offer is made even where the signature is bad or unreadable, so each refusal below
        // comes from the install.
        ASSERT_TRUE(found) << c.name;
        QString error;
        try {
            run(service->installUpdate(*found, 900000, [](const InstallEvent&) {}));
        } catch (const Error& e) {
            error = e.text();
        }
        if (!c.error) {
            EXPECT_TRUE(error.isEmpty()) << c.name << ": " << error.toStdString();
            EXPECT_EQ(launcher.launches, 1) << c.name;
            EXPECT_EQ(launcher.launchedBytes, package) << c.name;
            EXPECT_TRUE(launcher.launchedPath.startsWith(work.path() + "/mondrivak-update-"))
                << c.name;
            // The owner has full rights, the group and others none. Qt reports the current user's
            // own rights as well, hence the User flags beside the Owner ones.
            EXPECT_EQ(launcher.folderPermissions,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)
                << c.name;
            // A successful install leaves its folder, since the started installer still needs the
            // file. The test removes it here, or the check for leftovers below would fail.
            QDir(QFileInfo(launcher.launchedPath).absolutePath()).removeRecursively();
        } else {
            EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.name;
            EXPECT_EQ(launcher.launches, 0) << c.name;
        }
        EXPECT_TRUE(leftovers().isEmpty()) << c.name;
    }
    EXPECT_EQ(server.lastHeader(packagePath, "Accept"), "application/octet-stream");
}

TEST_F(UpdaterServiceTest, FailedDownloadsAndStartsLeaveNothingBehind) {
    publish("0.3.0", sign("version:0.3.0"));
    // One offer serves all the steps below; between them only the package's answer or the launcher
    // changes.
    const auto found = run(service->checkForUpdate(30000));
    ASSERT_TRUE(found);

    server.answer(packagePath, bytes("missing", 404));
    std::vector<InstallEvent::Kind> events;
    auto record = [&](const InstallEvent& e) { events.push_back(e.kind); };
    // EXPECT_THROW sees only that an Error came, so the inner block compares its text first and
    // then throws it on.
    EXPECT_THROW(
        {
            try {
                run(service->installUpdate(*found, 900000, record));
            } catch (const Error& e) {
                EXPECT_EQ(e.text(), QStringLiteral("Download request failed with status: 404"));
                throw;
            }
        },
        Error);
    // The status is judged before progress is reported: the 7 bytes of the 404's body make no
    // event.
    EXPECT_TRUE(events.empty());

    // A package address that redirects to plain http is not followed.
    server.answer(packagePath, redirect(server.url("/elsewhere")));
    EXPECT_THROW(run(service->installUpdate(*found, 900000, record)), Error);
    EXPECT_EQ(server.requestCount("/elsewhere"), 0);

    // The installer cannot start: the saved package goes away again.
    server.answer(packagePath, bytes(package));
    launcher.fail = true;
    EXPECT_THROW(run(service->installUpdate(*found, 900000, record)), Error);
    // The launcher counts before it throws, so one launch shows that the package was verified and
    // saved before the start failed. Without it, the empty folder below would prove nothing.
    EXPECT_EQ(launcher.launches, 1);
    EXPECT_TRUE(leftovers().isEmpty());

    // An older update handed in directly is refused before anything is fetched.
    const int downloads = server.requestCount(packagePath);
    AvailableUpdate older = *found;
    older.version = QStringLiteral("0.1.0");
    // Signature and offer agree on 0.1.0, which leaves one ground for refusal: it is not newer
    // than the running 0.2.1.
    older.signature = sign("version:0.1.0");
    launcher.fail = false;
    EXPECT_THROW(run(service->installUpdate(older, 900000, record)), Error);
    EXPECT_EQ(server.requestCount(packagePath), downloads);
    EXPECT_EQ(launcher.launches, 1);
}

TEST_F(UpdaterServiceTest, APackageThatCannotBeSavedFailsWithTheSystemsCode) {
    publish("0.3.0", sign("version:0.3.0"));
    const auto found = run(service->checkForUpdate(30000));
    ASSERT_TRUE(found);
    struct Case {
        const char* name;
        QString workRoot;
        const char* text;
    };
    // A plain file as the work folder gives a different system error than a missing path does, and
    // each has its own text.
    work.write("file", "x");
    for (const Case& c : {Case{"missing folder", work("missing"), "file non trovato"},
                          Case{"below a file", work("file"), "cartella non trovata"}}) {
        UpdaterSettings settings{QUrl(server.url(manifestPath)), publicKeySetting(key)};
        // Each case needs a service with its own work folder. The offer found by the fixture's
        // service fits here too, since the key, the running version and the server are the same.
        UpdaterService saving(settings, QStringLiteral("0.2.1"), network, clock, launcher,
                              c.workRoot);
        try {
            run(saving.installUpdate(*found, 900000, [](const InstallEvent&) {}));
            ADD_FAILURE() << c.name;
        } catch (const Error& e) {
            EXPECT_EQ(describeError(e), QString::fromUtf8(c.text)) << c.name;
        }
    }
    EXPECT_EQ(launcher.launches, 0);
}

TEST_F(UpdaterServiceTest, ProgressThroughTheNativePort) {
    struct Case {
        const char* name;
        bool chunked;
    };
    for (const Case& c : {Case{"with a length", false}, Case{"without a length", true}}) {
        server.answer(manifestPath,
                      json(manifest("0.3.0", server.url(packagePath), sign("version:0.3.0"))));
        server.answer(packagePath, bytes(package, 200, c.chunked));
        auto port = nativeUpdater(*service);
        const auto pending = run(port->check());
        ASSERT_TRUE(pending) << c.name;
        EXPECT_EQ(pending->version, QStringLiteral("0.3.0"));
        EXPECT_EQ(pending->body, QStringLiteral("App: Novità"));

        // The same pending update is installed twice, as after a retry. A count carried over from
        // the first attempt would start above 150000 in the second and fail the check of the first
        // report.
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::vector<std::pair<qint64, std::optional<qint64>>> reports;
            auto progress = [&](qint64 downloaded, std::optional<qint64> total) {
                reports.emplace_back(downloaded, total);
            };
            run(pending->install(progress, 900000));
            ASSERT_FALSE(reports.empty()) << c.name;
            // Every attempt counts from zero up to the whole package.
            EXPECT_GT(reports.front().first, 0) << c.name;
            EXPECT_LE(reports.front().first, package.size()) << c.name;
            EXPECT_EQ(reports.back().first, package.size()) << c.name;
            for (const auto& [downloaded, total] : reports) {
                // A total is known only when the server announces a length; a chunked answer must
                // report none rather than a guess.
                const std::optional<qint64> announced =
                    c.chunked ? std::nullopt : std::optional<qint64>(package.size());
                EXPECT_EQ(total, announced) << c.name;
            }
        }
        // Both attempts reach the launcher, so a finished install does not use up the pending
        // update.
        EXPECT_EQ(launcher.launches, 2) << c.name;
        launcher = RecordingLauncher();
    }
}

TEST_F(UpdaterServiceTest, CheckDeadline) {
    // Declared before the service that refers to it, and so destroyed after it.
    FakeClock fake;
    auto timed = makeService(fake);
    auto port = nativeUpdater(*timed);
    server.answer(manifestPath, held(204));
    Started<std::optional<PendingUpdate>> check(port->check());
    // The server counts a request before it holds it, so a count of 1 means that the request is
    // under way. Moving the clock earlier could pass the time limit before there was anything to
    // interrupt.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(manifestPath) == 1; }));
    // One millisecond short of the 30000 that the port allows for a check. The events processed
    // next give a deadline that fires too early the chance to show.
    fake.advance(29999);
    QCoreApplication::processEvents();
    EXPECT_FALSE(check.finished());
    fake.advance(1);
    ASSERT_TRUE(waitUntil([&] { return check.finished(); }));
    ASSERT_TRUE(check.error());
    try {
        std::rethrow_exception(check.error());
    } catch (const Error& e) {
        EXPECT_EQ(e.text(), QStringLiteral("tempo scaduto"));
    }
    // The check has ended, but the server's handler is still blocked on the held answer; this lets
    // its thread go on.
    server.release();
}

TEST_F(UpdaterServiceTest, ManifestRedirectToPlainHttpIsRefused) {
    server.answer(manifestPath, redirect(server.url("/other.json")));
    // The target holds a valid, newer offer. If the redirect were followed, the check would
    // succeed and the count below would be 1, so the refusal cannot come from a bad manifest.
    server.answer("/other.json",
                  json(manifest("0.3.0", server.url(packagePath), sign("version:0.3.0"))));
    EXPECT_THROW(run(service->checkForUpdate(30000)), Error);
    EXPECT_EQ(server.requestCount("/other.json"), 0);
}

TEST_F(UpdaterServiceTest, RefusesAnUnreadablePublicKey) {
    for (const QString& key : {QString(), QStringLiteral("not base64!"),
                               QStringLiteral("dW50cnVzdGVkIGNvbW1lbnQ6IHgKUldRCg==")}) {
        UpdaterSettings settings{QUrl(server.url(manifestPath)), key};
        // The key is read while the service is being built, so an unusable one fails here and not
        // at the first check or install. The loop's `key` hides the fixture's.
        EXPECT_THROW(UpdaterService(settings, QStringLiteral("0.2.1"), network, clock, launcher),
                     Error);
    }
}

TEST_F(UpdaterServiceTest, LeftoverPackagesGoAndNothingElse) {
    TempDir elsewhere;
    elsewhere.write("folder/file", "x");
    // Names that count as package folders: the prefix and then exactly six ASCII letters or
    // digits, in either case.
    const QStringList packages = {"mondrivak-update-abc123", "mondrivak-update-Z9y8X7"};
    for (const QString& name : packages)
        work.write(name + "/setup.msi", package);
    // A link inside a package's folder goes, never what it leads to.
    work.symlink(elsewhere("folder"), "mondrivak-update-Z9y8X7/nested/link");
    // Near misses that must stay: five or seven characters after the prefix, an underscore, a
    // letter outside ASCII, a different prefix, and a capital at the start. A looser match would
    // delete folders that the updater did not make.
    const QStringList others = {
        "mondrivak-update-abc12",  "mondrivak-update-abc1234", "mondrivak-update-abc_12",
        "mondrivak-update-abcdé1", "mondrivak-updater-abc12",  "Mondrivak-update-abc123",
        "update-abc123",
    };
    for (const QString& name : others)
        work.write(name + "/setup.msi", package);
    // A file and a link to a folder elsewhere, each of a package folder's name.
    work.write("mondrivak-update-file01", package);
    // file01 and link01 have six characters and fit the pattern, so only the kind of entry keeps
    // these two. Following the link would delete the contents of a folder outside the work folder.
    work.symlink(elsewhere("folder"), "mondrivak-update-link01");

    NativeFileSystem files = workFiles();
    run(service->removeLeftoverPackages(files));

    QStringList kept = others;
    kept << "mondrivak-update-file01"
         << "mondrivak-update-link01";
    // Both lists are sorted the same way before they are compared, since QDir lists entries in an
    // order of its own.
    kept.sort();
    QStringList left = leftovers();
    left.sort();
    EXPECT_EQ(left, kept);
    EXPECT_TRUE(QFileInfo(work("mondrivak-update-link01")).isSymLink());
    EXPECT_EQ(elsewhere.read("folder/file"), "x");
    EXPECT_EQ(work.read("mondrivak-update-file01"), package);
}

// The temporary folder may be shared between accounts: what another account left there stays.
TEST_F(UpdaterServiceTest, LeftoverPackagesOfAnotherAccountStay) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another account needs root";
    work.write("mondrivak-update-abc123/setup.msi", package);
    // The word nobody has six letters, so this folder's name fits the pattern as well as abc123
    // does. Only the folder changes hands below, not the file in it, so it is the folder's owner
    // that decides.
    work.write("mondrivak-update-nobody/setup.msi", package);
    // The account "nobody".
    ASSERT_EQ(::chown(QFile::encodeName(work("mondrivak-update-nobody")).constData(), 65534, 65534),
              0);

    NativeFileSystem files = workFiles();
    run(service->removeLeftoverPackages(files));

    EXPECT_EQ(leftovers(), QStringList{"mondrivak-update-nobody"});
    EXPECT_EQ(work.read("mondrivak-update-nobody/setup.msi"), package);
}

TEST_F(UpdaterServiceTest, ARemovalThatFailsGoesOnAndNeverFails) {
    struct Case {
        const char* name;
        FaultyFileSystem::Op op;
        QString path;
        QStringList left;
    };
    const QStringList both = {"mondrivak-update-aaaaaa", "mondrivak-update-bbbbbb"};
    // With one folder that cannot be removed, the other must still go, so only the first is left.
    // When the listing itself fails, no folder is known and both stay. Neither failure may reach
    // the caller.
    const std::vector<Case> cases = {
        {"a folder held open", FaultyFileSystem::Op::Remove, work(both[0]), {both[0]}},
        {"the temporary folder unreadable", FaultyFileSystem::Op::ListDir, work.path(), both},
    };
    for (const Case& c : cases) {
        for (const QString& name : both)
            work.write(name + "/setup.msi", package);
        // New ports for each case, so a fault set for one does not carry over to the next.
        NativeFileSystem real = workFiles();
        FaultyFileSystem files(real);
        files.failOn(c.op, c.path);
        EXPECT_NO_THROW(run(service->removeLeftoverPackages(files))) << c.name;
        EXPECT_EQ(leftovers(), c.left) << c.name;
        // Deletes what the fault kept, without going through the faulty port, so that the next
        // case starts from an empty work folder.
        for (const QString& name : leftovers())
            QDir(work(name)).removeRecursively();
    }
}

TEST_F(UpdaterServiceTest, AnInstallKeepsItsPackageFromARemovalThatRuns) {
    work.write("mondrivak-update-old001/setup.msi", package);
    NativeFileSystem real = workFiles();
    GatedFileSystem files(real);
    // The removal runs up to its first wait, the gated listing, before control comes back; the
    // next line relies on that.
    Started<void> removal(service->removeLeftoverPackages(files));
    ASSERT_TRUE(files.isHolding());

    publish("0.3.0", sign("version:0.3.0"));
    // The check does not wait for the removal; only the later part of an install does.
    const auto found = run(service->checkForUpdate(30000));
    ASSERT_TRUE(found);
    bool downloaded = false;
    // Finished comes at the end of the download, with the saving and the start still ahead, so it
    // marks the moment when the install has to wait.
    Started<void> install(service->installUpdate(*found, 900000, [&](const InstallEvent& e) {
        downloaded = downloaded || e.kind == InstallEvent::Kind::Finished;
    }));
    ASSERT_TRUE(waitUntil([&] { return downloaded; }));
    // Verified and waiting: nothing saved or started while the removal has not listed yet.
    EXPECT_FALSE(install.finished());
    // Had the install saved its package now, the listing would still come later and find a folder
    // whose name fits the pattern. The removal would then delete the package from under the
    // installer.
    EXPECT_EQ(leftovers(), QStringList{"mondrivak-update-old001"});
    EXPECT_EQ(launcher.launches, 0);

    files.open();
    ASSERT_TRUE(waitUntil([&] { return install.finished(); }));
    // The install goes on only after the removal is over, so once it has finished no separate wait
    // for the removal is needed.
    EXPECT_TRUE(removal.finished());
    EXPECT_FALSE(install.error());
    EXPECT_EQ(launcher.launchedBytes, package);
    // The started installer's package stays, for a later start to remove.
    const QString started = QFileInfo(launcher.launchedPath).dir().dirName();
    // The old folder went with the removal, and the new one was made too late for its listing to
    // include it.
    EXPECT_EQ(leftovers(), QStringList{started});
    // Uses the real port without the gate. The installed package's folder fits the pattern like
    // the others, so a removal that runs after the install takes it.
    run(service->removeLeftoverPackages(real));
    EXPECT_TRUE(leftovers().isEmpty());
}
