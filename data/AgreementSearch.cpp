#include "data/AgreementSearch.h"

#include "dataset/SqlConnection.h"

#include <QStringMatcher>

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

QString textOf(const SqlStatement& statement, int column)
{
    return statement.isNull(column) ? QString() : statement.text(column);
}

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

bool AgreementSearch::holds(const QString& upperText, const QString& compactText, const Query& query)
{
    return upperText.contains(query.upper) ||
           (!query.compact.isEmpty() && compactText.contains(query.compact));
}

void AgreementSearch::read()
{
    QHash<qint64, ClientTexts> clients;
    QHash<qint64, AgreementTexts> agreements;
    {
        const std::unique_ptr<SqlStatement> q = m_connection.prepare(ClientsSql);
        while (q->next()) {
            ClientTexts& t = clients[q->int64(0)];
            append(t.upper, t.compact, textOf(*q, 1), false);
            append(t.upper, t.compact, textOf(*q, 2), true);
            append(t.upper, t.compact, textOf(*q, 3), true);
        }
    }
    {
        const std::unique_ptr<SqlStatement> q = m_connection.prepare(AgreementsSql);
        while (q->next()) {
            AgreementTexts& t = agreements[q->int64(0)];
            t.client = q->isNull(2) ? 0 : q->int64(2);
            append(t.upper, t.compact, textOf(*q, 1), true);
        }
    }
    {
        const std::unique_ptr<SqlStatement> q = m_connection.prepare(SerialsSql);
        while (q->next()) {
            const auto found = agreements.find(q->int64(0));
            if (found != agreements.end())
                append(found->upper, found->compact, textOf(*q, 1), true);
        }
    }
    m_clients = std::move(clients);
    m_agreements = std::move(agreements);
    m_staleAgreements.clear();
    m_staleClients.clear();
    m_staleTools.clear();
    m_read = true;
}

void AgreementSearch::forget()
{
    m_read = false;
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
    if (m_read)
        for (const qint64 key : agreements)
            m_staleAgreements.insert(key);
}

void AgreementSearch::clientsChanged(const std::vector<qint64>& clients)
{
    if (m_read)
        for (const qint64 key : clients)
            m_staleClients.insert(key);
}

void AgreementSearch::toolsChanged(const std::vector<qint64>& tools)
{
    if (m_read)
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
    AgreementTexts t;
    t.client = q->isNull(1) ? 0 : q->int64(1);
    append(t.upper, t.compact, textOf(*q, 0), true);
    const std::unique_ptr<SqlStatement> serials = m_connection.prepare(AgreementSerialsSql);
    serials->bind(QStringLiteral("key"), agreement);
    while (serials->next())
        append(t.upper, t.compact, textOf(*serials, 0), true);
    m_agreements.insert(agreement, std::move(t));
}

void AgreementSearch::readClient(qint64 client)
{
    const std::unique_ptr<SqlStatement> q = m_connection.prepare(ClientSql);
    q->bind(QStringLiteral("key"), client);
    if (!q->next()) {
        m_clients.remove(client);
        return;
    }
    ClientTexts t;
    append(t.upper, t.compact, textOf(*q, 0), false);
    append(t.upper, t.compact, textOf(*q, 1), true);
    append(t.upper, t.compact, textOf(*q, 2), true);
    m_clients.insert(client, std::move(t));
}

void AgreementSearch::refreshStale()
{
    if (!m_read) {
        read();
        return;
    }
    if (m_staleAgreements.isEmpty() && m_staleClients.isEmpty() && m_staleTools.isEmpty())
        return;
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
    for (const qint64 key : std::as_const(m_staleAgreements))
        readAgreement(key);
    // What the search found is told anew for every agreement these rows touch: the agreements
    // read again, and every agreement of a client read again.
    if (isActive()) {
        QSet<qint64> touched = m_staleAgreements;
        if (!m_staleClients.isEmpty())
            for (auto it = m_agreements.cbegin(); it != m_agreements.cend(); ++it)
                if (m_staleClients.contains(it->client))
                    touched.insert(it.key());
        for (const qint64 key : std::as_const(touched)) {
            const auto found = m_agreements.constFind(key);
            if (found != m_agreements.constEnd() && agreementMatches(*found, m_compared))
                m_found.insert(key);
            else
                m_found.remove(key);
        }
    }
    m_staleClients.clear();
    m_staleAgreements.clear();
}

bool AgreementSearch::clientMatches(qint64 client, const Query& query) const
{
    const auto found = m_clients.constFind(client);
    return found != m_clients.constEnd() && holds(found->upper, found->compact, query);
}

bool AgreementSearch::agreementMatches(const AgreementTexts& texts, const Query& query) const
{
    return holds(texts.upper, texts.compact, query) ||
           (texts.client != 0 && clientMatches(texts.client, query));
}

std::vector<qint64> AgreementSearch::find(const QString& text)
{
    const Query query = queryOf(text);
    std::vector<qint64> keys;
    if (query.upper.isEmpty())
        return keys;
    refreshStale();
    // The clients first, each once: most agreements are then told by their client's key.
    const QStringMatcher upperMatcher(query.upper);
    const QStringMatcher compactMatcher(query.compact);
    const bool compacted = !query.compact.isEmpty();
    auto holdsQuery = [&](const QString& upperText, const QString& compactText) {
        return upperMatcher.indexIn(upperText) >= 0 ||
               (compacted && compactMatcher.indexIn(compactText) >= 0);
    };
    QSet<qint64> clients;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it)
        if (holdsQuery(it->upper, it->compact))
            clients.insert(it.key());
    for (auto it = m_agreements.cbegin(); it != m_agreements.cend(); ++it)
        if ((it->client != 0 && clients.contains(it->client)) || holdsQuery(it->upper, it->compact))
            keys.push_back(it.key());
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
    const std::vector<qint64> keys = find(text);
    m_found.reserve(qsizetype(keys.size()));
    for (const qint64 key : keys)
        m_found.insert(key);
}

bool AgreementSearch::matches(qint64 agreement)
{
    if (!isActive())
        return true;
    // Rows changed since the search (a save here, another desk's change): the agreements they
    // touch are told by their texts as they now are; an agreement new to the search is read.
    if (m_read) {
        refreshStale();
        if (!m_agreements.contains(agreement)) {
            readAgreement(agreement);
            const auto found = m_agreements.constFind(agreement);
            if (found != m_agreements.constEnd() && agreementMatches(*found, m_compared))
                m_found.insert(agreement);
            else
                m_found.remove(agreement);
        }
    }
    return m_found.contains(agreement);
}

} // namespace arenda
