#include "refbook/TfrmHdBk.h"

#include "base/Dialogs.h"
#include "controls/DBGrid.h"
#include "dataset/DatabaseError.h"
#include "dataset/Dataset.h"
#include "dataset/Field.h"
#include "refbook/CommandIcons.h"
#include "refbook/ExportGrid.h"
#include "refbook/HdBkLookupCombo.h"
#include "refbook/HdBkTexts.h"
#include "refbook/IconBlob.h"
#include "refbook/TfrmHistory.h"
#include "ui_TfrmHdBk.h"

#include <QAction>
#include <QBoxLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QImageReader>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <functional>

namespace arenda {

TfrmHdBk* frmHdBk = nullptr;

namespace {

// The cell button of the icon column: the right part of its cell in the current row.
QRect iconButtonRect(const QRect& cell)
{
    // QRect::right() is left + width - 1, hence the + 1: a cell at x 100, 50 wide, gets a button
    // from 132 to 149. A cell narrower than 18 is covered completely.
    const int width = std::min(18, cell.width());
    return QRect(cell.right() - width + 1, cell.top(), width, cell.height());
}

} // namespace

TfrmHdBk::TfrmHdBk(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TfrmHdBk>())
{
    ui->setupUi(this);
    setUpForm();
}

TfrmHdBk::~TfrmHdBk()
{
    // The data sources are members and die before the base class deletes the child widgets, so
    // both widgets must let go of them here.
    ui->lcbHdBkFind->setLookupSource(nullptr);
    ui->dbg->setDataSource(nullptr);
}

QIcon TfrmHdBk::drawnImage(int index)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 0: // a green plus
        p.setPen(QPen(QColor(0x2e, 0x8b, 0x2e), 3, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(8, 2), QPointF(8, 14));
        p.drawLine(QPointF(2, 8), QPointF(14, 8));
        break;
    case 1: // a red cross
        p.setPen(QPen(QColor(0xc0, 0x20, 0x20), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    default:
        return CommandIcons::exportIcon();
    }
    return QIcon(pixmap);
}

void TfrmHdBk::setUpForm()
{
    ui->btAdd->setIcon(drawnImage(0));
    ui->btAdd->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ui->btDel->setIcon(drawnImage(1));
    ui->btDel->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ui->btExport->setIcon(drawnImage(2));
    ui->btExport->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ui->btImport->setIcon(CommandIcons::importIcon());
    ui->btImport->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ui->btHist->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    // The card of the current row, where the book has one (the clients').
    m_btCard = new QToolButton(ui->ToolBar1);
    m_btCard->setObjectName(QStringLiteral("btCard"));
    m_btCard->setText(QStringLiteral("Карточка"));
    m_btCard->setToolTip(QStringLiteral("Карточка клиента: договоры, долг, стоп-лист"));
    m_btCard->setAutoRaise(true);
    m_btCard->setVisible(false);
    if (auto* bar = qobject_cast<QBoxLayout*>(ui->ToolBar1->layout()))
        bar->insertWidget(bar->indexOf(ui->btImport) + 1, m_btCard);

    QFont underlined = ui->lbFind->font();
    underlined.setUnderline(true);
    ui->lbFind->setFont(underlined);
    QPalette hotLight = ui->lbFind->palette();
    hotLight.setColor(QPalette::WindowText, QColor(0x00, 0x66, 0xcc));
    ui->lbFind->setPalette(hotLight);
    ui->lbFind->setMinimumWidth(103);
    ui->lbFind->installEventFilter(this);

    m_pmFind = new QMenu(this);
    m_pmFind->setObjectName(QStringLiteral("pmFind"));

    using O = DBGrid::Option;
    ui->dbg->setOptions(DBGrid::Options(O::Editing) | O::Titles | O::Indicator | O::ColumnResize |
                        O::ColumnMove | O::ColLines | O::RowLines | O::Tabs | O::AlwaysShowSelection |
                        O::ConfirmDelete | O::CancelOnExit | O::ThumbTracking);
    ui->dbg->setDataSource(&DtSourc);
    ui->dbg->onDrawColumnCell = [this](DBGrid* grid, QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
        dbgDrawColumnCell(grid, painter, option, index);
    };
    ui->dbg->viewport()->installEventFilter(this);
    connect(ui->dbg, &DBGrid::columnMoved, this, [this](int from, int to) { dbgColumnMoved(from, to); });
    connect(ui->dbg, &QAbstractItemView::doubleClicked, this,
            [this] { runHandler([this] { dbgDblClick(); }); });

    ui->lcbHdBkFind->setLookupSource(&ds_lcb);

    connect(ui->btAdd, &QToolButton::clicked, this, [this] { runHandler([this] { btAddClick(); }); });
    connect(ui->btDel, &QToolButton::clicked, this, [this] { runHandler([this] { btDelClick(); }); });
    connect(ui->btExport, &QToolButton::clicked, this, [this] { runHandler([this] { btExportClick(); }); });
    connect(ui->btImport, &QToolButton::clicked, this, [this] { runHandler([this] { btImportClick(); }); });
    connect(m_btCard, &QToolButton::clicked, this, [this] { runHandler([this] { btCardClick(); }); });
    connect(ui->btHist, &QToolButton::clicked, this, [this] {
        runHandler([this] {
            if (Dataset* ds = DtSourc.dataset())
                TfrmHistory::showRow(this, *ds);
        });
    });
    connect(ui->btOk, &QPushButton::clicked, this, [this] { runHandler([this] { btOkClick(); }); });
    connect(ui->btCancel, &QPushButton::clicked, this, [this] { runHandler([this] { btCancelClick(); }); });
}

QVariant TfrmHdBk::ShowRefBook(Dataset* DataSet, const QStringList& FieldNames, const QStringList& Titles,
                               const QString& Caption, const QString& KeyField, const QString& ResultField,
                               const QString& IconField, bool ShowExport)
{
    // 1. The state of this showing.
    m_iconColumn = -1;
    m_iconField = IconField;
    m_recordChosen = false;
    m_keyField = KeyField;
    m_fieldNames = FieldNames;
    m_resultField = ResultField;

    // 2. Nothing of an earlier showing survives.
    ui->dbg->clearColumns();
    m_pmFind->clear();
    ui->lcbHdBkFind->hide();
    ui->lbFind1->hide();
    ui->lbFind->hide();
    ui->pnlBtn->setVisible(!ResultField.isEmpty());

    // 3. Columns and the search menu.
    for (int i = 0; i < FieldNames.size(); ++i) {
        ui->dbg->addColumn(FieldNames.at(i), Titles.value(i), 0);
        auto* item = new QAction(Titles.value(i), m_pmFind);
        item->setData(i);
        connect(item, &QAction::triggered, this,
                [this, item] { runHandler([this, item] { SearchColumnClick(item); }); });
        m_pmFind->addAction(item);
    }

    // 4.
    DtSourc.setDataset(DataSet);

    // 5. The first column is the search column.
    if (!m_pmFind->actions().isEmpty()) {
        ui->lcbHdBkFind->show();
        ui->lbFind1->show();
        ui->lbFind->show();
        SearchColumnClick(m_pmFind->actions().constFirst());
    }

    // 6. The icon column.
    if (!IconField.isEmpty())
        m_iconColumn = ui->dbg->addColumn(QString(), QStringLiteral(" "), 50);

    // A database that cannot be written: no adding or deleting (the grid shows read-only).
    ui->btAdd->setEnabled(DataSet && DataSet->canModify());
    ui->btDel->setEnabled(DataSet && DataSet->canModify());

    // 7, 8.
    setWindowTitle(Caption);
    ui->btExport->setVisible(ShowExport);
    ui->tbSpr3->setVisible(ShowExport);
    // The import of this showing, when its caller gave one.
    m_import = std::move(m_nextImport);
    m_nextImport = nullptr;
    ui->btImport->setVisible(bool(m_import));
    ui->tbSpr4->setVisible(bool(m_import));
    ui->btImport->setEnabled(DataSet && DataSet->canModify());
    m_card = std::move(m_nextCard);
    m_nextCard = nullptr;
    m_btCard->setVisible(bool(m_card));

    // 9.
    exec();

    m_import = nullptr;
    m_card = nullptr;
    // 10.
    QVariant result(0);
    Dataset* shown = DtSourc.dataset();
    Field* f =
        !m_resultField.isEmpty() && shown && shown->isActive() ? shown->findField(m_resultField) : nullptr;
    if (f && !f->isNull() && m_recordChosen)
        result = f->value();
    ds_lcb.setDataset(nullptr);
    DtSourc.setDataset(nullptr);
    return result;
}

// Double-click and OK both confirm the current record here; the dialog closes only when a result
// field was asked for, so in plain browsing a double-click leaves it open.
void TfrmHdBk::dbgDblClick()
{
    m_recordChosen = true;
    if (!m_resultField.isEmpty())
        accept();
}

void TfrmHdBk::btOkClick()
{
    dbgDblClick();
}

void TfrmHdBk::btCancelClick()
{
    reject();
}

void TfrmHdBk::done(int result)
{
    // Returning without the base call keeps the dialog open, so the user can correct an edit that
    // could not be posted.
    if (!FormClose())
        return;
    QDialog::done(result);
}

bool TfrmHdBk::FormClose()
{
    Dataset* ds = ui->dbg->dataset();
    if (!ds || !ds->isActive() || ds->state() == Dataset::State::Browse)
        return true;
    bool posted = false;
    runHandler([&] {
        ds->post();
        posted = true;
    });
    return posted;
}

void TfrmHdBk::dbgColumnMoved(int from, int to)
{
    if (m_iconColumn < 0)
        return;
    // Here from and to count from 1, m_iconColumn from 0. With the icon at index 3, p is 4: moving
    // column 2 to 4 shifts the icon left to 3, stored as 2, and moving column 5 to 1 shifts it
    // right to 5, stored as 4.
    const int p = m_iconColumn + 1;
    int moved = p;
    if (p == from)
        moved = to;
    else if (from < p && p <= to)
        moved = p - 1;
    else if (to <= p && p < from)
        moved = p + 1;
    m_iconColumn = moved - 1;
}

void TfrmHdBk::btDelClick()
{
    if (showMessage(MessageType::Warning, frm_HdBk::rs003(), MessageButtons::YesNo) != Answer::Yes)
        return;
    Dataset* ds = DtSourc.dataset();
    if (!ds || !ds->isActive() || ds->isEmpty())
        return;
    QString error;
    try {
        ds->remove();
        return;
    } catch (const SilentAbort&) {
        // Passed on without a message of its own; the click connection runs this method inside
        // runHandler().
        throw;
    } catch (const DatabaseError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    showMessage(MessageType::Error, frm_HdBk::formatText(frm_HdBk::rs001(), {QStringLiteral("\n\r"), error}));
}

void TfrmHdBk::btAddClick()
{
    if (ui->dbg->isEditorOpen())
        ui->dbg->hideEditor();
    if (Dataset* ds = DtSourc.dataset())
        ds->insert();
    ui->dbg->setFocus();
}

void TfrmHdBk::dbgDrawColumnCell(DBGrid* grid, QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    if (m_iconColumn < 0 || index.column() != m_iconColumn)
        return;
    Dataset* ds = grid->dataset();
    Field* field = ds && ds->isActive() ? ds->findField(m_iconField) : nullptr;
    if (!field || field->kind() != FieldKind::Binary)
        return;
    // The value is taken from the row being painted, not from the current record, so each row
    // shows its own icon.
    const QByteArray icon = unpadIconBytes(ds->valueAt(index.row(), *field).toByteArray());
    if (!icon.isEmpty()) {
        QImage image;
        if (image.loadFromData(icon, "ICO"))
            painter->drawImage(QPoint(option.rect.left() + 1, option.rect.top() + 1), image);
    }
    // Only the current row gets the button, placed by the same rectangle that eventFilter() tests
    // clicks against.
    if (index.row() == ds->currentIndex()) {
        QStyleOptionButton button;
        button.rect = iconButtonRect(option.rect);
        button.text = QStringLiteral("…");
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        grid->style()->drawControl(QStyle::CE_PushButton, &button, painter, grid);
    }
}

void TfrmHdBk::dbgEditButtonClick()
{
    if (m_iconColumn < 0 || ui->dbg->selectedColumn() != m_iconColumn)
        return;
    Dataset* ds = DtSourc.dataset();
    Field* field = ds && ds->isActive() ? ds->findField(m_iconField) : nullptr;
    if (!field || field->kind() != FieldKind::Binary)
        return;
    const QString fileName =
        askOpenFileName(QStringLiteral("Select icon file (16x16)"), QStringLiteral("Icon(16x16)|*.ico"));
    if (fileName.isEmpty())
        return;

    // A file that cannot be read or is no icon counts as refused, not as an error of its own.
    QByteArray bytes;
    QImage image;
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        QBuffer source(&bytes);
        source.open(QIODevice::ReadOnly);
        // The image is decoded only to check it; what gets stored is the file's own bytes.
        QImageReader reader(&source, "ico");
        image = reader.read();
    }
    if (image.isNull() || image.width() != 16 || image.height() != 16) {
        showMessage(MessageType::Warning, frm_HdBk::rs004());
        return;
    }
    QBuffer stream;
    stream.setData(bytes);
    stream.open(QIODevice::ReadOnly);
    // The record is put into edit state before the field is written, and post() saves it at once.
    // A 1150-byte file is stored as 1152 bytes, because padding an even length adds two.
    ds->edit();
    SaveStreamToBlob(*field, stream);
    ds->post();
}

void TfrmHdBk::lbFindClick()
{
    m_pmFind->popup(QCursor::pos());
}

void TfrmHdBk::SearchColumnClick(QAction* sender)
{
    HdBkLookupCombo* box = ui->lcbHdBkFind;
    ui->lbFind->setText(frm_HdBk::rs002() + QStringLiteral(" <") + sender->text() + QStringLiteral(">"));

    // The box loses its dataset, fields and key before new settings go in, so nothing of the
    // previous search column is combined with the new one. If the field is not found below, the
    // box stays detached.
    ds_lcb.setDataset(nullptr);
    box->setLookupField(QString());
    box->setLookupDisplay(QString());
    box->setMovesDataset(false);
    box->setKeyValue(0);

    const int i = sender->data().toInt();
    box->setTag(i);
    box->setFocus();

    Dataset* ds = DtSourc.dataset();
    Field* field = ds && i >= 0 && i < m_fieldNames.size() ? ds->findField(m_fieldNames.at(i)) : nullptr;
    if (!field)
        return;
    // The column's values are in the shown dataset itself, so the box lists that dataset and
    // choosing an entry moves the grid to its row.
    if (field->isData() || field->isCalculated()) {
        box->setLookupField(m_resultField.isEmpty() ? m_keyField : m_resultField);
        box->setLookupDisplay(m_fieldNames.at(i));
        box->setMovesDataset(true);
        // The dataset is attached last, once the key and display fields are set.
        ds_lcb.setDataset(ds);
    } else if (field->isLookup()) {
        // A lookup column takes its texts from another dataset, so the box lists that one; moving
        // stays switched off, and choosing an entry only sets the box's key.
        box->setLookupDisplay(field->lookupResultFieldName());
        box->setLookupField(field->lookupKeyFieldName());
        ds_lcb.setDataset(field->lookupDataset());
    }
}

void TfrmHdBk::btExportClick()
{
    const QString fileName = askSaveFileName(QString(), exportFileFilter(), QStringLiteral("csv"));
    if (fileName.isEmpty())
        return;
    if (!ui->btExport->isEnabled() || !ui->btExport->isVisibleTo(this))
        return;
    const QCursor saved = ui->dbg->cursor();
    ui->dbg->setCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    try {
        ExportGrid(ui->dbg, fileName);
    } catch (...) {
        ui->dbg->setCursor(saved);
        throw;
    }
    ui->dbg->setCursor(saved);
    QCoreApplication::processEvents();
    showMessage(MessageType::Information, frm_HdBk::rs005());
}

void TfrmHdBk::setNextImport(std::function<void()> command)
{
    m_nextImport = std::move(command);
}

void TfrmHdBk::setNextCard(std::function<void(const QVariant& key)> command)
{
    m_nextCard = std::move(command);
}

void TfrmHdBk::btCardClick()
{
    Dataset* ds = DtSourc.dataset();
    if (!m_card || !ds || !ds->isActive() || ds->isEmpty() || !FormClose())
        return;
    const QVariant key = ds->fieldByName(m_keyField)->value();
    if (key.isValid())
        m_card(key);
}

void TfrmHdBk::btImportClick()
{
    if (!m_import || !ui->btImport->isEnabled() || !FormClose())
        return;
    m_import();
}

// Turns left-button releases on the search label and on the icon cell's button into handler calls;
// returning true stops further processing of the event.
bool TfrmHdBk::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (watched == ui->lbFind && mouse->button() == Qt::LeftButton) {
            runHandler([this] { lbFindClick(); });
            return true;
        }
        if (watched == ui->dbg->viewport() && m_iconColumn >= 0 && mouse->button() == Qt::LeftButton) {
            const QPoint at = mouse->position().toPoint();
            // The release must fall inside the drawn button, in the icon column and the current
            // row; elsewhere the event goes on to the grid as usual.
            const QModelIndex index = ui->dbg->indexAt(at);
            Dataset* ds = ui->dbg->dataset();
            if (index.isValid() && index.column() == m_iconColumn && ds &&
                index.row() == ds->currentIndex() &&
                iconButtonRect(ui->dbg->visualRect(index)).contains(at)) {
                runHandler([this] { dbgEditButtonClick(); });
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace arenda
