// Payment methods, the fiscal printer's rates, CFOPs, document models and operation
// types without a window: each one's checks as a table of cases (a valid new record,
// one change, the warning and the field it focuses, or a save), then what their saves
// write beyond the typed values.
#include "registrations/FiscalTableRegistrations.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"
#include "registrations/TDmPayment.h"
#include "registrations/TDmTypeOperation.h"
#include "registrations/tests/FiscalFixture.h"
#include "registrations/tests/RegistrationCases.h"

#include "core/sql/SqlConnections.h"
#include "platform/dataset/ClientDataSet.h"

#include <memory>

namespace {

using R = RegistrationResult;
using Values = RegistrationValues;

// A registration with a data module of its own, on the shop connection.
template <class Module>
std::unique_ptr<RegistrationModule> own(TDmBasic&)
{
    // The DmBasic argument is ignored; it is there so that this function has the same signature as
    // the make<...> factories and fits the same slot of a Registration. newRecord can then build
    // both kinds of module with one call.
    return std::make_unique<Module>(SqlConection());
}

// An invalid QVariant stands for a field left null. The tables use it beside "" and " ", so null,
// empty and blank text are each tried as missing input.
const QVariant kNull;

// The third member is the smallest set of values that saves. A case adds its own values after it,
// so a description alone must stay enough for a payment method.
const Registration kPayment{"PAYMENT", own<TDmPayment>, {{"PAY_DESCRIPTION", "BOLETO 30/60"}}};
// Rates are given as text with a decimal comma, the way they are typed, so these cases also go
// through the conversion of the text.
const Registration kAliquot{"ALIQUOT", make<AliquotRegistration>,
                            {{"ALQ_NAME", "TRIBUTADO 18"}, {"ALQ_ALIQUOT", "18,00"}, {"ALQ_IDCOUPOM", "T01"}}};
// The code 5152 must differ from 5102, which a case below uses as the one already registered.
const Registration kCfop{"CODEFISCOOPERATION", make<CfopRegistration>, {{"CFO_CODE", "5152"}, {"CFO_DESCRIPTION", "TRANSFERENCIA"}}};
const Registration kTemplate{"TEMPLATENF", make<TemplateNfRegistration>,
                             {{"COP_ID", 1}, {"TNF_TEMPLATE", "55"}, {"TNF_DESCRIPTION", "NF-E"}, {"TNF_SEQNFE", 120}}};
// TPT_FIELDPRICE is not listed here although a null one is refused below. The type_saved case
// passes only because a new record already starts with a usable value. Kind 2 is an outgoing
// operation, which the CFOP test further down relies on.
const Registration kType{"TYPEOPERATION", own<TDmTypeOperation>,
                         {{"COP_ID", 1}, {"TPT_DESCRIPTION", "VENDA"}, {"TPT_DESCNF", "VENDA DE MERCADORIA"}, {"OCC_ID", 6},
                          {"TPT_TYPEOPERATION", 2}, {"TPT_FINALITY", "2"}}};

// Each entry names the registration, the values changed from its valid set, the expected warning
// and the field it focuses; an empty warning means the record must save. Since a case starts from
// valid values, the warning can only come from its own change. Limits are tried on both sides:
// interest of 100 saves and 101 is refused, a card fee of 100,01 is refused. Account 77 does not
// exist, yet it is refused only when boletos are ticked, because otherwise the account does not
// matter.
const CheckCase kChecks[] = {
    {"payment_description_empty", &kPayment, {{"PAY_DESCRIPTION", " "}}, "O Campo forma de pagamento deve ser preenchido!",
     "PAY_DESCRIPTION"},
    {"payment_boleto_without_account", &kPayment, {{"PAY_GERBILLET", "S"}}, "O Campo Banco deve ser preenchido!", "BAN_ID"},
    {"payment_boleto_on_an_unknown_account", &kPayment, {{"PAY_GERBILLET", "S"}, {"BAN_ID", 77}}, "O campo Banco é Inválido",
     "BAN_ID"},
    {"payment_unknown_account_without_boleto", &kPayment, {{"BAN_ID", 77}}, "", ""},
    {"payment_card_fee_above_100", &kPayment, {{"PAY_CREDITDEBIT", "S"}, {"PAY_TAXCREDITDEBIT", "100,01"}},
     "O Campo Taxa % deve estar entre 0 e 100!", "PAY_TAXCREDITDEBIT"},
    {"payment_card_fee_negative", &kPayment, {{"PAY_CREDITDEBIT", "S"}, {"PAY_TAXCREDITDEBIT", "-0,5"}},
     "O Campo Taxa % deve estar entre 0 e 100!", "PAY_TAXCREDITDEBIT"},
    {"payment_negative_instalments", &kPayment, {{"PAY_QTDEPARCEL", -2}}, "O Campo Qtde de Parcelas não pode ser negativo!",
     "PAY_QTDEPARCEL"},
    {"payment_negative_interval", &kPayment, {{"PAY_INTBILLET", -30}}, "O Campo Intervalos entre parcelas não pode ser negativo!",
     "PAY_INTBILLET"},
    {"payment_negative_interest_start", &kPayment, {{"PAY_PARCELJROS", -1}},
     "O Campo Juros a partir da Parcela não pode ser negativo!", "PAY_PARCELJROS"},
    {"payment_interest_above_100", &kPayment, {{"PAY_PERCJROS", 101}}, "O Campo Juro % deve estar entre 0 e 100!", "PAY_PERCJROS"},
    {"payment_interest_of_100", &kPayment, {{"PAY_PERCJROS", 100}}, "", ""},

    {"aliquot_rate_zero", &kAliquot, {{"ALQ_ALIQUOT", "0"}}, "O Campo Aliquota deve ser preenchido!", "ALQ_ALIQUOT"},
    {"aliquot_rate_empty", &kAliquot, {{"ALQ_ALIQUOT", kNull}}, "O Campo Aliquota deve ser preenchido!", "ALQ_ALIQUOT"},
    {"aliquot_rate_above_100", &kAliquot, {{"ALQ_ALIQUOT", "100,5"}}, "O Campo Aliquota deve estar entre 0 e 100!", "ALQ_ALIQUOT"},
    {"aliquot_rate_negative", &kAliquot, {{"ALQ_ALIQUOT", "-7"}}, "O Campo Aliquota deve estar entre 0 e 100!", "ALQ_ALIQUOT"},
    {"aliquot_description_empty", &kAliquot, {{"ALQ_NAME", kNull}}, "O Campo Descrição deve ser preenchido!", "ALQ_NAME"},
    {"aliquot_printer_position_empty", &kAliquot, {{"ALQ_IDCOUPOM", ""}}, "O Campo Posição ECF deve ser preenchido!",
     "ALQ_IDCOUPOM"},
    {"aliquot_saved", &kAliquot, {}, "", ""},

    {"cfop_code_empty", &kCfop, {{"CFO_CODE", kNull}}, "O Campo CFOP deve ser preenchido!", "CFO_CODE"},
    {"cfop_code_of_three_digits", &kCfop, {{"CFO_CODE", "510"}}, "O campo CFOP é inválido", "CFO_CODE"},
    {"cfop_code_with_a_letter", &kCfop, {{"CFO_CODE", "51O2"}}, "O campo CFOP é inválido", "CFO_CODE"},
    {"cfop_code_of_no_direction", &kCfop, {{"CFO_CODE", "4102"}}, "O campo CFOP é inválido", "CFO_CODE"},
    {"cfop_description_empty", &kCfop, {{"CFO_DESCRIPTION", " "}}, "O Campo Descrição deve ser preenchido!", "CFO_DESCRIPTION"},
    {"cfop_code_already_registered_is_saved", &kCfop, {{"CFO_CODE", "5102"}}, "", ""},

    {"template_company_empty", &kTemplate, {{"COP_ID", kNull}}, "O campo Empresa deve ser preenchido", "COP_ID"},
    {"template_company_unknown", &kTemplate, {{"COP_ID", 9}}, "O campo Empresa é inválido", "COP_ID"},
    {"template_model_empty", &kTemplate, {{"TNF_TEMPLATE", kNull}}, "O Campo Modelo deve ser preenchido!", "TNF_TEMPLATE"},
    {"template_description_empty", &kTemplate, {{"TNF_DESCRIPTION", ""}}, "O Campo Descrição deve ser preenchido!",
     "TNF_DESCRIPTION"},
    {"template_negative_series", &kTemplate, {{"TNF_SERIE", -1}}, "O Campo Série não pode ser negativo!", "TNF_SERIE"},
    {"template_number_empty", &kTemplate, {{"TNF_SEQNFE", kNull}}, "O Campo Nro da NF-E deve ser preenchido!", "TNF_SEQNFE"},
    {"template_number_negative", &kTemplate, {{"TNF_SEQNFE", -5}}, "O Campo Nro da NF-E não pode ser negativo!", "TNF_SEQNFE"},
    {"template_number_zero_is_saved", &kTemplate, {{"TNF_SEQNFE", 0}}, "", ""},

    {"type_company_empty", &kType, {{"COP_ID", kNull}}, "O Campo Empresa deve ser preenchido!", "COP_ID"},
    {"type_company_unknown", &kType, {{"COP_ID", 9}}, "O campo Empresa é inválido", "COP_ID"},
    {"type_description_empty", &kType, {{"TPT_DESCRIPTION", kNull}}, "O Campo Descrição deve ser preenchido!", "TPT_DESCRIPTION"},
    {"type_invoice_text_empty", &kType, {{"TPT_DESCNF", " "}}, "O Campo Descrição da NF deve ser preenchido!", "TPT_DESCNF"},
    {"type_cost_centre_empty", &kType, {{"OCC_ID", kNull}}, "O Campo Centro de Custo deve ser preenchido!", "OCC_ID"},
    {"type_cost_centre_unknown", &kType, {{"OCC_ID", 77}}, "O campo Centro de Custo é inválido", "OCC_ID"},
    {"type_price_column_empty", &kType, {{"TPT_FIELDPRICE", kNull}}, "O campo Preço Usado NF é inválido", "TPT_FIELDPRICE"},
    {"type_price_column_beyond_the_list", &kType, {{"TPT_FIELDPRICE", 4}}, "O campo Preço Usado NF é inválido", "TPT_FIELDPRICE"},
    {"type_kind_empty", &kType, {{"TPT_TYPEOPERATION", kNull}}, "O Campo Tipo da Operação deve ser preenchido!",
     "TPT_TYPEOPERATION"},
    {"type_kind_beyond_the_list", &kType, {{"TPT_TYPEOPERATION", 11}}, "O Campo Tipo da Operação deve ser preenchido!",
     "TPT_TYPEOPERATION"},
    {"type_finality_empty", &kType, {{"TPT_FINALITY", kNull}}, "O Campo Finalidade deve ser preenchido!", "TPT_FINALITY"},
    {"type_finality_beyond_the_list", &kType, {{"TPT_FINALITY", "19"}}, "O Campo Finalidade deve ser preenchido!", "TPT_FINALITY"},
    {"type_saved", &kType, {}, "", ""},
};

// Holds the steps the tests below share: building a filled record that is not yet saved, and
// reading a stored row back as one string to compare.
class FiscalRegistrations : public FiscalFixture
{
protected:
    // The record comes back still being inserted and nothing has been written, so the caller can
    // set more fields before it calls Save. The caller owns the module.
    static std::unique_ptr<RegistrationModule> newRecord(const Registration& reg, const Values& values)
    {
        std::unique_ptr<RegistrationModule> m = reg.factory(DmBasic());
        m->StartInsert();
        fill(*m, values);
        return m;
    }
    // Values are set one by one in list order, so a field that occurs twice ends with its last
    // value. This is what lets a case override an entry of the valid set.
    static void fill(RegistrationModule& m, const Values& values)
    {
        for (const auto& [field, v] : values)
            m.SetValue(QString::fromLatin1(field), v);
    }
    // The columns of one row as "a|b|c", nulls as "-".
    QString row(const QString& sql, const QVariantMap& params = {})
    {
        // Only the first row is read, so a query should select by key or aggregate down to one
        // row.
        const DbResult r = db.query(sql, params);
        // A missing row gets a text of its own, so it cannot be mistaken for a row whose columns
        // are all null, which would read "-|-".
        if (r.isEmpty())
            return QStringLiteral("(no row)");
        QStringList out;
        for (int c = 0; c < r.columnCount(); ++c) {
            // Null has to be tested first, since an invalid variant would turn into empty text and
            // look like a stored blank. Money is written with two decimals, so a fee of 2,75 reads
            // "2.75" and no fee reads "0.00". Other values are trimmed, so padding does not affect
            // the comparison.
            const QVariant v = r.value(0, c);
            if (!v.isValid())
                out << QStringLiteral("-");
            else if (v.metaType() == QMetaType::fromType<Money>())
                out << v.value<Money>().toPlain(2);
            else
                out << v.toString().trimmed();
        }
        return out.join(QLatin1Char('|'));
    }
};

// Runs the shared check cases on top of this file's fixture, so they see the same prepared
// database as the other tests.
class FiscalChecks : public RegistrationChecksTest<FiscalRegistrations>
{
};

TEST_P(FiscalChecks, WarnInTheirOrderOrSave)
{
    runChecks();
}

// The case name becomes part of the test name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(FiscalTables, FiscalChecks, ::testing::ValuesIn(kChecks),
                         [](const auto& info) { return std::string(info.param.name); });

