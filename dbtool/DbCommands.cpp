#include "dbtool/DbCommands.h"

#include "base/ProgramPaths.h"
#include "data/DatabaseCopy.h"
#include "dataset/DatabaseError.h"
#include "dataset/SqlConnection.h"
#include "dbtool/BackupCommands.h"
#include "dbtool/CommandLine.h"
#include "dbtool/DatabaseCheck.h"
#include "dbtool/DatabaseFile.h"
#include "dbtool/DatabaseLocation.h"
#include "dbtool/DbToolContext.h"
#include "dbtool/DemoData.h"
#include "dbtool/HistoryCommand.h"
#include "dbtool/ImportCommand.h"
#include "dbtool/PasswordChange.h"
#include "dbtool/ReportCommand.h"
#include "dbtool/TableReport.h"
#include "dbtool/ToolError.h"
#include "dbtool/ToolFailure.h"
#include "dbtool/UpgradeCommand.h"
#include "report/AgreementFiller.h"
#include "report/NoDataError.h"
#include "report/PrivateFiles.h"
#include "report/docx/DocxError.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>

namespace arenda {

namespace {

const QString PasswordFile = QStringLiteral("--password-file");
const QString NewPasswordFile = QStringLiteral("--new-password-file");
const QString TargetPasswordFile = QStringLiteral("--target-password-file");

using Use = DatabaseLocation::Use;

// Progress of a long copy, on the error stream.
TableCopy::Progress copyProgress(const DbToolContext& c)
{
    return [&c](const QString& table, qint64 rows) {
        if (rows % 100000 == 0 && rows > 0)
            c.err << "Копируется " << table << ": " << rows << " строк" << Qt::endl;
    };
}

// ----- create --------------------------------------------------------------------------------

int runCreate(const DbToolContext& c)
{
    const auto location = DatabaseLocation::of(c.line.path());
    location->prepareNew(c.out);
    const QString password = location->password(c, Use::New, PasswordFile, PasswordVariable);
    DatabaseLocation::Contents empty;
    empty.refusal = QStringLiteral("новые таблицы создаются");
    location->create(password, empty);
    c.out << location->createdMessage() << Qt::endl;
    return 0;
}

// ----- demo ----------------------------------------------------------------------------------

int runDemo(const DbToolContext& c)
{
    int scale = 1;
    if (c.line.has(QStringLiteral("--scale"))) {
        bool ok = false;
        scale = c.line.value(QStringLiteral("--scale")).toInt(&ok);
        if (!ok || scale < 1 || scale > DemoData::MaxScale)
            throw ToolError(QStringLiteral("Параметр --scale должен быть целым числом от 1 до %1.")
                                .arg(DemoData::MaxScale),
                            ToolError::Usage);
    }
    quint64 seed = 1;
    if (c.line.has(QStringLiteral("--seed"))) {
        bool ok = false;
        seed = c.line.value(QStringLiteral("--seed")).toULongLong(&ok);
        if (!ok)
            throw ToolError(QStringLiteral("Параметр --seed должен быть целым неотрицательным числом."),
                            ToolError::Usage);
    }
    QDate date = QDate::currentDate();
    if (c.line.has(QStringLiteral("--date"))) {
        date = QDate::fromString(c.line.value(QStringLiteral("--date")), Qt::ISODate);
        if (!date.isValid() || date.year() < 1900 || date.year() > 9000)
            throw ToolError(QStringLiteral("Параметр --date должен быть датой вида ГГГГ-ММ-ДД."),
                            ToolError::Usage);
    }
    const auto location = DatabaseLocation::of(c.line.path());
    location->prepareNew(c.out);
    const QString password = location->password(c, Use::New, PasswordFile, PasswordVariable);

    DemoData demo(seed, scale, date);
    if (scale >= 10) {
        demo.setProgress([&c](const QString& stage, qint64 done, qint64 total) {
            if (done == 0)
                c.err << stage << (total > 1 ? QStringLiteral(": %1…").arg(total) : QStringLiteral("…"))
                      << Qt::endl;
            else if (done < total)
                c.err << stage << ": " << done * 100 / total << "%" << Qt::endl;
        });
    }
    DemoCounts counts;
    DatabaseLocation::Contents contents;
    contents.fill = [&](SqlConnection& connection) { counts = demo.fill(connection); };
    contents.rowByRow = true;
    contents.refusal = QStringLiteral("демонстрационные данные пишутся");
    contents.progress = copyProgress(c);
    location->create(password, contents);
    c.out << "Создана демонстрационная база данных: " << location->shown() << Qt::endl;
    c.out << "Клиентов: " << counts.clients << ", инструментов: " << counts.tools
          << ", договоров: " << counts.agreements << ", позиций в договорах: " << counts.positions
          << Qt::endl;
    c.out << "Платежей: " << counts.payments << ", прочих начислений: " << counts.charges << Qt::endl;
    if (counts.repairs + counts.writeOffs + counts.stopped > 0)
        c.out << "Ремонтов: " << counts.repairs << ", списано инструментов: " << counts.writeOffs
              << ", клиентов в стоп-листе: " << counts.stopped << Qt::endl;
    return 0;
}

// ----- check ---------------------------------------------------------------------------------

int runCheck(const DbToolContext& c)
{
    const auto location = DatabaseLocation::of(c.line.path());
    location->requireExisting();
    const QString password = location->password(c, Use::Open, PasswordFile, PasswordVariable);
    const QStringList problems = DatabaseCheck(*location, password, c.out).run();
    if (!problems.isEmpty())
        throw ToolError(problems.join(QLatin1String("; ")));
    return 0;
}

// ----- passwd --------------------------------------------------------------------------------

int runPasswd(const DbToolContext& c)
{
    const auto location = DatabaseLocation::of(c.line.path());
    if (!location->canChangePassword())
        throw ToolError(
            QStringLiteral("Пароль базы данных на сервере — это пароль роли PostgreSQL, и меняют его "
                           "средствами сервера (в psql: \\password РОЛЬ). arenda-db passwd меняет "
                           "пароль файла базы данных."));
    // Where the engine changes the password itself, the database is a file of its own.
    const QString& path = location->text();
    checkRekeyable(path);
    const QString current =
        c.passwords.existing(c.line, PasswordFile, PasswordVariable, QStringLiteral("Текущий пароль: "));
    // A wrong password and a database of another version are refused before anything is written.
    auto connection = location->open(current, true);
    const QString chosen =
        c.passwords.chosen(c.line, NewPasswordFile, NewPasswordVariable, QStringLiteral("Новый пароль: "));
    rekeyDatabaseFile(std::move(connection), path, current, chosen);
    c.out << "Пароль изменён: " << location->shown() << Qt::endl;
    return 0;
}

// ----- print ---------------------------------------------------------------------------------

const QString AgreementOption = QStringLiteral("--agreement");
const QString OutputOption = QStringLiteral("-o");
const QString TemplateOption = QStringLiteral("--template");

// The agreement template that arenda-db fills when --template names none: found as the program
// finds it, beside arenda-db (a build tree) or in the installed data folder.
QString defaultTemplate()
{
    const QString folder =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return templatePath(folder);
}

int runPrint(const DbToolContext& c)
{
    const auto location = DatabaseLocation::of(c.line.path());
    if (!c.line.has(AgreementOption))
        throw ToolError(QStringLiteral("Не указан договор (--agreement ID)."), ToolError::Usage);
    bool ok = false;
    const qint64 agreement = c.line.value(AgreementOption).toLongLong(&ok);
    if (!ok)
        throw ToolError(QStringLiteral("Параметр --agreement должен быть целым числом."), ToolError::Usage);
    if (!c.line.has(OutputOption))
        throw ToolError(QStringLiteral("Не указан файл документа (-o ФАЙЛ.docx)."), ToolError::Usage);
    const QString output = c.line.value(OutputOption);
    const QString templateFile =
        c.line.has(TemplateOption) ? c.line.value(TemplateOption) : defaultTemplate();
    refuseExistingFile(output);
    location->requireExisting();
    const QString password = location->password(c, Use::Open, PasswordFile, PasswordVariable);
    const auto connection = location->open(password, true);
    AgreementFiller filler(*connection);
    try {
        filler.read(agreement);
        const docx::Document document = filler.fill(templateFile);
        refuseExistingFile(output);
        // Written as the program writes it: the client's passport data for the user's eyes only.
        const PrivateFiles privateFiles;
        document.save(output);
    } catch (const NoDataError& error) {
        throw ToolError(error.message());
    } catch (const docx::DocxError& error) {
        throw ToolError(error.message());
    }
    c.out << "Договор сохранён: " << shownPath(output) << Qt::endl;
    return 0;
}

// ----- copy ----------------------------------------------------------------------------------

int runCopy(const DbToolContext& c)
{
    const QStringList databases = c.line.positional();
    if (databases.size() != 2)
        throw ToolError(
            QStringLiteral("Укажите базу данных, которую копировать, и новую базу данных, в которую "
                           "копировать (файл или адрес сервера postgresql://…)."),
            ToolError::Usage);
    const auto source = DatabaseLocation::of(databases[0]);
    const auto target = DatabaseLocation::of(databases[1]);
    source->requireExisting();
    target->prepareNew(c.out);
    const QString sourcePassword = source->password(c, Use::CopySource, PasswordFile, PasswordVariable);
    const auto from = source->open(sourcePassword, true);
    requireCurrentAdditions(*from, *source);
    const QString targetPassword =
        target->password(c, Use::CopyTarget, TargetPasswordFile, TargetPasswordVariable);
    DatabaseLocation::Contents contents;
    contents.fill = [&](SqlConnection& to) { DatabaseCopy::copy(*from, to, copyProgress(c)); };
    contents.refusal = QStringLiteral("копировать можно");
    const std::unique_ptr<NewDatabase> copy = target->create(targetPassword, contents);
    // Both sides read again: the rows and their values must be the same. A copy that is not the
    // same, or that could not be compared, is removed.
    std::vector<DatabaseCopy::TableResult> results;
    try {
        results = DatabaseCopy::verify(*from, copy->connection());
    } catch (const ToolError& error) {
        throw ToolError(QStringLiteral("Не удалось сверить копию с исходной базой данных: %1 %2")
                            .arg(error.message(), copy->remove()),
                        error.exitCode());
    } catch (const DatabaseError& error) {
        const QString removed = copy->remove();
        rethrowInterruption(error);
        throw ToolError(QStringLiteral("Не удалось сверить копию с исходной базой данных: %1 %2")
                            .arg(error.endingMessage(), removed));
    }
    if (!reportTables(c.out, results))
        throw ToolError(QStringLiteral("Копия не совпадает с исходной базой данных. %1").arg(copy->remove()));
    c.out << "База данных скопирована: " << source->shown() << " → " << target->shown() << Qt::endl;
    return 0;
}

// ----- the table of subcommands -------------------------------------------------------------

struct DbToolCommand
{
    const char* name;
    const char* synopsis; // what follows the name in the usage line
    const char* summary;
    QStringList valueOptions;
    int (*run)(const DbToolContext&);
    QStringList flags = {};
};

const std::vector<DbToolCommand>& commands()
{
    static const std::vector<DbToolCommand> table = {
        {"create",
         "ФАЙЛ [--password-file ФАЙЛ]",
         "создать новую пустую зашифрованную базу данных",
         {PasswordFile},
         runCreate},
        {"demo",
         "ФАЙЛ [--scale N] [--seed S] [--date ГГГГ-ММ-ДД] [--password-file ФАЙЛ]",
         "создать базу данных с демонстрационными данными",
         {PasswordFile, QStringLiteral("--scale"), QStringLiteral("--seed"), QStringLiteral("--date")},
         runDemo},
        {"check",
         "ФАЙЛ [--password-file ФАЙЛ]",
         "проверить версию, целостность, ссылки и правила хранения данных, показать число строк в таблицах",
         {PasswordFile},
         runCheck},
        {"passwd",
         "ФАЙЛ [--password-file ФАЙЛ] [--new-password-file ФАЙЛ]",
         "сменить пароль базы данных",
         {PasswordFile, NewPasswordFile},
         runPasswd},
        {"copy",
         "ОТКУДА КУДА [--password-file ФАЙЛ] [--target-password-file ФАЙЛ]",
         "скопировать всю базу данных: из файла на сервер PostgreSQL, с сервера в новый файл или между "
         "двумя базами одного вида; ключи сохраняются, копия сверяется по числу строк и контрольным суммам",
         {PasswordFile, TargetPasswordFile},
         runCopy},
        {"upgrade",
         "ФАЙЛ [--password-file ФАЙЛ]",
         "обновить базу данных, сделанную прежней версией программы: файл — после проверенной резервной "
         "копии рядом с ним, базу на сервере — одной транзакцией",
         {PasswordFile},
         runUpgrade},
        {"backup",
         "ОТКУДА [ПАПКА] [--keep N] [--password-file ФАЙЛ] [--target-password-file ФАЙЛ]",
         "сделать проверенную резервную копию базы данных в зашифрованный файл с датой и временем в имени "
         "(по умолчанию в папку backups рядом с файлом); хранятся N последних копий",
         {PasswordFile, TargetPasswordFile, QStringLiteral("--keep")},
         runBackup},
        {"restore",
         "КОПИЯ КУДА [--password-file ФАЙЛ] [--target-password-file ФАЙЛ]",
         "проверить резервную копию и восстановить её в новую базу данных (существующий файл не "
         "перезаписывается); восстановленная база сверяется с копией",
         {PasswordFile, TargetPasswordFile},
         runRestore},
        {"print",
         "ФАЙЛ --agreement ID -o ДОКУМЕНТ.docx [--template ШАБЛОН] [--password-file ФАЙЛ]",
         "заполнить договор по шаблону и сохранить его в новый документ",
         {PasswordFile, AgreementOption, OutputOption, TemplateOption},
         runPrint},
        {"report",
         "income|tools|late|clients ФАЙЛ [--from ДАТА] [--to ДАТА] [--by day|week|month] [--idle-days N] "
         "[--csv ФАЙЛ] [--password-file ФАЙЛ]",
         "отчёт за период (по умолчанию текущий месяц): доходы по видам, инструменты в работе, просроченные "
         "договоры (на текущий момент) или клиенты с доходом и долгами; таблицей или в CSV",
         {PasswordFile, QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--by"),
          QStringLiteral("--idle-days"), QStringLiteral("--csv")},
         runReport},
        {"import",
         ImportSynopsis,
         ImportSummary,
         {PasswordFile, QStringLiteral("--clients"), QStringLiteral("--tools"), QStringLiteral("--report")},
         runImport,
         {QStringLiteral("--skip-bad")}},
        {"history",
         "ФАЙЛ [--table ТАБЛИЦА] [--key КЛЮЧ] [--password-file ФАЙЛ]",
         "показать журнал изменений: что, когда и на каком рабочем месте изменено, старое и новое значение",
         {PasswordFile, QStringLiteral("--table"), QStringLiteral("--key")},
         runHistory},
    };
    return table;
}

struct OptionHelp
{
    const char* option;
    const char* text;
};

const OptionHelp optionHelp[] = {
    {"--password-file ФАЙЛ", "взять пароль из первой строки файла"},
    {"--new-password-file ФАЙЛ", "взять новый пароль (passwd) из первой строки файла"},
    {"--target-password-file ФАЙЛ", "взять пароль базы данных, в которую копировать (copy, restore), или "
                                    "пароль файла резервной копии базы на сервере (backup) из первой строки "
                                    "файла"},
    {"--scale N", "размер демонстрационных данных: N раз по 30 клиентов, 80 инструментов и 40 договоров "
                  "(от 1 до 10000, по умолчанию 1)"},
    {"--seed S", "начальное число генератора демонстрационных данных (по умолчанию 1)"},
    {"--date ГГГГ-ММ-ДД", "дата, за два года до которой составлены демонстрационные договоры "
                          "(по умолчанию сегодня)"},
    {"--keep N", "сколько последних резервных копий хранить (backup; по умолчанию BackupKeep из arenda.conf, "
                 "иначе 14)"},
    {"--agreement ID", "ключ договора (RntAgrID), который заполняется (print)"},
    {"-o ДОКУМЕНТ.docx", "новый файл документа (print); существующий файл не перезаписывается"},
    {"--template ШАБЛОН", "шаблон договора (print; по умолчанию agr.dotx из папки arenda-db, а у "
                          "установленной программы — из /usr/share/arenda)"},
    {"--from ДАТА, --to ДАТА", "первый и последний день периода отчёта (report), ГГГГ-ММ-ДД; без них — "
                               "текущий месяц, без одной из них — до конца или с начала месяца другой"},
    {"--by day|week|month", "доходы (report income) по дням, неделям или месяцам (по умолчанию по дням за "
                            "период до месяца, по неделям до квартала, иначе по месяцам)"},
    {"--idle-days N", "простаивающими (report tools) считаются инструменты, не выдававшиеся больше N дней "
                      "(по умолчанию 90)"},
    {"--csv ФАЙЛ",
     "записать отчёт (report) в файл CSV: строка заголовков, затем строка на период, инструмент, "
     "договор или клиента; «-» — в стандартный вывод; файл заменяется"},
    {"--clients ИСТОЧНИК, --tools ИСТОЧНИК",
     "файл, из которого импортировать клиентов или инструмент (import)"},
    {"--skip-bad", "импортировать хорошие строки, даже когда другие отклонены (import)"},
    {"--report ОТЧЁТ.csv", "сохранить отклонённые и пропущенные строки с причинами в новый файл (import)"},
    {"--table ТАБЛИЦА", "только изменения этой таблицы (history): Clnt, Brnd, Tp, RntObj, RntAgr, ArgObj, "
                        "AgrChrg, AgrPay, CalcRule, ObjRpr"},
    {"--key КЛЮЧ", "только изменения строки с этим ключом (history)"},
    {"-h, --help", "показать эту справку"},
};

QString commandUsage(const DbToolCommand& command)
{
    return QStringLiteral("Использование: arenda-db %1 %2\n%3.\n")
        .arg(QLatin1String(command.name), QString::fromUtf8(command.synopsis),
             QString::fromUtf8(command.summary));
}

} // namespace

QString dbToolUsage()
{
    QString text = QStringLiteral("Использование: arenda-db КОМАНДА ФАЙЛ [ПАРАМЕТРЫ]\n\n"
                                  "Работа с базой данных программы «Аренда». Вместо ФАЙЛА можно указать базу "
                                  "данных на сервере PostgreSQL адресом postgresql://РОЛЬ@СЕРВЕР:ПОРТ/БАЗА "
                                  "(без пароля; параметры TLS — в адресе, например ?sslmode=verify-full&"
                                  "sslrootcert=ФАЙЛ).\n\nКоманды:\n");
    for (const DbToolCommand& command : commands()) {
        text += QStringLiteral("  %1 %2\n      %3\n")
                    .arg(QLatin1String(command.name), QString::fromUtf8(command.synopsis),
                         QString::fromUtf8(command.summary));
    }
    text += QStringLiteral("\nПараметры:\n");
    for (const OptionHelp& option : optionHelp)
        text += QStringLiteral("  %1\n      %2\n")
                    .arg(QString::fromUtf8(option.option), QString::fromUtf8(option.text));
    text +=
        QStringLiteral("\nПароль запрашивается на терминале без отображения вводимых символов или берётся из "
                       "переменной окружения ARENDA_DB_PASSWORD (новый пароль команды passwd — из "
                       "ARENDA_DB_NEW_PASSWORD, пароль базы данных, в которую копирует copy, — из "
                       "ARENDA_TARGET_DB_PASSWORD). В командной строке и в адресе сервера пароль не "
                       "принимается.\n");
    return text;
}

int runDbTool(const QStringList& arguments, QTextStream& out, QTextStream& err, const PasswordPrompt& prompt)
{
    const auto fail = [&err](const QString& message, int exitCode) {
        err << "arenda-db: " << oneLine(message) << Qt::endl;
        return exitCode;
    };
    if (arguments.isEmpty()) {
        out << dbToolUsage() << Qt::flush;
        return ToolError::Usage;
    }
    const QString& name = arguments.first();
    if (name == QLatin1String("-h") || name == QLatin1String("--help")) {
        out << dbToolUsage() << Qt::flush;
        return 0;
    }
    const DbToolCommand* command = nullptr;
    for (const DbToolCommand& candidate : commands()) {
        if (name == QLatin1String(candidate.name))
            command = &candidate;
    }
    if (!command) {
        return fail(QStringLiteral("Неизвестная команда: %1 (список команд: arenda-db --help)").arg(name),
                    ToolError::Usage);
    }
    try {
        const CommandLine line(arguments.mid(1), command->valueOptions,
                               QStringList{QStringLiteral("-h"), QStringLiteral("--help")} + command->flags);
        if (line.has(QStringLiteral("-h")) || line.has(QStringLiteral("--help"))) {
            out << commandUsage(*command) << Qt::flush;
            return 0;
        }
        const PasswordInput passwords(prompt);
        const int status = command->run(DbToolContext{line, passwords, out, err});
        out.flush();
        return status;
    } catch (const ToolError& error) {
        out.flush();
        return fail(error.message(), error.exitCode());
    } catch (const DatabaseError& error) {
        out.flush();
        if (error.reason() == DatabaseError::Reason::Interrupted)
            return fail(QStringLiteral("Прервано."), ToolError::Interrupted);
        return fail(error.endingMessage(), ToolError::Failure);
    } catch (const std::exception& error) {
        out.flush();
        return fail(QString::fromLocal8Bit(error.what()), ToolError::Failure);
    }
}

} // namespace arenda
