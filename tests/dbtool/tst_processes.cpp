// The started programs, arenda-db and arenda, as the system sees them: non-dumpable, the
// password gone from their environment, the first signal ending a waiting arenda-db, and files
// that survive a kill -9 in the middle of passwd or demo.

#include "base/Secrets.h"
#include "data/DatabaseFileLock.h"
#include "dataset/DatabaseError.h"
#include "tests/dbtool/ToolFixture.h"
#include "tests/support/StoppedProcess.h"
#include "tests/support/TestServer.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace arenda;
using namespace toolfixture;

namespace {

const QString Password = QStringLiteral("секрет-из-окружения");
const QString NewPassword = QStringLiteral("новый-секрет");
constexpr uid_t Nobody = 65534;

// The owner of the files in /proc/PID: the superuser when the process is not dumpable, else its
// own user.
uid_t procOwner(qint64 pid)
{
    struct stat status = {};
    if (::stat(QByteArray("/proc/" + QByteArray::number(pid) + "/status").constData(), &status) != 0)
        return uid_t(-1);
    return status.st_uid;
}

// The signals the process catches, from /proc/PID/status.
quint64 caughtSignals(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

bool catchesInterruption(qint64 pid)
{
    const quint64 wanted = (quint64(1) << (SIGINT - 1)) | (quint64(1) << (SIGTERM - 1));
    return (caughtSignals(pid) & wanted) == wanted;
}

QByteArray procEnvironment(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

template <typename Condition> bool waitFor(Condition condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace

class TestProcesses : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startedProgramsHoldNoSecretsForOthers_data();
    void startedProgramsHoldNoSecretsForOthers();
    void firstSignalEndsAWaitingTool_data();
    void firstSignalEndsAWaitingTool();
    void killedPasswdLeavesAFileThatOpens();
    void killedDemoLeavesLitterTheNextRunRemoves();
    void firstSignalEndsAToolWaitingForAServer_data();
    void firstSignalEndsAToolWaitingForAServer();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    QProcessEnvironment environment() const;
    // Starts the program; as the superuser, under the user nobody, since /proc shows whether a
    // process is dumpable only to others than the superuser.
    void start(QProcess& process, const QString& program, const QStringList& arguments) const;
    void giveFolderToTheChild() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    // The programs as started: the built ones, or copies that the user nobody can reach (the
    // build tree may lie in a folder only its owner enters, such as root's home).
    QString m_tool = QStringLiteral(ARENDA_DB_PROGRAM);
    QString m_program = QStringLiteral(ARENDA_PROGRAM);
    QTemporaryDir m_programs;
};

void TestProcesses::initTestCase()
{
    if (::geteuid() != 0)
        return;
    QVERIFY(m_programs.isValid());
    QVERIFY(QFile::setPermissions(m_programs.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                         QFile::ReadGroup | QFile::ExeGroup |
                                                         QFile::ReadOther | QFile::ExeOther));
    for (QString* program : {&m_tool, &m_program}) {
        const QString copy = m_programs.filePath(QFileInfo(*program).fileName());
        QVERIFY2(QFile::copy(*program, copy), qPrintable(*program));
        *program = copy;
    }
}

void TestProcesses::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv(PasswordVariable, Password.toUtf8());
    qputenv(NewPasswordVariable, NewPassword.toUtf8());
}

void TestProcesses::cleanup()
{
    qunsetenv(PasswordVariable);
    qunsetenv(NewPasswordVariable);
    m_dir.reset();
}

QProcessEnvironment TestProcesses::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(PasswordVariable), Password);
    environment.insert(QString::fromLatin1(NewPasswordVariable), NewPassword);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), m_dir->path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->path());
    return environment;
}

void TestProcesses::start(QProcess& process, const QString& program, const QStringList& arguments) const
{
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment());
    if (::geteuid() == 0) {
        process.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
                ::_exit(126);
        });
    }
    process.start();
}

void TestProcesses::giveFolderToTheChild() const
{
    if (::geteuid() != 0)
        return;
    QDir folder(m_dir->path());
    QVERIFY(::chown(QFile::encodeName(folder.path()).constData(), Nobody, Nobody) == 0);
    for (const QString& name : folder.entryList(QDir::Files | QDir::System | QDir::Hidden))
        QVERIFY(::chown(QFile::encodeName(folder.filePath(name)).constData(), Nobody, Nobody) == 0);
}

void TestProcesses::startedProgramsHoldNoSecretsForOthers_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("arenda-db waiting for its password file") << m_tool;
    QTest::newRow("arenda showing its main window") << m_program;
}

