// Data-aware controls over an in-memory client dataset: each shows the current
// record's field, follows the cursor, writes what the user does (putting a browsing
// dataset into Edit), and refuses to change what cannot change.
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBComboBox.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBImage.h"
#include "platform/ui/DBLookupComboBox.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/DBText.h"

#include <QBuffer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Columns without a length, such as integers and dates, leave size at 0. The string sizes matter
// to the tests, since DBEdit takes its maximum length from them.
FieldDef def(const char* name, FieldType type, int size = 0)
{
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.size = size;
    d.providerFlags = ProviderFlag::InUpdate;
    return d;
}

// The parse result is dereferenced without a test, so the text must be one that Money::parse
// accepts.
Money money(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// Two people and three cities, built anew for each test because gtest creates a fresh fixture
// object every time. The datasets are declared before the sources that point at them and so
// outlive them; controls local to a test body are destroyed before either.
class DataControls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        people.setObjectName("cdsPeople");
        people.CreateDataSet({def("PEO_ID", FieldType::Integer), def("PEO_NAME", FieldType::String, 10),
                              def("PEO_CEP", FieldType::String, 8), def("PEO_STATUS", FieldType::FixedChar, 1),
                              def("PEO_KIND", FieldType::Integer), def("PEO_REGIME", FieldType::String, 2),
                              def("CIT_ID", FieldType::Integer), def("PEO_BIRTH", FieldType::Date),
                              def("PEO_CREDIT", FieldType::Money), def("PEO_PHOTO", FieldType::Blob),
                              def("PEO_NOTES", FieldType::Memo)});
        // ANA and BIA differ in each value given here, so a control that fails to follow the
        // cursor shows a wrong one. BIA also has no CEP and no birth date, which covers blank
        // fields.
        addPerson(1, "ANA", "01310100", "A", 0, "SI", 20, QDate(1980, 5, 17), money("1234.5"));
        addPerson(2, "BIA", QString(), "I", 2, "LR", 30, QDate(), money("-3"));
        // Appending leaves the cursor on BIA, while the tests expect to start on ANA.
        people.First();

        cities.CreateDataSet({def("CIT_ID", FieldType::Integer), def("CIT_NAME", FieldType::String, 40)});
        for (auto [id, name] : {std::pair{10, "Campinas"}, {20, "São Paulo"}, {30, "Santos"}}) {
            cities.Append();
            cities.FieldByName("CIT_ID")->setValue(id);
            // São Paulo is not ASCII, so the city names are read as UTF-8; fromLatin1, good enough
            // for the people's names, would garble it.
            cities.FieldByName("CIT_NAME")->setValue(QString::fromUtf8(name));
            cities.Post();
        }
        cities.First();
    }

    void addPerson(int id, const char* name, const QString& cep, const char* status, int kind, const char* regime,
                   int city, const QDate& birth, Money credit)
    {
        people.Append();
        people.FieldByName("PEO_ID")->setValue(id);
        people.FieldByName("PEO_NAME")->setValue(QString::fromLatin1(name));
        people.FieldByName("PEO_CEP")->setValue(cep);
        people.FieldByName("PEO_STATUS")->setValue(QString::fromLatin1(status));
        people.FieldByName("PEO_KIND")->setValue(kind);
        people.FieldByName("PEO_REGIME")->setValue(QString::fromLatin1(regime));
        people.FieldByName("CIT_ID")->setValue(city);
        // An invalid date is passed on as an empty QVariant, so the field becomes null instead of
        // receiving a QVariant that holds an invalid QDate.
        people.FieldByName("PEO_BIRTH")->setValue(birth.isValid() ? QVariant(birth) : QVariant());
        people.FieldByName("PEO_CREDIT")->setAsMoney(credit);
        people.Post();
    }

    // Reads the record the cursor is on, so the same call answers differently after Next or First.
    // It shows what is in the dataset, independent of what a control displays.
    QVariant value(const char* field) const { return people.FieldByName(field)->value(); }

    ClientDataSet people;
    ClientDataSet cities;
    DataSource source{nullptr, &people};
    DataSource citySource{nullptr, &cities};
};
} // namespace

