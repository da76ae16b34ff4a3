#pragma once

#include <QString>
#include <exception>
#include <optional>

namespace mondrivak {

// Every failure in the program travels as an Error (or a subclass) whose text is what the user
// would be shown; describeError() turns it into the final display text.
class Error : public std::exception {
public:
    explicit Error(QString text);

    const QString& text() const noexcept { return m_text; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};

// The fixed Italian text for a Windows error code, when the table has one.
std::optional<QString> osErrorText(int code);

QString describeError(const QString& text);
QString describeError(const std::exception& error);
QString describeError(const std::exception_ptr& error);

} // namespace mondrivak
