#include "foundation/error.h"

namespace mondrivak {

Error::Error(QString text)
    : m_text(std::move(text))
    , m_utf8(m_text.toUtf8()) {}

std::optional<QString> osErrorText(int code) {
    switch (code) {
    case 2:
        return QStringLiteral("file non trovato");
    case 3:
        return QStringLiteral("cartella non trovata");
    case 5:
        return QStringLiteral(
            "accesso negato: chiudi i programmi che usano la cartella o controlla i permessi");
    case 32:
        return QStringLiteral(
            "file in uso da un altro programma (WoW, un antivirus o Esplora file)");
    case 39:
    case 112:
        return QStringLiteral("disco pieno");
    case 145:
        return QStringLiteral("la cartella non è vuota");
    case 183:
        return QStringLiteral("esiste già un file con questo nome");
    default:
        return std::nullopt;
    }
}

QString describeError(const QString& text) {
    static const QString marker = QStringLiteral("(os error ");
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
        return QStringLiteral("errore di sistema ") + digits;
    }
    return text;
}

QString describeError(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Error*>(&error))
        return describeError(own->text());
    return describeError(QString::fromUtf8(error.what()));
}

QString describeError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describeError(e);
    } catch (...) {
        return QStringLiteral("errore sconosciuto");
    }
}

} // namespace mondrivak
