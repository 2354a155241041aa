// Work on the data in memory: filters, indexes, locate, aggregates, calculated
// fields, bookmarks and display formats.
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/dataset/tests/DataSetFixture.h"

using Memory = DataSetTest;

TEST_F(Memory, FiltersOfTheFormsTheModulesUse)
{
    struct Case {
        const char* filter;
        const char* ids;
    };
    // A null compares as unknown, but unknown OR true is still true: record 3 has no price yet
    // passes "COP_ID = 2 OR PRD_PRICE < 4" by its COP_ID, and record 5 passes by its price of
    // 3.10. In LIKE, "_" stands for exactly one character, so '%a_a' finds "Batata". Accented
    // letters are letters of their own there, so "Feijão" has no plain "a". Quoted dates are day
    // first and compare as dates.
    const Case cases[] = {
        {"COP_ID=1", "1,2,5"},
        {"PRD_STATUS = 'A' ", "1,2,4,5"},
        {"PRD_STATUS <> 'A'", "3"},
        {"COP_ID = 1 AND PRD_PRICE > 4", "1,2"},
        {"COP_ID = 2 OR PRD_PRICE < 4", "3,4,5"},
        {"NOT (COP_ID = 1)", "3,4"},
        {"(COP_ID = 1 OR COP_ID = 2) AND PRD_STATUS = 'I'", "3"},
        {"PRD_DESCRIPTION LIKE 'A%'", "1"},
        {"PRD_DESCRIPTION LIKE '%a_a'", "5"},
        {"PRD_DESCRIPTION NOT LIKE '%a%'", "1,3,4"}, // LIKE minds the case
        {"PRD_PRICE IS NULL", "3"},
        {"PRD_PRICE IS NOT NULL AND PRD_QTY IS NULL", "2"},
        {"PRD_PRICE <> 7", "1,2,5"}, // a null price is neither equal nor different
        {"PRD_ID IN (2, 4, 9)", "2,4"},
        {"SYS_DATE >= '01/02/2024' AND SYS_DATE <='28/02/2024'", "1,2,5"},
        {"PRD_PRICE = 10.5", "1"},
        {"PRD_QTY * 2 = 5", "1"},
        {"UPPER(PRD_DESCRIPTION) = 'ÓLEO'", "4"},
    };
    ClientDataSet ds;
    openProducts(ds);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // The text is replaced while filtering is off, so each case is evaluated once, when it is
        // turned on.
        ds.SetFilter(QString::fromUtf8(c.filter));
        ds.SetFiltered(true);
        EXPECT_EQ(column(ds, "PRD_ID").join(','), QString::fromLatin1(c.ids));
        ds.SetFiltered(false);
        // RecordCount counts the records that pass the filter, so all five must be back before the
        // next case.
        EXPECT_EQ(ds.RecordCount(), 5);
    }
}

TEST_F(Memory, FilterOptionsAndErrors)
{
    ClientDataSet ds;
    openProducts(ds);
    ds.SetFilter("PRD_DESCRIPTION = 'arroz'");
    ds.SetFiltered(true);
    EXPECT_EQ(ds.RecordCount(), 0);
    // Changing the options while the filter is on applies it again at once: "arroz" now matches
    // "Arroz" and the count goes from 0 to 1.
    ds.SetFilterOptions(FilterOption::CaseInsensitive);
    EXPECT_EQ(ds.RecordCount(), 1);
    ds.SetFiltered(false);
    // A faulty text is accepted while the filter is off. The error comes on turning it on, and
    // Filtered then stays false, so the dataset never claims a filter that it could not apply.
    ds.SetFilter("PRD_ID = ");
    EXPECT_THROW(ds.SetFiltered(true), DataSetError);
    EXPECT_FALSE(ds.Filtered());
    ds.SetFilter("NO_SUCH = 1");
    EXPECT_THROW(ds.SetFiltered(true), DataSetError);
}

