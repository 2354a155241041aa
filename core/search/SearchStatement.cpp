/*
 * Turns a search kind, the user's input and the caller's filters into one SQL text with its
 * parameters. BuildSearchStatement first refuses a criterion without a query and fills in the
 * table and column names of a generic kind. It then gathers conditions in one list, the kind's
 * fixed ones, the criterion's and the filters', and joins them with AND after the kind's SELECT. A
 * failed check does not throw: the first reason is kept in `error`, so the caller must ask ok()
 * before running the SQL.
 */
#include "core/search/SearchStatement.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

// Has to follow a LIKE whose pattern went through LikeLiteral, or the added backslashes would be
// matched as ordinary characters.
const QString kEscape = QStringLiteral(" ESCAPE '\\'");

// Blanks around the number are accepted; empty text, letters, decimals and values beyond 64 bits
// are not. `out` may be null and is written only on success.
bool wholeNumber(const QString& text, qlonglong* out)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (ok && out)
        *out = v;
    return ok;
}

// "4, 7, 8, 10" -> "4, 7, 8, 10" once every item is a whole number.
bool numberList(const QString& text, QString* out)
{
    QStringList items;
    // The split keeps empty items, so an empty text or a doubled comma, as in "1,,2", fails at
    // wholeNumber.
    for (const QString& part : text.split(QLatin1Char(','))) {
        qlonglong v = 0;
        if (!wholeNumber(part, &v))
            return false;
        // Written back from the parsed value, not copied from the text: "007" goes into the SQL as
        // "7".
        items << QString::number(v);
    }
    *out = items.join(QStringLiteral(", "));
    return !items.isEmpty();
}

// Table and column names cannot be bound as parameters, so they are checked here before going into
// the text. One dot is allowed, as in PEO.PEO_NAME; an empty name fails.
bool plainName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*(\\.[A-Za-z_][A-Za-z0-9_$]*)?$"));
    return re.match(name).hasMatch();
}

QString fieldValue(const SearchFilters& f, SearchFilterField field)
{
    switch (field) {
    case SearchFilterField::KeyFilter:
        return f.KeyFilter;
    case SearchFilterField::OptionFilter:
        return f.OptionFilter;
    case SearchFilterField::ExcludeIds:
        return f.ExcludeIds;
    case SearchFilterField::CompanyFilter:
        return f.CompanyFilter;
    case SearchFilterField::FinanFilter:
        return f.FinanFilter;
    }
    return QString();
}

// Used both as parameter name and in error texts. The names must differ from SEARCH, SEARCH0,
// DATEINI and DATEEND, which the criterion puts into the same map.
QString fieldName(SearchFilterField field)
{
    switch (field) {
    case SearchFilterField::KeyFilter:
        return QStringLiteral("KEYFILTER");
    case SearchFilterField::OptionFilter:
        return QStringLiteral("OPTIONFILTER");
    case SearchFilterField::ExcludeIds:
        return QStringLiteral("EXCLUDEIDS");
    case SearchFilterField::CompanyFilter:
        return QStringLiteral("COMPANYFILTER");
    case SearchFilterField::FinanFilter:
        return QStringLiteral("FINANFILTER");
    }
    return QString();
}

} // namespace

