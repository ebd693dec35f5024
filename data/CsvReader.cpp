#include "data/CsvReader.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <array>

namespace arenda {

namespace {

// Windows-1251 from 0x80 on; 0x98 stands for no character.
constexpr std::array<char16_t, 64> Upper1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

struct Decoded
{
    QString text;
    QString encoding;
};

Decoded decode(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {QString::fromUtf8(QByteArrayView(bytes).sliced(3)), QStringLiteral("UTF-8 (с меткой BOM)")};
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(QStringConverter::Utf16, QStringConverter::Flag::ConvertInitialBom);
        QString text = utf16.decode(bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return {text, QStringLiteral("UTF-16")};
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return {text, QStringLiteral("UTF-8")};
    return {CsvReader::fromWindows1251(bytes), QStringLiteral("Windows-1251")};
}

QString separatorName(QChar separator)
{
    if (separator == u';')
        return QStringLiteral("точка с запятой");
    if (separator == u',')
        return QStringLiteral("запятая");
    return QStringLiteral("табуляция");
}

// How many fields the first non-empty line splits into with the separator, quotes respected.
int headerFields(const QString& text, QChar separator)
{
    int fields = 1;
    bool inQuotes = false;
    bool started = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes && (c == u'\n' || c == u'\r')) {
            if (started)
                break;
        } else if (!inQuotes && c == separator) {
            ++fields;
        }
        if (c != u'\n' && c != u'\r')
            started = true;
    }
    return fields;
}

QChar detectSeparator(const QString& text)
{
    QChar best = u';';
    int most = 1;
    for (const QChar candidate : {QChar(u';'), QChar(u','), QChar(u'\t')}) {
        const int fields = headerFields(text, candidate);
        if (fields > most) {
            most = fields;
            best = candidate;
        }
    }
    return best;
}

// Splits the text into records: each starts on a line of its own (1-based) and may go on over
// line breaks inside quotes.
std::vector<ImportTable::Row> records(const QString& text, QChar separator)
{
    std::vector<ImportTable::Row> rows;
    const qsizetype n = text.size();
    const QChar* data = text.constData();
    int line = 1;
    qsizetype i = 0;
    while (i < n) {
        ImportTable::Row row;
        row.line = line;
        QString field;
        bool fieldQuoted = false;
        bool endOfRecord = false;
        while (!endOfRecord) {
            if (i >= n) {
                row.cells << field;
                break;
            }
            const QChar c = data[i];
            if (c == u'"' && field.isEmpty() && !fieldQuoted) {
                // A quoted field: up to the quote that is not doubled.
                fieldQuoted = true;
                const int opened = line;
                ++i;
                bool closed = false;
                while (i < n) {
                    const QChar q = data[i];
                    if (q == u'"') {
                        if (i + 1 < n && data[i + 1] == u'"') {
                            field += u'"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (q == u'\n' || (q == u'\r' && !(i + 1 < n && data[i + 1] == u'\n')))
                        ++line;
                    field += q;
                    ++i;
                }
                if (!closed)
                    row.problem = QStringLiteral("кавычка, открытая в строке %1, не закрыта до конца файла")
                                      .arg(opened);
                continue;
            }
            if (c == separator) {
                row.cells << field;
                field.clear();
                fieldQuoted = false;
                ++i;
                continue;
            }
            if (c == u'\r' || c == u'\n') {
                row.cells << field;
                i += (c == u'\r' && i + 1 < n && data[i + 1] == u'\n') ? 2 : 1;
                ++line;
                endOfRecord = true;
                continue;
            }
            // Up to the next separator or line break: text after a closing quote stays part of
            // the field, as spreadsheets read it, and so does a quote inside a field.
            qsizetype j = i;
            while (j < n && data[j] != separator && data[j] != u'\r' && data[j] != u'\n')
                ++j;
            field += QStringView(data + i, j - i);
            i = j;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

QString CsvReader::fromWindows1251(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80)
            out[i] = QChar(char16_t(b));
        else if (b >= 0xC0)
            out[i] = QChar(char16_t(0x0410 + (b - 0xC0)));
        else
            out[i] = QChar(Upper1251[b - 0x80]);
    }
    return text;
}

ImportTable CsvReader::parse(const QByteArray& bytes, const QString& fileName)
{
    const Decoded decoded = decode(bytes);
    const QChar separator = detectSeparator(decoded.text);
    const QString format =
        QStringLiteral("CSV, кодировка %1, разделитель: %2").arg(decoded.encoding, separatorName(separator));
    return ImportTable::fromRows(records(decoded.text, separator), format, fileName);
}

ImportTable CsvReader::read(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile())
        throw ImportError(QStringLiteral("Файл «%1» не найден.").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw ImportError(QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ImportError(QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(path, file.errorString()));
    return parse(bytes, path);
}

} // namespace arenda
