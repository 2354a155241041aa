// Cursor, states, fields and notifications of the client dataset.
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/DataSetModel.h"
#include "platform/dataset/tests/DataSetFixture.h"


using Cursor = DataSetTest;

// Names are looked up without regard to case, so "prd_description" finds PRD_DESCRIPTION. An
// unknown name is handled in two ways: FieldByName throws, FindField answers nullptr, and callers
// choose by whether a missing field is an error. RecNo counts from 1, so the first record after
// opening is 1 and not 0.
TEST_F(Cursor, OpenFetchesEveryRowWithTheStatementsFields)
{
    ClientDataSet ds;
    openProducts(ds);
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(ds.FieldNames(), QStringList({"PRD_ID", "PRD_DESCRIPTION", "PRD_STATUS", "PRD_PRICE", "COP_ID", "SYS_DATE", "PRD_QTY"}));
    EXPECT_EQ(ds.FieldByName("prd_description")->size(), 50);
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.FieldByName("PRD_ID")->asInteger(), 1);
    EXPECT_THROW(ds.FieldByName("NOPE"), DataSetError);
    EXPECT_EQ(ds.FindField("NOPE"), nullptr);
}

// A join can return two columns with one name. The first keeps its name and the second gets a
// numbered one, here PRD_ID_1, so both values stay reachable: the single row {1, 7} reads as
// PRD_ID = 1 and PRD_ID_1 = 7.
TEST_F(Cursor, SecondColumnOfTheSameNameGetsAFieldOfItsOwn)
{
    FakeProvider::Table t;
    // Only the first column is declared as a key; the second is a plain integer with the same
    // name, which is what forces the renaming.
    t.fields = {KeyFd("PRD_ID"), Fd("PRD_ID", FieldType::Integer, {})};
    t.rows = {{1, 7}};
    fake.tables.insert("JOINED", t);
    fake.addQuery("SELECT I.PRD_ID, P.PRD_ID FROM JOINED", "JOINED");
    ClientDataSet ds;
    ds.SetProvider(&fake);
    ds.SetCommandText("SELECT I.PRD_ID, P.PRD_ID FROM JOINED");
    ds.Open();
    EXPECT_EQ(ds.FieldNames(), QStringList({"PRD_ID", "PRD_ID_1"}));
    EXPECT_EQ(ds.FieldByName("PRD_ID_1")->asInteger(), 7);
    EXPECT_EQ(ds.FieldByName("PRD_ID")->asInteger(), 1);
}

TEST_F(Cursor, NavigationStopsAtBothEnds)
{
    ClientDataSet ds;
    openProducts(ds);
    // The helper column walks the records from the first to the last, so it leaves the cursor on
    // the last one with Eof raised. The checks that follow start from that position.
    EXPECT_EQ(column(ds, "PRD_ID"), QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 5); // Next at the last record raises Eof and stays
    // Prior clears Eof because the cursor really moves, from record 5 to 4.
    ds.Prior();
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 4);
    // A step beyond the start is cut short: from record 4, ten back lands on record 1 and raises
    // Bof instead of failing.
    ds.MoveBy(-10);
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 1);
    // Last raises Eof at once, without a further Next, unlike a cursor that merely arrives at the
    // last record by number.
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    ds.SetRecNo(3);
    EXPECT_EQ(ds.FieldByName("PRD_DESCRIPTION")->asString(), "Feijão");
}

TEST_F(Cursor, EmptyResultIsBofAndEof)
{
    // The predicate stands in for the WHERE clause and rejects each row, so the statement has
    // PRODUCT's fields but no records.
    fake.addQuery("SELECT * FROM PRODUCT WHERE 1 = 0", "PRODUCT", [](auto&, auto&, auto&) { return false; });
    ClientDataSet ds;
    ds.SetProvider(&fake);
    ds.SetCommandText("SELECT * FROM PRODUCT WHERE 1 = 0");
    ds.Open();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Bof() && ds.Eof());
    // Zero is the record number when there is no current record; real records start at 1.
    EXPECT_EQ(ds.RecNo(), 0);
    // With no record to read from, a field still exists and reads as null, so bound code need not
    // test for emptiness first. Delete, by contrast, needs a record and throws.
    EXPECT_TRUE(ds.FieldByName("PRD_ID")->isNull());
    EXPECT_THROW(ds.Delete(), DataSetError);
    ds.Edit(); // editing an empty dataset starts a new record
    EXPECT_EQ(ds.State(), DataSetState::Insert);
}

