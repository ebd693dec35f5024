// arenda-db on files and disks that fight back: passwd refusing what it cannot do and never
// reporting a failure as success, check reporting everything it finds, create clearing what
// killed runs left behind. Real encrypted files; full and read-only disks are small file
// systems mounted in a mount namespace of this test process alone.

#include "base/Secrets.h"
#include "data/DatabaseFileLock.h"
#include "dataset/DatabaseError.h"
#include "tests/dbtool/ToolFixture.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

using namespace arenda;
using namespace toolfixture;

namespace {

const QString ReferenceDate = QStringLiteral("2024-06-15");
const QString OldPassword = QStringLiteral("старый");

// Why this process cannot mount file systems of its own; empty when it can. The first call moves
// the process into a mount namespace of its own whose mounts nobody else sees.
QString privateMountNamespace()
{
    static const QString error = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return QStringLiteral("unshare(CLONE_NEWNS): %1")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return QStringLiteral("mount --make-rprivate /: %1")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }();
    return error;
}

// A small file system (tmpfs) of `bytes` mounted at `where` for the life of the object.
class ScratchDisk
{
public:
    ScratchDisk(const QString& where, qint64 bytes) : m_where(QFile::encodeName(where))
    {
        m_error = privateMountNamespace();
        if (!m_error.isEmpty())
            return;
        QDir().mkpath(where);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", m_where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0)
            m_error = QStringLiteral("mount tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        else
            m_mounted = true;
    }
    ~ScratchDisk()
    {
        if (m_mounted)
            ::umount2(m_where.constData(), MNT_DETACH);
    }
    ScratchDisk(const ScratchDisk&) = delete;
    ScratchDisk& operator=(const ScratchDisk&) = delete;

    const QString& error() const { return m_error; }
    bool makeReadOnly()
    {
        return ::mount(nullptr, m_where.constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                       nullptr) == 0;
    }

private:
    QByteArray m_where;
    QString m_error;
    bool m_mounted = false;
};

// A smaller limit on the size of files this process writes, for the life of the object.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
        const rlimit lower = {bytes, m_saved.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved = {};
    void (*m_oldHandler)(int) = SIG_DFL;
};

QStringList lines(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestDbFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void passwdRefuses_data();
    void passwdRefuses();
    void checkReports_data();
    void checkReports();
    void createRemovesLeftoversOfKilledRuns();
    void copyOntoAFullDisk();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // A demo database made with the old password.
    QString makeDemo(const QString& name, int scale);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDbFaults::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv(PasswordVariable, OldPassword.toUtf8());
    qputenv(NewPasswordVariable, "новый");
}

void TestDbFaults::cleanup()
{
    qunsetenv(PasswordVariable);
    qunsetenv(NewPasswordVariable);
    m_dir.reset();
}

QString TestDbFaults::makeDemo(const QString& name, int scale)
{
    const QString db = path(name);
    const Run demo = runTool({QStringLiteral("demo"), db, QStringLiteral("--scale"), QString::number(scale),
                              QStringLiteral("--date"), ReferenceDate});
    if (demo.status != 0)
        qWarning("%s", qPrintable(demo.err));
    return db;
}

void TestDbFaults::passwdRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");

    const QString unchanged = QStringLiteral("Пароль не изменён.");
    QTest::newRow("zero-length file") << "empty"
                                      << "agrstore.db» пуст: это не база данных «Аренда». " + unchanged;
    QTest::newRow("another version") << "version"
                                     << "Неверная версия БД.";
    QTest::newRow("read-only file") << "read-only file"
                                    << "agrstore.db» нельзя изменить: он доступен только для чтения. " +
                                           unchanged;
    QTest::newRow("read-only folder")
        << "read-only folder"
        << "» нельзя записать журнал смены пароля: она доступна только для чтения. " + unchanged;
    QTest::newRow("damaged page") << "damaged"
                                  << "Файл базы данных повреждён (";
    QTest::newRow("program running on the file")
        << "program"
        << "Файл базы данных открыт в программе «Аренда» или в другом arenda-db: закройте её и повторите. " +
               unchanged;
    QTest::newRow("another connection reading") << "reader"
                                                << "Базу данных сейчас читает или пишет другая программа "
                                                   "(database is locked): закройте её и повторите. " +
                                                       unchanged;
    QTest::newRow("full disk") << "full disk"
                               << "На диске не хватает места для смены пароля: нужно не меньше ";
    QTest::newRow("read-only disk") << "read-only disk"
                                    << "agrstore.db» нельзя изменить: диск смонтирован только для чтения. " +
                                           unchanged;
    QTest::newRow("writes fail while re-keying") << "write fails"
                                                 << "Не удалось сменить пароль: файл не удалось переписать: "
                                                    "запись на диск не удалась. Файл не изменён: он "
                                                    "по-прежнему открывается прежним паролем.";
}

