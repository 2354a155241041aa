// "Gravar" of a purchase invoice on a real embedded shop database: what is written,
// the checks of the header in order, the payables, the stock credits rebuilt, the
// notes, the apply that fails as a whole, the imported file moved away.

#include "purchasing/tests/PurchaseFixture.h"

#include "core/sql/Sequences.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"
#include "purchasing/DriveBuyHeader.h"

#include <QDir>
#include <QFile>

using namespace purchasetest;

namespace {

// Saves purchase invoices into a seeded embedded database and reads back the invoice table and the
// tables that hang on it through DVB_ID. A test fills the header with newInvoice(), adds items
// with addItem() and calls post(), whose Outcome tells success, a refusal by a rule or a failure
// of the database. Payables, price rows and stock credits are worked out from header and items at
// each save. After a successful save the invoice is loaded again under its real key, and a further
// save normally goes through StartEdit(). After a refusal or a failure the invoice stays open with
// nothing written, so it can be corrected and saved again.
QVariantMap byId(int id)
{
    return {{QStringLiteral("ID"), id}};
}

class Posting : public PurchaseFixture
{
protected:
    // Counts the rows of one invoice in a table. The condition is pasted behind an AND, so one
    // containing OR needs its own brackets; the default 1 = 1 only keeps the SQL complete.
    int rows(const char* table, int id, const char* where = "1 = 1")
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE DVB_ID = :ID AND %2").arg(QLatin1String(table), QLatin1String(where)),
                     byId(id));
    }
    // Values of the open payables in the order of their instalments. Rows with another status are
    // left out, so comparing the whole list checks their number too.
    QList<Money> payables(int id)
    {
        const DbResult r = db.query(QStringLiteral("SELECT ACP_VALUE FROM ACCOUNTPAYABLE WHERE DVB_ID = :ID AND ACP_STATUS = 'O' "
                                                   "ORDER BY ACP_NUMBERPARC"),
                                    byId(id));
        QList<Money> out;
        for (int row = 0; row < r.rowCount(); ++row)
            out << money(r.value(row, 0));
        return out;
    }
    // Firebird pads CHAR columns with blanks, hence the trim; blanks at the end of a stored text
    // therefore go unnoticed by the tests that use this.
    QString stored(const char* column, int id)
    {
        return value(QStringLiteral("SELECT %1 FROM DRIVEBUY WHERE DVB_ID = :ID").arg(QLatin1String(column)), byId(id))
            .toString()
            .trimmed();
    }
    // A saved invoice of rice and beans, loaded again for editing.
    int savedInvoice(int payment = kThreeTimes)
    {
        // The items add up to 120, which is three instalments of 40, or one of 120 with kCash.
        newInvoice(kPurchase, kPaulista, payment);
        EXPECT_TRUE(addItem(kRice, "10", "100").ok());
        EXPECT_TRUE(addItem(kBeans, "4", "20").ok());
        const Outcome r = post();
        EXPECT_TRUE(r.ok()) << r.text().toStdString();
        return invoiceId();
    }
};

