#pragma once

#include "dataset/EngineHeader.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace arenda {

// A statement of the program as PostgreSQL reads it. The program writes parameters as ":Name"
// and names tables and columns without quotes in their own mixed case ("SELECT * FROM Clnt
// ORDER BY Nm"); the server folds unquoted names to lower case. So each ":Name" becomes "$n"
// (the same name the same number, numbered in the order of first use), and each unquoted word
// that is, without regard to case, the name of one of the database's tables or columns is
// written in double quotes as the database spells it. String literals ('…', E'…', $$…$$),
// quoted names, comments, "::" casts and function names stay as they are.
struct PgStatementText
{
    QString sql;
    QStringList parameterNames; // without the colon, in the order of their numbers

    // names: lower-case name -> the name as the database spells it.
    static PgStatementText translate(const QString& sql, const QHash<QString, QString>& names);
};

} // namespace arenda