void TestDbFaults::passwdRefuses()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);

    const QString made = makeDemo(QStringLiteral("made.db"), 2);
    const qint64 size = QFileInfo(made).size();
    QVERIFY(size > 50 * 1024);

    QString folder = m_dir->path();
    std::unique_ptr<ScratchDisk> disk;
    if (kind == QLatin1String("full disk") || kind == QLatin1String("read-only disk")) {
        folder = path(QStringLiteral("диск"));
        // Room for the file, not for its journal.
        disk = std::make_unique<ScratchDisk>(folder, kind == QLatin1String("full disk") ? size + 16 * 1024
                                                                                        : 4 * size);
        if (!disk->error().isEmpty())
            QSKIP(
                qPrintable(QStringLiteral("a full or read-only disk needs a file system mounted in a private "
                                          "mount namespace, which this system refuses (%1)")
                               .arg(disk->error())));
    } else if (kind == QLatin1String("read-only folder")) {
        folder = path(QStringLiteral("папка"));
        QVERIFY(QDir().mkdir(folder));
    }
    const QString db = QDir(folder).filePath(QStringLiteral("agrstore.db"));
    QVERIFY(QFile::copy(made, db));
    const QString contentBefore = dump(db, OldPassword);

    std::unique_ptr<DatabaseFileLock> program;
    std::unique_ptr<DatabaseConnection> reader;
    std::unique_ptr<FileSizeLimit> limit;
    if (kind == QLatin1String("empty")) {
        writeFile(db, "");
    } else if (kind == QLatin1String("version")) {
        open(db, OldPassword)->exec(QStringLiteral("UPDATE DBInfo SET Ver = '20191105'"));
    } else if (kind == QLatin1String("read-only file")) {
        QVERIFY(QFile::setPermissions(db, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    } else if (kind == QLatin1String("read-only folder")) {
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    } else if (kind == QLatin1String("damaged")) {
        damagePage(db, int(size / 1024 * 3 / 4)); // a page of rows, past the schema's
    } else if (kind == QLatin1String("program")) {
        program = std::make_unique<DatabaseFileLock>(db, DatabaseFileLock::Mode::Shared);
        QVERIFY(program->isLocked());
    } else if (kind == QLatin1String("reader")) {
        reader = open(db, OldPassword);
        reader->exec(QStringLiteral("BEGIN"));
        QVERIFY(reader->scalar(QStringLiteral("SELECT count(*) FROM Clnt")).toLongLong() > 0);
    } else if (kind == QLatin1String("read-only disk")) {
        QVERIFY(disk->makeReadOnly());
    } else if (kind == QLatin1String("write fails")) {
        limit = std::make_unique<FileSizeLimit>(rlim_t(size / 2));
    }
    const QByteArray before = readFile(db);

    const Run passwd = runTool({QStringLiteral("passwd"), db});
    limit.reset();
    reader.reset();
    program.reset();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    VERIFY_ONE_ERROR_LINE(passwd, error);
    QVERIFY(passwd.out.isEmpty());
    QCOMPARE(readFile(db), before);
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    files.removeOne(QStringLiteral("made.db"));
    QCOMPARE(files, QStringList{QStringLiteral("agrstore.db")}); // no journal left
    if (kind != QLatin1String("empty") && kind != QLatin1String("version") &&
        kind != QLatin1String("damaged")) {
        QCOMPARE(dump(db, OldPassword), contentBefore);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, open(db, QStringLiteral("новый")));
    }
}