// What a saved method holds: instalments|interval|interest|fee|account|boleto|credit
// limit|purchases|sales|finance|status.
struct InstalmentCase {
    const char* name;
    // Added after kPayment.valid; an empty list shows what a new record stores by itself.
    Values typed;
    // The expected text in the form row() returns, with "-" for null. For example
    // "2|28|-|0.00|4|S|S|N|N|N|A" is two instalments 28 days apart, no interest, no fee, account
    // 4, boletos on, credit limit on, and an active method not offered elsewhere.
    const char* stored;
};

// Several cases check values that the save changes. Null counts become 0, while an interest left
// empty stays null. A fee of 4,00 without the card switch is stored as 0.00, and account 4 without
// the boleto switch is stored as null. Left untouched, the switches are stored as 'N', except the
// credit limit, which is 'S'.
const InstalmentCase kInstalments[] = {
    {"untouched_switches", {}, "0|0|-|0.00|-|N|S|N|N|N|A"},
    {"three_instalments_thirty_days_apart", {{"PAY_QTDEPARCEL", 3}, {"PAY_INTBILLET", 30}, {"PAY_PERCJROS", 2}},
     "3|30|2|0.00|-|N|S|N|N|N|A"},
    {"empty_counts_are_zero", {{"PAY_QTDEPARCEL", kNull}, {"PAY_INTBILLET", kNull}}, "0|0|-|0.00|-|N|S|N|N|N|A"},
    {"card_keeps_its_fee", {{"PAY_CREDITDEBIT", "S"}, {"PAY_TAXCREDITDEBIT", "2,75"}}, "0|0|-|2.75|-|N|S|N|N|N|A"},
    {"fee_of_a_method_that_is_no_card", {{"PAY_TAXCREDITDEBIT", "4,00"}}, "0|0|-|0.00|-|N|S|N|N|N|A"},
    {"boleto_on_an_account", {{"PAY_GERBILLET", "S"}, {"BAN_ID", 4}, {"PAY_QTDEPARCEL", 2}, {"PAY_INTBILLET", 28}},
     "2|28|-|0.00|4|S|S|N|N|N|A"},
    {"account_of_a_method_without_boletos", {{"BAN_ID", 4}}, "0|0|-|0.00|-|N|S|N|N|N|A"},
    {"offered_in_sales_and_finance", {{"PAY_OUTPUT", "S"}, {"PAY_FINANCIAL", "S"}, {"PAY_CHECKLIMIT", "N"}},
     "0|0|-|0.00|-|N|N|N|S|S|A"},
    {"inactive", {{"PAY_STATUS", "I"}}, "0|0|-|0.00|-|N|S|N|N|N|I"},
};

