#pragma once

#include "foundation/error.h"
#include "foundation/ports.h"
#include "foundation/texts.h"
#include "platform/windows/credential_store.h"
#include "platform/windows/system_error.h"
#include "platform/windows/win32_files.h"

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

// Runs a call of the Win32 core; its failures become the program's Error with the same text,
// and a refused file the file port's text.
template <typename Call> auto translated(Call&& call) {
    try {
        return std::forward<Call>(call)();
    } catch (const SystemError& e) {
        throw Error(fromWide(e.text()));
    } catch (const CredentialError& e) {
        throw Error(fromWide(e.text()));
    } catch (const win32::FileRefused& e) {
        const QString path = fromWide(e.path());
        throw Error(e.reason() == win32::Refusal::tooLarge
                        ? foundationTexts::fileTooLarge(maxTextFileBytes, path)
                        : foundationTexts::notRegularFile(path));
    }
}

} // namespace mondrivak::platform
