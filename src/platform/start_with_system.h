#pragma once

#include <QString>
#include <QStringList>

namespace mondrivak::platform {

// The entry that starts a program when the user logs on: an XDG autostart file on Linux, a value
// of the user's Run key on Windows. Failures throw Error with the system's text.
class StartWithSystem {
public:
    StartWithSystem(QString name, QString executable, QStringList arguments);

    bool isEnabled() const;
    // Creates the entry or renews it with the current executable and arguments.
    void enable() const;
    // Nothing to remove is no failure.
    void disable() const;

    // Where the entry lives (the autostart file, or the Run value's name).
    QString location() const;
    // The command that the entry runs: the executable (on Linux its command name where that
    // finds this program, as once installed), then the arguments.
    QString command() const;

private:
    QString m_name;
    QString m_executable;
    QStringList m_arguments;
};

} // namespace mondrivak::platform