// Takes one DBEdit through browsing, typing, cancelling, posting and closing. The steps build on
// each other: the typing tests rely on the cursor having moved to BIA, and the Upper setting is
// made only after the first typed letter has been checked.
TEST_F(DataControls, EditFollowsTheCursorAndTypingEditsTheRecord)
{
    DBEdit edit;
    edit.setDataSource(&source);
    edit.setDataField("PEO_NAME");
    EXPECT_EQ(edit.text(), "ANA");
    EXPECT_EQ(edit.maxLength(), 10);
    edit.setCharLimit(7);
    EXPECT_EQ(edit.maxLength(), 7) << "a limit below the field's size";
    // Zero lifts the limit, and the field's own size of 10 counts again.
    edit.setCharLimit(0);
    EXPECT_EQ(edit.maxLength(), 10);
    people.Next();
    EXPECT_EQ(edit.text(), "BIA");

    QTest::keyClicks(&edit, "X");
    EXPECT_EQ(people.State(), DataSetState::Edit) << "the first key puts the dataset into Edit";
    // The key is already in the record while the dataset is still in Edit: the control writes as
    // the user types and does not wait for Post or for losing the focus.
    EXPECT_EQ(value("PEO_NAME").toString(), "BIAX");
    people.Cancel();
    EXPECT_EQ(edit.text(), "BIA") << "a cancelled edit shows the record again";

    edit.setCharCase(DBEdit::CharCase::Upper);
    // Cancel has made the control load the old text again, so the cursor is put behind BIA
    // explicitly; without this, the place where the letters land would depend on where that
    // refresh left it.
    edit.end(false);
    QTest::keyClicks(&edit, "ze");
    // The keys are typed in lower case and the field holds BIAZE, so the case rule changes the
    // stored value and not just its display.
    EXPECT_EQ(value("PEO_NAME").toString(), "BIAZE");
    people.Post();

    DBEdit shown;
    shown.setDataSource(&source);
    shown.setDataField("PEO_NAME");
    shown.setFieldReadOnly(true);
    people.First();
    EXPECT_EQ(shown.cursorPosition(), 0) << "a shown name reads from its start";

    people.Close();
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_TRUE(edit.isReadOnly()) << "nothing to type into with the dataset closed";
}

// The handler changes the display text only. Edit and Cancel change the dataset's state, the link
// passes that on as a refresh, and the control switches between the two texts: SI (regime) while
// browsing, SI while editing, so the suffix cannot be typed back into the record.
TEST_F(DataControls, EditShowsTheFieldsDisplayTextWhileBrowsingAndTheValueWhileEditing)
{
    people.FieldByName("PEO_REGIME")->setOnGetText([](const DataField& f) { return f.asString() + QStringLiteral(" (regime)"); });
    DBEdit edit;
    edit.setDataSource(&source);
    edit.setDataField("PEO_REGIME");
    EXPECT_EQ(edit.text(), "SI (regime)");
    people.Edit();
    EXPECT_EQ(edit.text(), "SI");
    people.Cancel();
    EXPECT_EQ(edit.text(), "SI (regime)");
}

// Covers two separate reasons for FieldDataLink::canModify to say no: a browsing dataset with
// auto-edit off, then a read-only field with auto-edit on again. The state is checked as well as
// the value, since a refused key must not leave the record in Edit.
TEST_F(DataControls, WithoutAutoEditOrOnAReadOnlyFieldTypingIsRefused)
{
    DBEdit edit;
    edit.setDataSource(&source);
    edit.setDataField("PEO_NAME");
    source.setAutoEdit(false);
    // The refresh is asked for by hand, so the test does not depend on setAutoEdit announcing the
    // change to the control; the same goes for setReadOnly further down.
    edit.dataLink()->refresh();
    QTest::keyClicks(&edit, "Q");
    EXPECT_EQ(people.State(), DataSetState::Browse);
    EXPECT_EQ(edit.text(), "ANA");

    source.setAutoEdit(true);
    people.FieldByName("PEO_NAME")->setReadOnly(true);
    edit.dataLink()->refresh();
    QTest::keyClicks(&edit, "Q");
    EXPECT_EQ(value("PEO_NAME").toString(), "ANA");
    EXPECT_EQ(people.State(), DataSetState::Browse);
}

