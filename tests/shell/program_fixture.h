#pragma once

// The real program (its probe build), started as a user would start it, on the private X display
// of the test, with its own home, data, configuration and runtime folders.
#include "support/temp_dir.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <functional>
#include <ostream>
#include <unistd.h>

// Readable QStrings in the test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace mondrivak::test {

inline constexpr int startTimeoutMs = 60000;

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
        // Addresses that the program hands to the system browser go nowhere.
        env.insert("BROWSER", "true");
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
    }

    // The first line of output that begins with the prefix, or an empty text when none came.
    QString waitFor(const QString& prefix, int timeoutMs = startTimeoutMs) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                m_seen.append(line);
                if (line.startsWith(prefix))
                    return line;
            }
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0 || m_process.state() == QProcess::NotRunning)
                return {};
            m_process.waitForReadyRead(int(qMin<qint64>(left, 1000)));
        }
    }

    QString ask(const QString& command, const QString& answerPrefix = QStringLiteral("done")) {
        m_process.write(command.toUtf8() + '\n');
        m_process.waitForBytesWritten(5000);
        return waitFor(answerPrefix, 20000);
    }

    QString state() { return ask("state", "state "); }

    // The exit status, or -1 when the program did not end by itself in time.
    int finish(int timeoutMs = 30000) {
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

    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }
    const QStringList& seen() const { return m_seen; }

private:
    QProcess m_process;
    QStringList m_seen;
};

inline QString mapState(const Sandbox& sandbox) {
    QProcess xwininfo;
    xwininfo.setProcessEnvironment(sandbox.environment());
    xwininfo.start("xwininfo", {"-name", "Mondrivak Companion"});
    xwininfo.waitForFinished(10000);
    const QString out = QString::fromUtf8(xwininfo.readAllStandardOutput());
    const qsizetype at = out.indexOf("Map State: ");
    return at < 0 ? QString() : out.mid(at + 11).section(u'\n', 0, 0).trimmed();
}

inline void waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeoutMs)
        QThread::msleep(50);
}

// Runs the script in the page until it gives the expected text, or gives the last answer.
inline QString pageUntil(Program& program, const QString& script, const QString& expected,
                         int timeoutMs = 20000) {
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

} // namespace mondrivak::test