// A posted record that does not match is hidden, not lost: the visible count stays 3 while
// ChangeCount shows the insert waiting to be applied.
TEST_F(Memory, FilterAppliesToRecordsPostedLater)
{
    ClientDataSet ds;
    ds.SetFilter("COP_ID = 1");
    ds.SetFiltered(true); // set before opening, as the connection module does
    openProducts(ds);
    EXPECT_EQ(ds.RecordCount(), 3);
    ds.Append();
    ds.FieldByName("PRD_ID")->setAsInteger(6);
    ds.FieldByName("COP_ID")->setAsInteger(3);
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.ChangeCount(), 1);
}

TEST_F(Memory, IndexFieldNamesSortsAndKeepsTheCurrentRecord)
{
    ClientDataSet ds;
    openProducts(ds);
    ds.SetRecNo(4); // Óleo
    // Sorting keeps the same record current though its number may change. The check must come
    // before the call to column, which moves the cursor.
    ds.SetIndexFieldNames("PRD_DESCRIPTION");
    // Brazilian order: accents sort with their letter, not after "z".
    EXPECT_EQ(ds.FieldByName("PRD_DESCRIPTION")->asString(), "Óleo");
    EXPECT_EQ(column(ds, "PRD_DESCRIPTION"), QStringList({"açúcar", "Arroz", "Batata", "Feijão", "Óleo"}));
    // Fields apply from left to right. COP_ID 1 holds prices 3.10, 4.25 and 10.50 (records 5, 2,
    // 1); then COP_ID 2 holds the null price and 7 (records 3, 4).
    ds.SetIndexFieldNames("COP_ID;PRD_PRICE");
    EXPECT_EQ(column(ds, "PRD_ID"), QStringList({"5", "2", "1", "3", "4"})); // null price first
    ds.SetIndexFieldNames("");
    EXPECT_EQ(column(ds, "PRD_ID"), QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_THROW(ds.SetIndexFieldNames("NOPE"), DataSetError);
}

TEST_F(Memory, DescendingIndexAlternatesWithAscendingOrder)
{
    ClientDataSet ds;
    openProducts(ds);
    // Descending is the exact reverse of ascending, nulls included: the record without a price
    // goes last here and first in the ascending order below.
    ds.AddIndex("Desc", "PRD_PRICE", IndexOption::Descending);
    ds.SetIndexName("Desc");
    EXPECT_EQ(column(ds, "PRD_ID"), QStringList({"1", "4", "2", "5", "3"}));
    // Deleting the index in use also clears IndexName, so no name is left pointing at a missing
    // index. Choosing it again afterwards throws.
    ds.DeleteIndex("Desc");
    EXPECT_TRUE(ds.IndexName().isEmpty());
    ds.SetIndexFieldNames("PRD_PRICE");
    EXPECT_EQ(column(ds, "PRD_ID"), QStringList({"3", "5", "2", "4", "1"}));
    EXPECT_THROW(ds.SetIndexName("Desc"), DataSetError);
}

// The record is appended at the end, and Post moves it to its sorted place with the cursor
// following: açúcar, Arroz, Batata, Café makes it number 4.
TEST_F(Memory, PostedRecordTakesItsPlaceInTheIndex)
{
    ClientDataSet ds;
    openProducts(ds);
    ds.SetIndexFieldNames("PRD_DESCRIPTION");
    ds.Append();
    ds.FieldByName("PRD_ID")->setAsInteger(6);
    ds.FieldByName("PRD_DESCRIPTION")->setAsString("Café");
    ds.Post();
    EXPECT_EQ(ds.RecNo(), 4);
    EXPECT_EQ(ds.FieldByName("PRD_ID")->asInteger(), 6);
}

TEST_F(Memory, LocateFindsByOneOrSeveralFields)
{
    // Field names are separated by semicolons. With one field, values is the value itself; with
    // several, it is a list in the same order as the names.
    struct Case {
        const char* name;
        const char* fields;
        QVariant values;
        LocateOptions options;
        int id; // 0: not found
    };
    // The pair {2, "A"} must match in full: record 3 has COP_ID 2 but status I, so the search goes
    // on to record 4. Values are converted to the field's type first, so the text "4" finds the
    // number 4. Unlike in a filter, a null here equals a null.
    const Case cases[] = {
        {"exact_text", "PRD_DESCRIPTION", QString("Batata"), {}, 5},
        {"case_matters_by_default", "PRD_DESCRIPTION", QString("batata"), {}, 0},
        {"case_insensitive", "PRD_DESCRIPTION", QString("batata"), LocateOption::CaseInsensitive, 5},
        {"partial_key", "PRD_DESCRIPTION", QString("Fei"), LocateOption::PartialKey, 3},
        {"partial_needs_the_flag", "PRD_DESCRIPTION", QString("Fei"), {}, 0},
        {"two_fields", "COP_ID;PRD_STATUS", QVariantList{2, "A"}, {}, 4},
        {"number_given_as_text", "PRD_ID", QString("4"), {}, 4},
        {"money_value", "PRD_PRICE", M("4.25"), {}, 2},
        {"null_finds_null", "PRD_PRICE", QVariant(), {}, 3},
    };
    ClientDataSet ds;
    openProducts(ds);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting each case on record 1 makes a failed search visible: the cursor must still be
        // there. No case expects record 1 as its find, so a hit proves a move.
        ds.SetRecNo(1);
        const bool found = ds.Locate(QString::fromLatin1(c.fields), c.values, c.options);
        EXPECT_EQ(found, c.id != 0);
        EXPECT_EQ(ds.FieldByName("PRD_ID")->asInteger(), c.id != 0 ? c.id : 1); // not found: no move
    }
}

