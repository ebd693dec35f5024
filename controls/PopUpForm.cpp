/*
 * Runs the drop-down list of a lookup edit: a frameless window whose grid shows the lookup dataset
 * while typing stays in the editor. The options and the lookup setters shape the grid; ShowPopup
 * then places the window and, with UseFilterFeature on, swaps the dataset's filter handler for its
 * own. Search stores the typed text, filters the dataset through FilterRecord and has the grid
 * move to a match. ClosePopup puts the saved filter back before it hides the window and reports.
 * Showing and closing belong in pairs, because the dataset carries the popup's filter in between.
 */
#include "controls/PopUpForm.h"

#include "controls/PopUpFormOptions.h"
#include "controls/PopUpGrid.h"
#include "controls/pelmodblookupedit.h"
#include "dataset/DataSource.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

namespace arenda {

// The window has no Qt parent, so whoever creates it must also delete it.
TPopUpForm::TPopUpForm(TpelmoCustomDBLookupEdit* editor, int extraWidth, CloseHandler onClose)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_editor(editor),
      m_extraWidth(extraWidth), m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("PopUpForm"));
    setWindowTitle(QStringLiteral("PopUp"));
    // Showing the list must not activate it, or the keystrokes would leave the editor.
    setAttribute(Qt::WA_ShowWithoutActivating);
    hide();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("Panel"));
    m_panel->setFrameShape(QFrame::Box);
    m_panel->setFrameShadow(QFrame::Plain);
    m_panel->setLineWidth(1);
    outer->addWidget(m_panel);

    // The grid and the searching picture both fill the panel; one of them shows.
    auto* stack = new QGridLayout(m_panel);
    stack->setContentsMargins(1, 1, 1, 1);
    m_grid = new TPopUpGrid(m_panel);
    m_grid->setObjectName(QStringLiteral("Grid"));
    // Both callbacks only report; the window stays up until ClosePopup runs.
    m_grid->onAccept = [this] { m_onClose(1, {}); };
    m_grid->onCancel = [this] { m_onClose(3, {}); };
    m_picture = new QLabel(m_panel);
    m_picture->setObjectName(QStringLiteral("SearchingPicture"));
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setPixmap(QPixmap(QStringLiteral(":/lookup/pelmodblookupeditHourGlass.png")));
    m_picture->setAutoFillBackground(true);
    m_picture->setBackgroundRole(QPalette::Base);
    stack->addWidget(m_grid, 0, 0);
    stack->addWidget(m_picture, 0, 0);
    m_picture->hide();
}

TPopUpForm::~TPopUpForm()
{
    // The grid is a child widget and is destroyed only later, by the QWidget destructor; it lets
    // go of the data source while this object is still whole.
    m_grid->setDataSource(nullptr);
}

