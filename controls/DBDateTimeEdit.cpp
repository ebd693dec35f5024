/*
 * Implements an edit for one date-time field on top of DBEdit, which supplies the binding to the
 * dataset, the edit state and the reporting of refused values. textFor and readText turn a value
 * into text and back, and textOf and writeText plug them into the base class. The buttons, the
 * calendar and the Up and Down keys change the text with setText, which clears QLineEdit's
 * modified flag, so beginChange comes before it and setModified(true) after it. Clearing and
 * picking a date then commit at once, while a step waits for Enter, for leaving the edit or for
 * the saving of the row.
 */
#include "controls/DBDateTimeEdit.h"

#include "dataset/Dataset.h"
#include "dataset/DateTimeText.h"
#include "dataset/Field.h"
#include "dataset/ProgramLocale.h"

#include <QAction>
#include <QCalendarWidget>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

namespace arenda {

namespace {

// The small pictures of the edit's two buttons, drawn in the text colour.
QIcon arrowIcon(const QColor& color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const QPointF arrow[] = {{4.0, 6.0}, {12.0, 6.0}, {8.0, 11.0}};
    p.drawPolygon(arrow, 3);
    return QIcon(pixmap);
}

QIcon crossIcon(const QColor& color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5.0, 5.0), QPointF(11.0, 11.0));
    p.drawLine(QPointF(11.0, 5.0), QPointF(5.0, 11.0));
    return QIcon(pixmap);
}

// Drops seconds and milliseconds, so 09:05:37 becomes 09:05:00 and the value equals what its text
// can show. An invalid input gives an invalid result, which stands for "no value" in this class.
QDateTime toTheMinute(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    const QTime t = value.time();
    return makeDateTime(value.date(), QTime(t.hour(), t.minute()));
}

// One part of the shown text: where it starts, how long it is and what it counts.
struct Section
{
    int start = 0;
    int length = 0;
    char unit = 0; // 'd' day, 'M' month, 'y' year, 'H' hour, 'm' minute, 0 anything else
};

// Walks the format one run of equal letters at a time, with pos as the place in the shown text,
// not in the format. "dd.MM.yyyy HH:mm" gives the day at 0, month at 3, year at 6, hour at 11 and
// minute at 14. Separators move pos but give no section.
QList<Section> sectionsOf(const QString& format, const QDateTime& value, const QLocale& locale)
{
    QList<Section> sections;
    int pos = 0;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            // A quoted literal; two quotes stand for one.
            qsizetype end = format.indexOf(u'\'', i + 1);
            // Without a closing quote the rest of the format is literal text, and i then passes
            // the end and stops the loop.
            if (end < 0)
                end = format.size();
            // A literal counts without its quotes: 'at' adds 2, and the empty pair '' adds 1 for
            // the quote it shows.
            pos += std::max<int>(int(end - i - 1), end == i + 1 ? 1 : 0);
            i = end + 1;
            continue;
        }
        qsizetype end = i + 1;
        while (end < format.size() && format.at(end) == c)
            ++end;
        const QString token = format.mid(i, end - i);
        Section s;
        s.start = pos;
        switch (c.unicode()) {
        case u'd':
        case u'M':
        case u'y':
        case u'm':
            s.unit = char(c.unicode());
            break;
        case u'H':
        case u'h':
            s.unit = 'H';
            break;
        default:
            break;
        }
        // Each part is formatted alone and measured, because its width can depend on the value:
        // with "M", May takes one character and December two.
        s.length = s.unit ? int(locale.toString(value, token).size()) : int(token.size());
        if (s.unit)
            sections.append(s);
        pos += s.length;
        i = end;
    }
    return sections;
}

} // namespace

