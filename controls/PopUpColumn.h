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

    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; }
    const QString& caption() const { return m_caption; }
    void setCaption(const QString& caption) { m_caption = caption; }
    const QColor& color() const { return m_color; }
    void setColor(const QColor& color) { m_color = color; }
    TitleLayout layout() const { return m_layout; }
    void setLayout(TitleLayout layout) { m_layout = layout; }
    TitleOrientation orientation() const { return m_orientation; }
    void setOrientation(TitleOrientation orientation) { m_orientation = orientation; }

private:
    Qt::Alignment m_alignment = Qt::AlignLeft;
    QString m_caption;
    QColor m_color; // the button face
    TitleLayout m_layout = TitleLayout::Top;
    TitleOrientation m_orientation = TitleOrientation::Horizontal;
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

    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; }
    const QColor& color() const { return m_color; }
    void setColor(const QColor& color) { m_color = color; }
    // How numbers and dates of the column are written: "0.00", "#,##0.00", "dd.mm.yyyy hh:nn".
    const QString& displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString& format) { m_displayFormat = format; }
    const QString& fieldName() const { return m_fieldName; }
    // The title's caption follows the field name while it is empty or equal to the old name.
    void setFieldName(const QString& name);
    // A font kept for the column's owner; the grid never takes it.
    const QFont* font() const { return m_font; }
    void setFont(const QFont* font) { m_font = font; }
    // Pictures by index (resource paths); a column with pictures shows the picture whose index
    // is the field's value instead of the text.
    const QStringList* imageList() const { return m_imageList; }
    void setImageList(const QStringList* images) { m_imageList = images; }
    // Share of the extra width a column takes when the grid fills its width (0: none).
    int sizePriority() const { return m_sizePriority; }
    void setSizePriority(int priority) { m_sizePriority = priority; }
    TPopUpColumnTitle& title() { return *m_title; }
    const TPopUpColumnTitle& title() const { return *m_title; }
    // Values that show a ticked or an empty box instead of the text.
    const QString& valueChecked() const { return m_valueChecked; }
    void setValueChecked(const QString& value) { m_valueChecked = value; }
    const QString& valueUnchecked() const { return m_valueUnchecked; }
    void setValueUnchecked(const QString& value) { m_valueUnchecked = value; }
    int width() const { return m_width; }
    void setWidth(int width) { m_width = width; }

    // The name of the definition in a list of columns: the field name, or "caption -> field
    // name" when it has a title caption; without a field name, the class name.
    QString displayName() const;

private:
    Qt::Alignment m_alignment = Qt::AlignLeft;
    QColor m_color; // the window colour
    QString m_displayFormat;
    QString m_fieldName;
    const QFont* m_font = nullptr;
    const QStringList* m_imageList = nullptr;
    int m_sizePriority = 1;
    std::unique_ptr<TPopUpColumnTitle> m_title;
    QString m_valueChecked;
    QString m_valueUnchecked;
    int m_width = 65;
};

} // namespace arenda
