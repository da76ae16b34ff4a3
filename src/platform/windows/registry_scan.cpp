#include "platform/windows/registry_scan.h"

#include "platform/windows/utf16.h"
#include "platform/wow_registry_names.h"

#include <optional>
#include <windows.h>

namespace mondrivak::platform {

namespace {

// The longest key name the registry allows, with its NUL.
constexpr DWORD maxKeyNameUnits = 256;

class Key {
public:
    Key(HKEY parent, const std::wstring& name) {
        if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ, &m_key) != ERROR_SUCCESS)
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

// A value of a string type as text: invalid UTF-16 becomes U+FFFD, trailing NULs go, and the
// NULs between a multi-string's strings become line feeds. Any other type or failure gives
// nothing.
std::optional<std::wstring> readText(HKEY key, const std::wstring& name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring data;
    // The value may grow between the two calls; a few tries settle it.
    for (int attempt = 0;; ++attempt) {
        data.assign((size + 1) / 2, L'\0');
        DWORD got = size;
        const LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                                reinterpret_cast<BYTE*>(data.data()), &got);
        if (status == ERROR_SUCCESS) {
            size = got;
            break;
        }
        if (status != ERROR_MORE_DATA || attempt == 3)
            return std::nullopt;
        size = got;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ)
        return std::nullopt;
    data.resize(size / 2);
    std::wstring text = replaceInvalidUtf16(data);
    if (size % 2 != 0)
        text += L'\uFFFD';
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    if (type == REG_MULTI_SZ) {
        for (wchar_t& c : text) {
            if (c == L'\0')
                c = L'\n';
        }
    }
    return text;
}

void scanUninstallKey(const std::wstring& keyName, std::vector<std::wstring>& roots) {
    const Key key(HKEY_LOCAL_MACHINE, keyName);
    if (!key)
        return;
    const std::wstring marker = wide(wowUninstallMarker);
    for (DWORD index = 0;; ++index) {
        wchar_t name[maxKeyNameUnits];
        DWORD length = maxKeyNameUnits;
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
        const std::wstring subkey(name, length);
        if (!isValidUtf16(subkey))
            continue;
        const Key entry(key.handle(), subkey);
        if (!entry)
            continue;
        const auto uninstall = readText(entry.handle(), wide(wowUninstallStringValue));
        if (!uninstall || uninstall->find(marker) == std::wstring::npos)
            continue;
        if (auto location = readText(entry.handle(), wide(wowInstallLocationValue)))
            roots.push_back(std::move(*location));
    }
}

} // namespace

std::vector<std::wstring> scanWowRoots() {
    std::vector<std::wstring> roots;
    for (const std::u16string_view keyName : wowUninstallKeys)
        scanUninstallKey(wide(keyName), roots);
    if (const Key legacy(HKEY_LOCAL_MACHINE, wide(wowLegacyKey)); legacy) {
        if (auto path = readText(legacy.handle(), wide(wowLegacyValue)))
            roots.push_back(std::move(*path));
    }
    roots.push_back(wide(wowDefaultRoot));
    return roots;
}

} // namespace mondrivak::platform
