// Customers without a window: the checks in their order under the shop's
// parameters, the duplicate document, what a save makes besides the typed values
// (first delivery address, final-consumer mark, "S/N", the terminals' copies gone,
// the photograph), and the customer service the other subsystems read.
#include "registrations/Customers.h"
#include "registrations/TDmBasic.h"
#include "registrations/TDmPeople.h"
#include "registrations/tests/RegistrationsFixture.h"

#include "platform/dataset/ClientDataSet.h"

namespace {

using R = RegistrationResult;
using Values = QList<QPair<const char*, QVariant>>;

// An invalid QVariant, used to empty a field that newCustomer has already filled.
const QVariant kNull;
// The last two digits are check digits. The first nine, weighted 10 down to 2, sum to 295; 295 mod
// 11 is 9, and 11 - 9 gives 2. With that 2 included and weights 11 down to 2, the sum is 347; 347
// mod 11 is 6, which gives 5. Ending in 24 instead makes the number invalid.
const char* const kCpfOk = "52998224725";
// The check digits are 8 and 1: the weighted sums are 102 and 120, whose remainders by 11 are 3
// and 10. Replacing any digit needs new check digits.
const char* const kCnpjOk = "11222333000181";

// Base for both the table of checks and the single tests. It builds customers that save unchanged,
// so a test states only what differs.
class CustomerFixture : public RegistrationsFixture
{
protected:
    void SetUp() override
    {
        RegistrationsFixture::SetUp();
        prepareCustomers();
    }
    void TearDown() override
    {
        // The customer modules work on the shared DmBasic() module, so the people dataset could
        // stay open into the next test if it were not closed here.
        DmBasic().cdsPeople->Close();
        RegistrationsFixture::TearDown();
    }

