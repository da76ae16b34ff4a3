/*
 * Keeps listeners under growing ids and delivers an event in two steps: the matching ones are
 * copied under the mutex, then called with it released. As the map is ordered by id, they run in
 * order of registration. One that is removed after the copy still gets that event, so what it
 * captures must outlive the delivery. A listener that throws ends the delivery for those after it.
 */
#include "shell/app_events.h"

#include "foundation/error.h"

#include <vector>

namespace mondrivak {

bool AppEvents::isValidName(const QString& name) {
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        // The ASCII test is needed because isLetterOrNumber alone would also accept "é".
        const bool allowed = (c.unicode() < 0x80 && c.isLetterOrNumber()) || c == u'-' ||
                             c == u'/' || c == u':' || c == u'_';
        if (!allowed)
            return false;
    }
    return true;
}

AppEvents::ListenerId AppEvents::listen(const QString& name, Listener listener) {
    const QMutexLocker lock(&m_mutex);
    const ListenerId id = ++m_next;
    m_listeners.emplace(id, Entry{name, std::move(listener)});
    return id;
}

void AppEvents::unlisten(ListenerId id) {
    const QMutexLocker lock(&m_mutex);
    m_listeners.erase(id);
}

void AppEvents::emitEvent(const QString& name, const Value& payload) {
    if (!isValidName(name))
        throw Error(QStringLiteral("invalid event name: %1").arg(name));
    std::vector<Listener> due;
    {
        const QMutexLocker lock(&m_mutex);
        for (const auto& [id, entry] : m_listeners) {
            if (entry.name == name)
                due.push_back(entry.listener);
        }
    }
    // Called outside the lock, so that a listener may register or emit in turn.
    for (const Listener& listener : due)
        listener(payload);
}

} // namespace mondrivak
