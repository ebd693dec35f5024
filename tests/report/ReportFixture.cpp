/*
 * Builds the desk that the report tests work on. The seed rows pass to the DeskFile base, then the
 * constructor sets the Russian locale, derives the two folder paths and copies the template in.
 * addPositions can enlarge agreement 1 afterwards through a connection of its own.
 */
#include "tests/report/ReportFixture.h"

#include <QDir>
#include <QFile>
#include <QLocale>

namespace reportfixture {

namespace {

// Money is stored in ten-thousandths: 15005000 is 1500.50. The NULLs make the texts for missing
// values come up.
const QString Rows = QStringLiteral(R"(
INSERT INTO Clnt (Nm, Psprt, Adr, Tel) VALUES
  ('Иванов Иван Иванович', '4510 123456', 'г. Москва, ул. Ленина, д. 1', '555-12-34');
INSERT INTO Tp (TpNm) VALUES ('Перфоратор');
INSERT INTO Brnd (BrndNm) VALUES ('Bosch');
INSERT INTO RntObj (Tp, Brnd, Mdl, SN, RntPrc, Prc, Dpst) VALUES
  (1, 1, 'GBH 2-26', '0123', 15005000, 1200000000, 30000000),
  (1, NULL, '', '123', NULL, NULL, NULL),
  (NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, Dpst, FactRtnDt) VALUES
  ('2019-12-03 10:30:00', '15', 1, '2019-12-03 10:00:00', '2019-12-06 09:00:00', NULL,
   '2019-12-06 18:30:00'),
  ('2019-12-04 00:00:00', '16', NULL, NULL, NULL, NULL, NULL),
  ('2019-12-05 00:00:00', '17', 1, NULL, NULL, NULL, NULL);
INSERT INTO ArgObj (Agr, Obj, RntPrc, Prc, Pay) VALUES
  (1, 1, 15005000, 1200000000, 10000000),
  (1, 2, 2500000, NULL, NULL),
  (1, 3, NULL, 1000000, 0),
  (2, 1, 15005000, NULL, NULL);
)");

} // namespace

Desk::Desk() : DeskFile(Rows)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    appDir = dir.filePath(QStringLiteral("program")) + QLatin1Char('/');
    docsDir = dir.filePath(QStringLiteral("Документы/Договоры"));
    QDir().mkpath(appDir);
    if (!QFile::copy(QStringLiteral(ARENDA_TEMPLATE), appDir + QStringLiteral("agr.dotx")))
        qFatal("cannot copy the template %s", ARENDA_TEMPLATE);
}

void Desk::addPositions(int count) const
{
    const auto c = connect();
    // One transaction around the loop, so a large count does not cost a commit for each row.
    c->exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < count; ++i)
        c->exec(
            QStringLiteral("INSERT INTO ArgObj (Agr, Obj, RntPrc, Prc, Pay) VALUES (1, 1, 10000, 20000, 0)"));
    c->exec(QStringLiteral("COMMIT"));
}

} // namespace reportfixture
