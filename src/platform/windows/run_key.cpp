/*
 * Carries the start-with-system setting to the Run value functions, turning Qt strings into wide
 * ones and, through translated, their failures into the program's Error. The object keeps no
 * on/off state: isEnabled asks the registry on each call.
 */
#include "platform/start_with_system.h"
#include "platform/windows/qt_glue.h"
#include "platform/windows/run_entry.h"

#include <vector>

namespace mondrivak::platform {

StartWithSystem::StartWithSystem(QString name, QString executable, QStringList arguments)
    : m_name(std::move(name))
    , m_executable(std::move(executable))
    , m_arguments(std::move(arguments)) {}

QString StartWithSystem::location() const {
    // Both places are filled in one step, so a "%2" within the key path or name would stay as
    // text.
    return QStringLiteral("HKEY_CURRENT_USER\\%1\\%2").arg(fromWide(runKeyPath), m_name);
}

QString StartWithSystem::command() const {
    std::vector<std::wstring> arguments;
    for (const QString& argument : m_arguments)
        arguments.push_back(toWide(argument));
    return fromWide(runCommand(toWide(m_executable), arguments));
}

bool StartWithSystem::isEnabled() const {
    return translated([&] { return startsAtLogon(toWide(m_name)); });
}

void StartWithSystem::enable() const {
    translated([&] { setRunValue(toWide(m_name), toWide(command())); });
}

void StartWithSystem::disable() const {
    translated([&] { removeRunValue(toWide(m_name)); });
}

} // namespace mondrivak::platform
