/*
 * Shows the lookup dataset as a read-only list, draws its cells and titles after per-column looks,
 * and finds the record for a typed text. rebuildColumns fills m_looks in step with the grid's
 * columns, and the delegate, the title style and the width sharing all read them through
 * columnLook. LocateText searches the column chosen by setLookupDisplayIndex and moves the dataset
 * there. prepareSearch starts a timer that gets the search texts ready in short slices beforehand.
 * Accepting and cancelling leave the grid only through the onAccept and onCancel callbacks.
 */
#include "controls/PopUpGrid.h"

#include "controls/GridIndicator.h"
#include "controls/PopUpFormColumns.h"
#include "dataset/Dataset.h"
#include "dataset/DateTimeText.h"
#include "dataset/Field.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>

namespace arenda {

namespace {

// A number written after a format such as "0.00", "#,##0.00" or "0": the decimals are the
// digits after the point, a comma asks for grouping.
QString formatNumber(const Field& field, const QVariant& value, const QString& format)
{
    // "#,##0.00" gives two decimals and grouping, so an integer 1234 reads "1,234.00" in an
    // English locale; "0" gives "1234". Counting stops at the first character that is neither 0
    // nor #, and other literal text in the format is not written.
    const int point = format.indexOf(QLatin1Char('.'));
    int decimals = 0;
    if (point >= 0)
        for (int i = point + 1;
             i < format.size() && (format[i] == QLatin1Char('0') || format[i] == QLatin1Char('#')); ++i)
            ++decimals;
    const bool grouping = format.contains(QLatin1Char(','));
    QLocale locale;
    if (!grouping)
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Money formats itself, so its value does not pass through a floating-point number.
    if (field.kind() == FieldKind::Money)
        return value.value<Money>().format(locale, decimals, grouping);
    if (decimals == 0)
        return locale.toString(value.toLongLong());
    return locale.toString(double(value.toLongLong()), 'f', decimals);
}

// A date-time written after a format of the old platform: d, m, y, h, n (minutes), s.
QString formatDateTimeAs(const QDateTime& value, const QString& format)
{
    // The format is translated letter by letter, whatever its case, because Qt reads M as month
    // and m as minute: "dd.mm.yyyy hh:nn" becomes "dd.MM.yyyy HH:mm". Hours always come out on the
    // 24-hour clock, and other characters pass to Qt unchanged.
    QString qt;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        switch (c.toLower().unicode()) {
        case 'm':
            qt += QLatin1Char('M');
            break;
        case 'n':
            qt += QLatin1Char('m');
            break;
        case 'h':
            qt += QLatin1Char('H');
            break;
        case 'd':
        case 'y':
        case 's':
            qt += c.toLower();
            break;
        default:
            qt += c;
            break;
        }
    }
    return value.toString(qt);
}

} // namespace

