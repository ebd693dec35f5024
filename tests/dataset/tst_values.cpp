#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
#include "dataset/FieldKind.h"
#include "dataset/Money.h"
#include "dataset/RowStore.h"
#include "dataset/sqlite/SqliteDialect.h"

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
        QTest::addColumn<bool>("tooLarge");
        QTest::newRow("whole") << "1234" << true << qint64(12340000) << false;
        QTest::newRow("comma") << "12,5" << true << qint64(125000) << false;
        QTest::newRow("point") << "12.5" << true << qint64(125000) << false;
        QTest::newRow("four decimals") << "0,0001" << true << qint64(1) << false;
        QTest::newRow("grouped") << "1 234 567,89" << true << qint64(12345678900) << false;
        QTest::newRow("no-break grouping")
            << QString::fromUtf8("1\u00a0234,00") << true << qint64(12340000) << false;
        QTest::newRow("negative") << "-3,25" << true << qint64(-32500) << false;
        QTest::newRow("leading zeros") << "000000000000000000000012,5" << true << qint64(125000) << false;
        QTest::newRow("five decimals") << "1,00001" << false << qint64(0) << false;
        QTest::newRow("letters") << "12р" << false << qint64(0) << false;
        QTest::newRow("two separators") << "1,2,3" << false << qint64(0) << false;
        QTest::newRow("empty") << "  " << false << qint64(0) << false;
        QTest::newRow("sign only") << "-" << false << qint64(0) << false;
        // The range the store holds: ±922 337 203 685 477,5807, the same on both sides.
        QTest::newRow("the limit") << "922337203685477,5807" << true << Money::MaxUnits << false;
        QTest::newRow("the negative limit") << "-922337203685477,5807" << true << -Money::MaxUnits << false;
        QTest::newRow("the limit grouped") << "922 337 203 685 477,5807" << true << Money::MaxUnits << false;
        QTest::newRow("one past the limit") << "922337203685477,5808" << false << qint64(0) << true;
        QTest::newRow("one past the negative limit") << "-922337203685477,5808" << false << qint64(0) << true;
        QTest::newRow("a rouble past, negative") << "-922337203685478" << false << qint64(0) << true;
        QTest::newRow("two roubles past") << "922337203685479" << false << qint64(0) << true;
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << false << qint64(0) << true;
        QTest::newRow("beyond 64 bits with a fraction")
            << "-99999999999999999999999999,99" << false << qint64(0) << true;
        // What is no amount at all is not called too large.
        QTest::newRow("many digits and a letter") << "99999999999999999999р" << false << qint64(0) << false;
    }

    void parsesMoney()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, units);
        QFETCH(bool, tooLarge);
        bool large = !tooLarge;
        const auto m = Money::parse(text, QLocale(QLocale::Russian, QLocale::Russia), &large);
        QCOMPARE(m.has_value(), valid);
        QCOMPARE(large, tooLarge);
        if (valid)
            QCOMPARE(m->units(), units);
    }

    // Sums and differences stay within the range or are refused; an amount outside the range
    // (the least 64-bit count, which the file could hold) takes no part.
    void moneySumsStayInRange_data()
    {
        QTest::addColumn<qint64>("a");
        QTest::addColumn<qint64>("b");
        QTest::addColumn<QVariant>("sum");        // units; null: refused
        QTest::addColumn<QVariant>("difference"); // a - b
        constexpr qint64 max = Money::MaxUnits;
        constexpr qint64 least = std::numeric_limits<qint64>::min();
        const QVariant refused;
        const auto units = [](qint64 n) { return QVariant(n); };
        QTest::newRow("small") << qint64(125000) << qint64(-5) << units(124995) << units(125005);
        QTest::newRow("two large rates") << max / 2 + 1 << max / 2 + 1 << refused << units(0);
        QTest::newRow("exactly the limit") << max - 1 << qint64(1) << units(max) << units(max - 2);
        QTest::newRow("one past the limit") << max << qint64(1) << refused << units(max - 1);
        QTest::newRow("exactly the negative limit")
            << -max + 1 << qint64(-1) << units(-max) << units(-max + 2);
        QTest::newRow("one past the negative limit") << -max << qint64(-1) << refused << units(-max + 1);
        QTest::newRow("the limits of both signs") << max << -max << units(0) << refused;
        QTest::newRow("from zero to the negative limit") << qint64(0) << max << units(max) << units(-max);
        QTest::newRow("an amount outside the range") << least << qint64(0) << refused << refused;
    }

    void moneySumsStayInRange()
    {
        QFETCH(qint64, a);
        QFETCH(qint64, b);
        QFETCH(QVariant, sum);
        QFETCH(QVariant, difference);
        const auto asVariant = [](const std::optional<Money>& m) {
            return m ? QVariant(m->units()) : QVariant();
        };
        QCOMPARE(asVariant(Money::sum(Money::fromUnits(a), Money::fromUnits(b))), sum);
        QCOMPARE(asVariant(Money::difference(Money::fromUnits(a), Money::fromUnits(b))), difference);
        if (sum.isValid()) {
            QCOMPARE(Money::fromUnits(a).plus(Money::fromUnits(b), QStringLiteral("Итого")).units(),
                     sum.toLongLong());
        } else {
            try {
                Money::fromUnits(a).plus(Money::fromUnits(b), QStringLiteral("Итого тариф в сутки"));
                QFAIL("a sum outside the range was given");
            } catch (const DatabaseError& e) {
                QCOMPARE(e.message(), QStringLiteral("Сумма в поле «Итого тариф в сутки» слишком велика."));
            }
        }
    }

    void wholeRoublesStayInRange_data()
    {
        QTest::addColumn<qint64>("roubles");
        QTest::addColumn<bool>("fits");
        QTest::newRow("the largest") << qint64(922337203685477) << true;
        QTest::newRow("the least") << qint64(-922337203685477) << true;
        QTest::newRow("one more") << qint64(922337203685478) << false;
        QTest::newRow("one less") << qint64(-922337203685478) << false;
        QTest::newRow("the largest 64-bit number") << std::numeric_limits<qint64>::max() << false;
    }

    void wholeRoublesStayInRange()
    {
        QFETCH(qint64, roubles);
        QFETCH(bool, fits);
        const std::optional<Money> m = Money::wholeRoubles(roubles);
        QCOMPARE(m.has_value(), fits);
        if (fits)
            QCOMPARE(m->units() / Money::Scale, roubles);
    }

    // The decimal text a server keeps: read exactly (a copy's comparison) or rounded to a
    // ten-thousandth (the program reading money), or not at all.
    void readsDecimalTexts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QVariant>("exact"); // units; null: no such amount
        QTest::addColumn<QVariant>("rounded");
        const QVariant none;
        const auto units = [](qint64 n) { return QVariant(n); };
        constexpr qint64 least = std::numeric_limits<qint64>::min();
        QTest::newRow("four decimals") << QByteArray("-12.5000") << units(-125000) << units(-125000);
        QTest::newRow("whole") << QByteArray("7") << units(70000) << units(70000);
        QTest::newRow("zeros past the fourth") << QByteArray("0.50000") << units(5000) << units(5000);
        QTest::newRow("half past the fourth") << QByteArray("-0.00005") << none << units(-1);
        QTest::newRow("less than half past the fourth") << QByteArray("0.000049") << none << units(0);
        QTest::newRow("the limit") << QByteArray("922337203685477.5807") << units(Money::MaxUnits)
                                   << units(Money::MaxUnits);
        QTest::newRow("rounded past the limit") << QByteArray("922337203685477.58075") << none << none;
        QTest::newRow("the least 64-bit count")
            << QByteArray("-922337203685477.5808") << units(least) << units(least);
        QTest::newRow("past 64 bits") << QByteArray("922337203685477.5808") << none << none;
        QTest::newRow("far past 64 bits") << QByteArray("-99999999999999999999999") << none << none;
        QTest::newRow("NaN") << QByteArray("NaN") << none << none;
        QTest::newRow("Infinity") << QByteArray("-Infinity") << none << none;
        QTest::newRow("exponent") << QByteArray("1e5") << none << none;
        QTest::newRow("empty") << QByteArray() << none << none;
    }

    void readsDecimalTexts()
    {
        QFETCH(QByteArray, text);
        QFETCH(QVariant, exact);
        QFETCH(QVariant, rounded);
        const auto read = [&](Money::DecimalPlaces places) {
            const std::optional<Money> m = Money::fromDecimalText(text, places);
            return m ? QVariant(m->units()) : QVariant();
        };
        QCOMPARE(read(Money::DecimalPlaces::Exact), exact);
        QCOMPARE(read(Money::DecimalPlaces::Rounded), rounded);
        // Only the least 64-bit count is read outside the range.
        if (rounded.isValid())
            QCOMPARE(Money::inRange(rounded.toLongLong()),
                     rounded.toLongLong() != std::numeric_limits<qint64>::min());
    }

    // Characters as the store counts them: an emoji is one, though two UTF-16 units.
    void countsCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("characters");
        const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80"); // 4 bytes in UTF-8
        QTest::newRow("Cyrillic") << QString(255, QChar(0x0436)) << qsizetype(255);
        QTest::newRow("emoji") << emoji.repeated(200) << qsizetype(200);
        QTest::newRow("emoji at the end") << QString(254, QChar(0x0436)) + emoji << qsizetype(255);
        QTest::newRow("lone surrogates")
            << QString(QChar(0xd83d)) + QChar(0x0436) + QChar(0xde00) << qsizetype(3);
        QTest::newRow("empty") << QString() << qsizetype(0);
    }

    void countsCharacters()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, characters);
        QCOMPARE(textLength(text), characters);
    }

    void formatsMoney_data()
    {
        QTest::addColumn<qint64>("units");
        QTest::addColumn<QString>("formatted");
        QTest::addColumn<QString>("edit");
        const QString nbsp = QString(QChar(0x00A0));
        QTest::newRow("zero") << qint64(0) << "0,00"
                              << "0,00";
        // The display form groups digits with no-break spaces, and the edit form leaves them out:
        // 12345678900 / 10000 = 1234567,89.
        QTest::newRow("grouped") << qint64(12345678900) << "1" + nbsp + "234" + nbsp + "567,89"
                                 << "1234567,89";
        // Display rounds to two decimals: 125 units are 1.25 hundredths, which gives 0,01. The
        // edit form keeps every decimal, so editing a value does not lose the digits that display
        // hides.
        QTest::newRow("half up") << qint64(125) << "0,01"
                                 << "0,0125";
        // -50 units are exactly half a hundredth below zero and go to -0,01. The edit form drops
        // the last zero of -0,0050 but, as the zero row shows, never has fewer than two decimals.
        QTest::newRow("half away from zero") << qint64(-50) << "-0,01"
                                             << "-0,005";
        // -0.49 hundredths round to zero, and the minus sign must go with them: 0,00 and not
        // -0,00.
        QTest::newRow("small negative rounds to zero") << qint64(-49) << "0,00"
                                                       << "-0,0049";
    }

    void formatsMoney()
    {
        QFETCH(qint64, units);
        QFETCH(QString, formatted);
        QFETCH(QString, edit);
        const QLocale ru(QLocale::Russian, QLocale::Russia);
        // Depending on its locale data, Qt may group Russian digits with U+202F or U+00A0. Both
        // are brought to U+00A0 so that the expected texts hold either way.
        QCOMPARE(Money::fromUnits(units).format(ru).replace(QChar(0x202F), QChar(0x00A0)), formatted);
        QCOMPARE(Money::fromUnits(units).editText(ru), edit);
    }

    void readsDateTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        // A date without a time is stored as midnight.
        QTest::newRow("date") << "03.12.2019"
                              << "2019-12-03 00:00:00";
        QTest::newRow("date and time") << "03.12.2019 10:30"
                                       << "2019-12-03 10:30:00";
        QTest::newRow("seconds") << "3.12.2019 10:30:15"
                                 << "2019-12-03 10:30:15";
        // Two-digit years turn over between 40 and 41: 40 is read as 2040 and 41 as 1941.
        QTest::newRow("two-digit 40") << "01.01.40"
                                      << "2040-01-01 00:00:00";
        QTest::newRow("two-digit 41") << "01.01.41"
                                      << "1941-01-01 00:00:00";
        QTest::newRow("iso") << "2019-12-03 10:30:00"
                             << "2019-12-03 10:30:00";
        // A day beyond the month's end is refused, not carried over into March.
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
        // An invalid result is compared as an empty text, so refused inputs fit the same column as
        // stored ones.
        QCOMPARE(dt.isValid() ? dateTimeToStorage(dt) : QString(), stored);
    }

    // The stored text form, read from the engine's UTF-8 bytes as from text.
    void readsStoredDateTimes_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("valid");
        QTest::newRow("seconds") << QByteArray("2019-12-03 10:30:15") << true;
        QTest::newRow("minutes") << QByteArray("2019-12-03 10:30") << true;
        QTest::newRow("date") << QByteArray("2019-12-03") << true;
        QTest::newRow("T between") << QByteArray("2019-12-03T10:30:15") << true;
        QTest::newRow("no such day") << QByteArray("2019-02-30 10:30:15") << false;
        // One digit of the minutes is not enough: the time needs both digits, even though the
        // seconds may be left out entirely.
        QTest::newRow("cut short") << QByteArray("2019-12-03 10:3") << false;
        // The last two bytes are one Cyrillic letter in UTF-8. The value is 20 bytes long but 19
        // characters as text, the length of a full date and time, so a length check alone would
        // not refuse the text form.
        QTest::newRow("Cyrillic") << QByteArray("2019-12-03 10:30:1\xd0\x97") << false;
    }

    void readsStoredDateTimes()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, valid);
        // Both results are compared only with each other, and only when the reading succeeded, so
        // the starting -1 never counts as a value.
        qint64 fromBytes = -1;
        qint64 fromText = -1;
        QCOMPARE(secondsFromStorage(QByteArrayView(stored), fromBytes), valid);
        QCOMPARE(secondsFromStorage(QString::fromUtf8(stored), fromText), valid);
        if (valid)
            QCOMPARE(fromBytes, fromText);
    }

    // Values of each kind in and out of the row store; texts of any length, empty apart from
    // null, and changed texts.
    void keepsRowsInTypedColumns()
    {
        // Columns are addressed by their position in this list: 0 is the integer and 4 the binary
        // one.
        RowStore store(
            {FieldKind::Integer, FieldKind::Text, FieldKind::Money, FieldKind::DateTime, FieldKind::Binary});
        const QString long1(100000, QChar(0x0436)); // larger than a block of texts
        const QDateTime when = dateTimeFromStorage(QStringLiteral("2019-12-03 10:30:00"));
        const int a = store.addRow();
        const int b = store.addRow();
        // A new row starts with null in every column, and null is read back as an invalid
        // QVariant.
        for (int c = 0; c < store.columnCount(); ++c)
            QVERIFY(store.isNull(a, c) && !store.value(a, c).isValid());
        store.setValue(a, 0, QVariant(qint64(-7)));
        store.setValue(a, 1, QVariant(QStringLiteral("ёлка")));
        store.setValue(a, 2, QVariant::fromValue(Money::fromUnits(125000)));
        store.setValue(a, 3, QVariant(when));
        // The length is given because the first byte is zero; without it the array would end there
        // and be empty.
        store.setValue(a, 4, QVariant(QByteArray("\x00\x01", 2)));
        store.setValue(b, 1, QVariant(long1));
        QCOMPARE(store.value(a, 0), QVariant(qint64(-7)));
        QCOMPARE(store.value(a, 1).toString(), QStringLiteral("ёлка"));
        QCOMPARE(store.value(a, 2).value<Money>(), Money::fromUnits(125000));
        QCOMPARE(store.value(a, 3).toDateTime(), when);
        QCOMPARE(store.value(a, 4).toByteArray(), QByteArray("\x00\x01", 2));
        QCOMPARE(store.value(b, 1).toString(), long1);
        // This QString is empty but not null. The store must keep that difference: an empty text
        // is a value, and only the invalid QVariant set further down makes the cell null.
        store.setValue(a, 1, QVariant(QString(QLatin1String(""))));
        QVERIFY(!store.isNull(a, 1));
        QCOMPARE(store.value(a, 1).toString(), QString());
        store.setValue(a, 1, QVariant(QStringLiteral("ель")));
        QCOMPARE(store.text(a, 1), QStringView(u"ель"));
        QCOMPARE(store.value(b, 1).toString(), long1); // other rows keep theirs
        store.setValue(a, 1, QVariant());
        QVERIFY(store.isNull(a, 1));
        // Deleting only marks the row. It still counts in rowCount, so the numbers of the other
        // rows do not shift.
        store.markDeleted(b);
        QVERIFY(store.isDeleted(b) && !store.isDeleted(a));
        QCOMPARE(store.rowCount(), 2);
    }

    // The statements the layer writes itself; a sorted dataset's statement without its ORDER BY.
    void sqlOfTheDialect()
    {
        const SqliteDialect sql;
        // The key column is passed but does not appear in the statement: only the listed columns
        // are written.
        QCOMPARE(sql.insertRow(QStringLiteral("Tp"), {QStringLiteral("TpNm")}, QStringLiteral("TpID")),
                 QStringLiteral("INSERT INTO \"Tp\" (\"TpNm\") VALUES (:v1)"));
        // SQLite does not accept an empty column list with empty VALUES, so a row without any
        // given column needs this form.
        QCOMPARE(sql.insertRow(QStringLiteral("Tp"), {}, QStringLiteral("TpID")),
                 QStringLiteral("INSERT INTO \"Tp\" DEFAULT VALUES"));
        // Placeholders are numbered in column order and the key takes the next number, here :v3
        // after two columns; values must be bound in that order. A quote inside a name is doubled,
        // so a"b stays one identifier.
        QCOMPARE(sql.updateRow(QStringLiteral("a\"b"), {QStringLiteral("x"), QStringLiteral("y")},
                               QStringLiteral("id")),
                 QStringLiteral("UPDATE \"a\"\"b\" SET \"x\" = :v1, \"y\" = :v2 WHERE \"id\" = :v3"));
        QCOMPARE(sql.deleteRow(QStringLiteral("Tp"), QStringLiteral("TpID")),
                 QStringLiteral("DELETE FROM \"Tp\" WHERE \"TpID\" = :v1"));
        QCOMPARE(sql.selectRow(QStringLiteral("Tp"), {QStringLiteral("TpID"), QStringLiteral("TpNm")},
                               QStringLiteral("TpID")),
                 QStringLiteral("SELECT \"TpID\", \"TpNm\" FROM \"Tp\" WHERE \"TpID\" = :v1"));
    }

    void statementsWithoutTheirFinalOrder_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("read");
        // The semicolon and the space before ORDER go together with the clause.
        QTest::newRow("ends the statement") << "SELECT * FROM Clnt ORDER BY Nm;"
                                            << "SELECT * FROM Clnt";
        // The words are matched in any case and with any space between them, and a comment after
        // the keys is dropped too.
        QTest::newRow("several keys, lower case")
            << "select * from RntAgr order  by Dt Desc,N Desc /* newest */"
            << "select * from RntAgr";
        QTest::newRow("over lines") << "SELECT RntObj.*\nFROM RntObj LEFT JOIN Tp ON Tp.TpID = RntObj.Tp\n"
                                       "ORDER BY Tp.TpNm, RntObj.Mdl;"
                                    << "SELECT RntObj.*\nFROM RntObj LEFT JOIN Tp ON Tp.TpID = RntObj.Tp";
        // With nothing to cut the statement comes back unchanged, its semicolon included.
        QTest::newRow("no order") << "SELECT * FROM ArgObj WHERE Agr = :RntAgrID;"
                                  << "SELECT * FROM ArgObj WHERE Agr = :RntAgrID;";
        // With LIMIT the order decides which five rows are read, so removing it would change the
        // result and not just its sequence.
        QTest::newRow("the order chooses rows") << "SELECT * FROM t ORDER BY a LIMIT 5"
                                                << "SELECT * FROM t ORDER BY a LIMIT 5";
        // Only an order of the outermost statement is final; one inside parentheses belongs to the
        // subquery.
        QTest::newRow("inside parentheses") << "SELECT * FROM (SELECT * FROM t ORDER BY a) WHERE x = 1"
                                            << "SELECT * FROM (SELECT * FROM t ORDER BY a) WHERE x = 1";
        QTest::newRow("in a text") << "SELECT 'ORDER BY x' AS s FROM t"
                                   << "SELECT 'ORDER BY x' AS s FROM t";
        // SQLite takes both double quotes and square brackets around names, so the words inside
        // either are not keywords.
        QTest::newRow("in a name") << "SELECT \"order by\", [ORDER BY] FROM t"
                                   << "SELECT \"order by\", [ORDER BY] FROM t";
        QTest::newRow("in a comment") << "SELECT * FROM t -- ORDER BY a\n"
                                      << "SELECT * FROM t -- ORDER BY a\n";
        // Whole words are compared, so ORDERED and BYE must not be taken for the clause.
        QTest::newRow("a column named like it") << "SELECT ORDERED, BYE FROM t"
                                                << "SELECT ORDERED, BYE FROM t";
    }

    void statementsWithoutTheirFinalOrder()
    {
        QFETCH(QString, statement);
        QFETCH(QString, read);
        QCOMPARE(SqliteDialect().withoutFinalOrder(statement), read);
    }

    // The time is left out when it is midnight, so a stored date shows as a date alone. The last
    // check takes 02:30 on a night when clocks in much of Europe went from 02:00 straight to
    // 03:00; a conversion through such a local time zone would shift it.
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
