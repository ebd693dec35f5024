#include "app/Startup.h"
#include "app/TfrmMain.h"
#include "base/Dialogs.h"
#include "base/Secrets.h"
#include "base/Settings.h"
#include "data/DatabaseCreation.h"
#include "data/Schema.h"
#include "data/TDM.h"
#include "dataset/DatabaseConnection.h"
#include "tests/support/WithoutWriteAccess.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace arenda;
using testsupport::WithoutWriteAccess;

// Lets Answer be a test data column; the macro has to stand outside any namespace, hence the full
// name.
Q_DECLARE_METATYPE(arenda::Answer)

namespace {

const QString Password = QStringLiteral("новый пароль");

QString question(const QString& path)
{
    return QStringLiteral("База данных не найдена: %1. Создать новую пустую базу данных?").arg(path);
}

// Keeps the order in which messages were shown. An empty result means no message of that type,
// which is how the tests assert silence.
QStringList textsOf(MessageType type)
{
    QStringList texts;
    for (const ShownMessage& m : shownMessages()) {
        if (m.type == type)
            texts << m.text;
    }
    return texts;
}

QString clientsOf(const QString& path, const QString& password)
{
    DatabaseConnection c;
    c.setDatabase(path);
    c.setPassword(password);
    c.connect();
    return c.scalar(QStringLiteral("SELECT group_concat(Nm) FROM Clnt")).toString();
}

// The other start of the program: it creates the database (with a client of its own) while this
// one asks for the password.
class OtherStartCreates : public Dialogs
{
public:
    explicit OtherStartCreates(const QString& path) : m_path(path) {}
    Answer message(MessageType, const QString&, MessageButtons) override { return Answer::Ok; }
    QString openFileName(const QString&, const QString&) override { return QString(); }
    QString saveFileName(const QString&, const QString&, const QString&) override { return QString(); }
    bool newPassword(const QString&, QString& password, QString& repeated) override
    {
        makeFolder(QFileInfo(m_path).absolutePath());
        createDatabase(m_path, Password, [](SqlConnection& c) {
            createSchema(c);
            c.exec(QStringLiteral("INSERT INTO Clnt (Nm) VALUES ('Клиент другого запуска')"));
        });
        password = repeated = Password;
        return true;
    }

private:
    QString m_path;
};

} // namespace

// The first start of an installed program: no database at the default path.
class TestFirstRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void answered_data();
    void answered();
    void passwordFromTheEnvironment();
    void existingDatabaseIsOpenedWithoutAQuestion();
    void namedMissingPathIsRefused_data();
    void namedMissingPathIsRefused();
    void folderThatCannotBeWritten_data();
    void folderThatCannotBeWritten();
    void anotherStartCreatedItFirst();

private:
    QString at(const QString& relative) const { return m_root->filePath(relative); }
    // The installed program's folder: no template beside it, so the database is the user's.
    QString appDir() const { return at(QStringLiteral("usr/bin")); }
    QString dataFolder() const { return at(QStringLiteral("home/.local/share/arenda")); }
    QString database() const { return dataFolder() + QStringLiteral("/agrstore.db"); }

    // Owns the folder of the current test; at() and the paths built on it are valid only between
    // init() and cleanup(). Destroying it deletes the folder.
    std::unique_ptr<QTemporaryDir> m_root;
};

