#include "installations/flavors.h"

#include "foundation/text.h"

namespace mondrivak {

qsizetype flavorPosition(const QString& id) {
    for (qsizetype i = 0; i < flavorTable.size(); ++i) {
        if (flavorTable[i].id == id)
            return i;
    }
    return flavorTable.size();
}

Flavor flavorOf(const QString& id) {
    const qsizetype position = flavorPosition(id);
    if (position < flavorTable.size())
        return flavorTable[position].flavor;
    return Flavor{id, false};
}

std::optional<QString> readFlavorId(const QString& text) {
    // A carriage return before a line feed is trimmed with the other blanks; one on its own
    // does not break the line.
    int nonBlank = 0;
    for (QStringView line : QStringView(text).split(u'\n')) {
        const QStringView content = trimWhiteSpace(line);
        if (content.isEmpty())
            continue;
        if (++nonBlank == 2)
            return content.toString();
    }
    return std::nullopt;
}

} // namespace mondrivak