// A field can be written only while its record is being edited or inserted. Edits go to a buffer:
// Cancel drops it and the field reads "Arroz" again, while Post, or a move that posts, keeps the
// new text.
TEST_F(Cursor, WritingOutsideEditRefusedAndPostOrCancelEndsTheEdit)
{
    ClientDataSet ds;
    openProducts(ds);
    // The pointer is taken once and used for the whole test, since a field object reads whichever
    // record is current.
    DataField* desc = ds.FieldByName("PRD_DESCRIPTION");
    EXPECT_THROW(desc->setAsString("x"), DataSetError);

    ds.Edit();
    desc->setAsString("Arroz tipo 1");
    EXPECT_EQ(ds.State(), DataSetState::Edit);
    ds.Cancel();
    EXPECT_EQ(desc->asString(), "Arroz");

    ds.Edit();
    desc->setAsString("Arroz tipo 1");
    ds.Next(); // moving posts the pending edit
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    // Next has moved on to record 2, so the test must go back before it can look at the posted
    // values.
    ds.First();
    EXPECT_EQ(desc->asString(), "Arroz tipo 1");
    // After the post the record still remembers the value it was fetched with, beside the new one,
    // and its status says Modified. Both belong to the current record, hence the move back first.
    EXPECT_EQ(desc->oldValue().toString(), "Arroz");
    EXPECT_EQ(ds.RecordUpdateStatus(), UpdateStatus::Modified);
}

// Insert at record 2 gives the new record number 2 and pushes the old one to 3. Append goes behind
// the last record wherever the cursor stands. The count goes from 5 to 6 with record 20, stays 6
// when record 21 is cancelled, and reaches 7 with record 22.
TEST_F(Cursor, InsertGoesBeforeTheCurrentRecordAndAppendAtTheEnd)
{
    ClientDataSet ds;
    openProducts(ds);
    ds.SetRecNo(2);
    ds.Insert();
    ds.FieldByName("PRD_ID")->setAsInteger(20);
    ds.Post();
    EXPECT_EQ(ds.RecNo(), 2);
    ds.Append();
    ds.FieldByName("PRD_ID")->setAsInteger(21);
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 6);
    ds.Append();
    ds.FieldByName("PRD_ID")->setAsInteger(22);
    ds.Post();
    EXPECT_EQ(column(ds, "PRD_ID"), QStringList({"1", "20", "2", "3", "4", "5", "22"}));
}

TEST_F(Cursor, RequiredFieldMustHaveAValueBeforePost)
{
    ClientDataSet ds;
    ds.DeclareField("PRD_DESCRIPTION")->setRequired(true);
    // A second DeclareField with the same name hands back the field already declared, so the label
    // is added to the required setting rather than replacing it.
    ds.DeclareField("PRD_DESCRIPTION")->setDisplayLabel("Descrição");
    openProducts(ds);
    ds.Append();
    ds.FieldByName("PRD_ID")->setAsInteger(9);
    try {
        ds.Post();
        // Reached only if Post did not throw; FAIL then records the failure and leaves the test.
        FAIL() << "posted without the required field";
    } catch (const DataSetError& e) {
        // The message names the field by its display label, not by its column name, because it is
        // meant for the user.
        EXPECT_EQ(e.message(), "O campo 'Descrição' deve ter um valor");
    }
    // A refused post leaves the record in Insert with its values, so the missing one can be filled
    // in and Post called again.
    EXPECT_EQ(ds.State(), DataSetState::Insert);
}

// Opening must fill in the declared field object, not replace it, because forms hold on to the
// pointer. Its type comes from the statement (Money) and its display format from the declaration,
// and the format outlives Close and Open.
TEST_F(Cursor, FieldSettingsDeclaredBeforeOpenSurviveReopen)
{
    ClientDataSet ds;
    DataField* price = ds.DeclareField("PRD_PRICE");
    price->setDisplayFormat("#,0.00");
    openProducts(ds);
    EXPECT_EQ(ds.FieldByName("PRD_PRICE"), price);
    EXPECT_EQ(price->type(), FieldType::Money);
    EXPECT_EQ(price->displayText(), "10,50");
    ds.Close();
    // A closed dataset has no record behind the field, so reading the value throws instead of
    // giving null.
    EXPECT_THROW(price->value(), DataSetError);
    ds.Open();
    EXPECT_EQ(price->displayText(), "10,50");
}