// The fixture is already a gtest test class, so only the parameter interface is added. The plain
// TEST_F tests can go on using FiscalRegistrations without a parameter.
class PaymentInstalments : public FiscalRegistrations, public ::testing::WithParamInterface<InstalmentCase>
{
};

TEST_P(PaymentInstalments, AreStoredAsTheMethodSays)
{
    const InstalmentCase& c = GetParam();
    std::unique_ptr<RegistrationModule> m = newRecord(kPayment, kPayment.valid + c.typed);
    // Until the save the key field holds a fixed number, so nothing may refer to the record by its
    // key before then.
    EXPECT_EQ(m->Field("PAY_ID")->asInteger(), 99999) << "the placeholder until the first save";
    const R r = m->Save();
    ASSERT_EQ(r.kind, R::Done) << r.text().toStdString();
    // Every case expects 11, so the counter must stand at the same value when each case starts.
    // The query below looks for this key too.
    EXPECT_EQ(m->Field("PAY_ID")->asInteger(), 11) << "the key comes from the counter";
    // The columns must stay in the order in which the stored strings list them, because the
    // comparison goes by position alone.
    EXPECT_EQ(row("SELECT PAY_QTDEPARCEL, PAY_INTBILLET, PAY_PERCJROS, PAY_TAXCREDITDEBIT, BAN_ID, PAY_GERBILLET, "
                  "PAY_CHECKLIMIT, PAY_INPUT, PAY_OUTPUT, PAY_FINANCIAL, PAY_STATUS FROM PAYMENT WHERE PAY_ID = 11"),
              QString::fromLatin1(c.stored));
}