void TestFirstRun::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    ::chmod(QFile::encodeName(m_root->path()).constData(), 0755); // for WithoutWriteAccess
    // Only home is made, so a later home/.local shows that the program created something.
    QVERIFY(QDir().mkpath(at(QStringLiteral("home"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(at(QStringLiteral("home/.local/share"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(at(QStringLiteral("home/.config"))));
    // A password inherited from the caller's environment would suppress the prompts that the tests
    // count.
    qunsetenv(PasswordVariable);
    clearShownMessages();
}

void TestFirstRun::cleanup()
{
    // Runs after a failed check too, so a test may return with the program still open. The program
    // ends first because its database lies in the folder removed last.
    endProgram();
    setDialogs(nullptr);
    clearShownMessages();
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv(PasswordVariable);
    m_root.reset();
}

void TestFirstRun::answered_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QStringList>("passwords"); // typed in pairs; a null text cancels
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<bool>("created");

    QTest::newRow("Да") << Answer::Yes << QStringList{Password, Password} << QStringList() << true;
    // Four texts make two prompts: the first pair differs and gives the warning, the second is
    // accepted, so 4 / 2 = 2 prompts are expected.
    QTest::newRow("Да, two different passwords first")
        << Answer::Yes << QStringList{Password, QStringLiteral("другой"), Password, Password}
        << QStringList{"Пароли не совпадают."} << true;
    // These texts are empty but not null, so they count as typed, unlike the QString() pair that
    // cancels.
    QTest::newRow("Да, an empty password first") << Answer::Yes << QStringList{"", "", Password, Password}
                                                 << QStringList{"Пароль не может быть пустым."} << true;
    QTest::newRow("Да, then the password cancelled")
        << Answer::Yes << QStringList{QString(), QString()} << QStringList() << false;
    QTest::newRow("Нет") << Answer::No << QStringList() << QStringList() << false;
}

void TestFirstRun::answered()
{
    QFETCH(Answer, answer);
    QFETCH(QStringList, passwords);
    QFETCH(QStringList, warnings);
    QFETCH(bool, created);

    setNextAnswer(answer);
    for (const QString& p : passwords)
        setNextPassword(p);
    const bool started = startProgram({}, appDir());

    QCOMPARE(started, created);
    QCOMPARE(textsOf(MessageType::Confirmation), QStringList{question(database())});
    QCOMPARE(textsOf(MessageType::Warning), warnings);
    QCOMPARE(textsOf(MessageType::Error), QStringList());
    // The password is asked only for the new database, never again to open it.
    QCOMPARE(passwordPrompts().size(), answer == Answer::Yes ? passwords.size() / 2 : 0);
    QCOMPARE(QFileInfo::exists(database()), created);
    if (created) {
        QVERIFY(frmMain && frmMain->isVisible());
        QVERIFY(DM->DB.isConnected());
        QCOMPARE(DM->tbClnt.recordCount(), 0);
        // The mask leaves just the read bits of group and others: mode 0700 gives no flags and
        // passes, 0750 leaves ReadGroup and fails.
        QCOMPARE(QFileInfo(dataFolder()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
        // Hidden files are listed too, so a leftover under a dot name would fail the comparison.
        QCOMPARE(QDir(dataFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{"agrstore.db"});
        endProgram();
        QCOMPARE(clientsOf(database(), Password), QString());
    } else {
        QVERIFY(!frmMain);
        QVERIFY(!DM);
        // A refusal must not leave even an empty folder behind.
        QVERIFY(!QFileInfo::exists(at(QStringLiteral("home/.local"))));
    }
}

void TestFirstRun::passwordFromTheEnvironment()
{
    qputenv(PasswordVariable, Password.toUtf8());
    setNextAnswer(Answer::Yes);
    QVERIFY(startProgram({}, appDir()));
    QVERIFY(passwordPrompts().isEmpty());
    QCOMPARE(textsOf(MessageType::Confirmation).size(), 1);
    endProgram();
    QCOMPARE(clientsOf(database(), Password), QString());
}

void TestFirstRun::existingDatabaseIsOpenedWithoutAQuestion()
{
    QVERIFY(QDir().mkpath(dataFolder()));
    createDatabase(database(), Password);
    // One text is enough here: opening an existing database asks for no repeat.
    setNextPassword(Password);
    QVERIFY(startProgram({}, appDir()));
    QVERIFY(shownMessages().isEmpty());
    QCOMPARE(passwordPrompts().size(), 1);
}

void TestFirstRun::namedMissingPathIsRefused_data()
{
    QTest::addColumn<bool>("byConfiguration"); // else by --db
    QTest::newRow("--db") << false;
    QTest::newRow("configuration file") << true;
}

void TestFirstRun::namedMissingPathIsRefused()
{
    QFETCH(bool, byConfiguration);
    const QString named = at(QStringLiteral("desk/agrstore.db"));
    QStringList arguments{QStringLiteral("--db"), named};
    if (byConfiguration) {
        QVERIFY(QDir().mkpath(at(QStringLiteral("home/.config/arenda"))));
        QFile config(at(QStringLiteral("home/.config/arenda/arenda.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[General]\nDBPath=" + QFile::encodeName(named) + "\n");
        // With no arguments left, the path can come only from the configuration file.
        arguments.clear();
    }
    // Password and answer are both supplied, so a start that wrongly went on to create the
    // database would not be held up by a prompt.
    qputenv(PasswordVariable, Password.toUtf8());
    setNextAnswer(Answer::Yes); // would create, were the question asked
    QVERIFY(!startProgram(arguments, appDir()));
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().constFirst().type, MessageType::Error);
    QVERIFY(!QFileInfo::exists(named));
    QVERIFY(!QFileInfo::exists(at(QStringLiteral("desk"))));
    QVERIFY(!QFileInfo::exists(at(QStringLiteral("home/.local"))));
    QVERIFY(!frmMain);
}

void TestFirstRun::folderThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("denied");  // the folder that cannot be written
    QTest::addColumn<QString>("message"); // the start of the error, %1 the root
    // Here the first missing folder of the path cannot be made; in the next row the folder exists
    // and creating the file in it fails.
    QTest::newRow("home") << "home"
                          << "Не удалось создать папку «%1/home/.local»: ";
    QTest::newRow("the data folder") << "home/.local/share/arenda"
                                     << "Не удалось создать файл в папке «%1/home/.local/share/arenda»: ";
}

void TestFirstRun::folderThatCannotBeWritten()
{
    QFETCH(QString, denied);
    QFETCH(QString, message);
    QVERIFY(QDir().mkpath(at(denied)));
    // Gives WithoutWriteAccess a file whose folder to lock, and is the sole entry expected there
    // afterwards.
    const QString marker = at(denied + QStringLiteral("/marker"));
    QFile(marker).open(QIODevice::WriteOnly);
    setNextAnswer(Answer::Yes);
    setNextPassword(Password);
    setNextPassword(Password);
    {
        // The block ends the guard's life right after the start, before the folder is inspected
        // and removed.
        const WithoutWriteAccess noWrite(marker, WithoutWriteAccess::Folder);
        QVERIFY(!startProgram({}, appDir()));
    }
    const QStringList errors = textsOf(MessageType::Error);
    QCOMPARE(errors.size(), 1);
    // Only the start is compared, because a reason follows the colon.
    QVERIFY2(errors.constFirst().startsWith(message.arg(m_root->path())), qPrintable(errors.constFirst()));
    // Nothing half-made.
    QCOMPARE(QDir(at(denied)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"marker"});
    QVERIFY(!frmMain);
}

void TestFirstRun::anotherStartCreatedItFirst()
{
    // Must outlive startProgram(), which calls it through the pointer given to setDialogs().
    OtherStartCreates other(database());
    setDialogs(&other);
    setNextAnswer(Answer::Yes);
    QVERIFY(startProgram({}, appDir()));
    QCOMPARE(
        textsOf(MessageType::Information),
        QStringList{QStringLiteral("База данных %1 уже создана другим запуском программы. Она будет открыта.")
                        .arg(database())});
    QCOMPARE(textsOf(MessageType::Error), QStringList());
    // The other start's database, opened with the password typed here.
    QCOMPARE(DM->tbClnt.recordCount(), 1);
    // The start that came second must leave no file of its own beside the database.
    QCOMPARE(QDir(dataFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{"agrstore.db"});
}

QTEST_MAIN(TestFirstRun)
#include "tst_firstrun.moc"
