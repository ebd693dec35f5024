#include "FilterExpression.h"

#include "DatabaseError.h"
#include "Dataset.h"
#include "DateTimeText.h"

#include <QRegularExpression>

namespace arenda {

struct FilterExpression::Node
{
    enum Kind
    {
        And,
        Or,
        Not,
        Compare,
        IsNull,
        IsNotNull,
        Like
    };
    Kind kind = Compare;
    QString op;
    QString fieldName;
    QString literal;
    bool literalIsNumber = false;
    std::unique_ptr<Node> left;
    std::unique_ptr<Node> right;
};

namespace {

struct Token
{
    enum Kind
    {
        Name,
        String,
        Number,
        Op,
        LParen,
        RParen,
        End
    };
    Kind kind = End;
    QString text;
};

class Parser
{
public:
    explicit Parser(const QString& text) : m_text(text) { advance(); }

    std::unique_ptr<FilterExpression::Node> parse()
    {
        auto node = parseOr();
        if (m_token.kind != Token::End)
            fail(QStringLiteral("лишний текст «%1»").arg(m_token.text));
        return node;
    }

private:
    using Node = FilterExpression::Node;

    [[noreturn]] void fail(const QString& what) const
    {
        throw DatabaseError(QStringLiteral("Ошибка в условии фильтра «%1»: %2.").arg(m_text, what));
    }

    bool isWord(const char* word) const
    {
        return m_token.kind == Token::Name &&
               m_token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    void advance()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
        if (m_pos >= m_text.size()) {
            m_token = {Token::End, QString()};
            return;
        }
        const QChar c = m_text[m_pos];
        if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            m_token = {c == QLatin1Char('(') ? Token::LParen : Token::RParen, QString(c)};
            ++m_pos;
        } else if (c == QLatin1Char('\'')) {
            QString value;
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size())
                    fail(QStringLiteral("незакрытая кавычка"));
                if (m_text[m_pos] == QLatin1Char('\'')) {
                    if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == QLatin1Char('\'')) {
                        value += QLatin1Char('\'');
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                value += m_text[m_pos++];
            }
            m_token = {Token::String, value};
        } else if (c.isDigit() ||
                   (c == QLatin1Char('-') && m_pos + 1 < m_text.size() && m_text[m_pos + 1].isDigit())) {
            const int start = m_pos++;
            while (m_pos < m_text.size() && (m_text[m_pos].isDigit() || m_text[m_pos] == QLatin1Char('.')))
                ++m_pos;
            m_token = {Token::Number, m_text.mid(start, m_pos - start)};
        } else if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('=')) {
            QString op(c);
            ++m_pos;
            if (m_pos < m_text.size() && (m_text[m_pos] == QLatin1Char('=') ||
                                          (c == QLatin1Char('<') && m_text[m_pos] == QLatin1Char('>')))) {
                op += m_text[m_pos++];
            }
            m_token = {Token::Op, op};
        } else if (c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('[')) {
            const bool bracketed = c == QLatin1Char('[');
            const int start = bracketed ? ++m_pos : m_pos;
            while (m_pos < m_text.size() &&
                   (bracketed ? m_text[m_pos] != QLatin1Char(']')
                              : (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == QLatin1Char('_'))))
                ++m_pos;
            m_token = {Token::Name, m_text.mid(start, m_pos - start)};
            if (bracketed) {
                if (m_pos >= m_text.size())
                    fail(QStringLiteral("незакрытая скобка в имени поля"));
                ++m_pos;
            }
        } else {
            fail(QStringLiteral("непонятный знак «%1»").arg(c));
        }
    }

    std::unique_ptr<Node> parseOr()
    {
        auto left = parseAnd();
        while (isWord("OR")) {
            advance();
            auto node = std::make_unique<Node>();
            node->kind = Node::Or;
            node->left = std::move(left);
            node->right = parseAnd();
            left = std::move(node);
        }
        return left;
    }

    std::unique_ptr<Node> parseAnd()
    {
        auto left = parseNot();
        while (isWord("AND")) {
            advance();
            auto node = std::make_unique<Node>();
            node->kind = Node::And;
            node->left = std::move(left);
            node->right = parseNot();
            left = std::move(node);
        }
        return left;
    }

    std::unique_ptr<Node> parseNot()
    {
        if (isWord("NOT")) {
            advance();
            auto node = std::make_unique<Node>();
            node->kind = Node::Not;
            node->left = parseNot();
            return node;
        }
        if (m_token.kind == Token::LParen) {
            advance();
            auto inner = parseOr();
            if (m_token.kind != Token::RParen)
                fail(QStringLiteral("нет закрывающей скобки"));
            advance();
            return inner;
        }
        return parseComparison();
    }

    std::unique_ptr<Node> parseComparison()
    {
        if (m_token.kind != Token::Name)
            fail(QStringLiteral("ожидалось имя поля"));
        auto node = std::make_unique<Node>();
        node->fieldName = m_token.text;
        advance();
        if (isWord("IS")) {
            advance();
            node->kind = Node::IsNull;
            if (isWord("NOT")) {
                node->kind = Node::IsNotNull;
                advance();
            }
            if (!isWord("NULL"))
                fail(QStringLiteral("ожидалось NULL"));
            advance();
            return node;
        }
        if (isWord("LIKE")) {
            node->kind = Node::Like;
        } else if (m_token.kind == Token::Op) {
            node->kind = Node::Compare;
            node->op = m_token.text;
            if (node->op == QLatin1String("=<"))
                node->op = QStringLiteral("<=");
            if (node->op == QLatin1String("=>"))
                node->op = QStringLiteral(">=");
        } else {
            fail(QStringLiteral("ожидался знак сравнения после «%1»").arg(node->fieldName));
        }
        advance();
        if (m_token.kind != Token::String && m_token.kind != Token::Number)
            fail(QStringLiteral("ожидалось значение после «%1»").arg(node->fieldName));
        node->literal = m_token.text;
        node->literalIsNumber = m_token.kind == Token::Number;
        advance();
        return node;
    }

    QString m_text;
    int m_pos = 0;
    Token m_token;
};