INSTANTIATE_TEST_SUITE_P(PaymentMethods, PaymentInstalments, ::testing::ValuesIn(kInstalments),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FiscalRegistrations, UntickingBoletosForgetsTheAccountAtOnce)
{
    // The method starts with boletos on and account 4, so there is something to clear.
    exec("INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_GERBILLET, BAN_ID) "
         "VALUES (5, 'BOLETO', 1, 30, 'S', 4)");
    TDmPayment m(SqlConection());
    ASSERT_EQ(m.Load(5).kind, R::Done);
    // The account number is not a column of the row inserted above; loading the method brings it
    // in through BAN_ID.
    EXPECT_EQ(m.Text("BAN_ACCOUNT"), "12345-6");
    ASSERT_TRUE(m.StartEdit());
    // Setting the switch must clear the key and the account text shown with it right away. Both
    // are checked before Save, so clearing them only while saving would fail here.
    m.SetValue("PAY_GERBILLET", "N");
    EXPECT_TRUE(m.IsBlank("BAN_ID"));
    EXPECT_TRUE(m.IsBlank("BAN_ACCOUNT"));
    ASSERT_EQ(m.Save().kind, R::Done);
    EXPECT_EQ(row("SELECT PAY_GERBILLET, BAN_ID FROM PAYMENT WHERE PAY_ID = 5"), "N|-");
}

