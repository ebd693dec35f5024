#pragma once

#include "tests/support/TestDatabase.h"

#include <QtTest>

// A small encrypted database in a temporary folder: a parent table, a child that refers to it
// (refusing the delete of a parent in use), and a grandchild that goes with its child.
struct TestDb : testsupport::TestDatabase
{
    static constexpr const char* Password = "секрет-123";

    TestDb()
        : TestDatabase(QStringLiteral("test.db"), QString::fromUtf8(Password), QStringLiteral(R"(
CREATE TABLE Tp (TpID INTEGER PRIMARY KEY AUTOINCREMENT, TpNm VARCHAR(255));
CREATE TABLE Item (ItemID INTEGER PRIMARY KEY AUTOINCREMENT,
  Tp INTEGER REFERENCES Tp(TpID), Nm VARCHAR(255) CHECK (length(Nm) <= 255), Prc MONEY, Dt DATETIME,
  Icon BLOB);
CREATE TABLE Part (PartID INTEGER PRIMARY KEY AUTOINCREMENT,
  Item INTEGER REFERENCES Item(ItemID) ON DELETE CASCADE, Note VARCHAR(255));
INSERT INTO Tp (TpNm) VALUES ('Перфоратор'), ('болгарка'), ('Дрель');
PRAGMA foreign_keys = OFF; -- one item refers to a type that is not there
INSERT INTO Item (Tp, Nm, Prc, Dt) VALUES
  (1, 'яблоко', 125000, '2019-12-03 10:30:00'),
  (2, 'Арбуз', 10000, '2019-12-04 00:00:00'),
  (3, 'ёлка', NULL, NULL),
  (99, 'банан', 5, '2020-01-01 08:00:00');
PRAGMA foreign_keys = ON;
INSERT INTO Part (Item, Note) VALUES (1, 'a1'), (1, 'a2'), (2, 'b1');
)"))
    {}
};
