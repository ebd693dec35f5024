#pragma once

#include "controls/Persistent.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <memory>

namespace arenda {

// Vertical place of a title's text in its cell.
enum class TitleLayout
{
    Top,
    Center,
    Bottom
};

// Direction of a title's text.
enum class TitleOrientation
{
    Horizontal,
    Vertical90,
    Horizontal180,
    Vertical270,
    Horizontal360
};

// The title settings of one column definition of the lookup popup. Colours: an invalid colour
// is the system colour of the place (button face for titles).
class TPopUpColumnTitle : public Persistent
{
public:
    QString className() const override { return QStringLiteral("TPopUpColumnTitle"); }
    // Copies Alignment, Caption, Color, Layout and Orientation of another title.
    void Assign(const Persistent& source) override;

    Qt::Alignment alignment() const { return m_settings.alignment; }
    void setAlignment(Qt::Alignment alignment) { m_settings.alignment = alignment; }
    const QString& caption() const { return m_settings.caption; }
    void setCaption(const QString& caption) { m_settings.caption = caption; }
    const QColor& color() const { return m_settings.color; }
    void setColor(const QColor& color) { m_settings.color = color; }
    TitleLayout layout() const { return m_settings.layout; }
    void setLayout(TitleLayout layout) { m_settings.layout = layout; }
    TitleOrientation orientation() const { return m_settings.orientation; }
    void setOrientation(TitleOrientation orientation) { m_settings.orientation = orientation; }

private:
    struct Settings
    {
        Qt::Alignment alignment = Qt::AlignLeft;
        QString caption;
        QColor color; // the button face
        TitleLayout layout = TitleLayout::Top;
        TitleOrientation orientation = TitleOrientation::Horizontal;
    };
    Settings m_settings;
};

// One column definition of the lookup popup's options. Colours: an invalid colour is the
// system colour of the place (the window colour for cells).
class TPopUpColumn : public Persistent
{
public:
    TPopUpColumn();
    TPopUpColumn(const TPopUpColumn& other);
    TPopUpColumn& operator=(const TPopUpColumn& other);
    QString className() const override { return QStringLiteral("TPopUpColumn"); }
    // Copies every setting of another column definition, its title included.
    void Assign(const Persistent& source) override;

    Qt::Alignment alignment() const { return m_settings.alignment; }
    void setAlignment(Qt::Alignment alignment) { m_settings.alignment = alignment; }
    const QColor& color() const { return m_settings.color; }
    void setColor(const QColor& color) { m_settings.color = color; }
    // How numbers and dates of the column are written: "0.00", "#,##0.00", "dd.mm.yyyy hh:nn".
    const QString& displayFormat() const { return m_settings.displayFormat; }
    void setDisplayFormat(const QString& format) { m_settings.displayFormat = format; }
    const QString& fieldName() const { return m_settings.fieldName; }
    // The title's caption follows the field name while it is empty or equal to the old name.
    void setFieldName(const QString& name);
    // A font kept for the column's owner; the grid never takes it.
    const QFont* font() const { return m_settings.font; }
    void setFont(const QFont* font) { m_settings.font = font; }
    // Pictures by index (resource paths); a column with pictures shows the picture whose index
    // is the field's value instead of the text.
    const QStringList* imageList() const { return m_settings.imageList; }
    void setImageList(const QStringList* images) { m_settings.imageList = images; }
    // Share of the extra width a column takes when the grid fills its width (0: none).
    int sizePriority() const { return m_settings.sizePriority; }
    void setSizePriority(int priority) { m_settings.sizePriority = priority; }
    TPopUpColumnTitle& title() { return *m_title; }
    const TPopUpColumnTitle& title() const { return *m_title; }
    // Values that show a ticked or an empty box instead of the text.
    const QString& valueChecked() const { return m_settings.valueChecked; }
    void setValueChecked(const QString& value) { m_settings.valueChecked = value; }
    const QString& valueUnchecked() const { return m_settings.valueUnchecked; }
    void setValueUnchecked(const QString& value) { m_settings.valueUnchecked = value; }
    int width() const { return m_settings.width; }
    void setWidth(int width) { m_settings.width = width; }

    // The name of the definition in a list of columns: the field name, or "caption -> field
    // name" when it has a title caption; without a field name, the class name.
    QString displayName() const;

private:
    struct Settings
    {
        Qt::Alignment alignment = Qt::AlignLeft;
        QColor color; // the window colour
        QString displayFormat;
        QString fieldName;
        const QFont* font = nullptr;
        const QStringList* imageList = nullptr;
        int sizePriority = 1;
        QString valueChecked;
        QString valueUnchecked;
        int width = 65;
    };
    Settings m_settings;
    std::unique_ptr<TPopUpColumnTitle> m_title;
};

} // namespace arenda
