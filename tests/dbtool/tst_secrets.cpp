// Passwords from files and from the environment, read alike by the program (its settings) and by
// arenda-db, and kept away from child processes.

#include "base/Secrets.h"
#include "base/Settings.h"
#include "dataset/DatabaseError.h"
#include "tests/dbtool/ToolFixture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace arenda;
using namespace toolfixture;

namespace {

// A writer at the other end of a named pipe: opens it (waiting for the reader), writes the
// bytes, and with `endless` goes on writing until the reader is gone.
class PipeWriter
{
public:
    PipeWriter(const QString& path, QByteArray bytes, bool endless)
        : m_thread([path, bytes = std::move(bytes), endless] {
              const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
              if (fd < 0)
                  return;
              do {
                  if (::write(fd, bytes.constData(), size_t(bytes.size())) < 0)
                      break;
              } while (endless);
              ::close(fd);
          })
    {}
    ~PipeWriter() { m_thread.join(); }
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

private:
    std::thread m_thread;
};

} // namespace

class TestSecrets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void passwordFiles_data();
    void passwordFiles();
    void environmentPasswordIsTakenOut();
    void stashedPasswordIsTakenOnce();
    void childProcessesGetNoPassword();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSecrets::initTestCase()
{
    // An endless writer ends when the reader closes the pipe.
    std::signal(SIGPIPE, SIG_IGN);
}

void TestSecrets::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qunsetenv(PasswordVariable);
    qunsetenv(NewPasswordVariable);
}

void TestSecrets::cleanup()
{
    qunsetenv(PasswordVariable);
    qunsetenv(NewPasswordVariable);
    m_dir.reset();
}

void TestSecrets::passwordFiles_data()
{
    QTest::addColumn<QString>("kind"); // file, pipe, endless pipe, /dev/zero, folder, missing
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("password"); // what both read; empty when the file is refused
    QTest::addColumn<QString>("error");

    const QByteArray longLine(MaxPasswordFileSize - 1, 'p');
    QTest::newRow("LF") << "file" << QByteArray("pw\n") << "pw"
                        << "";
    QTest::newRow("CRLF") << "file" << QByteArray("pw\r\n") << "pw"
                          << "";
    QTest::newRow("CR") << "file" << QByteArray("pw\r") << "pw"
                        << "";
    QTest::newRow("no line break") << "file" << QByteArray("pw") << "pw"
                                   << "";
    QTest::newRow("second line ignored") << "file" << QByteArray("pw\r\nвторая строка\r\n") << "pw"
                                         << "";
    QTest::newRow("CR line ends") << "file" << QByteArray("pw\rвторая\r") << "pw"
                                  << "";
    QTest::newRow("one line break only") << "file" << QByteArray("pw\n\n") << "pw"
                                         << "";
    QTest::newRow("byte-order mark") << "file" << QByteArray("\xEF\xBB\xBFпароль\r\n") << "пароль"
                                     << "";
    QTest::newRow("blanks are kept") << "file" << QByteArray(" p w \n") << " p w "
                                     << "";
    QTest::newRow("at the limit") << "file" << longLine + '\n' << QString::fromLatin1(longLine) << "";
    QTest::newRow("over the limit") << "file" << longLine + "\r\n"
                                    << ""
                                    << "больше 4096 байт";
    QTest::newRow("short line in a large file") << "file" << QByteArray("pw\n") + QByteArray(5000, 'x') << ""
                                                << "больше 4096 байт";
    QTest::newRow("not UTF-8") << "file" << QByteArray("\xCF\xE0\xF0\xEE\xEB\xFC\n") << ""
                               << "не в кодировке UTF-8";
    QTest::newRow("pipe") << "pipe" << QByteArray("из канала\n") << "из канала"
                          << "";
    QTest::newRow("endless pipe") << "endless pipe" << QByteArray("y\n") << ""
                                  << "больше 4096 байт";
    QTest::newRow("/dev/zero") << "/dev/zero" << QByteArray() << ""
                               << "больше 4096 байт";
    QTest::newRow("folder") << "folder" << QByteArray() << ""
                            << "это папка, а не файл";
    QTest::newRow("missing") << "missing" << QByteArray() << ""
                             << "файл не найден";
}

