#pragma once

#include <QByteArray>

class QBuffer;
class QIODevice;

namespace arenda {

class Field;

// Icons in a binary field: the icon file followed by padding that makes the stored length even
// and tells the exact length back: one byte 0x01 after an odd-length file, two bytes 0x02 0x02
// after an even-length one. An empty icon is stored empty.
QByteArray padIconBytes(const QByteArray& icon);
// The icon file of a stored value: a non-empty value of even length whose last byte b is 1 or 2
// loses its last b bytes; any other value is the icon as it is.
QByteArray unpadIconBytes(const QByteArray& stored);

// Stores the whole content of the source (read from its start) into the field, padded.
void SaveStreamToBlob(Field& field, QIODevice& source);
// Fills the target with the field's icon, padding removed, positioned at its start.
void LoadBlobToStream(const Field& field, QBuffer& target);

} // namespace arenda