// Draws the cells with the look of their column definitions.
class TPopUpGrid::Cells : public QStyledItemDelegate
{
public:
    explicit Cells(TPopUpGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The option arrives as const, so the look is built up in a copy; the base class first
        // fills it with the model's own text, font and alignment.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const TPopUpColumn& look = m_grid->columnLook(index.column());
        Dataset* ds = m_grid->dataset();
        Field* field = m_grid->columnField(index.column());

        // For a field's column a left-aligned look counts as no wish, and the alignment from the
        // model stays; another alignment replaces it.
        if (look.alignment() != Qt::AlignLeft || !field)
            opt.displayAlignment = look.alignment() | Qt::AlignVCenter;
        // The column's colour goes before the grid's, but on every second row (index 1, 3 and so
        // on) an alternate colour that differs from the grid's replaces both.
        QColor background = look.color().isValid() ? look.color() : m_grid->color();
        if (index.row() % 2 == 1 && m_grid->alternateColor().isValid() &&
            m_grid->alternateColor() != m_grid->color())
            background = m_grid->alternateColor();
        QFont font = opt.font;
        // The handler gets the font and background chosen so far by reference and can change both,
        // so it has to run before they are put into opt.
        if (m_grid->onGetCellProps() && field && ds)
            ds->readRowAt(index.row(), [&] { m_grid->onGetCellProps()(m_grid, field, font, background); });
        opt.font = font;
        opt.fontMetrics = QFontMetrics(font);
        if (background.isValid())
            opt.backgroundBrush = background;

        if (field && ds) {
            const QVariant value = ds->valueAt(index.row(), *field);
            const QString text = field->textOf(value);
            // A column with either check text is a check column and ignores its images and format.
            // With "Yes" for checked and nothing for unchecked, "Yes" gives a ticked box, an empty
            // text an empty box, and "Maybe" is drawn as text.
            if (!look.valueChecked().isEmpty() || !look.valueUnchecked().isEmpty()) {
                if (text == look.valueChecked() || text == look.valueUnchecked()) {
                    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
                    opt.checkState = text == look.valueChecked() ? Qt::Checked : Qt::Unchecked;
                    opt.text.clear();
                }
            } else if (look.imageList() && value.isValid() && field->kind() == FieldKind::Integer) {
                // The integer picks a picture by its position: with three pictures, 2 draws the
                // last one. For 3 or -1 the cell stays empty, because the text is cleared before
                // the range is tested.
                const qint64 n = value.toLongLong();
                opt.text.clear();
                if (n >= 0 && n < look.imageList()->size()) {
                    opt.icon = QIcon(look.imageList()->at(int(n)));
                    opt.features |= QStyleOptionViewItem::HasDecoration;
                    opt.decorationAlignment = look.alignment() | Qt::AlignVCenter;
                }
            } else if (!look.displayFormat().isEmpty() && value.isValid()) {
                // Fields of other kinds keep the model's text even when a format is set.
                if (field->kind() == FieldKind::Integer || field->kind() == FieldKind::Money)
                    opt.text = formatNumber(*field, value, look.displayFormat());
                else if (field->kind() == FieldKind::DateTime)
                    opt.text = formatDateTimeAs(value.toDateTime(), look.displayFormat());
            }
        }
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : m_grid->style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        // The grid lines the options keep.
        painter->save();
        // The lines come after the cell's contents, so the background cannot cover them; each cell
        // draws just its right and bottom edges.
        painter->setPen(m_grid->palette().color(QPalette::Mid));
        if (m_grid->colLines())
            painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        if (m_grid->rowLines())
            painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }

private:
    TPopUpGrid* m_grid;
};

// Draws the titles with the look of their column definitions: colour, alignment, layout and
// direction of the caption.
class TPopUpGrid::TitleLook : public QProxyStyle
{
public:
    // setStyle on a widget does not take ownership, so the grid becomes the parent and deletes the
    // style.
    explicit TitleLook(TPopUpGrid* grid) : m_grid(grid) { setParent(grid); }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
        // Anything but the section and label of a horizontal header goes to the base style
        // unchanged.
        if (!header || header->orientation != Qt::Horizontal ||
            (element != CE_HeaderSection && element != CE_HeaderLabel)) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const TPopUpColumnTitle& title = m_grid->columnLook(header->section).title();
        if (element == CE_HeaderSection) {
            // The base style draws the section first; the colour then fills it one pixel inside,
            // which leaves the frame visible.
            QProxyStyle::drawControl(element, option, painter, widget);
            if (title.color().isValid())
                painter->fillRect(header->rect.adjusted(1, 1, -1, -1), title.color());
            return;
        }
        Qt::Alignment vertical = Qt::AlignTop;
        if (title.layout() == TitleLayout::Center)
            vertical = Qt::AlignVCenter;
        else if (title.layout() == TitleLayout::Bottom)
            vertical = Qt::AlignBottom;
        const Qt::Alignment alignment = title.alignment() | vertical;
        int angle = 0;
        // Positive angles turn clockwise in QPainter, so -90 makes the caption read upwards and 90
        // downwards.
        switch (title.orientation()) {
        case TitleOrientation::Vertical90:
            angle = -90;
            break;
        case TitleOrientation::Horizontal180:
            angle = 180;
            break;
        case TitleOrientation::Vertical270:
            angle = 90;
            break;
        default:
            break;
        }
        const QRect area = header->rect.adjusted(3, 1, -3, -1);
        painter->save();
        painter->setPen(header->palette.color(QPalette::ButtonText));
        if (angle == 0) {
            painter->drawText(area, int(alignment), header->text);
        } else {
            // With the origin moved to the middle of the title, the caption turns about its centre
            // and stays within the title.
            painter->translate(area.center());
            painter->rotate(angle);
            // A quarter turn swaps the sides: for an area 40 wide and 120 high the text is laid
            // out in 120 by 40, which covers the area again once rotated. The alignment applies to
            // the caption before it is turned.
            QRect turned(QPoint(0, 0), angle == 180 ? area.size() : area.size().transposed());
            turned.moveCenter(QPoint(0, 0));
            painter->drawText(turned, int(alignment), header->text);
        }
        painter->restore();
    }