TEST_F(Memory, AggregatesFollowEveryChangeExactly)
{
    ClientDataSet ds;
    // Aggregate fields are declared before opening and are then found by name like any other
    // field. Their values follow the visible records, without a call to recompute them.
    DataField* total = ds.AddAggregateField("TOTAL", "SUM(PRD_PRICE * PRD_QTY)");
    DataField* count = ds.AddAggregateField("QTDE", "COUNT(PRD_PRICE)");
    DataField* lowest = ds.AddAggregateField("MENOR", "MIN(PRD_PRICE)");
    DataField* highest = ds.AddAggregateField("MAIOR", "MAX(SYS_DATE)");
    DataField* net = ds.AddAggregateField("LIQ", "SUM(PRD_PRICE) - SUM(PRD_PRICE) / 10");
    total->setDisplayFormat("#,0.00");
    openProducts(ds);
    // 10.50*2.5 + 7*3 + 3.10*0.5 = 26.25 + 21 + 1.55
    EXPECT_EQ(total->displayText(), "48,80");
    EXPECT_EQ(count->asInteger(), 4);
    EXPECT_EQ(lowest->asMoney(), *Money::parse("3.10"));
    EXPECT_EQ(highest->asDate(), QDate(2024, 3, 1));
    // Whole expressions over aggregates are allowed. The prices add up to 24.85 and a tenth of
    // that is 2.485, which leaves 22.365 with no binary rounding error.
    EXPECT_EQ(net->asMoney(), *Money::parse("22.365"));
    EXPECT_EQ(ds.FieldByName("TOTAL"), total);

    ds.Edit();
    ds.FieldByName("PRD_QTY")->setAsFloat(1);
    ds.Post();
    // Quantity 1 on the first record makes 10.50 + 21 + 1.55 = 33.05.
    EXPECT_EQ(total->displayText(), "33,05");
    ds.Delete();
    EXPECT_EQ(count->asInteger(), 3);
    ds.SetFilter("COP_ID = 2");
    ds.SetFiltered(true);
    // The filter leaves records 3 and 4. The first has no price and adds nothing, so the total is
    // 7 * 3 = 21.
    EXPECT_EQ(total->asFloat(), 21.0);
    // With filtering already on, the new text takes effect at once and leaves no records. A sum
    // over nothing is null, but a count over nothing is 0.
    ds.SetFilter("COP_ID = 9");
    EXPECT_TRUE(total->isNull());
    EXPECT_EQ(total->displayText(), "");
    EXPECT_EQ(count->asInteger(), 0);
    // Switching aggregates off makes even the count null, although the records are back.
    ds.SetAggregatesActive(false);
    ds.SetFiltered(false);
    EXPECT_TRUE(count->isNull());
    EXPECT_THROW(total->setValue(1), DataSetError);
}