// One assignment and what must come of it. When refused is set, stored is not looked at, because
// the assignment throws.
struct Conversion {
    const char* name;
    FieldType type;
    QVariant input;
    QVariant stored; // invalid: the field is null afterwards
    bool refused = false;
};

// GoogleTest finds this overload by the argument's type and uses it to print the parameter;
// otherwise it would dump the struct's raw bytes.
void PrintTo(const Conversion& c, std::ostream* os)
{
    *os << c.name;
}

class FieldConversion : public ::testing::TestWithParam<Conversion>
{
};

TEST_P(FieldConversion, AssignmentConvertsToTheFieldsType)
{
    const Conversion& c = GetParam();
    ClientDataSet ds;
    // The size of 5 matters for the text case, where "abcdefgh" is stored as "abcde".
    FieldDef f = Fd("F", c.type, {}, 5);
    // CreateDataSet builds an open dataset from the definitions alone, so no provider or statement
    // is needed before Append.
    ds.CreateDataSet({f});
    ds.Append();
    if (c.refused) {
        EXPECT_THROW(ds.FieldByName("F")->setValue(c.input), DataSetError);
        return;
    }
    ds.FieldByName("F")->setValue(c.input);
    EXPECT_EQ(ds.FieldByName("F")->value(), c.stored);
}

// Input text is read the Brazilian way, with a dot between thousands and a comma before decimals,
// whereas M takes a decimal point: "1.234,56" is M("1234.56"). The sum 0.1 + 0.2 is slightly above
// 0.3 as a double and must be stored as exactly 0.3. Each name becomes part of a test's name, so
// it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Fields, FieldConversion,
    ::testing::Values(Conversion{"money_from_comma_text", FieldType::Money, QString("1.234,56"), M("1234.56")},
                      Conversion{"money_from_double_is_rounded_exact", FieldType::Money, 0.1 + 0.2, M("0.3")},
                      Conversion{"money_from_int", FieldType::Money, 7, M("7")},
                      Conversion{"integer_from_text", FieldType::Integer, QString(" 42 "), 42},
                      Conversion{"integer_refuses_fraction", FieldType::Integer, QString("4,5"), QVariant(), true},
                      Conversion{"integer_refuses_words", FieldType::Integer, QString("abc"), QVariant(), true},
                      Conversion{"empty_text_clears_a_number", FieldType::Integer, QString(""), QVariant()},
                      Conversion{"text_is_cut_to_the_size", FieldType::String, QString("abcdefgh"), QString("abcde")},
                      Conversion{"date_from_brazilian_text", FieldType::Date, QString("05/03/2024"), D(2024, 3, 5)},
                      Conversion{"date_refuses_nonsense", FieldType::Date, QString("32/13/2024"), QVariant(), true},
                      Conversion{"float_from_comma_text", FieldType::Float, QString("2,5"), 2.5}),
    [](const auto& info) { return std::string(info.param.name); });

// Null is told apart from zero only by isNull; the typed readers turn it into a zero amount, no
// text or 0. Plain asString also ignores trailing zeros, so 10.50 reads "10,5" where a display
// format would give "10,50".
TEST_F(Cursor, NullFieldsReadAsZeroOrEmpty)
{
    ClientDataSet ds;
    openProducts(ds);
    ds.SetRecNo(3); // PRD_PRICE is null
    const DataField* price = ds.FieldByName("PRD_PRICE");
    EXPECT_TRUE(price->isNull());
    EXPECT_EQ(price->asMoney(), Money());
    EXPECT_EQ(price->asString(), "");
    EXPECT_EQ(price->asInteger(), 0);
    EXPECT_EQ(ds.FieldByName("PRD_QTY")->asString(), "1");
    ds.SetRecNo(1);
    EXPECT_EQ(ds.FieldByName("PRD_QTY")->asString(), "2,5");
    EXPECT_EQ(ds.FieldByName("SYS_DATE")->asString(), "01/02/2024");
    EXPECT_EQ(price->asString(), "10,5");
}

