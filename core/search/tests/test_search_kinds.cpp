// Every search kind on an upgraded, seeded shop database: it runs, hands back its key
// and carries the columns its grid, list and callers read; then the edges each kind
// promises (reserved rows left out, filters, literal wildcards and quotes, sorting,
// the failure path and the spreadsheet copy).
#include "core/search/SearchSession.h"
#include "core/search/tests/SearchFixture.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/spreadsheet/SheetReader.h"

#include <QDate>
#include <QSet>

namespace {

class SearchKindsTest : public SearchFixture
{
protected:
    // Runs a kind and returns its key column's values, in the order shown.
    QStringList keys(int kind, int criterion, const QString& text, const SearchFilters& filters = {}, bool* ok = nullptr)
    {
        // Each call has a session of its own, so no kind, filter or sort carries over between
        // checks.
        SearchSession s(db);
        s.SetSearchKind(kind);
        s.Filters = filters;
        SearchInput in;
        in.criterion = criterion;
        in.text = text;
        // Matters only to criteria that compare dates; the span runs from yesterday to 60 days
        // ahead.
        in.start = QDate::currentDate().addDays(-1);
        in.end = QDate::currentDate().addDays(60);
        const bool done = s.Search(in);
        if (ok)
            *ok = done;
        // A refused search and one that finds nothing both return an empty list; only `ok` tells
        // them apart.
        QStringList out;
        if (!done)
            return out;
        ClientDataSet* cds = s.CdsSearch();
        // A missing key column gives -1, and the loop condition then returns an empty list instead
        // of reading a wrong column.
        const int key = cds->FieldNames().indexOf(s.Kind()->keyColumn);
        for (int r = 0; r < cds->VisibleRowCount() && key >= 0; ++r)
            out << cds->ValueAt(r, key).toString().trimmed();
        return out;
    }
};

// Gives a kind the caller values it is run with here: a filter, or the table and column names that
// the generic kind puts in place of its placeholders. Other kinds run with empty filters.
SearchFilters filtersFor(int kind)
{
    SearchFilters f;
    switch (kind) {
    case skCfopTypeOperation:
    case skPeopleDelivery:
        f.KeyFilter = QStringLiteral("1");
        break;
    case skDriveSalePeople:
        f.OptionFilter = QStringLiteral("1");
        break;
    case skGeneric:
        f.TableName = QStringLiteral("CITY");
        f.KeyField = QStringLiteral("CIT_ID");
        f.DescField = QStringLiteral("CIT_NAME");
        break;
    default:
        break;
    }
    return f;
}

TEST_F(SearchKindsTest, EveryKindRunsAndHandsBackItsKeyWithTheColumnsItsReadersUse)
{
    // One search per row: `key` is the expected key of the record the dataset stands on right
    // after opening, so a change in a kind's ordering or in the seeded rows can break it.
    struct Case {
        int kind;
        int criterion;
        const char* text;
        const char* key;
    };
    // Most rows search with an empty text. Kinds 41, 44, 45 and 51 are given one, and number 29
    // has no row, which the last loop accepts only for skReference.
    const Case cases[] = {
        {1, 0, "", "1"},   {2, 0, "", "1"},   {3, 0, "", "1"},   {4, 0, "", "1"},   {5, 0, "", "1"},   {6, 0, "", "1"},
        {7, 0, "", "1"},   {8, 0, "", "1"},   {9, 0, "", "1"},   {10, 0, "", "1"},  {11, 0, "", "1"},  {12, 0, "", "1"},
        {13, 0, "", "1"},  {14, 0, "", "1"},  {15, 0, "", "1"},  {16, 0, "", "1"},  {17, 0, "", "1"},  {18, 0, "", "1"},
        {19, 0, "", "1"},  {20, 0, "", "1"},  {21, 0, "", "1"},  {22, 0, "", "1"},  {23, 0, "", "1"},  {24, 0, "", "1"},
        {25, 0, "", "1"},  {26, 0, "", "1"},  {27, 0, "", "1"},  {28, 0, "", "1"},  {30, 0, "", "2"},  {31, 0, "", "1"},
        {32, 0, "", "1"},  {33, 0, "", "1"},  {34, 0, "", "1"},  {35, 0, "", "1"},  {36, 0, "", "1"},  {37, 0, "", "1"},
        {38, 0, "", "1"}, {39, 0, "", "1"}, {40, 0, "", "1"}, {41, 0, "1", "1"}, {42, 0, "", "1"},  {43, 0, "", "1"},
        {44, 0, "1006", "10063021"}, {45, 0, "REF", "0789100000017"}, {46, 0, "", "3"}, {47, 0, "", "1"}, {48, 0, "", "1"},
        {49, 0, "", "1"},  {50, 0, "", "1"},  {51, 0, "7", "3"},
    };
    QSet<int> covered;
    for (const Case& c : cases) {
        covered.insert(c.kind);
        SearchSession s(db);
        s.SetSearchKind(c.kind);
        ASSERT_NE(s.Kind(), nullptr) << c.kind;
        s.Filters = filtersFor(c.kind);
        SearchInput in{c.criterion, QString::fromUtf8(c.text), QDate::currentDate().addDays(-1), QDate::currentDate().addDays(60)};
        // The day log goes into the failure message, as Search itself reports no reason beyond
        // false.
        ASSERT_TRUE(s.Search(in)) << "kind " << c.kind << ": " << logLines().join(QLatin1Char('\n')).toStdString();
        ClientDataSet* cds = s.CdsSearch();
        const QStringList fields = cds->FieldNames();
        // Has to stop the test, since the key field is read by name just below.
        ASSERT_TRUE(fields.contains(s.Kind()->keyColumn)) << "kind " << c.kind << ": " << fields.join(QLatin1Char(',')).toStdString();
        // At least one row is needed before a value of the current record can be read.
        ASSERT_GE(cds->RecordCount(), 1) << "kind " << c.kind;
        EXPECT_EQ(cds->FieldByName(s.Kind()->keyColumn)->asString().trimmed(), QString::fromUtf8(c.key)) << "kind " << c.kind;
        for (const QString& amount : s.Kind()->amountColumns)
            EXPECT_TRUE(fields.contains(amount)) << "kind " << c.kind << " amount " << amount.toStdString();
        // The printed columns are looked up by title, so a title in the layout must equal a column
        // label in the kind's SELECT.
        for (const SearchPrintColumn& p : s.Kind()->layout.columns)
            EXPECT_TRUE(fields.contains(p.title)) << "kind " << c.kind << " printed " << p.title.toStdString();
        // These kinds must also carry a column labelled "Empresa", which neither the key, the
        // amounts nor the layout checks ask for by name.
        if (QList<int>{9, 11, 30, 36, 37, 46, 48}.contains(c.kind)) {
            EXPECT_TRUE(fields.contains(QStringLiteral("Empresa"))) << "kind " << c.kind;
        }
    }
    // Keeps the table complete: a number from 1 to 51 without a row fails here. The bound has to
    // grow with the catalogue.
    for (int kind = 1; kind <= 51; ++kind)
        EXPECT_TRUE(covered.contains(kind) || kind == skReference) << "kind " << kind << " has no case";
}

// Walks the whole catalogue, so a kind or criterion added there is tried without a change here.
// Only success counts, not the rows: the aim is that the database accepts the SQL.
TEST_F(SearchKindsTest, EveryCriterionOfEveryKindIsAStatementTheDatabaseTakes)
{
    for (const SearchKindDef& kind : SearchKinds()) {
        if (kind.id == skReference)
            continue;
        for (int i = 0; i < kind.criteria.size(); ++i) {
            bool ok = false;
            // A number criterion given "A" would be refused by BuildSearchStatement and never
            // reach the database, hence the "1".
            const bool number = kind.criteria[i].match == SearchMatch::EqualsNumber;
            keys(kind.id, i, number ? QStringLiteral("1") : QStringLiteral("A"), filtersFor(kind.id), &ok);
            EXPECT_TRUE(ok) << kind.name.toStdString() << " / " << kind.criteria[i].caption.toStdString() << "\n"
                            << logLines().join(QLatin1Char('\n')).toStdString();
        }
    }
}

// Text and caller filters are empty, so the kind's own query decides which seeded rows remain. The
// lists are compared in order, which also pins each kind's sorting.
TEST_F(SearchKindsTest, ReservedRowsAreLeftOutKindByKind)
{
    EXPECT_EQ(keys(skPeople, 0, QString()), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(keys(skUsers, 0, QString()), QStringList{"1"});
    EXPECT_EQ(keys(skPayment, 0, QString()), (QStringList{"1", "2"}));
    EXPECT_EQ(keys(skSupplier, 0, QString()), QStringList{"1"});
    const QStringList types = keys(skTypeOperation, 0, QString());
    EXPECT_EQ(types, (QStringList{"1", "2", "3", "4", "5"}));
}

// The filter objects are changed step by step, so each check builds on the values set before it.
TEST_F(SearchKindsTest, CallerFiltersNarrowAsEachKindSays)
{
    SearchFilters classes;
    classes.KeyFilter = QStringLiteral("2,4,8");
    classes.FinanFilter = QStringLiteral("S");
    EXPECT_EQ(keys(skTypeOperation, 0, QString(), classes), (QStringList{"1", "5"}));
    // The same kind of list with blanks after the commas: each item is trimmed and parsed, so both
    // spellings are accepted.
    classes.KeyFilter = QStringLiteral("4, 7, 8, 10");
    // An emptied filter adds no condition; from here on the id list alone narrows the rows.
    classes.FinanFilter.clear();
    EXPECT_EQ(keys(skTypeOperation, 0, QString(), classes), (QStringList{"1", "5"}));
    // A negative id is a whole number too and passes the list check.
    classes.KeyFilter = QStringLiteral("-1,2");
    EXPECT_EQ(keys(skTypeOperation, 0, QString(), classes), QStringList{"4"});

    // What OptionFilter means depends on the kind: "S" leaves product 2, "E" leaves payment 1, and
    // for skDriveSalePeople it is the number 1.
    SearchFilters services;
    services.OptionFilter = QStringLiteral("S");
    EXPECT_EQ(keys(skProduct, 0, QString(), services), QStringList{"2"});
    SearchFilters purchases;
    purchases.OptionFilter = QStringLiteral("E");
    EXPECT_EQ(keys(skPayment, 0, QString(), purchases), QStringList{"1"});

    SearchFilters customer;
    customer.OptionFilter = QStringLiteral("1");
    EXPECT_EQ(keys(skDriveSalePeople, 0, QString(), customer), (QStringList{"1", "2"})) << "invoice 3 is linked to an order";
    // Added to the filter already set: of invoices 1 and 2, the excluded 2 drops out.
    customer.ExcludeIds = QStringLiteral("2");
    EXPECT_EQ(keys(skDriveSalePeople, 0, QString(), customer), QStringList{"1"});
}

TEST_F(SearchKindsTest, DocumentKindsKeepTheirOwnRules)
{
    // Orders and quotes, newest first, never a pre-sale.
    EXPECT_EQ(keys(skOrderSale, 0, QString()), (QStringList{"2", "1"}));
    // Number 3, absent from the orders above, turns up here: the two kinds divide the same seeded
    // documents.
    EXPECT_EQ(keys(skPreSale, 0, QString()), QStringList{"3"});
    // Purchase orders dated on or before 5 December 2014 are not listed.
    EXPECT_EQ(keys(skOrderBuy, 0, QString()), QStringList{"1"});
    // Only payables keyed in by hand.
    EXPECT_EQ(keys(skAccountPayable, 0, QString()), QStringList{"1"});
    // A 12-digit code finds the product stored with its 13 digits.
    EXPECT_EQ(keys(skProduct, 2, QStringLiteral("789100000017")), QStringList{"1"});
    // The 13 characters typed in full skip the rule for 12 and are compared as they are.
    EXPECT_EQ(keys(skProduct, 2, QStringLiteral("0789100000017")), QStringList{"1"});
    // Order number 1 is found by its digits, as are 10, 11, ...
    EXPECT_EQ(keys(skOrderSale, 2, QStringLiteral("1")), (QStringList{"1"}));
}

// Typed in lower case with blanks around it, the text has to be trimmed and upper-cased to
// "%ARROZ%" to find the product.
TEST_F(SearchKindsTest, ProductStockIsTheSumOfItsActiveRows)
{
    SearchSession s(db);
    s.SetSearchKind(skProduct);
    ASSERT_TRUE(s.Search({0, QStringLiteral("  arroz "), {}, {}}));
    // A single record is expected: stock rows are added up to 7 and must not multiply the product
    // in the list.
    ASSERT_EQ(s.CdsSearch()->RecordCount(), 1);
    EXPECT_DOUBLE_EQ(s.CdsSearch()->FieldByName(QStringLiteral("Estoque"))->asFloat(), 7.0);
    EXPECT_EQ(s.CdsSearch()->FieldByName(QStringLiteral("Tipo de Desc"))->asString(), QStringLiteral("Porcentagem"));
}

TEST_F(SearchKindsTest, TypedQuotesAndWildcardsAreSearchedAsTheyStand)
{
    // Typed in lower case and bound as "%D'AV%", it finds ANA D'AVILA; the quote needs no doubling
    // because it is never part of the SQL text.
    EXPECT_EQ(keys(skPeople, 0, QStringLiteral("d'av")), QStringList{"1"});
    // The bound pattern is "%50\%%", which matches BRUNO 50% DESCONTO only. Unescaped, the percent
    // sign would let BRUNO 500 GRAMAS in as well.
    EXPECT_EQ(keys(skPeople, 0, QStringLiteral("50%")), QStringList{"2"});
    // As a wildcard the underscore would match both "BRUNO 50%" and "BRUNO 500"; taken literally
    // it matches no name.
    EXPECT_EQ(keys(skPeople, 0, QStringLiteral("BRUNO 50_")), QStringList{});
    // A lone percent sign finds the one name that contains it, not all three.
    EXPECT_EQ(keys(skPeople, 0, QStringLiteral("%")), QStringList{"2"});
    EXPECT_EQ(keys(skCity, 0, QStringLiteral("D'OESTE")), QStringList{"2"});
    bool ok = false;
    EXPECT_TRUE(keys(skPeople, 0, QStringLiteral("X'; DELETE FROM PEOPLE; --"), {}, &ok).isEmpty());
    // The search ran and found nothing, which the empty list alone would not prove.
    EXPECT_TRUE(ok);
    // All three people are still there, so the DELETE was only ever compared as text.
    EXPECT_EQ(keys(skPeople, 0, QString()).size(), 3);
    EXPECT_EQ(keys(skProductReference, 1, QStringLiteral("DISTRIB")), QStringList{"0789100000017"});
    SearchFilters doc;
    doc.KeyFilter = QStringLiteral("99888777000166' OR '1'='1");
    EXPECT_TRUE(keys(skProductReference, 0, QString(), doc).isEmpty());
}

// Each case is stopped by a different check in BuildSearchStatement, before the dataset is opened.
// Search must still report it through the same two log lines as a database error.
TEST_F(SearchKindsTest, ASearchThatCannotRunLeavesOnePairOfLogLines)
{
    struct Case {
        const char* name;
        int kind;
        int criterion;
        const char* text;
        SearchFilters filters;
    };
    // There is no comma, so the whole text is one item, and it does not parse as a number.
    SearchFilters badList;
    badList.KeyFilter = QStringLiteral("1) OR (1=1");
    SearchFilters badTable;
    // The semicolon and the blanks make plainName refuse it before it can replace {TABLE}.
    badTable.TableName = QStringLiteral("CITY; DROP TABLE CITY");
    badTable.KeyField = QStringLiteral("CIT_ID");
    badTable.DescField = QStringLiteral("CIT_NAME");
    const Case cases[] = {
        {"number criterion given letters", skProduct, 1, "ABC", {}},
        {"kind without a query", skReference, 0, "", {}},
        {"required filter missing", skDriveSalePeople, 0, "", {}},
        {"id list that is no list of numbers", skTypeOperation, 0, "", badList},
        {"generic kind with a table that is no name", skGeneric, 0, "", badTable},
    };
    for (const Case& c : cases) {
        // The log grows from case to case; only the lines added after this point belong to the
        // current one.
        const qsizetype before = logLines().size();
        bool ok = true;
        keys(c.kind, c.criterion, QString::fromUtf8(c.text), c.filters, &ok);
        EXPECT_FALSE(ok) << c.name;
        const QStringList lines = logLines().mid(before);
        // Stops the test on a wrong count, because both lines are indexed next.
        ASSERT_EQ(lines.size(), 2) << c.name;
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Erro na função OpenQuery - \r"))) << c.name;
        EXPECT_EQ(lines[1], QStringLiteral("Verificando conexão com banco de dados...")) << c.name;
    }
    EXPECT_EQ(keys(skCity, 0, QString()).size(), 2) << "nothing was dropped";
}

TEST_F(SearchKindsTest, SqlLogNotesTheTimeOfEverySearch)
{
    Config().SQLLog = true;
    keys(skCity, 0, QString());
    const QStringList lines = logLines();
    // A search that succeeds writes nothing but the timing line, so exactly one line is expected.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Open Query demorou ("))) << lines[0].toStdString();
    // The statement follows the time after a carriage return, within the same log entry.
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" ms \rSELECT CIT_ID")));
}