TEST_F(Posting, anOutsideInvoiceIsWrittenWithItsPayablesPricesAndStock)
{
    newInvoice(kPurchase, kPaulista, kThreeTimes);
    ASSERT_TRUE(addItem(kRice, "10", "100").ok());
    ASSERT_TRUE(addItem(kService, "2", "20").ok());
    const Outcome r = post();
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    const int id = invoiceId();
    // An unsaved invoice carries kNewKey in DVB_ID; the save replaces it with a drawn key.
    EXPECT_NE(id, TDmDriveBuy::kNewKey);
    EXPECT_TRUE(dm->HasInvoice()) << "loaded again";
    EXPECT_FALSE(dm->Editing());
    // 100 for the rice and 20 for the service make 120, and the quantities 10 and 2 make the 12
    // checked below.
    EXPECT_EQ(money(value(QStringLiteral("SELECT DVB_VALUETOTGERAL FROM DRIVEBUY WHERE DVB_ID = :ID"), byId(id))), money("120"));
    EXPECT_EQ(money(value(QStringLiteral("SELECT DVB_VALUETOTUNIT FROM DRIVEBUY WHERE DVB_ID = :ID"), byId(id))), money("120"));
    EXPECT_EQ(money(value(QStringLiteral("SELECT DVB_QUANTIDY FROM DRIVEBUY WHERE DVB_ID = :ID"), byId(id))), money("12"));
    EXPECT_EQ(stored("DVB_STATUS", id), QStringLiteral("O"));
    EXPECT_EQ(stored("DVB_SEQLETCOR", id), QStringLiteral("1"));
    EXPECT_EQ(payables(id), (QList<Money>{money("40"), money("40"), money("40")}));
    EXPECT_EQ(rows("ITEMDRIVEBUY", id), 2);
    EXPECT_EQ(rows("PRICEPRODUCT", id, "PRP_STATUS = 'A'"), 2);
    EXPECT_EQ(rows("PRODUCTXSTOCK", id, "PRS_STATUS = 'A' AND PRS_DC = 'C' AND COP_ID = 1"), 1) << "stock-controlled items only";
    EXPECT_EQ(directStock(kRice), money("10"));
    // The service gets a price row like the rice, but no credit in stock.
    EXPECT_EQ(directStock(kService), Money());
    EXPECT_EQ(value(QStringLiteral("SELECT DVB_OBS FROM DRIVEBUY WHERE DVB_ID = :ID"), byId(id)).toString(),
              QStringLiteral("MERCADORIA PARA REVENDA"));
    // The due dates follow the payment method from the first one on.
    const DbResult due = db.query(QStringLiteral("SELECT ACP_DATEVENCTO, ACP_NUMBERPARC, ACP_NUMBERTIT, ACP_ID FROM ACCOUNTPAYABLE "
                                                 "WHERE DVB_ID = :ID ORDER BY ACP_NUMBERPARC"),
                                  byId(id));
    // The rows are read by index below, so the test has to stop here if one is absent.
    ASSERT_EQ(due.rowCount(), 3);
    EXPECT_EQ(due.value(1, 0).toDate(), due.value(0, 0).toDate().addDays(30));
    EXPECT_EQ(due.value(2, 1).toInt(), 3);
    // The title number of the first instalment is that instalment's own key.
    EXPECT_EQ(due.value(0, 2).toString(), due.value(0, 3).toString());
}

