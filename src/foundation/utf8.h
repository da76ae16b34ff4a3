#pragma once

#include <QByteArrayView>
#include <QString>

namespace mondrivak {

// Decodes UTF-8 as the WHATWG Encoding Standard does: a leading byte-order mark is dropped and
// every maximal invalid subpart becomes one U+FFFD.
QString decodeUtf8(QByteArrayView bytes);

// Encodes as UTF-8; a lone surrogate, which UTF-8 cannot hold, becomes U+FFFD.
QByteArray encodeUtf8(QStringView text);

} // namespace mondrivak
