#include "base/Settings.h"
#include "base/WindowLayout.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace arenda;

// A window's sizes kept in the configuration file's group of its own, beside the settings.
class TestWindowLayout : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QString config() const { return m_home.filePath(QStringLiteral("arenda/arenda.conf")); }

private slots:
    void init()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
        QFile::remove(config());
        settings().configFile.clear();
    }

    // What one run leaves the next finds, in the group's keys; the other settings stay.
    void keptBetweenRuns_data()
    {
        QTest::addColumn<bool>("settingsRead"); // the running program read its configuration file
        QTest::newRow("the configuration file read at start") << true;
        QTest::newRow("no configuration file read: where it is looked for") << false;
    }
    void keptBetweenRuns()
    {
        QFETCH(bool, settingsRead);
        QDir().mkpath(QFileInfo(config()).absolutePath());
        {
            QSettings file(config(), QSettings::IniFormat);
            file.setValue(QStringLiteral("DBPath"), QStringLiteral("/srv/agrstore.db"));
            file.setValue(QStringLiteral("DBTimeout"), 30);
        }
        if (settingsRead)
            settings().configFile = config();
        {
            WindowLayout layout(QStringLiteral("MainWindow"));
            QVERIFY(layout.geometry().isEmpty());
            QVERIFY(!layout.columnWidth(QStringLiteral("dbgRntAgrLst"), QStringLiteral("luClnt")));
            layout.setGeometry(QByteArray("\x01\xd9\xd0\xcb\x00", 5));
            layout.setColumnWidth(QStringLiteral("dbgRntAgrLst"), QStringLiteral("luClnt"), 231);
            layout.setColumnWidth(QStringLiteral("dbgObjLst"), QStringLiteral("luClnt"), 97);
            layout.save();
        }
        const WindowLayout layout(QStringLiteral("MainWindow"));
        QCOMPARE(layout.geometry(), QByteArray("\x01\xd9\xd0\xcb\x00", 5));
        QCOMPARE(layout.columnWidth(QStringLiteral("dbgRntAgrLst"), QStringLiteral("luClnt")), 231);
        QCOMPARE(layout.columnWidth(QStringLiteral("dbgObjLst"), QStringLiteral("luClnt")), 97);
        QVERIFY(!layout.columnWidth(QStringLiteral("dbgAgrObj"), QStringLiteral("luClnt")));
        QVERIFY(!WindowLayout(QStringLiteral("OtherWindow"))
                     .columnWidth(QStringLiteral("dbgObjLst"), QStringLiteral("luClnt")));

        const QSettings file(config(), QSettings::IniFormat);
        QCOMPARE(file.value(QStringLiteral("DBPath")).toString(), QStringLiteral("/srv/agrstore.db"));
        QCOMPARE(file.value(QStringLiteral("DBTimeout")).toInt(), 30);
        QCOMPARE(configuredDBTimeout(), 30);
        QCOMPARE(file.value(QStringLiteral("MainWindow/dbgRntAgrLst/luClnt")).toInt(), 231);
        QVERIFY(file.contains(QStringLiteral("MainWindow/geometry")));
    }

    // A width edited by hand that is no positive number is not taken.
    void keptWidths_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("width"); // 0: none
        QTest::newRow("a width") << "231" << 231;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("negative") << "-40" << 0;
        QTest::newRow("not a number") << "широко" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void keptWidths()
    {
        QFETCH(QString, written);
        QFETCH(int, width);
        QDir().mkpath(QFileInfo(config()).absolutePath());
        QFile file(config());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[MainWindow]\ndbgObjLst\\Mdl=" + written.toUtf8() + "\n");
        file.close();
        const std::optional<int> kept = WindowLayout(QStringLiteral("MainWindow"))
                                            .columnWidth(QStringLiteral("dbgObjLst"), QStringLiteral("Mdl"));
        QCOMPARE(kept.value_or(0), width);
    }
};

QTEST_GUILESS_MAIN(TestWindowLayout)
#include "tst_windowlayout.moc"
