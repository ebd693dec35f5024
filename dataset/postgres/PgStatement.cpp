#include "dataset/postgres/PgStatement.h"
#include "dataset/DateTimeText.h"
#include "dataset/Money.h"
#include "dataset/postgres/PgConnection.h"
#include "dataset/postgres/PgPrepared.h"

#include <QDateTime>
#include <cmath>
#include <libpq-fe.h>

namespace arenda {

namespace {

// Type oids of the server's built-in types.
constexpr Oid BoolOid = 16;
constexpr Oid ByteaOid = 17;
constexpr Oid Int8Oid = 20;
constexpr Oid Int2Oid = 21;
constexpr Oid Int4Oid = 23;
constexpr Oid TextOid = 25;
constexpr Oid OidOid = 26;
constexpr Oid Float4Oid = 700;
constexpr Oid Float8Oid = 701;
constexpr Oid BpcharOid = 1042;
constexpr Oid VarcharOid = 1043;
constexpr Oid DateOid = 1082;
constexpr Oid TimestampOid = 1114;
constexpr Oid TimestamptzOid = 1184;
constexpr Oid NumericOid = 1700;

QByteArray numericFromUnits(qint64 units)
{
    const bool negative = units < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(units) : quint64(units);
    QByteArray text = negative ? QByteArrayLiteral("-") : QByteArray();
    text += QByteArray::number(magnitude / quint64(Money::Scale));
    text += '.';
    text += QByteArray::number(magnitude % quint64(Money::Scale)).rightJustified(4, '0');
    return text;
}

} // namespace

PgStatement::PgStatement(PgConnection& connection, std::shared_ptr<const Prepared> prepared)
    : m_connection(connection), m_prepared(std::move(prepared))
{
    const int count = PQnparams(m_prepared->description);
    m_values.resize(std::size_t(count));
    m_null.assign(std::size_t(count), 1);
    m_binary.assign(std::size_t(count), 0);
}

PgStatement::~PgStatement()
{
    PQclear(m_result);
}

QStringList PgStatement::parameterNames() const
{
    return m_prepared->parameterNames;
}

void PgStatement::bindAt(int index, const QVariant& value)
{
    if (index < 1 || index > int(m_values.size()))
        return;
    const auto i = std::size_t(index - 1);
    const Oid type = PQparamtype(m_prepared->description, index - 1);
    m_binary[i] = 0;
    const BoundKind kind = boundKind(value);
    m_null[i] = kind == BoundKind::Null ? 1 : 0;
    QByteArray& text = m_values[i];
    switch (kind) {
    case BoundKind::Null:
        text.clear();
        break;
    case BoundKind::Boolean:
        text = type == BoolOid ? QByteArray(value.toBool() ? "true" : "false")
                               : QByteArray(value.toBool() ? "1" : "0");
        break;
    case BoundKind::Integer:
        // Money travels in the layer as its count of ten-thousandths.
        if (type == NumericOid)
            text = numericFromUnits(value.toLongLong());
        else if (type == BoolOid)
            text = value.toLongLong() ? "true" : "false";
        else
            text = QByteArray::number(value.toLongLong());
        break;
    case BoundKind::Real:
        text = QByteArray::number(value.toDouble(), 'g', 17);
        break;
    case BoundKind::Bytes:
        text = value.toByteArray();
        m_binary[i] = type == ByteaOid ? 1 : 0;
        break;
    case BoundKind::DateTime:
        text = dateTimeToStorage(value.toDateTime()).toUtf8();
        break;
    case BoundKind::Text:
        text = value.toString().toUtf8();
        break;
    }
}

void PgStatement::run()
{
    m_ran = true;
    PGconn* conn = m_connection.m_conn;
    if (!conn || m_prepared->session != m_connection.m_session || m_connection.m_lost)
        throw DatabaseError(DatabaseError::Reason::ConnectionLost, QString());
    BusyScope busy;
    const int count = int(m_values.size());
    std::vector<const char*> values(std::size_t(count), nullptr);
    std::vector<int> lengths(std::size_t(count), 0);
    for (std::size_t i = 0; i < std::size_t(count); ++i) {
        if (m_null[i])
            continue;
        values[i] = m_values[i].constData();
        lengths[i] = int(m_values[i].size());
    }
    PQclear(m_result);
    m_result = nullptr;
    m_result = m_connection.request([&](PGconn* c) {
        return PQsendQueryPrepared(c, m_prepared->name.constData(), count, values.data(), lengths.data(),
                                   m_binary.data(), 0);
    });
    const ExecStatusType status = PQresultStatus(m_result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        PGresult* failed = m_result;
        m_result = nullptr;
        m_connection.failResult(failed, m_prepared->deletes);
    }
    m_rows = PQntuples(m_result);
    const char* changed = PQcmdTuples(m_result);
    m_connection.m_changes = changed && *changed ? int(integerFromText(changed, int(qstrlen(changed)))) : 0;
    m_row = -1;
}

void PgStatement::reset()
{
    PQclear(m_result);
    m_result = nullptr;
    m_ran = false;
    m_row = -1;
    m_rows = 0;
}

bool PgStatement::next()
{
    if (!m_ran)
        run();
    if (m_row + 1 >= m_rows) {
        m_row = m_rows;
        return false;
    }
    ++m_row;
    return true;
}

int PgStatement::columnCount() const
{
    return PQnfields(m_prepared->description);
}

QString PgStatement::columnName(int column) const
{
    return QString::fromUtf8(PQfname(m_prepared->description, column));
}

QString PgStatement::columnDeclType(int column) const
{
    const PGresult* d = m_prepared->description;
    const int modifier = PQfmod(d, column);
    switch (PQftype(d, column)) {
    case BoolOid:
        return QStringLiteral("BOOLEAN");
    case ByteaOid:
        return QStringLiteral("BYTEA");
    case Int8Oid:
        return QStringLiteral("BIGINT");
    case Int2Oid:
        return QStringLiteral("SMALLINT");
    case Int4Oid:
    case OidOid:
        return QStringLiteral("INTEGER");
    case TextOid:
        return QStringLiteral("TEXT");
    case Float4Oid:
        return QStringLiteral("REAL");
    case Float8Oid:
        return QStringLiteral("DOUBLE PRECISION");
    case BpcharOid:
    case VarcharOid: {
        const QString name =
            PQftype(d, column) == VarcharOid ? QStringLiteral("VARCHAR") : QStringLiteral("CHAR");
        return modifier > 4 ? name + QStringLiteral("(%1)").arg(modifier - 4) : name;
    }
    case DateOid:
        return QStringLiteral("DATE");
    case TimestampOid:
        return modifier >= 0 ? QStringLiteral("TIMESTAMP(%1)").arg(modifier) : QStringLiteral("TIMESTAMP");
    case TimestamptzOid:
        return QStringLiteral("TIMESTAMPTZ");
    case NumericOid:
        if (modifier >= 4)
            return QStringLiteral("NUMERIC(%1,%2)")
                .arg(((modifier - 4) >> 16) & 0xffff)
                .arg((modifier - 4) & 0xffff);
        return QStringLiteral("NUMERIC");
    default:
        return QString();
    }
}

QString PgStatement::columnTable(int column) const
{
    return m_connection.tableName(PQftable(m_prepared->description, column));
}

bool PgStatement::isNull(int column) const
{
    return PQgetisnull(m_result, m_row, column) != 0;
}

qint64 PgStatement::int64(int column) const
{
    const char* p = PQgetvalue(m_result, m_row, column);
    const int size = PQgetlength(m_result, m_row, column);
    switch (PQftype(m_result, column)) {
    case NumericOid: {
        // Money: what another tool put there beyond the range the program holds is refused,
        // never wrapped round or read as zero.
        const std::optional<Money> money =
            Money::fromDecimalText(QByteArrayView(p, size), Money::DecimalPlaces::Rounded);
        if (!money || !money->inRange())
            throw DatabaseError(outOfRange(column));
        return money->units();
    }
    case BoolOid:
        return size > 0 && p[0] == 't' ? 1 : 0;
    case Float4Oid:
    case Float8Oid:
        return qint64(std::llround(QByteArray(p, size).toDouble()));
    default:
        return integerFromText(p, size);
    }
}

QString PgStatement::outOfRange(int column) const
{
    QByteArray value(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
    if (value.size() > 40)
        value = value.left(40) + "…";
    // Where the value is: the table, the column, and the row by its key when the statement reads it.
    QString place = QStringLiteral("в столбце «%1»").arg(columnName(column));
    const Oid table = PQftable(m_result, column);
    if (const QString name = m_connection.tableName(table); !name.isEmpty()) {
        place = QStringLiteral("в таблице «%1», столбце «%2»").arg(name, columnName(column));
        const int keyColumn = m_connection.keyColumnOf(table);
        for (int c = 0; c < PQnfields(m_result) && keyColumn > 0; ++c) {
            if (PQftable(m_result, c) == table && PQftablecol(m_result, c) == keyColumn &&
                !PQgetisnull(m_result, m_row, c)) {
                place += QStringLiteral(", у записи %1 = %2").arg(columnName(c), text(c));
                break;
            }
        }
    }
    const QString limit = Money::fromUnits(Money::MaxUnits).format(programLocale(), 4);
    return QStringLiteral("Значение «%1» %2 не является суммой денег, которую хранит программа "
                          "(от -%3 до %3).")
        .arg(QString::fromUtf8(value), place, limit);
}

QString PgStatement::text(int column) const
{
    if (PQgetisnull(m_result, m_row, column))
        return QString();
    if (PQftype(m_result, column) == ByteaOid)
        return QString::fromUtf8(blob(column));
    return QString::fromUtf8(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
}

QByteArrayView PgStatement::utf8(int column) const
{
    if (PQgetisnull(m_result, m_row, column))
        return QByteArrayView();
    return QByteArrayView(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
}

QByteArray PgStatement::blob(int column) const
{
    if (PQgetisnull(m_result, m_row, column))
        return QByteArray();
    const char* p = PQgetvalue(m_result, m_row, column);
    const int size = PQgetlength(m_result, m_row, column);
    if (PQftype(m_result, column) != ByteaOid)
        return QByteArray(p, size);
    // The text form of bytea: "\x" and two hex digits a byte.
    if (size >= 2 && p[0] == '\\' && p[1] == 'x')
        return QByteArray::fromHex(QByteArray::fromRawData(p + 2, size - 2));
    std::size_t length = 0;
    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(p), &length);
    QByteArray result(reinterpret_cast<const char*>(bytes), qsizetype(length));
    PQfreemem(bytes);
    return result;
}

std::optional<QByteArrayView> PgStatement::decimalText(int column) const
{
    if (PQftype(m_prepared->description, column) != NumericOid || PQgetisnull(m_result, m_row, column))
        return std::nullopt;
    return utf8(column);
}

QVariant PgStatement::value(int column) const
{
    if (PQgetisnull(m_result, m_row, column))
        return QVariant();
    switch (PQftype(m_result, column)) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
    case NumericOid: // money, as the layer keeps it: ten-thousandths
    case BoolOid:
        return QVariant(int64(column));
    case Float4Oid:
    case Float8Oid:
        return QVariant(QByteArray(PQgetvalue(m_result, m_row, column)).toDouble());
    case ByteaOid:
        return QVariant(blob(column));
    default:
        return QVariant(text(column));
    }
}

} // namespace arenda