void TestDbFaults::checkReports_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("edit"); // SQL run with the schema's checks off; "page N" damages page N
    QTest::addColumn<QStringList>("findings"); // lines of the report
    QTest::addColumn<QString>("error");

    QTest::newRow("damaged table page") << 20 << "page 151" << QStringList{"Целостность нарушена: Page 151: "}
                                        << "Файл базы данных повреждён: Page 151: ";
    // The engine's check ends in an error after its messages; they are all reported.
    // A page whose loss stops the engine's check (found by trying each page of the demo
    // database of scale 20; the demo's contents decide which pages do).
    QTest::newRow("damaged page that stops the check")
        << 20 << "page 22"
        << QStringList{"Целостность нарушена: Page 22: ",
                       "Проверка целостности не завершена: проверка остановилась с ошибкой базы данных ("}
        << "Файл базы данных повреждён: Page 22: ";
    QTest::newRow("money not a whole number")
        << 1 << "UPDATE RntObj SET RntPrc = 12.5 WHERE RntObjID = 3"
        << QStringList{"Нарушено правило: RntObj, строка 3: RntPrc — сумма хранится не целым числом "
                       "десятитысячных (12.5)"}
        << "Нарушены правила хранения данных: 1 (первое: RntObj, строка 3: RntPrc";
    QTest::newRow("text over 255")
        << 1 << "UPDATE Clnt SET Adr = substr(replace(hex(zeroblob(150)), '0', 'д'), 1, 300) WHERE ClntID = 2"
        << QStringList{"Нарушено правило: Clnt, строка 2: Adr — текст длиннее 255 символов (300)"}
        << "Нарушены правила хранения данных: 1";
    QTest::newRow("date not in the stored form")
        << 1 << "UPDATE RntAgr SET RtnDt = '03.12.2019 10:00' WHERE RntAgrID = 4"
        << QStringList{"Нарушено правило: RntAgr, строка 4: RtnDt — дата не в виде ГГГГ-ММ-ДД ЧЧ:ММ:СС "
                       "('03.12.2019 10:00')"}
        << "Нарушены правила хранения данных: 1";
    QTest::newRow("position without an agreement")
        << 1 << "UPDATE ArgObj SET Agr = NULL WHERE ArgObjID = 5"
        << QStringList{"Нарушено правило: ArgObj, строка 5: Agr — позиция без договора"}
        << "Нарушены правила хранения данных: 1";
    QTest::newRow("several rules and a dangling reference")
        << 1
        << "UPDATE ArgObj SET Pay = 'много', Agr = 9999 WHERE ArgObjID = 7; "
           "UPDATE RntAgr SET Dt = '2019-12-03T10:30:00' WHERE RntAgrID = 1"
        << QStringList{"Ссылка на несуществующую строку: ArgObj, строка 7 → RntAgr",
                       "Нарушено правило: ArgObj, строка 7: Pay — сумма хранится не целым числом "
                       "десятитысячных "
                       "('много')",
                       "Нарушено правило: RntAgr, строка 1: Dt — дата не в виде ГГГГ-ММ-ДД ЧЧ:ММ:СС "
                       "('2019-12-03T10:30:00')"}
        << "Ссылки на несуществующие строки: 1 (первая: ArgObj, строка 7 → RntAgr); Нарушены правила "
           "хранения "
           "данных: 2";
    // Values the schema's checks let through, beyond what the program holds or reads.
    QTest::newRow("money beyond the range")
        << 1 << "UPDATE RntObj SET Dpst = -9223372036854775807 - 1 WHERE RntObjID = 2"
        << QStringList{"Нарушено правило: RntObj, строка 2: Dpst — сумма вне пределов, которые хранит "
                       "программа (±922 337 203 685 477,5807): -9223372036854775808"}
        << "Нарушены правила хранения данных: 1 (первое: RntObj, строка 2: Dpst";
    QTest::newRow("date of the year 0")
        << 1 << "UPDATE RntAgr SET IssDt = '0000-12-31 10:00:00' WHERE RntAgrID = 3"
        << QStringList{"Нарушено правило: RntAgr, строка 3: IssDt — дата вне 0001–9999 годов "
                       "('0000-12-31 10:00:00')"}
        << "Нарушены правила хранения данных: 1";
    QTest::newRow("NUL in a text")
        << 1 << "UPDATE Clnt SET Tel = CAST(x'3535350035' AS TEXT) WHERE ClntID = 4"
        << QStringList{"Нарушено правило: Clnt, строка 4: Tel — в тексте символ NUL"}
        << "Нарушены правила хранения данных: 1";
    QTest::newRow("text not in UTF-8")
        << 1 << "UPDATE Tp SET TpNm = CAST(x'd0bfc0af' AS TEXT) WHERE TpID = 1"
        << QStringList{"Нарушено правило: Tp, строка 1: TpNm — текст не в кодировке UTF-8"}
        << "Нарушены правила хранения данных: 1";
    QTest::newRow("many findings are counted beyond the limit")
        << 2 << "UPDATE RntObj SET RntPrc = RntPrc + 0.5" << QStringList{"Нарушено правило: … и ещё 60"}
        << "Нарушены правила хранения данных: 160";
}