TEST_F(Memory, CalculatedFieldsAreComputedPerRecordAndWhileEditing)
{
    ClientDataSet ds;
    DataField* value = ds.AddCalculatedField("VALUETOTITEM", FieldType::Money);
    int calls = 0;
    // The callback runs with the record to compute as the dataset's current values, and may write
    // calculated fields only; writing a data field such as PRD_PRICE throws. A null price or
    // quantity reads as 0, so the product becomes zero rather than null.
    ds.SetOnCalcFields([&](ClientDataSet& d) {
        ++calls;
        const Money price = d.FieldByName("PRD_PRICE")->asMoney();
        d.FieldByName("VALUETOTITEM")->setAsMoney(price.mul(Money::fromDoubleRounded(d.FieldByName("PRD_QTY")->asFloat())));
        EXPECT_THROW(d.FieldByName("PRD_PRICE")->setAsInteger(1), DataSetError);
    });
    // An aggregate may use a calculated field, so the records' calculated values must be worked
    // out before the sum.
    ds.AddAggregateField("TOT", "SUM(VALUETOTITEM)");
    openProducts(ds);
    // One call for each fetched record.
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(value->asMoney(), *Money::parse("26.25"));
    EXPECT_EQ(ds.FieldByName("TOT")->asMoney(), *Money::parse("48.80"));
    ds.Edit();
    ds.FieldByName("PRD_QTY")->setAsFloat(2);
    EXPECT_EQ(value->asMoney(), Money::fromInt(21)); // recomputed with the edit buffer
    ds.Cancel();
    EXPECT_EQ(value->asMoney(), *Money::parse("26.25"));

    // Several fields set in a row are worked out once, when read or posted.
    ds.Edit();
    // Reset after Edit, so that only calls caused by the assignments, the read and the post are
    // counted.
    calls = 0;
    ds.FieldByName("PRD_PRICE")->setAsMoney(Money::fromInt(10));
    ds.FieldByName("PRD_QTY")->setAsFloat(3);
    EXPECT_EQ(calls, 0);
    // Assignments merely mark the record as out of date; the first read runs the callback, giving
    // 10 * 3 = 30. Setting the quantity again marks it once more, and Post makes the second call,
    // giving 40.
    EXPECT_EQ(ds.ValueAt(ds.ActiveRow(), value->index()).value<Money>(), Money::fromInt(30));
    EXPECT_EQ(calls, 1);
    ds.FieldByName("PRD_QTY")->setAsFloat(4);
    ds.Post();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(value->asMoney(), Money::fromInt(40));
    // 40 + 21 + 1.55 = 62.55, where the first record's share was 26.25 before.
    EXPECT_EQ(ds.FieldByName("TOT")->asMoney(), *Money::parse("62.55"));
    // The cancelled record would have had 2 * 5 = 10; the next new record must show zero, not that
    // leftover.
    ds.Append();
    ds.FieldByName("PRD_PRICE")->setAsMoney(Money::fromInt(2));
    ds.FieldByName("PRD_QTY")->setAsFloat(5);
    ds.Cancel();
    ds.Append();
    EXPECT_TRUE(value->asMoney().isZero()) << "a cancelled record's values are not carried into the next";
    ds.Cancel();
    EXPECT_THROW(value->setAsInteger(1), DataSetError); // written only by the callback
    // Calculated fields have to be added before the dataset is opened.
    EXPECT_THROW(ds.AddCalculatedField("X", FieldType::Integer), DataSetError);
}

