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
    m_pending.append(bytes);
    std::vector<Record> messages;
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        try {
            Value parsed = parseJson(line);
            if (parsed.isRecord())
                messages.push_back(parsed.toRecord());
        } catch (const Error&) {
        }
    }
    return messages;
}

} // namespace mondrivak::windowChannel
