#pragma once

#include "dataset/Connection.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

namespace testsupport {

// The password of the desks' database files in the tests.
inline const QString DeskPassword = QStringLiteral("пароль");

// A desk's database file agrstore.db in a temporary folder of its own: the program's schema with
// the rows given, encrypted with DeskPassword. No connection stays open on it, so the program
// under test finds the file as a desk would; the folder goes with the object.
struct DeskFile
{
    QTemporaryDir dir;
    QString path;

    explicit DeskFile(const QString& rows = QString());

    // A connection of its own to the file, and statements run on one.
    std::unique_ptr<arenda::Connection> connect() const;
    void exec(const QString& sql) const;
    QVariant scalar(const QString& sql) const;
};

} // namespace testsupport
