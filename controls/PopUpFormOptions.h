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
    QColor alternateColor() const
    {
        return m_settings.alternateColorSet ? m_settings.alternateColor : m_settings.color;
    }
    void setAlternateColor(const QColor& color);
    bool autoFillColumns() const { return m_autoFillColumns; }
    void setAutoFillColumns(bool fill) { m_autoFillColumns = fill; }
    bool autoSort() const { return m_settings.autoSort; }
    void setAutoSort(bool sort) { m_settings.autoSort = sort; }
    GridBorderStyle borderStyle() const { return m_settings.borderStyle; }
    void setBorderStyle(GridBorderStyle style) { m_settings.borderStyle = style; }
    const QColor& color() const { return m_settings.color; }
    void setColor(const QColor& color) { m_settings.color = color; }
    TPopUpFormColumns& columns() { return m_columns; }
    const TPopUpFormColumns& columns() const { return m_columns; }
    void setColumns(const TPopUpFormColumns& columns) { m_columns.Assign(columns); }
    int dropDownCount() const { return m_settings.dropDownCount; }
    void setDropDownCount(int count) { m_settings.dropDownCount = count; }
    int dropDownWidth() const { return m_settings.dropDownWidth; }
    void setDropDownWidth(int width) { m_settings.dropDownWidth = width; }
    const TGetCellPropsEvent& onGetCellProps() const { return m_onGetCellProps; }
    void setOnGetCellProps(TGetCellPropsEvent handler) { m_onGetCellProps = std::move(handler); }
    TPopUpGridOptions options() const { return m_settings.options; }
    void setOptions(TPopUpGridOptions options) { m_settings.options = options; }
    bool showTitles() const { return m_settings.showTitles; }
    void setShowTitles(bool show) { m_settings.showTitles = show; }
    bool titleButtons() const { return m_settings.titleButtons; }
    void setTitleButtons(bool buttons) { m_settings.titleButtons = buttons; }
    TitleStyle titleStyle() const { return m_settings.titleStyle; }
    void setTitleStyle(TitleStyle style) { m_settings.titleStyle = style; }

private:
    // What Assign copies.
    struct Settings
    {
        QColor alternateColor;
        bool alternateColorSet = false;
        bool autoSort = false;
        GridBorderStyle borderStyle = GridBorderStyle::None;
        QColor color; // the window colour
        int dropDownCount = 8;
        int dropDownWidth = 0;
        TPopUpGridOptions options = TPopUpGridOptions(pfgColLines) | pfgRowLines;
        bool showTitles = false;
        bool titleButtons = false;
        TitleStyle titleStyle = TitleStyle::Own;
    };
    QObject* m_owner;
    Settings m_settings;
    bool m_autoFillColumns = false;
    TPopUpFormColumns m_columns;
    TGetCellPropsEvent m_onGetCellProps;
};

} // namespace arenda
