#pragma once

#include "dataset/Connection.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

namespace testsupport {

// A new connection to an existing encrypted database file.
std::unique_ptr<arenda::Connection> connectTo(const QString& path, const QString& password);

// An encrypted database file in a temporary folder of its own, made by the statements given;
// `db` stays connected to it for the datasets under test. The folder goes with the object.
struct TestDatabase
{
    QTemporaryDir dir;
    QString path;
    QString password;
    arenda::Connection db;

    TestDatabase(const QString& fileName, const QString& filePassword, const QString& sql);

    // A connection of its own to the file, as another program would have.
    std::unique_ptr<arenda::Connection> connect() const { return connectTo(path, password); }
};

} // namespace testsupport