// Every notification as a line, in the order it came.
struct SignalLog {
    QStringList lines;
    explicit SignalLog(ClientDataSet& ds)
    {
        // Indexed by the numeric value of DataSetState, so the names must stay in the order of the
        // enum; a state added there needs its entry here.
        static const char* states[] = {"Inactive", "Browse", "Edit", "Insert", "CalcFields"};
        // Sender and receiver live in one thread, so each line is added while the signal is being
        // sent. The log can be read straight after the call, with no event loop.
        QObject::connect(&ds, &ClientDataSet::stateChanged, &ds, [this](DataSetState s) { lines << QStringLiteral("state %1").arg(states[int(s)]); });
        QObject::connect(&ds, &ClientDataSet::dataChanged, &ds, [this] { lines << QStringLiteral("data"); });
        QObject::connect(&ds, &ClientDataSet::scrolled, &ds, [this](int r) { lines << QStringLiteral("scrolled %1").arg(r); });
        QObject::connect(&ds, &ClientDataSet::recordChanged, &ds, [this](int r) { lines << QStringLiteral("record %1").arg(r); });
        QObject::connect(&ds, &ClientDataSet::fieldChanged, &ds, [this](DataField* f) { lines << QStringLiteral("field ") + f->name(); });
    }
    QStringList take()
    {
        // Swapping empties the log, so each check sees only what happened since the last take.
        QStringList out;
        out.swap(lines);
        return out;
    }
};

TEST_F(Cursor, SignalsTellWidgetsWhatHappened)
{
    ClientDataSet ds;
    SignalLog log(ds);
    openProducts(ds);
    // Rows in signals count from 0, unlike RecNo, so the first record is "scrolled 0".
    EXPECT_EQ(log.take(), QStringList({"state Browse", "scrolled 0", "data", "scrolled 0"}));

    ds.Next();
    EXPECT_EQ(log.take(), QStringList({"scrolled 1"}));
    ds.Last();
    // Throws away the signals of Last, leaving only those of the Next that follows.
    log.take();
    ds.Next(); // already at the end: no move, no signal
    EXPECT_TRUE(log.take().isEmpty());

    ds.Edit();
    ds.FieldByName("PRD_DESCRIPTION")->setAsString("x");
    ds.Post();
    EXPECT_EQ(log.take(), QStringList({"state Edit", "field PRD_DESCRIPTION", "state Browse", "record 4", "scrolled 4"}));

    // Setting the text while the filter is off sends nothing; the single "data" comes from turning
    // it on. Record 5 was current and also matches, yet the cursor ends on row 0.
    ds.SetFilter("COP_ID = 1");
    ds.SetFiltered(true);
    EXPECT_EQ(log.take(), QStringList({"data", "scrolled 0"}));
}

TEST_F(Cursor, ModelShowsRowsLabelsDisplayTextsAndTheRecordBeingInserted)
{
    ClientDataSet ds;
    ds.DeclareField("PRD_PRICE")->setDisplayFormat(",0.00");
    ds.DeclareField("PRD_DESCRIPTION")->setDisplayLabel("Descrição");
    // The handler changes only what is shown. It reads the raw letter through the field it is
    // given, so it must work for whichever row is being painted.
    ds.DeclareField("PRD_STATUS")->setOnGetText([](const DataField& f) {
        return f.asString() == "A" ? QStringLiteral("Ativo") : QStringLiteral("Inativo");
    });
    openProducts(ds);
    DataSetModel model(&ds);
    model.setColumns({"PRD_ID", "PRD_DESCRIPTION", "PRD_PRICE", "PRD_STATUS"});
    ASSERT_EQ(model.rowCount(), 5);
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Descrição");
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "10,50");
    EXPECT_EQ(model.data(model.index(2, 3)).toString(), "Inativo"); // the handler sees row 3, not the current one
    // The edit role hands out the Money value itself instead of its text. An amount has 10,000
    // units to the whole, so 10.50 is 105000.
    EXPECT_EQ(model.data(model.index(0, 2), Qt::EditRole).value<Money>(), Money::fromUnits(105000));

    // The record being typed already counts as a model row, before any post. Inserted at record 2
    // it is model row 1, and the record with id 2 moves to row 2 until Cancel takes the new row
    // away.
    ds.SetRecNo(2);
    ds.Insert();
    ds.FieldByName("PRD_ID")->setAsInteger(30);
    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), "30");
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), "2");
    ds.Cancel();
    EXPECT_EQ(model.rowCount(), 5);

    // Writing through the model moves the dataset to that record and starts an edit there: model
    // row 3 is record 4. The edit stays pending until Post.
    EXPECT_TRUE(model.setData(model.index(3, 1), QString("Óleo de soja")));
    EXPECT_EQ(ds.State(), DataSetState::Edit);
    EXPECT_EQ(ds.RecNo(), 4);
    ds.Post();
    EXPECT_EQ(model.data(model.index(3, 1)).toString(), "Óleo de soja");
}
