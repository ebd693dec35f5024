#pragma once

#include "controls/EditForDBLookup.h"
#include "controls/PopUpForm.h"
#include "controls/PopUpGrid.h"
#include "controls/pelmodblookupedit.h"
#include "dataset/DataLink.h"
#include "dataset/DataSource.h"
#include "dataset/Dataset.h"
#include "dataset/Field.h"
#include "tests/support/TestDatabase.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

// An encrypted database with a list of twenty fruits (and one row without a name) to pick from
// and four agreements that refer to it: a fruit, none, a key that is not in the list, the first
// fruit.
struct LookupDb : testsupport::TestDatabase
{
    LookupDb()
        : TestDatabase(QStringLiteral("lookup.db"), QStringLiteral("пароль-lookup"), QStringLiteral(R"(
CREATE TABLE Lst (ItemID INTEGER PRIMARY KEY AUTOINCREMENT, Nm VARCHAR(255), Tel VARCHAR(255));
INSERT INTO Lst (Nm, Tel) VALUES
  ('Абрикос', '101'), ('Ананас', '102'), ('Апельсин', '103'), ('Банан', '104'), ('Виноград', '105'),
  ('Вишня', '106'), ('Груша', '107'), ('Дыня', '108'), ('Ежевика', '109'), ('Инжир', '110'),
  ('Киви', '111'), ('Лимон', '112'), ('Малина', '113'), ('Манго', '114'), ('Нектарин', '115'),
  ('Персик', '116'), ('Слива', '117'), ('Смородина', '118'), ('Хурма', '119'), ('Черешня', '120'),
  (NULL, '121');
CREATE TABLE Agr (AgrID INTEGER PRIMARY KEY AUTOINCREMENT, Lst INTEGER, Note VARCHAR(255));
INSERT INTO Agr (Lst, Note) VALUES (4, 'банан'), (NULL, 'пусто'), (99, 'нет в списке'), (1, 'абрикос');
)"))
    {}
};

// A window with a lookup edit on the agreements' Lst, showing the fruits' names, and a line
// edit to move the focus to.
struct LookupForm
{
    LookupDb d;
    arenda::Dataset lst{QStringLiteral("qrLst"), &d.db};
    arenda::DataSource dsLst{QStringLiteral("dsLst"), &lst};
    arenda::Dataset agr{QStringLiteral("qrAgr"), &d.db};
    arenda::DataSource dsAgr{QStringLiteral("dsAgr"), &agr};
    QWidget window;
    arenda::TpelmoDBLookupEdit* lcb = new arenda::TpelmoDBLookupEdit(&window);
    QLineEdit* other = new QLineEdit(&window);

    LookupForm()
    {
        lst.setSql(QStringLiteral("SELECT * FROM Lst ORDER BY ItemID;"));
        agr.setSql(QStringLiteral("SELECT * FROM Agr ORDER BY AgrID;"));
        lst.open();
        agr.open();
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(lcb);
        layout->addWidget(other);
        layout->addStretch();
        window.resize(400, 200);
        lcb->setDataField(QStringLiteral("Lst"));
        lcb->setLookupField(QStringLiteral("ItemID"));
        lcb->setLookupDisplay(QStringLiteral("Nm"));
        lcb->setLookupSource(&dsLst);
        lcb->setDataSource(&dsAgr);
    }
    ~LookupForm()
    {
        // The control leaves the data sources before they go.
        delete lcb;
    }

    bool ready()
    {
        window.show();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        lcb->textBox()->setFocus();
        return lcb->textBox()->hasFocus();
    }
    arenda::TEditForDBLookup* box() const { return lcb->textBox(); }
    arenda::TPopUpForm* popup() const { return lcb->popup(); }
    QString listName() { return lst.fieldByName(QStringLiteral("Nm"))->asString(); }
    QVariant key() { return agr.fieldByName(QStringLiteral("Lst"))->value(); }
    void toAgreement(int recNo) { agr.setRecNo(recNo); }
};

// Counts what a dataset tells its controls about its rows and its cursor.
struct ChangeCounter : arenda::DataLink
{
    int changes = 0;
    void dataSetChanged() override { ++changes; }
    void dataSetScrolled(int) override { ++changes; }
};

// Types the text key by key (QTest::keyClicks takes Latin-1 only).
inline void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Waits until the delayed search has run, through the event loop.
#define WAIT_FOR_SEARCH(lcb) QTRY_VERIFY_WITH_TIMEOUT(!(lcb)->searchDelay()->isActive(), 3000)
