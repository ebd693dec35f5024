#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <memory>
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

    // The texts may be read before the first search needs them, on another connection and off
    // the search's thread: beginReadingAside() on the search's thread, readTexts() on the other
    // connection, then adopt() back on the search's thread. The rows told changed meanwhile are
    // read again before the next search; texts of a reading that a read() or a forget() came
    // after are dropped.
    struct Texts;
    quint64 beginReadingAside();
    static std::shared_ptr<Texts> readTexts(SqlConnection& connection);
    void adopt(quint64 reading, std::shared_ptr<Texts> texts);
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
    struct Query
    {
        QString upper;
        QString compact;
    };
    // The texts of one kind of row (clients, agreements), one after another in two long texts,
    // each row's ended by a line: a search scans each long text once, which is many times faster
    // than asking every row. A row read again is added at the end and its old texts are skipped.
    class Bank
    {
    public:
        void clear();
        // The row's texts (those of any earlier reading skipped from now on).
        void add(qint64 key, qint64 client, const QString& upper, const QString& compact);
        void remove(qint64 key);
        bool contains(qint64 key) const { return m_index.contains(key); }
        qint64 clientOf(qint64 key) const;
        bool holds(qint64 key, const Query& query) const;
        // Calls `hit(key, client)` once for every row whose texts hold the query.
        template <class Hit> void scan(const Query& query, Hit hit) const;
        // Calls `each(key, client)` for every row.
        template <class Each> void each(Each each) const
        {
            for (const Entry& e : m_entries)
                if (e.live)
                    each(e.key, e.client);
        }

    private:
        struct Entry
        {
            qint64 key = 0;
            qint64 client = 0;
            qsizetype upperAt = 0, upperLength = 0;
            qsizetype compactAt = 0, compactLength = 0;
            bool live = true;
        };
        void pack();

        QString m_upper;
        QString m_compact;
        std::vector<Entry> m_entries; // in the order of their texts
        QHash<qint64, int> m_index;   // the row's live entry
        int m_dead = 0;
    };

public:
    struct Texts
    {
        Bank clients;
        Bank agreements;
    };

private:
    static Query queryOf(const QString& text);
    static bool holds(QStringView upper, QStringView compact, const Query& query);
    bool agreementMatches(qint64 agreement, const Query& query) const;
    bool anyStale() const
    {
        return !m_staleAgreements.isEmpty() || !m_staleClients.isEmpty() || !m_staleTools.isEmpty();
    }
    void refreshStale();
    void readAgreement(qint64 agreement);
    void readClient(qint64 client);
    void keepFound();

    SqlConnection& m_connection;
    bool m_read = false;
    quint64 m_readings = 0; // readings aside begun
    quint64 m_aside = 0;    // the one under way, 0: none
    Bank m_clients;         // name, passport, telephone; passport and telephone by letters and digits
    Bank m_agreements;      // number, serial numbers; the same by letters and digits; the client
    QSet<qint64> m_staleAgreements;
    QSet<qint64> m_staleClients;
    QSet<qint64> m_staleTools;
    QString m_query;
    Query m_compared;
    QSet<qint64> m_found;
};

} // namespace arenda
