#include "base/Dialogs.h"
#include "controls/DBGrid.h"
#include "dataset/Dataset.h"
#include "refbook/IconBlob.h"
#include "refbook/TfrmHdBk.h"
#include "tests/refbook/RefBookFixture.h"
#include "tests/support/TestDatabase.h"
#include "ui_TfrmHdBk.h"

#include <QBuffer>
#include <QHeaderView>
#include <QImageWriter>
#include <QPainter>

using namespace arenda;
using testsupport::TestDatabase;

namespace {

// A small encrypted table with an icon column.
struct IconTable : TestDatabase
{
    Dataset ds{QStringLiteral("qrIc"), &db};
    TfrmHdBk dlg;

    IconTable()
        : TestDatabase(
              QStringLiteral("icons.db"), QStringLiteral("ключ"),
              QStringLiteral("CREATE TABLE Ic (IcID INTEGER PRIMARY KEY AUTOINCREMENT, Nm VARCHAR(255),"
                             " Cd VARCHAR(255), Nt VARCHAR(255), Ico BLOB);"
                             "INSERT INTO Ic (Nm) VALUES ('первый'), ('второй');"))
    {
        ds.setSql(QStringLiteral("SELECT * FROM Ic ORDER BY IcID"));
        ds.open();
        clearShownMessages();
    }
    ~IconTable() { clearShownMessages(); }

    void show(const std::function<void()>& act)
    {
        showAndAct(
            dlg,
            [&] {
                return dlg.ShowRefBook(
                    &ds, {QStringLiteral("Nm"), QStringLiteral("Cd"), QStringLiteral("Nt")},
                    {QStringLiteral("Имя"), QStringLiteral("Код"), QStringLiteral("Примечание")},
                    QStringLiteral("Значки"), QStringLiteral("IcID"), QString(), QStringLiteral("Ico"));
            },
            act);
    }

    // An icon file of the size, filled with one colour and a marked corner; its length made odd
    // or even by a trailing byte that icon readers ignore.
    QString iconFile(int width, int height, bool oddLength, QImage* picture = nullptr)
    {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(QColor(200, 30, 40));
        image.setPixelColor(0, 0, QColor(10, 20, 250));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "ico");
        if (!writer.write(image))
            qFatal("cannot write an icon");
        if ((bytes.size() % 2 != 0) != oddLength)
            bytes.append('\0');
        const QString name =
            dir.filePath(QStringLiteral("%1x%2-%3.ico").arg(width).arg(height).arg(bytes.size()));
        QFile f(name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        if (picture)
            *picture = image;
        return name;
    }

    QByteArray stored(int recNo)
    {
        return connect()
            ->scalar(QStringLiteral("SELECT Ico FROM Ic WHERE IcID = %1").arg(recNo))
            .toByteArray();
    }

    // The picture drawn in the icon cell of the row.
    QImage drawnIcon(int row)
    {
        DBGrid* grid = dlg.form()->dbg;
        const QRect cell = grid->visualRect(grid->model()->index(row, dlg.IconColumn()));
        const QImage shot = grid->viewport()->grab().toImage();
        return shot.copy(cell.left() + 1, cell.top() + 1, 16, 16).convertToFormat(QImage::Format_ARGB32);
    }
};

} // namespace

class TestRefBookIcons : public QObject
{
    Q_OBJECT

private slots:
    void padding_data()
    {
        QTest::addColumn<QByteArray>("icon");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("odd") << QByteArray("abc") << QByteArray("abc\x01");
        QTest::newRow("even") << QByteArray("ab") << QByteArray("ab\x02\x02");
        QTest::newRow("even ending in 2") << QByteArray("a\x02", 2) << QByteArray("a\x02\x02\x02", 4);
    }

    void padding()
    {
        QFETCH(QByteArray, icon);
        QFETCH(QByteArray, stored);
        QCOMPARE(padIconBytes(icon), stored);
        QCOMPARE(unpadIconBytes(stored), icon);
    }