void TestProcesses::startedProgramsHoldNoSecretsForOthers()
{
    QFETCH(QString, program);
    const QString db = path(QStringLiteral("agrstore.db"));
    QCOMPARE(runTool({QStringLiteral("demo"), db}).status, 0);
    const QString fifo = path(QStringLiteral("пароль"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    giveFolderToTheChild();

    const bool tool = program.endsWith(QLatin1String("arenda-db"));
    QProcess process;
    if (tool)
        start(process, program, {QStringLiteral("check"), db, QStringLiteral("--password-file"), fifo});
    else
        start(process, program, {QStringLiteral("--db"), db});
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    const qint64 pid = process.processId();
    // Ready: arenda-db waits for its file, arenda runs on its database (and holds its lock).
    if (tool) {
        QVERIFY(waitFor([pid] { return catchesInterruption(pid); }, 30000));
    } else {
        const bool running = waitFor(
            [&db] { return DatabaseFileLock(db, DatabaseFileLock::Mode::Exclusive).isHeldElsewhere(); },
            60000);
        QVERIFY2(running, process.readAllStandardError().constData());
    }
    QCOMPARE(process.state(), QProcess::Running);

    QCOMPARE(procOwner(pid), uid_t(0)); // not dumpable: no core file, no memory for others to read
    if (::geteuid() == 0) {
        // The start-up environment kept in the process's memory no longer holds the password.
        const QByteArray startEnvironment = procEnvironment(pid);
        QVERIFY(startEnvironment.contains("QT_QPA_PLATFORM=offscreen"));
        QVERIFY(!startEnvironment.contains(Password.toUtf8()));
        QVERIFY(!startEnvironment.contains(NewPassword.toUtf8()));
    }
    if (!tool) {
        // The running program keeps arenda-db passwd off its file.
        const Run passwd = runTool({QStringLiteral("passwd"), db});
        VERIFY_ONE_ERROR_LINE(passwd, QStringLiteral("Файл базы данных открыт в программе «Аренда»"));
        QVERIFY(open(db, Password)->isConnected());
    }
    process.kill();
    process.waitForFinished();
}

void TestProcesses::firstSignalEndsAWaitingTool_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("writerOpen"); // the password pipe has a writer that writes nothing
    QTest::newRow("SIGTERM, no writer yet") << int(SIGTERM) << false;
    QTest::newRow("SIGINT, no writer yet") << int(SIGINT) << false;
    QTest::newRow("SIGTERM, silent writer") << int(SIGTERM) << true;
    QTest::newRow("SIGINT, silent writer") << int(SIGINT) << true;
}

void TestProcesses::firstSignalEndsAWaitingTool()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, writerOpen);
    const QString db = path(QStringLiteral("agrstore.db"));
    QCOMPARE(runTool({QStringLiteral("demo"), db}).status, 0); // the database is checked first
    const QString fifo = path(QStringLiteral("пароль"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    giveFolderToTheChild();

    QProcess process;
    start(process, m_tool, {QStringLiteral("check"), db, QStringLiteral("--password-file"), fifo});
    QVERIFY(process.waitForStarted());
    const qint64 pid = process.processId();
    QVERIFY(waitFor([pid] { return catchesInterruption(pid); }, 30000));
    int writer = -1;
    if (writerOpen) {
        // Opens once the tool has the reading end.
        QVERIFY(waitFor(
            [&] {
                writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                return writer >= 0;
            },
            30000));
    }

    QCOMPARE(::kill(pid_t(pid), signalNumber), 0);
    const bool ended = process.waitForFinished(10000);
    if (writer >= 0)
        ::close(writer);
    QVERIFY2(ended, "one signal did not end the tool");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QStringLiteral("arenda-db: Прервано.\n"));
}

