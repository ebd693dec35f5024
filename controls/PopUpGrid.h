#pragma once

#include "controls/DBGrid.h"
#include "controls/PopUpFormOptions.h"

#include <QColor>
#include <QTimer>
#include <functional>
#include <vector>

namespace arenda {

class TPopUpFormColumns;

// The grid of the lookup popup: a read-only data grid with whole-row selection that shows the
// lookup dataset, with the look its options give (column alignment, colours, display formats,
// check boxes and pictures, titles, grid lines, filling the width). It knows the searched
// column (the lookup edit's LookupDisplayIndex) and searches the dataset for a text in it.
// Enter and a click on a cell accept the row, Escape cancels: the grid reports them and leaves
// the closing to its popup.
class TPopUpGrid : public DBGrid
{
    Q_OBJECT
public:
    explicit TPopUpGrid(QWidget* parent = nullptr);
    ~TPopUpGrid() override;

    // The searched column: its index, and the field name of the grid column there (empty when
    // the index addresses no column).
    int lookupDisplayIndex() const { return m_lookupDisplayIndex; }
    void setLookupDisplayIndex(int index);
    const QString& LookupDisplayFieldName() const { return m_lookupDisplayFieldName; }
    void refreshLookupDisplayFieldName();

    // Columns: one per field name with the grid's defaults, or one per column definition.
    void rebuildColumns(const QStringList& fieldNames);
    void rebuildColumns(const TPopUpFormColumns& columns);
    // The definition a column was made from (a default one for plain columns).
    const TPopUpColumn& columnLook(int index) const;

    // Looks that the options hand over.
    bool colLines() const { return m_colLines; }
    void setColLines(bool lines);
    bool rowLines() const { return m_rowLines; }
    void setRowLines(bool lines);
    bool showTitles() const { return options().testFlag(Titles); }
    void setShowTitles(bool show);
    void switchOff(DBGrid::Option option);
    bool autoSort() const { return m_autoSort; }
    void setAutoSort(bool sort);
    bool titleButtons() const { return m_titleButtons; }
    void setTitleButtons(bool buttons);
    TitleStyle titleStyle() const { return m_titleStyle; }
    void setTitleStyle(TitleStyle style);
    GridBorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(GridBorderStyle style);
    const TGetCellPropsEvent& onGetCellProps() const { return m_onGetCellProps; }
    void setOnGetCellProps(TGetCellPropsEvent handler);
    bool autoFillColumns() const { return m_autoFillColumns; }
    void setAutoFillColumns(bool fill);
    const QColor& color() const { return m_color; }
    void setColor(const QColor& color);
    const QColor& alternateColor() const { return m_alternateColor; }
    void setAlternateColor(const QColor& color);

    // Finds the first record, in the dataset's order, whose text in the searched column
    // contains the text (or starts with it), without regard to case, and makes it current; the
    // dataset's linked controls hear of it once. Without a match the dataset stays where it
    // was. Exact: the found record's text equals the text, without regard to case.
    bool LocateText(const QString& text, bool onlyFromBegin, bool& exact);

    // Reads the searched column's texts of the dataset in small slices while the event loop is
    // idle, so that the first search after typing finds them ready.
    void prepareSearch();
    bool searchPrepared() const { return !m_prepare.isActive(); }

    // The row accepted (Enter, a click on a cell) and the list cancelled (Escape).
    std::function<void()> onAccept;
    std::function<void()> onCancel;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Cells;
    class TitleLook;

    void applyLines();
    void fillColumns();
    void titleClicked(int section);
    void prepareSlice();

    int m_lookupDisplayIndex = 0;
    QString m_lookupDisplayFieldName;
    std::vector<TPopUpColumn> m_looks; // by column
    TPopUpColumn m_defaultLook;
    bool m_colLines = true;
    bool m_rowLines = true;
    bool m_autoSort = false;
    bool m_titleButtons = false;
    TitleStyle m_titleStyle = TitleStyle::Own;
    GridBorderStyle m_borderStyle = GridBorderStyle::None;
    TGetCellPropsEvent m_onGetCellProps;
    bool m_autoFillColumns = false;
    QColor m_color;
    QColor m_alternateColor;
    TitleLook* m_titles = nullptr;
    QTimer m_prepare;
};

} // namespace arenda
