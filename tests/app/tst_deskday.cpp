#include "app/Startup.h"
#include "app/TfrmMain.h"
#include "base/Dialogs.h"
#include "controls/DBDateTimeEdit.h"
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/DBGridModel.h"
#include "controls/pelmodblookupedit.h"
#include "data/TDM.h"
#include "dataset/DateTimeText.h"
#include "dataset/Money.h"
#include "tests/support/DeskFile.h"
#include "tests/support/RunningProgram.h"
#include "ui_TfrmMain.h"

#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace arenda;

namespace {

// The moment the desk's file is made for: its agreements are dated around it.
QDateTime base()
{
    return testsupport::deskMoment();
}

QString stamp(qint64 seconds)
{
    return testsupport::stampAt(seconds);
}

constexpr qint64 Day = 24 * 3600;

// The status line's debt: what the agreements owe, in whole roubles.
QString debt(qint64 roubles)
{
    return QStringLiteral(" · Долг клиентов: ") + Money::fromWhole(roubles).format() +
           QStringLiteral(" руб.");
}

// A desk: four generators. Tool 1 is out under agreement 101 (Иванов) for five days; tool 3 under
// agreement 102 (Петров), overdue since yesterday; tool 4 came back under agreement 103; tool 2
// is free. Agreement 104 is due back at the base moment, with no tool.
struct Desk : testsupport::DeskFile
{
    // The rows refer to each other by ids counted from 1 in order of insertion: in ArgObj, (2, 3,
    // ...) is agreement 102 with the DY4000. A repeated marker is the same moment, so %6 makes
    // agreement 103 come back exactly when it was due, and %4 is both the due date of 102 and the
    // issue date of 104.
    Desk()
        : DeskFile(QStringLiteral(R"(
INSERT INTO Clnt (Nm, Tel) VALUES ('Иванов И.И.', '555-12-34'), ('Петров П.П.', NULL);
INSERT INTO Tp (TpNm) VALUES ('Генератор');
INSERT INTO Brnd (BrndNm) VALUES ('Huter');
INSERT INTO RntObj (Tp, Brnd, Mdl, SN, RntPrc, Prc, Dpst) VALUES
  (1, 1, 'DY6500L', 'HT1', 15000000, 500000000, 50000000),
  (1, 1, 'DY3000', NULL, 9000000, 300000000, 30000000),
  (1, 1, 'DY4000', NULL, 10000000, 350000000, 30000000),
  (1, 1, 'DY5000', NULL, 12000000, 400000000, 40000000);
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, Dpst, FactRtnDt) VALUES
  (%1, '101', 1, %1, %2, 0, NULL),
  (%3, '102', 2, %3, %4, 0, NULL),
  (%5, '103', 1, %5, %6, 0, %6),
  (%4, '104', 2, %4, %7, 0, NULL);
INSERT INTO ArgObj (Agr, Obj, RntPrc, Prc, Pay) VALUES
  (1, 1, 15000000, 500000000, 0), (2, 3, 10000000, 350000000, 0), (3, 4, 12000000, 400000000, 0);
)")
                       .arg(stamp(-2 * Day), stamp(3 * Day), stamp(-5 * Day), stamp(-Day), stamp(-10 * Day),
                            stamp(-8 * Day), stamp(0)))
    {
        qputenv("ARENDA_DB_PASSWORD", testsupport::DeskPassword.toUtf8());
    }
};

// The running program on the desk's file; its marks are told for the base moment.
struct Running : testsupport::RunningProgram
{
    Desk& file;
    explicit Running(Desk& f) : RunningProgram(f), file(f) {}
    Ui::TfrmMain& ui() { return *frmMain->form(); }
    // The toolbar button of the command.
    QToolButton* button(const char* command)
    {
        return frmMain->findChild<QToolButton*>(QLatin1String(command));
    }
    bool active()
    {
        frmMain->activateWindow();
        return QTest::qWaitForWindowActive(frmMain);
    }
    // The shown row of the agreement with this number in the list.
    int agreementRow(const QString& number)
    {
        Dataset& ds = DM->qrRntAgrLst;
        for (int i = 0; i < ds.recordCount(); ++i)
            if (ds.displayTextAt(i, *ds.fieldByName(QStringLiteral("N"))) == number)
                return i;
        return -1;
    }
    QStringList column(DBGrid* grid, const QString& field)
    {
        DBGridModel* model = grid->gridModel();
        int c = 0;
        while (c < grid->columnCount() && grid->column(c).fieldName != field)
            ++c;
        QStringList texts;
        for (int r = 0; r < model->rowCount(); ++r)
            texts << model->index(r, c).data().toString();
        return texts;
    }
    // Picks the tool with this model for the new agreement and presses "Добавить в договор".
    void addTool(const QString& model)
    {
        frmMain->tbAddRntAgrClick();
        ui().lcbAgrClnt->setKeyValue(1);
        frmMain->tbAddAgrObjClick();
        QVERIFY(DM->qrRntObj.locate(QStringLiteral("Mdl"), model));
        ui().btAddObjToAgr->click();
    }
};