DBDateTimeEdit::DBDateTimeEdit(QWidget* parent) : DBEdit(parent)
{
    // Dates are written the Russian way whatever the machine's locale.
    setLocale(programLocale());
    m_clearAction = addAction(crossIcon(palette().color(QPalette::Text)), QLineEdit::TrailingPosition);
    m_clearAction->setToolTip(QStringLiteral("Очистить"));
    connect(m_clearAction, &QAction::triggered, this, &DBDateTimeEdit::clearValue);
    m_calendarAction = addAction(arrowIcon(palette().color(QPalette::Text)), QLineEdit::TrailingPosition);
    m_calendarAction->setToolTip(QStringLiteral("Календарь (Alt+Вниз)"));
    connect(m_calendarAction, &QAction::triggered, this, &DBDateTimeEdit::showCalendar);

    setToolTip(QStringLiteral("Дата и время. Дату можно выбрать в календаре (кнопка со стрелкой или "
                              "Alt+Вниз), клавиши Вверх и Вниз меняют число под курсором.\n"
                              "Чтобы очистить значение, нажмите кнопку с крестиком или удалите весь "
                              "текст; пустое значение показано как «-»."));
    connect(this, &QLineEdit::textChanged, this, &DBDateTimeEdit::updateActions);
    reset();
    // textChanged does not fire when the text stays the same, so the buttons get their first state
    // from a direct call.
    updateActions();
}

DBDateTimeEdit::~DBDateTimeEdit() = default;

// step finds the part under the cursor from this format, so it must describe the same text that
// textFor builds.
QString DBDateTimeEdit::displayFormat() const
{
    return shortDateFormat(locale()) + QStringLiteral(" HH:mm");
}

QDateTime DBDateTimeEdit::minimumDateTime()
{
    return makeDateTime(QDate(100, 1, 1), QTime(0, 0));
}

QDateTime DBDateTimeEdit::maximumDateTime()
{
    return makeDateTime(QDate(9999, 12, 31), QTime(23, 59));
}

QString DBDateTimeEdit::textFor(const QDateTime& value) const
{
    if (!value.isValid())
        return nullText();
    return locale().toString(value.date(), shortDateFormat(locale())) + u' ' +
           value.time().toString(QStringLiteral("HH:mm"));
}

QDateTime DBDateTimeEdit::readText(const QString& text, bool* ok) const
{
    const QString t = text.simplified();
    if (ok)
        *ok = true;
    if (t.isEmpty() || t == nullText())
        return {};
    // The usual forms first (two-digit years, the time left out); then the locale's own form.
    QDateTime value = parseDateTime(t, locale());
    if (!value.isValid()) {
        for (const QString& format : {displayFormat(), shortDateFormat(locale())}) {
            // The full form is tried before the date alone, and the first that fits wins. With the
            // date alone the time comes out as 00:00.
            const QDateTime read = locale().toDateTime(t, format);
            if (read.isValid()) {
                value = makeDateTime(read.date(), read.time());
                break;
            }
        }
    }
    if (!value.isValid() && ok)
        *ok = false;
    return toTheMinute(value);
}

// While a half-typed text cannot be read, the field's own value answers, so the calendar still
// opens on the field's date and a picked date keeps the field's time.
QDateTime DBDateTimeEdit::dateTime() const
{
    bool ok = false;
    const QDateTime typed = readText(text(), &ok);
    if (ok)
        return typed;
    const Field* f = field();
    return f ? toTheMinute(f->asDateTime()) : QDateTime();
}

// Two kinds of emptiness are kept apart: no field gives an empty line, a field that is null gives
// "-".
QString DBDateTimeEdit::textOf(const Field* field) const
{
    if (!field)
        return QString();
    return textFor(field->isNull() ? QDateTime() : field->asDateTime());
}

// A DatabaseError raised by the field passes through to DBEdit::writeOrReport, which reports it
// and keeps the user's text.
void DBDateTimeEdit::writeText(Field& field, const QString& text)
{
    bool ok = false;
    QDateTime value = readText(text, &ok);
    // A text that is no date-time: the field refuses it with its own message.
    if (!ok)
        value = toTheMinute(field.convert(QVariant(text.simplified())).toDateTime());
    field.setValue(value.isValid() ? QVariant(value) : QVariant());
}

