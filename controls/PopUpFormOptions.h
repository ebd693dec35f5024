#pragma once

#include "controls/PopUpFormColumns.h"

#include <QColor>
#include <QFlags>
#include <functional>

class QFont;
class QObject;

namespace arenda {

class Field;

// Grid features of the lookup popup that its options may keep on.
enum TPopUpGridOption
{
    pfgIndicator = 0x01,
    pfgColLines = 0x02,
    pfgRowLines = 0x04,
    pfgColumnResize = 0x08,
    pfgColumnMove = 0x10,
};
Q_DECLARE_FLAGS(TPopUpGridOptions, TPopUpGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TPopUpGridOptions)

// How the popup grid draws its titles: its own plain style, the standard style or the
// platform's native style.
enum class TitleStyle
{
    Own,
    Standard,
    Native
};

// The popup grid's border.
enum class GridBorderStyle
{
    None,
    Single
};

// Called for every cell the popup grid draws, while the cell's field reads the cell's row: the
// handler may change the font and the background (an invalid colour: the grid's own).
using TGetCellPropsEvent =
    std::function<void(QObject* Sender, Field* field, QFont& AFont, QColor& Background)>;

// The look and the columns of the lookup edit's drop-down list. Setters only store; the popup
// takes the values when its ApplyOptions runs. Colours: an invalid colour is the system's
// window colour.
class TPopUpFormOptions : public Persistent
{
public:
    // owner: the lookup edit that created the options.
    explicit TPopUpFormOptions(QObject* owner = nullptr);
    QString className() const override { return QStringLiteral("TPopUpFormOptions"); }
    // From other options: AutoSort, DropDownCount, DropDownWidth, Options, ShowTitles,
    // TitleButtons, TitleStyle, BorderStyle, Color and AlternateColor; AutoFillColumns, Columns
    // and OnGetCellProps stay. From anything else, the standard assignment.
    void Assign(const Persistent& source) override;

    QObject* owner() const { return m_owner; }

    // Background of every second row; the same as Color until set.
    QColor alternateColor() const { return m_alternateColorSet ? m_alternateColor : m_color; }
    void setAlternateColor(const QColor& color);
    bool autoFillColumns() const { return m_autoFillColumns; }
    void setAutoFillColumns(bool fill) { m_autoFillColumns = fill; }
    bool autoSort() const { return m_autoSort; }
    void setAutoSort(bool sort) { m_autoSort = sort; }
    GridBorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(GridBorderStyle style) { m_borderStyle = style; }
    const QColor& color() const { return m_color; }
    void setColor(const QColor& color) { m_color = color; }
    TPopUpFormColumns& columns() { return m_columns; }
    const TPopUpFormColumns& columns() const { return m_columns; }
    void setColumns(const TPopUpFormColumns& columns) { m_columns.Assign(columns); }
    int dropDownCount() const { return m_dropDownCount; }
    void setDropDownCount(int count) { m_dropDownCount = count; }
    int dropDownWidth() const { return m_dropDownWidth; }
    void setDropDownWidth(int width) { m_dropDownWidth = width; }
    const TGetCellPropsEvent& onGetCellProps() const { return m_onGetCellProps; }
    void setOnGetCellProps(TGetCellPropsEvent handler) { m_onGetCellProps = std::move(handler); }
    TPopUpGridOptions options() const { return m_options; }
    void setOptions(TPopUpGridOptions options) { m_options = options; }
    bool showTitles() const { return m_showTitles; }
    void setShowTitles(bool show) { m_showTitles = show; }
    bool titleButtons() const { return m_titleButtons; }
    void setTitleButtons(bool buttons) { m_titleButtons = buttons; }
    TitleStyle titleStyle() const { return m_titleStyle; }
    void setTitleStyle(TitleStyle style) { m_titleStyle = style; }

private:
    QObject* m_owner;
    QColor m_alternateColor;
    bool m_alternateColorSet = false;
    bool m_autoFillColumns = false;
    bool m_autoSort = false;
    GridBorderStyle m_borderStyle = GridBorderStyle::None;
    QColor m_color; // the window colour
    TPopUpFormColumns m_columns;
    int m_dropDownCount = 8;
    int m_dropDownWidth = 0;
    TGetCellPropsEvent m_onGetCellProps;
    TPopUpGridOptions m_options = TPopUpGridOptions(pfgColLines) | pfgRowLines;
    bool m_showTitles = false;
    bool m_titleButtons = false;
    TitleStyle m_titleStyle = TitleStyle::Own;
};

} // namespace arenda
