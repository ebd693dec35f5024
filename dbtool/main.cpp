// arenda-db: creates, fills, checks and re-keys the database file of «Аренда».

#include "base/Secrets.h"
#include "dbtool/DbCommands.h"
#include "dbtool/Interruption.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>
#include <cstdio>

int main(int argc, char* argv[])
{
    // Before anything holds a secret: no core file with a password, and the passwords out of the
    // environment.
    arenda::makeProcessNonDumpable();
    arenda::stashEnvironmentVariable(arenda::PasswordVariable);
    arenda::stashEnvironmentVariable(arenda::NewPasswordVariable);
    arenda::stashEnvironmentVariable(arenda::TargetPasswordVariable);
    arenda::Interruption::install();
    // The application object knows the program's folder, where a built arenda-db finds the
    // agreement template, and decodes the arguments.
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = arenda::runDbTool(arguments, out, err);
    out.flush();
    err.flush();
    return status;
}
