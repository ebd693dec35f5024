#include "dbtool/TableReport.h"

namespace arenda {

bool reportTables(QTextStream& out, const std::vector<DatabaseCopy::TableResult>& results)
{
    bool same = true;
    for (const DatabaseCopy::TableResult& result : results) {
        out << result.table << ": строк " << result.target.rows << ", контрольная сумма "
            << QString::fromLatin1(result.target.checksum);
        if (result.matches()) {
            out << " — совпадает" << Qt::endl;
        } else {
            same = false;
            out << " — НЕ совпадает с исходной (строк " << result.source.rows << ", контрольная сумма "
                << QString::fromLatin1(result.source.checksum) << ")" << Qt::endl;
        }
    }
    return same;
}

} // namespace arenda
