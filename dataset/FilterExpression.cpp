#include "dataset/FilterExpression.h"

#include "dataset/DatabaseError.h"
#include "dataset/Dataset.h"
#include "dataset/DateTimeText.h"

#include <QRegularExpression>

namespace arenda {

// One node of the condition. And and Or use both children, Not only the left one, and the other
// kinds are leaves with a field name. The literal stays as text until bind() so that the same tree
// can be bound to datasets whose field kinds differ.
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
    enum Op
    {
        Equal,
        NotEqual,
        Less,
        Greater,
        LessOrEqual,
        GreaterOrEqual
    };
    Kind kind = Compare;
    Op op = Equal;
    QString fieldName;
    QString literal;
    // Tells 1.5 from '1.5': the first is read with a decimal point, the second by the program's
    // locale.
    bool literalIsNumber = false;
    std::unique_ptr<Node> left;
    std::unique_ptr<Node> right;

    // Bound to a dataset: the field, and the literal as the field's kind compares it.
    const Field* field = nullptr;
    // For integer fields too this is in money units, which lets a literal have a fraction.
    qint64 number = 0; // money units, seconds
    QRegularExpression like;
};

namespace {

using Node = FilterExpression::Node;

// The text comes without its marks: a string has lost its quotes and a name its brackets.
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

// "!" begins no known operator, but gathering it here lets operatorOf() report "!=" as a whole.
bool isOperatorChar(QChar c)
{
    return c == u'<' || c == u'>' || c == u'=' || c == u'!';
}

// Recursive descent with one token of lookahead: each parse method starts with m_token on its
// first token and leaves it on the first one it did not use. OR binds loosest, then AND, then NOT,
// so "A = 1 OR B = 2 AND C = 3" becomes Or(A, And(B, C)).
class Parser
{
public:
    // The first token must be read before parse(); a bad first character therefore throws from
    // here.
    explicit Parser(const QString& text) : m_text(text) { advance(); }

    std::unique_ptr<Node> parse()
    {
        auto node = parseOr();
        // Without this test "A = 1 B = 2" would pass as "A = 1" and the rest would be silently
        // dropped. Empty text fails earlier, where a field name is expected.
        if (m_token.kind != Token::End)
            fail(QStringLiteral("лишний текст «%1»").arg(m_token.text));
        return node;
    }

private:
    [[noreturn]] void fail(const QString& what) const
    {
        throw DatabaseError(QStringLiteral("Ошибка в условии фильтра «%1»: %2.").arg(m_text, what));
    }