// A bookmark names a record, not a position, so a new sort order does not upset it. It is invalid
// while a filter hides the record, valid again once the filter is off, and dead after a delete.
// Record 3 has COP_ID 2, which is why the filter hides it.
TEST_F(Memory, BookmarksSurviveSortingAndDieWithTheRecord)
{
    ClientDataSet ds;
    openProducts(ds);
    ds.SetRecNo(3);
    const ClientDataSet::Bookmark b = ds.GetBookmark();
    ds.SetIndexFieldNames("PRD_DESCRIPTION");
    // Moves away, so that GotoBookmark has a real distance to cover.
    ds.First();
    ds.GotoBookmark(b);
    EXPECT_EQ(ds.FieldByName("PRD_ID")->asInteger(), 3);
    ds.SetFilter("COP_ID = 1");
    ds.SetFiltered(true);
    EXPECT_FALSE(ds.BookmarkValid(b));
    EXPECT_THROW(ds.GotoBookmark(b), DataSetError);
    ds.SetFiltered(false);
    ds.GotoBookmark(b);
    ds.Delete();
    EXPECT_FALSE(ds.BookmarkValid(b));
}

TEST(DisplayFormats, NumbersAndDatesAsTheShopReadsThem)
{
    struct Case {
        const char* format;
        QVariant value;
        const char* text;
    };
    // In a format the comma asks for grouping and the point marks the decimals, while the output
    // has them the Brazilian way round. "0" prints a digit even when there is none, "#" drops it:
    // 0.5 is ",5" with "#.##". Halves round away from zero, so 12.345 gives 12,35. Up to three
    // parts split by semicolons serve positive, negative and zero values. "mm" means months, but
    // minutes after hours; "nn" is minutes.
    const Case cases[] = {
        {",0.00", M("1234.5"), "1.234,50"},
        {"#,0.00", M("-1234567.891"), "-1.234.567,89"},
        {",0.000", 2.0005, "2,001"},
        {"0.00", M("0.004"), "0,00"},
        {"0.00", M("-0.004"), "0,00"}, // rounds to zero: no minus sign
        {"#,##0.00", 0, "0,00"},
        {"0.##", M("2.5"), "2,5"},
        {"#.##", M("0.5"), ",5"},
        {"R$ #,0.00", M("10"), "R$ 10,00"},
        {"0.00 %", M("12.345"), "12,35 %"},
        {"#,0.00;(#,0.00);-", M("-5"), "(5,00)"},
        {"#,0.00;(#,0.00);-", M("0"), "-"},
        {"00000", 42, "00042"},
        {",0.00", 1e18, "1.000.000.000.000.000.000,00"},
        {"dd/mm/yyyy", D(2024, 3, 5), "05/03/2024"},
        {"dd/mm/yyyy hh:nn:ss", QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3)), "05/03/2024 09:07:03"},
        {"hh:mm", QDateTime(QDate(2024, 3, 5), QTime(14, 30)), "14:30"},
        {"d/m/yy", D(2024, 3, 5), "5/3/24"},
        {"mmmm 'de' yyyy", D(2024, 3, 5), "março de 2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(DisplayFormat::FormatValue(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.text));
    }
    // Without a format, money drops trailing zeros and a time of midnight is left out, so only the
    // date shows.
    EXPECT_EQ(DisplayFormat::MoneyText(*Money::parse("12.50")), "12,5");
    EXPECT_EQ(DisplayFormat::DateTimeText(QDateTime(QDate(2024, 1, 2), QTime(0, 0))), "02/01/2024");
}