void TestDbFaults::checkReports()
{
    QFETCH(int, scale);
    QFETCH(QString, edit);
    QFETCH(QStringList, findings);
    QFETCH(QString, error);

    const QString db = makeDemo(QStringLiteral("agrstore.db"), scale);
    if (edit.startsWith(QLatin1String("page "))) {
        damagePage(db, edit.mid(5).toInt());
    } else {
        const auto c = open(db, OldPassword);
        c->exec(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
        c->exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        c->exec(edit);
    }

    const Run check = runTool({QStringLiteral("check"), db});
    VERIFY_ONE_ERROR_LINE(check, error);
    QCOMPARE(check.status, 1);
    const QStringList out = lines(check.out);
    QCOMPARE(out.first(), QStringLiteral("Версия БД: 20191106"));
    for (const QString& finding : findings) {
        QVERIFY2(std::any_of(out.cbegin(), out.cend(),
                             [&](const QString& line) { return line.startsWith(finding); }),
                 qPrintable(finding + QStringLiteral("\n---\n") + check.out));
    }
    // Never more than the limit of lines of one kind; the counts of rows close the report.
    qsizetype broken = 0;
    for (const QString& line : out)
        broken += line.startsWith(QStringLiteral("Нарушено правило: ")) ? 1 : 0;
    QVERIFY(broken <= 101);
    QVERIFY2(out.last().startsWith(QStringLiteral("DBInfo: ")), qPrintable(check.out));
}

void TestDbFaults::createRemovesLeftoversOfKilledRuns()
{
    const QString stale = QStringLiteral("agrstore.db.arenda-db-AbC123.tmp");
    const QStringList removed = {stale, stale + QStringLiteral("-journal"),
                                 QStringLiteral("agrstore.db.arenda-db-Orphan.tmp-journal")};
    const QString young = QStringLiteral("agrstore.db.arenda-db-Young1.tmp");
    const QString locked = QStringLiteral("agrstore.db.arenda-db-Lockd1.tmp");
    const QStringList kept = {young, locked, QStringLiteral("agrstore.db.tmp-AbC123"),
                              QStringLiteral("notes.arenda-db-AbC123.txt"), QStringLiteral("other.db")};
    for (const QString& name : removed + kept) {
        writeFile(path(name), "остатки");
        if (name != young) {
            QFile file(path(name));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-120),
                                     QFileDevice::FileModificationTime));
        }
    }
    // A run that is still writing its file holds its lock.
    const DatabaseFileLock running(path(locked), DatabaseFileLock::Mode::Exclusive);
    QVERIFY(running.isLocked());

    const Run create = runTool({QStringLiteral("create"), path(QStringLiteral("agrstore.db"))});
    QVERIFY2(create.status == 0, qPrintable(create.err));
    QStringList said;
    for (const QString& name : removed)
        said << QStringLiteral("Удалён файл, оставшийся от прерванного запуска arenda-db: ") + path(name);
    said.sort();
    QStringList out = lines(create.out);
    QCOMPARE(out.takeLast(), QStringLiteral("Создана база данных: ") + path(QStringLiteral("agrstore.db")));
    out.sort();
    QCOMPARE(out, said);
    QStringList left = kept + QStringList{QStringLiteral("agrstore.db")};
    left.sort();
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), left);
}

// A disk that fills up during a copy is named as the reason, and the half-made copy is gone.
void TestDbFaults::copyOntoAFullDisk()
{
    const QString made = makeDemo(QStringLiteral("made.db"), 2);
    const QString folder = path(QStringLiteral("диск"));
    const ScratchDisk disk(folder, QFileInfo(made).size() / 2);
    if (!disk.error().isEmpty())
        QSKIP(
            qPrintable(QStringLiteral("a full disk needs a file system mounted in a private mount namespace, "
                                      "which this system refuses (%1)")
                           .arg(disk.error())));
    qputenv(TargetPasswordVariable, "другой");
    const Run copy =
        runTool({QStringLiteral("copy"), made, QDir(folder).filePath(QStringLiteral("копия.db"))});
    qunsetenv(TargetPasswordVariable);
    VERIFY_ONE_ERROR_LINE(copy, QStringLiteral("Не удалось создать базу данных: на диске не хватает места "
                                               "(database or disk is full)"));
    QVERIFY2(!copy.err.contains(QStringLiteral("rollback")), qPrintable(copy.err));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestDbFaults)
#include "tst_dbfaults.moc"