TEST_F(Posting, theHeaderIsCheckedInOrderAndARefusalWritesNothing)
{
    // Each case takes a valid invoice, and spoil alters it just before the save. The lambdas
    // capture the test object to reach its header fields and database.
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* field;
        const char* message;
    };
    const Case cases[] = {
        {"no_items", [this] { entry->DeleteItem(); }, "ITEMS", "Nota Fiscal sem Item de Entrada!"},
        {"no_company", [this] { field("COP_ID")->clear(); }, "COP_ID", "O Campo Empresa deve ser preenchido!"},
        {"unknown_company", [this] { field("COP_ID")->setAsInteger(77); }, "COP_ID", "O campo Empresa é inválido!"},
        {"no_operation", [this] { field("TPT_ID")->clear(); }, "TPT_ID", "O Campo Tipo de Operação deve ser preenchido!"},
        {"a_sales_operation", [this] { field("TPT_ID")->setAsInteger(kSaleType); }, "TPT_ID",
         "O Campo Tipo de Operação é invalido!"},
        {"no_cost_centre",
         [this] {
             // The operation type carries a cost centre as well, from which the header could be
             // filled again, so both places are emptied.
             exec(QStringLiteral("UPDATE TYPEOPERATION SET OCC_ID = NULL"));
             field("OCC_ID")->clear();
         },
         "OCC_ID", "O Campo Centro de Custo deve ser preenchido!"},
        {"inactive_cost_centre", [this] { field("OCC_ID")->setAsInteger(2); }, "OCC_ID", "O campo Centro de Custo é inválido"},
        {"no_issuer", [this] { field("SUP_ID")->clear(); }, "SUP_ID", "O Campo cliente deve ser preenchido!"},
        {"inactive_supplier", [this] { field("SUP_ID")->setAsInteger(kOldSupplier); }, "SUP_ID", "O campo Cliente é inválido"},
        {"no_payment", [this] { field("PAY_ID")->clear(); }, "PAY_ID", "O Campo Forma de Pagto deve ser preenchida!"},
        {"unknown_payment", [this] { field("PAY_ID")->setAsInteger(55); }, "PAY_ID", "O Campo Forma de Pagto é invalido!"},
        {"due_before_the_issue", [this] { field("DVB_ONEVENCTO")->setAsDate(field("DVB_DATE")->asDate().addDays(-1)); },
         "DVB_ONEVENCTO", "A Data do 1º Vencto não pode ser menor que a data da Venda"},
        {"no_reception_date", [this] { field("DVB_DATEDELIVERY")->clear(); }, "DVB_DATEDELIVERY",
         "O Campo Data da Saída deve ser preenchida!"},
        {"freight_to_pay_without_carrier", [this] { field("DVB_PREPAID")->setAsString("S"); }, "TPR_ID",
         "O Campo Transporte deve ser preenchido!"},
        {"model_55_without_key", [this] { field("DVB_KEYACCESS")->clear(); }, "DVB_KEYACCESS",
         "Para o modelo 55 a chave deve ser preenchido!"},
        {"key_without_number", [this] { field("DVB_NUMBER")->clear(); }, "DVB_NUMBER", "O Campo NF-E deve ser preenchido!"},
        {"no_model", [this] { field("DVB_MODELNFE")->clear(); }, "DVB_MODELNFE", "O Campo Modelo deve ser preenchido!"},
        {"no_series", [this] { field("DVB_SERIE")->clear(); }, "DVB_SERIE", "O Campo Série deve ser preenchido!"},
        {"sintegra_without_number",
         [this] {
             // With model 01 the missing key is no longer an error, so the check goes on to the
             // missing number. The case key_without_number gets the same message with the key
             // present.
             field("DVB_MODELNFE")->setAsString("01");
             field("DVB_KEYACCESS")->clear();
             field("DVB_NUMBER")->clear();
         },
         "DVB_NUMBER", "O Campo NF-E deve ser preenchido!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases change the shop itself, such as the cost centres of the operation types, and
        // would spoil the cases after them if the database were kept.
        TearDown();
        SetUp();
        newInvoice(kPurchase, kPaulista, kThreeTimes);
        ASSERT_TRUE(addItem(kRice, "1", "10").ok());
        c.spoil();
        const Outcome r = post();
        EXPECT_TRUE(r.refused()) << r.text().toStdString();
        EXPECT_EQ(r.field, QString::fromLatin1(c.field));
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        // A refusal leaves the invoice open with what was typed, so the user can correct it and
        // save again.
        EXPECT_TRUE(dm->Editing());
        // The rebuilt shop holds no invoice, so any row here would come from the refused save.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DRIVEBUY")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTPAYABLE")), 0);
    }
}

