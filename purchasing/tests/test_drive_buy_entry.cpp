// What the purchase invoice window asks of its rules: loading, editing and deleting,
// the header's codes, a customer as the issuer, the referenced documents, and what
// the data module shows.

#include "purchasing/tests/PurchaseFixture.h"

#include "platform/testsupport/QtTestPrinters.h"
#include "purchasing/DriveBuyHeader.h"

using namespace purchasetest;

namespace {

// Runs the entry rules of a purchase invoice against a seeded database. The entry object decides
// and answers with an Outcome, dm holds the datasets it works on, and items is the item dialog;
// all three share the current invoice. Many tests save an invoice with Entry::saved(), alter its
// rows by SQL and then load it again, because the datasets keep what they read until the next
// load. The header tests instead set a field and call HeaderEntered() for it, as the window does
// once a code is typed.
QVariantMap byId(int id)
{
    return {{QStringLiteral("ID"), id}};
}

class Entry : public PurchaseFixture
{
protected:
    // Posts rice, 10 for 100, and beans, 2 for 10, a total of 110, and returns the new key. The
    // checks are EXPECT because ASSERT returns without a value and does not compile in a function
    // returning int; after a failed post the test therefore goes on with whatever id is there.
    int saved(int type = kPurchase, int payment = kThreeTimes)
    {
        newInvoice(type, kPaulista, payment);
        EXPECT_TRUE(addItem(kRice, "10", "100").ok());
        EXPECT_TRUE(addItem(kBeans, "2", "10").ok());
        const Outcome r = post();
        EXPECT_TRUE(r.ok()) << r.text().toStdString();
        return invoiceId();
    }
};

TEST_F(Entry, anInvoiceLoadsByItsCodeForTheRememberedCompanyOnly)
{
    const int id = saved();
    // The invoice was saved for the shop's own company, so with the branch remembered the same
    // code finds nothing.
    entry->SearchCompanyId = kBranch;
    EXPECT_EQ(entry->Load(QString::number(id)).kind, Outcome::NotFound) << "another company's invoice";
    entry->SearchCompanyId = 0;
    EXPECT_TRUE(entry->Load(QString::number(id)).ok()) << "the shop's COMPANY";
    EXPECT_EQ(dm->cdsItemDriveBuy->RecordCount(), 2);
    // A code that is no number is refused with a message, while an empty one gives Nothing, since
    // leaving the field blank is no error.
    EXPECT_EQ(entry->Load(QStringLiteral("12a")).message, QStringLiteral("O campo Código é inválido"));
    EXPECT_EQ(entry->Load(QString()).kind, Outcome::Nothing);
    exec(QStringLiteral("UPDATE DRIVEBUY SET DVB_STATUS = 'I' WHERE DVB_ID = :ID"), byId(id));
    EXPECT_EQ(entry->Load(QString::number(id)).kind, Outcome::NotFound) << "a deleted invoice is never loaded";
}

TEST_F(Entry, editingIsRefusedOnceSettledCancelledOrDenied)
{
    // Status P depends on the operation: kPurchase generates payables and is refused, kBonus
    // generates none and may be edited. C and N refuse even without payables. An empty refusal
    // means that editing must start.
    const struct {
        const char* name;
        int type;
        const char* status;
        const char* refusal;
    } cases[] = {
        {"open", kPurchase, "O", ""},
        {"settled_with_payables", kPurchase, "P", "Nota fiscal já Baixada!"},
        {"processed_without_payables", kBonus, "P", ""},
        // Regression: a cancelled or denied document whose operation generates no
        // payables could be edited and posted again, crediting its stock once more.
        {"cancelled_without_payables", kBonus, "C", "NF-E Cancelada! "},
        {"denied_without_payables", kBonus, "N", "NF-E Denegada! "},
        {"waiting", kPurchase, "W", "Nota fiscal já Baixada!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A rebuilt shop gives each case an empty invoice table. Without it saved() would post the
        // same supplier document again, which the save refuses as a duplicate. The framework's own
        // SetUp and TearDown still pair up around these calls.
        TearDown();
        SetUp();
        const int id = saved(c.type);
        // A new invoice is stored with status O, so the other states are written by SQL and reach
        // dm through the Load below.
        exec(QStringLiteral("UPDATE DRIVEBUY SET DVB_STATUS = :S WHERE DVB_ID = :ID"),
             {{"S", QString::fromLatin1(c.status)}, {"ID", id}});
        ASSERT_TRUE(entry->Load(QString::number(id)).ok());
        const Outcome r = entry->StartEdit();
        EXPECT_EQ(r.message, QString::fromUtf8(c.refusal));
        // The dataset has to stay out of edit as well; a message alone would leave the fields open
        // to changes.
        EXPECT_EQ(dm->Editing(), !*c.refusal);
    }
}

TEST_F(Entry, anOutsideInvoiceIsDeletedWithEveryRowItWrote)
{
    const int id = saved();
    ASSERT_TRUE(entry->Load(QString::number(id)).ok());
    // The argument is the user's answer: false returns the question, true carries the deletion
    // out.
    const Outcome asked = entry->Delete(false);
    EXPECT_TRUE(asked.asks());
    EXPECT_EQ(asked.message, QStringLiteral("Deseja Excluir ?"));
    ASSERT_TRUE(entry->Delete(true).ok());
    EXPECT_FALSE(dm->cdsDriveBuy->Active());
    EXPECT_EQ(value(QStringLiteral("SELECT DVB_STATUS FROM DRIVEBUY WHERE DVB_ID = :ID"), byId(id)).toString(), QStringLiteral("I"));
    for (const char* sql : {"SELECT COUNT(*) FROM ACCOUNTPAYABLE WHERE DVB_ID = :ID AND ACP_STATUS <> 'I'",
                            "SELECT COUNT(*) FROM PRICEPRODUCT WHERE DVB_ID = :ID AND PRP_STATUS <> 'I'",
                            "SELECT COUNT(*) FROM PRODUCTXSTOCK WHERE DVB_ID = :ID AND PRS_STATUS <> 'I'"})
        EXPECT_EQ(count(QString::fromLatin1(sql), byId(id)), 0) << sql;
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK WHERE DVB_ID = :ID"), byId(id)), 2) << "kept, void";
    // The credit of 10 is void now, and void rows do not count as stock.
    EXPECT_EQ(directStock(kRice), Money());
    EXPECT_EQ(entry->Load(QString::number(id)).kind, Outcome::NotFound);
}

TEST_F(Entry, deletingLooksAtEveryPayable)
{
    const int id = saved();
    // Regression: only the current payable row was asked whether it was paid.
    exec(QStringLiteral("UPDATE ACCOUNTPAYABLE SET ACP_DATEPAYMENT = CURRENT_DATE WHERE DVB_ID = :ID AND ACP_NUMBERPARC = 3"),
         byId(id));
    ASSERT_TRUE(entry->Load(QString::number(id)).ok());
    // Instalment 3 is the paid one and the cursor goes to the first row, so the refusal cannot
    // depend on where the cursor stands.
    dm->cdsAccountPayable->First();
    EXPECT_EQ(entry->Delete(true).message, QStringLiteral("Registro já baixado no Financeiro!"));
    EXPECT_EQ(entry->StartEdit().message, QStringLiteral("Registro já baixado no Financeiro!"));
    exec(QStringLiteral("UPDATE ACCOUNTPAYABLE SET ACP_DATEPAYMENT = NULL WHERE DVB_ID = :ID"), byId(id));
    // No instalment has a payment date any more; the status P of the invoice must be enough to
    // refuse.
    exec(QStringLiteral("UPDATE DRIVEBUY SET DVB_STATUS = 'P' WHERE DVB_ID = :ID"), byId(id));
    ASSERT_TRUE(entry->Load(QString::number(id)).ok());
    EXPECT_EQ(entry->Delete(true).message, QStringLiteral("Registro já baixado no Financeiro!")) << "settled though none is paid";
    // The rice credit of 10 still counts, so none of the refused deletions voided the stock.
    EXPECT_EQ(directStock(kRice), money("10"));
}

TEST_F(Entry, headerCodesAreLookedUpWithTheirMessages)
{
    // The texts are those given when a field is entered. The save has its own wording for some of
    // the same fields, for example "O campo Cliente é inválido" where this one says Fornecedor, so
    // changing one does not change the other.
    const struct {
        HeaderKind kind;
        const char* field;
        QVariant code;
        const char* message;
    } cases[] = {
        {HeaderKind::Company, "COP_ID", 9, "O campo Empresa é inválido"},
        {HeaderKind::TypeOperation, "TPT_ID", kSaleType, "O campo Tipo de Operação é inválido"},
        {HeaderKind::TypeOperation, "TPT_ID", 4, "O campo Tipo de Operação é inválido"},
        {HeaderKind::Issuer, "SUP_ID", kOldSupplier, "O campo Fornecedor é inválido"},
        {HeaderKind::Payment, "PAY_ID", 66, "O campo forma de pagamento é inválido"},
        {HeaderKind::CostCenter, "OCC_ID", 2, "O campo Centro de Custo é inválido"},
        {HeaderKind::Transport, "TPR_ID", 5, "O Transporte é inválido"},
        {HeaderKind::Vehicle, "VHC_ID", 5, "O Veículo de Transporte é inválido"},
    };
    // One invoice serves all rows, so a bad code from an earlier row must not disturb the lookup
    // of a later one.
    newInvoice();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        field(c.field)->setValue(c.code);
        const Outcome r = entry->HeaderEntered(c.kind);
        EXPECT_TRUE(r.refused());
        EXPECT_EQ(r.field, QString::fromLatin1(c.field));
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    }
    // An accepted issuer also brings the supplier's registration, state and tax option into the
    // header.
    field("SUP_ID")->setAsInteger(kSimplesSp);
    ASSERT_TRUE(entry->HeaderEntered(HeaderKind::Issuer).ok());
    EXPECT_EQ(field("SUP_INSESTADUAL")->asString(), QStringLiteral("PR123456")) << "the rural registration first";
    EXPECT_EQ(field("CIT_UF")->asString(), QStringLiteral("SP"));
    EXPECT_EQ(field("SUP_OPTSIMPLES")->asString(), QStringLiteral("S"));
}

TEST_F(Entry, theOperationTypeDecidesThePaymentAndTheFirstDueDate)
{
    newInvoice(kPurchase, kPaulista, kThreeTimes);
    // Expected dates are counted from the invoice's own issue date and not from the clock, so a
    // run across midnight changes nothing.
    const QDate issued = field("DVB_DATE")->asDate();
    EXPECT_EQ(field("DVB_ONEVENCTO")->asDate(), issued.addDays(30)) << "FIRSTPAY set";
    field("TPT_ID")->setAsInteger(kBonus);
    ASSERT_TRUE(entry->HeaderEntered(HeaderKind::TypeOperation).ok());
    EXPECT_EQ(field("PAY_ID")->asInteger(), kCash) << "the shop's PAYMENT for an operation without payables";
    EXPECT_EQ(field("PAY_DESCRIPTION")->asString(), QStringLiteral("A VISTA"));
    field("TPT_ID")->setAsInteger(kPurchase);
    ASSERT_TRUE(entry->HeaderEntered(HeaderKind::TypeOperation).ok());
    // The payment put in for the bonus does not survive the way back: an operation with payables
    // needs one chosen by the user.
    EXPECT_TRUE(field("PAY_ID")->isNull());

    // The interval of 30 days is added for a single instalment, and for several only when FIRSTPAY
    // is set: three with "1" fall due first at issue + 30, three without it on the issue date. A
    // count of 0 or -1 also gives the issue date.
    const struct {
        const char* name;
        int instalments;
        const char* firstPay;
        int days;
    } cases[] = {{"none_is_due_today", 0, "1", 0}, {"one_after_the_interval", 1, "1", 30},
                 {"several_with_firstpay", 3, "1", 30}, {"several_without_firstpay", 3, "", 0},
                 {"a_negative_count_on_the_issue", -1, "1", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This is the row that kThreeTimes selects below, so each case changes the payment method
        // itself and keeps the same code.
        exec(QStringLiteral("UPDATE PAYMENT SET PAY_QTDEPARCEL = :N, PAY_INTBILLET = 30 WHERE PAY_ID = 2"), {{"N", c.instalments}});
        setParameter(QStringLiteral("FIRSTPAY"), QString::fromLatin1(c.firstPay));
        // An empty date makes the payment check work it out; a date left by the previous case
        // could pass for the right one.
        field("DVB_ONEVENCTO")->clear();
        field("PAY_ID")->setAsInteger(kThreeTimes);
        ASSERT_TRUE(entry->HeaderEntered(HeaderKind::Payment).ok());
        EXPECT_EQ(field("DVB_ONEVENCTO")->asDate(), issued.addDays(c.days));
    }
    // One day earlier is the closest date that must be refused. The save applies the same rule
    // again.
    field("DVB_ONEVENCTO")->setAsDate(issued.addDays(-1));
    EXPECT_EQ(entry->DueDateLeft().message, QStringLiteral("A Data do 1º Vencto não pode ser menor que a data da Venda"));
}

TEST_F(Entry, aCustomerIssuesTheShopsOwnDocumentAsASupplier)
{
    // This customer has the same document number as supplier kPaulista, so the existing supplier
    // is used and none is created.
    newInvoice(kPurchase, kCustomerSupplier, kCash, IssuerKind::Own);
    EXPECT_EQ(field("SUP_ID")->asInteger(), kPaulista) << "the supplier of the same document";
    EXPECT_EQ(field("DVB_THIRD")->asString(), QStringLiteral("P"));
    EXPECT_EQ(field("DVB_MODELNFE")->asString(), QStringLiteral("55"));
    EXPECT_EQ(field("DVB_SERIE")->asString(), QStringLiteral("1"));

    // Taken before the customer is chosen, so that exactly one new supplier can be shown.
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM SUPPLIER"));
    ASSERT_TRUE(entry->CustomerChosen(kCustomer).ok());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SUPPLIER")), before + 1);
    const int created = field("SUP_ID")->asInteger();
    EXPECT_EQ(value(QStringLiteral("SELECT SUP_NAME FROM SUPPLIER WHERE SUP_ID = :ID"), byId(created)).toString(),
              QStringLiteral("JOAO DEVOLVE"));
    EXPECT_EQ(value(QStringLiteral("SELECT SUP_EMAIL FROM SUPPLIER WHERE SUP_ID = :ID"), byId(created)).toString(),
              QStringLiteral("joao@example.com"));
    EXPECT_EQ(field("SUP_DOC")->asString(), QStringLiteral("52998224725"));
    // An unknown customer and one the registration refuses give the same message; only the reason
    // tells them apart.
    EXPECT_EQ(entry->CustomerChosen(999).message, QStringLiteral("O campo Fornecedor é inválido"));

    // A customer the supplier registration refuses is no supplier, and the refusal
    // says why.
    exec(QStringLiteral("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, PEO_ADDRESS, PEO_NUMBER, PEO_DOC, CIT_ID, PEO_STATUS, PEO_TYPE) "
                        "VALUES (23, 'SEM CEP LTDA', 'RUA C', '3', '11444777000161', 1, 'A', 1)"));
    // Customer 23 was inserted without a CEP, which the supplier registration demands, so no
    // supplier row is written.
    const Outcome refused = entry->CustomerChosen(23);
    EXPECT_EQ(refused.message, QStringLiteral("O campo Fornecedor é inválido"));
    EXPECT_EQ(refused.reason, QStringLiteral("O cliente não pôde ser cadastrado como fornecedor: O Campo Cep deve ser preenchido!"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SUPPLIER")), before + 1);
}

TEST_F(Entry, aReferencedDocumentIsCheckedBeforeItJoinsTheInvoice)
{
    const QString key = ValidNfeKey(77);
    QString wrongDigit = key;
    // The 44th character is the check digit. Adding 1 modulo 10 turns 9 into 0 and any other digit
    // into the next, so the key keeps its length and its digits and only the check can fail.
    wrongDigit[43] = QChar(u'0' + (key.at(43).digitValue() + 1) % 10);
    // Model 0 is a coupon, 1 an NF-e, 2 an e-SAT. The number or key is asked for first and the
    // coupon's printer after it. Only the NF-e key is held to 44 digits and a valid check digit,
    // which is why "CFe-1" passes for the e-SAT. The coupon's number is kept in IVR_KEY too.
    const struct {
        const char* name;
        int model;
        QString key;
        QVariant ecf;
        const char* field;
        const char* message;
    } cases[] = {
        {"coupon_without_number", 0, QString(), 1, "IVR_KEY", "Informe o Nro do Cupom Fiscal!"},
        {"nfe_without_key", 1, QString(), QVariant(), "IVR_KEY", "Informe a Chave da NF-e!"},
        {"sat_without_key", 2, QString(), QVariant(), "IVR_KEY", "Informe a Chave do e-SAT!"},
        {"coupon_without_its_printer", 0, QStringLiteral("123"), QVariant(), "IVR_ECF", "Informe o Nro do ECF!"},
        {"nfe_of_43", 1, key.left(43), QVariant(), "IVR_KEY", "A Chave da NF-e deve ter 44 caracteres!"},
        {"nfe_of_45", 1, key + QLatin1Char('1'), QVariant(), "IVR_KEY", "A Chave da NF-e deve ter 44 caracteres!"},
        {"nfe_with_letters", 1, key.left(40) + QStringLiteral("ABCD"), QVariant(), "IVR_KEY",
         "A Chave da NF-e deve ter 44 caracteres!"},
        {"nfe_with_a_wrong_check_digit", 1, wrongDigit, QVariant(), "IVR_KEY",
         "A Chave da NF-e é inválida: o dígito verificador não confere!"},
        {"nfe", 1, key, QVariant(), "", ""},
        {"coupon", 0, QStringLiteral("445"), 2, "", ""},
        {"sat_of_any_length", 2, QStringLiteral("CFe-1"), QVariant(), "", ""},
    };
    newInvoice();
    ASSERT_TRUE(addItem(kRice, "1", "10").ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        entry->StartReturnInsert();
        entry->ReturnModelChosen(c.model);
        dm->cdsInvoiceReturn->FieldByName(QStringLiteral("IVR_KEY"))->setAsString(c.key);
        dm->cdsInvoiceReturn->FieldByName(QStringLiteral("IVR_ECF"))->setValue(c.ecf);
        const Outcome r = entry->SaveReturn();
        EXPECT_EQ(r.field, QString::fromLatin1(c.field));
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        // A refused row is still being inserted; it has to be dropped before the next
        // StartReturnInsert(), or it would stay in the list.
        if (!r.ok())
            entry->CancelReturn();
    }
    // Eleven cases were tried and three accepted: the NF-e, the coupon and the e-SAT.
    EXPECT_EQ(dm->cdsInvoiceReturn->RecordCount(), 3) << "a cancelled dialog leaves no row";
    // RemoveReturn() takes the current row, so the coupon is located first.
    ASSERT_TRUE(dm->cdsInvoiceReturn->Locate(QStringLiteral("IVR_MODEL"), 0));
    EXPECT_EQ(dm->cdsInvoiceReturn->FieldByName(QStringLiteral("MODEL"))->asString(), QStringLiteral("ECF"));
    entry->RemoveReturn();
    ASSERT_TRUE(post().ok());
    const int id = invoiceId();
    // The removed coupon is still written to the table, so three rows are stored while the
    // reloaded list shows two.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM INVOICERETURN WHERE DVB_ID = :ID"), byId(id)), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM INVOICERETURN WHERE DVB_ID = :ID AND IVR_ID = 99999"), byId(id)), 0);
    EXPECT_EQ(dm->cdsInvoiceReturn->RecordCount(), 2) << "the removed one is listed no more";
}

TEST_F(Entry, theModuleShowsDocumentsAndTotalsAndKeepsTheProxyCredentialsOut)
{
    const int id = saved();
    reload(id);
    // Regression: the company's proxy user and password came with every invoice.
    EXPECT_EQ(dm->cdsDriveBuy->FindField(QStringLiteral("COP_USER")), nullptr);
    EXPECT_EQ(dm->cdsDriveBuy->FindField(QStringLiteral("COP_PASSWORD")), nullptr);
    // Only the shown text is punctuated. The stored value keeps plain digits, and the search
    // further down has to use 11222333000181.
    EXPECT_EQ(field("SUP_DOC")->displayText(), QStringLiteral("11.222.333/0001-81"));
    EXPECT_EQ(field("SUP_CEP")->displayText(), QStringLiteral("01310-100"));
    EXPECT_EQ(field("SUP_TELEPHONE1")->displayText(), QStringLiteral("(11)3232-3232"));
    // Eleven digits get the CPF punctuation. Twelve and thirteen fit neither a CPF nor a CNPJ of
    // fourteen, and show nothing rather than a wrongly split number.
    const struct {
        const char* doc;
        const char* shown;
    } docs[] = {{"52998224725", "529.982.247-25"}, {"529982247250", ""}, {"5299822472500", ""}};
    // Setting a field needs the edit state; the Cancel after the loop throws the trial documents
    // away.
    dm->cdsDriveBuy->Edit();
    for (const auto& d : docs) {
        field("SUP_DOC")->setAsString(QString::fromLatin1(d.doc));
        EXPECT_EQ(field("SUP_DOC")->displayText(), QString::fromLatin1(d.shown)) << d.doc;
    }
    dm->cdsDriveBuy->Cancel();
    EXPECT_EQ(itemField("PRD_TYPEDISCOUNT")->displayText(), QStringLiteral("%"));
    // 100 for the rice and 10 for the beans.
    EXPECT_EQ(dm->cdsItemDriveBuy->FieldByName(QStringLiteral("TOTITEMGERAL"))->displayText(), QStringLiteral("110,00"));
    EXPECT_EQ(entry->StatusPanel(), QStringLiteral("Situação: Aberto"));
    EXPECT_EQ(entry->EnvironmentPanel(), QStringLiteral(" WebServer: HOMOLOGAÇÃO"));
    EXPECT_TRUE(entry->EntryDatePanel().startsWith(QStringLiteral(" Data Entrada: ")));

    // A supplier's free item or one without a replacement price shows no margin.
    dm->cdsItemDriveBuy->First();
    EXPECT_FALSE(itemField("MARGEM")->isNull());
    dm->cdsItemDriveBuy->Edit();
    // The margin fields follow inside the edit, before any Post: a replacement price of 0 empties
    // MARKUP, a unit value of 0 empties MARGEM.
    itemField("IDB_PRICEREP")->setAsMoney(Money());
    EXPECT_TRUE(itemField("MARKUP")->isNull());
    itemField("IDB_VALUEUNIT")->setAsMoney(Money());
    EXPECT_TRUE(itemField("MARGEM")->isNull());
    dm->cdsItemDriveBuy->Cancel();

    EXPECT_EQ(itemField("PRD_DESCRIPTION")->displayText(), QStringLiteral("ARROZ TIPO 1 5KG"));
    // The parameter changes the text at once, without loading the invoice again.
    setParameter(QStringLiteral("SHOWREFENCE"), QStringLiteral("1"));
    EXPECT_EQ(itemField("PRD_DESCRIPTION")->displayText(), QStringLiteral("ARROZ TIPO 1 5KG - ARZ-01"));

    dm->OpenConsultBuy(QStringLiteral("SUP.SUP_DOC = :DOC"), {{QStringLiteral("DOC"), QStringLiteral("11222333000181")}});
    EXPECT_EQ(dm->cdsConsultBuy->RecordCount(), 1);
    EXPECT_EQ(dm->cdsConsultBuy->FieldByName(QStringLiteral("Codigo"))->asInteger(), id);
    // The text is bound as a parameter and compared as a plain value, so no supplier matches.
    // Pasted into the SQL, its OR would be true for every row.
    dm->OpenConsultBuy(QStringLiteral("SUP.SUP_DOC = :DOC"), {{QStringLiteral("DOC"), QStringLiteral("x' OR '1' = '1")}});
    EXPECT_TRUE(dm->cdsConsultBuy->IsEmpty());
}

TEST_F(Entry, openingAnInvoiceFillsTheReferenceDescriptionOfItsProductsOnly)
{
    const int id = saved();
    // Clearing all and then filling the beans gives three situations: rice on the invoice without
    // a text, beans on it with their own, and kService not on it at all.
    exec(QStringLiteral("UPDATE PRODUCT SET PRD_DESCREFERENCE = NULL"));
    exec(QStringLiteral("UPDATE PRODUCT SET PRD_DESCREFERENCE = 'MANTIDO' WHERE PRD_ID = :P"), {{"P", kBeans}});
    reload(id);
    const auto described = [this](int product) {
        return value(QStringLiteral("SELECT PRD_DESCREFERENCE FROM PRODUCT WHERE PRD_ID = :P"), {{"P", product}});
    };
    EXPECT_EQ(described(kRice).toString(), QStringLiteral("ARROZ TIPO 1 5KG - ARZ-01"));
    EXPECT_EQ(described(kBeans).toString(), QStringLiteral("MANTIDO"));
    // Regression: every product of the catalogue was updated at every load.
    EXPECT_TRUE(described(kService).isNull());
}

TEST_F(Entry, anUnchangedInvoiceAppliesNothing)
{
    const int id = saved();
    // The trigger raises on any update of DRIVEBUY, so an update that was not needed shows up as
    // an apply error.
    exec(QStringLiteral("CREATE EXCEPTION E_NO_UPDATE 'nada a gravar'"));
    exec(QStringLiteral("CREATE TRIGGER T_NO_UPDATE FOR DRIVEBUY BEFORE UPDATE AS BEGIN EXCEPTION E_NO_UPDATE; END"));
    reload(id);
    dm->cdsDriveBuy->Edit();
    // Writing the same text back passes through Edit and Post but changes no value, so no UPDATE
    // may be sent.
    field("DVB_OBS")->setAsString(field("DVB_OBS")->asString());
    dm->cdsDriveBuy->Post();
    EXPECT_EQ(dm->cdsDriveBuy->ApplyUpdates(0), 0);
    dm->cdsDriveBuy->Edit();
    // A real change does run into the trigger, which proves that it is active and that the 0 above
    // means no update was sent. ApplyUpdates() returns the number of errors.
    field("DVB_OBS")->setAsString(QStringLiteral("OUTRA"));
    dm->cdsDriveBuy->Post();
    EXPECT_EQ(dm->cdsDriveBuy->ApplyUpdates(0), 1);
    EXPECT_TRUE(dm->LastApplyError().contains(QStringLiteral("nada a gravar")));
}

TEST_F(Entry, importedItemsAreWorkedOutAgainForANewOperation)
{
    newInvoice(kPurchase, kPaulista, kThreeTimes);
    ASSERT_TRUE(addItem(kRice, "2", "20").ok());
    ASSERT_TRUE(addItem(kBeans, "1", "8").ok());
    // The flag is the user's answer; with false nothing is worked out.
    EXPECT_EQ(entry->RecalcImportedItems(*items, false).kind, Outcome::Nothing);
    ASSERT_TRUE(entry->RecalcImportedItems(*items, true).ok());
    EXPECT_EQ(dm->cdsItemDriveBuy->State(), DataSetState::Browse);
    ASSERT_TRUE(dm->cdsPriceProduct->Locate(QStringLiteral("PRD_ID"), kRice));
    // The cost is the total by the quantity: 20 / 2 = 10.
    EXPECT_EQ(priceField("PRP_PRICECUST")->asMoney(), money("10"));
    EXPECT_EQ(priceField("PRP_VALIDATE")->asDate(), field("DVB_DATE")->asDate().addDays(90));
    EXPECT_EQ(priceField("PRP_UFORIGEM")->asString(), QStringLiteral("SP"));

    // With a supplier reference inactive the recalculation stops at that item. The dataset must be
    // back in Browse even then, or the next step would find an item half edited.
    exec(QStringLiteral("UPDATE PRODUCTXSUPPLIER SET PDS_STATUS = 'I' WHERE PDS_ID = 2"));
    const Outcome r = entry->RecalcImportedItems(*items, true);
    EXPECT_EQ(r.message, QStringLiteral("Referência do Fornecedor inválida!"));
    EXPECT_EQ(dm->cdsItemDriveBuy->State(), DataSetState::Browse);
}

} // namespace
