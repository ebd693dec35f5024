// arenda-db backup and restore, on the engine of the run: a dated, verified copy in an encrypted
// file, the old ones pruned, and a restore that refuses to overwrite or to use a damaged copy.

#include "base/Secrets.h"
#include "data/Schema.h"
#include "tests/dbtool/ToolFixture.h"
#include "tests/support/DeskFile.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

using namespace arenda;
using namespace toolfixture;
using testsupport::DeskFile;
using testsupport::onServer;

namespace {

const QString Rows = QStringLiteral(R"(
INSERT INTO Clnt (Nm, Psprt) VALUES ('Иванов И.И.', '4510 123456'), ('Петрова А.С.', NULL);
INSERT INTO RntObj (Mdl, RntPrc, Prc, Dpst) VALUES ('GBH 2-26', 5000000, 120000000, 40000000);
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, Dpst, FactRtnDt) VALUES
  ('2026-03-02 10:00:00', '1', 1, '2026-03-02 10:00:00', '2026-03-04 10:00:00', 40000000, NULL);
INSERT INTO ArgObj (Agr, Obj, RntPrc, Prc, Pay, Dpst) VALUES (1, 1, 5000000, 120000000, 10000000, 40000000);
INSERT INTO AgrPay (Agr, Dt, Kind, Amt, Desk) VALUES (1, '2026-03-02 10:00:00', 4, 40000000, 'Касса 1'),
  (1, '2026-03-02 10:00:00', 1, 10000000, 'Касса 1');
)");

const QString BackupKey = QStringLiteral("ключ копии");

// The backup's path from what backup said.
QString madeBackup(const Run& run)
{
    const QString said = QStringLiteral("Резервная копия сделана: ");
    for (const QString& line : linesOf(run.out))
        if (line.startsWith(said))
            return line.mid(said.size());
    return QString();
}

} // namespace

class TestBackupTool : public QObject
{
    Q_OBJECT

private slots:
    void init() { forgetPasswords(); }
    void cleanup() { forgetPasswords(); }

    void backupAndRestore();
    void restoreRefuses_data();
    void restoreRefuses();
    void oldBackupsArePruned();
};

// A backup named with its date and time, every table compared; restored into a new file (and on a
// server's turn into another server database), it holds every row as the source does.
void TestBackupTool::backupAndRestore()
{
    const DeskFile desk(Rows);
    const QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("копии"));
    qputenv(PasswordVariable, desk.password.toUtf8());
    if (onServer())
        qputenv(TargetPasswordVariable, BackupKey.toUtf8());
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    const Run backup = runTool({QStringLiteral("backup"), desk.path, folder});
    QVERIFY2(backup.status == 0, qPrintable(backup.err));
    for (const QString& table : schemaTables())
        QVERIFY2(
            backup.out.contains(QRegularExpression(
                QStringLiteral("^%1: строк \\d+, контрольная сумма [0-9a-f]{64} — совпадает$").arg(table),
                QRegularExpression::MultilineOption)),
            qPrintable(backup.out));
    const QString made = madeBackup(backup);
    const QString name = onServer() ? QUrl(desk.path).path().mid(1) : QStringLiteral("agrstore");
    const QRegularExpressionMatch dated =
        QRegularExpression(QStringLiteral("^%1/%2-(\\d{4}-\\d\\d-\\d\\d-\\d{6})\\.db$").arg(folder, name))
            .match(made);
    QVERIFY2(dated.hasMatch(), qPrintable(made));
    const QDateTime when = QDateTime::fromString(dated.captured(1), QStringLiteral("yyyy-MM-dd-HHmmss"));
    QVERIFY(when >= started && when <= QDateTime::currentDateTime());
    QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // The file's own key; a server's tables under the password chosen for the file.
    const QString key = onServer() ? BackupKey : desk.password;
    const QString source = dumpAll(desk.path, desk.password);
    QCOMPARE(dumpAll(made, key), source);

    const QString restored = dir.filePath(QStringLiteral("восстановлена/agrstore.db"));
    qputenv(PasswordVariable, key.toUtf8());
    const Run restore = runTool({QStringLiteral("restore"), made, restored});
    QVERIFY2(restore.status == 0, qPrintable(restore.err));
    QCOMPARE(linesOf(restore.out).last(),
             QStringLiteral("База данных восстановлена из резервной копии %1: %2").arg(made, restored));
    QVERIFY(restore.out.contains(QStringLiteral("AgrPay: строк 2, ")));
    QCOMPARE(dumpAll(restored, key), source);
    const Run check = runTool({QStringLiteral("check"), restored});
    QVERIFY2(check.status == 0, qPrintable(check.out + check.err));

    if (onServer()) {
        const testsupport::ServerSchema other;
        qputenv(TargetPasswordVariable, other.password.toUtf8());
        const Run toServer = runTool({QStringLiteral("restore"), made, other.uri});
        QVERIFY2(toServer.status == 0, qPrintable(toServer.err));
        QCOMPARE(dumpAll(other.uri, other.password), source);
    }
}

