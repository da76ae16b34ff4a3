#pragma once

#include <cstddef>
#include <string_view>

// The platform layer's texts that reach the user, in one place; plain UTF-16, so that the
// Qt-free Windows core uses them too.
namespace mondrivak::platformTexts {

// The credential store's failures as the store words them, in English, on every system: the
// Windows Credential Manager's entry and the Secret Service's answers are told alike.
inline constexpr std::u16string_view credentialNotFound = u"No matching credential found";
// These two are followed by the system's reason.
inline constexpr std::u16string_view credentialNoAccess = u"Couldn't access platform storage: ";
inline constexpr std::u16string_view credentialPlatformFailure = u"Platform failure: ";
inline constexpr std::u16string_view credentialNotUtf8 = u"Password data is not valid UTF-8";
inline constexpr std::u16string_view credentialNoDefaultStore =
    u"No default store has been set, so cannot search or create entries";

// A secret holds at most this many UTF-16 units, which the Credential Manager limits it to; the
// same limit holds everywhere, so that a token behaves alike on every system. A longer one is
// refused with the text below, the limit counted in bytes between its two parts.
inline constexpr std::size_t maxSecretUnits = 1280;
inline constexpr std::u16string_view credentialTooLongBefore =
    u"Value of 'password encoded as UTF-16' is longer than the platform limit of ";
inline constexpr std::u16string_view credentialTooLongAfter = u" chars";

} // namespace mondrivak::platformTexts
