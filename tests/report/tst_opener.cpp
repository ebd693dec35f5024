// The program opens a printed agreement with the desktop's opener (xdg-open), which starts the
// word processor: neither may inherit the database password. A stand-in xdg-open first on PATH
// records the environment it was given.

#include "base/Dialogs.h"
#include "base/Secrets.h"
#include "base/Settings.h"
#include "data/TDM.h"
#include "report/TRDM.h"
#include "tests/report/ReportFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace arenda;
using namespace reportfixture;

namespace {

// The program, started on the desk's database with the password in the environment, prints
// agreement 1 with a stand-in xdg-open first on PATH that runs `script`; returns the path of the
// printed document.
QString printWithOpener(const Desk& desk, const QString& opener, const QByteArray& script)
{
    {
        QDir().mkpath(QFileInfo(opener).path());
        QFile file(opener);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(script);
    }
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(QFileInfo(opener).path()) + ':' + path);
    qputenv(PasswordVariable, DeskPassword.toUtf8());
    qputenv(NewPasswordVariable, "другой-секрет");

    // The start-up takes the password; the program then prints agreement 1.
    settings() = loadSettings(desk.appDir, {QStringLiteral("--db"), desk.path});
    TDM dm;
    QString error;
    dm.OpenDB(error);
    DM = &dm;
    TRDM rdm;
    RDM = &rdm;
    rdm.setDocumentsFolder(desk.docsDir);
    clearShownMessages();
    if (error.isEmpty() && dm.qrRntAgrLst.locate(QStringLiteral("RntAgrID"), 1))
        rdm.PrintAgreement();
    RDM = nullptr;
    DM = nullptr;
    qputenv("PATH", path);
    qunsetenv(NewPasswordVariable);
    return rdm.lastDocumentPath();
}

} // namespace

class TestOpener : public QObject
{
    Q_OBJECT

private slots:
    void openerInheritsNoPassword()
    {
        Desk desk;
        const QString opener = desk.dir.filePath(QStringLiteral("bin/xdg-open"));
        const QString document =
            printWithOpener(desk, opener,
                            "#!/bin/sh\nenv > \"$0.env.tmp\"\nprintf '%s\\n' \"$@\" > \"$0.args\"\n"
                            "mv \"$0.env.tmp\" \"$0.env\"\n");
        QVERIFY(QFile::exists(document));
        QCOMPARE(settings().DBPassword, DeskPassword);
        QCOMPARE(shownMessages().size(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(opener + QStringLiteral(".env")), 20000);
        QFile recorded(opener + QStringLiteral(".env"));
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        const QByteArray environment = recorded.readAll();
        QVERIFY(environment.contains("PATH="));
        QVERIFY(!environment.contains("ARENDA_DB_PASSWORD"));
        QVERIFY(!environment.contains("ARENDA_DB_NEW_PASSWORD"));
        QVERIFY(!environment.contains(DeskPassword.toUtf8()));
        QVERIFY(!environment.contains("другой-секрет"));
        QFile arguments(opener + QStringLiteral(".args"));
        QVERIFY(arguments.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(arguments.readAll()), document + QLatin1Char('\n'));
        // It found an application: nothing more is said.
        QTest::qWait(200);
        QCOMPARE(shownMessages().size(), 0);
    }

    // The desktop's opener ends with an error when no application opens .docx files: the
    // program says so and names the saved file.
    void noApplicationForTheDocumentIsTold()
    {
        Desk desk;
        const QString document = printWithOpener(
            desk, desk.dir.filePath(QStringLiteral("bin/xdg-open")),
            "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
        QVERIFY(QFile::exists(document));
        QTRY_COMPARE_WITH_TIMEOUT(shownMessages().size(), 1, 20000);
        QCOMPARE(shownMessages().first().type, MessageType::Warning);
        QCOMPARE(
            shownMessages().first().text,
            QStringLiteral("Документ не открыт: не найдено приложение, которое открывает документы .docx.\n\r"
                           "Документ сохранён: ") +
                document);
    }
};

QTEST_GUILESS_MAIN(TestOpener)
#include "tst_opener.moc"
