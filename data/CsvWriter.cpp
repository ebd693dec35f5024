#include "data/CsvWriter.h"

#include <stdexcept>

namespace arenda {

CsvWriter::CsvWriter(const QString& fileName) : m_fileName(fileName), m_file(fileName)
{
    if (!m_file.open(QIODevice::WriteOnly))
        fail(m_file.errorString());
    m_file.write("\xEF\xBB\xBF");
}

QString CsvWriter::field(const QString& text)
{
    bool quote = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(';') || c == QLatin1Char('"') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r')) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void CsvWriter::addRow(const QStringList& fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            m_pending += QLatin1Char(';');
        m_pending += field(fields.at(i));
    }
    m_pending += QStringLiteral("\r\n");
    if (m_pending.size() > 1 << 16)
        writePending();
}

void CsvWriter::writePending()
{
    const QByteArray bytes = m_pending.toUtf8();
    if (m_file.write(bytes) != bytes.size())
        fail(m_file.errorString());
    m_pending.clear();
}

void CsvWriter::commit()
{
    writePending();
    if (!m_file.commit())
        fail(m_file.errorString());
}

void CsvWriter::fail(const QString& reason) const
{
    const QString text =
        QStringLiteral("Не удалось записать файл «") + m_fileName + QStringLiteral("»: ") + reason;
    throw std::runtime_error(text.toStdString());
}

} // namespace arenda