TEST_F(SearchKindsTest, TitleClicksSortDescendingThenAscendingAndANewSearchDropsTheSort)
{
    SearchSession s(db);
    s.SetSearchKind(skPeople);
    ASSERT_TRUE(s.Search({0, QString(), {}, {}}));
    // Reads the names by visible row, so the list follows whichever sort is active.
    auto names = [&s] {
        QStringList out;
        ClientDataSet* c = s.CdsSearch();
        const int f = c->FieldNames().indexOf(QStringLiteral("Nome"));
        for (int r = 0; r < c->VisibleRowCount(); ++r)
            out << c->ValueAt(r, f).toString();
        return out;
    };
    // The order the query itself gives, kept to compare with after the sort is dropped.
    const QStringList natural = names();
    ASSERT_TRUE(s.SortByField(QStringLiteral("Nome")));
    EXPECT_TRUE(s.SortedDescending());
    // The two BRUNO names differ first at their ninth character, and "0" sorts above "%", so 500
    // comes before 50% when descending.
    EXPECT_EQ(names(), (QStringList{"BRUNO 500 GRAMAS", "BRUNO 50% DESCONTO", "ANA D'AVILA"}));
    ASSERT_TRUE(s.SortByField(QStringLiteral("Nome")));
    EXPECT_FALSE(s.SortedDescending());
    EXPECT_EQ(names(), (QStringList{"ANA D'AVILA", "BRUNO 50% DESCONTO", "BRUNO 500 GRAMAS"}));
    // The sort before this was ascending, so the next one is descending although the column has
    // changed.
    ASSERT_TRUE(s.SortByField(QStringLiteral("Codigo")));
    EXPECT_TRUE(s.SortedDescending());
    // Run while the descending index is active: the search must drop it and bring the query's own
    // order back.
    ASSERT_TRUE(s.Search({0, QString(), {}, {}}));
    EXPECT_FALSE(s.SortedDescending());
    EXPECT_EQ(names(), natural);
    // Rows are loaded here, so it is the unknown field that makes the sort refuse, not an empty
    // dataset.
    EXPECT_FALSE(s.SortByField(QStringLiteral("NoSuchColumn")));
}

