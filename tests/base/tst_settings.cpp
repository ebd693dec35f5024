#include "base/ProgramPaths.h"
#include "base/Settings.h"
#include "dataset/DatabaseError.h"
#include "tests/support/WithoutWriteAccess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace arenda;
using testsupport::WithoutWriteAccess;

// Where the program looks for its database and its template, run from a build tree or
// installed, and how its command line is read.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void paths_data();
    void paths();
    void badCommandLine_data();
    void badCommandLine();

private:
    QString at(const QString& relative) const { return m_root->filePath(relative); }
    void touch(const QString& relative) const;

    std::unique_ptr<QTemporaryDir> m_root;
};

void TestSettings::touch(const QString& relative) const
{
    QDir().mkpath(QFileInfo(at(relative)).absolutePath());
    QFile file(at(relative));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("PK");
}

void TestSettings::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    // Another user (see WithoutWriteAccess) may look inside.
    ::chmod(QFile::encodeName(m_root->path()).constData(), 0755);
    qputenv("XDG_DATA_HOME", QFile::encodeName(at(QStringLiteral("home/.local/share"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(at(QStringLiteral("home/.config"))));
    qunsetenv(PasswordVariable);
}

void TestSettings::cleanup()
{
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    m_root.reset();
}

void TestSettings::paths_data()
{
    // Paths are relative to a temporary root: the build tree's program is in build/bin, the
    // installed one in usr/bin with its data in usr/share/arenda; the user's home is home.
    QTest::addColumn<QString>("appDir");
    QTest::addColumn<QStringList>("files");  // made before the settings are read
    QTest::addColumn<bool>("readOnly");      // the program's folder cannot be written
    QTest::addColumn<QString>("configPath"); // DBPath in the configuration file
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("templateFile");

    const QStringList buildTree{"build/bin/agr.dotx"};
    const QStringList installed{"usr/share/arenda/agr.dotx"};
    const QString home = QStringLiteral("home/.local/share/arenda/agrstore.db");

    QTest::newRow("build tree") << "build/bin" << buildTree << false << "" << QStringList()
                                << "build/bin/agrstore.db" << false << "build/bin/agr.dotx";
    QTest::newRow("build tree that cannot be written")
        << "build/bin" << buildTree << true << "" << QStringList() << home << false << "build/bin/agr.dotx";
    QTest::newRow("installed") << "usr/bin" << installed << true << "" << QStringList() << home << false
                               << "usr/share/arenda/agr.dotx";
    QTest::newRow("installed in a folder that can be written")
        << "usr/bin" << installed << false << "" << QStringList() << home << false
        << "usr/share/arenda/agr.dotx";
    QTest::newRow("template beside the program and installed")
        << "usr/bin" << (installed + QStringList{"usr/bin/agr.dotx"}) << false << "" << QStringList()
        << "usr/bin/agrstore.db" << false << "usr/bin/agr.dotx";
    QTest::newRow("a lone program: no template anywhere")
        << "opt/bin" << QStringList() << false << "" << QStringList() << home << false
        << "opt/share/arenda/agr.dotx";
    QTest::newRow("configuration file")
        << "usr/bin" << installed << false << "desk/agrstore.db" << QStringList() << "desk/agrstore.db"
        << true << "usr/share/arenda/agr.dotx";
    QTest::newRow("--db") << "build/bin" << buildTree << false << "" << QStringList{"--db", "%1/other.db"}
                          << "other.db" << true << "build/bin/agr.dotx";
    QTest::newRow("--db=") << "usr/bin" << installed << false << "" << QStringList{"--db=%1/other.db"}
                           << "other.db" << true << "usr/share/arenda/agr.dotx";
    QTest::newRow("--db wins over the configuration file")
        << "usr/bin" << installed << false << "desk/agrstore.db" << QStringList{"--db", "%1/other.db"}
        << "other.db" << true << "usr/share/arenda/agr.dotx";
}

void TestSettings::paths()
{
    QFETCH(QString, appDir);
    QFETCH(QStringList, files);
    QFETCH(bool, readOnly);
    QFETCH(QString, configPath);
    QFETCH(QStringList, arguments);
    QFETCH(QString, database);
    QFETCH(bool, named);
    QFETCH(QString, templateFile);

    QVERIFY(QDir().mkpath(at(appDir)));
    for (const QString& file : files)
        touch(file);
    if (!configPath.isEmpty()) {
        touch(QStringLiteral("home/.config/arenda/arenda.conf"));
        QFile config(at(QStringLiteral("home/.config/arenda/arenda.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write("[General]\nDBPath=" + QFile::encodeName(at(configPath)) + "\n");
    }
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("%1"), m_root->path());

    Settings s;
    {
        std::unique_ptr<WithoutWriteAccess> denied;
        if (readOnly) {
            touch(appDir + QStringLiteral("/arenda"));
            denied = std::make_unique<WithoutWriteAccess>(at(appDir + QStringLiteral("/arenda")),
                                                          WithoutWriteAccess::Folder);
        }
        s = loadSettings(at(appDir), arguments);
        QCOMPARE(templatePath(s.AppDir), at(templateFile));
    }
    QCOMPARE(s.AppDir, at(appDir) + QLatin1Char('/'));
    QCOMPARE(s.DBPath, at(database));
    QCOMPARE(s.DBPathNamed, named);
    // Reading the settings creates nothing.
    QVERIFY(!QFileInfo::exists(at(QStringLiteral("home/.local"))));
}

void TestSettings::badCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "Неизвестный параметр: --bogus";
    QTest::newRow("unknown single-dash option") << QStringList{"-x"} << "Неизвестный параметр: -x";
    QTest::newRow("no value") << QStringList{"--db"} << "Не задано значение параметра --db.";
    QTest::newRow("empty value") << QStringList{"--db="} << "Не задано значение параметра --db.";
    QTest::newRow("twice") << QStringList{"--db", "a.db", "--db=b.db"} << "Параметр --db задан дважды.";
    QTest::newRow("a file without --db") << QStringList{"a.db"} << "Лишний аргумент: a.db";
    QTest::newRow("after --") << QStringList{"--", "--db"} << "Лишний аргумент: --db";
    QTest::newRow("password")
        << QStringList{"--db", "a.db", "--password", "x"}
        << "Пароль не принимается в командной строке: задайте его в переменной окружения "
           "ARENDA_DB_PASSWORD или в файле (--password-file).";
    QTest::newRow("password=") << QStringList{"--password=x"} << "Пароль не принимается в командной строке";
    QTest::newRow("password before an unknown option")
        << QStringList{"--bogus", "-p", "x"} << "Пароль не принимается в командной строке";
}

void TestSettings::badCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    qputenv(PasswordVariable, "секрет");
    try {
        loadSettings(at(QStringLiteral("build/bin")), arguments);
        QFAIL("the command line was accepted");
    } catch (const DatabaseError& e) {
        QVERIFY2(e.message().startsWith(error), qPrintable(e.message()));
    }
    QVERIFY(!qEnvironmentVariableIsSet(PasswordVariable));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