// The field holds bare digits and the mask supplies the dash: 01310100 is shown as 01310-100. An
// incomplete entry is stored as just the digits typed, without the mask's blanks.
TEST_F(DataControls, MaskedEditShowsTheStoredDigitsInTheMaskAndWritesThemBack)
{
    DBEdit edit;
    edit.setEditMask(MaskCep);
    edit.setDataSource(&source);
    edit.setDataField("PEO_CEP");
    EXPECT_EQ(edit.displayText(), "01310-100");

    people.Next();
    EXPECT_EQ(edit.displayText(), "_____-___");
    edit.setFocus();
    // The mask fills by position, so the digits must start at its first place.
    edit.home(false);
    QTest::keyClicks(&edit, "2201");
    EXPECT_EQ(value("PEO_CEP").toString(), "2201");
    // The cursor has to stay behind 2201 although the keys before were written to the record. The
    // letter is then dropped and 5000 goes on from there, giving 22015000.
    QTest::keyClicks(&edit, "a5000");
    EXPECT_EQ(value("PEO_CEP").toString(), "22015000") << "letters find no place in the mask";
    EXPECT_EQ(edit.displayText(), "22015-000");
}

TEST_F(DataControls, CheckBoxStoresItsTwoValues)
{
    DBCheckBox check("Ativo");
    check.setValues("A", "I");
    check.setDataSource(&source);
    check.setDataField("PEO_STATUS");
    EXPECT_TRUE(check.isChecked());
    people.Next();
    EXPECT_FALSE(check.isChecked());

    check.click();
    EXPECT_EQ(value("PEO_STATUS").toString(), "A");
    check.click();
    EXPECT_EQ(value("PEO_STATUS").toString(), "I");
    // Written straight to the field, so the box learns of it only through the field's change, as
    // it would if another control had written it.
    people.FieldByName("PEO_STATUS")->setValue("a");
    EXPECT_TRUE(check.isChecked()) << "values compare ignoring case";
    // Null equals neither of the two values and shows as unchecked.
    people.FieldByName("PEO_STATUS")->clear();
    EXPECT_FALSE(check.isChecked());
    people.Cancel();
}

// Compares three ways to store a choice. The radio group stores the item's position, regime stores
// the code at the same position in a parallel list, and byText, left at its default, stores the
// item's own text. The two combos share one field, so what one writes must show in the other.
TEST_F(DataControls, RadioGroupAndComboStoreByPositionTextOrCode)
{
    DBRadioGroup kind("Tipo");
    kind.setItems({"Usuário", "Supervisor", "Operador"}, 3);
    kind.setStorage({ChoiceStorage::Position, {}});
    kind.setDataSource(&source);
    kind.setDataField("PEO_KIND");
    EXPECT_EQ(kind.itemIndex(), 0);

    DBComboBox regime;
    regime.setItems({"Simples Nacional", "Lucro Real", "Lucro Presumido"});
    regime.setStorage({ChoiceStorage::Values, {"SI", "LR", "LP"}});
    regime.setDataSource(&source);
    regime.setDataField("PEO_REGIME");
    EXPECT_EQ(regime.currentText(), "Simples Nacional");

    DBComboBox byText;
    byText.setItems({"SI", "LR"});
    byText.setDataSource(&source);
    byText.setDataField("PEO_REGIME");
    EXPECT_EQ(byText.currentIndex(), 0);

    // BIA holds 2 and LR. LR is second in both the code list and the text list, hence Lucro Real
    // in one combo and index 1 in the other.
    people.Next();
    EXPECT_EQ(kind.itemIndex(), 2);
    EXPECT_EQ(regime.currentText(), "Lucro Real");
    EXPECT_EQ(byText.currentIndex(), 1);

    kind.button(1)->click();
    EXPECT_EQ(value("PEO_KIND").toInt(), 1);
    regime.setCurrentIndex(2);
    // QComboBox emits activated only when the user picks an item, not on setCurrentIndex, so the
    // signal is emitted by hand to make the control write. Index 2 stands for the third code, LP,
    // which byText does not list.
    emit regime.activated(2);
    EXPECT_EQ(value("PEO_REGIME").toString(), "LP");
    EXPECT_EQ(byText.currentIndex(), -1) << "a value outside the list shows no choice";
    // Positions run from 0 to 2, so 7 fits no button and none may stay chosen.
    people.FieldByName("PEO_KIND")->setValue(7);
    EXPECT_EQ(kind.itemIndex(), -1);
    people.Cancel();
}