TEST_F(FiscalRegistrations, PaymentLoadsItsInstalmentRowsAndRefusesANegativeInterval)
{
    // The null credit limit stands for an older row and is needed by the last check of this test.
    exec("INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_CHECKLIMIT) "
         "VALUES (5, 'CHEQUE', 2, 0, NULL)");
    // The second instalment is inserted first, so that insertion order cannot pass for ordering by
    // PAB_ID.
    exec("INSERT INTO PAYMENTXBILLET (PAY_ID, PAB_ID, PAB_PARCEL, PAB_BILLETINT) VALUES (5, 2, 2, 60)");
    exec("INSERT INTO PAYMENTXBILLET (PAY_ID, PAB_ID, PAB_PARCEL, PAB_BILLETINT) VALUES (5, 1, 1, 30)");
    exec("INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET) VALUES (999999, 'AJUSTE', 1, 0)");
    TDmPayment m(SqlConection());
    // The row with key 999999 does exist, so NotFound shows that Load leaves this key out and not
    // that the row is missing.
    EXPECT_EQ(m.Load(999999).kind, R::NotFound) << "the stock-adjustment method is never shown";
    ASSERT_EQ(m.Load(5).kind, R::Done);
    // This is the module's own dataset, not a copy. After the load it stands on the first row, so
    // the edits below change PAB_ID 1.
    ClientDataSet* rows = m.cdsPaymentxBillet;
    ASSERT_EQ(rows->RecordCount(), 2);
    EXPECT_EQ(rows->FieldByName("PAB_ID")->asInteger(), 1) << "ordered by PAB_ID";
    EXPECT_FALSE(m.StartBilletEdit()) << "only while the method is edited";
    ASSERT_TRUE(m.StartEdit());
    // Instalment rows can be edited only inside an edit of the method, which is why StartEdit has
    // to come first.
    ASSERT_TRUE(m.StartBilletEdit());
    rows->FieldByName("PAB_BILLETINT")->setAsInteger(-15);
    // The refusal leaves the instalment row in edit, so the value can be corrected to 45 and saved
    // again without another StartBilletEdit.
    const R refused = m.SaveBillet();
    EXPECT_EQ(refused.message, "O Campo Intervalos não pode ser negativo!");
    rows->FieldByName("PAB_BILLETINT")->setAsInteger(45);
    ASSERT_EQ(m.SaveBillet().kind, R::Done);
    // The instalment is saved first and then the method; the database is read only after both.
    ASSERT_EQ(m.Save().kind, R::Done);
    EXPECT_EQ(row("SELECT PAB_BILLETINT FROM PAYMENTXBILLET WHERE PAY_ID = 5 AND PAB_ID = 1"), "45");
    // The null switch of an older row is stored as 'N' on its next save.
    EXPECT_EQ(row("SELECT PAY_CHECKLIMIT FROM PAYMENT WHERE PAY_ID = 5"), "N");
}

