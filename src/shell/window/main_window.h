#pragma once

#include "shell/shell_config.h"

#include <QWebEnginePage>
#include <QWidget>
#include <functional>

class QWebEngineView;
class QWebEngineProfile;

namespace mondrivak {

// A page that stays at the program's own origin: an address elsewhere that the user opens is
// handed to `openExternal` (which decides whether the system may open it), and nothing else
// leaves the origin.
class PinnedPage : public QWebEnginePage {
    Q_OBJECT
public:
    PinnedPage(QWebEngineProfile* profile, std::function<void(const QUrl&)> openExternal,
               QObject* parent = nullptr);

    // Test builds: every message of the page's console.
    std::function<void(const QString& message)> onConsoleMessage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    std::function<void(const QUrl&)> m_openExternal;
};

// The one window of the program, found by its label.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow(const ShellConfig& config, QWebEngineProfile* profile,
               std::function<void(const QUrl&)> openExternal);
    ~MainWindow() override;

    const QString& label() const { return m_label; }
    QWebEngineView* view() const { return m_view; }
    PinnedPage* page() const { return m_page; }

    // Called whenever the window shows, hides, moves, or is minimized or restored.
    std::function<void()> onStateChange;
    // Called once the user has closed the window, which has then hidden itself.
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The window has a fixed size: the page never zooms.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_label;
    QWebEngineView* m_view = nullptr;
    PinnedPage* m_page = nullptr;
};

// A close request of the user hides the window and is cancelled: the page goes on running.
void handle_window_event(MainWindow& window, QCloseEvent& event);

} // namespace mondrivak
