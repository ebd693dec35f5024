// arenda-db: creates, fills, checks and re-keys the database file of «Аренда».

#include "DbCommands.h"
#include "Interruption.h"
#include "Secrets.h"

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
    arenda::Interruption::install();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = arenda::runDbTool(arguments, out, err);
    out.flush();
    err.flush();
    return status;
}
