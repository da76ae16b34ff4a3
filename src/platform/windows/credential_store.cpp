/*
 * Keeps secrets as generic credentials in the Windows Credential Manager, under a target name
 * built from user and service. Before its Credential Manager call, each operation passes through
 * requireDefaultStore, which probes the logon session once per process and keeps the outcome for
 * later calls. When a call fails, its GetLastError code goes to credentialFailure, which picks the
 * text to throw; for read and remove a missing credential is an ordinary result instead.
 */
#include "platform/windows/credential_store.h"

#include "platform/texts.h"
#include "platform/windows/utf16.h"

// wincred.h needs the types of windows.h before it.
// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

namespace mondrivak::platform {

namespace {

std::wstring codeText(DWORD code) {
    switch (code) {
    case ERROR_INVALID_PARAMETER:
        return L"Windows ERROR_INVALID_PARAMETER";
    case ERROR_INVALID_FLAGS:
        return L"Windows ERROR_INVALID_FLAGS";
    case ERROR_NOT_FOUND:
        return L"Windows ERROR_NOT_FOUND";
    case ERROR_NO_SUCH_LOGON_SESSION:
        return L"Windows ERROR_NO_SUCH_LOGON_SESSION";
    case ERROR_BAD_USERNAME:
        return L"Windows ERROR_BAD_USERNAME";
    default:
        return L"Windows error code " + std::to_wstring(code);
    }
}

// The Credential Manager needs no setting up; what can fail is a logon session that keeps no
// credentials at all.
void installCredentialManager() {
    // CredGetSessionTypes fills one entry per credential type, indexed by the type, with the
    // longest persistence that this logon session allows for it.
    DWORD persist[CRED_TYPE_MAXIMUM] = {};
    if (!CredGetSessionTypes(CRED_TYPE_MAXIMUM, persist))
        throw credentialFailure(GetLastError());
    if (persist[CRED_TYPE_GENERIC] == CRED_PERSIST_NONE)
        throw credentialFailure(ERROR_NO_SUCH_LOGON_SESSION);
}

void requireDefaultStore() {
    // A function-local static is constructed once even when threads arrive together, so the whole
    // process shares one outcome.
    static DefaultStoreOutcome outcome(installCredentialManager);
    outcome.require();
}

} // namespace

CredentialError credentialFailure(unsigned long code) {
    if (code == ERROR_NOT_FOUND)
        return CredentialError(wide(platformTexts::credentialNotFound));
    if (code == ERROR_NO_SUCH_LOGON_SESSION)
        return CredentialError(wide(platformTexts::credentialNoAccess) + codeText(code));
    return CredentialError(wide(platformTexts::credentialPlatformFailure) + codeText(code));
}

DefaultStoreOutcome::DefaultStoreOutcome(std::function<void()> install)
    : m_install(std::move(install)) {}

void DefaultStoreOutcome::require() {
    // The CredentialError is caught inside the callable because call_once leaves its flag unset
    // when an exception escapes, and the next caller would then install again. m_ready carries the
    // result out instead.
    std::call_once(m_once, [this] {
        try {
            m_install();
            m_ready = true;
        } catch (const CredentialError&) {
            m_ready = false;
        }
    });
    if (!m_ready)
        throw CredentialError(wide(platformTexts::credentialNoDefaultStore));
}

// User "ann" and service "app" give the target "ann.app". The target is built from m_user, since
// the parameter has been moved from by then; this needs m_user declared before m_target.
CredentialEntry::CredentialEntry(std::wstring service, std::wstring user)
    : m_user(std::move(user))
    , m_target(m_user + L'.' + service) {}

std::optional<std::wstring> CredentialEntry::read() const {
    requireDefaultStore();
    CREDENTIALW* credential = nullptr;
    if (!CredReadW(m_target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        const DWORD code = GetLastError();
        if (code == ERROR_NOT_FOUND)
            return std::nullopt;
        throw credentialFailure(code);
    }
    // The blob size counts bytes and the string two-byte units: 10 bytes give 5 units. An odd size
    // such as 5 gives 2 units, the last byte stays uncopied, and the secret is refused below.
    const DWORD size = credential->CredentialBlobSize;
    std::wstring secret(size / 2, L'\0');
    if (size > 0)
        memcpy(secret.data(), credential->CredentialBlob, secret.size() * sizeof(wchar_t));
    // Freed before the check below, whose throw would otherwise skip it.
    CredFree(credential);
    if (size % 2 != 0 || !isValidUtf16(secret))
        throw CredentialError(wide(platformTexts::credentialNotUtf8));
    return secret;
}

void CredentialEntry::write(const std::wstring& secret) const {
    // The limit counts UTF-16 units while the message names bytes, hence the doubling there. A
    // secret that is too long fails before the store is asked for.
    if (secret.size() > platformTexts::maxSecretUnits)
        throw CredentialError(wide(platformTexts::credentialTooLongBefore) +
                              std::to_wstring(platformTexts::maxSecretUnits * 2) +
                              wide(platformTexts::credentialTooLongAfter));
    requireDefaultStore();
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    // CREDENTIALW has only non-const pointers, but CredWriteW just reads through them, so the
    // casts change nothing in this const method.
    credential.TargetName = const_cast<wchar_t*>(m_target.c_str());
    credential.UserName = const_cast<wchar_t*>(m_user.c_str());
    credential.CredentialBlobSize = DWORD(secret.size() * sizeof(wchar_t));
    credential.CredentialBlob = reinterpret_cast<BYTE*>(const_cast<wchar_t*>(secret.data()));
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    if (!CredWriteW(&credential, 0))
        throw credentialFailure(GetLastError());
}

void CredentialEntry::remove() const {
    requireDefaultStore();
    if (CredDeleteW(m_target.c_str(), CRED_TYPE_GENERIC, 0))
        return;
    // Read directly after the failed call, before another Windows call can replace it.
    const DWORD code = GetLastError();
    if (code != ERROR_NOT_FOUND)
        throw credentialFailure(code);
}

} // namespace mondrivak::platform
