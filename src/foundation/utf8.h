#pragma once

#include <QByteArrayView>
#include <QString>

namespace mondrivak {

enum class ByteOrderMark { Drop, Keep };

// Decodes UTF-8 as the WHATWG Encoding Standard does: a leading byte-order mark is dropped and
// every maximal invalid subpart becomes one U+FFFD. A piece of a larger text keeps its leading
// U+FEFF, which there is an ordinary character.
QString decodeUtf8(QByteArrayView bytes, ByteOrderMark mark = ByteOrderMark::Drop);

// Encodes as UTF-8; a lone surrogate, which UTF-8 cannot hold, becomes U+FFFD.
QByteArray encodeUtf8(QStringView text);

// encodeUtf8 into `out`, which has room for three bytes per unit of `text`; returns the end of
// what it wrote. For texts made of many pieces, each encoded where it goes.
char* encodeUtf8(QStringView text, char* out);

} // namespace mondrivak