TEST_F(SearchKindsTest, SpreadsheetCopyHoldsTheLabelsAndEveryRow)
{
    SearchSession s(db);
    s.SetSearchKind(skCity);
    const QString path = TestEnv::newDir(QStringLiteral("xlsx")) + QStringLiteral("/cidades.xlsx");
    QString error;
    // The dataset has not been opened yet, so the export stops before a file is written.
    EXPECT_FALSE(s.ExportToExcel(path, &error)) << "nothing searched yet";
    ASSERT_TRUE(s.Search({0, QString(), {}, {}}));
    ASSERT_TRUE(s.ExportToExcel(path, &error)) << error.toStdString();
    SheetReader sheet(path);
    // Cells of all rows go into one list: the test checks that the texts are present, not where
    // they stand.
    QStringList cells;
    int rows = 0;
    SheetRow row;
    while (sheet.next(row)) {
        ++rows;
        for (const SheetCell& cell : row.cells)
            cells << cell.text;
    }
    for (const char* text : {"Codigo", "Cidade", "Receita Federal", "CURITIBA", "SANTA D'OESTE", "4106902"})
        EXPECT_TRUE(cells.contains(QString::fromUtf8(text))) << text;
    // One row of labels and two seeded cities make 3.
    EXPECT_EQ(rows, 3) << "two rows below the labels";
}