// The -1 tells a closed dataset from an open one without positions, so a comparison with 0 also
// proves that it is open.
int positions()
{
    return DM->qrAgrObj.isActive() ? DM->qrAgrObj.recordCount() : -1;
}

QString dayOf(qint64 seconds)
{
    return base().addSecs(seconds).toString(QStringLiteral("dd.MM.yyyy"));
}

QString minuteOf(qint64 seconds)
{
    return base().addSecs(seconds).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

} // namespace

class TestDeskDay : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        // Fixed here so that the texts of dates and numbers do not follow the locale of the
        // machine.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // The window's sizes go to a configuration file of the test's own.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }
    // Qt Test calls this before each test function and each data row. A layout saved by an earlier
    // run thus cannot reach a later one, and rememberedLayout() finds the default sizes first.
    void init() { QFile::remove(m_config.filePath(QStringLiteral("arenda/arenda.conf"))); }

    // A tool held by another open agreement is added only when the user says so.
    void toolAlreadyOut_data()
    {
        // An empty question means that no message may appear; the answer in such a row is not
        // used. "added" is the number of positions expected afterwards.
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("added");
        QTest::addColumn<QString>("sql"); // run on the desk's file first

        const QString out =
            QStringLiteral("Инструмент «Генератор Huter DY6500L (SN: HT1)» выдан по договору № 101 "
                           "(Иванов И.И.) до %1. Добавить в этот договор?")
                .arg(base().addSecs(3 * Day).toString(QStringLiteral("dd.MM.yyyy HH:mm")));
        // An overdue tool counts as still out: the planned return was yesterday, yet the question
        // is asked with that past date.
        const QString overdue = QStringLiteral("Инструмент «Генератор Huter DY4000» выдан по договору № 102 "
                                               "(Петров П.П.) до %1. Добавить в этот договор?")
                                    .arg(base().addSecs(-Day).toString(QStringLiteral("dd.MM.yyyy HH:mm")));
        QTest::newRow("out, no") << "DY6500L" << out << int(Answer::No) << 0 << QString();
        QTest::newRow("out, yes") << "DY6500L" << out << int(Answer::Yes) << 1 << QString();
        QTest::newRow("overdue, no") << "DY4000" << overdue << int(Answer::No) << 0 << QString();
        QTest::newRow("free") << "DY3000" << QString() << int(Answer::No) << 1 << QString();
        QTest::newRow("returned") << "DY5000" << QString() << int(Answer::No) << 1 << QString();
        // Derived from the first text, so the two differ only in how the agreement is named.
        QString unnumbered = out;
        unnumbered.replace(QStringLiteral("договору № 101"), QStringLiteral("договору без номера"));
        QTest::newRow("out under an agreement without number")
            << "DY6500L" << unnumbered << int(Answer::No) << 0
            << "UPDATE RntAgr SET N = NULL WHERE N = '101'";
        // Agreement 101 was planned to run three more days but came back 60 seconds before the
        // base moment. The actual return decides, so the tool is free.
        QTest::newRow("came back today")
            << "DY6500L" << QString() << int(Answer::No) << 1
            << QStringLiteral("UPDATE RntAgr SET FactRtnDt = %1 WHERE N = '101'").arg(stamp(-60));
    }
    void toolAlreadyOut()
    {
        QFETCH(QString, model);
        QFETCH(QString, question);
        QFETCH(int, answer);
        QFETCH(int, added);
        QFETCH(QString, sql);

        Desk f;
        // Changed before the program starts, so that it reads the altered data from the outset.
        if (!sql.isEmpty())
            f.exec(sql);
        Running r(f);
        // An answer is queued only when a question is due, so none is left over for some other
        // message.
        if (!question.isEmpty())
            setNextAnswer(Answer(answer));
        r.addTool(model);
        const QList<ShownMessage> shown = shownMessages();
        if (question.isEmpty()) {
            QVERIFY(shown.isEmpty());
        } else {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown.first().text, question);
            // With No as the default, pressing Enter without reading does not add the tool.
            QCOMPARE(shown.first().buttons, MessageButtons::YesNoDefaultNo);
        }
        QCOMPARE(positions(), added);
        // Нет leaves the user picking on the tools page; a tool added goes back to the agreement.
        QCOMPARE(r.ui().pcMain->currentWidget(), added ? r.ui().tsAgr : r.ui().tsObjLst);
        // Both datasets stand on the records in question: the new position must refer to the tool
        // that was picked.
        if (added)
            QCOMPARE(DM->qrAgrObj.fieldByName(QStringLiteral("Obj"))->value(),
                     DM->qrRntObj.fieldByName(QStringLiteral("RntObjID"))->value());
    }

    // The agreement's own period decides: a tool out until after tomorrow is free from then.
    void toolFreeForALaterPeriod()
    {
        Desk f;
        Running r(f);
        frmMain->tbAddRntAgrClick();
        Dataset& agr = DM->qrRntAgrLst;
        agr.fieldByName(QStringLiteral("Clnt"))->setValue(2);
        agr.fieldByName(QStringLiteral("IssDt"))->setValue(base().addSecs(3 * Day));
        agr.fieldByName(QStringLiteral("RtnDt"))->setValue(base().addSecs(5 * Day));
        frmMain->tbAddAgrObjClick();
        QVERIFY(DM->qrRntObj.locate(QStringLiteral("Mdl"), QStringLiteral("DY6500L")));
        r.ui().btAddObjToAgr->click();
        QVERIFY(shownMessages().isEmpty());
        QCOMPARE(positions(), 1);
    }

    void toolsPageShowsStatesAndFilters()
    {
        Desk f;
        Running r(f);
        r.ui().pcMain->setCurrentWidget(r.ui().tsObjLst);
        DBGrid* grid = r.ui().dbgObjLst;
        QCOMPARE(grid->column(grid->columnCount() - 1).title, QStringLiteral("Состояние"));
        QCOMPARE(grid->column(grid->columnCount() - 2).fieldName, QStringLiteral("Prc"));
        QCOMPARE(r.column(grid, QStringLiteral("Mdl")),
                 QStringList({"DY3000", "DY4000", "DY5000", "DY6500L"}));
        QCOMPARE(r.column(grid, QStringLiteral("clcState")),
                 QStringList({"свободен", QStringLiteral("просрочен с ") + minuteOf(-Day), "свободен",
                              QStringLiteral("выдан до ") + minuteOf(3 * Day)}));
        QVERIFY(!grid->gridModel()
                     ->flags(grid->gridModel()->index(0, grid->columnCount() - 1))
                     .testFlag(Qt::ItemIsEditable));

        // Only the free tools; the current one stays current while it is shown.
        Dataset& tools = DM->qrRntObj;
        QVERIFY(tools.locate(QStringLiteral("Mdl"), QStringLiteral("DY5000")));
        r.button("tbOnlyFreeObj")->click();
        QVERIFY(r.button("tbOnlyFreeObj")->isChecked());
        QCOMPARE(r.column(grid, QStringLiteral("Mdl")), QStringList({"DY3000", "DY5000"}));
        QCOMPARE(tools.fieldByName(QStringLiteral("Mdl"))->asString(), QStringLiteral("DY5000"));
        QCOMPARE(grid->currentIndex().row(), 1);
        r.button("tbOnlyFreeObj")->click();
        QCOMPARE(r.column(grid, QStringLiteral("Mdl")).size(), 4);
        QCOMPARE(tools.fieldByName(QStringLiteral("Mdl"))->asString(), QStringLiteral("DY5000"));

        // A tool rented meanwhile leaves the free ones when the page is shown again.
        r.button("tbOnlyFreeObj")->click();
        r.addTool(QStringLiteral("DY3000"));
        QVERIFY(shownMessages().isEmpty());
        QCOMPARE(positions(), 1);
        frmMain->btAgrOKClick();
        r.ui().pcMain->setCurrentWidget(r.ui().tsObjLst);
        QCOMPARE(r.column(grid, QStringLiteral("Mdl")), QStringList({"DY5000"}));
        QCOMPARE(r.column(grid, QStringLiteral("clcState")), QStringList({"свободен"}));
    }

    // "Только свободные" follows the tools going into an agreement and out of it, whichever page
    // is shown.
    void freeToolsFollowTheAgreements()
    {
        Desk f;
        Running r(f);
        r.ui().pcMain->setCurrentWidget(r.ui().tsObjLst);
        r.button("tbOnlyFreeObj")->click();
        DBGrid* grid = r.ui().dbgObjLst;
        QCOMPARE(r.column(grid, QStringLiteral("Mdl")), QStringList({"DY3000", "DY5000"}));
        r.addTool(QStringLiteral("DY3000"));
        QCOMPARE(positions(), 1);
        // Picking the next tool saves the position on the way: the tool is no longer free.
        frmMain->tbAddAgrObjClick();
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsObjLst);
        QTRY_COMPARE(r.column(grid, QStringLiteral("Mdl")), QStringList({"DY5000"}));
        // The agreement still names it.
        QCOMPARE(DM->qrAgrObj.fieldByName(QStringLiteral("clcObjInf"))->asString(),
                 QStringLiteral("Генератор Huter DY3000"));
        // Taken out of the agreement, it is free again.
        frmMain->btCancelAddObjToAgrClick();
        setNextAnswer(Answer::Yes);
        frmMain->tbDelAgrObjClick();
        QCOMPARE(positions(), 0);
        QTRY_COMPARE(r.column(grid, QStringLiteral("Mdl")), QStringList({"DY3000", "DY5000"}));
        QCOMPARE(shownMessages().size(), 1); // the question
    }

    // Late agreements stand out: overdue in dark red, due today in bold; returned and merely
    // out ones as usual.
    void listMarks_data()
    {
        // An invalid QColor stands for a row without a colour of its own; only rows with a valid
        // one go on to the check of the painted text.
        QTest::addColumn<QString>("number");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("bold");
        QTest::newRow("out") << "101" << QColor() << false;
        QTest::newRow("overdue") << "102" << QColor(0x8b, 0x00, 0x00) << false;
        QTest::newRow("returned") << "103" << QColor() << false;
        QTest::newRow("due today") << "104" << QColor() << true;
    }
    void listMarks()
    {
        QFETCH(QString, number);
        QFETCH(QColor, color);
        QFETCH(bool, bold);

        Desk f;
        Running r(f);
        DBGrid* list = r.ui().dbgRntAgrLst;
        QVERIFY(list->onRowStyle);
        // The style is asked for directly first, so that a wrong rule and a wrong painting fail at
        // different checks.
        const DBGrid::RowStyle style = list->onRowStyle(r.agreementRow(number));
        QCOMPARE(style.foreground, color);
        QCOMPARE(style.bold, bold);
        // Drawn so: the cell's text takes the colour.
        if (color.isValid()) {
            list->setFocus();
            // Makes another row current, because a selected row may be painted in the selection's
            // colours instead of its own.
            QVERIFY(DM->qrRntAgrLst.locate(QStringLiteral("N"), QStringLiteral("101")));
            QCoreApplication::processEvents();
            // The viewport is grabbed, not the whole grid, because visualRect() gives viewport
            // coordinates.
            const QImage image = list->viewport()->grab().toImage();
            const QRect cell = list->visualRect(list->gridModel()->index(r.agreementRow(number), 2));
            bool found = false;
            // Smoothed letters consist largely of blended pixels, so a single pixel in the exact
            // colour is enough.
            for (int x = cell.left(); x < cell.right() && !found; ++x)
                for (int y = cell.top(); y < cell.bottom() && !found; ++y)
                    found = image.pixelColor(x, y) == color;
            QVERIFY(found);
        }
    }

    void statusLine()
    {
        Desk f;
        Running r(f);
        QLabel* status = r.ui().lbRntAgrLstStatus;
        // Owed: two days of 101 (3 000), four days and a late one of 102 (5 000) and the two days
        // 103 was out (2 400).
        QCOMPARE(status->text(),
                 QStringLiteral("Выдано: 3 · Просрочено: 1 · Сегодня к возврату: 1") + debt(10400));
        // A day later agreement 104 is overdue too, and 101 and 102 owe a day more.
        frmMain->setMoment(base().addSecs(Day));
        QCOMPARE(status->text(),
                 QStringLiteral("Выдано: 3 · Просрочено: 2 · Сегодня к возврату: 0") + debt(12900));
        frmMain->setMoment(base());
        // Saved: agreement 102 came back.
        Dataset& agr = DM->qrRntAgrLst;
        QVERIFY(agr.locate(QStringLiteral("N"), QStringLiteral("102")));
        agr.edit();
        agr.fieldByName(QStringLiteral("FactRtnDt"))->setValue(base());
        agr.post();
        QTRY_COMPARE(status->text(),
                     QStringLiteral("Выдано: 2 · Просрочено: 0 · Сегодня к возврату: 1") + debt(10400));
        // Deleted: agreement 104.
        QVERIFY(agr.locate(QStringLiteral("N"), QStringLiteral("104")));
        setNextAnswer(Answer::Yes);
        frmMain->tbDelRntAgrClick();
        QTRY_COMPARE(status->text(),
                     QStringLiteral("Выдано: 1 · Просрочено: 0 · Сегодня к возврату: 0") + debt(10400));
    }

    void onlyNotReturned()
    {
        Desk f;
        Running r(f);
        DBGrid* list = r.ui().dbgRntAgrLst;
        QVERIFY(DM->qrRntAgrLst.locate(QStringLiteral("N"), QStringLiteral("102")));
        r.button("tbOnlyOpenAgr")->click();
        QStringList numbers = r.column(list, QStringLiteral("N"));
        numbers.sort();
        QCOMPARE(numbers, QStringList({"101", "102", "104"}));
        QCOMPARE(DM->qrRntAgrLst.fieldByName(QStringLiteral("N"))->asString(), QStringLiteral("102"));
        // The status line counts the same with the filter on.
        QCOMPARE(r.ui().lbRntAgrLstStatus->text(),
                 QStringLiteral("Выдано: 3 · Просрочено: 1 · Сегодня к возврату: 1") + debt(10400));
        r.button("tbOnlyOpenAgr")->click();
        QCOMPARE(r.column(list, QStringLiteral("N")).size(), 4);
    }

    // The counter's checks on the agreement page: a negative deposit and a return before the
    // hand-out are refused on OK with one message; the page stays, in edit.
    void checksAtTheCounter_data()
    {
        // "edit" is the object name of the control to type into, and "message" is the full text
        // expected after OK.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("deposit") << "edAgrDpst"
                                 << "-100"
                                 << "Сумма в поле «Залог» не может быть меньше нуля.";
        // Agreement 101 was handed out two days before the base moment, so a return three days
        // before it is one day too early.
        QTest::newRow("planned return")
            << "deAgrRtn" << base().addSecs(-3 * Day).toString(QStringLiteral("dd.MM.yyyy HH:mm"))
            << "Дата в поле «Возврат по договору» не может быть раньше даты в поле «Выдано».";
        QTest::newRow("actual return")
            << "deAgrRtnFact" << base().addSecs(-3 * Day).toString(QStringLiteral("dd.MM.yyyy HH:mm"))
            << "Дата в поле «Возврат по факту» не может быть раньше даты в поле «Выдано».";
    }
    void checksAtTheCounter()
    {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QString, message);

        Desk f;
        Running r(f);
        QVERIFY(DM->qrRntAgrLst.locate(QStringLiteral("N"), QStringLiteral("101")));
        frmMain->dbgRntAgrLstDblClick();
        // Date fields are looked up as DBEdit like the deposit, so the date controls have to
        // derive from that class.
        auto* control = frmMain->findChild<DBEdit*>(edit);
        QVERIFY(control);
        control->setFocus();
        // Selected first so that the typed text replaces the old value instead of being added to
        // it.
        control->selectAll();
        QTest::keyClicks(control, text);
        r.ui().btAgrOK->click();
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(shownMessages().first().type, MessageType::Error);
        QCOMPARE(shownMessages().first().text, message);
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgr);
        QCOMPARE(DM->qrRntAgrLst.state(), Dataset::State::Edit);
        // Read from the file itself: the refused edit must not have reached it.
        QCOMPARE(f.scalar(QStringLiteral("SELECT Dpst FROM RntAgr WHERE N = '101'")).toInt(), 0);
        // Cancel drops it.
        r.ui().btAgrCancel->click();
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgrLst);
        // Still the one message from OK, so cancelling drops the bad value without checking it
        // again.
        QCOMPARE(shownMessages().size(), 1);
    }

    void negativeMoneyInTheGrids()
    {
        Desk f;
        Running r(f);
        r.ui().pcMain->setCurrentWidget(r.ui().tsObjLst);
        Dataset& tools = DM->qrRntObj;
        QVERIFY(tools.locate(QStringLiteral("Mdl"), QStringLiteral("DY3000")));
        DBGrid* grid = r.ui().dbgObjLst;
        // The column is searched for by field name, so the test does not depend on the order of
        // the columns.
        int rate = 0;
        while (grid->column(rate).fieldName != QLatin1String("RntPrc"))
            ++rate;
        // The grid accepts the value into the edited record; the amount is checked only when the
        // record is saved.
        QVERIFY(grid->gridModel()->setData(grid->gridModel()->index(tools.currentIndex(), rate),
                                           QStringLiteral("-1")));
        // Moving to another row saves it: refused, the row stays where it was, in edit.
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(shownMessages().first().text,
                 QStringLiteral("Сумма в поле «Тариф (руб./сут.)» не может быть меньше нуля."));
        QCOMPARE(tools.state(), Dataset::State::Edit);
        QCOMPARE(tools.fieldByName(QStringLiteral("Mdl"))->asString(), QStringLiteral("DY3000"));
        // The file keeps the old rate, so nothing was written before the check failed.
        QCOMPARE(f.scalar(QStringLiteral("SELECT RntPrc FROM RntObj WHERE Mdl = 'DY3000'")).toLongLong(),
                 9000000);
        // Leaving the page saves it: refused, the page stays.
        r.ui().pcMain->setCurrentWidget(r.ui().tsAgrLst);
        // The second attempt to save is refused anew, with a second message of the same text.
        QCOMPARE(shownMessages().size(), 2);
        QCOMPARE(shownMessages().last().text, shownMessages().first().text);
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsObjLst);
        QCOMPARE(tools.state(), Dataset::State::Edit);
        // Mended, it is saved on leaving.
        QVERIFY(grid->gridModel()->setData(grid->gridModel()->index(tools.currentIndex(), rate),
                                           QStringLiteral("0")));
        // Zero is allowed, as only amounts below it are refused. The message count stays at two,
        // so this save passes silently.
        r.ui().pcMain->setCurrentWidget(r.ui().tsAgrLst);
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgrLst);
        QCOMPARE(f.scalar(QStringLiteral("SELECT RntPrc FROM RntObj WHERE Mdl = 'DY3000'")).toLongLong(), 0);
        QCOMPARE(shownMessages().size(), 2);
    }

    // A number another agreement has: Нет keeps the page open in edit, Да saves it.
    void duplicateNumberOnOk_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("no") << int(Answer::No);
        QTest::newRow("yes") << int(Answer::Yes);
    }
    void duplicateNumberOnOk()
    {
        QFETCH(int, answer);
        Desk f;
        Running r(f);
        QVERIFY(DM->qrRntAgrLst.locate(QStringLiteral("N"), QStringLiteral("101")));
        // Opens agreement 101; its number is then overwritten with that of agreement 102.
        frmMain->dbgRntAgrLstDblClick();
        r.ui().edAgrN->setFocus();
        r.ui().edAgrN->selectAll();
        QTest::keyClicks(r.ui().edAgrN, QStringLiteral("102"));
        setNextAnswer(Answer(answer));
        r.ui().btAgrOK->click();
        QCOMPARE(shownMessages().size(), 1);
        // The date in the question is that of the agreement already holding the number: 102 is
        // dated five days before the base moment.
        QCOMPARE(shownMessages().first().text,
                 QStringLiteral("Договор № 102 уже есть (от %1). Сохранить с тем же номером?")
                     .arg(dayOf(-5 * Day)));
        const bool yes = answer == int(Answer::Yes);
        QCOMPARE(r.ui().pcMain->currentWidget(), yes ? r.ui().tsAgrLst : r.ui().tsAgr);
        QCOMPARE(DM->qrRntAgrLst.state(), yes ? Dataset::State::Browse : Dataset::State::Edit);
        // Counted in the file: after Yes two agreements share the number 102, after No only the
        // original one has it.
        QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM RntAgr WHERE N = '102'")).toInt(),
                 yes ? 2 : 1);
    }

    void keyboard()
    {
        Desk f;
        Running r(f);
        QVERIFY(r.active());
        DBGrid* list = r.ui().dbgRntAgrLst;
        // Enter on the list opens the agreement.
        list->setFocus();
        QVERIFY(DM->qrRntAgrLst.locate(QStringLiteral("N"), QStringLiteral("103")));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgr);
        QCOMPARE(r.ui().edAgrN->text(), QStringLiteral("103"));

        // Ctrl+Tab and Ctrl+Shift+Tab leave the positions grid.
        DBGrid* positions = r.ui().dbgAgrObj;
        positions->setFocus();
        QVERIFY(positions->hasFocus());
        QTest::keyClick(positions, Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(QApplication::focusWidget() != positions);
        QVERIFY(!positions->isAncestorOf(QApplication::focusWidget()));
        positions->setFocus();
        QTest::keyClick(positions, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(QApplication::focusWidget() != positions);
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgr);

        // Ctrl+N: a new agreement.
        r.ui().btAgrOK->click();
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgrLst);
        const int before = DM->qrRntAgrLst.recordCount();
        // From any page, here the tools.
        r.ui().pcMain->setCurrentWidget(r.ui().tsObjLst);
        r.ui().dbgObjLst->setFocus();
        QTest::keyClick(r.ui().dbgObjLst, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgr);
        QCOMPARE(DM->qrRntAgrLst.state(), Dataset::State::Insert);
        QCOMPARE(QApplication::focusWidget(), r.ui().deAgrDt); // the agreement's first field
        r.ui().btAgrCancel->click();
        QCOMPARE(DM->qrRntAgrLst.recordCount(), before);

        // F5: what another program saved appears.
        f.exec(QStringLiteral("INSERT INTO RntAgr (Dt, N) VALUES ('2020-01-01 10:00:00', '500')"));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F5);
        QCOMPARE(DM->qrRntAgrLst.recordCount(), before + 1);
        QVERIFY(r.agreementRow(QStringLiteral("500")) >= 0);
        // The toolbar's "Обновить" does the same.
        f.exec(QStringLiteral("INSERT INTO RntAgr (Dt, N) VALUES ('2020-01-02 10:00:00', '501')"));
        QCOMPARE(r.button("btRefresh")->toolTip(), QStringLiteral("Обновить (F5)"));
        r.button("btRefresh")->click();
        QCOMPARE(DM->qrRntAgrLst.recordCount(), before + 2);
        QVERIFY(r.agreementRow(QStringLiteral("501")) >= 0);
    }

    void toolbarHints()
    {
        Desk f;
        Running r(f);
        for (QToolBar* bar : frmMain->findChildren<QToolBar*>())
            for (QToolButton* button : bar->findChildren<QToolButton*>()) {
                if (!button->isVisibleTo(frmMain) || button->objectName().isEmpty())
                    continue;
                QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
            }
        QCOMPARE(r.button("tbAddRntAgr")->toolTip(), QStringLiteral("Добавить договор..."));
        QCOMPARE(r.button("tbOnlyFreeObj")->toolTip(), QStringLiteral("Только свободные"));
    }

    // The widths and the window's size are remembered between runs; the first run has the
    // sizes of the window's description.
    void rememberedLayout()
    {
        Desk f;
        const QString configFile = m_config.filePath(QStringLiteral("arenda/arenda.conf"));
        {
            // The scope matters: QSettings writes its changes out when destroyed, so the file is
            // complete before the program starts.
            QSettings config(configFile, QSettings::IniFormat);
            config.setValue(QStringLiteral("DBPath"), f.path);
        }
        QSize size;
        {
            Running r(f);
            // These are the default widths, because init() removed the layout of any earlier test.
            QCOMPARE(r.ui().dbgRntAgrLst->horizontalHeader()->sectionSize(2), 350);
            QCOMPARE(r.ui().dbgObjLst->horizontalHeader()->sectionSize(0), 150);
            r.ui().dbgRntAgrLst->horizontalHeader()->resizeSection(2, 231);
            r.ui().dbgObjLst->horizontalHeader()->resizeSection(0, 97);
            r.ui().dbgAgrObj->horizontalHeader()->resizeSection(0, 420);
            frmMain->resize(frmMain->width() + 40, frmMain->height() + 30);
            // Read back after resizing, since the window or the platform may not grant exactly the
            // size asked for.
            size = frmMain->size();
            // Closed as a user would do it, while the program is still running, so that the new
            // layout counts as the one to remember.
            QVERIFY(frmMain->close());
        }
        {
            Running r(f);
            QCOMPARE(r.ui().dbgRntAgrLst->horizontalHeader()->sectionSize(2), 231);
            QCOMPARE(r.ui().dbgObjLst->horizontalHeader()->sectionSize(0), 97);
            QCOMPARE(r.ui().dbgAgrObj->horizontalHeader()->sectionSize(0), 420);
            // The grid's own column record must carry the restored width too, not just the header.
            QCOMPARE(r.ui().dbgRntAgrLst->column(2).width, 231);
            QCOMPARE(frmMain->size(), size);
            // Still after the agreement page was bound and left.
            frmMain->dbgRntAgrLstDblClick();
            frmMain->btAgrOKClick();
            // Opening an agreement works on this same grid and must not put its column back to the
            // default width.
            QCOMPARE(r.ui().dbgAgrObj->horizontalHeader()->sectionSize(0), 420);
        }
        // The configuration's DBPath stays as it was, beside the window's group.
        QSettings config(configFile, QSettings::IniFormat);
        QCOMPARE(config.value(QStringLiteral("DBPath")).toString(), f.path);
        QVERIFY(config.contains(QStringLiteral("MainWindow/geometry")));
        // A width is stored under the names of grid and field. The 231 given to column 2 above is
        // therefore found under luClnt.
        QCOMPARE(config.value(QStringLiteral("MainWindow/dbgRntAgrLst/luClnt")).toInt(), 231);
    }

    // At the first run's size the dates of the list, bold ones too, and the tools' states are
    // whole, and every column of the tools is in sight.
    void textsAreWholeAtTheFirstSize()
    {
        Desk f;
        Running r(f);
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
        auto fits = [](DBGrid* grid, int row, const QString& field, bool bold) {
            int c = 0;
            while (grid->column(c).fieldName != field)
                ++c;
            QFont font = grid->font();
            font.setBold(bold);
            const QString text = grid->gridModel()->index(row, c).data().toString();
            const int width = grid->horizontalHeader()->sectionSize(c);
            const bool whole = QFontMetrics(font).horizontalAdvance(text) + 6 <= width;
            if (!whole)
                qWarning("%s: «%s» (%d px) in %d px", qPrintable(field), qPrintable(text),
                         QFontMetrics(font).horizontalAdvance(text), width);
            return whole;
        };
        DBGrid* list = r.ui().dbgRntAgrLst;
        const int dueToday = r.agreementRow(QStringLiteral("104"));
        QVERIFY(list->onRowStyle(dueToday).bold);
        for (const char* field : {"Dt", "IssDt", "RtnDt"})
            QVERIFY2(fits(list, dueToday, QLatin1String(field), true), field);

        r.ui().pcMain->setCurrentWidget(r.ui().tsObjLst);
        DBGrid* tools = r.ui().dbgObjLst;
        QCoreApplication::processEvents();
        for (int row = 0; row < tools->gridModel()->rowCount(); ++row)
            QVERIFY(fits(tools, row, QStringLiteral("clcState"), false));
        // As far as the screen allows.
        const int last = tools->columnCount() - 1;
        const int end = tools->horizontalHeader()->sectionViewportPosition(last) +
                        tools->horizontalHeader()->sectionSize(last);
        const int screenWidth = frmMain->screen()->availableGeometry().width();
        QVERIFY2(end <= tools->viewport()->width() || frmMain->width() >= screenWidth,
                 qPrintable(QStringLiteral("%1 > %2, window %3 of %4")
                                .arg(end)
                                .arg(tools->viewport()->width())
                                .arg(frmMain->width())
                                .arg(screenWidth)));
    }

    // At the smallest size every control of the agreement's header is whole.
    void smallestWindow()
    {
        Desk f;
        Running r(f);
        QVERIFY(frmMain->minimumWidth() > 0);
        frmMain->resize(frmMain->minimumSize());
        frmMain->dbgRntAgrLstDblClick();
        // Lets the pending layout work finish; the geometry read below would otherwise be that of
        // the former size.
        QCoreApplication::processEvents();
        QWidget* top = r.ui().pnlAgrTop;
        const QRect area = top->rect();
        for (QWidget* w : top->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->parentWidget() == nullptr)
                continue;
            if (w->parentWidget() != top && w->parentWidget()->parentWidget() != top)
                continue; // parts of the controls themselves
            // A widget's own geometry is relative to its parent, so the grandchildren have to be
            // mapped to the panel before the comparison.
            const QRect rect(w->mapTo(top, QPoint(0, 0)), w->size());
            QVERIFY2(area.contains(rect), qPrintable(w->objectName()));
            QVERIFY2(w->width() >= w->minimumSizeHint().width() || w->width() >= w->minimumWidth(),
                     qPrintable(w->objectName()));
            // A label narrower than its size hint would cut off its text.
            if (auto* label = qobject_cast<QLabel*>(w))
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
        // Each date field must have 40 pixels beyond the width of the text it currently shows.
        for (DBDateTimeEdit* date : top->findChildren<DBDateTimeEdit*>())
            QVERIFY2(date->width() >= date->fontMetrics().horizontalAdvance(date->text()) + 40,
                     qPrintable(date->objectName()));
        QVERIFY(r.ui().btAgrOK->isVisible());
        // The right edge of the button, in window coordinates, must not lie beyond the window.
        QVERIFY(r.ui().btAgrOK->mapTo(frmMain, QPoint(r.ui().btAgrOK->width(), 0)).x() <= frmMain->width());
    }
};

// Supplies main() with an application object. The .moc file has to be included below because a
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestDeskDay)
#include "tst_deskday.moc"
