#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <vector>

namespace arenda {

class SqlConnection;

// The agreements list's search: an agreement is found by its number, by any part of its
// client's name, passport or telephone, or by the serial number of a tool among its positions.
// Case does not count; a passport, a telephone, a number and a serial number are also compared
// by their letters and digits alone, so that "912345" finds "+7 (912) 345-67-89" and "345-67"
// finds it too.
//
// The texts searched are kept, upper-cased, as the client field keeps its own: read once (the
// agreements, the clients and the serial numbers of every agreement's positions, three
// statements), then read again only for a row that changed — a save at this desk, a return, or
// a row the change log brings — when it is next searched. The search itself reads nothing else.
class AgreementSearch
{
public:
    explicit AgreementSearch(SqlConnection& connection) : m_connection(connection) {}

    // Reads every text (the first search does it when it was not done before).
    void read();
    bool isRead() const { return m_read; }
    // Drops every text (after the lists were read anew).
    void forget();
    // These rows changed: their texts are read again before the next search uses them. An
    // agreement's change covers its positions; a tool's covers the agreements it is in.
    void agreementsChanged(const std::vector<qint64>& agreements);
    void clientsChanged(const std::vector<qint64>& clients);
    void toolsChanged(const std::vector<qint64>& tools);

    // Searches: the agreements found are kept until the next search; an empty text (or one of
    // blanks) finds every agreement and switches the search off.
    void setText(const QString& text);
    const QString& text() const { return m_query; }
    bool isActive() const { return !m_query.isEmpty(); }
    // Whether the agreement is among those found (every agreement while the search is off). An
    // agreement changed since the search, or new to it, is asked about anew.
    bool matches(qint64 agreement);
    int foundCount() const { return int(m_found.size()); }
    // The keys found by a text, without keeping them as the search's.
    std::vector<qint64> find(const QString& text);

    // The compared forms of a text: upper-cased; its letters and digits alone, upper-cased.
    static QString upper(const QString& text);
    static QString compact(const QString& text);

private:
    struct ClientTexts
    {
        QString upper;   // name, passport, telephone
        QString compact; // passport, telephone: letters and digits
    };
    struct AgreementTexts
    {
        qint64 client = 0;
        QString upper;   // number, serial numbers
        QString compact; // the same, letters and digits
    };
    struct Query
    {
        QString upper;
        QString compact;
    };
    static Query queryOf(const QString& text);
    static bool holds(const QString& upper, const QString& compact, const Query& query);
    bool clientMatches(qint64 client, const Query& query) const;
    bool agreementMatches(const AgreementTexts& texts, const Query& query) const;
    void refreshStale();
    void readAgreement(qint64 agreement);
    void readClient(qint64 client);

    SqlConnection& m_connection;
    bool m_read = false;
    QHash<qint64, ClientTexts> m_clients;
    QHash<qint64, AgreementTexts> m_agreements;
    QSet<qint64> m_staleAgreements;
    QSet<qint64> m_staleClients;
    QSet<qint64> m_staleTools;
    QString m_query;
    Query m_compared;
    QSet<qint64> m_found;
};

} // namespace arenda
