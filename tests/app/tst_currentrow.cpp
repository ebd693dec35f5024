#include "app/Startup.h"
#include "app/TfrmMain.h"
#include "base/Dialogs.h"
#include "controls/DBGrid.h"
#include "controls/DBGridModel.h"
#include "data/TDM.h"
#include "data/rstr.h"
#include "dataset/Field.h"
#include "refbook/TfrmHdBk.h"
#include "tests/support/DeskFile.h"
#include "ui_TfrmHdBk.h"
#include "ui_TfrmMain.h"

#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace arenda;

namespace {

// Six rows in each book and six tools, their keys in another order than their names. The first
// of each is in use (the client and the tool by an agreement, the type and the manufacturer by
// the tools) and cannot be deleted; by name it is the fifth. The first tool came back; the
// fourth tool by name (Отбойный молоток) is out under an open agreement.
struct Desk : testsupport::DeskFile
{
    Desk()
        : DeskFile(QStringLiteral(R"(
INSERT INTO Clnt (Nm) VALUES ('Романов Станислав Николаевич'), ('Ковальчук Роман'), ('Андреев Андрей'),
  ('Королёв Кирилл'), ('Яковлев Яков'), ('Белов Борис');
INSERT INTO Tp (TpNm) VALUES ('Перфоратор'), ('Болгарка'), ('Дрель'), ('Шуруповёрт'), ('Генератор'),
  ('Виброплита');
INSERT INTO Brnd (BrndNm) VALUES ('Makita'), ('Bosch'), ('Hilti'), ('DeWalt'), ('Ryobi'), ('Einhell');
INSERT INTO RntObj (Tp, Brnd, Mdl) VALUES (1, 1, 'Плиткорез ручной'), (1, 1, 'Сварочный аппарат'),
  (1, 1, 'Бетономешалка'), (1, 1, 'Отбойный молоток'), (1, 1, 'Лестница'), (1, 1, 'Виброплита ВП-1');
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, Dpst, FactRtnDt) VALUES
  ('2019-12-03 10:30:00', '1', 1, '2019-12-03 10:30:00', 0, '2019-12-04 10:30:00'),
  ('2019-12-05 10:30:00', '2', 1, '2019-12-05 10:30:00', 0, NULL);
INSERT INTO ArgObj (Agr, Obj, RntPrc, Prc, Pay) VALUES (1, 1, 0, 0, 0), (2, 4, 0, 0, 0);
)"))
    {
        qputenv("ARENDA_DB_PASSWORD", testsupport::DeskPassword.toUtf8());
    }
};

// Where the clerk works: a book of the menu, or the tools page of the main window.
enum class Place
{
    Clients,
    Types,
    Manufacturers,
    Tools,
};

struct PlaceData
{
    Dataset* dataset;
    QString table;
    QString key;
    QString name;
};

PlaceData placeData(Place place)
{
    switch (place) {
    case Place::Clients:
        return {&DM->tbClnt, QStringLiteral("Clnt"), QStringLiteral("ClntID"), QStringLiteral("Nm")};
    case Place::Types:
        return {&DM->tbTp, QStringLiteral("Tp"), QStringLiteral("TpID"), QStringLiteral("TpNm")};
    case Place::Manufacturers:
        return {&DM->tbBrnd, QStringLiteral("Brnd"), QStringLiteral("BrndID"), QStringLiteral("BrndNm")};
    case Place::Tools:
        break;
    }
    return {&DM->qrRntObj, QStringLiteral("RntObj"), QStringLiteral("RntObjID"), QStringLiteral("Mdl")};
}

// Types text key by key (any alphabet).
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The keys of the rows in the order shown.
QList<qint64> shownKeys(Dataset& ds, const QString& keyName)
{
    QList<qint64> keys;
    const Field* key = ds.fieldByName(keyName);
    for (int i = 0; i < ds.recordCount(); ++i)
        keys << ds.valueAt(i, *key).toLongLong();
    return keys;
}

} // namespace

Q_DECLARE_METATYPE(Place)

