#pragma once

#include <QString>
#include <memory>

namespace arenda {

class Dataset;

// A filter written as text: comparisons of a field with a literal, joined by AND, OR and NOT
// with parentheses. Operators: = <> < > <= >= LIKE (with % and _, without regard to case),
// IS NULL, IS NOT NULL. Literals: 'text' ('' for a quote), numbers. Text compares without
// regard to case.  Example: TpNm LIKE 'пер%' AND NOT (RntPrc < 100)
class FilterExpression
{
public:
    // Raises a DatabaseError describing the first error in the text.
    explicit FilterExpression(const QString& text);
    ~FilterExpression();

    // Checks the dataset's row being read; field names are resolved when first used.
    bool matches(Dataset& dataset) const;

    struct Node;

private:
    std::unique_ptr<Node> m_root;
};

} // namespace arenda