TEST_F(Posting, anImportFromAbroadNeedsItsDeclaration)
{
    // In kind and way -1 stands for nothing chosen, while 0 is a real choice for both, as the
    // complete case shows. A check for "greater than 0" would refuse valid declarations.
    const struct {
        const char* name;
        const char* protocol;
        const char* place;
        const char* state;
        int kind;
        int way;
        const char* field;
        const char* message;
    } cases[] = {
        {"no_number", "", "SANTOS", "SP", 0, 0, "DVB_PROTDI", "O Campo Nro D.I deve ser preenchido!"},
        {"no_place", "DI-1", "", "SP", 0, 0, "DVB_DIDESEMB", "O Campo Desembarque D.I deve ser preenchido!"},
        {"no_state", "DI-1", "SANTOS", "", 0, 0, "DVB_DIDESEMBUF", "O Campo UF D.I deve ser preenchido!"},
        {"no_intermediation", "DI-1", "SANTOS", "SP", -1, 0, "DVB_DITPTRANSP",
         "O Campo Tipo Intermedio D.I deve ser preenchido!"},
        {"no_transport_way", "DI-1", "SANTOS", "SP", 0, -1, "DVB_DIVIATRANSP", "O Campo Transporte D.I deve ser preenchido!"},
        {"complete", "DI-1", "SANTOS", "SP", 0, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The customer registration gives every customer a CEP; the supplier made from
        // this one takes it over.
        exec(QStringLiteral("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, PEO_ADDRESS, PEO_NUMBER, PEO_DOC, CIT_ID, PEO_STATUS, PEO_TYPE, "
                            "PEO_CEP) VALUES (22, 'EXPORTADORA DEL SUR', 'AV MAYO', '1', '99999999000191', 3, 'A', 1, '00000000')"));
        // With IssuerKind::Own the code 22 is a customer's. The supplier is created from that
        // customer, and the declaration is asked for because of that supplier.
        newInvoice(kPurchase, 22, kCash, IssuerKind::Own);
        ASSERT_TRUE(addItem(kRice, "1", "10").ok());
        field("DVB_PROTDI")->setAsString(QString::fromLatin1(c.protocol));
        field("DVB_DIDESEMB")->setAsString(QString::fromLatin1(c.place));
        field("DVB_DIDESEMBUF")->setAsString(QString::fromLatin1(c.state));
        // For -1 the field is never set and stays as the new invoice left it.
        if (c.kind >= 0)
            field("DVB_DITPTRANSP")->setAsInteger(c.kind);
        // The transport way is not set in the header here; it comes with the save options and is
        // stored in DVB_DIVIATRANSP.
        const Outcome r = post({.transportWay = c.way});
        EXPECT_EQ(r.field, QString::fromLatin1(c.field));
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    }
    // The shop is rebuilt for each case, so what is left here is the invoice of the last one. The
    // complete case must stay at the end of the table. The notes hold the operation's own text
    // first and the declaration after it.
    EXPECT_EQ(stored("DVB_OBS", invoiceId()), QStringLiteral("MERCADORIA PARA REVENDA DECLARAÇÃO DE IMPORTAÇÃO Nº DI-1"));
    EXPECT_EQ(stored("DVB_DIVIATRANSP", invoiceId()), QStringLiteral("0"));
    EXPECT_EQ(stored("DVB_THIRD", invoiceId()), QStringLiteral("P"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRICEPRODUCT WHERE DVB_ID = :ID AND PRP_STATUS = 'I'"), byId(invoiceId())), 1)
        << "an own document's price rows inform no cost";
}

TEST_F(Posting, instalmentsAddUpToTheTotalToTheCent)
{
    // 100 in three is 33.33 each; two of them make 66.66 and the last takes the remaining 33.34.
    // With interest, 100 in two is 50 each plus 10 percent, 55, so those payables add up to 110
    // and not to the invoice total. No parts means a refusal: 0.02 cannot give three instalments
    // of at least a cent, and 0 cannot give one.
    const struct {
        const char* name;
        int payment;
        const char* total;
        QList<const char*> parts;
    } cases[] = {
        {"three_with_the_remainder_on_the_last", kThreeTimes, "100", {"33.33", "33.33", "33.34"}},
        {"three_even", kThreeTimes, "120", {"40", "40", "40"}},
        {"no_instalment_count_is_one", kNoInstalment, "99.99", {"99.99"}},
        {"interest_on_each", 4, "100", {"55", "55"}},
        {"too_small_for_three", kThreeTimes, "0.02", {}},
        {"nothing_to_pay", kCash, "0", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Method 4 has two instalments and 10 percent interest. It goes in again for each case
        // because the shop was just rebuilt.
        exec(QStringLiteral("INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, "
                            "PAY_PERCJROS) VALUES (4, 'JUROS 2X', 'A', 2, 30, 10)"));
        newInvoice(kPurchase, kPaulista, c.payment);
        // One unit, so the item's total is the invoice's total.
        ASSERT_TRUE(addItem(kBeans, "1", c.total).ok());
        const Outcome r = post();
        // The refusal points at PAY_ID, since it is the number of instalments that the total
        // cannot carry, and no invoice may be written without its payables.
        if (c.parts.isEmpty()) {
            EXPECT_TRUE(r.refused());
            EXPECT_EQ(r.field, QStringLiteral("PAY_ID"));
            EXPECT_TRUE(r.message.startsWith(QStringLiteral("O valor total da nota não comporta"))) << r.message.toStdString();
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DRIVEBUY")), 0);
            continue;
        }
        ASSERT_TRUE(r.ok()) << r.text().toStdString();
        QList<Money> expected;
        for (const char* p : c.parts)
            expected << money(p);
        // Comparing whole lists checks the number of instalments and their order along with the
        // values.
        EXPECT_EQ(payables(invoiceId()), expected);
    }
}

TEST_F(Posting, anInstalmentDueTodayIsPaidOnCreationAndIsNeverWrittenOver)
{
    const int id = savedInvoice(kCash);
    // The day comes from the database through Firebird's one-row table RDB$DATABASE, so it is
    // compared with the database's own date.
    const QDate today = value(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();
    EXPECT_EQ(value(QStringLiteral("SELECT ACP_DATEPAYMENT FROM ACCOUNTPAYABLE WHERE DVB_ID = :ID"), byId(id)).toDate(), today);
    EXPECT_EQ(money(value(QStringLiteral("SELECT ACP_VALUEDOWNLOADED FROM ACCOUNTPAYABLE WHERE DVB_ID = :ID"), byId(id))),
              money("120"));
    // The status remains O although the instalment is paid. Whether it is paid can only be told
    // from ACP_DATEPAYMENT.
    EXPECT_EQ(value(QStringLiteral("SELECT ACP_STATUS FROM ACCOUNTPAYABLE WHERE DVB_ID = :ID"), byId(id)).toString(),
              QStringLiteral("O"));
    // Regression: a re-save deleted the paid instalment and wrote it again unpaid.
    const Outcome edit = entry->StartEdit();
    EXPECT_TRUE(edit.refused());
    EXPECT_EQ(edit.message, QStringLiteral("Registro já baixado no Financeiro!"));
    // Edit() on the dataset goes around StartEdit(), so the save has to refuse by its own check.
    // Moving the due date five days ahead would otherwise have the instalment built again as
    // unpaid.
    dm->cdsDriveBuy->Edit();
    field("DVB_ONEVENCTO")->setAsDate(today.addDays(5));
    EXPECT_EQ(post().message, QStringLiteral("Registro já baixado no Financeiro!"));
    // The paid instalment is still there with its date, and still the only one.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTPAYABLE WHERE DVB_ID = :ID AND ACP_DATEPAYMENT IS NOT NULL"),
                    byId(id)),
              1);
}

TEST_F(Posting, postingAgainRebuildsTheCreditsFromTheCurrentItems)
{
    const int id = savedInvoice();
    EXPECT_EQ(directStock(kRice), money("10"));
    EXPECT_EQ(directStock(kBeans), money("4"));
    // Regression: only the first row of each current item's product went, so an item
    // taken off the invoice kept its credit.
    ASSERT_TRUE(entry->StartEdit().ok());
    // DeleteItem() and StartItemEdit() work on the current row, so the item is located before each
    // of them.
    ASSERT_TRUE(dm->cdsItemDriveBuy->Locate(QStringLiteral("PRD_ID"), kRice));
    entry->DeleteItem();
    ASSERT_TRUE(dm->cdsItemDriveBuy->Locate(QStringLiteral("PRD_ID"), kBeans));
    ASSERT_TRUE(entry->StartItemEdit().ok());
    items->Show();
    itemField("IDB_QUANTIDY")->setAsMoney(money("6"));
    itemField("IDB_VALUETOT")->setAsMoney(money("30"));
    // Setting the fields from code does not pass through the dialog, so the step for an entered
    // total is called by hand before PostItem().
    items->TotalEntered();
    ASSERT_TRUE(items->PostItem().ok());
    // Rice comes back as a new item, 1 for 11. Its old credit of 10 must be gone and only 1 may
    // count.
    ASSERT_TRUE(addItem(kRice, "1", "11").ok());
    const Outcome r = post();
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    // The same key: a second save updates the invoice and does not create another.
    EXPECT_EQ(invoiceId(), id);
    EXPECT_EQ(directStock(kRice), money("1"));
    EXPECT_EQ(directStock(kBeans), money("6"));
    EXPECT_EQ(rows("PRODUCTXSTOCK", id), 2) << "earlier rows are replaced, not left void";
    EXPECT_EQ(rows("ACCOUNTPAYABLE", id), 3) << "payables are not duplicated";
    // 30 for the beans and 11 for the rice.
    EXPECT_EQ(money(value(QStringLiteral("SELECT SUM(ACP_VALUE) FROM ACCOUNTPAYABLE WHERE DVB_ID = :ID"), byId(id))),
              money("41"));
    EXPECT_EQ(rows("PRICEPRODUCT", id), 2);

    // An operation that moves no stock leaves no credit behind either.
    ASSERT_TRUE(entry->StartEdit().ok());
    field("TPT_ID")->setAsInteger(kReturn);
    ASSERT_TRUE(entry->HeaderEntered(HeaderKind::TypeOperation).ok());
    // Entering the operation can replace or clear the payment, so the payment is chosen again
    // before the save.
    field("PAY_ID")->setAsInteger(kThreeTimes);
    ASSERT_TRUE(entry->HeaderEntered(HeaderKind::Payment).ok());
    ASSERT_TRUE(post().ok());
    // The credits of 1 and 6 from the save before have to go, although this save writes none of
    // its own.
    EXPECT_EQ(directStock(kRice), Money());
    EXPECT_EQ(directStock(kBeans), Money());
}

TEST_F(Posting, notesTakeTheOperationsNoteOnceAndAreCutToFit)
{
    newInvoice(kPurchase, kPaulista, kThreeTimes);
    // Checking the operation again, on Enter and at the save, adds its note once.
    ASSERT_TRUE(entry->HeaderEntered(HeaderKind::TypeOperation).ok());
    field("PAY_ID")->setAsInteger(kThreeTimes);
    ASSERT_TRUE(entry->HeaderEntered(HeaderKind::Payment).ok());
    EXPECT_EQ(field("DVB_OBS")->asString(), QStringLiteral("MERCADORIA PARA REVENDA"));
    ASSERT_TRUE(addItem(kRice, "1", "10").ok());
    // The declaration number alone is enough to add its text to the notes; the supplier here is
    // not a foreign one.
    field("DVB_PROTDI")->setAsString(QStringLiteral("DI-9"));
    ASSERT_TRUE(post().ok());
    const int id = invoiceId();
    // A second save with nothing changed must find both texts already in the notes and add neither
    // again.
    ASSERT_TRUE(entry->StartEdit().ok());
    ASSERT_TRUE(post().ok());
    EXPECT_EQ(stored("DVB_OBS", id), QStringLiteral("MERCADORIA PARA REVENDA DECLARAÇÃO DE IMPORTAÇÃO Nº DI-9"));

    ASSERT_TRUE(entry->StartEdit().ok());
    // The operation's note has 23 characters; with a blank and 480 x that makes 504, already past
    // 500 before the declaration's text is counted.
    field("DVB_OBS")->setAsString(QString(480, QLatin1Char('x')));
    const Outcome r = post();
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    // The save succeeds all the same: cutting the notes is a notice to the user and not a refusal.
    EXPECT_EQ(r.message, QStringLiteral("As observações passaram de 500 caracteres e foram cortadas."));
    EXPECT_EQ(stored("DVB_OBS", id).size(), kInvoiceNotesLength);
    // The operation's note is put in front, so the cut takes the end of the text and the note
    // survives.
    EXPECT_TRUE(stored("DVB_OBS", id).startsWith(QStringLiteral("MERCADORIA PARA REVENDA xxx")));
}

TEST_F(Posting, aDuplicateOfTheSuppliersDocumentIsRefused)
{
    // The invoice to collide with has the document of supplier kPaulista, number 1234, series 1
    // and the shop's own company.
    savedInvoice();
    // Only the first row repeats all four parts. The next three change one part each and must be
    // accepted. The last has quotes in its series, which must be compared as plain text and so
    // match nothing.
    const struct {
        const char* name;
        int supplier;
        int number;
        const char* series;
        int company;
        bool refused;
    } cases[] = {
        {"same_document_number_series_company", kCustomerSupplier, 1234, "1", kCompany, true},
        {"another_number", kPaulista, 1235, "1", kCompany, false},
        {"another_series", kPaulista, 1234, "2", kCompany, false},
        {"another_company", kPaulista, 1234, "1", kBranch, false},
        {"a_series_that_is_no_series", kPaulista, 1234, "1' OR '1' = '1", kCompany, false},
    };
    // Supplier 21's customer shares supplier 10's document: the document decides.
    exec(QStringLiteral("INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_DOC, CIT_ID, SUP_STATUS, SUP_OPTSIMPLES) "
                        "VALUES (21, 'PAULISTA FILIAL', '11222333000181', 1, 'A', 'N')"));
    // The shop is not rebuilt here and accepted invoices stay stored, so a new row must differ
    // from all the rows before it and not only from the first invoice.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // IssuerKind::Third reads the code as a supplier's, so the first case uses supplier 21 and
        // not the customer.
        newInvoice(kPurchase, c.supplier, kThreeTimes, IssuerKind::Third, c.number);
        field("DVB_SERIE")->setAsString(QString::fromUtf8(c.series));
        field("COP_ID")->setAsInteger(c.company);
        ASSERT_TRUE(addItem(kBeans, "1", "3").ok());
        const Outcome r = post();
        EXPECT_EQ(r.refused(), c.refused) << r.text().toStdString();
        if (c.refused) {
            EXPECT_EQ(r.message, QStringLiteral("NF-E do Fornecedor já existente no Sistema!"));
            EXPECT_EQ(r.field, QStringLiteral("DVB_ID"));
            // A refused save stays in edit and has to be given up before the next newInvoice().
            entry->CancelEdit();
        }
    }
}

TEST_F(Posting, anApplyTheDatabaseRefusesWritesNothingAndCanBeRepeated)
{
    exec(QStringLiteral("CREATE EXCEPTION E_NO_STOCK 'sem estoque'"));
    // Credits up to 50 pass and larger ones raise, so the same invoice fails with 60 and succeeds
    // with 40 while the trigger stays in place.
    exec(QStringLiteral("CREATE TRIGGER T_NO_STOCK FOR PRODUCTXSTOCK BEFORE INSERT AS BEGIN "
                        "IF (NEW.PRS_QTDE > 50) THEN EXCEPTION E_NO_STOCK; END"));
    newInvoice(kPurchase, kPaulista, kThreeTimes);
    ASSERT_TRUE(addItem(kRice, "60", "120").ok());
    const Outcome r = post();
    // An error from the database is failed(), not refused(). The message stays general and the
    // database's own text goes into the reason.
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.message, QStringLiteral("Erro ao grava registro"));
    EXPECT_TRUE(r.reason.contains(QStringLiteral("sem estoque"))) << r.reason.toStdString();
    EXPECT_TRUE(dm->Editing());
    // Only the insert into PRODUCTXSTOCK raises, yet the other four tables must be empty too: the
    // save is one transaction, undone as a whole.
    for (const char* table : {"DRIVEBUY", "ITEMDRIVEBUY", "PRICEPRODUCT", "ACCOUNTPAYABLE", "PRODUCTXSTOCK"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))), 0) << table;

    // The item is still in the dataset after the failure, so the correction is made on the same
    // invoice without typing it again.
    ASSERT_TRUE(dm->cdsItemDriveBuy->Locate(QStringLiteral("PRD_ID"), kRice));
    ASSERT_TRUE(entry->StartItemEdit().ok());
    itemField("IDB_QUANTIDY")->setAsMoney(money("40"));
    ASSERT_TRUE(items->PostItem().ok());
    const Outcome again = post();
    ASSERT_TRUE(again.ok()) << again.text().toStdString();
    // Three and not six: the payables worked out for the failed attempt must not be written along
    // with the new ones.
    EXPECT_EQ(rows("ACCOUNTPAYABLE", invoiceId()), 3);
    EXPECT_EQ(directStock(kRice), money("40"));
}