bool likeMatches(const QString& value, const QString& pattern)
{
    QString re;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('%'))
            re += QLatin1String(".*");
        else if (c == QLatin1Char('_'))
            re += QLatin1Char('.');
        else
            re += QRegularExpression::escape(QString(c));
    }
    const QRegularExpression rx(QRegularExpression::anchoredPattern(re),
                                QRegularExpression::CaseInsensitiveOption |
                                    QRegularExpression::DotMatchesEverythingOption);
    return rx.match(value).hasMatch();
}

int compareValues(const Field& field, const QVariant& value, const QString& literal)
{
    switch (field.kind()) {
    case FieldKind::Integer:
    case FieldKind::Money: {
        const auto money = Money::parse(literal, QLocale::c());
        const Money lit = money.value_or(Money());
        const Money v =
            field.kind() == FieldKind::Money ? value.value<Money>() : Money::fromWhole(value.toLongLong());
        return v < lit ? -1 : (v == lit ? 0 : 1);
    }
    case FieldKind::DateTime: {
        const QDateTime lit = parseDateTime(literal, QLocale::c());
        const QDateTime v = value.toDateTime();
        return v < lit ? -1 : (v == lit ? 0 : 1);
    }
    default:
        return QString::compare(field.textOf(value), literal, Qt::CaseInsensitive);
    }
}

bool evaluate(const FilterExpression::Node& node, Dataset& dataset)
{
    using Node = FilterExpression::Node;
    switch (node.kind) {
    case Node::And:
        return evaluate(*node.left, dataset) && evaluate(*node.right, dataset);
    case Node::Or:
        return evaluate(*node.left, dataset) || evaluate(*node.right, dataset);
    case Node::Not:
        return !evaluate(*node.left, dataset);
    default:
        break;
    }
    Field* field = dataset.fieldByName(node.fieldName);
    const QVariant value = field->value();
    if (node.kind == Node::IsNull)
        return !value.isValid();
    if (node.kind == Node::IsNotNull)
        return value.isValid();
    if (!value.isValid())
        return false;
    if (node.kind == Node::Like)
        return likeMatches(field->textOf(value), node.literal);
    const int c = compareValues(*field, value, node.literal);
    if (node.op == QLatin1String("="))
        return c == 0;
    if (node.op == QLatin1String("<>"))
        return c != 0;
    if (node.op == QLatin1String("<"))
        return c < 0;
    if (node.op == QLatin1String(">"))
        return c > 0;
    if (node.op == QLatin1String("<="))
        return c <= 0;
    return c >= 0;
}

} // namespace

FilterExpression::FilterExpression(const QString& text) : m_root(Parser(text).parse()) {}

FilterExpression::~FilterExpression() = default;

bool FilterExpression::matches(Dataset& dataset) const
{
    return evaluate(*m_root, dataset);
}

} // namespace arenda
