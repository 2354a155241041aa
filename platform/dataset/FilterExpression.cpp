/*
 * Turns the text of a filter or aggregate expression into a tree of nodes and computes that tree
 * against records. Parse drives a recursive-descent Parser, which pulls tokens from the Lexer one
 * at a time, resolves field names to positions and throws DataSetError on bad input. Matches and
 * Evaluate then walk the tree with eval for one record. Aggregate first runs computeAggregates,
 * which stores each total in its node, and then evaluates the tree without a record, so those two
 * steps must stay in that order. A null QVariant stands for unknown throughout.
 */
#include "platform/dataset/FilterExpression.h"

#include "platform/base/Money.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/ValueOps.h"

#include <QList>

namespace {

enum class NodeType {
    Literal,
    Field,
    Negate,
    Not,
    And,
    Or,
    Compare,
    Like,
    IsNull,
    In,
    Arith,
    Func,
    Aggregate,
};

// These three are stored as int in Node::op and cast back according to the node type.
enum class CmpOp { Eq, Ne, Lt, Le, Gt, Ge };
enum class ArithOp { Add, Sub, Mul, Div };
enum class AggKind { Sum, Count, Min, Max, Avg };

struct Token {
    enum Kind { End, Ident, Number, String, Op, LParen, RParen, Comma } kind = End;
    QString text;
    int pos = 0;
};

class Lexer
{
public:
    explicit Lexer(const QString& s) : m_s(s) {}

    Token next()
    {
        while (m_i < m_s.size() && m_s.at(m_i).isSpace())
            ++m_i;
        Token t;
        t.pos = int(m_i);
        if (m_i >= m_s.size())
            return t;
        const QChar c = m_s.at(m_i);
        if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype b = m_i;
            while (m_i < m_s.size()
                   && (m_s.at(m_i).isLetterOrNumber() || m_s.at(m_i) == QLatin1Char('_') || m_s.at(m_i) == QLatin1Char('$')))
                ++m_i;
            t.kind = Token::Ident;
            t.text = m_s.mid(b, m_i - b);
            return t;
        }
        if (c == QLatin1Char('[')) {
            // [ORDER DATE] yields an identifier with the text ORDER DATE; the name ends at the
            // first ] and a missing one is a syntax error.
            const qsizetype close = m_s.indexOf(QLatin1Char(']'), m_i);
            if (close < 0)
                fail();
            t.kind = Token::Ident;
            t.text = m_s.mid(m_i + 1, close - m_i - 1);
            m_i = close + 1;
            return t;
        }
        if (c.isDigit() || (c == QLatin1Char('.') && m_i + 1 < m_s.size() && m_s.at(m_i + 1).isDigit())) {
            const qsizetype b = m_i;
            // This takes any run of digits and dots, so 1.2.3 is a single token; whether it is a
            // number is left to ValueOps::ParseNumber in parsePrimary.
            while (m_i < m_s.size() && (m_s.at(m_i).isDigit() || m_s.at(m_i) == QLatin1Char('.')))
                ++m_i;
            t.kind = Token::Number;
            t.text = m_s.mid(b, m_i - b);
            return t;
        }
        if (c == QLatin1Char('\'')) {
            QString out;
            ++m_i;
            for (;;) {
                if (m_i >= m_s.size())
                    fail();
                const QChar d = m_s.at(m_i++);
                if (d == QLatin1Char('\'')) {
                    // A doubled quote is one quote of the text and a single one ends it: 'A''B'
                    // gives A'B. Without the look-ahead the literal would stop at A.
                    if (m_i < m_s.size() && m_s.at(m_i) == QLatin1Char('\'')) {
                        out += d;
                        ++m_i;
                        continue;
                    }
                    break;
                }
                out += d;
            }
            t.kind = Token::String;
            t.text = out;
            return t;
        }
        ++m_i;
        switch (c.unicode()) {
        case '(':
            t.kind = Token::LParen;
            return t;
        case ')':
            t.kind = Token::RParen;
            return t;
        case ',':
            t.kind = Token::Comma;
            return t;
        case '=':
        case '+':
        case '-':
        case '*':
        case '/':
            t.kind = Token::Op;
            t.text = c;
            return t;
        case '<':
        case '>':
        case '!':
            t.kind = Token::Op;
            t.text = c;
            // The = may follow any of the three, but > only follows <, giving <=, >=, != and <>. A
            // lone ! is no operator and is refused below.
            if (m_i < m_s.size() && (m_s.at(m_i) == QLatin1Char('=') || (c == QLatin1Char('<') && m_s.at(m_i) == QLatin1Char('>')))) {
                t.text += m_s.at(m_i);
                ++m_i;
            }
            if (t.text == QLatin1String("!"))
                fail();
            return t;
        default:
            fail();
        }
        return t;
    }