// After "+" and Escape, or after a delete, the clerk stands on the row the rules name: the row
// of before the new one, the next row (the previous one after the last), the refused row; the
// dataset and its grid both, and what the clerk types then goes into that row.
class TestCurrentRow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void init() { clearShownMessages(); }

    void rowAfterCancelAndDelete_data()
    {
        QTest::addColumn<Place>("place");
        // The fourth row by name hidden: by a filter of the book, by "Только свободные" on the
        // tools page.
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("standOn");  // the place by name of the row the clerk stands on
        QTest::addColumn<int>("expected"); // the place by name of the row current afterwards
        const std::pair<Place, const char*> places[] = {{Place::Clients, "clients"},
                                                        {Place::Types, "types"},
                                                        {Place::Manufacturers, "manufacturers"},
                                                        {Place::Tools, "tools grid"}};
        for (const auto& [place, placeName] : places) {
            for (const bool filtered : {false, true}) {
                const char* how = filtered ? "sorted and filtered" : "sorted";
                QTest::addRow("%s, %s: + and Escape", placeName, how)
                    << place << filtered << "cancel" << 2 << 2;
                QTest::addRow("%s, %s: delete in the middle", placeName, how)
                    << place << filtered << "delete" << 2 << (filtered ? 4 : 3);
                QTest::addRow("%s, %s: delete of the last row", placeName, how)
                    << place << filtered << "delete" << 5 << 4;
                QTest::addRow("%s, %s: refused delete", placeName, how)
                    << place << filtered << "refused" << 4 << 4;
            }
        }
    }

    void rowAfterCancelAndDelete()
    {
        QFETCH(Place, place);
        QFETCH(bool, filtered);
        QFETCH(QString, action);
        QFETCH(int, standOn);
        QFETCH(int, expected);
        Desk desk;
        if (!startProgram({QStringLiteral("--db"), desk.path}))
            QFAIL("start-up failed");
        const auto ended = qScopeGuard([] { endProgram(); });
        frmMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frmMain));
        const PlaceData p = placeData(place);
        Dataset& ds = *p.dataset;
        const QList<qint64> byName = shownKeys(ds, p.key);
        QCOMPARE(byName.size(), 6);
        QCOMPARE(byName.at(4), 1); // the row in use
        if (filtered && place == Place::Tools) {
            Ui::TfrmMain& ui = *frmMain->form();
            ui.pcMain->setCurrentWidget(ui.tsObjLst);
            frmMain->findChild<QToolButton*>(QStringLiteral("tbOnlyFreeObj"))->click();
        } else if (filtered) {
            ds.setFilter(QStringLiteral("%1 <> %2").arg(p.key).arg(byName.at(3)));
            ds.setFiltered(true);
        }
        QCOMPARE(ds.recordCount(), filtered ? 5 : 6);
        QCOMPARE(ds.locate(p.key, byName.at(3)), !filtered);
        const qint64 expectedKey = byName.at(expected);
        const QString expectedName = desk.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4")
                                                     .arg(p.name, p.table, p.key)
                                                     .arg(expectedKey))
                                         .toString();
        const QString typed = QStringLiteral("Новое имя");

        auto work = [&](DBGrid* grid, QAbstractButton* add, QAbstractButton* del) {
            QVERIFY(ds.locate(p.key, byName.at(standOn)));
            QCOMPARE(grid->currentIndex().row(), ds.currentIndex());
            if (action == QLatin1String("cancel")) {
                add->click();
                QCOMPARE(ds.state(), Dataset::State::Insert);
                QTest::keyClick(grid->cellEditor() ? grid->cellEditor() : grid, Qt::Key_Escape);
                QCOMPARE(ds.state(), Dataset::State::Browse);
            } else {
                setNextAnswer(Answer::Yes);
                del->click();
            }
            QCOMPARE(ds.fieldByName(p.key)->asInteger(), expectedKey);
            QCOMPARE(grid->currentIndex().row(), ds.currentIndex());
            const int nameColumn = grid->gridModel()->columnOfField(ds.fieldByName(p.name));
            QCOMPARE(grid->gridModel()->index(ds.currentIndex(), nameColumn).data().toString(), expectedName);

            // What the clerk types now goes into that row.
            grid->setSelectedColumn(nameColumn);
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_F2);
            auto* line = qobject_cast<QLineEdit*>(grid->cellEditor());
            QVERIFY(line);
            line->selectAll();
            typeText(line, typed);
            QTest::keyClick(line, Qt::Key_Return);
            TDM::PostIfEditing(&ds);
        };

        if (place == Place::Tools) {
            Ui::TfrmMain& ui = *frmMain->form();
            ui.pcMain->setCurrentWidget(ui.tsObjLst);
            work(ui.dbgObjLst, frmMain->findChild<QToolButton*>(QStringLiteral("tbAddObj")),
                 frmMain->findChild<QToolButton*>(QStringLiteral("tbDelObj")));
        } else {
            bool shown = false;
            QTimer::singleShot(0, frmHdBk, [&] {
                shown = frmHdBk->isVisible();
                Ui::TfrmHdBk& ui = *frmHdBk->form();
                work(ui.dbg, ui.btAdd, ui.btDel);
                frmHdBk->reject();
            });
            if (place == Place::Clients)
                frmMain->miClntClick();
            else if (place == Place::Types)
                frmMain->miTpClick();
            else
                frmMain->miBrndClick();
            QVERIFY(shown);
        }
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(desk.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4")
                                 .arg(p.name, p.table, p.key)
                                 .arg(expectedKey))
                     .toString(),
                 typed);
        QCOMPARE(
            desk.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = '%3'").arg(p.table, p.name, typed))
                .toInt(),
            1);
        const int rows = desk.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(p.table)).toInt();
        QCOMPARE(rows, action == QLatin1String("delete") ? 5 : 6);
        int warnings = 0;
        for (const ShownMessage& m : shownMessages())
            warnings += m.type == MessageType::Warning && m.text.startsWith(rstr::rs015()) ? 1 : 0;
        QCOMPARE(warnings, action == QLatin1String("refused") ? 1 : 0);
    }
};

QTEST_MAIN(TestCurrentRow)
#include "tst_currentrow.moc"
