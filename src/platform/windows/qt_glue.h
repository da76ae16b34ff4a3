#pragma once

#include "foundation/error.h"
#include "platform/windows/credential_store.h"
#include "platform/windows/system_error.h"

#include <QString>
#include <string>
#include <utility>

namespace mondrivak::platform {

// Between the program's texts and the Win32 core's wide strings, which are UTF-16 alike.
inline QString fromWide(const std::wstring& text) {
    return QString::fromStdWString(text);
}

inline std::wstring toWide(const QString& text) {
    return text.toStdWString();
}

// Runs a call of the Win32 core; its failures become the program's Error with the same text.
template <typename Call> auto translated(Call&& call) {
    try {
        return std::forward<Call>(call)();
    } catch (const SystemError& e) {
        throw Error(fromWide(e.text()));
    } catch (const CredentialError& e) {
        throw Error(fromWide(e.text()));
    }
}

} // namespace mondrivak::platform