// Needs no database: BuildSearchStatement is called directly and its text and parameters are
// inspected.
TEST(SearchStatementText, TypedValuesNeverReachTheStatementText)
{
    const SearchKindDef* people = FindSearchKind(skPeople);
    const QString evil = QStringLiteral("X' OR 1=1 --");
    SearchStatement st = BuildSearchStatement(*people, {0, evil, {}, {}}, {});
    ASSERT_TRUE(st.ok());
    EXPECT_FALSE(st.sql.contains(QStringLiteral("OR 1=1")));
    // The typed text holds no wildcard or backslash, so it is bound unchanged between two percent
    // signs.
    EXPECT_EQ(st.params.value(QStringLiteral("SEARCH")).toString(), QStringLiteral("%X' OR 1=1 --%"));
    // Twelve typed characters and two percent signs give VARCHAR(14). The condition closes the
    // statement, so this kind adds no grouping or ordering after it.
    EXPECT_TRUE(st.sql.endsWith(QStringLiteral("PEO.PEO_NAME LIKE CAST(:SEARCH AS VARCHAR(14)) ESCAPE '\\'"))) << st.sql.toStdString();

    const SearchKindDef* orders = FindSearchKind(skOrderSale);
    st = BuildSearchStatement(*orders, {3, QString(), QDate(2014, 12, 5), QDate(2015, 1, 31)}, {});
    // The date condition is the last one and the kind's ordering follows it directly; both days
    // travel as parameters.
    EXPECT_TRUE(st.sql.contains(QStringLiteral("ODS.ODS_DATE BETWEEN :DATEINI AND :DATEEND ORDER BY ODS.ODS_ID DESC")));
    EXPECT_EQ(st.params.value(QStringLiteral("DATEINI")).toDate(), QDate(2014, 12, 5));
    // Default dates are invalid and count as not entered, so the same criterion builds a statement
    // without a date condition.
    st = BuildSearchStatement(*orders, {3, QString(), {}, {}}, {});
    EXPECT_FALSE(st.sql.contains(QStringLiteral("BETWEEN"))) << "no dates, no date condition";

    // Three of the seven characters are special, so the result has ten; the backslash is doubled
    // like the others are prefixed.
    EXPECT_EQ(LikeLiteral(QStringLiteral("50%_a\\b")), QStringLiteral("50\\%\\_a\\\\b"));
}

} // namespace
