#include "shell/shell.h"

#include "config/build_settings.h"
#include "config/page_origin.h"
#include "shell/bridge.h"
#include "shell/handlers.h"
#include "shell/main_window.h"
#include "shell/page_scheme.h"
#include "shell/shell_updater.h"
#include "shell/single_instance.h"
#include "shell/sync_ticker.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace mondrivak {

namespace {

QWebEngineScript webChannelScript() {
    QFile source(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    source.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setName(QStringLiteral("qwebchannel"));
    script.setSourceCode(QString::fromUtf8(source.readAll()));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

} // namespace

Shell::Shell(ShellConfig config, QStringList arguments, QString workingDirectory)
    : m_config(std::move(config))
    , m_folders(standardBaseFolders(m_config.applicationId))
    , m_arguments(std::move(arguments))
    , m_workingDirectory(std::move(workingDirectory))
    , m_clock(std::make_unique<SystemClock>())
    , m_scope(makeFileScope(m_folders))
    , m_credential(std::make_shared<TokenCredential>(m_config.applicationId)) {}

Shell::~Shell() {
    m_ticker.reset();
    m_updater.reset();
    for (QSystemTrayIcon* icon : std::as_const(m_trayIcons))
        delete icon;
    // The page goes before the profile it was made with.
    m_window.reset();
    delete m_profile;
}

bool Shell::startServices() {
    m_guard = new SingleInstanceGuard(
        m_config.applicationId,
        [this](QStringList arguments, QString workingDirectory) {
            handle_second_instance(*this, arguments, workingDirectory);
        },
        this);
    if (!m_guard->claim(m_arguments, m_workingDirectory))
        return false;

    return true;
}

void Shell::createWindows() {
    // The web view keeps its own data where the file scope does not reach.
    m_profile = new QWebEngineProfile(QStringLiteral("page"), this);
    const QString webViewData = webViewDataFolder(m_folders);
    m_profile->setPersistentStoragePath(webViewData + QStringLiteral("/storage"));
    m_profile->setCachePath(webViewData + QStringLiteral("/cache"));
    m_profile->installUrlSchemeHandler(pageScheme().toLatin1(),
                                       new PageSchemeHandler(m_config.pageFile, m_profile));

    m_window = std::make_unique<MainWindow>(m_config, m_profile,
                                            [this](const QUrl& url) { openExternal(url); });
    m_window->onCloseRequest = [](MainWindow& window, QCloseEvent& event) {
        handle_window_event(window, event);
    };

    MainWindow* window = m_window.get();
    m_bridge = new Bridge(m_commands,
                          makePageJudge(
                              m_config.context->access.table, [window] { return window->label(); },
                              [window] { return window->page()->url(); }),
                          this);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("bridge"), m_bridge);
    window->page()->setWebChannel(m_channel);
    window->page()->scripts().insert(webChannelScript());

    window->page()->load(pageUrl(m_config.pagePath));
    window->show();
}

std::optional<QString> Shell::appDataFolder() const {
    if (m_folders.data.isEmpty())
        return std::nullopt;
    return QDir::fromNativeSeparators(m_folders.data);
}

QString Shell::resourceFolder() const {
    return QDir::fromNativeSeparators(m_folders.resource);
}

MainWindow* Shell::findWindow(const QString& label) const {
    return m_window && m_window->label() == label ? m_window.get() : nullptr;
}

QSystemTrayIcon* Shell::findTrayIcon(const QString& id) const {
    return m_trayIcons.value(id);
}

void Shell::addTrayIcon(const QString& id, QSystemTrayIcon* icon) {
    m_trayIcons.insert(id, icon);
}

void Shell::registerStartWithSystem(const QStringList& launchArguments) {
    m_startWithSystem = std::make_unique<platform::StartWithSystem>(
        m_config.productName, QCoreApplication::applicationFilePath(), launchArguments);
}

void Shell::registerUpdater() {
    const UpdateSettings& settings = m_config.context->updates;
    m_updater = std::make_unique<ShellUpdater>(
        settings.manifestEndpoints.isEmpty() ? QString() : settings.manifestEndpoints.constFirst(),
        settings.publicKey, m_config.version, *m_clock, compiledBuildSettings().developmentBuild);
}

UpdaterPort& Shell::updater() const {
    return m_updater->port();
}

void Shell::startTicker(std::function<void()> pulse) {
    m_ticker = std::make_unique<SyncTicker>(*m_clock, std::move(pulse));
    m_ticker->start();
}

bool Shell::openExternal(const QUrl& url) const {
    if (!m_config.context->access.opener.admits(url))
        return false;
    return QDesktopServices::openUrl(url);
}

void Shell::exitApp(int status) {
    QCoreApplication::exit(status);
}

} // namespace mondrivak
