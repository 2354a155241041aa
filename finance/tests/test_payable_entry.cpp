// A payable keyed by hand through the payables module: the lookups, the save's
// checks in order, the split by the payment form stored with it (never again on an
// edit), the deletion rules and the search of the payables of a company.
#include "finance/TDMAccPayble.h"
#include "finance/tests/FinanceShop.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"

#include <gtest/gtest.h>

using namespace financetest;
using finance::PayableEntry;
using finance::PayableField;
using finance::PayableFilter;
using finance::PayableMode;

namespace {

// Money counts in 1/10000, so a cent is 100 units: M(3333) is 33.33, or 333300 units.
Money M(std::int64_t cents)
{
    return Money::fromUnits(cents * 100);
}

// Sets up an active and an inactive row for both supplier and cost centre, so a lookup that
// ignored the status would be caught. The module under test is a member: it is built before SetUp
// runs, on the database of the base class, and so exists before the rows below are inserted.
class PayableEntryTest : public FinanceShop
{
protected:
    void SetUp() override
    {
        FinanceShop::SetUp();
        exec("INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_STATUS, SYS_DATE) VALUES (1, 'DISTRIBUIDORA ALFA', 'A', CURRENT_DATE)");
        exec("INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_STATUS, SYS_DATE) VALUES (2, 'ANTIGO FORNECEDOR', 'I', CURRENT_DATE)");
        exec("INSERT INTO OPERATIONCOSTCENTER (OCC_ID, OCC_DESCRIPTION, OCC_STATUS) VALUES (1, 'ALUGUEL', 'A')");
        exec("INSERT INTO OPERATIONCOSTCENTER (OCC_ID, OCC_DESCRIPTION, OCC_STATUS) VALUES (2, 'ANTIGO', 'I')");
        // Form 6 has three instalments 30 days apart with 2 % interest. Form 7 has two instalments
        // with no days between them, so both fall due on the same day.
        exec("INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_PERCJROS) "
             "VALUES (6, '3X JUROS', 'A', 3, 30, 2)");
        exec("INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET) "
             "VALUES (7, '2X NO DIA', 'A', 2, 0)");
        // New payables take their ids from above 1000, clear of the small ids that some tests
        // insert by hand.
        exec("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_CTRLNBR, SEQ_START, SEQ_END, SEQ_VALUE, SEQ_STATUS, SEQ_REGUSER) "
             "VALUES ('ACP_ID', 1, 1, 99999999, 1000, 'A', 'ADM')");
    }

    // Builds an entry that passes the save's checks, so a test changes only the field it is about.
    // The operation type also needs a description in TPT_DESCNF, which the tests that save fill in
    // first. The value must be a readable number, because the parsed result is used without a
    // test.
    PayableEntry entry(int payment = kCash, const char* value = "100.00")
    {
        PayableEntry e;
        e.companyId = kCompany;
        e.operationType = kReceipt;
        e.supplierId = 1;
        e.paymentId = payment;
        e.costCentre = 1;
        e.emission = today();
        e.due = today().addDays(10);
        e.value = *Money::parse(QString::fromLatin1(value));
        return e;
    }