void TestSecrets::passwordFiles()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, password);
    QFETCH(QString, error);

    QString file = path(QStringLiteral("пароль.txt"));
    if (kind == QLatin1String("file")) {
        writeFile(file, content);
    } else if (kind.endsWith(QLatin1String("pipe"))) {
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else if (kind == QLatin1String("/dev/zero")) {
        file = kind;
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(file));
    }
    const bool endless = kind == QLatin1String("endless pipe");
    const bool pipe = kind.endsWith(QLatin1String("pipe"));

    // The program.
    QString programPassword;
    QString programError;
    {
        std::unique_ptr<PipeWriter> writer(pipe ? new PipeWriter(file, content, endless) : nullptr);
        try {
            programPassword =
                loadSettings(m_dir->path(), {QStringLiteral("--password-file"), file}).DBPassword;
        } catch (const DatabaseError& e) {
            programError = e.message();
        }
    }
    // arenda-db.
    const QString db = path(QStringLiteral("agrstore.db"));
    Run create;
    {
        std::unique_ptr<PipeWriter> writer(pipe ? new PipeWriter(file, content, endless) : nullptr);
        create = runTool({QStringLiteral("create"), db, QStringLiteral("--password-file"), file});
    }

    if (error.isEmpty()) {
        QVERIFY2(programError.isEmpty(), qPrintable(programError));
        QCOMPARE(programPassword, password);
        QVERIFY2(create.status == 0, qPrintable(create.err));
        QCOMPARE(open(db, password)->scalar(QStringLiteral("SELECT Ver FROM DBInfo")).toString(),
                 QStringLiteral("20191106"));
        return;
    }
    QVERIFY2(programError.startsWith(QStringLiteral("Не удалось прочитать файл пароля «")) ||
                 programError.startsWith(QStringLiteral("Файл пароля «")),
             qPrintable(programError));
    QVERIFY2(programError.contains(error), qPrintable(programError));
    VERIFY_ONE_ERROR_LINE(create, QStringLiteral("arenda-db: ") + programError + QLatin1Char('\n'));
    QVERIFY(!QFileInfo::exists(db));
}

void TestSecrets::environmentPasswordIsTakenOut()
{
    const QString file = path(QStringLiteral("пароль.txt"));
    writeFile(file, "из файла\n");

    // Read and removed.
    qputenv(PasswordVariable, "из окружения");
    Settings s = loadSettings(m_dir->path(), {});
    QCOMPARE(s.DBPassword, QStringLiteral("из окружения"));
    QVERIFY(s.passwordGiven);
    QVERIFY(!qEnvironmentVariableIsSet(PasswordVariable));

    // Removed also when a password file wins, and when the arguments are refused.
    qputenv(PasswordVariable, "из окружения");
    s = loadSettings(m_dir->path(), {QStringLiteral("--password-file"), file});
    QCOMPARE(s.DBPassword, QStringLiteral("из файла"));
    QVERIFY(!qEnvironmentVariableIsSet(PasswordVariable));
    qputenv(PasswordVariable, "из окружения");
    QVERIFY_THROWS_EXCEPTION(DatabaseError, loadSettings(m_dir->path(), {QStringLiteral("--bogus")}));
    QVERIFY(!qEnvironmentVariableIsSet(PasswordVariable));

    // Not given: the prompt asks.
    s = loadSettings(m_dir->path(), {});
    QVERIFY(!s.passwordGiven);
    QVERIFY(s.DBPassword.isEmpty());
}

void TestSecrets::stashedPasswordIsTakenOnce()
{
    qputenv(PasswordVariable, "секрет");
    const char* text = std::getenv(PasswordVariable);
    QVERIFY(text);
    stashEnvironmentVariable(PasswordVariable);
    QVERIFY(!qEnvironmentVariableIsSet(PasswordVariable));
    // The text that was in the environment is overwritten, not just unlinked.
    QCOMPARE(QByteArray(text), QByteArray());

    bool set = false;
    QCOMPARE(environmentSecret(PasswordVariable, &set), QStringLiteral("секрет"));
    QVERIFY(set);
    QCOMPARE(loadSettings(m_dir->path(), {}).DBPassword, QStringLiteral("секрет"));
    QVERIFY(!loadSettings(m_dir->path(), {}).passwordGiven);
    QCOMPARE(environmentSecret(PasswordVariable, &set), QString());
    QVERIFY(!set);
}

void TestSecrets::childProcessesGetNoPassword()
{
    qputenv(PasswordVariable, "секрет");
    qputenv(NewPasswordVariable, "новый секрет");
    qputenv("ARENDA_OTHER", "остаётся");
    const QProcessEnvironment environment = childProcessEnvironment();
    QVERIFY(!environment.contains(QString::fromLatin1(PasswordVariable)));
    QVERIFY(!environment.contains(QString::fromLatin1(NewPasswordVariable)));
    QCOMPARE(environment.value(QStringLiteral("ARENDA_OTHER")), QStringLiteral("остаётся"));
    qunsetenv("ARENDA_OTHER");
}

QTEST_GUILESS_MAIN(TestSecrets)
#include "tst_secrets.moc"
