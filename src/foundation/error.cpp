/*
 * Turns failures into display text. The exception overloads extract the message and pass it to the
 * text overload, which looks for an "(os error N)" marker and replaces the whole message with a
 * fixed text for that code.
 */
#include "foundation/error.h"

#include "foundation/texts.h"

namespace mondrivak {

// The UTF-8 copy is kept as a member so that the pointer from what() stays valid as long as the
// object does.
Error::Error(QString text)
    : m_text(std::move(text))
    , m_utf8(m_text.toUtf8()) {}

std::optional<QString> osErrorText(int code) {
    switch (code) {
    case 2:
        return foundationTexts::fileNotFound;
    case 3:
        return foundationTexts::folderNotFound;
    case 5:
        return foundationTexts::accessDenied;
    case 32:
        return foundationTexts::fileInUse;
    case 39:
    case 112:
        return foundationTexts::diskFull;
    case 145:
        return foundationTexts::folderNotEmpty;
    case 183:
        return foundationTexts::nameTaken;
    default:
        return std::nullopt;
    }
}

QString describeError(const QString& text) {
    static const QString marker = QStringLiteral("(os error ");
    // "Copy failed (os error 32)" yields just the fileInUse text. A marker without digits or a
    // closing bracket is skipped and the search goes on; the first well-formed one decides.
    for (qsizetype at = text.indexOf(marker); at >= 0; at = text.indexOf(marker, at + 1)) {
        const qsizetype first = at + marker.size();
        qsizetype end = first;
        while (end < text.size() && text[end] >= u'0' && text[end] <= u'9')
            ++end;
        if (end == first || end >= text.size() || text[end] != u')')
            continue;
        const QString digits = text.mid(first, end - first);
        // Codes too long for an int have no row in the table anyway.
        bool ok = false;
        const int code = digits.toInt(&ok);
        if (ok) {
            if (auto known = osErrorText(code))
                return *known;
        }
        // Reached for codes without a fixed text and for numbers too large for an int, hence the
        // digits are passed on as text.
        return foundationTexts::systemError(digits);
    }
    return text;
}

QString describeError(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Error*>(&error))
        return describeError(own->text());
    return describeError(QString::fromUtf8(error.what()));
}

// The pointer must not be null, since it is rethrown to find out its type.
QString describeError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describeError(e);
    } catch (...) {
        return foundationTexts::unknownError;
    }
}

} // namespace mondrivak
