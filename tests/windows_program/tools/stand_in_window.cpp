// A stand-in for the window process, for the tests under Wine: no window and no page, but the
// program's real channel and the window process's real dialogs. It reports the window as the
// program asks for it, writes every message that comes from the program to a log, and sends the
// calls that a test appends to a file after it started, as the page would. It also prints on its
// standard output, as a careless library would.
//   MONDRIVAK_STAND_IN_LOG    the log: one JSON object per line, as it came
//   MONDRIVAK_STAND_IN_CALLS  the calls: one {"name": …, "args": {…}} per line
#include "config/page_origin.h"
#include "foundation/error.h"
#include "foundation/json.h"
#include "shell/window/dialogs.h"
#include "shell/window_channel.h"
#include "shell/window_channel_end.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

using namespace mondrivak;

int main(int argc, char** argv) {
    windowChannel::ProcessEnd channel;
    // What a library of the window process may print, half a line on its standard output: none
    // of it may reach the channel, whatever standard handles the program was started with.
    std::fputs("stray output of the window process", stdout);
    std::fflush(stdout);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QFile log(qEnvironmentVariable("MONDRIVAK_STAND_IN_LOG"));
    log.open(QIODevice::WriteOnly | QIODevice::Append);
    channel.start(
        [&](const Record& message) {
            log.write(toJson(Value(message)).toUtf8() + '\n');
            log.flush();
            const QString& kind = message.get(u"kind").toText();
            if (kind == windowChannel::dialog)
                runDialog(channel, nullptr, message);
            if (kind != windowChannel::show && kind != windowChannel::showMinimized)
                return;
            Record state;
            state.set(QStringLiteral("visible"), true);
            state.set(QStringLiteral("minimized"), kind == windowChannel::showMinimized);
            channel.send(windowChannel::window, std::move(state));
        },
        [] { QApplication::exit(0); });

    // The calls already in the file went to an earlier window process (of the program that this
    // one's program replaced): none goes again, and the numbering goes on from them.
    QFile calls(qEnvironmentVariable("MONDRIVAK_STAND_IN_CALLS"));
    QByteArray pending;
    qint64 nextId = 1;
    if (calls.open(QIODevice::ReadOnly)) {
        const QByteArray earlier = calls.readAll();
        nextId += earlier.count('\n');
        pending = earlier.sliced(earlier.lastIndexOf('\n') + 1);
    }
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!calls.isOpen() && !calls.open(QIODevice::ReadOnly))
            return;
        pending += calls.readAll();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            try {
                const Value call = parseJson(line);
                Record message;
                message.set(QStringLiteral("id"), double(nextId++));
                message.set(QStringLiteral("name"), call[u"name"].toText());
                message.set(QStringLiteral("args"),
                            toJson(call[u"args"].isRecord() ? call[u"args"] : Value(Record())));
                message.set(QStringLiteral("window"), QStringLiteral("main"));
                message.set(QStringLiteral("url"),
                            pageUrl(QStringLiteral("/index.html")).toString(QUrl::FullyEncoded));
                channel.send(windowChannel::call, std::move(message));
            } catch (const Error&) {
            }
        }
    });
    poll.start();
    return QApplication::exec();
}