void DBDateTimeEdit::clearValue()
{
    if (!canModify() || !beginChange())
        return;
    // The null follows from the empty text: commit calls writeText, readText finds no value, the
    // field gets an empty QVariant, and showField then puts "-" into the edit.
    setText(QString());
    setModified(true);
    commit();
}

void DBDateTimeEdit::showCalendar()
{
    if (!canModify())
        return;
    // Created on first use and kept as a child of the edit, so the connections are made just once.
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setDateRange(minimumDateTime().date(), maximumDateTime().date());
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        // clicked reports the mouse and activated the Enter key, so both ways of choosing a day
        // end in datePicked.
        connect(m_calendar, &QCalendarWidget::clicked, this, &DBDateTimeEdit::datePicked);
        connect(m_calendar, &QCalendarWidget::activated, this, &DBDateTimeEdit::datePicked);
    }
    m_calendar->setLocale(locale());
    const QDateTime current = dateTime();
    m_calendar->setSelectedDate(current.isValid() ? current.date() : currentDateTime().date());
    m_calendar->adjustSize();

    // Under the edit, or above it when there is no room below.
    QPoint place = mapToGlobal(QPoint(0, height()));
    const QSize size = m_calendar->sizeHint();
    if (const QScreen* s = screen()) {
        const QRect room = s->availableGeometry();
        // With the edit's top at 900 and a calendar 200 high that does not fit below, y becomes
        // 700.
        if (place.y() + size.height() > room.bottom())
            place.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        // std::clamp needs its lower bound not to exceed the upper one; the inner max ensures that
        // when the calendar is wider than the screen.
        place.setX(std::clamp(place.x(), room.left(), std::max(room.left(), room.right() - size.width())));
    }
    m_calendar->move(place);
    m_calendar->show();
    // DBEdit::focusOutEvent ignores a focus change with the popup reason, so opening the calendar
    // does not write a half-typed text.
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void DBDateTimeEdit::datePicked(const QDate& date)
{
    if (m_calendar)
        m_calendar->hide();
    if (!date.isValid() || !canModify())
        return;
    const QDateTime current = dateTime();
    // Picking 15 March 2024 over "01.02.2024 09:05" gives "15.03.2024 09:05"; an empty edit gets
    // the time 00:00.
    const QDateTime picked = makeDateTime(date, current.isValid() ? current.time() : QTime(0, 0));
    if (!beginChange())
        return;
    setText(textFor(picked));
    setModified(true);
    setFocus(Qt::PopupFocusReason);
    commit();
}

