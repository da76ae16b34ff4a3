#pragma once

#include "foundation/value.h"

#include <QByteArray>
#include <QString>
#include <vector>

// The private channel between the program and its window process: one JSON object per line,
// over the window process's standard input (from the program) and standard output (to it). Each
// message names its kind; the bridge's calls, replies and events keep their JSON texts as the
// page wrote or will read them.
namespace mondrivak::windowChannel {

// The window process → the program.
// A call of the page: id, name, args (JSON text), window (its label), url (the page it shows),
// load (which load of the page in this process made it, counted from 1).
inline const QString call = QStringLiteral("call");
// The window's state after every change: visible, minimized, x and y (the top-left corner of
// its frame on the desktop).
inline const QString window = QStringLiteral("window");
// An address that the user opened, for the program to judge and hand to the system: url.
inline const QString open = QStringLiteral("open");
// The end of a dialog: id, value.
inline const QString dialogEnd = QStringLiteral("dialogEnd");
// The user closed the window, which has hidden itself.
inline const QString close = QStringLiteral("close");

// The program → the window process.
// The answer to a call: id, ok, payload (JSON text), and the call's load: an answer to an
// earlier load of the page has no one to go to.
inline const QString reply = QStringLiteral("reply");
// A snapshot for the page: name, payload (JSON text).
inline const QString event = QStringLiteral("event");
// Brings the window forward. A new window process shows its window only on this message or
// the next.
inline const QString show = QStringLiteral("show");
// Shows the window minimized.
inline const QString showMinimized = QStringLiteral("showMinimized");
// Where a new window process shows its window, as an earlier one reported it: x, y. Sent before
// the first show.
inline const QString place = QStringLiteral("place");
// Opens a dialog over the window: id, name (`pick_folder`, `ask_confirmation`), args.
inline const QString dialog = QStringLiteral("dialog");

// Both ways, test builds only: a control line for the window and its answer: text.
inline const QString probe = QStringLiteral("probe");

// The longest line that either end reads. The largest real message is a snapshot of some
// kilobytes; the texts in it come from the portal's answers, each within their own bound
// (maxAnswerBytes), so a line this long is no message but a broken or hostile writer.
inline constexpr qsizetype maxLineBytes = 16 * 1024 * 1024;

QByteArray encode(const QString& kind, Record message);

// Splits the bytes that arrive into messages; a line that is not a JSON object is dropped, and
// so is one longer than maxLineBytes, without being held: what the reader keeps is bounded.
class Reader {
public:
    std::vector<Record> read(const QByteArray& bytes);

private:
    QByteArray m_pending;
    // Whether the line under way has passed the bound and is being skipped to its end.
    bool m_skipping = false;
};

} // namespace mondrivak::windowChannel
