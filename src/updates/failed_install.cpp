/*
 * Finds the first argument with the failed-install prefix and turns the number after it into a
 * warning, checking the digits before converting them.
 */
#include "updates/failed_install.h"

#include "platform/install_failure.h"
#include "updates/texts.h"

#include <algorithm>
#include <limits>

namespace mondrivak {

std::optional<QString> failedInstallWarning(const QStringList& arguments) {
    const QStringView prefix(platform::installFailedArgument.data(),
                             qsizetype(platform::installFailedArgument.size()));
    for (const QString& argument : arguments) {
        if (!argument.startsWith(prefix))
            continue;
        const QStringView digits = QStringView(argument).sliced(prefix.size());
        // Ten digits hold the largest 32-bit value, 4294967295, and cannot overflow the 64-bit
        // conversion. Signs and spaces are refused.
        const bool decimal = !digits.isEmpty() && digits.size() <= 10 &&
                             std::all_of(digits.begin(), digits.end(),
                                         [](QChar c) { return c >= u'0' && c <= u'9'; });
        const qulonglong status = decimal ? digits.toULongLong() : 0;
        // A malformed first match ends the search. The range test still matters: 4294967296 also
        // has ten digits.
        if (!decimal || status > std::numeric_limits<quint32>::max())
            return std::nullopt;
        return updateTexts::installFailedWarning(quint32(status));
    }
    return std::nullopt;
}

} // namespace mondrivak