QString LikeLiteral(const QString& text)
{
    QString out;
    out.reserve(text.size() + 4);
    // A single pass over the typed text, so a backslash added here is not escaped a second time.
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

SearchStatement BuildSearchStatement(const SearchKindDef& kind, const SearchInput& input, const SearchFilters& filters)
{
    SearchStatement st;
    // Later failures do not overwrite the first. Outside the two early returns building goes on,
    // so the session can still log the whole statement.
    auto fail = [&st](const QString& why) {
        if (st.error.isEmpty())
            st.error = why;
    };
    // The position is checked by hasCriterion before it is used to index the criteria.
    if (kind.select.isEmpty() || !kind.hasCriterion(input.criterion)
        || kind.criteria[input.criterion].match == SearchMatch::NoQuery) {
        fail(QStringLiteral("A pesquisa não tem consulta para este critério"));
        return st;
    }

    // Select, conditions and criterion are copies: placeholders are filled in here while the kind
    // stays as it is for the next search.
    QString select = kind.select;
    QStringList conditions = kind.always;
    SearchCriterion criterion = kind.criteria[input.criterion];
    if (select.contains(QLatin1String("{TABLE}"))) {
        if (!plainName(filters.TableName) || !plainName(filters.KeyField) || !plainName(filters.DescField)) {
            fail(QStringLiteral("Tabela ou campos da pesquisa inválidos"));
            return st;
        }
        // A plain name holds no braces, so a name put in for {KEY} cannot be mistaken for a
        // placeholder replaced after it.
        auto names = [&filters](QString text) {
            return text.replace(QLatin1String("{KEY}"), filters.KeyField)
                .replace(QLatin1String("{DESC}"), filters.DescField)
                .replace(QLatin1String("{TABLE}"), filters.TableName);
        };
        select = names(select);
        for (QString& c : conditions)
            c = names(c);
        criterion.column = names(criterion.column);
    }

    const QString text = input.text.toUpper();
    const QString column = criterion.column;
    const QString search = QStringLiteral("SEARCH");
    const bool dates = input.start.isValid() && input.end.isValid();
    // A typed text is bound as a text of its own length: left to the server, the
    // parameter takes the column's type, and a text longer than the column fails the
    // search instead of finding nothing. Longer than any column can be, it finds
    // nothing at once.
    const auto bindText = [&](const QString& name, const QString& value) {
        st.params.insert(name, value);
        // The length is at least 1 because VARCHAR(0) is no valid type: an empty text gets
        // VARCHAR(1), the pattern "%ANA%" gets VARCHAR(5).
        return QStringLiteral("CAST(:%1 AS VARCHAR(%2))").arg(name).arg(std::max<qsizetype>(value.size(), 1));
    };
    // Measures what would be bound, so a LIKE pattern counts with its percent signs and escapes.
    // 8191 characters still run; 8192 add "1 = 0", which makes a successful search without rows,
    // not an error.
    const auto tooLong = [&](const QString& value) {
        if (value.size() <= kLongestSearchText)
            return false;
        conditions << QStringLiteral("1 = 0");
        return true;
    };
    switch (criterion.match) {
    case SearchMatch::Contains: {
        const QString pattern = QStringLiteral("%") + LikeLiteral(text) + QStringLiteral("%");
        if (!tooLong(pattern))
            conditions << column + QStringLiteral(" LIKE ") + bindText(search, pattern) + kEscape;
        break;
    }
    case SearchMatch::TrimmedContains: {
        const QString pattern = QStringLiteral("%") + LikeLiteral(text.trimmed()) + QStringLiteral("%");
        if (!tooLong(pattern))
            conditions << column + QStringLiteral(" LIKE ") + bindText(search, pattern) + kEscape;
        break;
    }
    // The number is turned into text so that part of its digits can match: 1 finds 1, 10 and 21.
    case SearchMatch::ContainsDigits: {
        const QString pattern = QStringLiteral("%") + LikeLiteral(text) + QStringLiteral("%");
        if (!tooLong(pattern))
            conditions << QStringLiteral("CAST(%1 AS VARCHAR(40)) LIKE ").arg(column) + bindText(search, pattern) + kEscape;
        break;
    }
    // STARTING WITH knows no wildcards, so the text needs neither LikeLiteral nor ESCAPE.
    case SearchMatch::StartsWith:
        if (!tooLong(text))
            conditions << column + QStringLiteral(" STARTING WITH ") + bindText(search, text);
        break;
    case SearchMatch::EqualsText:
        if (!tooLong(text))
            conditions << column + QStringLiteral(" = ") + bindText(search, text);
        break;
    // The condition is added even when the text is no number; the error keeps the statement from
    // running, and the log shows what was asked.
    case SearchMatch::EqualsNumber: {
        conditions << column + QStringLiteral(" = :SEARCH");
        qlonglong v = 0;
        if (wholeNumber(text, &v))
            st.params.insert(search, v);
        else
            fail(QStringLiteral("O valor pesquisado deve ser um número: ") + text);
        break;
    }
    case SearchMatch::Ean:
        if (tooLong(text))
            break;
        // A code of 12 characters is also looked up with a 0 in front: 789100000017 matches itself
        // or 0789100000017.
        if (text.size() == 12)
            conditions << QStringLiteral("(%1 = %2 OR %1 = %3)")
                              .arg(column, bindText(search, text), bindText(QStringLiteral("SEARCH0"), QStringLiteral("0") + text));
        else
            conditions << column + QStringLiteral(" = ") + bindText(search, text);
        break;
    case SearchMatch::DateRange:
        // Unless both dates are valid there is no date condition, and rows of any date are listed.
        if (dates) {
            conditions << column + QStringLiteral(" BETWEEN :DATEINI AND :DATEEND");
            st.params.insert(QStringLiteral("DATEINI"), input.start);
            st.params.insert(QStringLiteral("DATEEND"), input.end);
        }
        break;
    // The row's whole period must lie inside the dates: 3 to 9 March is found by 1 to 10 March but
    // not by 5 to 10 March.
    case SearchMatch::PeriodWithin:
        if (dates) {
            conditions << column + QStringLiteral(" >= :DATEINI") << criterion.column2 + QStringLiteral(" <= :DATEEND");
            st.params.insert(QStringLiteral("DATEINI"), input.start);
            st.params.insert(QStringLiteral("DATEEND"), input.end);
        }
        break;
    case SearchMatch::NoQuery:
        break;
    }

    for (const SearchFilter& f : kind.filters) {
        // A filter of blanks only counts as empty: skipped when optional, an error when required.
        const QString value = fieldValue(filters, f.field).trimmed();
        const QString name = fieldName(f.field);
        if (value.isEmpty()) {
            if (f.required)
                fail(QStringLiteral("Filtro obrigatório da pesquisa vazio: ") + name);
            continue;
        }
        switch (f.shape) {
        case SearchFilterShape::EqualsNumber: {
            qlonglong v = 0;
            conditions << f.column + QStringLiteral(" = :") + name;
            if (wholeNumber(value, &v))
                st.params.insert(name, v);
            else
                fail(QStringLiteral("Filtro da pesquisa não numérico: ") + name);
            break;
        }
        case SearchFilterShape::EqualsText:
            conditions << f.column + QStringLiteral(" = :") + name;
            st.params.insert(name, value);
            break;
        case SearchFilterShape::InNumbers:
        case SearchFilterShape::NotInNumbers: {
            QString items;
            if (!numberList(value, &items)) {
                fail(QStringLiteral("Lista de códigos da pesquisa inválida: ") + name);
                break;
            }
            // The list is written into the text since its length varies; numberList has rebuilt
            // each item from a parsed number.
            conditions << f.column + (f.shape == SearchFilterShape::InNumbers ? QStringLiteral(" IN (") : QStringLiteral(" NOT IN ("))
                    + items + QLatin1Char(')');
            break;
        }
        // The value only picks among the kind's prepared conditions, compared exactly and with
        // case; it is not itself put into the SQL. A value that matches no option adds no
        // condition.
        case SearchFilterShape::Option:
            for (const auto& option : f.options)
                if (option.first == value)
                    conditions << option.second;
            break;
        }
    }

    st.sql = select;
    if (!conditions.isEmpty())
        st.sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    if (!kind.groupBy.isEmpty())
        st.sql += QStringLiteral(" GROUP BY ") + kind.groupBy;
    if (!kind.orderBy.isEmpty())
        st.sql += QStringLiteral(" ORDER BY ") + kind.orderBy;
    return st;
}