private:
    TPopUpGrid* m_grid;
};

TPopUpGrid::TPopUpGrid(QWidget* parent) : DBGrid(parent)
{
    // The grid's defaults without editing, titles and indicator, plus whole-row selection and
    // thumb tracking; the lines are drawn by the cells.
    setOptions(Options(ColumnResize) | ColumnMove | ColLines | RowLines | Tabs | ConfirmDelete |
               CancelOnExit | RowSelect | ThumbTracking);
    setReadOnly(true);
    setItemDelegate(new Cells(this));
    m_titles = new TitleLook(this);
    horizontalHeader()->setStyle(m_titles);
    // The header reports clicks only while its sections are clickable; setAutoSort and
    // setTitleButtons turn that on.
    horizontalHeader()->setSectionsClickable(false);
    applyLines();
    // One click on a row accepts it.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && onAccept)
            onAccept();
    });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TPopUpGrid::titleClicked);
    // An interval of 0 fires whenever the event loop has no other events waiting; the timer stands
    // still until prepareSearch starts it.
    m_prepare.setInterval(0);
    connect(&m_prepare, &QTimer::timeout, this, &TPopUpGrid::prepareSlice);
}

TPopUpGrid::~TPopUpGrid()
{
    // The title style is a child of the grid and is deleted after this body, so the header must
    // stop using it first.
    horizontalHeader()->setStyle(nullptr);
}

// ---------------------------------------------------------------------------------------------
// The searched column

void TPopUpGrid::setLookupDisplayIndex(int index)
{
    m_lookupDisplayIndex = index;
    refreshLookupDisplayFieldName();
}

void TPopUpGrid::refreshLookupDisplayFieldName()
{
    // The name is a copy taken at this moment, so it has to be refreshed after the columns change.
    // An index outside the columns, such as 2 with two columns, gives an empty name, which stands
    // for "no searched column".
    const int count = columnCount();
    m_lookupDisplayFieldName = count > 0 && m_lookupDisplayIndex >= 0 && m_lookupDisplayIndex < count
                                   ? column(m_lookupDisplayIndex).fieldName
                                   : QString();
}

// ---------------------------------------------------------------------------------------------
// Columns

void TPopUpGrid::rebuildColumns(const QStringList& fieldNames)
{
    // Painting is held back until the columns and their looks match again.
    setUpdatesEnabled(false);
    horizontalHeader()->setStretchLastSection(false);
    // Looks and columns are emptied together and refilled in the same order; columnLook relies on
    // equal indexes.
    m_looks.clear();
    clearColumns();
    for (const QString& name : fieldNames) {
        TPopUpColumn look;
        look.setFieldName(name);
        look.setWidth(0);
        m_looks.push_back(look);
        addColumn(name, QString(), 0);
    }
    // Columns of the grid's defaults: the last one takes the rest of the width.
    horizontalHeader()->setStretchLastSection(!fieldNames.isEmpty());
    fillColumns();
    setUpdatesEnabled(true);
}

void TPopUpGrid::rebuildColumns(const TPopUpFormColumns& columns)
{
    setUpdatesEnabled(false);
    horizontalHeader()->setStretchLastSection(false);
    m_looks.clear();
    clearColumns();
    for (int i = 0; i < columns.count(); ++i) {
        const TPopUpColumn& definition = columns.items(i);
        // The definition is copied, so later changes to the options show only after another
        // rebuild. The last column is not stretched here, which leaves the defined widths in
        // force.
        m_looks.push_back(definition);
        addColumn(definition.fieldName(), definition.title().caption(), definition.width());
    }
    fillColumns();
    setUpdatesEnabled(true);
}

const TPopUpColumn& TPopUpGrid::columnLook(int index) const
{
    // Callers pass an index unchecked, so one without a look gets the default look.
    if (index < 0 || index >= int(m_looks.size()))
        return m_defaultLook;
    return m_looks[std::size_t(index)];
}

