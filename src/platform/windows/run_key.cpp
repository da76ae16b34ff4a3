#include "foundation/error.h"
#include "platform/start_with_system.h"

#include <windows.h>

namespace mondrivak::platform {

namespace {

const wchar_t runKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

Error systemError(LSTATUS status) {
    wchar_t* message = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, DWORD(status), 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    QString text = message ? QString::fromWCharArray(message).trimmed() : QString();
    LocalFree(message);
    return Error(QStringLiteral("%1 (os error %2)").arg(text).arg(status));
}

QString quoted(const QString& word) {
    return u'"' + word + u'"';
}

} // namespace

StartWithSystem::StartWithSystem(QString name, QString executable, QStringList arguments)
    : m_name(std::move(name))
    , m_executable(std::move(executable))
    , m_arguments(std::move(arguments)) {}

QString StartWithSystem::location() const {
    return QStringLiteral("HKEY_CURRENT_USER\\%1\\%2").arg(QString::fromWCharArray(runKey), m_name);
}

QString StartWithSystem::command() const {
    QStringList words{quoted(QString(m_executable).replace(u'/', u'\\'))};
    for (const QString& argument : m_arguments)
        words.append(argument.contains(u' ') ? quoted(argument) : argument);
    return words.join(u' ');
}

bool StartWithSystem::isEnabled() const {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, runKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    const LSTATUS status = RegQueryValueExW(key, reinterpret_cast<LPCWSTR>(m_name.utf16()), nullptr,
                                            nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

void StartWithSystem::enable() const {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, runKey, 0, nullptr, 0, KEY_SET_VALUE,
                                     nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        throw systemError(status);
    const QString value = command();
    status = RegSetValueExW(key, reinterpret_cast<LPCWSTR>(m_name.utf16()), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(value.utf16()),
                            DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        throw systemError(status);
}

void StartWithSystem::disable() const {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, runKey, 0, KEY_SET_VALUE, &key);
    if (status == ERROR_FILE_NOT_FOUND)
        return;
    if (status != ERROR_SUCCESS)
        throw systemError(status);
    status = RegDeleteValueW(key, reinterpret_cast<LPCWSTR>(m_name.utf16()));
    RegCloseKey(key);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        throw systemError(status);
}

} // namespace mondrivak::platform
