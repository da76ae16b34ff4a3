#pragma once

#include "foundation/value.h"

#include <QMutex>
#include <QString>
#include <functional>
#include <map>

namespace mondrivak {

// Application-wide events ("sync:tick", "sync:manual"): delivered to the listeners registered at
// the moment of emission, never queued for later ones.
class AppEvents {
public:
    using Listener = std::function<void(const Value& payload)>;
    using ListenerId = quint64;

    // Letters, digits and "-", "/", ":", "_" only, at least one.
    static bool isValidName(const QString& name);

    ListenerId listen(const QString& name, Listener listener);
    void unlisten(ListenerId id);
    // Throws Error for a name outside the rule. Listeners run on the calling thread.
    void emitEvent(const QString& name, const Value& payload = {});

private:
    struct Entry {
        QString name;
        Listener listener;
    };

    QMutex m_mutex;
    ListenerId m_next = 0;
    std::map<ListenerId, Entry> m_listeners;
};

} // namespace mondrivak