// Two datasets take part: the key in the person's record is looked up among the cities, and the
// name found there is shown. For ANA, 20 leads to São Paulo; for BIA, 30 leads to Santos. A choice
// goes the other way and writes the city's key into the person.
TEST_F(DataControls, LookupComboShowsTheListFieldAndStoresTheKey)
{
    DBLookupComboBox city;
    city.setListSource(&citySource);
    city.setKeyField("CIT_ID");
    city.setListField("CIT_NAME");
    city.setDataSource(&source);
    city.setDataField("CIT_ID");
    EXPECT_EQ(city.count(), 3);
    EXPECT_EQ(city.currentText(), "São Paulo");
    people.Next();
    EXPECT_EQ(city.currentText(), "Santos");

    city.setCurrentIndex(0);
    // Row 0 is Campinas, so its key 10 is what must reach the person's record.
    emit city.activated(0);
    EXPECT_EQ(value("CIT_ID").toInt(), 10);
    EXPECT_EQ(cities.RecNo(), 1) << "the list dataset's cursor did not move";
    people.Post();

    // A new city makes the list grow from three to four rows. The combo must still show Campinas,
    // the city just stored for BIA, and not jump to the added row.
    cities.Append();
    cities.FieldByName("CIT_ID")->setValue(40);
    cities.FieldByName("CIT_NAME")->setValue("Sorocaba");
    cities.Post();
    EXPECT_EQ(city.count(), 4) << "the list follows its dataset";
    EXPECT_EQ(city.currentText(), "Campinas");
}

// ANA has a date and BIA has none, so moving between them checks that the first date does not
// linger. The last part checks the way back: a cleared box stores null.
TEST_F(DataControls, DateEditShowsEmptyForNullAndWritesDates)
{
    DBDateEdit birth;
    birth.setDataSource(&source);
    birth.setDataField("PEO_BIRTH");
    EXPECT_EQ(birth.text(), "17/05/1980");
    people.Next();
    EXPECT_FALSE(birth.value().isValid());
    EXPECT_EQ(birth.text().trimmed(), "/  /") << "the empty mask";

    birth.setDate(QDate(2001, 2, 3));
    EXPECT_EQ(value("PEO_BIRTH").toDate(), QDate(2001, 2, 3));
    // The line edit inside the control is fetched as a child to select the whole text; Delete then
    // has to empty the complete date and not a single digit.
    birth.findChild<QLineEdit*>()->selectAll();
    QTest::keyClick(&birth, Qt::Key_Delete);
    EXPECT_TRUE(people.FieldByName("PEO_BIRTH")->isNull());
    people.Cancel();
}

// A plain TEST without the fixture: no dataset takes part, so the control itself must keep the
// date that is typed into it.
TEST(UnboundDateEdit, IsTheFormsOwnDateEmptyAtFirstAndAlwaysEditable)
{
    // A report's period: no data source behind it.
    DBDateEdit start;
    EXPECT_FALSE(start.value().isValid());
    // Compared without trimming: two blanks, a slash, two blanks, a slash and four blanks, the ten
    // places of a full date. Code that tests for an empty date by its text depends on this exact
    // string.
    EXPECT_EQ(start.text(), "  /  /    ") << "the empty mask the print checks test";
    EXPECT_FALSE(start.isReadOnly());

    start.show();
    start.setFocus();
    // Only digits are typed, day first, and the mask's slashes are skipped: 05, 03 and 2024 make 5
    // March 2024.
    QTest::keyClicks(&start, "05032024");
    EXPECT_EQ(start.value(), QDate(2024, 3, 5));

    start.findChild<QLineEdit*>()->selectAll();
    QTest::keyClick(&start, Qt::Key_Delete);
    EXPECT_FALSE(start.value().isValid()) << "Delete over everything empties it again";
    EXPECT_EQ(start.text(), "  /  /    ");
}

