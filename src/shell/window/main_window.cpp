/*
 * Builds the fixed-size window around a web view, holds its page to the program's own origin and
 * reports window changes through callbacks. Every navigation of the page is either accepted as its
 * own address, handed outside as a clicked link, or dropped. A close request only hides the
 * window, so the page keeps its state. Input to the view passes an event filter that swallows zoom
 * requests before the page can see them.
 */
#include "shell/window/main_window.h"

#include "config/page_origin.h"
#include "shell/window/page_scheme.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWheelEvent>

namespace mondrivak {

namespace {

// Takes the one address that a page opened in a new window asks for, hands it on, and goes.
class NewWindowCatcher : public QWebEnginePage {
public:
    NewWindowCatcher(QWebEngineProfile* profile, std::function<void(const QUrl&)> openExternal,
                     QObject* parent)
        : QWebEnginePage(profile, parent)
        , m_openExternal(std::move(openExternal)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (m_openExternal)
            m_openExternal(url);
        // The engine is still calling into this page, so deletion waits for the event loop.
        // Returning false means the address is never loaded here.
        deleteLater();
        return false;
    }

private:
    std::function<void(const QUrl&)> m_openExternal;
};

} // namespace

PinnedPage::PinnedPage(QWebEngineProfile* profile, std::function<void(const QUrl&)> openExternal,
                       QObject* parent)
    : QWebEnginePage(profile, parent)
    , m_openExternal(std::move(openExternal)) {}

bool PinnedPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (isOwnPageUrl(url))
        return true;
    // Only a link clicked in the main frame goes outside. Redirects, form posts, script
    // navigations and anything in a subframe are refused without a word.
    if (isMainFrame && type == NavigationTypeLinkClicked && m_openExternal)
        m_openExternal(url);
    return false;
}

void PinnedPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message,
                                          int, const QString&) {
    // The base class is not called, so without a handler the message is dropped instead of
    // reaching the engine's default log.
    if (onConsoleMessage)
        onConsoleMessage(message);
}

QWebEnginePage* PinnedPage::createWindow(WebWindowType) {
    // The catcher belongs to this page, so one that never gets an address is still freed with it.
    // It shares the profile, as the engine requires of a page that takes over a new window.
    return new NewWindowCatcher(profile(), m_openExternal, this);
}

// With CustomizeWindowHint only the listed parts of the title bar appear; there is no maximize
// button, in keeping with the fixed size.
MainWindow::MainWindow(const ShellConfig& config, QWebEngineProfile* profile,
                       std::function<void(const QUrl&)> openExternal)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint)
    , m_label(config.windowLabel) {
    setWindowTitle(config.windowTitle);
    setFixedSize(config.windowSize);
    if (!config.icon.isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(config.icon)));

    m_view = new QWebEngineView(this);
    // The view owns the page, so deleting the view in the destructor also removes the page while
    // the profile still exists.
    m_page = new PinnedPage(profile, std::move(openExternal), m_view);
    m_view->setPage(m_page);
    // The widget that takes the page's input comes and goes with the renderer.
    m_view->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    QWebEngineSettings* settings = m_page->settings();
    // Scripts cannot open windows without a user action; a link that asks for a new window still
    // reaches createWindow().
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);

#ifdef QT_DEBUG
    // Developer tools in debug builds only.
    auto* devTools = new QShortcut(QKeySequence(Qt::Key_F12), this);
    connect(devTools, &QShortcut::activated, this, [this] {
        // Without a parent the tools get a window of their own, which frees itself when closed.
        auto* tools = new QWebEngineView;
        tools->setAttribute(Qt::WA_DeleteOnClose);
        m_page->setDevToolsPage(tools->page());
        tools->resize(900, 600);
        tools->show();
    });
#else
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
#endif
}

MainWindow::~MainWindow() {
    // The page must go before the profile that the shell deletes after the window.
    delete m_view;
}

namespace {

// True for Ctrl with the wheel, Ctrl with plus, equals, minus or zero, and a pinch reported as a
// native gesture. Ctrl+0 gives true, a plain 0 gives false and reaches the page.
bool isZoomRequest(const QEvent& event) {
    switch (event.type()) {
    case QEvent::Wheel:
        return static_cast<const QWheelEvent&>(event).modifiers() & Qt::ControlModifier;
    case QEvent::KeyPress:
    // Qt offers a key as ShortcutOverride before it sends the KeyPress, so both forms have to be
    // caught.
    case QEvent::ShortcutOverride: {
        const auto& key = static_cast<const QKeyEvent&>(event);
        if (!(key.modifiers() & Qt::ControlModifier))
            return false;
        switch (key.key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
        case Qt::Key_Minus:
        case Qt::Key_0:
            return true;
        default:
            return false;
        }
    }
    case QEvent::NativeGesture:
        return static_cast<const QNativeGestureEvent&>(event).gestureType() ==
               Qt::ZoomNativeGesture;
    default:
        return false;
    }
}

} // namespace

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Each child added to the view gets this filter too; without it a renderer's new input widget
    // would receive zoom events directly. The child may still be under construction here, so it is
    // used only as a QObject.
    if (watched == m_view && event->type() == QEvent::ChildAdded)
        static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
    if (isZoomRequest(*event))
        return true;
    return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Hiding comes first: it triggers hideEvent(), so a listener hears of the hidden state before
    // onClosed runs.
    handle_window_event(*this, *event);
    if (onClosed)
        onClosed();
}

void handle_window_event(MainWindow& window, QCloseEvent& event) {
    window.hide();
    // An ignored close event stops Qt from carrying out the close itself.
    event.ignore();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (onStateChange)
        onStateChange();
}

void MainWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (onStateChange)
        onStateChange();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Dragging can fire this many times in a row; the listener set in runWindowProcess drops
    // reports that change nothing.
    if (onStateChange)
        onStateChange();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Other changes, such as title or activation, arrive here too and are not reported.
    if (event->type() == QEvent::WindowStateChange && onStateChange)
        onStateChange();
}

} // namespace mondrivak