    // A new person that saves as it stands.
    static std::unique_ptr<TDmPeople> newCustomer(const Values& change = {})
    {
        auto m = std::make_unique<TDmPeople>(DmBasic());
        // The insert must be open before any field is set. The module is returned still in edit,
        // so the caller decides when to save.
        m->StartInsert();
        // The changes are appended to the defaults and set in list order, so a later value for the
        // same field wins: PEO_DOC becomes the CPF first and then NULL if the change says so.
        // PEO_TYPE is not among the defaults, and without it the customer is checked as a person.
        for (const auto& [field, v] : Values{{"PEO_NAME", "MARIA"},
                                             {"PEO_ADDRESS", "RUA A"},
                                             {"PEO_CEP", "01001000"},
                                             {"PEO_NEIGHBOR", "CENTRO"},
                                             {"CIT_ID", 1},
                                             {"PEO_DOC", kCpfOk},
                                             {"PEO_INSESTADUAL", "12345678"},
                                             {"PEO_LIMITCREDIT", "500"}}
                                          + change)
            m->SetValue(QString::fromLatin1(field), v);
        return m;
    }
};

// One row of the table of checks. The change is applied over a customer that would save; message
// and field are what the refusal must return.
struct CustomerCheck {
    const char* name;
    Values change;
    const char* message; // empty: saved
    const char* field;
};

// PEO_TYPE 1 makes the customer a company and switches the document checks, so a CPF that is valid
// for a person is refused as a CNPJ. The two company rows with a bad document keep the person's
// eight-digit registration, yet the answer names the document: it is checked before the
// registration. A limit of 0 counts as not filled, while -1 counts as invalid. Keep the row names
// unique, since they become test names.
const CustomerCheck kCustomerChecks[] = {
    {"name_empty", {{"PEO_NAME", kNull}}, "O Campo nome deve ser preenchido!", "PEO_NAME"},
    {"address_empty", {{"PEO_ADDRESS", " "}}, "O Campo endereço deve ser preenchido!", "PEO_ADDRESS"},
    {"cep_empty", {{"PEO_CEP", kNull}}, "O Campo cep deve ser preenchido!", "PEO_CEP"},
    {"cep_of_seven_digits", {{"PEO_CEP", "0100100"}}, "O Campo cep é inválido !", "PEO_CEP"},
    {"district_empty", {{"PEO_NEIGHBOR", kNull}}, "O Campo Bairro deve ser preenchido!", "PEO_NEIGHBOR"},
    {"city_empty", {{"CIT_ID", kNull}}, "O campo cidade deve ser preenchido!", "CIT_ID"},
    {"city_unknown", {{"CIT_ID", 77}}, "O campo cidade é inválido", "CIT_ID"},
    {"salesman_unknown", {{"SLM_ID", 9}}, "O campo vendedor é inválido", "SLM_ID"},
    {"payment_unknown", {{"PAY_ID", 9}}, "O campo forma de pagamento é inválido", "PAY_ID"},
    {"person_without_cpf", {{"PEO_DOC", kNull}}, "O Campo C.P.F deve ser preenchido!", "PEO_DOC"},
    {"company_without_cnpj", {{"PEO_TYPE", 1}, {"PEO_DOC", " "}}, "O Campo CNPJ deve ser preenchido!", "PEO_DOC"},
    {"person_wrong_cpf", {{"PEO_DOC", "52998224724"}}, "C.P.F Inválido", "PEO_DOC"},
    {"company_wrong_cnpj", {{"PEO_TYPE", 1}, {"PEO_DOC", kCpfOk}}, "C.N.P.J Inválido", "PEO_DOC"},
    {"person_without_identity_card", {{"PEO_INSESTADUAL", kNull}}, "O Campo R.G deve ser preenchido!", "PEO_INSESTADUAL"},
    {"company_without_registration", {{"PEO_TYPE", 1}, {"PEO_DOC", kCnpjOk}, {"PEO_INSESTADUAL", kNull}},
     "O Campo I.E deve ser preenchido!", "PEO_INSESTADUAL"},
    {"company_registration_of_another_state", {{"PEO_TYPE", 1}, {"PEO_DOC", kCnpjOk}, {"PEO_INSESTADUAL", "1234567890"}},
     "Insc. Estadual inválida", "PEO_INSESTADUAL"},
    {"mail_without_at", {{"PEO_EMAIL", "maria.loja.com"}}, "O campo e-mail é inválido", "PEO_EMAIL"},
    {"limit_zero", {{"PEO_LIMITCREDIT", "0"}}, "O Campo L. de Crédito deve ser preenchido!", "PEO_LIMITCREDIT"},
    {"limit_below_zero", {{"PEO_LIMITCREDIT", "-1"}}, "O campo L. de Crédito é inválido", "PEO_LIMITCREDIT"},
    {"company_saved", {{"PEO_TYPE", 1}, {"PEO_DOC", kCnpjOk}, {"PEO_INSESTADUAL", "110042490114"}, {"SLM_ID", 1}, {"PAY_ID", 1}},
     "", ""},
};

class CustomerChecks : public CustomerFixture, public ::testing::WithParamInterface<CustomerCheck>
{
};

TEST_P(CustomerChecks, WarnInTheirOrderOrSave)
{
    const CustomerCheck& c = GetParam();
    auto m = newCustomer(c.change);
    const R r = m->Save();
    // An empty message marks a row that must be saved; the early return keeps it away from the
    // refusal checks below.
    if (*c.message == 0) {
        ASSERT_EQ(r.kind, R::Done) << r.text().toStdString();
        EXPECT_EQ(count("PEOPLE"), 1);
        return;
    }
    EXPECT_EQ(r.kind, R::Refused);
    EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    EXPECT_EQ(r.field, QString::fromLatin1(c.field));
    // A refusal must leave the insert open, so the user can correct the field and save again, and
    // must write nothing.
    EXPECT_TRUE(m->IsEditing());
    EXPECT_EQ(count("PEOPLE"), 0);
}

// The row's name becomes the end of the test's name, so a failure reads "person_wrong_cpf" instead
// of an index. GoogleTest requires these names to be unique.
INSTANTIATE_TEST_SUITE_P(Customers, CustomerChecks, ::testing::ValuesIn(kCustomerChecks),
                         [](const auto& info) { return std::string(info.param.name); });

// Gives the single tests a suite of their own, apart from the parameterised one, whose fixture
// expects a table row for each test.
class Customers : public CustomerFixture
{
};

TEST_F(Customers, ParametersOtherThanZeroAcceptNoDocumentsAndNoLimit)
{
    auto strict = newCustomer({{"PEO_DOC", kNull}, {"PEO_INSESTADUAL", kNull}, {"PEO_LIMITCREDIT", "0"}});
    EXPECT_EQ(strict->Save().message, "O Campo C.P.F deve ser preenchido!");
    // The refused insert is still in edit, so it is dropped before the next customer is started.
    strict->Cancel();
    // With both parameters at "1", the same three values that were refused above are accepted: no
    // document, no identity card and a limit of 0.
    setParameter("CHECKDOCPEOPLE", "1");
    setParameter("CHECKLIMITPEOPLE", "1");
    auto loose = newCustomer({{"PEO_DOC", kNull}, {"PEO_INSESTADUAL", kNull}, {"PEO_LIMITCREDIT", "0"}});
    const R r = loose->Save();
    EXPECT_EQ(r.kind, R::Done) << r.text().toStdString();
}

TEST_F(Customers, NewCustomerIsWrittenWithItsFirstDeliveryAddressUnderOneNewKey)
{
    exec("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_STATUS) VALUES (5, 'OUTRO', 1, 'A')");
    // A terminal's copy already sits under key 11, the key this save will draw. The save must
    // remove it and leave the copy of customer 5 alone.
    exec("INSERT INTO PEOPLEXTERMINAL (PEO_ID, PST_ID, PEO_NAME) VALUES (11, 1, 'COPIA')");
    exec("INSERT INTO PEOPLEXTERMINAL (PEO_ID, PST_ID, PEO_NAME) VALUES (5, 1, 'OUTRO')");
    // The complement has 30 characters and is cut to the 20 of the delivery address column. The
    // telephone has eleven digits, and a cut number would be a wrong number, so that column stays
    // NULL.
    auto m = newCustomer({{"PEO_COMPLETION", "APARTAMENTO 1203 BLOCO C TORRE"}, {"PEO_TELEPHONE1", "11987654321"}});
    // The length is given because these are raw bytes, not text: two bytes plus " jpeg" make 7.
    // The photograph is held by the module until the save writes it.
    m->SetPendingPhoto(QByteArray("\xFF\xD8 jpeg", 7));
    const R r = m->Save();
    ASSERT_EQ(r.kind, R::Done) << r.text().toStdString();
    EXPECT_FALSE(m->HasPendingPhoto());
    const DbResult p = db.query("SELECT PEO_ID, PEO_NUMBER, PEO_OPTSIMPLES, PEO_EXPORTED, PEO_TYPESIT, PEO_STATUS, PEO_IMAGEM "
                                "FROM PEOPLE WHERE PEO_NAME = 'MARIA'");
    ASSERT_EQ(p.rowCount(), 1);
    EXPECT_EQ(p.value(0, "PEO_ID").toInt(), 11);
    // No house number was typed. The save fills in "S/N", and the delivery address receives the
    // same value.
    EXPECT_EQ(p.value(0, "PEO_NUMBER").toString(), "S/N");
    EXPECT_EQ(p.value(0, "PEO_OPTSIMPLES").toString(), "N");
    EXPECT_EQ(p.value(0, "PEO_EXPORTED").toString(), "N");
    EXPECT_EQ(p.value(0, "PEO_TYPESIT").toString(), "C");
    EXPECT_EQ(p.value(0, "PEO_STATUS").toString(), "A");
    EXPECT_EQ(p.value(0, "PEO_IMAGEM").toByteArray(), QByteArray("\xFF\xD8 jpeg", 7));
    const DbResult d = db.query("SELECT PPD_ID, PEO_ID, PPD_ADDRESS, PPD_NUMBER, PPD_COMP, PPD_NEIGHBOR, PPD_CEP, "
                                "PPD_TELEPHONE, CIT_ID FROM PEOPLEDELIVERY");
    ASSERT_EQ(d.rowCount(), 1);
    EXPECT_EQ(d.value(0, "PPD_ID").toInt(), 11);
    EXPECT_EQ(d.value(0, "PEO_ID").toInt(), 11);
    EXPECT_EQ(d.value(0, "PPD_ADDRESS").toString(), "RUA A");
    EXPECT_EQ(d.value(0, "PPD_NUMBER").toString(), "S/N");
    EXPECT_EQ(d.value(0, "PPD_COMP").toString(), "APARTAMENTO 1203 BLO") << "what the narrower column holds";
    EXPECT_EQ(d.value(0, "PPD_NEIGHBOR").toString(), "CENTRO");
    EXPECT_EQ(d.value(0, "PPD_CEP").toString(), "01001000");
    EXPECT_FALSE(d.value(0, "PPD_TELEPHONE").isValid()) << "an eleven-digit number is not cut to ten";
    EXPECT_EQ(d.value(0, "CIT_ID").toInt(), 1);
    EXPECT_EQ(count("PEOPLEXTERMINAL", "PEO_ID = 11"), 0);
    EXPECT_EQ(count("PEOPLEXTERMINAL", "PEO_ID = 5"), 1);
}

TEST_F(Customers, ASaveRetriedAfterAFailureStillMakesOneDeliveryAddress)
{
    // The counter lags behind a customer written elsewhere: the first try clashes.
    exec("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_STATUS) VALUES (11, 'OUTRO', 1, 'A')");
    // The counter stands at 10, so the first try draws 11, which is taken. The second draws 12.
    auto m = newCustomer();
    const R first = m->Save();
    ASSERT_EQ(first.kind, R::Failed);
    EXPECT_EQ(first.message, "Erro ao grava registro");
    EXPECT_TRUE(m->IsEditing());
    // The address changes between the tries, so an address row left over from the failed one would
    // show as "RUA A".
    m->SetValue("PEO_ADDRESS", "RUA B");
    ASSERT_EQ(m->Save().kind, R::Done);
    EXPECT_EQ(m->Field("PEO_ID")->asInteger(), 12);
    // LIST joins all rows into one text, so a second delivery address, or one under another key,
    // would make the comparison fail.
    EXPECT_EQ(value("SELECT LIST(PEO_ID || ':' || PPD_ADDRESS) FROM PEOPLEDELIVERY").toString(), "12:RUA B");
}

// A customer's changes and the final-consumer mark expected in the table after the save.
struct ConsumerCase {
    const char* name;
    Values change;
    const char* expected;
};

TEST_F(Customers, APersonOfAnotherStateIsAFinalConsumerUnlessAbroadARuralProducerOrACompany)
{
    // City 1 is in the shop's state, city 2 in another (Curitiba, PR) and city 3 abroad. Each case
    // types "N", so an "S" can only come from the save. Only the person in city 2 without a rural
    // producer's registration gets it.
    const ConsumerCase cases[] = {
        {"same_state_keeps_the_box", {{"PEO_CONSCONT", "N"}}, "N"},
        {"other_state_person", {{"CIT_ID", 2}, {"PEO_CONSCONT", "N"}}, "S"},
        {"abroad_keeps_the_box", {{"CIT_ID", 3}, {"PEO_CONSCONT", "N"}}, "N"},
        {"rural_producer_keeps_the_box", {{"CIT_ID", 2}, {"PEO_INSPRODRURAL", "123"}, {"PEO_CONSCONT", "N"}}, "N"},
        {"company_keeps_the_box",
         {{"CIT_ID", 2}, {"PEO_TYPE", 1}, {"PEO_DOC", kCnpjOk}, {"PEO_INSESTADUAL", "1234567890"}, {"PEO_CONSCONT", "N"}},
         "N"},
    };
    // The documents are not what this is about.
    setParameter("CHECKDOCPEOPLE", "1");
    for (const ConsumerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The delivery rows point to the customer, so they go first. The tables must be empty
        // because the query below reads PEO_CONSCONT without a filter and expects a single row.
        exec("DELETE FROM PEOPLEDELIVERY");
        exec("DELETE FROM PEOPLE");
        auto m = newCustomer(c.change);
        const R r = m->Save();
        ASSERT_EQ(r.kind, R::Done) << r.text().toStdString();
        EXPECT_EQ(value("SELECT PEO_CONSCONT FROM PEOPLE").toString(), c.expected);
    }
}

TEST_F(Customers, ADocumentAnotherActiveCustomerHoldsIsRefusedAndTheDocumentIsBound)
{
    exec("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_STATUS, PEO_DOC) VALUES (5, 'ATIVO', 1, 'A', :D)", {{"D", kCpfOk}});
    // The inactive customer holds another valid CPF, which the second save below takes over.
    exec("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_STATUS, PEO_DOC) VALUES (6, 'INATIVO', 1, 'I', '11144477735')");
    auto m = newCustomer();
    R r = m->Save();
    EXPECT_EQ(r.kind, R::Refused);
    EXPECT_EQ(r.message, "Cliente já existente no sistema com esse CPF/CNPJ [52998224725]");
    EXPECT_EQ(r.field, "PEO_DOC");
    // Check() leaves out the duplicate test, so it passes on the very values Save() has just
    // refused.
    EXPECT_TRUE(m->Check().ok()) << "the checks before a detail dialog leave the duplicate test to the save";
    m->SetValue("PEO_DOC", "11144477735");
    ASSERT_EQ(m->Save().kind, R::Done) << "an inactive customer's document is free";

    EXPECT_EQ(CountActiveCustomersByDocument(db, kCpfOk), 1);
    // The new customer is found, not inactive customer 6 with the same number. Its key is 11, so
    // the refused save drew none.
    EXPECT_EQ(FindActiveCustomerByDocument(db, "11144477735"), 11);
    // The text is bound as a value, so the quotes and the comment sign are just characters that
    // match no document. Pasted into the statement, the first text would match every row.
    for (const char* typed : {"1' OR '1'='1", "52998224725' --"})
        EXPECT_EQ(CountActiveCustomersByDocument(db, typed), 0) << typed;
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join(" | ").toStdString();
}

TEST_F(Customers, DeleteLeavesTheRowInactiveAndReservedCustomersNeverLoad)
{
    exec("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_STATUS) VALUES (5, 'ATIVO', 1, 'A')");
    exec("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_STATUS) VALUES (888888, 'CONSUMIDOR FINAL', 1, 'A')");
    TDmPeople m(DmBasic());
    ASSERT_EQ(m.Load(5).kind, R::Done);
    ASSERT_EQ(m.Delete().kind, R::Done);
    // Deleting changes the status and keeps the row; Load then answers NotFound as if the customer
    // were gone.
    EXPECT_EQ(value("SELECT PEO_STATUS FROM PEOPLE WHERE PEO_ID = 5").toString(), "I");
    EXPECT_EQ(m.Load(5).kind, R::NotFound);
    // Customer 888888 is active, so it is its reserved key that keeps it from loading.
    EXPECT_EQ(m.Load(888888).kind, R::NotFound);
}

TEST_F(Customers, ServiceReadsACustomerWithItsCityAndItsDeliveryAddresses)
{
    exec("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_STATUS, PEO_TYPE, PEO_DOC, PEO_CONSCONT, PEO_LIMITCREDIT, SLM_ID) "
         "VALUES (5, 'LOJA X', 2, 'A', 1, :D, 'S', 250.5, 1)",
         {{"D", kCnpjOk}});
    // Address 2 is inserted before address 1, and the list must still return address 1 first.
    // Their cities differ, so each address must carry its own city and state, not the customer's.
    exec("INSERT INTO PEOPLEDELIVERY (PPD_ID, PEO_ID, PPD_ADDRESS, CIT_ID) VALUES (2, 5, 'RUA B', 1)");
    exec("INSERT INTO PEOPLEDELIVERY (PPD_ID, PEO_ID, PPD_ADDRESS, CIT_ID) VALUES (1, 5, 'RUA A', 2)");
    const std::optional<CustomerRecord> c = FindCustomer(db, 5);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->name, "LOJA X");
    EXPECT_EQ(c->type, 1);
    EXPECT_EQ(c->document, kCnpjOk);
    EXPECT_TRUE(c->finalConsumer);
    EXPECT_TRUE(c->active);
    EXPECT_EQ(c->creditLimit, Money::parse("250.5").value());
    EXPECT_EQ(c->salesmanId, 1);
    // PAY_ID was left NULL, and the record gives 0 for it.
    EXPECT_EQ(c->paymentId, 0);
    EXPECT_EQ(c->cityName, "CURITIBA");
    EXPECT_EQ(c->state, "PR");
    EXPECT_FALSE(FindCustomer(db, 6).has_value());
    const QList<CustomerDeliveryAddress> a = CustomerDeliveryAddresses(db, 5);
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(a[0].address, "RUA A");
    EXPECT_EQ(a[0].state, "PR");
    EXPECT_EQ(a[1].cityName, "SAO PAULO");
}

} // namespace