TEST_F(FiscalRegistrations, APaymentMethodInUseIsNotDeleted)
{
    exec("INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET) VALUES (5, 'PRAZO', 1, 30)");
    exec("INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET) VALUES (6, 'PIX', 1, 0)");
    // This person uses method 5, and that reference is what blocks the delete. Method 6 is
    // referred to by nobody.
    exec("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PAY_ID) VALUES (1, 'CLIENTE', 1, 5)");
    TDmPayment m(SqlConection());
    ASSERT_EQ(m.Load(5).kind, R::Done);
    const R r = m.Delete();
    // The result is Failed and not Refused, with a message meant for the user, and the row must
    // still be there afterwards.
    EXPECT_EQ(r.kind, R::Failed);
    EXPECT_EQ(r.message, "Esse registro não pode ser excluido!");
    EXPECT_EQ(count("PAYMENT", "PAY_ID = 5"), 1);
    // The same module is used again on purpose: a failed delete must not keep it from loading and
    // deleting another record.
    ASSERT_EQ(m.Load(6).kind, R::Done);
    EXPECT_EQ(m.Delete().kind, R::Done);
    EXPECT_EQ(count("PAYMENT", "PAY_ID = 6"), 0);
}

TEST_F(FiscalRegistrations, DocumentModelNumberGoesBackOnlyWhenConfirmed)
{
    exec("INSERT INTO TEMPLATENF (TNF_ID, COP_ID, TNF_TEMPLATE, TNF_DESCRIPTION, TNF_SERIE, TNF_SEQNFE) "
         "VALUES (3, 1, '55', 'NF-E', 1, 120)");
    RegistrationModule m(TemplateNfRegistration(DmBasic()));
    ASSERT_EQ(m.Load(3).kind, R::Done);
    // The company name is not a column of TEMPLATENF; the load finds it through COP_ID.
    EXPECT_EQ(m.Text("COP_NAME"), "LOJA SP");
    ASSERT_TRUE(m.StartEdit());
    m.SetValue("TNF_SEQNFE", 125);
    // From 120 to 125 the number only grows, so Save goes through without asking.
    ASSERT_EQ(m.Save().kind, R::Done) << "forwards: no question";
    // Another terminal issued up to 130 meanwhile: 127 would reissue numbers.
    exec("UPDATE TEMPLATENF SET TNF_SEQNFE = 130 WHERE TNF_ID = 3");
    ASSERT_TRUE(m.StartEdit());
    // The module last saved 125, so 127 would look like a step forward from what it remembers. It
    // is a step back only from the 130 now in the table, so Save must compare with the stored
    // number at that moment.
    m.SetValue("TNF_SEQNFE", 127);
    const R question = m.Save();
    // The question is a result of its own kind. It names the field and both numbers, writes
    // nothing and leaves the record in edit, so the same values can be saved again once the user
    // agrees.
    ASSERT_EQ(question.kind, R::Confirm);
    EXPECT_EQ(question.field, "TNF_SEQNFE");
    EXPECT_TRUE(question.message.contains("127")) << question.message.toStdString();
    EXPECT_TRUE(question.message.contains("130")) << question.message.toStdString();
    EXPECT_TRUE(m.IsEditing());
    EXPECT_EQ(row("SELECT TNF_SEQNFE FROM TEMPLATENF WHERE TNF_ID = 3"), "130");
    // Passing true is the user's yes: the lower number 127 is now stored.
    ASSERT_EQ(m.Save(true).kind, R::Done);
    // The IIF turns today's date into a fixed word, so the expected text does not depend on the
    // day the test runs. Any other date would show up as itself in the failure.
    EXPECT_EQ(row("SELECT TNF_SEQNFE, IIF(SYSDATE = CURRENT_DATE, 'hoje', SYSDATE) FROM TEMPLATENF WHERE TNF_ID = 3"), "127|hoje");
}

