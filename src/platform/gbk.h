#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace platform {

// GBK (code page 936) <-> Unicode. Bytes that are not valid GBK decode to
// U+FFFD and the rest of the text survives; characters GBK cannot hold encode
// as '?'. Neither direction can fail or hang.
QString fromGbk(QByteArrayView bytes);
QByteArray toGbk(const QString& text);

} // namespace platform
