#include "dbtool/ImportCommand.h"

#include "base/Secrets.h"
#include "data/Import.h"
#include "dataset/DatabaseError.h"
#include "dataset/SqlConnection.h"
#include "dbtool/CommandLine.h"
#include "dbtool/DatabaseFile.h"
#include "dbtool/DatabaseLocation.h"
#include "dbtool/DbToolContext.h"
#include "dbtool/ToolError.h"
#include "dbtool/ToolFailure.h"
#include "report/ImportFile.h"

namespace arenda {

const char* const ImportSynopsis =
    "ФАЙЛ --clients|--tools ИСТОЧНИК [--skip-bad] [--report ОТЧЁТ.csv] [--password-file ФАЙЛ]";
const char* const ImportSummary =
    "импортировать клиентов или инструмент из файла CSV (UTF-8 или Windows-1251, разделитель «;» или «,») "
    "или книги Excel (.xlsx) одной транзакцией; столбцы узнаются по заголовкам";

namespace {

const QString ClientsOption = QStringLiteral("--clients");
const QString ToolsOption = QStringLiteral("--tools");
const QString ReportOption = QStringLiteral("--report");
const QString SkipBadOption = QStringLiteral("--skip-bad");

void printMatch(const DbToolContext& c, const Import& import)
{
    QStringList matched;
    QStringList missing;
    const auto& columns = import.columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int header = import.mapping()[i];
        if (header >= 0)
            matched << QStringLiteral("«%1» ← «%2»").arg(columns[i].title, import.table().headers.at(header));
        else
            missing << QStringLiteral("«%1»").arg(columns[i].title);
    }
    c.out << "Столбцы: " << matched.join(QStringLiteral(", ")) << Qt::endl;
    if (!missing.isEmpty())
        c.out << "Нет в файле: " << missing.join(QStringLiteral(", ")) << Qt::endl;
}

} // namespace

int runImport(const DbToolContext& c)
{
    const bool clients = c.line.has(ClientsOption);
    if (clients == c.line.has(ToolsOption))
        throw ToolError(QStringLiteral("Укажите, что импортировать: --clients ФАЙЛ или --tools ФАЙЛ."),
                        ToolError::Usage);
    const QString source = c.line.value(clients ? ClientsOption : ToolsOption);
    const QString report = c.line.value(ReportOption);
    if (c.line.has(ReportOption))
        refuseExistingFile(report);
    const auto location = DatabaseLocation::of(c.line.path());
    location->requireExisting();

    // The file is read and its columns matched before a password is asked.
    ImportTable table;
    try {
        table = readImportFile(source);
    } catch (const ImportError& error) {
        throw ToolError(error.message());
    }
    Import import(clients ? ImportKind::Clients : ImportKind::Tools, std::move(table));
    c.out << "Файл " << shownPath(source) << ": " << import.table().format
          << ", строк с данными: " << import.table().rows.size() << Qt::endl;
    printMatch(c, import);
    const QString problem = import.mappingProblem();
    if (!problem.isEmpty())
        throw ToolError(problem + QStringLiteral(" Ничего не импортировано."));

    const QString password = location->password(c, DatabaseLocation::Use::Open,
                                                QStringLiteral("--password-file"), PasswordVariable);
    const auto connection = location->open(password, true);
    import.check(*connection);
    for (const Import::Row& row : import.rows())
        if (row.status != Import::Status::Good)
            c.out << "Строка " << row.line << " " << Import::statusText(row.status) << ": " << row.reason
                  << Qt::endl;
    const int refused = import.count(Import::Status::Refused);
    const auto saveReport = [&] {
        if (!c.line.has(ReportOption))
            return;
        try {
            import.writeReport(report);
        } catch (const std::runtime_error& error) {
            throw ToolError(QString::fromUtf8(error.what()));
        }
        c.out << "Отчёт об отклонённых и пропущенных строках: " << shownPath(report) << Qt::endl;
    };
    if (refused > 0 && !c.line.has(SkipBadOption)) {
        saveReport();
        throw ToolError(
            QStringLiteral("Ничего не импортировано: отклонено строк: %1 (импортировать остальные: "
                           "--skip-bad).")
                .arg(refused));
    }
    Import::Summary summary;
    try {
        summary = import.write(*connection);
    } catch (const DatabaseError& error) {
        throwFailure(QStringLiteral("Не удалось импортировать строки, ничего не импортировано"), error);
    }
    saveReport();
    c.out << (clients ? "Импортировано клиентов: " : "Импортировано инструментов: ") << summary.imported;
    if (!clients)
        c.out << ", новых типов: " << summary.typesCreated
              << ", новых производителей: " << summary.brandsCreated;
    c.out << "; пропущено повторов: " << import.count(Import::Status::Duplicate)
          << ", отклонено строк: " << refused << Qt::endl;
    return 0;
}

} // namespace arenda