    bool isWord(const char* word) const
    {
        return m_token.kind == Token::Name &&
               m_token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    void readString()
    {
        QString value;
        // Steps over the opening quote, on which advance() stopped.
        ++m_pos;
        for (;;) {
            if (m_pos >= m_text.size())
                fail(QStringLiteral("незакрытая кавычка"));
            if (m_text[m_pos] == u'\'') {
                // A doubled quote stands for one: 'It''s' gives It's. It has to be tested before
                // the quote is taken as the end.
                if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'\'') {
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
    }

    void readNumber()
    {
        const qsizetype start = m_pos;
        // A minus gets here only with a digit behind it, as advance() has checked.
        if (m_text[m_pos] == u'-')
            ++m_pos;
        while (m_pos < m_text.size() && (m_text[m_pos].isDigit() || m_text[m_pos] == u'.'))
            ++m_pos;
        const QString number = m_text.mid(start, m_pos - start);
        // The loop takes digits and points freely and the form is checked afterwards, so "1.2.3"
        // is reported whole; "5." is refused as well.
        static const QRegularExpression form(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
        if (!form.match(number).hasMatch())
            fail(QStringLiteral("неверное число «%1»").arg(number));
        m_token = {Token::Number, number};
    }

    void readName()
    {
        const bool bracketed = m_text[m_pos] == u'[';
        // The increment moves past "[" before the start is taken, so the bracket stays out of the
        // name. Bracketed names run to the next "]" and may hold blanks, as in [Order Date].
        const qsizetype start = bracketed ? ++m_pos : m_pos;
        while (
            m_pos < m_text.size() &&
            (bracketed ? m_text[m_pos] != u']' : (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == u'_')))
            ++m_pos;
        m_token = {Token::Name, m_text.mid(start, m_pos - start)};
        if (bracketed) {
            if (m_pos >= m_text.size())
                fail(QStringLiteral("незакрытая скобка в имени поля"));
            // Steps over the closing bracket, which would otherwise be met as an unknown
            // character.
            ++m_pos;
        }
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
        if (c == u'(' || c == u')') {
            m_token = {c == u'(' ? Token::LParen : Token::RParen, QString(c)};
            ++m_pos;
        } else if (c == u'\'') {
            // Each reader sets m_token itself and leaves m_pos just behind what it took.
            readString();
        } else if (c.isDigit() || (c == u'-' && m_pos + 1 < m_text.size() && m_text[m_pos + 1].isDigit())) {
            readNumber();
        } else if (isOperatorChar(c)) {
            const qsizetype start = m_pos;
            // Takes the longest run, so "<=" is one token and not "<" followed by "=".
            while (m_pos < m_text.size() && isOperatorChar(m_text[m_pos]))
                ++m_pos;
            m_token = {Token::Op, m_text.mid(start, m_pos - start)};
        } else if (c.isLetter() || c == u'_' || c == u'[') {
            readName();
        } else {
            fail(QStringLiteral("непонятный знак «%1»").arg(c));
        }
    }

    std::unique_ptr<Node> join(Node::Kind kind, std::unique_ptr<Node> left, std::unique_ptr<Node> right)
    {
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    std::unique_ptr<Node> parseOr()
    {
        auto left = parseAnd();
        while (isWord("OR")) {
            advance();
            // Folding into left makes the chain left-associative: A OR B OR C becomes Or(Or(A, B),
            // C). parseAnd() does not touch left, so the order in which the arguments are
            // evaluated does not matter.
            left = join(Node::Or, std::move(left), parseAnd());
        }
        return left;
    }

    std::unique_ptr<Node> parseAnd()
    {
        auto left = parseNot();
        while (isWord("AND")) {
            advance();
            left = join(Node::And, std::move(left), parseNot());
        }
        return left;
    }

    std::unique_ptr<Node> parseNot()
    {
        // NOT takes only the next operand: "NOT A = 1 AND B = 2" is And(Not(A), B). Calling itself
        // allows NOT NOT.
        if (isWord("NOT")) {
            advance();
            return join(Node::Not, parseNot(), nullptr);
        }
        if (m_token.kind == Token::LParen) {
            advance();
            // Brackets start again at the loosest level, so they may hold an OR.
            auto inner = parseOr();
            if (m_token.kind != Token::RParen)
                fail(QStringLiteral("нет закрывающей скобки"));
            advance();
            return inner;
        }
        return parseComparison();
    }

    Node::Op operatorOf(const QString& text) const
    {
        static const std::pair<const char*, Node::Op> ops[] = {
            {"=", Node::Equal},   {"<>", Node::NotEqual},    {"<", Node::Less},
            {">", Node::Greater}, {"<=", Node::LessOrEqual}, {">=", Node::GreaterOrEqual}};
        // Needs an exact match; a run such as "=<" falls through to the error.
        for (const auto& [name, op] : ops)
            if (text == QLatin1String(name))
                return op;
        fail(QStringLiteral("непонятный знак сравнения «%1»").arg(text));
    }

    // Accepts a name followed by IS [NOT] NULL, by LIKE and a literal, or by an operator and a
    // literal. The right side must be a literal: comparing two fields is a syntax error.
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
            node->op = operatorOf(m_token.text);
        } else {
            fail(QStringLiteral("ожидался знак сравнения после «%1»").arg(node->fieldName));
        }
        // One step past LIKE or the operator, shared by both branches; the IS branch has already
        // returned.
        advance();
        if (m_token.kind != Token::String && m_token.kind != Token::Number)
            fail(QStringLiteral("ожидалось значение после «%1»").arg(node->fieldName));
        node->literal = m_token.text;
        node->literalIsNumber = m_token.kind == Token::Number;
        advance();
        return node;
    }

    QString m_text;
    qsizetype m_pos = 0;
    Token m_token;
};

// Builds an expression that must match the whole value: "A_1%" becomes "A.1.*" between anchors.
// Other characters are escaped, so a point in the pattern matches only a point. With
// DotMatchesEverythingOption "%" also runs across line breaks.
QRegularExpression likePattern(const QString& pattern)
{
    QString re;
    for (const QChar c : pattern) {
        if (c == u'%')
            re += QLatin1String(".*");
        else if (c == u'_')
            re += QLatin1Char('.');
        else
            re += QRegularExpression::escape(QString(c));
    }
    QRegularExpression rx(QRegularExpression::anchoredPattern(re),
                          QRegularExpression::CaseInsensitiveOption |
                              QRegularExpression::DotMatchesEverythingOption |
                              QRegularExpression::UseUnicodePropertiesOption);
    rx.optimize();
    return rx;
}

bool isNumeric(const Field& field)
{
    return field.kind() == FieldKind::Integer || field.kind() == FieldKind::Money;
}

// Reads the literal as the field's kind compares it; false when the field cannot hold it.
bool readLiteral(Node& node, const Field& field)
{
    if (isNumeric(field)) {
        // A number is written with a point; a quoted amount as the user types it.
        const std::optional<Money> money = node.literalIsNumber ? Money::parse(node.literal, QLocale::c())
                                                                : Money::parse(node.literal, programLocale());
        if (!money)
            return false;
        // Integer fields are read as Money too, so "Qty > 2.5" works: a Qty of 3 is scaled the
        // same way by numberOf() and is greater.
        node.number = money->units();
        return true;
    }
    if (field.kind() == FieldKind::DateTime) {
        // The storage form is tried before the user's forms, so its meaning does not depend on the
        // locale.
        QDateTime dt = dateTimeFromStorage(node.literal);
        if (!dt.isValid())
            dt = parseDateTime(node.literal, programLocale());
        if (!dt.isValid())
            return false;
        node.number = dt.toSecsSinceEpoch();
        return true;
    }
    return true; // text and binary values compare as text
}

// Compares the value of a numeric or date-time field with the literal as it is held (money
// units, seconds). Whole numbers are compared with units without multiplying, which could
// overflow.
int compareWithLiteral(const Field& field, const QVariant& value, qint64 literal)
{
    const auto order = [](qint64 a, qint64 b) { return a < b ? -1 : (a == b ? 0 : 1); };
    switch (field.kind()) {
    case FieldKind::Money:
        return order(value.value<Money>().units(), literal);
    case FieldKind::Integer: {
        qint64 whole = literal / Money::Scale; // the literal's whole part, rounded down
        const qint64 rest = literal % Money::Scale;
        if (rest < 0)
            --whole;
        const int c = order(value.toLongLong(), whole);
        return c != 0 || rest == 0 ? c : -1;
    }
    default:
        return order(value.toDateTime().toSecsSinceEpoch(), literal);
    }
}

// Only the sign of c counts, since QString::compare may return any negative or positive number.
bool compare(Node::Op op, int c)
{
    switch (op) {
    case Node::Equal:
        return c == 0;
    case Node::NotEqual:
        return c != 0;
    case Node::Less:
        return c < 0;
    case Node::Greater:
        return c > 0;
    case Node::LessOrEqual:
        return c <= 0;
    case Node::GreaterOrEqual:
        return c >= 0;
    }
    return false;
}

bool evaluate(const Node& node)
{
    switch (node.kind) {
    case Node::And:
        return evaluate(*node.left) && evaluate(*node.right);
    case Node::Or:
        return evaluate(*node.left) || evaluate(*node.right);
    case Node::Not:
        return !evaluate(*node.left);
    default:
        break;
    }
    const QVariant value = node.field->value();
    if (node.kind == Node::IsNull)
        return !value.isValid();
    if (node.kind == Node::IsNotNull)
        return value.isValid();
    if (!value.isValid())
        return false;
    if (node.kind == Node::Like)
        return node.like.match(node.field->textOf(value)).hasMatch();
    int c = 0;
    if (isNumeric(*node.field) || node.field->kind() == FieldKind::DateTime) {
        c = compareWithLiteral(*node.field, value, node.number);
    } else {
        c = QString::compare(node.field->textOf(value), node.literal, Qt::CaseInsensitive);
    }
    return compare(node.op, c);
}

} // namespace

FilterExpression::FilterExpression(const QString& text) : m_text(text), m_root(Parser(text).parse()) {}

// Defined where Node is a complete type, which a unique_ptr needs to delete the tree.
FilterExpression::~FilterExpression() = default;

void FilterExpression::bind(const Dataset& dataset)
{
    // A std::function because the lambda has to call itself by name.
    std::function<void(Node&)> bindNode = [&](Node& node) {
        if (node.left)
            bindNode(*node.left);
        if (node.right)
            bindNode(*node.right);
        if (node.kind == Node::And || node.kind == Node::Or || node.kind == Node::Not)
            return;
        // The pointer belongs to the dataset and is good only for its present field generation.
        node.field = dataset.findField(node.fieldName);
        if (!node.field)
            throw DatabaseError(
                QStringLiteral("Ошибка в условии фильтра «%1»: нет поля «%2».").arg(m_text, node.fieldName));
        if (node.kind == Node::Like)
            node.like = likePattern(node.literal);
        else if (node.kind == Node::Compare && !readLiteral(node, *node.field))
            throw DatabaseError(
                QStringLiteral("Ошибка в условии фильтра «%1»: значение «%2» не подходит для поля «%3».")
                    .arg(m_text, node.literal, node.field->displayLabel()));
    };
    bindNode(*m_root);
    // Recorded only after the whole tree is bound. When a bind started by matches() throws, the
    // mismatch for that dataset remains and the next call tries again.
    m_boundTo = &dataset;
    m_boundGeneration = dataset.fieldGeneration();
}

bool FilterExpression::matches(Dataset& dataset)
{
    // Other fields under the same dataset also call for a new bind: the nodes' pointers and
    // converted literals belong to the earlier ones.
    if (m_boundTo != &dataset || m_boundGeneration != dataset.fieldGeneration())
        bind(dataset);
    return evaluate(*m_root);
}

} // namespace arenda