void TestProcesses::killedPasswdLeavesAFileThatOpens()
{
    const QString made = path(QStringLiteral("made.db"));
    QCOMPARE(runTool({QStringLiteral("demo"), made, QStringLiteral("--scale"), QStringLiteral("200"),
                      QStringLiteral("--date"), QStringLiteral("2024-06-15")})
                 .status,
             0);
    const QString content = dump(made, Password);
    const QString db = path(QStringLiteral("agrstore.db"));

    // How long a whole change takes here; the kills fall across it.
    QVERIFY(QFile::copy(made, db));
    giveFolderToTheChild();
    QElapsedTimer timer;
    QProcess whole;
    timer.start();
    start(whole, m_tool, {QStringLiteral("passwd"), db});
    QVERIFY(whole.waitForFinished(120000));
    const qint64 duration = timer.elapsed();
    QVERIFY2(whole.exitCode() == 0, whole.readAllStandardError().constData());
    QCOMPARE(dump(db, NewPassword), content);

    int interrupted = 0;
    for (int tenth = 1; tenth <= 9; ++tenth) {
        QVERIFY(QFile::remove(db));
        QVERIFY(QFile::copy(made, db));
        giveFolderToTheChild();
        QProcess process;
        start(process, m_tool, {QStringLiteral("passwd"), db});
        QVERIFY(process.waitForStarted());
        QTest::qSleep(int(duration * tenth / 10));
        if (process.state() == QProcess::Running)
            ++interrupted;
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished();

        // A user may try the new password first: it must not spoil the file for the old one.
        QString found;
        for (const QString& password : {NewPassword, Password}) {
            try {
                found = dump(db, password);
                break;
            } catch (const DatabaseError&) {
            }
        }
        QVERIFY2(found == content, qPrintable(QStringLiteral("killed at %1/10 of the change").arg(tenth)));
        QFile::remove(db + QStringLiteral("-journal"));
    }
    QVERIFY2(interrupted > 0, "every change ended before its kill");
}

void TestProcesses::killedDemoLeavesLitterTheNextRunRemoves()
{
    giveFolderToTheChild();
    QProcess demo;
    start(demo, m_tool,
          {QStringLiteral("demo"), path(QStringLiteral("agrstore.db")), QStringLiteral("--scale"),
           QStringLiteral("1000")});
    QVERIFY(demo.waitForStarted());
    // Killed in the middle of its work.
    const auto litter = [this] {
        return QDir(m_dir->path()).entryList({QStringLiteral("agrstore.db.arenda-db-*.tmp*")}, QDir::Files);
    };
    QByteArray progress;
    QVERIFY(waitFor(
        [&] {
            progress += demo.readAllStandardError();
            return progress.contains("Клиенты: 50%");
        },
        120000));
    QVERIFY(!litter().isEmpty());
    ::kill(pid_t(demo.processId()), SIGKILL);
    demo.waitForFinished();
    const QStringList left = litter();
    QVERIFY(!left.isEmpty());
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("agrstore.db"))));

    // A minute later the next run in that folder removes it and says so.
    for (const QString& name : left) {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(
            file.setFileTime(QDateTime::currentDateTime().addSecs(-90), QFileDevice::FileModificationTime));
    }
    const Run create = runTool({QStringLiteral("create"), path(QStringLiteral("другая.db"))});
    QCOMPARE(create.status, 0);
    for (const QString& name : left)
        QVERIFY2(
            create.out.contains(QStringLiteral("Удалён файл, оставшийся от прерванного запуска arenda-db: ") +
                                path(name)),
            qPrintable(create.out));
    QVERIFY(litter().isEmpty());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("другая.db")});
}

void TestProcesses::firstSignalEndsAToolWaitingForAServer_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// A server that hangs (its postmaster stopped) keeps arenda-db waiting no longer than a signal.
void TestProcesses::firstSignalEndsAToolWaitingForAServer()
{
    QFETCH(int, signalNumber);
    if (!testsupport::serverAvailable())
        QSKIP("ARENDA_TEST_PG_URI is not set: no PostgreSQL test server (scripts/test.sh starts one)");
    const QString uri = qEnvironmentVariable("ARENDA_TEST_PG_URI");
    const qint64 server = testsupport::parentProcess(
        testsupport::connectTo(uri, qEnvironmentVariable("ARENDA_TEST_PG_PASSWORD"))
            ->scalar(QStringLiteral("SELECT pg_backend_pid()"))
            .toLongLong());
    testsupport::StoppedProcess stopped(server);
    if (!stopped.isStopped())
        QSKIP("the test server's process cannot be stopped by this user");

    QProcess process;
    start(process, m_tool, {QStringLiteral("check"), uri});
    QVERIFY(process.waitForStarted());
    const qint64 pid = process.processId();
    QVERIFY(waitFor([pid] { return catchesInterruption(pid); }, 30000));
    QTest::qWait(300); // connecting by now

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(::kill(pid_t(pid), signalNumber), 0);
    QVERIFY2(process.waitForFinished(5000), "one signal did not end the tool");
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    stopped.resume();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QStringLiteral("arenda-db: Прервано.\n"));
}

QTEST_GUILESS_MAIN(TestProcesses)
#include "tst_processes.moc"
