#pragma once

// The real program (its probe build), started as a user would start it, on the private X display
// of the test, with its own home, data, configuration and runtime folders.
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <unistd.h>

// Readable QStrings in the test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace mondrivak::test {

// A user of their own: home, data, configuration and runtime folders.
class Sandbox {
public:
    Sandbox() {
        for (const char* folder : {"home", "data", "config", "cache", "run", "wine"})
            dir.mkdir(folder);
        QFile(dir("run"))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir("home"));
        env.insert("XDG_DATA_HOME", dir("data"));
        env.insert("XDG_CONFIG_HOME", dir("config"));
        env.insert("XDG_CACHE_HOME", dir("cache"));
        env.insert("XDG_RUNTIME_DIR", dir("run"));
        env.insert("WINEPREFIX", dir("wine"));
        env.insert("QT_QPA_PLATFORM", "xcb");
        if (::geteuid() == 0)
            env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        return env;
    }

    QString dataFolder() const { return dir("data/" MONDRIVAK_APP_IDENTIFIER); }
    QString marker() const { return dataFolder() + "/last-run-version"; }

    TempDir dir;
};

class Program {
public:
    Program(const Sandbox& sandbox, const QStringList& arguments, QProcessEnvironment env = {}) {
        if (env.isEmpty())
            env = sandbox.environment();
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(sandbox.dir.path());
        m_process.start(QStringLiteral(MONDRIVAK_PROBE), arguments);
    }
    ~Program() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        // A sanitizer's report, from the program or from its window process (whose errors it
        // passes on), fails the test even where the program went on: it starts a window process
        // that died again.
        const QString all = errors();
        for (const char* report :
             {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", ": runtime error: "}) {
            if (all.contains(QString::fromLatin1(report))) {
                ADD_FAILURE() << all.toStdString();
                break;
            }
        }
    }

    // The first line of output that begins with the prefix, or an empty text when none came.
    QString waitFor(const QString& prefix, int timeoutMs = eventTimeoutMs) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                m_seen.append(line);
                // An answer with an empty text has lost its trailing space to the trim.
                if (line.startsWith(prefix) || (!line.isEmpty() && line == prefix.trimmed()))
                    return line;
            }
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0 || m_process.state() == QProcess::NotRunning)
                return {};
            m_process.waitForReadyRead(int(qMin<qint64>(left, 1000)));
        }
    }

    // Whether the program has written this very line, before this call or within the deadline:
    // a line that came while the test waited for another is kept too.
    bool said(const QString& line) {
        QElapsedTimer timer;
        timer.start();
        while (!m_seen.contains(line)) {
            const qint64 left = eventTimeoutMs - timer.elapsed();
            if (left <= 0 || waitFor(line, int(left)).isEmpty())
                return false;
        }
        return true;
    }

    // Sends a control line without waiting for its answer.
    void send(const QString& command) {
        m_process.write(command.toUtf8() + '\n');
        m_process.waitForBytesWritten(5000);
    }

    QString ask(const QString& command, const QString& answerPrefix = QStringLiteral("done")) {
        send(command);
        return waitFor(answerPrefix);
    }

    QString state() { return ask("state", "state "); }

    // Until the program's own answer on the notification area is the expected one.
    bool waitForArea(bool present, int timeoutMs = eventTimeoutMs) {
        const QString expected = present ? QStringLiteral(" area=1") : QStringLiteral(" area=0");
        QElapsedTimer timer;
        timer.start();
        while (!state().endsWith(expected)) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QThread::msleep(50);
        }
        return true;
    }

    // The exit status, or -1 when the program did not end by itself in time.
    int finish(int timeoutMs = eventTimeoutMs) {
        if (m_process.state() != QProcess::NotRunning)
            m_process.waitForFinished(timeoutMs);
        if (m_process.state() != QProcess::NotRunning ||
            m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        while (m_process.canReadLine())
            m_seen.append(QString::fromUtf8(m_process.readLine()).trimmed());
        return m_process.exitCode();
    }

    void kill() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // The program's process.
    qint64 pid() const { return m_process.processId(); }

    // Everything the program has written to its error stream so far.
    QString errors() {
        m_errors += QString::fromUtf8(m_process.readAllStandardError());
        return m_errors;
    }
    const QStringList& seen() const { return m_seen; }

private:
    QProcess m_process;
    QStringList m_seen;
    QString m_errors;
};

// A notification area on the test's display: a small panel with a tray, as a desktop has.
class TrayHost {
public:
    TrayHost() {
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("trayer"),
                        {QStringLiteral("--edge"), QStringLiteral("top")});
        m_process.waitForStarted(eventTimeoutMs);
    }
    ~TrayHost() { stop(); }

    // The panel goes away, as one that the user removes. Its windows, and with them its tray, are
    // gone from the display by the time this returns: a panel started while the display still
    // holds the last one's tray would find the tray taken and run without one.
    void stop() {
        stopProcess(m_process);
        waitUntil([] { return !anyShown(); });
    }

