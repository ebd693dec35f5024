#include "refbook/TfrmImport.h"

#include "base/Dialogs.h"
#include "data/Import.h"
#include "data/TDM.h"
#include "dataset/SqlConnection.h"
#include "report/ImportFile.h"
#include "ui_TfrmImport.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>

namespace arenda {

namespace {

const QColor RefusedColor(0xff, 0xd8, 0xd8);
const QColor DuplicateColor(0xff, 0xf1, 0xc4);

QString kindTitle(ImportKind kind)
{
    return kind == ImportKind::Clients ? QStringLiteral("Импорт клиентов")
                                       : QStringLiteral("Импорт инструмента");
}

} // namespace

// The rows of the import as the preview shows them: the line, what becomes of the row and why,
// and the values of the program's columns.
class TfrmImport::PreviewModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void show(const Import* import, bool onlyBad)
    {
        beginResetModel();
        m_import = import;
        m_shown.clear();
        if (import)
            for (std::size_t i = 0; i < import->rows().size(); ++i)
                if (!onlyBad || import->rows()[i].status != Import::Status::Good)
                    m_shown.push_back(int(i));
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_shown.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() || !m_import ? 0 : int(m_import->columns().size()) + 3;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !m_import)
            return QVariant();
        if (section == 0)
            return QStringLiteral("Строка");
        if (section == 1)
            return QStringLiteral("Результат");
        if (section == 2)
            return QStringLiteral("Причина");
        return m_import->columns()[std::size_t(section - 3)].title;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || !m_import || index.row() >= int(m_shown.size()))
            return QVariant();
        const Import::Row& row = m_import->rows()[std::size_t(m_shown[std::size_t(index.row())])];
        if (role == Qt::BackgroundRole) {
            if (row.status == Import::Status::Refused)
                return RefusedColor;
            if (row.status == Import::Status::Duplicate)
                return DuplicateColor;
            return QVariant();
        }
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return QVariant();
        if (index.column() == 0)
            return row.line;
        if (index.column() == 1)
            return Import::statusText(row.status);
        if (index.column() == 2)
            return row.reason;
        return row.values.value(index.column() - 3);
    }

private:
    const Import* m_import = nullptr;
    std::vector<int> m_shown;
};