TEST_F(FiscalRegistrations, CounterSaleGeneratesEverythingAndAQuoteNothing)
{
    // Kind 8 must store 'S' in all five columns although the boxes were unticked, and kind 7 must
    // store 'N' although they were ticked. Kind 4 is tried both ways to show that other kinds keep
    // what the user chose.
    const struct {
        int kind;
        const char* ticked;   // the boxes as the user left them (finance, accounting, books, Sintegra, stock)
        const char* stored;
    } cases[] = {
        {8, "N", "S|S|S|S|S"},
        {7, "S", "N|N|N|N|N"},
        {4, "S", "S|S|S|S|S"},
        {4, "N", "N|N|N|N|N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The valid set already holds kind 2; the kind added after it replaces it.
        std::unique_ptr<RegistrationModule> m = newRecord(kType, kType.valid + Values{{"TPT_TYPEOPERATION", c.kind}});
        // The boxes are set after the kind, so forcing them only at the moment the kind changes
        // would be overwritten here. The rule must still hold when the record is saved.
        for (const char* box : {"TPT_GERFINAN", "TPT_GERCONT", "TPT_GERBOOKFISC", "TPT_GERSINTEG", "TPT_GERESTOCK"})
            m->SetValue(QString::fromLatin1(box), QString::fromLatin1(c.ticked));
        ASSERT_EQ(m->Save().kind, R::Done);
        EXPECT_EQ(row("SELECT TPT_GERFINAN, TPT_GERCONT, TPT_GERBOOKFISC, TPT_GERSINTEG, TPT_GERESTOCK FROM TYPEOPERATION "
                      "WHERE TPT_ID = :ID",
                      {{"ID", m->Field("TPT_ID")->asInteger()}}),
                  QString::fromLatin1(c.stored));
    }
}

TEST_F(FiscalRegistrations, OperationTypeListsStartFromTheRecord)
{
    // Record 20 has a kind, a finality and a price column that all exist in the lists, so they
    // must survive unchanged.
    exec("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, COP_ID, OCC_ID, TPT_DESCNF, TPT_TYPEOPERATION, "
         "TPT_FINALITY, TPT_FIELDPRICE) VALUES (20, 'CUPOM', 'A', 1, 6, 'VENDA', 8, '17', 2)");
    // Record 21 has values outside all three lists: kind 0 lies before the first entry, finality
    // 25 and price column 9 lie past the last.
    exec("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, COP_ID, OCC_ID, TPT_DESCNF, TPT_TYPEOPERATION, "
         "TPT_FINALITY, TPT_FIELDPRICE) VALUES (21, 'ANTIGO', 'A', 1, 6, 'VENDA', 0, '25', 9)");
    for (int reserved : {777777, 888888, 999999})
        exec("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS) VALUES (:ID, 'RESERVADO', 'A')", {{"ID", reserved}});
    exec("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS) VALUES (22, 'INATIVO', 'I')");
    TDmTypeOperation m(SqlConection());
    // Three reserved keys and one inactive type, all present in the table, must look to the caller
    // as if they did not exist.
    for (int hidden : {777777, 888888, 999999, 22})
        EXPECT_EQ(m.Load(hidden).kind, R::NotFound) << hidden;

    ASSERT_EQ(m.Load(20).kind, R::Done);
    ASSERT_TRUE(m.StartEdit());
    // Called once the record is in edit, as it may have to change fields to match the lists.
    m.SetListsFromRecord();
    EXPECT_EQ(m.Text("TPT_FINALITY"), "17");
    EXPECT_EQ(m.Field("TPT_TYPEOPERATION")->asInteger(), 8);
    EXPECT_EQ(m.Field("TPT_FIELDPRICE")->asInteger(), 2);
    // Ends the edit of record 20 without saving before the next record is loaded.
    m.Cancel();

    // Values beyond the lists take the first entry, which a save then stores.
    ASSERT_EQ(m.Load(21).kind, R::Done);
    ASSERT_TRUE(m.StartEdit());
    m.SetListsFromRecord();
    ASSERT_EQ(m.Save().kind, R::Done);
    // The first entry is 1 for kind and finality but 0 for the price column, which is why 0|25|9
    // becomes 1|1|0.
    EXPECT_EQ(row("SELECT TPT_TYPEOPERATION, TPT_FINALITY, TPT_FIELDPRICE FROM TYPEOPERATION WHERE TPT_ID = 21"), "1|1|0");
}

TEST_F(FiscalRegistrations, AllowedCfopsAreUniqueGoTheTypesWayAndStayWhenExcluded)
{
    std::unique_ptr<RegistrationModule> owner = newRecord(kType, kType.valid);
    // The cast holds because kType's factory builds a TDmTypeOperation. The unique_ptr still owns
    // it, so this reference must not outlive owner.
    auto& m = static_cast<TDmTypeOperation&>(*owner);
    ClientDataSet* items = m.cdsItemTypeOperation;
    // Adds one CFOP by its CFO_ID, and cancels the new item when it is refused so that the next
    // call starts clean. CheckItemCfop must accept each CFOP passed here, even a repeated one or
    // one of the wrong direction: those two rules are applied only in SaveItem. EXPECT is used
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    auto add = [&](const char* cfo) {
        EXPECT_TRUE(m.StartItemInsert());
        EXPECT_EQ(m.CheckItemCfop(QString::fromLatin1(cfo)).kind, R::Done);
        const R r = m.SaveItem();
        if (!r.ok())
            m.CancelItem();
        return r;
    };
    ASSERT_EQ(add("1").kind, R::Done);
    // The caller gave only the id 1; the code 5102, the active status and the "NÃO" shown for
    // ITP_ST were filled in by the module.
    EXPECT_EQ(items->FieldByName("CFO_CODE")->asString(), "5102");
    EXPECT_EQ(items->FieldByName("ITP_STATUS")->asString(), "A");
    EXPECT_EQ(items->FieldByName("ITP_ST")->displayText(), "NÃO");
    ASSERT_EQ(add("2").kind, R::Done);

    const R twice = add("1");
    EXPECT_EQ(twice.kind, R::Refused);
    EXPECT_EQ(twice.message, "O CFOP 5102 já foi incluído neste Tipo de Operação!") << "added earlier in the same edit";
    // The type is of kind 2, an outgoing operation, while CFOP 1102 is an incoming one.
    const R entry = add("3");
    EXPECT_EQ(entry.message, "O CFOP 1102 é de entrada e não serve a uma operação de saída!");
    EXPECT_TRUE(m.StartItemInsert());
    // An id that is not registered is refused by the check and again by SaveItem, so skipping past
    // the first warning does not let the item in.
    EXPECT_EQ(m.CheckItemCfop("404").message, "O campo CFOP é inválido");
    EXPECT_EQ(m.SaveItem().message, "O campo CFOP é inválido");
    m.CancelItem();
    // None of the three refused items may leave a row behind.
    EXPECT_EQ(items->RecordCount(), 2);

    const R saved = m.Save();
    ASSERT_EQ(saved.kind, R::Done) << saved.text().toStdString();
    const int id = m.Field("TPT_ID")->asInteger();
    // Each item reads as CFO_ID, status and ITP_ST, so "1AN" is CFOP 1, active, with 'N'. The
    // items were added before the type had its final key, so finding them under that key shows
    // that Save passed it on. The inner query sorts the rows before LIST joins them.
    EXPECT_EQ(row("SELECT LIST(CFO_ID || ITP_STATUS || ITP_ST, ',') FROM (SELECT * FROM ITEMTYPEOPERATION WHERE TPT_ID = :ID "
                  "ORDER BY CFO_ID)",
                  {{"ID", id}}),
              "1AN,2AN")
        << "the CFOPs took the type's new key";

    // Loaded again: the stored CFOP counts too, an excluded one stays listed as 'I'.
    ASSERT_EQ(m.Load(id).kind, R::Done);
    ASSERT_TRUE(m.StartEdit());
    EXPECT_EQ(add("2").kind, R::Refused);
    // ExcludeItem works on the current row, so the dataset must first be moved to CFOP 1.
    // Excluding only marks the row, hence the count stays at 2.
    ASSERT_TRUE(items->Locate("CFO_ID", 1));
    ASSERT_TRUE(m.ExcludeItem());
    EXPECT_EQ(items->RecordCount(), 2);
    // A kind that goes the other way no longer fits the CFOP left active.
    m.SetValue("TPT_TYPEOPERATION", 1);
    // The message names 6102, the active item, and not 5102, which also goes out but was excluded:
    // only active items are held against the kind.
    EXPECT_EQ(m.Save().message, "O CFOP 6102 é de saída e não serve a uma operação de entrada!");
    // The refused save left the type in edit, so the kind can be changed again without a new
    // StartEdit.
    m.SetValue("TPT_TYPEOPERATION", 6);
    ASSERT_EQ(m.Save().kind, R::Done) << "a stock movement goes either way";
    EXPECT_EQ(row("SELECT ITP_STATUS FROM ITEMTYPEOPERATION WHERE TPT_ID = :ID AND CFO_ID = 1", {{"ID", id}}), "I");

    ASSERT_EQ(m.Load(id).kind, R::Done);
    // Deleting the type must take its items along, the excluded one included, so that no row is
    // left with a key that no longer exists.
    ASSERT_EQ(m.Delete().kind, R::Done);
    EXPECT_EQ(count("ITEMTYPEOPERATION", QStringLiteral("TPT_ID = %1").arg(id)), 0);
}

} // namespace
