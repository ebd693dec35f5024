#include "data/DeskDay.h"

#include "data/AgreementSearch.h"
#include "data/ToolAvailability.h"
#include "data/ToolLife.h"
#include "dataset/DatabaseError.h"
#include "dataset/Dataset.h"
#include "dataset/Field.h"
#include "dataset/Money.h"

namespace arenda {

DeskDay::DeskDay(Dataset& agreements, ToolAvailability& availability)
    : m_agreements(agreements), m_availability(availability)
{}

DeskDay::AgreementMark DeskDay::agreementMark(const QVariant& handedOut, const QVariant& returnDue,
                                              const QVariant& returned, const QDateTime& moment)
{
    if (returned.isValid() || !handedOut.isValid() || handedOut.toDateTime() > moment)
        return AgreementMark::None;
    if (!returnDue.isValid())
        return AgreementMark::Out;
    const QDateTime due = returnDue.toDateTime();
    if (due < moment)
        return AgreementMark::Overdue;
    return due.date() == moment.date() ? AgreementMark::DueToday : AgreementMark::Out;
}

QDateTime DeskDay::moment() const
{
    return m_availability.moment();
}

void DeskDay::setMoment(const QDateTime& moment)
{
    m_availability.setMoment(moment);
}

const DeskDay::AgreementFields* DeskDay::agreementFields()
{
    Dataset& ds = m_agreements;
    if (!ds.isActive())
        return nullptr;
    AgreementFields& f = m_agreementFields;
    if (f.generation != ds.fieldGeneration()) {
        f.handedOut = ds.findField(QStringLiteral("IssDt"));
        f.returnDue = ds.findField(QStringLiteral("RtnDt"));
        f.returned = ds.findField(QStringLiteral("FactRtnDt"));
        f.generation = ds.fieldGeneration();
    }
    return f.handedOut && f.returnDue && f.returned ? &f : nullptr;
}

DeskDay::AgreementMark DeskDay::markAt(int row)
{
    const AgreementFields* f = agreementFields();
    return f ? markAt(*f, row, moment()) : AgreementMark::None;
}

DeskDay::AgreementMark DeskDay::markAt(const AgreementFields& f, int row, const QDateTime& at)
{
    // Most agreements are returned: that is read first.
    const QVariant returned = m_agreements.valueAt(row, *f.returned);
    if (returned.isValid())
        return AgreementMark::None;
    return agreementMark(m_agreements.valueAt(row, *f.handedOut), m_agreements.valueAt(row, *f.returnDue),
                         returned, at);
}

DeskDay::Counts DeskDay::counts()
{
    Counts c;
    const AgreementFields* f = agreementFields();
    if (!f)
        return c;
    const QDateTime at = moment();
    // Every agreement that can count has no actual return, so the rows shown by
    // "Только невозвращённые" count as all of them.
    for (int row = 0, rows = m_agreements.recordCount(); row < rows; ++row) {
        switch (markAt(*f, row, at)) {
        case AgreementMark::Overdue:
            ++c.overdue;
            ++c.out;
            break;
        case AgreementMark::DueToday:
            ++c.dueToday;
            ++c.out;
            break;
        case AgreementMark::Out:
            ++c.out;
            break;
        case AgreementMark::None:
            break;
        }
    }
    return c;
}

QString DeskDay::statusText(const Counts& counts)
{
    return QStringLiteral("Выдано: %1 · Просрочено: %2 · Сегодня к возврату: %3")
        .arg(counts.out)
        .arg(counts.overdue)
        .arg(counts.dueToday);
}

bool DeskDay::isNotReturned(Dataset& agreements)
{
    return agreements.fieldByName(QStringLiteral("FactRtnDt"))->isNull();
}

qint64 DeskDay::toolKeyOf(Dataset& tools)
{
    if (m_toolsGeneration != tools.fieldGeneration()) {
        m_toolKey = tools.fieldByName(QStringLiteral("RntObjID"));
        m_toolsGeneration = tools.fieldGeneration();
    }
    const QVariant tool = m_toolKey->value();
    return tool.isValid() ? tool.toLongLong() : 0;
}

bool DeskDay::isFree(Dataset& tools)
{
    const qint64 tool = toolKeyOf(tools);
    if (tool == 0)
        return true;
    if (m_availability.isOut(tool))
        return false;
    return !m_toolLife || (!m_toolLife->isWrittenOff(tool) && !m_toolLife->repairAt(tool, moment()));
}

bool DeskDay::keepsAgreement(Dataset& agreements)
{
    if (m_onlyNotReturned && !isNotReturned(agreements))
        return false;
    if (!m_search || !m_search->isActive())
        return true;
    if (m_agreementsKeyGeneration != agreements.fieldGeneration()) {
        m_agreementKey = agreements.fieldByName(QStringLiteral("RntAgrID"));
        m_agreementsKeyGeneration = agreements.fieldGeneration();
    }
    const QVariant key = m_agreementKey->value();
    return !key.isValid() || m_search->matches(key.toLongLong()); // a new agreement stays shown
}

bool DeskDay::keepsTool(Dataset& tools)
{
    if (m_onlyFree && !isFree(tools))
        return false;
    if (m_showWrittenOff || !m_toolLife)
        return true;
    const qint64 tool = toolKeyOf(tools);
    return tool == 0 || !m_toolLife->isWrittenOff(tool);
}

bool DeskDay::agreementsFiltered() const
{
    return m_onlyNotReturned || (m_search && m_search->isActive());
}

bool DeskDay::toolsFiltered() const
{
    return m_onlyFree || (!m_showWrittenOff && m_toolLife && m_toolLife->anyWrittenOff());
}

QString DeskDay::toolStateText(qint64 tool)
{
    if (m_toolLife)
        if (const auto off = m_toolLife->writeOffOf(tool))
            return ToolLife::writeOffText(*off);
    const ToolAvailability::ToolState state = m_availability.state(tool);
    if (state.state == ToolAvailability::State::Free && m_toolLife)
        if (const auto repair = m_toolLife->repairAt(tool, moment()))
            return ToolLife::repairText(*repair);
    return ToolAvailability::stateText(state);
}

QString DeskDay::writtenOffRefusal(qint64 tool, const QString& toolText)
{
    const auto off = m_toolLife ? m_toolLife->writeOffOf(tool) : std::nullopt;
    if (!off)
        return QString();
    QString text = QStringLiteral("Инструмент «%1» списан %2")
                       .arg(toolText, off->date.toString(QStringLiteral("dd.MM.yyyy")));
    if (!off->reason.trimmed().isEmpty())
        text += QStringLiteral(" (%1)").arg(off->reason.trimmed());
    return text + QStringLiteral(": в договор его не добавить.");
}

std::pair<QDateTime, QDateTime> DeskDay::agreementPeriod() const
{
    const Dataset& agr = m_agreements;
    QDateTime from = agr.fieldByName(QStringLiteral("IssDt"))->asDateTime();
    if (!from.isValid())
        from = moment();
    QDateTime to = agr.fieldByName(QStringLiteral("FactRtnDt"))->asDateTime();
    if (!to.isValid())
        to = agr.fieldByName(QStringLiteral("RtnDt"))->asDateTime();
    return {from, to};
}

QString DeskDay::toolRepairQuestion(qint64 tool, const QString& toolText)
{
    if (!m_toolLife)
        return QString();
    const auto [from, to] = agreementPeriod();
    const auto repair = m_toolLife->repairDuring(tool, from, to);
    if (!repair)
        return QString();
    QString question = QStringLiteral("Инструмент «%1» в ремонте с %2")
                           .arg(toolText, repair->from.toString(QStringLiteral("dd.MM.yyyy")));
    if (repair->until.isValid())
        question += QStringLiteral(" до ") + repair->until.toString(QStringLiteral("dd.MM.yyyy"));
    if (!repair->note.trimmed().isEmpty())
        question += QStringLiteral(" (%1)").arg(repair->note.trimmed());
    return question + QStringLiteral(". Добавить в этот договор?");
}

QString DeskDay::toolOutQuestion(const QVariant& agreement, qint64 tool, const QString& toolText)
{
    const auto [from, to] = agreementPeriod();
    const auto holder = m_availability.holder(tool, agreement, from, to);
    if (!holder)
        return QString();
    // An agreement saved before every agreement got a number may have none.
    QString question =
        holder->number.trimmed().isEmpty()
            ? QStringLiteral("Инструмент «%1» выдан по договору без номера").arg(toolText)
            : QStringLiteral("Инструмент «%1» выдан по договору № %2").arg(toolText, holder->number);
    if (!holder->client.isEmpty())
        question += QStringLiteral(" (%1)").arg(holder->client);
    if (holder->returnDue.isValid())
        question += QStringLiteral(" до ") + holder->returnDue.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    question += QStringLiteral(". Добавить в этот договор?");
    return question;
}

void DeskDay::checkNotNegative(const Dataset& row, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const Field* f = row.fieldByName(QLatin1String(name));
        if (!f->isNull() && f->asMoney() < Money())
            throw DatabaseError(negativeMoneyText(f->displayLabel()));
    }
}

