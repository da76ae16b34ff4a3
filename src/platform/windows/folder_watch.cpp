// The system's folder watch on Windows: the Win32 core's TreeWatch, whose reads are waited for
// by the event loop of the folder watcher's thread.
#include "platform/folder_watch.h"

#include "platform/windows/qt_glue.h"
#include "platform/windows/tree_watch.h"

#include <QHash>
#include <QObject>
#include <QWinEventNotifier>
#include <utility>

namespace mondrivak::platform {

namespace {

class WindowsFolderWatch final : public SystemFolderWatch, private win32::ReadWaits {
public:
    WindowsFolderWatch(const QString& path, const QString& top,
                       std::function<void(FolderWatchReport)> report)
        : m_report(std::move(report))
        , m_watch(toWide(path), toWide(top), *this) {}

    void start() override {
        m_watch.start();
        report(true);
    }

    void check() override {
        m_watch.check();
        report();
    }

private:
    void waitFor(void* event) override {
        auto* notifier = new QWinEventNotifier(event, &m_notifiers);
        QObject::connect(notifier, &QWinEventNotifier::activated, notifier, [this, event] {
            m_watch.readDone(event);
            report();
        });
        m_waiting.insert(event, notifier);
    }

    // The notifier may be the one whose activation is being handled: it goes once that is over,
    // or with the watch.
    void stopWaiting(void* event) override {
        QWinEventNotifier* const notifier = m_waiting.take(event);
        notifier->setEnabled(false);
        notifier->deleteLater();
    }

    void report(bool always = false) {
        QStringList changed;
        for (const std::wstring& path : m_watch.takeChanges())
            changed << fromWide(path);
        if (always || !changed.isEmpty())
            m_report(FolderWatchReport{changed, qsizetype(m_watch.handleCount())});
    }

    std::function<void(FolderWatchReport)> m_report;
    // The parent of the notifiers, and the notifiers by the event each waits for.
    QObject m_notifiers;
    QHash<void*, QWinEventNotifier*> m_waiting;
    // Goes first, telling of each event it closes.
    win32::TreeWatch m_watch;
};

} // namespace

std::unique_ptr<SystemFolderWatch>
makeSystemFolderWatch(QString path, QString top, std::function<void(FolderWatchReport)> report) {
    return std::make_unique<WindowsFolderWatch>(path, top, std::move(report));
}

} // namespace mondrivak::platform
