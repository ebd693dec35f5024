#pragma once

#include <QString>
#include <memory>

namespace arenda {

class Dataset;

// A filter written as text: comparisons of a field with a literal, joined by AND, OR and NOT
// with parentheses (NOT binds closest, then AND, then OR). Operators: = <> < > <= >=, LIKE
// (% for any run of characters, _ for one, without regard to case), IS NULL, IS NOT NULL.
// Literals: 'text' ('' for a quote) and numbers (digits, a point and more digits). Text compares
// without regard to case; a literal is read as its field's kind (money with up to four
// decimals, a date-time as stored or as the user types it). A comparison or LIKE with a null
// value is false (so NOT of it is true); only IS NULL finds nulls.
// Example: TpNm LIKE 'пер%' AND NOT (RntPrc < 100)
class FilterExpression
{
public:
    // Reads the text; raises a DatabaseError describing the first error in it.
    explicit FilterExpression(const QString& text);
    ~FilterExpression();

    // Finds the named fields in the dataset and reads every literal as its field's kind;
    // raises a DatabaseError naming an unknown field or a literal its field cannot hold.
    void bind(const Dataset& dataset);
    // Checks the dataset's row being read; binds first when the dataset got other fields.
    bool matches(Dataset& dataset);

    struct Node;

private:
    QString m_text;
    std::unique_ptr<Node> m_root;
    const Dataset* m_boundTo = nullptr;
    quint64 m_boundGeneration = 0;
};

} // namespace arenda