    TDMAccPayble dm{db, kMaria};
};

TEST_F(PayableEntryTest, TheLookupsFindActiveRowsOnly)
{
    // Code 9 has no company and code 0 no bank account, while supplier 2 and cost centre 2 exist
    // but are inactive. The lookup answers each of them with the same empty text, so a caller
    // cannot tell a missing row from an inactive one.
    struct Case {
        PayableField field;
        int code;
        const char* expected;
    } cases[] = {
        {PayableField::Company, 1, "LOJA MODELO LTDA"},  {PayableField::Company, 9, ""},
        {PayableField::OperationType, 1, ""},            {PayableField::Supplier, 1, "DISTRIBUIDORA ALFA"},
        {PayableField::Supplier, 2, ""},                 {PayableField::Payment, 4, "3 VEZES"},
        {PayableField::CostCentre, 1, "ALUGUEL"},        {PayableField::CostCentre, 2, ""},
        {PayableField::BankAccount, 1, "0001-12345"},    {PayableField::BankAccount, 0, ""},
    };
    // A type without a description looks just like an unknown one. The same code gives a text as
    // soon as the column is filled below.
    exec("UPDATE TYPEOPERATION SET TPT_DESCNF = NULL WHERE TPT_ID = 1");
    for (const Case& c : cases)
        EXPECT_EQ(dm.ValidatePayableField(c.field, c.code), QString::fromUtf8(c.expected)) << int(c.field) << "/" << c.code;
    exec("UPDATE TYPEOPERATION SET TPT_DESCNF = 'PAGAMENTO' WHERE TPT_ID = 1");
    EXPECT_EQ(dm.ValidatePayableField(PayableField::OperationType, 1), "PAGAMENTO");

    const auto terms = dm.PaymentFormTerms(kBillet);
    EXPECT_EQ(terms.description, "BOLETO");
    EXPECT_EQ(terms.instalments, 2);
    EXPECT_EQ(terms.daysBetween, 30);

    // The due date the form suggests for an empty one.
    const QDate emission(2026, 3, 10), server(2026, 3, 12);
    // With no instalments the server's day, 12 March, is suggested. One instalment gives the
    // emission plus 30 days, 9 April, even with the last argument false. Three instalments reach 9
    // April only when it is true and there are days between them; otherwise the emission day, 10
    // March, stays.
    EXPECT_EQ(finance::SuggestPayableDue(emission, server, 0, 30, false), server);
    EXPECT_EQ(finance::SuggestPayableDue(emission, server, 1, 30, false), emission.addDays(30));
    EXPECT_EQ(finance::SuggestPayableDue(emission, server, 3, 0, true), emission);
    EXPECT_EQ(finance::SuggestPayableDue(emission, server, 3, 30, false), emission);
    EXPECT_EQ(finance::SuggestPayableDue(emission, server, 3, 30, true), emission.addDays(30));
}

TEST_F(PayableEntryTest, TheSaveChecksInOrderAndWritesNothingOnARefusal)
{
    exec("UPDATE TYPEOPERATION SET TPT_DESCNF = 'PAGAMENTO' WHERE TPT_ID = 1");
    // Each row spoils a valid entry and names the message and the field expected. The cheque rows
    // show the order of the checks: with account 9 the cheque number is missing too, but the
    // account is reported first. In the last row two cents cannot give three instalments a cent
    // each.
    struct Case {
        std::function<void(PayableEntry&)> change;
        const char* message;
        const char* field;
    } cases[] = {
        {[](PayableEntry& e) { e.companyId = 0; }, "O Campo Empresa deve ser preenchido!", "COP_ID"},
        {[](PayableEntry& e) { e.companyId = 9; }, "O campo Empresa é inválido!", "COP_ID"},
        {[](PayableEntry& e) { e.operationType = 0; }, "O Campo Tipo de Operação deve ser preenchido!", "TPT_ID"},
        {[](PayableEntry& e) { e.operationType = 99; }, "O Campo Tipo de Operação é invalido!", "TPT_ID"},
        {[](PayableEntry& e) { e.supplierId = 0; }, "O Campo fornecedor deve ser preenchido!", "SUP_ID"},
        {[](PayableEntry& e) { e.supplierId = 2; }, "O campo Fornecedor é inválido", "SUP_ID"},
        {[](PayableEntry& e) { e.costCentre = 0; }, "O Campo Centro de Custo deve ser preenchido!", "OCC_ID"},
        {[](PayableEntry& e) { e.costCentre = 2; }, "O campo Centro é inválido", "OCC_ID"},
        {[](PayableEntry& e) { e.emission = QDate(); }, "O Campo Data da Emissão deve ser preenchido!", "ACP_DATEEMITION"},
        {[](PayableEntry& e) { e.due = QDate(); }, "O Campo Data de Vencto deve ser preenchido!", "ACP_DATEVENCTO"},
        {[](PayableEntry& e) { e.value = Money(); }, "O Campo Valor do Titulo deve ser preenchido!", "ACP_VALUE"},
        {[](PayableEntry& e) { e.documentKind = QLatin1Char('C'); }, "O Campo Conta Bancária deve ser preenchido!", "BAN_ID"},
        {[](PayableEntry& e) { e.documentKind = QLatin1Char('C'); e.bankAccount = 9; }, "Conta Bancária invalida!", "BAN_ID"},
        {[](PayableEntry& e) { e.documentKind = QLatin1Char('C'); e.bankAccount = 1; },
         "O Campo Nro do Cheque deve ser preenchido!", "ACP_NUMBERCHEQ"},
        {[](PayableEntry& e) { e.paymentId = kThree; e.value = M(2); },
         "O valor 0.02 não pode ser dividido em 3 parcela(s).", "ACP_VALUE"},
    };
    for (const Case& c : cases) {
        // A fresh entry for each case, so that no change carries over into the next one.
        PayableEntry e = entry();
        c.change(e);
        const Outcome r = dm.SavePayable(e);
        EXPECT_TRUE(r.refused()) << c.message;
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        EXPECT_EQ(r.field, QString::fromLatin1(c.field));
    }
    // Counted once after the loop: a single row here means that one of the refusals above had
    // already written something.
    EXPECT_EQ(count("ACCOUNTPAYABLE"), 0);

    // Only zero counts as an empty value. A negative one passes with a form that does not split;
    // the instalment plan itself refuses to split a negative total.
    PayableEntry negative = entry(kCash, "-15.00");
    EXPECT_TRUE(dm.SavePayable(negative).ok()) << "a credit note of the supplier";
}

// The split once came from the form's copy of the payment form's terms (missing
// when the form was typed and not confirmed) and ran again on every edit.
TEST_F(PayableEntryTest, ANewPayableIsSplitByItsPaymentFormAndAnEditChangesItAlone)
{
    // In the table the last instalment takes the remainder: 100.00 in three gives 33.33, 33.33 and
    // 33.34. Form 6 puts its 2 % on the second and third only: 33.33 becomes 34.00 and 33.34
    // becomes 34.01 after rounding. Form 7 splits 50.01 into 25.00 and 25.01.
    exec("UPDATE TYPEOPERATION SET TPT_DESCNF = 'PAGAMENTO' WHERE TPT_ID = 1");
    struct Case {
        int payment;
        const char* value;
        QList<Money> values;
        int paid;        // instalments born paid
    } cases[] = {
        {kCash, "100.00", {M(10000)}, 0},
        {kCard, "100.00", {M(10000)}, 0},
        {kThree, "100.00", {M(3333), M(3333), M(3334)}, 0},
        {6, "100.00", {M(3333), M(3400), M(3401)}, 0},
        {7, "50.01", {M(2500), M(2501)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payment);
        // The checks below read the whole table, so the rows of the previous case have to go
        // first.
        exec("DELETE FROM ACCOUNTPAYABLE");
        PayableEntry e = entry(c.payment, c.value);
        // An instalment is born paid when it falls due on the day of entry. The helper's due date
        // is ten days ahead, so it is moved to today; the second instalment is then paid, while
        // the keyed one stays open.
        if (c.payment == 7)
            e.due = today();
        ASSERT_TRUE(dm.SavePayable(e).ok());
        EXPECT_GT(e.id, 1000);
        QList<Money> stored;
        // Read in instalment order, so that row i must carry the number i + 1. The instalments
        // share one title number, the id of the payable that was keyed, and that ties them
        // together.
        const DbResult r = db.query(QStringLiteral("SELECT ACP_VALUE, ACP_NUMBERPARC, ACP_NUMBERTIT FROM ACCOUNTPAYABLE "
                                                   "ORDER BY ACP_NUMBERPARC"));
        for (int i = 0; i < r.rowCount(); ++i) {
            stored << r.value(i, 0).value<Money>();
            EXPECT_EQ(r.value(i, 1).toInt(), i + 1);
            EXPECT_EQ(r.value(i, 2).toString(), QString::number(e.id));
        }
        EXPECT_EQ(stored, c.values);
        EXPECT_EQ(count("ACCOUNTPAYABLE", "ACP_DATEPAYMENT IS NOT NULL AND ACP_VALUEDOWNLOADED = ACP_VALUE"), c.paid);
    }

    exec("DELETE FROM ACCOUNTPAYABLE");
    PayableEntry e = entry(kThree);
    ASSERT_TRUE(dm.SavePayable(e).ok());
    // Loading by the keyed id gives the first instalment alone, which now holds 33.33 instead of
    // the 100.00 still in the local entry. Saving that local entry again would bring the full
    // value back.
    auto loaded = dm.LoadPayable(e.id);
    ASSERT_TRUE(loaded.ok());
    loaded.value.note = QStringLiteral("CONFERIDO");
    loaded.value.value = M(4000);
    ASSERT_TRUE(dm.SavePayable(loaded.value).ok());
    // Still three rows: an entry with an id is updated and not split. The other instalments are
    // not adjusted either, so the three now add up to 40.00 + 33.33 + 33.34 = 106.67.
    EXPECT_EQ(count("ACCOUNTPAYABLE"), 3);
    EXPECT_EQ(money("SELECT ACP_VALUE FROM ACCOUNTPAYABLE WHERE ACP_ID = :ID", {{"ID", e.id}}), M(4000));
    EXPECT_EQ(value("SELECT ACP_NOTE FROM ACCOUNTPAYABLE WHERE ACP_ID = :ID", {{"ID", e.id}}).toString(), "CONFERIDO");

    // Paid at entry: the paid value is the whole value.
    PayableEntry paid = entry(kCash, "80.00");
    // Only the payment date is given; the save fills in the paid value.
    paid.paid = today();
    ASSERT_TRUE(dm.SavePayable(paid).ok());
    EXPECT_EQ(money("SELECT ACP_VALUEDOWNLOADED FROM ACCOUNTPAYABLE WHERE ACP_ID = :ID", {{"ID", paid.id}}), M(8000));
    // The first save left its id in the entry, so this second one counts as an edit of a row that
    // is already paid.
    EXPECT_TRUE(dm.SavePayable(paid).refused()) << "a paid payable is not edited";
}

// A paid payable could be deleted, and so could one its purchase invoice owns.
TEST_F(PayableEntryTest, OnlyAnUnpaidPayableKeyedByHandIsDeleted)
{
    exec("UPDATE TYPEOPERATION SET TPT_DESCNF = 'PAGAMENTO' WHERE TPT_ID = 1");
    PayableEntry open = entry(), paid = entry();
    paid.paid = today();
    ASSERT_TRUE(dm.SavePayable(open).ok());
    ASSERT_TRUE(dm.SavePayable(paid).ok());
    // Payable 50 is unpaid and belongs to purchase invoice 7, so the invoice is the only reason to
    // refuse its deletion.
    exec("INSERT INTO DRIVEBUY (DVB_ID, COP_ID, SUP_ID, PAY_ID, TPT_ID, USU_ID, DVB_STATUS, DVB_SERIE, DVB_NUMBER, "
         "DVB_DATE, DVB_DATEDELIVERY) VALUES (7, 1, 1, 1, 1, 1, 'O', 1, 777, CURRENT_DATE, CURRENT_DATE)");
    exec("INSERT INTO ACCOUNTPAYABLE (ACP_ID, SUP_ID, SYS_DATE, COP_ID, ACP_DATEVENCTO, ACP_VALUE, USU_ID, ACP_STATUS, DVB_ID) "
         "VALUES (50, 1, CURRENT_DATE, 1, CURRENT_DATE, 10, 1, 'O', 7)");
    EXPECT_EQ(dm.DeletePayable(paid.id).message, "Um título pago não pode ser excluído!");
    EXPECT_TRUE(dm.DeletePayable(50).refused());
    // Both refusals left their rows in place; only the open payable goes afterwards.
    EXPECT_EQ(count("ACCOUNTPAYABLE"), 3);
    EXPECT_TRUE(dm.DeletePayable(open.id).ok());
    EXPECT_EQ(count("ACCOUNTPAYABLE"), 2);
}

TEST_F(PayableEntryTest, TheSearchListsByModeWithTheDocumentsPaymentForm)
{
    exec("INSERT INTO DRIVEBUY (DVB_ID, COP_ID, SUP_ID, PAY_ID, TPT_ID, USU_ID, DVB_STATUS, DVB_SERIE, DVB_NUMBER, "
         "DVB_DATE, DVB_DATEDELIVERY) VALUES (7, 1, 1, 2, 1, 1, 'O', 1, 777, CURRENT_DATE, CURRENT_DATE)");
    // Writes a payable worth 100 + 5 of increase - 2 of discount = 103.00, with the title number
    // id + 100. The paid text does two jobs: null leaves the payment date NULL and the paid value
    // 0, while a number sets today's date and that value. A zero invoice, payment form or link is
    // stored as NULL.
    const auto payable = [this](int id, int dueIn, const char* paid, int invoice, int payment, int link = 0) {
        exec(QStringLiteral("INSERT INTO ACCOUNTPAYABLE (ACP_ID, SUP_ID, SYS_DATE, COP_ID, ACP_DATEEMITION, ACP_DATEVENCTO, "
                            "ACP_DATEPAYMENT, ACP_VALUE, ACP_VALUEDOWNLOADED, ACP_VALUEACRESC, ACP_VALUEDISCOUNT, PAY_ID, "
                            "USU_ID, ACP_STATUS, ACP_NUMBERPARC, ACP_NUMBERTIT, DVB_ID, ACP_ID_LINK) VALUES (:ID, 1, "
                            "CURRENT_DATE, 1, CURRENT_DATE, CURRENT_DATE + %1, %2, 100, %3, 5, 2, :PAY, 1, 'O', 1, :TIT, "
                            ":DVB, :LINK)")
                 .arg(dueIn)
                 .arg(paid ? "CURRENT_DATE" : "NULL", paid ? paid : "0"),
             {{"ID", id}, {"PAY", payment ? QVariant(payment) : QVariant()}, {"TIT", QString::number(id + 100)},
              {"DVB", invoice ? QVariant(invoice) : QVariant()}, {"LINK", link ? QVariant(link) : QVariant()}});
    };
    // Has no payment form of its own, so the filter on BOLETO can find it only through invoice 7.
    payable(1, 5, nullptr, 7, 0);       // the invoice's form: BOLETO
    payable(2, 0, nullptr, 0, kCash);   // due today: in both open modes
    payable(3, -3, nullptr, 0, kCash);
    // Linked to payable 1 and numbered 104, which keeps the two ways of searching by title apart.
    payable(4, -1, "103.00", 0, kCash, 1);
    // Each listed payable adds 103.00, so two make 206.00. The title filter depends on the mode:
    // among the open ones "102" matches the payable's own number, while among the paid ones "1"
    // finds payable 4 by its link and its own number "104" finds nothing.
    struct Case {
        PayableMode mode;
        int payment;
        const char* title;
        QList<int> ids;
        Money listed;
    } cases[] = {
        {PayableMode::ToFallDue, 0, "", {1, 2}, M(20600)},
        {PayableMode::Overdue, 0, "", {2, 3}, M(20600)},
        {PayableMode::Paid, 0, "", {4}, M(10300)},
        {PayableMode::ToFallDue, kBillet, "", {1}, M(10300)},
        {PayableMode::ToFallDue, 0, "102", {2}, M(10300)},
        {PayableMode::Paid, 0, "1", {4}, M(10300)},
        {PayableMode::Paid, 0, "104", {}, Money()},
    };
    for (const Case& c : cases) {
        // Joins mode and payment form into one number, so a failing case can be told from the
        // others that share its mode.
        SCOPED_TRACE(int(c.mode) * 1000 + c.payment);
        PayableFilter f;
        f.companyId = kCompany;
        f.mode = c.mode;
        f.paymentId = c.payment;
        f.title = QString::fromLatin1(c.title);
        ASSERT_TRUE(dm.Search(f).ok());
        QList<int> ids;
        ClientDataSet& s = *dm.cdsSearchAccPayable;
        // A search replaces the rows of this dataset, so the ids are collected before the next
        // case runs.
        for (s.First(); !s.Eof(); s.Next())
            ids << s.FieldByName("ACP_ID")->asInteger();
        // The order of the rows is not part of what is checked here.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.ids);
        // The total is asked for with the cursor already past the last row and must still cover
        // the whole list.
        EXPECT_EQ(dm.ListedTotal(), c.listed);
    }
    // A filter without a company is refused rather than read as a search over every company.
    PayableFilter none;
    EXPECT_EQ(dm.Search(none).message, "O Campo da empresa deve ser preenchido!");
}

} // namespace
