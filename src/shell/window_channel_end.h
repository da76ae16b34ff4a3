#pragma once

#include "foundation/value.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace mondrivak::windowChannel {

// The window process's end of the channel (see window_channel.h). The standard output as it was
// at start carries the process's messages alone: the process's own standard output goes to its
// error stream, and no process it starts inherits the channel. The standard input is read on a
// thread of its own, so that the event loop never waits on the program; its messages and its
// end come on the thread that made this object.
class ProcessEnd : public QObject {
public:
    using OnMessage = std::function<void(const Record& message)>;
    using OnEnd = std::function<void()>;

    // Takes the standard output over at once, before anything else can write to it.
    explicit ProcessEnd(QObject* parent = nullptr);
    ~ProcessEnd() override;

    // Starts reading the standard input.
    void start(OnMessage onMessage, OnEnd onEnd);
    // Sends one message to the program; nothing once the program has gone.
    void send(const QString& kind, Record message) const;

    struct Input;

private:
    std::shared_ptr<Input> m_input;
    OnMessage m_onMessage;
    OnEnd m_onEnd;
};

} // namespace mondrivak::windowChannel