// The field is compared as Money and not as displayed text, so a difference of one cent would
// fail. The steps share one record in Edit, and the final Cancel drops them all.
TEST_F(DataControls, CurrencyEditWritesExactAmounts)
{
    DBCurrencyEdit credit;
    credit.setDataSource(&source);
    credit.setDataField("PEO_CREDIT");
    EXPECT_EQ(credit.text(), "1.234,50");
    people.Next();
    EXPECT_EQ(credit.text(), "-3,00");

    credit.clear();
    QTest::keyClicks(&credit, "1.234,56");
    EXPECT_EQ(people.FieldByName("PEO_CREDIT")->asMoney(), money("1234.56"));
    credit.clear();
    // With no comma typed, the point marks the decimals, whereas in 1.234,56 above it separates
    // thousands.
    QTest::keyClicks(&credit, "0.1");
    EXPECT_EQ(people.FieldByName("PEO_CREDIT")->asMoney(), money("0.10")) << "a point works as decimal mark";
    // The x is dropped and the 5 goes on from 0.1, giving 0.15. This works only if the box keeps
    // the text as typed: reformatted to 0,10, the next key would have made it 0,105.
    QTest::keyClicks(&credit, "x5");
    EXPECT_EQ(people.FieldByName("PEO_CREDIT")->asMoney(), money("0.15")) << "rounded to the shown decimals";
    // An emptied box stores null, not an amount of zero.
    credit.selectAll();
    QTest::keyClick(&credit, Qt::Key_Backspace);
    EXPECT_TRUE(people.FieldByName("PEO_CREDIT")->isNull());

    credit.setMaxTyped(8);
    // The first eight characters are 123456,7, so the last two keys are refused and the field gets
    // 123456.70.
    QTest::keyClicks(&credit, "123456,789");
    EXPECT_EQ(credit.text(), "123456,7") << "eight characters typed at the most";
    EXPECT_EQ(people.FieldByName("PEO_CREDIT")->asMoney(), money("123456.70"));
    credit.selectAll();
    // The selected text is replaced, and the minus with seven digits makes exactly eight
    // characters.
    QTest::keyClicks(&credit, "-1234567");
    EXPECT_EQ(credit.text(), "-1234567") << "the sign counts";
    // Formatted, this amount takes twelve characters, four more than the limit, which therefore
    // holds for typing only.
    people.FieldByName("PEO_CREDIT")->setAsMoney(money("1234567.89"));
    EXPECT_EQ(credit.text(), "1.234.567,89") << "an amount from the field is shown whole";
    people.Cancel();
}

// Typing in quantity or price changes another field than the one total shows. The link refreshes a
// control on a calculated field at those changes too, and the total becomes 3 x 2.5 = 7.50 with
// the record still unposted.
TEST(DataControlsCalculated, ACalculatedFieldFollowsItsInputsAsTheyAreTyped)
{
    ClientDataSet items;
    items.AddCalculatedField("TOTAL", FieldType::Money);
    items.SetOnCalcFields([](ClientDataSet& d) {
        d.FieldByName("TOTAL")->setAsMoney(
            d.FieldByName("QTY")->asMoney().mul(d.FieldByName("PRICE")->asMoney(), Rounding::HalfEven));
    });
    items.CreateDataSet({def("QTY", FieldType::Money), def("PRICE", FieldType::Money)});
    DataSource source(nullptr, &items);
    items.Append();
    DBCurrencyEdit quantity, price, total;
    for (auto [edit, name] : {std::pair{&quantity, "QTY"}, {&price, "PRICE"}, {&total, "TOTAL"}}) {
        edit->setDataSource(&source);
        edit->setDataField(name);
    }
    QTest::keyClicks(&quantity, "3");
    QTest::keyClicks(&price, "2,5");
    EXPECT_EQ(total.text(), "7,50") << "shown before the record is posted";
}

// The sum starts at 1234.50 - 3.00 = 1231.50, and a third person with 10 raises it to 1241.50 with
// no call to the control. Aggregates are switched on explicitly here; the next test reads the same
// sum without that call.
TEST_F(DataControls, CurrencyEditShowsAnAggregateOfTheRowsAsTheyChange)
{
    people.AddAggregateField("TOTCREDIT", "SUM(PEO_CREDIT)");
    people.SetAggregatesActive(true);
    DBCurrencyEdit total;
    total.setDataSource(&source);
    total.setDataField("TOTCREDIT");
    EXPECT_EQ(total.text(), "1.231,50");
    addPerson(3, "CAIO", QString(), "A", 0, "SI", 10, QDate(), money("10"));
    EXPECT_EQ(total.text(), "1.241,50");
    EXPECT_TRUE(total.isReadOnly()) << "an aggregate is nobody's to type";
}

// Changes a record where the test above adds one. The cursor is on ANA, whose 1234.50 becomes 10,
// so after Post the sum is 10 - 3 = 7.00.
TEST_F(DataControls, CurrencyEditShowsAnAggregateAndFollowsIt)
{
    people.AddAggregateField("TOTCREDIT", "SUM(PEO_CREDIT)");
    DBCurrencyEdit total;
    total.setDataSource(&source);
    total.setDataField("TOTCREDIT");
    EXPECT_EQ(total.text(), "1.231,50");
    EXPECT_TRUE(total.isReadOnly());
    people.Edit();
    people.FieldByName("PEO_CREDIT")->setAsMoney(money("10"));
    people.Post();
    EXPECT_EQ(total.text(), "7,00");
}