QString DeskDay::negativeMoneyText(const QString& label)
{
    return QStringLiteral("Сумма в поле «%1» не может быть меньше нуля.").arg(label);
}

void DeskDay::checkNotBefore(const Dataset& row, const char* later, const char* earlier)
{
    const Field* l = row.fieldByName(QLatin1String(later));
    const Field* e = row.fieldByName(QLatin1String(earlier));
    if (!l->isNull() && !e->isNull() && l->asDateTime() < e->asDateTime())
        throw DatabaseError(QStringLiteral("Дата в поле «%1» не может быть раньше даты в поле «%2».")
                                .arg(l->displayLabel(), e->displayLabel()));
}

QString DeskDay::duplicateNumberQuestion(Dataset& agreements)
{
    if (agreements.fieldByName(QStringLiteral("Clnt"))->isNull())
        return QString();
    const QString number = agreements.fieldByName(QStringLiteral("N"))->asString();
    if (number.isEmpty())
        return QString();
    const QVariant id = agreements.fieldByName(QStringLiteral("RntAgrID"))->value();
    if (agreements.state() == Dataset::State::Edit && id.isValid() &&
        agreements.lookup(QStringLiteral("RntAgrID"), id, QStringLiteral("N")).toString() == number)
        return QString(); // the number it was saved with
    const QVariant other = agreements.lookup(QStringLiteral("N"), number, QStringLiteral("RntAgrID"));
    if (!other.isValid() || (id.isValid() && other == id))
        return QString();
    const QDateTime date =
        agreements.lookup(QStringLiteral("RntAgrID"), other, QStringLiteral("Dt")).toDateTime();
    return date.isValid() ? QStringLiteral("Договор № %1 уже есть (от %2). Сохранить с тем же номером?")
                                .arg(number, date.toString(QStringLiteral("dd.MM.yyyy")))
                          : QStringLiteral("Договор № %1 уже есть. Сохранить с тем же номером?").arg(number);
}

} // namespace arenda