void TPopUpGrid::fillColumns()
{
    // Shares the width left over among the columns by their size priority; one with priority 0 or
    // less keeps its width.
    if (!m_autoFillColumns || columnCount() == 0)
        return;
    QHeaderView* titles = horizontalHeader();
    int used = 0;
    int priorities = 0;
    for (int c = 0; c < columnCount(); ++c) {
        used += titles->sectionSize(c);
        priorities += std::max(0, columnLook(c).sizePriority());
    }
    // Negative when the columns are wider than the view, in which case the same sums narrow them.
    const int extra = viewport()->width() - used;
    if (extra == 0 || priorities == 0)
        return;
    int given = 0;
    int last = -1;
    for (int c = 0; c < columnCount(); ++c) {
        const int priority = std::max(0, columnLook(c).sizePriority());
        if (priority == 0)
            continue;
        // Integer division leaves a remainder: 100 spare pixels over priorities 1 and 2 give 33
        // and 66, and the missing one goes to the last sharing column below.
        const int share = extra * priority / priorities;
        // No column goes below the header's minimum, so after narrowing the columns may still be
        // wider than the view.
        titles->resizeSection(c, std::max(titles->minimumSectionSize(), titles->sectionSize(c) + share));
        given += share;
        last = c;
    }
    if (last >= 0 && extra - given != 0)
        titles->resizeSection(
            last, std::max(titles->minimumSectionSize(), titles->sectionSize(last) + extra - given));
}

void TPopUpGrid::resizeEvent(QResizeEvent* event)
{
    DBGrid::resizeEvent(event);
    // The spare width changes with the size of the grid, so it is shared out anew.
    fillColumns();
}

// ---------------------------------------------------------------------------------------------
// Look

void TPopUpGrid::applyLines()
{
    setShowGrid(false); // the cells draw the lines the options keep
    viewport()->update();
}

void TPopUpGrid::setColLines(bool lines)
{
    m_colLines = lines;
    applyLines();
}

void TPopUpGrid::setRowLines(bool lines)
{
    m_rowLines = lines;
    applyLines();
}

void TPopUpGrid::setShowTitles(bool show)
{
    setOptions(show ? options() | Titles : options() & ~Options(Titles));
    // Runs after setOptions, so that Qt's own grid lines are off whatever the options carry.
    applyLines();
}

void TPopUpGrid::switchOff(DBGrid::Option option)
{
    setOptions(options() & ~Options(option));
    applyLines();
}

void TPopUpGrid::setAutoSort(bool sort)
{
    m_autoSort = sort;
    // Sorting and title buttons both need clicks, so switching one off must not disable the other.
    horizontalHeader()->setSectionsClickable(m_autoSort || m_titleButtons);
}

void TPopUpGrid::setTitleButtons(bool buttons)
{
    m_titleButtons = buttons;
    horizontalHeader()->setSectionsClickable(m_autoSort || m_titleButtons);
    horizontalHeader()->setHighlightSections(buttons);
}

void TPopUpGrid::setTitleStyle(TitleStyle style)
{
    // The style is only exchanged, not deleted; m_titles stays with the grid and can be set again.
    m_titleStyle = style;
    // The native style draws its titles its own way; the others take the column titles' look.
    horizontalHeader()->setStyle(style == TitleStyle::Native ? nullptr : m_titles);
}

void TPopUpGrid::setBorderStyle(GridBorderStyle style)
{
    m_borderStyle = style;
    setFrameShape(style == GridBorderStyle::None ? QFrame::NoFrame : QFrame::Box);
}

void TPopUpGrid::setOnGetCellProps(TGetCellPropsEvent handler)
{
    m_onGetCellProps = std::move(handler);
    viewport()->update();
}

void TPopUpGrid::setAutoFillColumns(bool fill)
{
    m_autoFillColumns = fill;
    fillColumns();
}

void TPopUpGrid::setColor(const QColor& color)
{
    m_color = color;
    QPalette p = palette();
    // An invalid colour takes the default palette's base colour, while m_color stays invalid for
    // the cells to test.
    p.setColor(QPalette::Base, color.isValid() ? color : QPalette().color(QPalette::Base));
    setPalette(p);
    viewport()->update();
}