TfrmImport::TfrmImport(TDM& dm, ImportKind kind, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TfrmImport>()), m_dm(dm), m_kind(kind)
{
    ui->setupUi(this);
    setWindowTitle(kindTitle(kind));
    m_model = new PreviewModel(this);
    ui->dbgPreview->setModel(m_model);
    ui->dbgPreview->verticalHeader()->hide();
    ui->dbgPreview->verticalHeader()->setDefaultSectionSize(ui->dbgPreview->fontMetrics().height() + 6);
    ui->dbgPreview->horizontalHeader()->setStretchLastSection(true);
    ui->dbgPreview->setTextElideMode(Qt::ElideRight);
    connect(ui->cbOnlyBad, &QCheckBox::toggled, this, [this] { runHandler([this] { cbOnlyBadClick(); }); });
    connect(ui->btImport, &QPushButton::clicked, this, [this] { runHandler([this] { btImportClick(); }); });
    connect(ui->btReport, &QPushButton::clicked, this, [this] { runHandler([this] { btReportClick(); }); });
    connect(ui->btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmImport::~TfrmImport() = default;

int TfrmImport::RunImport(TDM& dm, ImportKind kind, QWidget* parent)
{
    const QString fileName = askOpenFileName(
        kindTitle(kind), QStringLiteral("Таблицы CSV и Excel|*.csv;*.txt;*.xlsx|Все файлы|*"));
    if (fileName.isEmpty())
        return 0;
    TfrmImport dialog(dm, kind, parent);
    try {
        return dialog.ShowImport(fileName);
    } catch (const ImportError& error) {
        showMessage(MessageType::Error, error.message());
        return 0;
    }
}

int TfrmImport::ShowImport(const QString& fileName)
{
    m_import = std::make_unique<Import>(m_kind, readImportFile(fileName));
    const ImportTable& table = m_import->table();
    ui->lbFile->setText(QStringLiteral("Файл: %1\n%2; заголовки столбцов в строке %3, строк с данными: %4")
                            .arg(QDir::toNativeSeparators(fileName), table.format)
                            .arg(table.headerLine)
                            .arg(table.rows.size()));
    auto* layout = static_cast<QGridLayout*>(ui->gbColumns->layout());
    const auto& columns = m_import->columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        auto* label = new QLabel(columns[i].title + QLatin1Char(':'), ui->gbColumns);
        auto* choice = new QComboBox(ui->gbColumns);
        choice->setObjectName(QStringLiteral("cbColumn%1").arg(columns[i].field));
        choice->addItem(QStringLiteral("(нет)"));
        for (qsizetype h = 0; h < table.headers.size(); ++h)
            choice->addItem(QStringLiteral("%1: %2").arg(h + 1).arg(table.headers.at(h)));
        choice->setCurrentIndex(m_import->mapping()[i] + 1);
        label->setBuddy(choice);
        const int row = int(i) / 2;
        const int column = (int(i) % 2) * 2;
        layout->addWidget(label, row, column);
        layout->addWidget(choice, row, column + 1);
        connect(choice, &QComboBox::currentIndexChanged, this,
                [this] { runHandler([this] { cbColumnChange(); }); });
        m_choices << choice;
    }
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(3, 1);
    recheck();
    exec();
    return m_imported;
}

void TfrmImport::recheck()
{
    std::vector<int> mapping;
    for (QComboBox* choice : m_choices)
        mapping.push_back(choice->currentIndex() - 1);
    m_import->setMapping(mapping);
    {
        BusyScope busy;
        m_import->check(m_dm.DB);
    }
    m_model->show(m_import.get(), ui->cbOnlyBad->isChecked());
    ui->dbgPreview->resizeColumnsToContents();
    // A long reason is read whole in its tip.
    ui->dbgPreview->setColumnWidth(2, std::min(ui->dbgPreview->columnWidth(2), 320));
    showSummary();
}

void TfrmImport::showSummary()
{
    const int good = m_import->count(Import::Status::Good);
    const int refused = m_import->count(Import::Status::Refused);
    const int duplicates = m_import->count(Import::Status::Duplicate);
    const QString problem = m_import->mappingProblem();
    QString text = QStringLiteral("Будет импортировано: %1; отклонено: %2; пропущено повторов: %3")
                       .arg(good)
                       .arg(refused)
                       .arg(duplicates);
    if (m_kind == ImportKind::Tools)
        text += QStringLiteral("; новых типов: %1, новых производителей: %2")
                    .arg(m_import->newTypes())
                    .arg(m_import->newBrands());
    text += QLatin1Char('.');
    if (refused > 0)
        text += QStringLiteral(" Отклонённые строки не импортируются: исправьте их в файле или импортируйте "
                               "остальные.");
    if (!problem.isEmpty())
        text = problem + QLatin1Char(' ') + text;
    ui->lbSummary->setText(text);
    QPalette palette = ui->lbSummary->palette();
    palette.setColor(QPalette::WindowText,
                     problem.isEmpty() ? palette.color(QPalette::Text) : QColor(0xb0, 0, 0));
    ui->lbSummary->setPalette(palette);
    ui->btImport->setEnabled(problem.isEmpty() && good > 0 && !m_dm.isReadOnly());
    ui->btImport->setText(refused + duplicates > 0 ? QStringLiteral("Импортировать хорошие строки")
                                                   : QStringLiteral("Импортировать"));
    ui->btReport->setEnabled(refused + duplicates > 0);
}

void TfrmImport::cbColumnChange()
{
    recheck();
}

void TfrmImport::cbOnlyBadClick()
{
    m_model->show(m_import.get(), ui->cbOnlyBad->isChecked());
}

void TfrmImport::btImportClick()
{
    if (!ui->btImport->isEnabled())
        return;
    // What is being edited is saved first: the lists are read again afterwards.
    for (Dataset* ds : m_dm.datasets())
        TDM::PostIfEditing(ds);
    Import::Summary summary;
    {
        BusyScope busy;
        showWait(QStringLiteral("Импорт строк..."));
        try {
            summary = m_import->write(m_dm.DB);
        } catch (...) {
            hideWait(false);
            throw;
        }
        hideWait(false);
    }
    m_imported = summary.imported;
    m_dm.rereadTables(
        m_kind == ImportKind::Clients
            ? QStringList{QStringLiteral("Clnt")}
            : QStringList{QStringLiteral("Tp"), QStringLiteral("Brnd"), QStringLiteral("RntObj")});
    QString text =
        m_kind == ImportKind::Clients
            ? QStringLiteral("Импортировано клиентов: %1.").arg(summary.imported)
            : QStringLiteral("Импортировано инструментов: %1 (новых типов: %2, новых производителей: %3).")
                  .arg(summary.imported)
                  .arg(summary.typesCreated)
                  .arg(summary.brandsCreated);
    const int refused = m_import->count(Import::Status::Refused);
    const int duplicates = m_import->count(Import::Status::Duplicate);
    if (refused + duplicates > 0)
        text += QStringLiteral(" Отклонено строк: %1, пропущено повторов: %2.").arg(refused).arg(duplicates);
    showMessage(MessageType::Information, text);
    accept();
}

void TfrmImport::btReportClick()
{
    const QString fileName = askSaveFileName(QStringLiteral("Сохранить отчёт"),
                                             QStringLiteral("CSV text file|*.csv"), QStringLiteral("csv"));
    if (fileName.isEmpty())
        return;
    m_import->writeReport(fileName);
    showMessage(MessageType::Information,
                QStringLiteral("Отчёт сохранён: %1").arg(QDir::toNativeSeparators(fileName)));
}

} // namespace arenda
