#include "tests/support/BarcodeScan.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace testsupport {

namespace {

QByteArray run(const QString& program, const QStringList& arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        qFatal("%s is missing: scripts/install-deps.sh installs it", qPrintable(program));
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForFinished(120000))
        qFatal("%s did not finish", qPrintable(program));
    return process.readAllStandardOutput();
}

} // namespace

QStringList scannedBarcodes(const QString& pdf, const QString& folder)
{
    const QDir dir(folder);
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdf,
                                     dir.filePath(QStringLiteral("page"))});
    QStringList texts;
    for (const QString& page : dir.entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name)) {
        const QByteArray out =
            run(QStringLiteral("zbarimg"),
                {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sdisable"),
                 QStringLiteral("-Scode128.enable"), dir.filePath(page)});
        for (const QByteArray& line : out.split('\n'))
            if (!line.isEmpty())
                texts << QString::fromUtf8(line);
    }
    texts.sort();
    return texts;
}

QString pdfText(const QString& pdf)
{
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
}

} // namespace testsupport