    [[noreturn]] void fail() const
    {
        throw DataSetError(QStringLiteral("Erro de sintaxe na expressão \"%1\"").arg(m_s));
    }

private:
    // A reference, not a copy: the text must outlive the lexer, which holds inside Parse because
    // the Parser is local to that call.
    const QString& m_s;
    qsizetype m_i = 0;
};

// LIKE with % (any run) and _ (one character).
bool likeMatch(const QString& s, const QString& p, bool ci)
{
    const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const qsizetype n = s.size(), m = p.size();
    // star is the position of the last % met in the pattern, or -1 before the first; mark is the
    // text position up to which that % has swallowed characters.
    qsizetype i = 0, j = 0, star = -1, mark = 0;
    while (i < n) {
        // Tested before the literal comparison, so that a % in the text cannot use up the wildcard
        // as an ordinary character.
        if (j < m && p.at(j) == QLatin1Char('%')) {
            star = j++;
            mark = i;
        } else if (j < m && (p.at(j) == QLatin1Char('_') || QString::compare(QString(p.at(j)), QString(s.at(i)), cs) == 0)) {
            ++i;
            ++j;
        } else if (star >= 0) {
            // On a mismatch the last % takes one character more and the rest of the pattern is
            // tried again. For JOAO against J%O, the O at 1 matches but text remains, so mark goes
            // to 2, fails on A, goes to 3 and matches the final O.
            j = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    while (j < m && p.at(j) == QLatin1Char('%'))
        ++j;
    return j == m;
}

// Three-valued AND: a known false decides even when the other side is null, so false AND null is
// false while true AND null is null.
QVariant triAnd(const QVariant& a, const QVariant& b)
{
    const bool an = ValueOps::KindOf(a) == ValueOps::Kind::Null;
    const bool bn = ValueOps::KindOf(b) == ValueOps::Kind::Null;
    if ((!an && !a.toBool()) || (!bn && !b.toBool()))
        return false;
    if (an || bn)
        return QVariant();
    return true;
}

// Mirror of triAnd: a known true decides, so true OR null is true and false OR null is null.
QVariant triOr(const QVariant& a, const QVariant& b)
{
    const bool an = ValueOps::KindOf(a) == ValueOps::Kind::Null;
    const bool bn = ValueOps::KindOf(b) == ValueOps::Kind::Null;
    if ((!an && a.toBool()) || (!bn && b.toBool()))
        return true;
    if (an || bn)
        return QVariant();
    return false;
}

} // namespace

// A tree node whose kids depend on type: two operands, left first, for And, Or, Compare, Like and
// Arith; one for Negate, Not, IsNull, Func and Aggregate; none for Literal and Field. In holds the
// tested value in kids[0] and the list after it. COUNT(*) has no kid, so countAll must be checked
// before kids[0] is read.
struct FilterExpression::Node {
    NodeType type = NodeType::Literal;
    QVariant value;   // Literal
    int field = -1;   // Field
    int op = 0;       // CmpOp, ArithOp, AggKind
    bool negated = false; // NOT LIKE, IS NOT NULL, NOT IN
    bool countAll = false; // COUNT(*)
    QString func;     // UPPER, LOWER, TRIM
    std::vector<std::unique_ptr<Node>> kids;
    // Written by computeAggregates through a const tree and read by eval. Each Aggregate call
    // overwrites it, so two calls on one expression must not overlap.
    mutable QVariant aggResult;
};

namespace {

using Node = FilterExpression::Node;

// Recursive descent with one token of look-ahead in m_tok. The methods call each other from the
// loosest binding to the tightest: OR, AND, NOT, comparison, additive, multiplicative, unary,
// primary. Each returns with m_tok on the first token it did not use.
class Parser
{
public:
    Parser(const QString& text, const FilterExpression::Resolver& resolver, bool allowAgg)
        : m_lex(text), m_resolver(resolver), m_allowAgg(allowAgg)
    {
        advance();
    }

    std::unique_ptr<Node> parseAll()
    {
        auto n = parseOr();
        // parseOr stops at the first token it cannot use, so leftovers as in A = 1 B are caught
        // only here.
        if (m_tok.kind != Token::End)
            m_lex.fail();
        return n;
    }

    bool sawAggregate = false;

private:
    void advance() { m_tok = m_lex.next(); }

    bool isKeyword(const char* kw) const
    {
        // Keywords are ordinary identifiers told apart by their whole text, in any case, so ORDER
        // is not taken for OR.
        return m_tok.kind == Token::Ident && m_tok.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }

    void expect(Token::Kind k)
    {
        if (m_tok.kind != k)
            m_lex.fail();
        advance();
    }

    static std::unique_ptr<Node> make(NodeType t)
    {
        auto n = std::make_unique<Node>();
        n->type = t;
        return n;
    }

    std::unique_ptr<Node> binary(NodeType t, std::unique_ptr<Node> a, std::unique_ptr<Node> b, int op = 0)
    {
        auto n = make(t);
        n->op = op;
        n->kids.push_back(std::move(a));
        n->kids.push_back(std::move(b));
        return n;
    }

    std::unique_ptr<Node> parseOr()
    {
        auto left = parseAnd();
        while (isKeyword("OR")) {
            advance();
            left = binary(NodeType::Or, std::move(left), parseAnd());
        }
        return left;
    }

    std::unique_ptr<Node> parseAnd()
    {
        auto left = parseNot();
        while (isKeyword("AND")) {
            advance();
            left = binary(NodeType::And, std::move(left), parseNot());
        }
        return left;
    }

    std::unique_ptr<Node> parseNot()
    {
        if (isKeyword("NOT")) {
            advance();
            auto n = make(NodeType::Not);
            // The operand is a whole comparison or another NOT, so NOT A = 1 means NOT (A = 1).
            n->kids.push_back(parseNot());
            return n;
        }
        return parseComparison();
    }

    std::unique_ptr<Node> parseComparison()
    {
        auto left = parseAdditive();
        if (m_tok.kind == Token::Op) {
            static const QList<QPair<QString, CmpOp>> ops = {
                {QStringLiteral("="), CmpOp::Eq},  {QStringLiteral("<>"), CmpOp::Ne}, {QStringLiteral("!="), CmpOp::Ne},
                {QStringLiteral("<"), CmpOp::Lt},  {QStringLiteral("<="), CmpOp::Le}, {QStringLiteral(">"), CmpOp::Gt},
                {QStringLiteral(">="), CmpOp::Ge},
            };
            // One operator at most: in A = B = C the second = stays unread and the caller rejects
            // it.
            for (const auto& [text, op] : ops) {
                if (m_tok.text == text) {
                    advance();
                    return binary(NodeType::Compare, std::move(left), parseAdditive(), int(op));
                }
            }
            return left;
        }
        bool negated = false;
        if (isKeyword("NOT")) {
            negated = true;
            advance();
            if (!isKeyword("LIKE") && !isKeyword("IN"))
                m_lex.fail();
        }
        if (isKeyword("LIKE")) {
            advance();
            auto n = binary(NodeType::Like, std::move(left), parseAdditive());
            n->negated = negated;
            return n;
        }
        if (isKeyword("IN")) {
            advance();
            expect(Token::LParen);
            auto n = make(NodeType::In);
            n->negated = negated;
            n->kids.push_back(std::move(left));
            // The list holds at least one item, since parseAdditive fails on a closing
            // parenthesis: IN () is a syntax error.
            for (;;) {
                n->kids.push_back(parseAdditive());
                if (m_tok.kind == Token::Comma) {
                    advance();
                    continue;
                }
                break;
            }
            expect(Token::RParen);
            return n;
        }
        if (isKeyword("IS")) {
            advance();
            auto n = make(NodeType::IsNull);
            if (isKeyword("NOT")) {
                n->negated = true;
                advance();
            }
            if (!isKeyword("NULL"))
                m_lex.fail();
            advance();
            n->kids.push_back(std::move(left));
            return n;
        }
        return left;
    }

    std::unique_ptr<Node> parseAdditive()
    {
        auto left = parseMultiplicative();
        while (m_tok.kind == Token::Op && (m_tok.text == QLatin1String("+") || m_tok.text == QLatin1String("-"))) {
            const ArithOp op = m_tok.text == QLatin1String("+") ? ArithOp::Add : ArithOp::Sub;
            advance();
            // The result so far becomes the left operand, so 10 - 4 - 3 is (10 - 4) - 3 = 3, not
            // 9.
            left = binary(NodeType::Arith, std::move(left), parseMultiplicative(), int(op));
        }
        return left;
    }

    std::unique_ptr<Node> parseMultiplicative()
    {
        auto left = parseUnary();
        while (m_tok.kind == Token::Op && (m_tok.text == QLatin1String("*") || m_tok.text == QLatin1String("/"))) {
            const ArithOp op = m_tok.text == QLatin1String("*") ? ArithOp::Mul : ArithOp::Div;
            advance();
            left = binary(NodeType::Arith, std::move(left), parseUnary(), int(op));
        }
        return left;
    }

    std::unique_ptr<Node> parseUnary()
    {
        if (m_tok.kind == Token::Op && m_tok.text == QLatin1String("-")) {
            advance();
            auto n = make(NodeType::Negate);
            // Recursion allows repeated signs, and the sign binds before * and /, so -2 * 3 is
            // (-2) * 3.
            n->kids.push_back(parseUnary());
            return n;
        }
        if (m_tok.kind == Token::Op && m_tok.text == QLatin1String("+")) {
            advance();
            return parseUnary();
        }
        return parsePrimary();
    }

    std::unique_ptr<Node> parsePrimary()
    {
        switch (m_tok.kind) {
        case Token::Number: {
            auto n = make(NodeType::Literal);
            if (!ValueOps::ParseNumber(m_tok.text, n->value))
                m_lex.fail();
            advance();
            return n;
        }
        case Token::String: {
            auto n = make(NodeType::Literal);
            n->value = m_tok.text;
            advance();
            return n;
        }
        case Token::LParen: {
            advance();
            auto n = parseOr();
            expect(Token::RParen);
            return n;
        }
        case Token::Ident:
            break;
        default:
            m_lex.fail();
        }
        const QString name = m_tok.text;
        const QString upper = name.toUpper();
        if (upper == QLatin1String("NULL")) {
            advance();
            return make(NodeType::Literal);
        }
        if (upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE")) {
            advance();
            auto n = make(NodeType::Literal);
            n->value = upper == QLatin1String("TRUE");
            return n;
        }
        advance();
        if (m_tok.kind == Token::LParen) {
            static const QList<QPair<QString, AggKind>> aggs = {
                {QStringLiteral("SUM"), AggKind::Sum}, {QStringLiteral("COUNT"), AggKind::Count},
                {QStringLiteral("MIN"), AggKind::Min}, {QStringLiteral("MAX"), AggKind::Max},
                {QStringLiteral("AVG"), AggKind::Avg},
            };
            for (const auto& [fname, kind] : aggs) {
                if (upper != fname)
                    continue;
                // Refuses aggregates in a filter and nested ones such as SUM(MAX(A));
                // computeAggregates relies on the latter because it does not descend into an
                // aggregate.
                if (!m_allowAgg || m_inAggregate)
                    m_lex.fail();
                advance();
                auto n = make(NodeType::Aggregate);
                n->op = int(kind);
                if (kind == AggKind::Count && m_tok.kind == Token::Op && m_tok.text == QLatin1String("*")) {
                    advance();
                    n->countAll = true;
                } else {
                    // Lets fields through while the argument is parsed. A throw leaves the flag
                    // set, which does not matter because the Parser goes away with the exception.
                    m_inAggregate = true;
                    n->kids.push_back(parseOr());
                    m_inAggregate = false;
                }
                expect(Token::RParen);
                sawAggregate = true;
                return n;
            }
            if (upper == QLatin1String("UPPER") || upper == QLatin1String("LOWER") || upper == QLatin1String("TRIM")) {
                advance();
                auto n = make(NodeType::Func);
                n->func = upper;
                n->kids.push_back(parseOr());
                expect(Token::RParen);
                return n;
            }
            m_lex.fail();
        }
        if (m_allowAgg && !m_inAggregate)
            m_lex.fail(); // a bare field outside SUM(...) has no single value
        // Runs at parse time, once per mention of a field; eval uses the position alone, so the
        // records must keep the layout the resolver described.
        const int idx = m_resolver(name);
        if (idx < 0)
            throw DataSetError(QStringLiteral("Campo '%1' não encontrado").arg(name));
        auto n = make(NodeType::Field);
        n->field = idx;
        return n;
    }

    Lexer m_lex;
    const FilterExpression::Resolver& m_resolver;
    bool m_allowAgg;
    bool m_inAggregate = false;
    Token m_tok;
};

// Logical results are true, false or null for unknown, and And and Or evaluate both sides without
// short-circuit. rec is null when Aggregate asks for the final value, and a field then reads as
// null.
QVariant eval(const Node& n, const std::vector<QVariant>* rec, bool ci)
{
    using namespace ValueOps;
    switch (n.type) {
    case NodeType::Literal:
        return n.value;
    case NodeType::Field:
        return rec && size_t(n.field) < rec->size() ? (*rec)[size_t(n.field)] : QVariant();
    case NodeType::Aggregate:
        return n.aggResult;
    case NodeType::Negate:
        return Negate(eval(*n.kids[0], rec, ci));
    case NodeType::Not: {
        const QVariant v = eval(*n.kids[0], rec, ci);
        if (KindOf(v) == Kind::Null)
            return QVariant();
        return !v.toBool();
    }
    case NodeType::And:
        return triAnd(eval(*n.kids[0], rec, ci), eval(*n.kids[1], rec, ci));
    case NodeType::Or:
        return triOr(eval(*n.kids[0], rec, ci), eval(*n.kids[1], rec, ci));
    case NodeType::Compare: {
        const QVariant a = eval(*n.kids[0], rec, ci);
        const QVariant b = eval(*n.kids[1], rec, ci);
        int r = 0;
        const CmpOp op = CmpOp(n.op);
        if (op == CmpOp::Eq || op == CmpOp::Ne) {
            if (KindOf(a) == Kind::Null || KindOf(b) == Kind::Null)
                return QVariant();
            int cr = 0;
            // When Compare reports that it cannot relate the two values, = is false and <> is
            // true, whereas the ordering operators further down return null.
            if (!Compare(a, b, ci, cr))
                return op == CmpOp::Ne;
            const bool eq = Equal(a, b, ci);
            return op == CmpOp::Eq ? eq : !eq;
        }
        if (!Compare(a, b, ci, r))
            return QVariant();
        switch (op) {
        case CmpOp::Lt: return r < 0;
        case CmpOp::Le: return r <= 0;
        case CmpOp::Gt: return r > 0;
        case CmpOp::Ge: return r >= 0;
        default: return QVariant();
        }
    }
    case NodeType::Like: {
        const QVariant a = eval(*n.kids[0], rec, ci);
        const QVariant b = eval(*n.kids[1], rec, ci);
        if (KindOf(a) == Kind::Null || KindOf(b) == Kind::Null)
            return QVariant();
        // Only the text loses its trailing blanks, so a padded 'ANA  ' matches '%A'; blanks at the
        // end of the pattern still count.
        const bool m = likeMatch(RightTrimmed(a.toString()), b.toString(), ci);
        return n.negated ? !m : m;
    }
    case NodeType::IsNull: {
        const bool isNull = KindOf(eval(*n.kids[0], rec, ci)) == Kind::Null;
        return n.negated ? !isNull : isNull;
    }
    case NodeType::In: {
        const QVariant a = eval(*n.kids[0], rec, ci);
        if (KindOf(a) == Kind::Null)
            return QVariant();
        bool unknown = false;
        for (size_t i = 1; i < n.kids.size(); ++i) {
            const QVariant b = eval(*n.kids[i], rec, ci);
            if (KindOf(b) == Kind::Null) {
                // A null in the list does not end the search: 1 IN (NULL, 1) is true, but 2 IN
                // (NULL, 1) is unknown, and so is 2 NOT IN (NULL, 1).
                unknown = true;
                continue;
            }
            if (Equal(a, b, ci))
                return !n.negated;
        }
        if (unknown)
            return QVariant();
        return n.negated;
    }
    case NodeType::Arith: {
        const QVariant a = eval(*n.kids[0], rec, ci);
        const QVariant b = eval(*n.kids[1], rec, ci);
        switch (ArithOp(n.op)) {
        case ArithOp::Add: return Add(a, b);
        case ArithOp::Sub: return Subtract(a, b);
        case ArithOp::Mul: return Multiply(a, b);
        case ArithOp::Div: return Divide(a, b);
        }
        return QVariant();
    }
    case NodeType::Func: {
        const QVariant a = eval(*n.kids[0], rec, ci);
        if (KindOf(a) == Kind::Null)
            return QVariant();
        const QString s = a.toString();
        if (n.func == QLatin1String("UPPER"))
            return s.toUpper();
        if (n.func == QLatin1String("LOWER"))
            return s.toLower();
        return s.trimmed();
    }
    }
    return QVariant();
}

// Walks down to each aggregate node and fills its aggResult from all records, so SUM(A) - SUM(B)
// goes over the records twice, once per node.
void computeAggregates(const Node& n, const std::vector<const std::vector<QVariant>*>& records, bool ci)
{
    using namespace ValueOps;
    if (n.type != NodeType::Aggregate) {
        for (const auto& k : n.kids)
            computeAggregates(*k, records, ci);
        return;
    }
    const AggKind kind = AggKind(n.op);
    QVariant acc;
    qlonglong count = 0;
    for (const auto* rec : records) {
        if (n.countAll) {
            ++count;
            continue;
        }
        const QVariant v = eval(*n.kids[0], rec, ci);
        if (KindOf(v) == Kind::Null)
            continue;
        // Nulls were skipped before this, so AVG of 10, null and 20 divides 30 by 2 and gives 15.
        ++count;
        switch (kind) {
        case AggKind::Sum:
        case AggKind::Avg:
            // Starting from null instead of 0 makes the sum of no values null; the first value is
            // taken as it is.
            acc = KindOf(acc) == Kind::Null ? v : Add(acc, v);
            break;
        case AggKind::Min:
        case AggKind::Max: {
            if (KindOf(acc) == Kind::Null) {
                acc = v;
                break;
            }
            const int c = SortCompare(v, acc, ci);
            if ((kind == AggKind::Min && c < 0) || (kind == AggKind::Max && c > 0))
                acc = v;
            break;
        }
        case AggKind::Count:
            break;
        }
    }
    if (kind == AggKind::Count)
        n.aggResult = count;
    else if (kind == AggKind::Avg)
        n.aggResult = count == 0 ? QVariant() : Divide(acc, QVariant(count));
    else
        n.aggResult = acc;
}

} // namespace

// Defined here, where Node is complete, since the unique_ptr in the header must be able to delete
// it.
FilterExpression::~FilterExpression() = default;

std::unique_ptr<FilterExpression> FilterExpression::Parse(const QString& text, const Resolver& resolver,
                                                          bool allowAggregates, bool caseInsensitive)
{
    Parser p(text, resolver, allowAggregates);
    // The constructor is private, so make_unique cannot reach it. If parseAll throws, the
    // unique_ptr frees the half-built object.
    std::unique_ptr<FilterExpression> e(new FilterExpression);
    e->m_text = text;
    e->m_root = p.parseAll();
    e->m_hasAggregates = p.sawAggregate;
    e->m_caseInsensitive = caseInsensitive;
    return e;
}

bool FilterExpression::Matches(const std::vector<QVariant>& record) const
{
    const QVariant v = eval(*m_root, &record, m_caseInsensitive);
    return ValueOps::KindOf(v) != ValueOps::Kind::Null && v.toBool();
}

QVariant FilterExpression::Evaluate(const std::vector<QVariant>& record) const
{
    return eval(*m_root, &record, m_caseInsensitive);
}

QVariant FilterExpression::Aggregate(const std::vector<const std::vector<QVariant>*>& records) const
{
    computeAggregates(*m_root, records, m_caseInsensitive);
    // No record is passed: in a text parsed with allowAggregates, fields occur only inside
    // aggregates, which are already reduced to aggResult.
    return eval(*m_root, nullptr, m_caseInsensitive);
}
