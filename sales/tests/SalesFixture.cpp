/*
 * Gives each sales test its own copy of a seeded shop database and an order module working on it.
 * The template is built on first use and its path kept for the rest of the process; SetUp copies a
 * template file, opens the copy and creates the module. The helpers share that module and build on
 * each other: newOrder appends and fills the header, addItem enters items and carries their sums
 * into it, post saves the result, and reload opens a stored order again. TearDown checks that no
 * message box was left unexpected and releases everything, the module before its database.
 */
#include "sales/tests/SalesFixture.h"

#include "core/base/testsupport/ShopDatabase.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"
#include "sales/OrderKeyFields.h"

#include <QFile>

#include <iostream>

namespace salestest {

namespace {

// Runs from top to bottom, so a row comes after the rows it names. The company and its note
// template name each other, which is why the company goes in with a null TNF_ID and is updated
// afterwards. Differences between the rows serve as test cases: only products 1 and 2 control
// stock, and they have 10 and 100 of it; product 3 is a service; product 5 uses tax figure 2,
// which has no ITEMFIGUREAUDITING row; operation type 6 has no ITEMTYPEOPERATION row. Changing an
// id or an amount can therefore change what a test proves.
const char* const kSeed[] = {
    "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE) VALUES (1, 'CURITIBA', 'PR', 4106902)",
    "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE) VALUES (2, 'SAO PAULO', 'SP', 3550308)",
    "INSERT INTO COMPANY (COP_ID, COP_NAME, COP_FANTASY, COP_STATUS, CIT_ID, COP_DOC, COP_TYPE, COP_ADDRESS, COP_NUMBER, "
    "COP_NEIGHBOR, COP_CEP, COP_TELEPHONE1, COP_INSESTADUAL, TNF_ID) VALUES (1, 'LOJA MODELO LTDA', 'LOJA MODELO', 'A', 1, "
    "'11222333000181', 1, 'RUA XV DE NOVEMBRO', '100', 'CENTRO', '80020310', '4133334444', '1234567890', NULL)",
    "INSERT INTO TEMPLATENF (TNF_ID, TNF_TEMPLATE, TNF_DESCRIPTION, TNF_SERIE, TNF_SEQNFE, COP_ID) VALUES (1, '55', 'NFE', 1, 0, 1)",
    "UPDATE COMPANY SET TNF_ID = 1 WHERE COP_ID = 1",
    "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (1, 'MERCEARIA')",
    "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (1, 'GRAOS', 1)",
    "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_FANTASY, SUP_DOC, CIT_ID, SUP_STATUS) VALUES (1, 'DISTRIBUIDORA SUL', 'SUL', '99888777000166', 1, 'A')",
    "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_FANTASY, SUP_DOC, CIT_ID, SUP_STATUS) VALUES (999999, 'AJUSTE DE ESTOQUE', 'AJUSTE', '0', 1, 'A')",
    "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) VALUES (1, 'MARIA SILVA', 'MARIA', 'A', 1)",
    "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) VALUES (2, 'JOSE SOUZA', 'JOSE', 'A', 0)",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_ECF, PAY_OUTPUT) "
    "VALUES (1, 'DINHEIRO', 'A', 1, 0, 1, 'S')",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_ECF, PAY_OUTPUT, PAY_GERBILLET) "
    "VALUES (2, 'BOLETO', 'A', 2, 30, 2, 'S', 'N')",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_ECF, PAY_OUTPUT, "
    "PAY_CREDITDEBIT, PAY_TAXCREDITDEBIT) VALUES (3, 'CARTAO', 'A', 1, 30, 3, 'S', 'S', 3)",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_ECF, PAY_OUTPUT, "
    "PAY_PERCJROS, PAY_CHECKLIMIT) VALUES (4, 'CREDIARIO', 'A', 3, 30, 4, 'S', 2, 'S')",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_OUTPUT) "
    "VALUES (5, 'CHEQUE', 'A', 1, 0, 'S')",
    "INSERT INTO SALESMAN (SLM_ID, SLM_NAME, SLM_ADDRESS, CIT_ID, SLM_STATUS) VALUES (1, 'JOAO VENDEDOR', 'RUA A', 1, 'A')",
    "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, PEO_FANTASY, PEO_ADDRESS, PEO_NUMBER, PEO_NEIGHBOR, PEO_DOC, CIT_ID, PEO_STATUS, "
    "PEO_TYPE, PEO_LIMITCREDIT, PEO_EMAIL, PEO_TELEPHONE1, PEO_CEP) VALUES (1, 'ANA PEREIRA', 'ANA', 'RUA DAS FLORES', '10', 'CENTRO', "
    "'12345678909', 1, 'A', 0, 500, 'ana@example.com', '4199998888', '80010000')",
    "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, PEO_ADDRESS, PEO_NUMBER, CIT_ID, PEO_STATUS, PEO_TYPE, PEO_DISCOUNT, PEO_DOC, "
    "PEO_INSESTADUAL) VALUES (2, 'BRUNO COMERCIO LTDA', 'AV BRASIL', '5', 1, 'A', 1, 5, '11444777000161', '1234567890')",
    "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, PEO_ADDRESS, PEO_NUMBER, CIT_ID, PEO_STATUS, PEO_TYPE) "
    "VALUES (888888, 'CONSUMIDOR FINAL', 'X', '0', 1, 'A', 0)",
    "INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, PST_DESCRIPTION, PEO_ID) VALUES (1, 1, 'CAIXA 01', 1)",
    "INSERT INTO USERSXPOINTSALE (UPS_ID, UPS_NAME, UPS_LOGIN, UPS_STATUS) VALUES (1, 'OPERADOR UM', 'OP1', 'A')",
    "INSERT INTO PRODUCTGENERO (PRG_ID, PRG_CLASS, PRG_DESCRIPTION) VALUES (1, 10, 'ALIMENTOS')",
    "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (1, 'TRIBUTADO 18', 'A')",
    "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (2, 'SEM REGRA', 'A')",
    "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (1, '5102', 'VENDA DE MERCADORIA')",
    "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, IFG_STATUS) "
    "VALUES (1, 1, 1, 'PR', 'PR', 1, 'A')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, PRD_NCM, PRD_CODFISCAL, "
    "PRD_PRICESALE, PRD_EMBSALE, PRD_TYPEDISCOUNT, PRD_VALUEDISCOUNT, PRD_CONTROLSTOCK, PRD_STATUS, PRD_SERVICE, PRD_PESADO) "
    "VALUES (1, 1, 1, 1, 'ARROZ TIPO 1 5KG', 'ARROZ 5KG', '7891000100103', '10063021', 'A1', 25.90, 'UN', 'P', 10, 'S', 'A', 'N', 'N')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, PRD_NCM, PRD_CODFISCAL, "
    "PRD_PRICESALE, PRD_EMBSALE, PRD_TYPEDISCOUNT, PRD_VALUEDISCOUNT, PRD_CONTROLSTOCK, PRD_STATUS, PRD_SERVICE, PRD_PESADO) "
    "VALUES (2, 1, 1, 1, 'FEIJAO CARIOCA 1KG', 'FEIJAO 1KG', '', '07133399', 'B2', 8.50, 'UN', 'F', 5, 'S', 'A', 'N', 'N')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, PRD_CODFISCAL, "
    "PRD_PRICESALE, PRD_EMBSALE, PRD_TYPEDISCOUNT, PRD_VALUEDISCOUNT, PRD_CONTROLSTOCK, PRD_STATUS, PRD_SERVICE, PRD_PESADO) "
    "VALUES (3, 1, 1, 1, 'INSTALACAO', 'INSTALACAO', '2000000000015', 'S3', 100, 'SV', 'P', 10, 'N', 'A', 'S', 'N')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, PRD_CODFISCAL, "
    "PRD_PRICESALE, PRD_EMBSALE, PRD_TYPEDISCOUNT, PRD_VALUEDISCOUNT, PRD_CONTROLSTOCK, PRD_STATUS, PRD_SERVICE, PRD_PESADO) "
    "VALUES (4, 1, 1, 1, 'QUEIJO MUSSARELA KG', 'QUEIJO KG', '123', 'Q4', 40, 'KG', 'P', 10, 'N', 'A', 'N', 'S')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_BARCODE, PRD_PRICESALE, PRD_TYPEDISCOUNT, "
    "PRD_VALUEDISCOUNT, PRD_CONTROLSTOCK, PRD_STATUS, PRD_SERVICE) VALUES (5, 1, 1, 2, 'SEM FIGURA', '5', 1, 'P', 0, 'N', 'A', 'N')",
    "INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, PRS_DC, COP_ID) VALUES (1001, 1, 10, 'A', 'C', 1)",
    "INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, PRS_DC, COP_ID) VALUES (1002, 2, 100, 'A', 'C', 1)",
    "INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, PDS_IDSUP, PDS_STATUS, SUP_ID) VALUES (1, 1, 'REF-ARZ', 'A', 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, TPT_GERECF, TPT_PRINTMAT, "
    "TPT_TYPEOPERATION, TPT_FIELDPRICE, COP_ID) VALUES (1, 'PEDIDO DE VENDA', 'A', 'S', 'S', 'N', 'N', 4, 3, 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, TPT_GERECF, TPT_PRINTMAT, "
    "TPT_TYPEOPERATION, TPT_FIELDPRICE, COP_ID) VALUES (2, 'ORÇAMENTO', 'A', 'N', 'N', 'N', 'N', 7, 3, 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, TPT_GERECF, TPT_PRINTMAT, "
    "TPT_TYPEOPERATION, TPT_FIELDPRICE, COP_ID) VALUES (3, 'VENDAS ECF', 'A', 'S', 'S', 'S', 'S', 8, 3, 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, TPT_GERECF, TPT_PRINTMAT, "
    "TPT_TYPEOPERATION, TPT_FIELDPRICE, COP_ID) VALUES (4, 'ORDEM DE SERVIÇO', 'A', 'S', 'N', 'N', 'N', 10, 3, 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, TPT_GERECF, TPT_PRINTMAT, "
    "TPT_TYPEOPERATION, TPT_FIELDPRICE, COP_ID) VALUES (5, 'VENDA COM CREDITO', 'A', 'N', 'S', 'N', 'N', 4, 3, 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, TPT_TYPEOPERATION, "
    "TPT_FINALITY, COP_ID) VALUES (6, 'TROCA MERC.', 'A', 'N', 'S', 1, '6', 1)",
    "INSERT INTO ITEMTYPEOPERATION (TPT_ID, CFO_ID) VALUES (1, 1)",
    "INSERT INTO ITEMTYPEOPERATION (TPT_ID, CFO_ID) VALUES (2, 1)",
    "INSERT INTO ITEMTYPEOPERATION (TPT_ID, CFO_ID) VALUES (3, 1)",
    "INSERT INTO ITEMTYPEOPERATION (TPT_ID, CFO_ID) VALUES (4, 1)",
    "INSERT INTO ITEMTYPEOPERATION (TPT_ID, CFO_ID) VALUES (5, 1)",
};