void TPopUpGrid::setAlternateColor(const QColor& color)
{
    m_alternateColor = color;
    viewport()->update();
}

void TPopUpGrid::titleClicked(int section)
{
    Dataset* ds = dataset();
    Field* field = columnField(section);
    // With title buttons alone a click gets this far but sorts nothing.
    if (!m_autoSort || !ds || !ds->isActive() || !field)
        return;
    // A second click on the same column turns the order round.
    const QList<Dataset::SortField>& now = ds->sortFields();
    // The first click sorts ascending, the second descending, the third ascending again. If the
    // dataset is sorted by several fields, a click starts afresh with this one ascending. The
    // direction is worked out before setSortFields replaces the list that is being read.
    const bool descending = now.size() == 1 &&
                            now.first().field.compare(field->fieldName(), Qt::CaseInsensitive) == 0 &&
                            !now.first().descending;
    ds->setSortFields({{field->fieldName(), descending}});
}

// ---------------------------------------------------------------------------------------------
// Searching

bool TPopUpGrid::LocateText(const QString& text, bool onlyFromBegin, bool& exact)
{
    exact = false;
    Dataset* ds = dataset();
    if (!ds || !ds->isActive())
        return false;
    const int count = columnCount();
    // Only a text field can be searched; without a searched column, or with another kind of field,
    // the dataset is left where it is.
    Field* searched = m_lookupDisplayIndex >= 0 && m_lookupDisplayIndex < count
                          ? columnField(m_lookupDisplayIndex)
                          : nullptr;
    if (!searched || searched->kind() != FieldKind::Text)
        return false;
    Field* field = ds->fieldByName(m_lookupDisplayFieldName);
    bool found = false;
    // Controls on the dataset must not follow the moves made while searching; they are enabled
    // again on the failing path too.
    ds->disableControls();
    try {
        // The place is remembered so that a search without a result ends on the record where it
        // began.
        const Dataset::Bookmark mark = ds->bookmark();
        ds->first();
        const int index = ds->findText(*field, text, onlyFromBegin);
        if (index >= 0) {
            found = true;
            // moveBy takes a distance, not a position: from row 0 to a match at row 7 it is 7.
            ds->moveBy(index - ds->currentIndex());
            // Case is ignored, but the whole text must agree: on "Ivanov", "iva" is found without
            // being exact, while "IVANOV" is exact.
            exact = text.toUpper() == field->asString().toUpper();
        } else if (ds->bookmarkValid(mark)) {
            // The bookmark is tested first, as its record may no longer be there to go back to.
            ds->gotoBookmark(mark);
        }
    } catch (...) {
        ds->enableControls();
        throw;
    }
    ds->enableControls();
    return found;
}

void TPopUpGrid::prepareSearch()
{
    // A call while the preparation is running changes nothing.
    if (!m_prepare.isActive())
        m_prepare.start();
}

void TPopUpGrid::prepareSlice()
{
    // A few milliseconds per turn of the event loop, so that typing is never held up.
    Dataset* ds = dataset();
    // Looked up afresh on each turn, because the dataset may be closed or the searched column
    // changed in between. Without a field the timer stops, and only another prepareSearch starts
    // it again.
    Field* field = ds && ds->isActive() && !m_lookupDisplayFieldName.isEmpty()
                       ? ds->findField(m_lookupDisplayFieldName)
                       : nullptr;
    if (!field) {
        m_prepare.stop();
        return;
    }
    QElapsedTimer slice;
    slice.start();
    try {
        // The clock is read between batches of 100, so a slow batch can run past the 3
        // milliseconds. A true result ends the whole preparation, not just this slice.
        while (slice.elapsed() < 3) {
            if (ds->prepareSearchTexts(*field, 100)) {
                m_prepare.stop();
                return;
            }
        }
    } catch (...) {
        // A text that cannot be computed is computed again, and reported, by the search itself.
        m_prepare.stop();
    }
}

// ---------------------------------------------------------------------------------------------
// Keys

void TPopUpGrid::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape are consumed even when no callback is set, so the base grid does not act on
    // them; other keys go on to it.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        if (onAccept)
            onAccept();
        return;
    case Qt::Key_Escape:
        event->accept();
        if (onCancel)
            onCancel();
        return;
    default:
        DBGrid::keyPressEvent(event);
    }
}

} // namespace arenda
