/*
 * Moves icon files between Qt devices and a binary field, padding on the way in and stripping the
 * padding on the way out.
 */
#include "refbook/IconBlob.h"

#include "dataset/Field.h"

#include <QBuffer>

namespace arenda {

QByteArray padIconBytes(const QByteArray& icon)
{
    if (icon.isEmpty())
        return icon;
    QByteArray stored = icon;
    // A 5-byte icon becomes 6 bytes ending in 1; a 6-byte icon becomes 8 ending in 2, 2.
    if (icon.size() % 2 != 0)
        stored.append(char(0x01));
    else
        stored.append(2, char(0x02));
    return stored;
}

QByteArray unpadIconBytes(const QByteArray& stored)
{
    const qsizetype length = stored.size();
    if (length == 0 || length % 2 != 0)
        return stored;
    const int last = static_cast<unsigned char>(stored.back());
    if (last != 1 && last != 2)
        return stored;
    return stored.left(length - last);
}

void SaveStreamToBlob(Field& field, QIODevice& source)
{
    if (!source.isOpen())
        source.open(QIODevice::ReadOnly);
    source.seek(0);
    field.setValue(padIconBytes(source.readAll()));
}

void LoadBlobToStream(const Field& field, QBuffer& target)
{
    // QBuffer ignores setData() while it is open, so it must be closed first.
    if (target.isOpen())
        target.close();
    target.setData(unpadIconBytes(field.asBytes()));
    target.open(QIODevice::ReadWrite);
    target.seek(0);
}

} // namespace arenda