void DBDateTimeEdit::step(int steps)
{
    bool ok = false;
    QDateTime value = readText(text(), &ok);
    // A text that cannot be read has no part to count from, so it stays as the user left it.
    if (!ok || !beginChange())
        return;
    // After a step the part is selected and the cursor stands at its end. Taking the start of the
    // selection makes the next step find the same part.
    const int cursor = hasSelectedText() ? int(selectionStart()) : cursorPosition();
    Section chosen;
    // The first key on an empty value just fills in the present minute: chosen keeps unit 0, so no
    // step is added and no part gets selected.
    if (!value.isValid()) {
        // An empty value starts from now.
        value = toTheMinute(currentDateTime());
    } else {
        const QList<Section> sections = sectionsOf(displayFormat(), value, locale());
        // The last part that starts at or before the cursor wins, and a cursor right behind a part
        // still belongs to it: in "01.02.2024 09:05" position 2 means the day and position 3 the
        // month.
        for (const Section& s : sections) {
            if (s.start <= cursor)
                chosen = s;
            if (cursor <= s.start + s.length)
                break;
        }
        // A format that begins with a literal can leave the cursor before the first part, which is
        // then used.
        if (!chosen.unit && !sections.isEmpty())
            chosen = sections.first();
        switch (chosen.unit) {
        case 'd':
            // Steps carry into the larger parts: the day after 31.01.2024 is 01.02.2024, and a
            // minute after 23:59 is 00:00 of the next day.
            value = value.addDays(steps);
            break;
        case 'M':
            // A day that the new month lacks is cut to its last one: 31.01.2024 plus a month is
            // 29.02.2024.
            value = value.addMonths(steps);
            break;
        case 'y':
            value = value.addYears(steps);
            break;
        case 'H':
            value = value.addSecs(qint64(steps) * 3600);
            break;
        case 'm':
            value = value.addSecs(qint64(steps) * 60);
            break;
        default:
            break;
        }
        value = std::clamp(value, minimumDateTime(), maximumDateTime());
    }
    // The result is shown and marked as the user's change but not committed, so holding the key
    // down does not write to the field at each step.
    setText(textFor(value));
    setModified(true);
    // The same part stays selected, so that the next key steps it again.
    if (chosen.unit) {
        // The places are measured again, because the new value can have parts of another width.
        for (const Section& s : sectionsOf(displayFormat(), value, locale()))
            if (s.unit == chosen.unit) {
                setSelection(s.start, s.length);
                break;
            }
    }
}

void DBDateTimeEdit::updateActions()
{
    // changeEvent leads here too, and Qt can call it before the constructor has created both
    // actions.
    if (!m_clearAction || !m_calendarAction)
        return;
    const bool modifiable = canModify() && !isReadOnly();
    m_calendarAction->setVisible(modifiable);
    const QString t = text().simplified();
    m_clearAction->setVisible(modifiable && !t.isEmpty() && t != nullText());
}

void DBDateTimeEdit::keyPressEvent(QKeyEvent* event)
{
    // Arrow keys on the numeric keypad carry KeypadModifier; unless it is masked, the comparisons
    // with NoModifier fail for them.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!isReadOnly()) {
        if ((event->key() == Qt::Key_Down && mods == Qt::AltModifier) ||
            (event->key() == Qt::Key_F4 && mods == Qt::NoModifier)) {
            showCalendar();
            event->accept();
            return;
        }
        if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && mods == Qt::NoModifier) {
            step(event->key() == Qt::Key_Up ? 1 : -1);
            event->accept();
            return;
        }
        // Typing over the empty value's "-" replaces it.
        const QString typed = event->text();
        // isPrint leaves out keys such as Backspace, whose text is a control character. Ctrl, Alt
        // and Meta are left out so that a shortcut such as Ctrl+C still finds the text in place.
        if (text() == nullText() && !typed.isEmpty() && typed.at(0).isPrint() &&
            !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            setText(QString());
    }
    DBEdit::keyPressEvent(event);
}

void DBDateTimeEdit::focusInEvent(QFocusEvent* event)
{
    DBEdit::focusInEvent(event);
    // With the "-" selected, a paste replaces it just as typing does.
    if (text() == nullText())
        selectAll();
}

void DBDateTimeEdit::changeEvent(QEvent* event)
{
    DBEdit::changeEvent(event);
    switch (event->type()) {
    case QEvent::ReadOnlyChange:
        updateActions();
        break;
    case QEvent::LocaleChange:
        // Text that was typed but not yet written must survive a change of locale.
        if (!isModified())
            reset();
        break;
    case QEvent::PaletteChange:
        // The colour is drawn into the pixels of the icons, so they must be made anew. DBEdit
        // itself changes the palette when it switches between editable and read-only.
        if (m_clearAction && m_calendarAction) {
            m_clearAction->setIcon(crossIcon(palette().color(QPalette::Text)));
            m_calendarAction->setIcon(arrowIcon(palette().color(QPalette::Text)));
        }
        break;
    default:
        break;
    }
}

} // namespace arenda