// Regression: an amount bound to a calculated field kept what it showed when the
// record was entered, and one bound to an aggregate stayed blank.
TEST_F(DataControls, CurrencyEditsOfACalculatedAndAnAggregateFieldFollowTheValues)
{
    ClientDataSet items;
    items.AddCalculatedField("ITEM_TOTAL", FieldType::Money);
    items.SetOnCalcFields([](ClientDataSet& d) {
        d.FieldByName("ITEM_TOTAL")->setAsMoney(d.FieldByName("ITEM_QTY")->asMoney().mul(d.FieldByName("ITEM_PRICE")->asMoney()));
    });
    items.AddAggregateField("ITEMS_QTY", "SUM(ITEM_QTY)");
    items.CreateDataSet({def("ITEM_QTY", FieldType::Money), def("ITEM_PRICE", FieldType::Money)});
    DataSource itemSource(nullptr, &items);
    DBCurrencyEdit total;
    total.setDataSource(&itemSource);
    total.setDataField("ITEM_TOTAL");
    DBCurrencyEdit quantity;
    quantity.setDataSource(&itemSource);
    quantity.setDataField("ITEMS_QTY");
    EXPECT_TRUE(quantity.text().isEmpty()) << "no items, no sum";

    // The amounts are set from code and not typed, so the two controls can learn of them only
    // through the data source's signals.
    items.Append();
    items.FieldByName("ITEM_QTY")->setAsMoney(money("2"));
    items.FieldByName("ITEM_PRICE")->setAsMoney(money("8.50"));
    // 2 x 8.50 = 17.00 while the record is still being entered; raising the quantity to 3 gives
    // 25.50, again before Post.
    EXPECT_EQ(total.text(), "17,00");
    items.FieldByName("ITEM_QTY")->setAsMoney(money("3"));
    EXPECT_EQ(total.text(), "25,50");
    items.Post();
    EXPECT_EQ(quantity.text(), "3,00");
    items.Append();
    items.FieldByName("ITEM_QTY")->setAsMoney(money("1.5"));
    items.Post();
    EXPECT_EQ(quantity.text(), "4,50");
    // The cursor is on the record just posted, so its 1.5 leaves the sum and 4.50 falls back to
    // 3.00.
    items.Delete();
    EXPECT_EQ(quantity.text(), "3,00");
    EXPECT_TRUE(quantity.isReadOnly());
    EXPECT_TRUE(total.isReadOnly());
}

// Three controls share the fixture's records here, so each part begins where the last one left the
// dataset: browsing on ANA after the memo is posted, and on BIA after the photo.
TEST_F(DataControls, MemoImageAndLabel)
{
    DBMemo notes;
    notes.setDataSource(&source);
    notes.setDataField("PEO_NOTES");
    // Setting the text is enough to put the dataset into Edit and write the field, line break
    // included, which is why Post can follow without an Edit.
    notes.setPlainText("linha 1\nlinha 2");
    EXPECT_EQ(value("PEO_NOTES").toString(), "linha 1\nlinha 2");
    people.Post();

    DBImage photo;
    photo.resize(80, 60);
    photo.setDataSource(&source);
    photo.setDataField("PEO_PHOTO");
    EXPECT_TRUE(photo.picture().isNull());
    // Width and height differ, so the size check below would notice if they were swapped.
    QImage img(16, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    // Bytes that are no picture are refused without touching the record: the dataset stays in
    // Browse and nothing needs to be cancelled.
    EXPECT_FALSE(photo.loadPicture("not a picture"));
    EXPECT_EQ(people.State(), DataSetState::Browse);
    EXPECT_TRUE(photo.loadPicture(png));
    // Comparing bytes and not pixels shows that the image was not decoded and encoded again on its
    // way into the field.
    EXPECT_EQ(people.FieldByName("PEO_PHOTO")->asBytes(), png) << "stored as the file's own bytes";
    EXPECT_EQ(photo.picture().size(), QSize(16, 8));
    people.Post();
    people.Next();
    // BIA has no photo, and ANA's must not stay on screen after the move.
    EXPECT_TRUE(photo.picture().isNull());

    DBText name;
    name.setDataSource(&source);
    name.setDataField("PEO_CREDIT");
    // The comma in the format asks for grouping and the point places the decimals, yet the label
    // shows 1.234,50. The format is set after the label was bound, and the move to ANA makes the
    // label read the field again.
    people.FieldByName("PEO_CREDIT")->setDisplayFormat(",0.00");
    people.First();
    EXPECT_EQ(name.text(), "1.234,50");
}
