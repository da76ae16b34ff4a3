#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace mondrivak::platform {

// A failure of the credential store, with its display text.
class CredentialError : public std::exception {
public:
    explicit CredentialError(std::wstring text)
        : m_text(std::move(text)) {}

    const std::wstring& text() const noexcept { return m_text; }
    const char* what() const noexcept override { return "credential store failure"; }

private:
    std::wstring m_text;
};

// The failure of a Credential Manager call that ended with the Windows code: "not found" and
// "no logon session" are told apart, every other code is a platform failure.
CredentialError credentialFailure(unsigned long code);

// The outcome of installing the process's default store, kept from the first call on: the
// installation runs once even when several threads ask, and a failure is never retried.
class DefaultStoreOutcome {
public:
    explicit DefaultStoreOutcome(std::function<void()> install);
    // Throws CredentialError "No default store has been set, …" when the installation failed.
    void require();

private:
    std::function<void()> m_install;
    std::once_flag m_once;
    bool m_ready = false;
};

// One generic credential of the Windows Credential Manager, found by service and user. Each
// operation opens the process's default store first. Failures throw CredentialError with the
// texts of the store.
class CredentialEntry {
public:
    CredentialEntry(std::wstring service, std::wstring user);

    // Absent when no credential matches. A secret that is not UTF-16 fails.
    std::optional<std::wstring> read() const;
    // Creates the credential or replaces its secret.
    void write(const std::wstring& secret) const;
    // Nothing stored is no failure.
    void remove() const;

    // The name under which the Credential Manager keeps the credential.
    const std::wstring& target() const { return m_target; }

private:
    std::wstring m_user;
    std::wstring m_target;
};

} // namespace mondrivak::platform
