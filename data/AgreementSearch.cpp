#include "data/AgreementSearch.h"

#include "data/ColumnValues.h"
#include "dataset/SqlConnection.h"

#include <QStringMatcher>
#include <algorithm>
#include <utility>

namespace arenda {

namespace {

const QString AgreementsSql = QStringLiteral("SELECT RntAgrID, N, Clnt FROM RntAgr");
const QString ClientsSql = QStringLiteral("SELECT ClntID, Nm, Psprt, Tel FROM Clnt");
// The serial numbers of every agreement's positions, by agreement.
const QString SerialsSql = QStringLiteral("SELECT ArgObj.Agr, RntObj.SN FROM ArgObj INNER JOIN RntObj ON "
                                          "RntObj.RntObjID = ArgObj.Obj WHERE RntObj.SN IS NOT NULL");
const QString AgreementSql = QStringLiteral("SELECT N, Clnt FROM RntAgr WHERE RntAgrID = :key");
const QString AgreementSerialsSql =
    QStringLiteral("SELECT RntObj.SN FROM ArgObj INNER JOIN RntObj ON RntObj.RntObjID = ArgObj.Obj "
                   "WHERE ArgObj.Agr = :key AND RntObj.SN IS NOT NULL");
const QString ClientSql = QStringLiteral("SELECT Nm, Psprt, Tel FROM Clnt WHERE ClntID = :key");
// The agreements a tool is in (index ixArgObjObj).
const QString ToolAgreementsSql = QStringLiteral("SELECT DISTINCT Agr FROM ArgObj WHERE Obj = :key");

// A line between the fields, which no query holds: a match never runs from one into the next.
constexpr QChar Between = u'\n';

void append(QString& upperText, QString& compactText, const QString& value, bool compacted)
{
    if (value.isEmpty())
        return;
    if (!upperText.isEmpty())
        upperText += Between;
    upperText += AgreementSearch::upper(value);
    if (!compacted)
        return;
    const QString c = AgreementSearch::compact(value);
    if (c.isEmpty())
        return;
    if (!compactText.isEmpty())
        compactText += Between;
    compactText += c;
}

} // namespace

QString AgreementSearch::upper(const QString& text)
{
    return text.toUpper();
}

QString AgreementSearch::compact(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            result += c.toUpper();
    return result;
}

AgreementSearch::Query AgreementSearch::queryOf(const QString& text)
{
    Query q;
    q.upper = upper(text.trimmed());
    q.compact = compact(text);
    return q;
}

bool AgreementSearch::holds(QStringView upperText, QStringView compactText, const Query& query)
{
    return upperText.contains(query.upper) ||
           (!query.compact.isEmpty() && compactText.contains(query.compact));
}

// ---------------------------------------------------------------------------------------------
// The bank of texts

void AgreementSearch::Bank::clear()
{
    m_upper.clear();
    m_compact.clear();
    m_entries.clear();
    m_index.clear();
    m_dead = 0;
}

void AgreementSearch::Bank::add(qint64 key, qint64 client, const QString& upper, const QString& compact)
{
    remove(key);
    Entry e;
    e.key = key;
    e.client = client;
    e.upperAt = m_upper.size();
    e.upperLength = upper.size();
    m_upper += upper;
    m_upper += Between;
    e.compactAt = m_compact.size();
    e.compactLength = compact.size();
    m_compact += compact;
    m_compact += Between;
    m_index.insert(key, int(m_entries.size()));
    m_entries.push_back(e);
}

void AgreementSearch::Bank::remove(qint64 key)
{
    const auto found = m_index.find(key);
    if (found == m_index.end())
        return;
    m_entries[std::size_t(*found)].live = false;
    m_index.erase(found);
    // Rows read again leave their old texts behind: once they are as many as the live ones,
    // the texts are written anew without them.
    if (++m_dead > 1000 && m_dead > int(m_index.size()))
        pack();
}

void AgreementSearch::Bank::pack()
{
    const QString upper = std::exchange(m_upper, QString());
    const QString compact = std::exchange(m_compact, QString());
    const std::vector<Entry> entries = std::exchange(m_entries, {});
    m_index.clear();
    m_dead = 0;
    for (const Entry& e : entries)
        if (e.live)
            add(e.key, e.client, upper.mid(e.upperAt, e.upperLength),
                compact.mid(e.compactAt, e.compactLength));
}

qint64 AgreementSearch::Bank::clientOf(qint64 key) const
{
    const auto found = m_index.constFind(key);
    return found == m_index.constEnd() ? 0 : m_entries[std::size_t(*found)].client;
}

bool AgreementSearch::Bank::holds(qint64 key, const Query& query) const
{
    const auto found = m_index.constFind(key);
    if (found == m_index.constEnd())
        return false;
    const Entry& e = m_entries[std::size_t(*found)];
    return AgreementSearch::holds(QStringView(m_upper).mid(e.upperAt, e.upperLength),
                                  QStringView(m_compact).mid(e.compactAt, e.compactLength), query);
}

template <class Hit> void AgreementSearch::Bank::scan(const Query& query, Hit hit) const
{
    std::vector<char> told(m_entries.size(), 0);
    // Each long text once: a match is told for the row it falls in, and the scan goes on after
    // that row's texts.
    auto scanText = [&](const QString& text, const QString& wanted, qsizetype Entry::*at) {
        if (wanted.isEmpty())
            return;
        const QStringMatcher matcher(wanted);
        qsizetype from = 0;
        while ((from = matcher.indexIn(text, from)) >= 0) {
            const auto next = std::upper_bound(m_entries.begin(), m_entries.end(), from,
                                               [at](qsizetype pos, const Entry& e) { return pos < e.*at; });
            const std::size_t i = std::size_t(next - m_entries.begin()) - 1;
            const Entry& e = m_entries[i];
            if (e.live && !told[i]) {
                told[i] = 1;
                hit(e.key, e.client);
            }
            from = next == m_entries.end() ? text.size() : (*next).*at;
        }
    };
    scanText(m_upper, query.upper, &Entry::upperAt);
    scanText(m_compact, query.compact, &Entry::compactAt);
}

std::shared_ptr<AgreementSearch::Texts> AgreementSearch::readTexts(SqlConnection& connection)
{
    struct AgreementRow
    {
        qint64 client = 0;
        QString upper;
        QString compact;
    };
    auto texts = std::make_shared<Texts>();
    {
        const std::unique_ptr<SqlStatement> q = connection.prepare(ClientsSql);
        while (q->next()) {
            QString u, c;
            append(u, c, textOf(*q, 1), false);
            append(u, c, textOf(*q, 2), true);
            append(u, c, textOf(*q, 3), true);
            texts->clients.add(q->int64(0), 0, u, c);
        }
    }
    QHash<qint64, AgreementRow> agreements;
    std::vector<qint64> order;
    {
        const std::unique_ptr<SqlStatement> q = connection.prepare(AgreementsSql);
        while (q->next()) {
            AgreementRow& t = agreements[q->int64(0)];
            order.push_back(q->int64(0));
            t.client = q->isNull(2) ? 0 : q->int64(2);
            append(t.upper, t.compact, textOf(*q, 1), true);
        }
    }
    {
        const std::unique_ptr<SqlStatement> q = connection.prepare(SerialsSql);
        while (q->next()) {
            const auto found = agreements.find(q->int64(0));
            if (found != agreements.end())
                append(found->upper, found->compact, textOf(*q, 1), true);
        }
    }
    for (const qint64 key : order) {
        const AgreementRow& t = agreements[key];
        texts->agreements.add(key, t.client, t.upper, t.compact);
    }
    return texts;
}

void AgreementSearch::read()
{
    std::shared_ptr<Texts> texts = readTexts(m_connection);
    m_clients = std::move(texts->clients);
    m_agreements = std::move(texts->agreements);
    m_staleAgreements.clear();
    m_staleClients.clear();
    m_staleTools.clear();
    m_aside = 0;
    m_read = true;
}

quint64 AgreementSearch::beginReadingAside()
{
    m_aside = ++m_readings;
    return m_aside;
}

void AgreementSearch::adopt(quint64 reading, std::shared_ptr<Texts> texts)
{
    if (m_read || m_aside == 0 || reading != m_aside || !texts)
        return;
    m_clients = std::move(texts->clients);
    m_agreements = std::move(texts->agreements);
    m_aside = 0;
    m_read = true; // the rows told changed since the reading began stay to be read again
}

void AgreementSearch::forget()
{
    m_read = false;
    m_aside = 0;
    m_clients.clear();
    m_agreements.clear();
    m_staleAgreements.clear();
    m_staleClients.clear();
    m_staleTools.clear();
    if (isActive())
        setText(m_query); // found again from the texts as they now are
}

void AgreementSearch::agreementsChanged(const std::vector<qint64>& agreements)
{
    if (m_read || m_aside != 0)
        for (const qint64 key : agreements)
            m_staleAgreements.insert(key);
}

void AgreementSearch::clientsChanged(const std::vector<qint64>& clients)
{
    if (m_read || m_aside != 0)
        for (const qint64 key : clients)
            m_staleClients.insert(key);
}

void AgreementSearch::toolsChanged(const std::vector<qint64>& tools)
{
    if (m_read || m_aside != 0)
        for (const qint64 key : tools)
            m_staleTools.insert(key);
}

void AgreementSearch::readAgreement(qint64 agreement)
{
    const std::unique_ptr<SqlStatement> q = m_connection.prepare(AgreementSql);
    q->bind(QStringLiteral("key"), agreement);
    if (!q->next()) {
        m_agreements.remove(agreement);
        return;
    }
    const qint64 client = q->isNull(1) ? 0 : q->int64(1);
    QString u, c;
    append(u, c, textOf(*q, 0), true);
    const std::unique_ptr<SqlStatement> serials = m_connection.prepare(AgreementSerialsSql);
    serials->bind(QStringLiteral("key"), agreement);
    while (serials->next())
        append(u, c, textOf(*serials, 0), true);
    m_agreements.add(agreement, client, u, c);
}

void AgreementSearch::readClient(qint64 client)
{
    const std::unique_ptr<SqlStatement> q = m_connection.prepare(ClientSql);
    q->bind(QStringLiteral("key"), client);
    if (!q->next()) {
        m_clients.remove(client);
        return;
    }
    QString u, c;
    append(u, c, textOf(*q, 0), false);
    append(u, c, textOf(*q, 1), true);
    append(u, c, textOf(*q, 2), true);
    m_clients.add(client, 0, u, c);
}

void AgreementSearch::refreshStale()
{
    if (!m_read) {
        read();
        return;
    }
    if (!m_staleTools.isEmpty()) {
        const std::unique_ptr<SqlStatement> q = m_connection.prepare(ToolAgreementsSql);
        for (const qint64 tool : std::as_const(m_staleTools)) {
            q->reset();
            q->bind(QStringLiteral("key"), tool);
            while (q->next())
                m_staleAgreements.insert(q->int64(0));
        }
        m_staleTools.clear();
    }
    for (const qint64 key : std::as_const(m_staleClients))
        readClient(key);
    m_staleClients.clear();
    for (const qint64 key : std::as_const(m_staleAgreements))
        readAgreement(key);
    m_staleAgreements.clear();
}

bool AgreementSearch::agreementMatches(qint64 agreement, const Query& query) const
{
    if (m_agreements.holds(agreement, query))
        return true;
    const qint64 client = m_agreements.clientOf(agreement);
    return client != 0 && m_clients.holds(client, query);
}

std::vector<qint64> AgreementSearch::find(const QString& text)
{
    const Query query = queryOf(text);
    std::vector<qint64> keys;
    if (query.upper.isEmpty())
        return keys;
    refreshStale();
    // The clients first: most agreements are then told by their client's key.
    QSet<qint64> clients;
    m_clients.scan(query, [&clients](qint64 key, qint64) { clients.insert(key); });
    QSet<qint64> found;
    m_agreements.scan(query, [&found](qint64 key, qint64) { found.insert(key); });
    if (!clients.isEmpty())
        m_agreements.each([&](qint64 key, qint64 client) {
            if (client != 0 && clients.contains(client))
                found.insert(key);
        });
    keys.assign(found.cbegin(), found.cend());
    return keys;
}

void AgreementSearch::setText(const QString& text)
{
    const Query query = queryOf(text);
    m_query = query.upper;
    m_compared = query;
    m_found.clear();
    if (m_query.isEmpty())
        return;
    keepFound();
}

void AgreementSearch::keepFound()
{
    const std::vector<qint64> keys = find(m_query);
    m_found = QSet<qint64>(keys.cbegin(), keys.cend());
}

bool AgreementSearch::matches(qint64 agreement)
{
    if (!isActive())
        return true;
    // Rows changed since the search (a save here, another desk's change): the search is made
    // again from the texts as they now are; an agreement new to it is read and asked alone.
    if (m_read && anyStale())
        keepFound();
    if (m_found.contains(agreement))
        return true;
    if (m_read && !m_agreements.contains(agreement)) {
        readAgreement(agreement);
        if (agreementMatches(agreement, m_compared)) {
            m_found.insert(agreement);
            return true;
        }
    }
    return false;
}

} // namespace arenda