void TestBackupTool::restoreRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("an existing file")
        << QStringLiteral("existing") << QStringLiteral("Файл уже существует: ");
    QTest::newRow("a damaged backup")
        << QStringLiteral("damaged") << QStringLiteral("не годится: Резервная копия повреждена: ");
    QTest::newRow("a wrong password") << QStringLiteral("password") << QStringLiteral("не годится: ");
}

// restore never writes over a file, and a backup that does not open or is damaged is refused
// before anything is written.
void TestBackupTool::restoreRefuses()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    if (onServer())
        QSKIP("a backup is a file: its restore into a file is the file engine's");
    const DeskFile desk(Rows);
    const QTemporaryDir dir;
    qputenv(PasswordVariable, desk.password.toUtf8());
    // Enough rows that a page in the middle holds some of them.
    {
        const auto db = desk.connect();
        db->exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
            "INSERT INTO Clnt (Nm, Adr) SELECT 'Клиент ' || i, 'г. Москва, ул. Садовая, д. ' || i "
            "FROM n"));
    }
    const Run backup = runTool({QStringLiteral("backup"), desk.path, dir.path()});
    QVERIFY2(backup.status == 0, qPrintable(backup.err));
    const QString made = madeBackup(backup);
    const QString target = dir.filePath(QStringLiteral("agrstore.db"));
    if (kind == QLatin1String("existing"))
        writeFile(target, "a file of the desk's");
    else if (kind == QLatin1String("damaged"))
        damagePage(made, int(QFileInfo(made).size() / 1024 / 2));
    else
        qputenv(PasswordVariable, "не тот");
    const QByteArray bytes = readFile(made);

    const Run restore = runTool({QStringLiteral("restore"), made, target});
    VERIFY_ONE_ERROR_LINE(restore, error);
    QCOMPARE(readFile(made), bytes);
    if (kind == QLatin1String("existing"))
        QCOMPARE(readFile(target), QByteArray("a file of the desk's"));
    else
        QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), kind == QLatin1String("existing") ? 2 : 1);
}

// The newest backups are kept, as many as asked (--keep, BackupKeep in the configuration, 14
// by default); nothing else in the folder is touched.
void TestBackupTool::oldBackupsArePruned()
{
    const DeskFile desk(Rows);
    const QTemporaryDir dir;
    const QString name = onServer() ? QUrl(desk.path).path().mid(1) : QStringLiteral("agrstore");
    QStringList old;
    for (int day = 1; day <= 5; ++day)
        old << dir.filePath(
            QStringLiteral("%1-2026-01-%2-120000.db").arg(name).arg(day, 2, 10, QLatin1Char('0')));
    const QStringList others{dir.filePath(QStringLiteral("notes.txt")),
                             dir.filePath(QStringLiteral("%1-2026-01-01.db").arg(name)),
                             dir.filePath(QStringLiteral("other-2026-01-01-120000.db"))};
    for (const QString& file : old + others)
        writeFile(file, "an old backup");
    qputenv(PasswordVariable, desk.password.toUtf8());
    qputenv(TargetPasswordVariable, BackupKey.toUtf8());
    const Run backup = runTool(
        {QStringLiteral("backup"), desk.path, dir.path(), QStringLiteral("--keep"), QStringLiteral("3")});
    QVERIFY2(backup.status == 0, qPrintable(backup.err));
    QStringList removed;
    for (const QString& line : linesOf(backup.out))
        if (line.startsWith(QStringLiteral("Удалена старая резервная копия: ")))
            removed << line.section(QStringLiteral(": "), 1);
    QCOMPARE(removed, (QStringList{old[2], old[1], old[0]}));
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    QStringList expected{QFileInfo(madeBackup(backup)).fileName(), QFileInfo(old[4]).fileName(),
                         QFileInfo(old[3]).fileName()};
    for (const QString& file : others)
        expected << QFileInfo(file).fileName();
    left.sort();
    expected.sort();
    QCOMPARE(left, expected);

    const Run wrong = runTool(
        {QStringLiteral("backup"), desk.path, dir.path(), QStringLiteral("--keep"), QStringLiteral("0")});
    QCOMPARE(wrong.status, 2);
}

ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestBackupTool)
#include "tst_backup.moc"