TEST_F(Posting, aFailedKeyDrawStopsTheSave)
{
    // Drawing once makes sure the sequence has its row in SEQUENCES; an update that finds no row
    // would lock nothing.
    ASSERT_GT(NextSequence(db, QStringLiteral("ACP_ID")), 0);
    DbConnection other(ScratchDbParams(path));
    DbTransaction holder = other.begin();
    // The value does not change, but in Firebird an uncommitted update keeps the row locked
    // against other transactions.
    holder.execute(QStringLiteral("UPDATE SEQUENCES SET SEQ_VALUE = SEQ_VALUE WHERE SEQ_NAME = 'ACP_ID'"));
    // The lock is released only after post(), so a draw that waited for it without limit would
    // never come back. The short timeout turns the wait into an error.
    db.setLockTimeout(1);
    newInvoice(kPurchase, kPaulista, kThreeTimes);
    ASSERT_TRUE(addItem(kRice, "1", "10").ok());
    const Outcome r = post();
    // The lock has to last through the whole of post(), so it is given up only here.
    holder.rollback();
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("Erro ao gerar a chave "))) << r.message.toStdString();
    // The invoice keeps its temporary key, so it still counts as new and can be saved once the
    // sequence is free.
    EXPECT_EQ(field("DVB_ID")->asInteger(), TDmDriveBuy::kNewKey);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DRIVEBUY")), 0);
}

TEST_F(Posting, theImportedFileMovesToTheImportedFolder)
{
    const QString data = TestEnv::newDir(QStringLiteral("data"));
    // The file lies outside the data folder, so the move goes from one folder tree to another.
    const QString file = TestEnv::newDir(QStringLiteral("download")) + QStringLiteral("/35240111222333000181550010000012341123456780-nfe.xml");
    {
        // The inner block closes the file before the save. Windows does not move a file that is
        // still open, and the written bytes may still be in the buffer.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<nfeProc/>");
    }
    newInvoice(kPurchase, kPaulista);
    ASSERT_TRUE(addItem(kRice, "1", "10").ok());
    const Outcome r = post({.importedXml = file, .dataFolder = data});
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    // The test does not create this folder; the save has to do so before it moves the file.
    const QString folder = data + QStringLiteral("/XML/IMPORTADO");
    EXPECT_EQ(r.message, QStringLiteral("XML Movido para diretório [ ") + QDir::toNativeSeparators(folder) + QStringLiteral(" ]"));
    // Gone from the old place and present under the same name in the new one: the file is moved,
    // not copied.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/35240111222333000181550010000012341123456780-nfe.xml")));
}

} // namespace
