#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <random>

namespace arenda {

// The random source of the demonstration data. The engine's sequence is fixed by the C++
// standard; the distributions are our own, so a seed gives the same data with any library.
class DemoRandom
{
public:
    explicit DemoRandom(quint64 seed) : m_engine(seed) {}

    quint64 next() { return m_engine(); }
    // A whole number in [0, bound); bound > 0.
    quint64 below(quint64 bound);
    // A whole number in [low, high].
    qint64 between(qint64 low, qint64 high);
    // True with the given chance in percent.
    bool chance(int percent) { return below(100) < quint64(percent); }
    // An index into a table of weights, chosen in proportion to them.
    qsizetype weighted(const QList<int>& weights);
    const QString& pick(const QStringList& list) { return list.at(qsizetype(below(quint64(list.size())))); }
    // `count` decimal digits.
    QString digits(int count);

private:
    std::mt19937_64 m_engine;
};

} // namespace arenda