// Holds code and value of the parameters each test starts with. A code missing here has no row at
// all, and setParameter cannot add one, so a test that needs another parameter must have it listed
// here or insert it itself.
const char* const kParameters[][2] = {
    {"COMPANY", "1"}, {"FIRSTPAY", "1"}, {"NOTCHECKSTOCK", "0"}, {"PRESALE", "0"}, {"CHECKLIMITPEOPLE", "0"},
    {"SHOWREFENCE", "0"}, {"PRINTEAN", "0"}, {"PRODUTOECF", "1"}, {"PEOPLEPRESALE", "888888"},
    {"WARNTITLEPAY", "0"}, {"PAYMENT", "0"}, {"COMPANYORDERSALE", "0"}, {"PRINTBARCODE", "0"},
    {"PRINTODERSALEQTDEVIA", "0"}, {"SHOWFORMPAYBACK", "0"},
};

// Builds the database that the tests copy. The connection is local and ends with this function,
// before the path reaches a caller that copies the file.
QString makeTemplate()
{
    const QString path = CopyShopDatabase(QStringLiteral("sales"));
    DbConnection c(ScratchDbParams(path));
    for (const char* sql : kSeed) {
        // A failing statement is reported with its text and the loop goes on, so one run shows all
        // the broken seed rows. The failure counts against the test that happened to ask for the
        // template first.
        try {
            // Read as UTF-8 because some descriptions carry accents, such as ORÇAMENTO; the
            // parameters further down are plain ASCII.
            c.execute(QString::fromUtf8(sql));
        } catch (const DbError& e) {
            ADD_FAILURE() << sql << "\n" << e.message().toStdString();
        }
    }
    // Removes the parameters that came with the shop database, so that the tests depend on the
    // list above alone. This part is outside the try: an error here is thrown and no path is
    // returned.
    c.execute(QStringLiteral("DELETE FROM SYSTEMPARAMETERSXCOMP"));
    for (const auto& p : kParameters)
        c.execute(QStringLiteral("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, "
                                 "SP_REGUSER, COP_ID) VALUES ('BACKOFFICE', :CODE, :VALUE, 'A', CURRENT_DATE, 'ADM', 1)"),
                  {{QStringLiteral("CODE"), QString::fromLatin1(p[0])}, {QStringLiteral("VALUE"), QString::fromLatin1(p[1])}});
    return path;
}

} // namespace