    void unpaddedValuesAreUsedAsTheyAre_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("odd length") << QByteArray("ab\x02");
        QTest::newRow("last byte 3") << QByteArray("ab\x03\x03");
    }

    void unpaddedValuesAreUsedAsTheyAre()
    {
        QFETCH(QByteArray, value);
        QCOMPARE(unpadIconBytes(value), value);
    }

    void aSixteenBySixteenIconIsStoredAndDrawn_data()
    {
        QTest::addColumn<bool>("odd");
        QTest::newRow("odd file length") << true;
        QTest::newRow("even file length") << false;
    }

    void aSixteenBySixteenIconIsStoredAndDrawn()
    {
        QFETCH(bool, odd);
        IconTable t;
        QImage picture;
        const QString file = t.iconFile(16, 16, odd, &picture);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QImage drawn;
        t.show([&] {
            QCOMPARE(t.dlg.IconColumn(), 3);
            QCOMPARE(t.dlg.form()->dbg->column(3).title, QStringLiteral(" "));
            t.ds.setRecNo(2);
            t.dlg.form()->dbg->setSelectedColumn(3);
            setNextFileName(file);
            t.dlg.dbgEditButtonClick();
            QCOMPARE(t.ds.state(), Dataset::State::Browse);
            drawn = t.drawnIcon(1);
        });
        QVERIFY(shownMessages().isEmpty());
        QCOMPARE(t.stored(2), bytes + (odd ? QByteArray("\x01") : QByteArray("\x02\x02")));
        QCOMPARE(t.stored(1), QByteArray());
        QCOMPARE(drawn, picture);

        t.ds.setRecNo(2);
        QBuffer loaded;
        LoadBlobToStream(*t.ds.fieldByName(QStringLiteral("Ico")), loaded);
        QCOMPARE(loaded.pos(), 0);
        QCOMPARE(loaded.data(), bytes);
    }

    void otherSizesAreRefused_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("16 x 32") << 16 << 32;
        QTest::newRow("32 x 16") << 32 << 16;
        QTest::newRow("not an icon") << 0 << 0;
    }

    void otherSizesAreRefused()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        IconTable t;
        const QByteArray old = padIconBytes("old");
        t.db.exec(
            QStringLiteral("UPDATE Ic SET Ico = X'%1' WHERE IcID = 1").arg(QString::fromLatin1(old.toHex())));
        t.ds.refresh();
        QString file;
        if (width > 0) {
            file = t.iconFile(width, height, true);
        } else {
            file = t.dir.filePath(QStringLiteral("text.ico"));
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write("no icon here");
        }
        t.show([&] {
            t.ds.setRecNo(1);
            t.dlg.form()->dbg->setSelectedColumn(t.dlg.IconColumn());
            setNextFileName(file);
            t.dlg.dbgEditButtonClick();
        });
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(shownMessages().first().type, MessageType::Warning);
        QCOMPARE(shownMessages().first().text,
                 QStringLiteral("Поддерживаются только иконки размером 16x16 пикселей."));
        QCOMPARE(t.stored(1), old);
    }

    void theIconColumnFollowsColumnMoves()
    {
        IconTable t;
        QImage picture;
        const QString file = t.iconFile(16, 16, true, &picture);
        QImage drawn;
        t.show([&] {
            DBGrid* grid = t.dlg.form()->dbg;
            // Dragged two places to the left: grid position 4 to 2.
            grid->horizontalHeader()->moveSection(3, 1);
            QCOMPARE(t.dlg.IconColumn(), 1);
            QCOMPARE(grid->column(1).fieldName, QString());
            // Moves around it keep it found.
            grid->horizontalHeader()->moveSection(0, 2);
            QCOMPARE(t.dlg.IconColumn(), 0);
            grid->horizontalHeader()->moveSection(2, 0);
            QCOMPARE(t.dlg.IconColumn(), 1);

            t.ds.setRecNo(1);
            grid->setSelectedColumn(0);
            setNextFileName(file);
            t.dlg.dbgEditButtonClick(); // not the icon column: no file dialog
            QCOMPARE(t.stored(1), QByteArray());
            grid->setSelectedColumn(1);
            t.dlg.dbgEditButtonClick();
            drawn = t.drawnIcon(0);
        });
        QVERIFY(!t.stored(1).isEmpty());
        QCOMPARE(drawn, picture);
    }

    void theCellButtonOpensTheFileDialog()
    {
        IconTable t;
        const QString file = t.iconFile(16, 16, false);
        t.show([&] {
            DBGrid* grid = t.dlg.form()->dbg;
            t.ds.setRecNo(1);
            grid->setSelectedColumn(t.dlg.IconColumn());
            const QRect cell = grid->visualRect(grid->model()->index(0, t.dlg.IconColumn()));
            setNextFileName(file);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              QPoint(cell.right() - 4, cell.center().y()));
        });
        QVERIFY(!t.stored(1).isEmpty());
    }
};

QTEST_MAIN(TestRefBookIcons)
#include "tst_icons.moc"
