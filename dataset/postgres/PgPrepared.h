#pragma once

#include "dataset/EngineHeader.h"

// What the server engine's statement and connection share: a statement prepared on the server
// and how the server's answers are read. For PgConnection.cpp and PgStatement.cpp only.

#include "dataset/postgres/PgStatement.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <charconv>
#include <libpq-fe.h>

namespace arenda {

// A statement prepared on the server: its name there, the parameters' names and the server's
// description of its parameters and result columns.
struct PgStatement::Prepared
{
    QByteArray name;
    QStringList parameterNames;
    bool deletes = false;
    int session = 0;
    PGresult* description = nullptr;

    Prepared() = default;
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    ~Prepared() { PQclear(description); }
};

// A number the server sends as text; 0 when it is none.
inline qint64 integerFromText(const char* p, int size)
{
    qint64 value = 0;
    const auto [ptr, ec] = std::from_chars(p, p + size, value);
    Q_UNUSED(ptr);
    if (ec != std::errc())
        return 0;
    return value;
}

} // namespace arenda
