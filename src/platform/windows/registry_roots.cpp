#include "platform/wow_registry.h"

#include <QString>
#include <iterator>
#include <optional>
#include <vector>
#include <windows.h>

namespace mondrivak::platform {

namespace {

class Key {
public:
    Key(HKEY parent, const QString& name) {
        if (RegOpenKeyExW(parent, reinterpret_cast<LPCWSTR>(name.utf16()), 0, KEY_READ, &m_key) !=
            ERROR_SUCCESS)
            m_key = nullptr;
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (m_key)
            RegCloseKey(m_key);
    }
    explicit operator bool() const { return m_key != nullptr; }
    HKEY handle() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

QString fromUtf16Lossy(const wchar_t* data, std::size_t units) {
    QString text = QString::fromWCharArray(data, qsizetype(units));
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

// A value of a string type as text; any other type or failure gives nothing.
std::optional<QString> readText(HKEY key, const QString& name) {
    const auto valueName = reinterpret_cast<LPCWSTR>(name.utf16());
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<BYTE> data;
    // The value may grow between the two calls; a few tries settle it.
    for (int attempt = 0;; ++attempt) {
        data.resize(size);
        DWORD got = size;
        const LSTATUS status = RegQueryValueExW(key, valueName, nullptr, &type, data.data(), &got);
        if (status == ERROR_SUCCESS) {
            data.resize(got);
            break;
        }
        if (status != ERROR_MORE_DATA || attempt == 3)
            return std::nullopt;
        size = got;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ)
        return std::nullopt;
    QString text = fromUtf16Lossy(reinterpret_cast<const wchar_t*>(data.data()),
                                  data.size() / sizeof(wchar_t));
    if (data.size() % sizeof(wchar_t) != 0)
        text += QChar::ReplacementCharacter;
    while (text.endsWith(QChar(0)))
        text.chop(1);
    if (type == REG_MULTI_SZ)
        text.replace(QChar(0), QChar(u'\n'));
    return text;
}

bool isValidUtf16(const wchar_t* data, std::size_t units) {
    const QString text = QString::fromWCharArray(data, qsizetype(units));
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (text[i].isSurrogate())
            return false;
    }
    return true;
}

void scanUninstallKey(const QString& keyName, QStringList& roots) {
    const Key key(HKEY_LOCAL_MACHINE, keyName);
    if (!key)
        return;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD length = DWORD(std::size(name));
        const LSTATUS status =
            RegEnumKeyExW(key.handle(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        // Only a name that cannot be read is passed over; any other failure (the key deleted
        // while open, for one) ends the scan of this key instead of looping on it.
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS)
            break;
        if (!isValidUtf16(name, length))
            continue;
        const Key entry(key.handle(), QString::fromWCharArray(name, qsizetype(length)));
        if (!entry)
            continue;
        const auto uninstall = readText(entry.handle(), wowUninstallStringValue);
        if (!uninstall || !uninstall->contains(wowUninstallMarker, Qt::CaseSensitive))
            continue;
        if (const auto location = readText(entry.handle(), wowInstallLocationValue))
            roots.append(*location);
    }
}

} // namespace

QStringList registryWowRoots() {
    QStringList roots;
    for (const QString& keyName : wowUninstallKeys)
        scanUninstallKey(keyName, roots);
    if (const Key legacy(HKEY_LOCAL_MACHINE, wowLegacyKey); legacy) {
        if (const auto path = readText(legacy.handle(), wowLegacyValue))
            roots.append(*path);
    }
    roots.append(wowDefaultRoot);
    return roots;
}

} // namespace mondrivak::platform
