#include "dbtool/DemoRandom.h"

namespace arenda {

quint64 DemoRandom::below(quint64 bound)
{
    // Multiply-shift: the high half of the 128-bit product is evenly spread over [0, bound).
    __extension__ using Wide = unsigned __int128;
    return quint64((Wide(next()) * Wide(bound)) >> 64);
}

qint64 DemoRandom::between(qint64 low, qint64 high)
{
    return low + qint64(below(quint64(high - low) + 1));
}

qsizetype DemoRandom::weighted(const QList<int>& weights)
{
    quint64 total = 0;
    for (int w : weights)
        total += quint64(w);
    quint64 r = below(total);
    for (qsizetype i = 0; i < weights.size(); ++i) {
        if (r < quint64(weights.at(i)))
            return i;
        r -= quint64(weights.at(i));
    }
    return weights.size() - 1;
}

QString DemoRandom::digits(int count)
{
    QString text;
    text.reserve(count);
    for (int i = 0; i < count; ++i)
        text.append(QLatin1Char(char('0' + below(10))));
    return text;
}

} // namespace arenda