Dataset* TPopUpForm::gridDataset() const
{
    return m_grid->dataSource() ? m_grid->dataSource()->dataset() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Options and columns

void TPopUpForm::ApplyOptions(TPopUpFormOptions* options)
{
    // Only the pointer is kept, and setLookupDisplay and ShowPopup read through it later, so the
    // options must outlive their use here. Null leaves the grid as it was.
    m_options = options;
    if (!options)
        return;
    // A width of 0 means "follow the editor": an editor 200 wide with an extra width of 20 gives
    // 220.
    const int width =
        options->dropDownWidth() != 0 ? options->dropDownWidth() : m_editor->width() + m_extraWidth;
    resize(width, height());
    // The tests below only take features away; a flag that is present leaves the grid's setting
    // untouched.
    const TPopUpGridOptions kept = options->options();
    if (!kept.testFlag(pfgIndicator))
        m_grid->switchOff(DBGrid::Indicator);
    if (!kept.testFlag(pfgColLines))
        m_grid->setColLines(false);
    if (!kept.testFlag(pfgRowLines))
        m_grid->setRowLines(false);
    if (!kept.testFlag(pfgColumnResize))
        m_grid->switchOff(DBGrid::ColumnResize);
    if (!kept.testFlag(pfgColumnMove))
        m_grid->switchOff(DBGrid::ColumnMove);
    m_grid->setShowTitles(options->showTitles());
    m_grid->setAutoSort(options->autoSort());
    m_grid->setTitleButtons(options->titleButtons());
    m_grid->setTitleStyle(options->titleStyle());
    m_grid->setBorderStyle(options->borderStyle());
    m_grid->setOnGetCellProps(options->onGetCellProps());
    m_grid->setAutoFillColumns(options->autoFillColumns());
    m_grid->setColor(options->color());
    m_grid->setAlternateColor(options->alternateColor());
    // An empty list keeps the present columns. The rebuild comes after setAutoFillColumns, so the
    // new columns are fitted to the width at once.
    if (!options->columns().isEmpty())
        m_grid->rebuildColumns(options->columns());
}

void TPopUpForm::setLookupDisplay(const QString& text)
{
    if (text == m_displayText)
        return;
    if (m_options && !m_options->columns().isEmpty()) {
        // Forgetting the text also means that the same text is not taken as already applied on a
        // later call, when the explicit columns may be gone.
        m_displayText.clear(); // explicit columns stay
    } else {
        m_displayText = text;
        m_grid->rebuildColumns(TpelmoCustomDBLookupEdit::splitLookupDisplay(text));
    }
    // The grid holds the searched column's field name as a copy, which has to follow the columns
    // just built.
    m_grid->refreshLookupDisplayFieldName();
}

void TPopUpForm::setLookupDisplayIndex(int index)
{
    m_grid->setLookupDisplayIndex(index);
}

void TPopUpForm::setLookupSource(DataSource* source)
{
    if (m_grid->dataSource() != source)
        m_grid->setDataSource(source);
}

// ---------------------------------------------------------------------------------------------
// Showing and closing

void TPopUpForm::ShowPopup()
{
    // m_opening stops a nested call: the event processing below can lead back here before the
    // window is visible.
    if (!qobject_cast<TpelmoDBLookupEdit*>(m_editor) || isVisible() || m_opening)
        return;
    m_opening = true;
    try {
        Dataset* ds = gridDataset();
        if (ds && UseFilterFeature) {
            const Dataset::FilterHandler& now = ds->onFilterRecord();
            const PopupFilter* mine = now.target<PopupFilter>();
            // If the popup's filter is already installed, it must not be saved as the dataset's
            // own: FilterRecord calls the saved handler and would then call itself without end.
            if (mine && mine->popup == this) {
                m_savedFilterHandler = nullptr;
                m_savedFiltered = false;
                m_savedFilterText.clear();
            } else {
                ds->checkBrowseMode();
                // The handler, flag and text are saved before any of them is changed;
                // restoreFilter needs all three.
                m_savedFilterHandler = now;
                m_savedFiltered = ds->isFiltered();
                m_savedFilterText = ds->filter();
                ds->setOnFilterRecord(PopupFilter{this});
                // A filter text that was switched off would come into force when Search turns
                // filtering on, so it is removed. A text that was in force stays and keeps
                // narrowing the rows.
                if (!m_savedFiltered)
                    ds->setFilter(QString());
                ds->setFiltered(false); // the first search switches it on
            }
        }
        // The exit handler is off while showing the window may shift the focus, and goes back on
        // along both the normal and the failing path.
        m_editor->setExitHandlerAttached(false);
        // Pending messages are handled first; typing waits for the list to be up.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // A QPointer, because the widget may be destroyed while the window comes up; it then turns
        // null and the focus step is skipped.
        QPointer<QWidget> focused = QApplication::focusWidget();

        const QPoint place = m_editor->mapToGlobal(QPoint(0, m_editor->height()));
        const int width = m_options && m_options->dropDownWidth() != 0 ? m_options->dropDownWidth()
                                                                       : m_editor->width() + m_extraWidth;
        // A drop-down count of 8 gives 10 rows, or 11 with titles; at 20 pixels a row the window
        // is then 200 or 220 high. Without options, or with a count below 1, the base is 10 rows.
        int rows = m_options && m_options->dropDownCount() >= 1 ? m_options->dropDownCount() + 2 : 10;
        if (m_grid->showTitles())
            ++rows;
        setGeometry(place.x(), place.y(), width, m_grid->verticalHeader()->defaultSectionSize() * rows);
        show();
        raise();

        if (focused) {
            // Raising the list can still take the focus, so it is handed back to the widget that
            // had it.
            focused->activateWindow();
            focused->setFocus(Qt::OtherFocusReason);
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    } catch (...) {
        m_editor->setExitHandlerAttached(true);
        m_opening = false;
        throw;
    }
    m_editor->setExitHandlerAttached(true);
    m_opening = false;
}

void TPopUpForm::restoreFilter()
{
    // UseFilterFeature and the data source have to be the same as when the list opened, since they
    // decide whether and where the saved filter goes back.
    Dataset* ds = gridDataset();
    if (!ds || !UseFilterFeature)
        return;
    ds->setOnFilterRecord(m_savedFilterHandler);
    ds->setFilter(m_savedFilterText);
    ds->setFiltered(m_savedFiltered);
    m_filterText.clear();
    m_filterUpper.clear();
}

void TPopUpForm::ClosePopup()
{
    if (!isVisible())
        return;
    // The filter goes back before the report, so the handler already finds the dataset with its
    // own filter. Closing a hidden list does nothing and reports nothing.
    restoreFilter();
    hide();
    m_onClose(2, {});
}

// ---------------------------------------------------------------------------------------------
// Searching and filtering

bool TPopUpForm::Search(const QString& text, bool& Exact)
{
    // Both texts are set before the dataset is filtered, because FilterRecord reads them for the
    // rows it is asked about.
    m_filterText = text;
    m_filterUpper = text.toUpper();
    Exact = false;
    Dataset* ds = gridDataset();
    if (!ds)
        return false;
    if (UseFilterFeature) {
        if (ds->isFiltered())
            ds->setOnFilterRecord(Dataset::FilterHandler(ds->onFilterRecord())); // filters again
        else
            ds->setFiltered(true);
    } else if (ds->isFiltered()) {
        // Without the filter feature the search is meant to reach every row, so an active filter
        // is switched off.
        ds->setFiltered(false);
    }
    const bool found = m_grid->LocateText(text, SearchOnlyFromBegin, Exact);
    // The record found heads the list, with what follows it below.
    if (found && ds->currentIndex() >= 0 && m_grid->model()->columnCount() > 0)
        m_grid->scrollTo(m_grid->model()->index(ds->currentIndex(), 0), QAbstractItemView::PositionAtTop);
    return found;
}

bool TPopUpForm::FilterRecord(Dataset& dataSet)
{
    // The dataset's own handler keeps its say: a row must pass both tests. With no search text or
    // no searched column, its answer alone decides.
    const bool own = m_savedFilterHandler ? m_savedFilterHandler(dataSet) : true;
    bool mine = true;
    const QString& name = m_grid->LookupDisplayFieldName();
    if (m_grid->lookupDisplayIndex() >= 0 && !m_filterText.isEmpty() && !name.isEmpty()) {
        // The kept upper-cased text of the value: a null value gives the empty text, which never
        // holds the non-empty filter text, so it is rejected.
        const QString text = dataSet.searchText(*dataSet.fieldByName(name));
        // Typed "iva" is compared as "IVA": "SIVAK" passes by default, but with
        // FilterOnlyFromBegin only texts such as "IVANOV" do.
        mine = FilterOnlyFromBegin ? text.startsWith(m_filterUpper) : text.contains(m_filterUpper);
    }
    return own && mine;
}

void TPopUpForm::SetSearching(bool searching)
{
    // Grid and picture share one layout cell, so they are switched in opposite directions.
    m_picture->setVisible(searching);
    m_grid->setVisible(!searching);
}

} // namespace arenda
