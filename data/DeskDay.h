#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <utility>

namespace arenda {

class AgreementSearch;
class Dataset;
class Field;
class ToolAvailability;
class ToolLife;

// The desk's day as the data tells it: which agreements are out, overdue or due back today, how
// many of each the list holds, which rows the two filters keep, what is asked before a tool that
// another open agreement holds goes into an agreement, and the checks at the counter that a save
// must pass. Everything is told for one moment, the moment of the tools' availability.
//
// An agreement is out from its hand-out until its actual return; it is overdue once its planned
// return has passed, due today when that return is later today. One handed out after the moment
// is not out yet.
class DeskDay
{
public:
    // agreements: the list of agreements (RntAgr's fields); availability: what the saved
    // agreements hold, whose moment is the desk's.
    DeskDay(Dataset& agreements, ToolAvailability& availability);

    enum class AgreementMark
    {
        None,
        Out,
        DueToday,
        Overdue
    };
    static AgreementMark agreementMark(const QVariant& handedOut, const QVariant& returnDue,
                                       const QVariant& returned, const QDateTime& moment);

    // The moment the marks, the counts and the tools' states are told for.
    QDateTime moment() const;
    void setMoment(const QDateTime& moment);

    // The mark of the agreement at the shown row of the list, at moment().
    AgreementMark markAt(int row);
    // The agreements of the list that are out at moment(), and of them those overdue and those
    // due back today. The rows "Только невозвращённые" shows count as all of them.
    struct Counts
    {
        int out = 0;
        int overdue = 0;
        int dueToday = 0;
        bool operator==(const Counts&) const = default;
    };
    Counts counts();
    // "Выдано: N · Просрочено: M · Сегодня к возврату: K".
    static QString statusText(const Counts& counts);

    // The filters' rules for the current row: "Только невозвращённые" keeps an agreement
    // without an actual return, "Только свободные" a tool that no open agreement holds at
    // moment() (and a tool not saved yet).
    static bool isNotReturned(Dataset& agreements);
    bool isFree(Dataset& tools);

    // The tools' repairs and write-offs, and the list's search, which the states, the filters and
    // the questions below follow once set.
    void setToolLife(ToolLife* life) { m_toolLife = life; }
    void setAgreementSearch(AgreementSearch* search) { m_search = search; }
    // The filters as the windows set them. A filtered list of agreements keeps those that pass
    // "Только невозвращённые" (when on) and the search; a filtered list of tools keeps the free
    // ones (when "Только свободные" is on) and hides the written-off ones unless "Показать
    // списанные" is on. Both are on by default, so that a filtered list is the filter's alone.
    void setOnlyNotReturned(bool on) { m_onlyNotReturned = on; }
    bool onlyNotReturned() const { return m_onlyNotReturned; }
    void setOnlyFree(bool on) { m_onlyFree = on; }
    bool onlyFree() const { return m_onlyFree; }
    void setShowWrittenOff(bool on) { m_showWrittenOff = on; }
    bool showWrittenOff() const { return m_showWrittenOff; }
    bool keepsAgreement(Dataset& agreements);
    bool keepsTool(Dataset& tools);
    // Whether the lists need their filter at all, as the filters are set.
    bool agreementsFiltered() const;
    bool toolsFiltered() const;

    // The tool's "Состояние" at moment(): "списан dd.MM.yyyy", else what the agreements say of
    // it when it is out, else "в ремонте до dd.MM.yyyy", else "свободен".
    QString toolStateText(qint64 tool);
    // Adding a written-off tool to an agreement is refused: the sentence that says so, empty when
    // the tool is not written off.
    QString writtenOffRefusal(qint64 tool, const QString& toolText);
    // The question asked before a tool in repair during the current agreement's period goes into
    // it (the period as for toolOutQuestion); empty when no repair falls into it.
    QString toolRepairQuestion(qint64 tool, const QString& toolText);

    // The question asked before the tool goes into the current agreement of the list, when
    // another open agreement holds it during the agreement's period: from its hand-out (or
    // moment()) to its actual or planned return, without end when it has neither. Empty when
    // the tool is free then. toolText names the tool as the question does.
    QString toolOutQuestion(const QVariant& agreement, qint64 tool, const QString& toolText);

    // The counter's checks of the row being saved, each raising a DatabaseError with the
    // message that names the field by its title: money is never below zero; a return is never
    // before the hand-out.
    static void checkNotNegative(const Dataset& row, std::initializer_list<const char*> names);
    // The sentence that refuses an amount below zero in the field named.
    static QString negativeMoneyText(const QString& label);
    static void checkNotBefore(const Dataset& row, const char* later, const char* earlier);
    // The question asked before an agreement is saved with a number that another agreement of
    // the list has; empty when there is none to ask (no number, its own saved number, no
    // client: such an agreement is not saved at all).
    static QString duplicateNumberQuestion(Dataset& agreements);

private:
    struct AgreementFields
    {
        quint64 generation = ~quint64(0);
        const Field* handedOut = nullptr;
        const Field* returnDue = nullptr;
        const Field* returned = nullptr;
    };
    // The list's fields, found again when they were built anew; nullptr while the list is
    // closed or lacks one of them.
    const AgreementFields* agreementFields();
    AgreementMark markAt(const AgreementFields& fields, int row, const QDateTime& at);

    // The current agreement's period: from its hand-out (or moment()) to its actual or planned
    // return; invalid end: without end.
    std::pair<QDateTime, QDateTime> agreementPeriod() const;
    qint64 toolKeyOf(Dataset& tools);

    Dataset& m_agreements;
    ToolAvailability& m_availability;
    ToolLife* m_toolLife = nullptr;
    AgreementSearch* m_search = nullptr;
    bool m_onlyNotReturned = true;
    bool m_onlyFree = true;
    bool m_showWrittenOff = false;
    quint64 m_agreementsKeyGeneration = ~quint64(0);
    const Field* m_agreementKey = nullptr;
    AgreementFields m_agreementFields;
    quint64 m_toolsGeneration = ~quint64(0);
    const Field* m_toolKey = nullptr;
};

} // namespace arenda
