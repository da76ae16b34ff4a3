#pragma once

#include <string>
#include <string_view>

namespace mondrivak::platform {

// Windows' wide text is UTF-16, unit for unit.
std::wstring wide(std::u16string_view text);

// Whether the units are well-formed UTF-16: every surrogate in a high-low pair.
bool isValidUtf16(std::wstring_view text);

// The text with every unpaired surrogate replaced by U+FFFD.
std::wstring replaceInvalidUtf16(std::wstring_view text);

} // namespace mondrivak::platform
