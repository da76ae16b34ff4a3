/*
 * Finds a key's value in an addon's table of contents by searching the text for the key and
 * trimming what follows it.
 */
#include "addon_data/toc.h"

#include "foundation/text.h"

namespace mondrivak {

std::optional<QString> readTocValue(QStringView text, QStringView key) {
    for (qsizetype at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + 1)) {
        // A key met in the middle of a line does not count; the search resumes one character
        // further on.
        if (at > 0 && !isLineBreak(text[at - 1].unicode()))
            continue;
        qsizetype start = at + key.size();
        while (start < text.size() && isWhiteSpace(text[start].unicode()))
            ++start;
        if (start == text.size())
            return std::nullopt;
        qsizetype end = start;
        while (end < text.size() && !isLineBreak(text[end].unicode()))
            ++end;
        while (end > start && isWhiteSpace(text[end - 1].unicode()))
            --end;
        return text.sliced(start, end - start).toString();
    }
    return std::nullopt;
}

} // namespace mondrivak
