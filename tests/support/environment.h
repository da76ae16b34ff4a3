#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>
#include <optional>

namespace mondrivak::test {

// Sets one environment variable for the life of the object, or removes it when given nothing,
// and then puts back what was there: a test that changes the user's surroundings (the time zone,
// the home and XDG folders, the search path) leaves them as it found them for the next one. A
// change of TZ takes effect at once.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, std::optional<QByteArray> value)
        : m_name(name)
        , m_before(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        set(value);
    }
    ~ScopedEnvironment() { set(m_before); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void set(const std::optional<QByteArray>& value) const {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
        if (qstrcmp(m_name, "TZ") == 0)
            tzset();
    }

    const char* m_name;
    std::optional<QByteArray> m_before;
};

} // namespace mondrivak::test