private:
    static bool anyShown() {
        QProcess xwininfo;
        xwininfo.start(QStringLiteral("xwininfo"),
                       {QStringLiteral("-root"), QStringLiteral("-tree")});
        xwininfo.waitForFinished(eventTimeoutMs);
        return QString::fromUtf8(xwininfo.readAllStandardOutput()).contains(u"\"trayer\"");
    }

    QProcess m_process;
};

// What xwininfo tells of the window `main`: the window of that title that the window's process
// made (the program's own process has hidden windows of the same name). Each field as "<name>:
// <value>"; empty while there is no such window.
inline QString mainWindowInfo(const Sandbox& sandbox) {
    auto xwininfo = [&sandbox](const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(sandbox.environment());
        process.start("xwininfo", arguments);
        process.waitForFinished(eventTimeoutMs);
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    QString id;
    for (const QString& line : xwininfo({"-root", "-tree"}).split(u'\n')) {
        if (line.contains("\"Mondrivak Companion\": (\"mondrivak-companion-probe-window\""))
            id = line.trimmed().section(u' ', 0, 0);
    }
    return id.isEmpty() ? QString() : xwininfo({"-id", id});
}

// One field of mainWindowInfo's text.
inline QString windowField(const QString& info, const QString& name) {
    const qsizetype at = info.indexOf(name + ": ");
    return at < 0 ? QString() : info.mid(at + name.size() + 2).section(u'\n', 0, 0).trimmed();
}

// The map state of the window `main`.
inline QString mapState(const Sandbox& sandbox) {
    return windowField(mainWindowInfo(sandbox), "Map State");
}

// Runs the script in the page until it gives the expected text, or gives the last answer.
inline QString pageUntil(Program& program, const QString& script, const QString& expected,
                         int timeoutMs = eventTimeoutMs) {
    QElapsedTimer timer;
    timer.start();
    QString last;
    while (timer.elapsed() < timeoutMs) {
        last = program.ask("js " + script, "js ");
        if (last == "js " + expected)
            return expected;
        QThread::msleep(100);
    }
    return last;
}

// The program's environment with the test page, whose channel a test drives, in place of the
// shipped page.
inline QProcessEnvironment testPageEnvironment(const Sandbox& sandbox) {
    QProcessEnvironment env = sandbox.environment();
    env.insert("MONDRIVAK_PROBE_TEST_PAGE", "1");
    return env;
}

// Whether the program became ready and its page's channel opened.
inline bool pageChannelOpen(Program& program) {
    return program.waitFor("ready") == "ready" &&
           pageUntil(program, "String(window.channelReady === true)", "true") == "true";
}

// The status line that the page shows once it renders the program's state; empty when none
// came.
inline QString shownStatusLine(Program& program) {
    const QString script = "String(document.querySelector('.status-line')?.textContent ?? '')";
    QString shown;
    waitUntil([&] {
        shown = program.ask("js " + script, "js ").mid(3);
        return !shown.isEmpty();
    });
    return shown;
}

// Whether the process runs (a zombie that nobody has reaped yet has ended).
inline bool running(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    return end >= 0 && text.mid(end + 2, 1) != "Z";
}

// The libraries and files that the process has mapped.
inline QString maps(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/maps").arg(pid));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The processes below the given one, with their command lines.
inline QList<std::pair<qint64, QString>> descendants(qint64 pid) {
    QList<std::pair<qint64, QString>> found;
    QList<qint64> parents{pid};
    while (!parents.isEmpty()) {
        const qint64 parent = parents.takeFirst();
        const QStringList entries = QDir("/proc").entryList(QDir::Dirs);
        for (const QString& entry : entries) {
            bool number = false;
            const qint64 candidate = entry.toLongLong(&number);
            QFile stat("/proc/" + entry + "/stat");
            if (!number || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() < 2 || fields[1].toLongLong() != parent)
                continue;
            QFile cmdline("/proc/" + entry + "/cmdline");
            cmdline.open(QIODevice::ReadOnly);
            found.append({candidate, QString::fromUtf8(cmdline.readAll().replace('\0', ' '))});
            parents.append(candidate);
        }
    }
    return found;
}

// The window process of the program, or 0 while none runs.
inline qint64 windowProcess(Program& program) {
    const QString answer = program.ask("child", "child ");
    return answer.section(u' ', 1).toLongLong();
}

// The window process once the program has started it; 0 when none came.
inline qint64 startedWindowProcess(Program& program) {
    qint64 window = 0;
    waitUntil([&] { return (window = windowProcess(program)) > 0; });
    return window;
}

} // namespace mondrivak::test
