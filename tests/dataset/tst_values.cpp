#include "DateTimeText.h"
#include "Money.h"

#include <QtTest>

using namespace arenda;

class TestValues : public QObject
{
    Q_OBJECT

private slots:
    void parsesMoney_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("units");
        QTest::newRow("whole") << "1234" << true << qint64(12340000);
        QTest::newRow("comma") << "12,5" << true << qint64(125000);
        QTest::newRow("point") << "12.5" << true << qint64(125000);
        QTest::newRow("four decimals") << "0,0001" << true << qint64(1);
        QTest::newRow("grouped") << "1 234 567,89" << true << qint64(12345678900);
        QTest::newRow("no-break grouping") << QString::fromUtf8("1\u00a0234,00") << true << qint64(12340000);
        QTest::newRow("negative") << "-3,25" << true << qint64(-32500);
        QTest::newRow("five decimals") << "1,00001" << false << qint64(0);
        QTest::newRow("letters") << "12р" << false << qint64(0);
        QTest::newRow("two separators") << "1,2,3" << false << qint64(0);
        QTest::newRow("empty") << "  " << false << qint64(0);
        QTest::newRow("sign only") << "-" << false << qint64(0);
        QTest::newRow("overflow") << "99999999999999999999" << false << qint64(0);
    }

    void parsesMoney()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, units);
        const auto m = Money::parse(text, QLocale(QLocale::Russian, QLocale::Russia));
        QCOMPARE(m.has_value(), valid);
        if (valid)
            QCOMPARE(m->units(), units);
    }

    void formatsMoney_data()
    {
        QTest::addColumn<qint64>("units");
        QTest::addColumn<QString>("formatted");
        QTest::addColumn<QString>("edit");
        const QString nbsp = QString(QChar(0x00A0));
        QTest::newRow("zero") << qint64(0) << "0,00"
                              << "0,00";
        QTest::newRow("grouped") << qint64(12345678900) << "1" + nbsp + "234" + nbsp + "567,89"
                                 << "1234567,89";
        QTest::newRow("half up") << qint64(125) << "0,01"
                                 << "0,0125";
        QTest::newRow("half away from zero") << qint64(-50) << "-0,01"
                                             << "-0,005";
        QTest::newRow("small negative rounds to zero") << qint64(-49) << "0,00"
                                                       << "-0,0049";
    }

    void formatsMoney()
    {
        QFETCH(qint64, units);
        QFETCH(QString, formatted);
        QFETCH(QString, edit);
        const QLocale ru(QLocale::Russian, QLocale::Russia);
        QCOMPARE(Money::fromUnits(units).format(ru).replace(QChar(0x202F), QChar(0x00A0)), formatted);
        QCOMPARE(Money::fromUnits(units).editText(ru), edit);
    }

    void readsDateTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::newRow("date") << "03.12.2019"
                              << "2019-12-03 00:00:00";
        QTest::newRow("date and time") << "03.12.2019 10:30"
                                       << "2019-12-03 10:30:00";
        QTest::newRow("seconds") << "3.12.2019 10:30:15"
                                 << "2019-12-03 10:30:15";
        QTest::newRow("two-digit 40") << "01.01.40"
                                      << "2040-01-01 00:00:00";
        QTest::newRow("two-digit 41") << "01.01.41"
                                      << "1941-01-01 00:00:00";
        QTest::newRow("iso") << "2019-12-03 10:30:00"
                             << "2019-12-03 10:30:00";
        QTest::newRow("no such day") << "31.02.2019"
                                     << "";
        QTest::newRow("no such hour") << "01.01.2019 25:00"
                                      << "";
        QTest::newRow("words") << "вчера"
                               << "";
    }

    void readsDateTimes()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        const QDateTime dt = parseDateTime(text, QLocale(QLocale::Russian, QLocale::Russia));
        QCOMPARE(dt.isValid() ? dateTimeToStorage(dt) : QString(), stored);
    }

    void formatsDateTimes()
    {
        const QLocale ru(QLocale::Russian, QLocale::Russia);
        QCOMPARE(formatDateTime(dateTimeFromStorage(QStringLiteral("2019-12-03 10:30:00")), ru),
                 QStringLiteral("03.12.2019 10:30:00"));
        QCOMPARE(formatDateTime(dateTimeFromStorage(QStringLiteral("2019-12-03 00:00:00")), ru),
                 QStringLiteral("03.12.2019"));
        // Wall-clock times survive any daylight-saving rule.
        QCOMPARE(dateTimeToStorage(dateTimeFromStorage(QStringLiteral("2021-03-28 02:30:00"))),
                 QStringLiteral("2021-03-28 02:30:00"));
    }
};

QTEST_GUILESS_MAIN(TestValues)
#include "tst_values.moc"
