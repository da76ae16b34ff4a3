#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace mondrivak {

// The page's one way into the program, published on the web channel as `bridge`: the page's
// calls go to the program unchanged, whose replies and events come back through the signals.
// Nothing is judged or answered here.
class PageBridge : public QObject {
    Q_OBJECT
public:
    using Forward = std::function<void(double id, const QString& name, const QString& argsJson)>;

    explicit PageBridge(Forward forward, QObject* parent = nullptr)
        : QObject(parent)
        , m_forward(std::move(forward)) {}

    // From the page: `argsJson` is the JSON text of the argument object.
    Q_INVOKABLE void invoke(double id, const QString& name, const QString& argsJson) {
        m_forward(id, name, argsJson);
    }

signals:
    void reply(double id, bool ok, const QString& payloadJson);
    void event(const QString& name, const QString& payloadJson);

private:
    Forward m_forward;
};

} // namespace mondrivak