const QString& SalesTemplate()
{
    // A static local is initialised on the first call only, so the seed runs once per process
    // however many tests ask for the path.
    static const QString path = makeTemplate();
    return path;
}

// Taking a QVariant lets a query result and a literal such as "2.5" go through the same
// conversion, so tests compare Money with Money.
Money SalesFixture::money(const QVariant& v)
{
    return VariantMoney(v);
}

void SalesFixture::SetUp()
{
    path = TestEnv::newDatabasePath(QStringLiteral("order"));
    // A failed ASSERT leaves SetUp at once, but TearDown still runs, with `boxes` and `dm` not yet
    // created.
    ASSERT_TRUE(QFile::copy(templatePath(), path));
    // A copied file can take over the permissions of its source, and the tests have to write to
    // this one.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    db.open(ScratchDbParams(path));
    // The log and the message recorder start before the module exists, so that whatever it does
    // while being created is caught too.
    dayLog.start();
    boxes = std::make_unique<MessageRecorder>();
    dm = std::make_unique<TDmOrderSale>(db);
    // Matches user 1 of the seed; post passes this form on with the order.
    form.userId = 1;
}

void SalesFixture::TearDown()
{
    // Null when SetUp stopped at the copy. Otherwise a box still recorded fails the test, so a
    // test that expects one must leave the recorder empty by its end.
    if (boxes) {
        EXPECT_TRUE(boxes->isEmpty()) << "a box was shown: " << boxes->texts().join(QLatin1Char('|')).toStdString();
    }
    // Comes after the check for boxes, so that a failure raised there prints the log too, and
    // before the log is stopped. Passing tests print nothing.
    if (HasFailure())
        for (const QString& line : dayLog.lines())
            std::cerr << "day log: " << line.toStdString() << "\n";
    // The module goes first because it works on `db`; the recorder outlives it, so a box shown
    // while the module closes still has a recorder in place.
    dm.reset();
    boxes.reset();
    dayLog.stop();
    db.close();
}

