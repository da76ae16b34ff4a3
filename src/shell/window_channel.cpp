/*
 * Turns messages into JSON lines and arriving bytes back into messages; the reader carries an
 * unfinished line, and whether it is being skipped, from one read to the next, so a message may be
 * split anywhere.
 */
#include "shell/window_channel.h"

#include "foundation/error.h"
#include "foundation/json.h"

namespace mondrivak::windowChannel {

namespace {
const QString kindKey = QStringLiteral("kind");
}

QByteArray encode(const QString& kind, Record message) {
    message.set(kindKey, kind);
    return toJson(Value(std::move(message))).toUtf8() + '\n';
}

std::vector<Record> Reader::read(const QByteArray& bytes) {
    std::vector<Record> messages;
    // Only the bytes that have just come are searched for the line's end.
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', from);
        const qsizetype stop = end < 0 ? bytes.size() : end;
        // Checked before the append, so m_pending never grows past maxLineBytes; a line of exactly
        // that length still passes. Skipping ends at the next newline, which may come in a later
        // read.
        if (!m_skipping && m_pending.size() + (stop - from) > maxLineBytes) {
            m_pending.clear();
            m_skipping = true;
        }
        if (!m_skipping)
            m_pending.append(bytes.constData() + from, stop - from);
        if (end < 0)
            break;
        if (!m_skipping) {
            try {
                Value parsed = parseJson(m_pending);
                if (parsed.isRecord())
                    messages.push_back(parsed.toRecord());
            } catch (const Error&) {
            }
        }
        m_pending.clear();
        m_skipping = false;
        from = end + 1;
    }
    return messages;
}

} // namespace mondrivak::windowChannel
