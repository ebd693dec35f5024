#pragma once

#include "controls/DBEdit.h"

#include <QDateTime>

class QAction;
class QCalendarWidget;

namespace arenda {

// A date-and-time picker bound to one date-time field: the date in the system's short form with
// leading zeros and a four-digit year, then the time in 24-hour form with hours and minutes
// ("01.02.2024 09:05"). An empty value shows as "-". The user types a date (two-digit years
// are read as 1941 to 2040, the time may be left out), picks the date from a drop-down calendar
// (the arrow button, Alt+Down or F4), steps the part under the cursor with Up and Down, and
// empties the value with the clear button or by deleting the whole text. What the user typed is
// written as in a DBEdit (Enter, leaving the edit, saving the row); a date picked in the
// calendar is written at once, keeping the time. Seconds are always written as 0.
class DBDateTimeEdit : public DBEdit
{
    Q_OBJECT
public:
    explicit DBDateTimeEdit(QWidget* parent = nullptr);
    ~DBDateTimeEdit() override;

    // The text shown for an empty value.
    static QString nullText() { return QStringLiteral("-"); }
    // The display format: the locale's short date with leading zeros, then " HH:mm".
    QString displayFormat() const;
    // The text for a value (nullText() for an invalid one), and the value a text stands for,
    // seconds dropped: an invalid date-time for an empty text or "-" (ok true) and for a text
    // that is no date-time (ok false).
    QString textFor(const QDateTime& value) const;
    QDateTime readText(const QString& text, bool* ok = nullptr) const;
    // The value shown now: what the user typed, or the field's value.
    QDateTime dateTime() const;

    // The lowest and highest value the control takes.
    static QDateTime minimumDateTime();
    static QDateTime maximumDateTime();

    // Opens the drop-down calendar under the edit (when the field can be changed).
    void showCalendar();
    QCalendarWidget* calendarWidget() const { return m_calendar; }
    // Empties the value and writes it.
    void clearValue();

protected:
    QString textOf(const Field* field) const override;
    void writeText(Field& field, const QString& text) override;

    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void datePicked(const QDate& date);
    // Moves the part of the date or time under the cursor by one step.
    void step(int steps);
    void updateActions();

    QCalendarWidget* m_calendar = nullptr;
    QAction* m_clearAction = nullptr;
    QAction* m_calendarAction = nullptr;
};

} // namespace arenda