// Asks through the connection the module was given, so a test can check the module's writes
// without opening a second one.
QVariant SalesFixture::value(const QString& sql, const QVariantMap& params)
{
    return db.queryValue(sql, params);
}

void SalesFixture::exec(const QString& sql, const QVariantMap& params)
{
    db.execute(sql, params);
}

void SalesFixture::setParameter(const QString& code, const QString& v)
{
    // An update of a code that has no row changes nothing and raises no error, so a mistyped code
    // would go unnoticed here.
    exec(QStringLiteral("UPDATE SYSTEMPARAMETERSXCOMP SET SP_VALUE = :V WHERE SP_CODE = :C"),
         {{QStringLiteral("V"), v}, {QStringLiteral("C"), code}});
    // The module keeps parameters it has read; without this, a value read earlier in the test
    // would stay in force.
    dm->ClearParameterCache();
}

// Leaves the module with an appended header that is not yet posted, ready for addItem. An ASSERT
// in here ends only this helper, so a test that must stop as well has to call it through
// ASSERT_NO_FATAL_FAILURE or check HasFatalFailure.
void SalesFixture::newOrder(int typeOperation, int customer, int payment)
{
    // The seed has no order with id -1, so the datasets are opened for appending and not to edit
    // an existing order.
    dm->OpenOrder(-1, 0);
    ClientDataSet* o = dm->cdsOrderSale;
    o->Append();
    const QDate today = QDate::currentDate();
    const auto f = [o](const char* n) { return o->FieldByName(QString::fromLatin1(n)); };
    f("ODS_DATE")->setAsDate(today);
    f("ODS_DATEDELIVERY")->setAsDate(today);
    f("SYS_DATE")->setAsDate(today);
    f("ODS_ID")->setAsInteger(99999);
    f("ODS_STATUS")->setAsString(QStringLiteral("O"));
    f("ODS_VALUEDISCOUNT")->setAsMoney(Money());
    f("USU_ID")->setAsInteger(1);
    f("COP_ID")->setAsInteger(kCompany);
    f("ODS_PREPAID")->setAsString(QStringLiteral("N"));
    f("ODS_VALUEDESP")->setAsMoney(Money());
    // Each key is loaded right after it is set and before the next one, with the company first.
    // Stopping at the first failure keeps the later keys from being loaded over an incomplete
    // header.
    ASSERT_TRUE(done(LoadOrderKeyField(*dm, OrderKey::Company)));
    f("TPT_ID")->setAsInteger(typeOperation);
    ASSERT_TRUE(done(LoadOrderKeyField(*dm, OrderKey::TypeOperation)));
    f("PEO_ID")->setAsInteger(customer);
    ASSERT_TRUE(done(LoadOrderKeyField(*dm, OrderKey::Customer)));
    f("PAY_ID")->setAsInteger(payment);
    ASSERT_TRUE(done(LoadOrderKeyField(*dm, OrderKey::Payment)));
    f("SLM_ID")->setAsInteger(kSalesman);
    ASSERT_TRUE(done(LoadOrderKeyField(*dm, OrderKey::Salesman)));
    // Clears what an earlier order of the same test may have left in the form, since post hands
    // the form over as it stands.
    form.editTypeOperationId = 0;
    form.previousTotal = Money();
}

::testing::AssertionResult SalesFixture::done(const Outcome& outcome)
{
    if (outcome.ok())
        return ::testing::AssertionSuccess();
    // Puts the kind, the field and the text of the outcome into the message, so a failed
    // ASSERT_TRUE(done(...)) tells which field refused and why.
    return ::testing::AssertionFailure() << "outcome " << int(outcome.kind) << " on [" << outcome.field.toStdString()
                                         << "]: " << outcome.text().toStdString();
}

// Enters one item through OrderItemEntry, so its rules apply as they do in the program. Needs an
// open order, from newOrder or reload. When the product or the item is refused, the appended row
// is cancelled and the outcome returned, leaving the header's sums untouched.
Outcome SalesFixture::addItem(int product, const char* quantity, const char* discount, const char* surcharge)
{
    ClientDataSet* items = dm->cdsItemOrderSale;
    items->Append();
    // The amounts start at zero and not null, so the entry has numbers to work with from the first
    // step.
    for (const char* n : {"IOS_QUANTIDY", "IOS_VALUEUNIT", "IOS_VALUEDISCOUNT", "IOS_VALUETOT", "IOS_VALUEACRESCIMO"})
        items->FieldByName(QString::fromLatin1(n))->setAsMoney(Money());
    OrderItemEntry entry(*dm);
    // The product goes in before the amounts, so that those given by the test are written over
    // anything ProductEntered has set.
    items->FieldByName(QStringLiteral("PRD_ID"))->setAsInteger(product);
    if (const Outcome entered = entry.ProductEntered(); !entered.ok()) {
        items->Cancel();
        return entered;
    }
    items->FieldByName(QStringLiteral("IOS_QUANTIDY"))->setAsMoney(money(quantity));
    // A zero discount is not written, so it cannot clear a discount already on the item; the
    // surcharge below is written even when it is zero.
    if (money(discount) != Money())
        items->FieldByName(QStringLiteral("IOS_VALUEDISCOUNT"))->setAsMoney(money(discount));
    items->FieldByName(QStringLiteral("IOS_VALUEACRESCIMO"))->setAsMoney(money(surcharge));
    if (const Outcome saved = entry.SaveItem(); !saved.ok()) {
        items->Cancel();
        return saved;
    }
    // The header gets the totals over the items as they are now, not an addition to its old value,
    // so adding a second item does not count the first one's discount again.
    const OrderItemsSummary s = dm->ItemsSummary();
    ClientDataSet* o = dm->cdsOrderSale;
    o->FieldByName(QStringLiteral("ODS_VALUEDISCOUNT"))->setAsMoney(s.discountTotal);
    o->FieldByName(QStringLiteral("ODS_VALUEACRESCIMO"))->setAsMoney(s.surchargeTotal);
    return Outcome::Success();
}

// Posts the order currently open in the module. The discount is given as text and converted by
// money(); `form` goes along as the test left it, so a test that needs another user or previous
// total changes it before calling.
OutcomeWith<PostedOrder> SalesFixture::post(const char* discount, bool fixed, const QString& observation,
                                            const Confirmations& answers)
{
    OrderPosting posting(*dm);
    PostingInput in;
    in.discountValue = money(discount);
    in.discountFixed = fixed;
    in.observation = observation;
    return posting.Post(in, form, answers);
}

// Opens the order again by its id, so that later checks see what was stored and not what the
// module still held from the entry.
void SalesFixture::reload(int id)
{
    dm->OpenOrder(id, kCompany);
}

// Reads the header's current row, so it needs an open order and gives whatever id the module holds
// at that moment.
int SalesFixture::orderId() const
{
    return dm->cdsOrderSale->FieldByName(QStringLiteral("ODS_ID"))->asInteger();
}

} // namespace salestest
