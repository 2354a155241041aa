/*
 * Prepares one seeded database file and gives each test a pre-sale counter to work on.
 * makeTemplate copies the sales template and adds the pre-sale rows and parameters; templatePath
 * hands the result to the base fixture, and SetUp builds the buying module and the counter on top
 * of it. checkout plays the whole of F8: Prepare, the payment dialog, then Complete or
 * PaymentCancelled. Printing is caught in memory through the port set in the global configuration.
 */
#include "sales/presale/tests/PreSaleFixture.h"

#include "core/base/Config.h"
#include "core/helpers/DocumentChecks.h"
#include "platform/devices/PrinterCapture.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"

#include <QFile>

#include <optional>

namespace presaletest {

namespace {

// The keys match the enum of the header, so both change together. Promotion dates count from
// CURRENT_DATE: product 7's offer ends ten days ahead and product 11's ended yesterday, whenever
// the tests run. Product 1 has two active costs, 18.50 and 1234.50, and an inactive one of 9999,
// which lets the export test tell which is picked.
const char* const kSeed[] = {
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, TPT_GERECF, TPT_PRINTMAT, "
    "TPT_TYPEOPERATION, TPT_FIELDPRICE, TPT_OBS, COP_ID) VALUES (7, 'PRE VENDA', 'A', 'S', 'S', 'S', 'N', 9, 3, NULL, 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, TPT_GERECF, TPT_PRINTMAT, "
    "TPT_TYPEOPERATION, TPT_FIELDPRICE, TPT_OBS, COP_ID) VALUES (8, 'PRE VENDA BALCAO', 'A', 'N', 'N', 'N', 'S', 9, 3, "
    "'RETIRAR NO BALCAO', 1)",
    "UPDATE PEOPLE SET SLM_ID = 1 WHERE PEO_ID = 888888",
    "INSERT INTO COMPANYXBALANCE (CBL_ID, COP_ID, CBL_PREFIXBAL, CBL_STATUS) VALUES (1, 1, '2CCCC0TTTTTTX', 'A')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, PRD_PRICESALE, "
    "PRD_EMBSALE, PRD_TYPEDISCOUNT, PRD_VALUEDISCOUNT, PRD_CONTROLSTOCK, PRD_STATUS, PRD_SERVICE, PRD_PESADO) "
    "VALUES (6, 1, 1, 1, 'PICANHA KG', 'PICANHA', '456', 59.90, 'KLG', 'P', 10, 'N', 'A', 'N', 'S')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, PRD_PRICESALE, "
    "PRD_EMBSALE, PRD_TYPEDISCOUNT, PRD_VALUEDISCOUNT, PRD_CONTROLSTOCK, PRD_STATUS, PRD_SERVICE, PRD_PESADO, "
    "PRD_PRPROMOTION, PRD_QTDEPROMOTION, PRD_DTPROMOTION) VALUES (7, 1, 1, 1, 'REFRIGERANTE 2L', 'REFRI 2L', "
    "'7894900011517', 8.00, 'UND', 'P', 10, 'N', 'A', 'N', 'N', 6.50, 3, CURRENT_DATE + 10)",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, PRD_PRICESALE, "
    "PRD_EMBSALE, PRD_TYPEDISCOUNT, PRD_VALUEDISCOUNT, PRD_CONTROLSTOCK, PRD_STATUS, PRD_SERVICE, PRD_PESADO) "
    "VALUES (8, 1, 1, 1, 'BISCOITO RECHEADO', 'BISCOITO', '789100020003', 3.33, 'UND', 'P', 10, 'N', 'A', 'N', 'N')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, PRD_PRICESALE, "
    "PRD_EMBSALE, PRD_TYPEDISCOUNT, PRD_VALUEDISCOUNT, PRD_CONTROLSTOCK, PRD_STATUS, PRD_SERVICE, PRD_PESADO) "
    "VALUES (9, 1, 1, 1, 'BRINDE', 'BRINDE', '7890000000009', 0, 'UND', 'P', 0, 'N', 'A', 'N', 'N')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, PRD_PRICESALE, "
    "PRD_EMBSALE, PRD_TYPEDISCOUNT, PRD_VALUEDISCOUNT, PRD_CONTROLSTOCK, PRD_STATUS, PRD_SERVICE, PRD_PESADO) "
    "VALUES (10, 1, 1, 1, 'SUCO DE UVA 1L', 'SUCO UVA', '0789123456784', 12.00, 'UND', 'P', 10, 'N', 'A', 'N', 'N')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, PRD_PRICESALE, "
    "PRD_EMBSALE, PRD_TYPEDISCOUNT, PRD_VALUEDISCOUNT, PRD_CONTROLSTOCK, PRD_STATUS, PRD_SERVICE, PRD_PESADO, "
    "PRD_PRPROMOTION, PRD_QTDEPROMOTION, PRD_DTPROMOTION) VALUES (11, 1, 1, 1, 'CAFE 500G', 'CAFE', '7891000300305', "
    "15.00, 'UND', 'P', 10, 'N', 'A', 'N', 'N', 10.00, 1, CURRENT_DATE - 1)",
    "INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, PRP_STATUS, PRP_PRICECUST, SYS_DATE) VALUES (9001, 1, 1, 'A', 18.5, CURRENT_DATE)",
    "INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, PRP_STATUS, PRP_PRICECUST, SYS_DATE) VALUES (9002, 1, 1, 'A', 1234.5, CURRENT_DATE)",
    "INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, PRP_STATUS, PRP_PRICECUST, SYS_DATE) VALUES (9003, 1, 1, 'I', 9999, CURRENT_DATE)",
};

// PRINTPRESALE "0" lets the print question come up, OPENBOX "1" lets the drawer open, and
// PROMOTION "100" gives one coupon per full 100.00.
const char* const kParameters[][2] = {
    {"TYPEOPERATION", "7"}, {"UPDATEPRICE", "0"}, {"PRINTPRESALE", "0"}, {"OPENBOX", "1"}, {"PROMOTION", "100"},
};

QString makeTemplate()
{
    const QString p = TestEnv::newDatabasePath(QStringLiteral("presale-template"));
    // ADD_FAILURE, since the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    if (!QFile::copy(SalesTemplate(), p))
        ADD_FAILURE() << "cannot copy the sales template";
    // QFile::copy carries the source's permissions over, so a read-only template would give a copy
    // that cannot be seeded.
    QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner);
    DbConnection c(ScratchDbParams(p));
    for (const char* sql : kSeed) {
        // Caught one by one, so a failing row is reported with its own SQL and the others are
        // still inserted.
        try {
            c.execute(QString::fromUtf8(sql));
        } catch (const DbError& e) {
            ADD_FAILURE() << sql << "\n" << e.message().toStdString();
        }
    }
    for (const auto& parameter : kParameters)
        c.execute(QStringLiteral("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, "
                                 "SP_REGUSER, COP_ID) VALUES ('BACKOFFICE', :CODE, :VALUE, 'A', CURRENT_DATE, 'ADM', 1)"),
                  {{QStringLiteral("CODE"), QString::fromLatin1(parameter[0])},
                   {QStringLiteral("VALUE"), QString::fromLatin1(parameter[1])}});
    return p;
}

} // namespace

// Product 6 at "12.50" gives "2", "0006", "0" and "001250", so 200060001250, and the check digit
// makes it 13 long. `total` must be a readable amount: the parse result is used without a test.
QString ScaleLabelFor(int productCode, const char* total)
{
    const Money value = *Money::parse(QString::fromLatin1(total));
    const QString first12 = QStringLiteral("2%1%2%3")
                                .arg(productCode, 4, 10, QLatin1Char('0'))
                                .arg(QLatin1Char('0'))
                                .arg(value.toScaled(2), 6, 10, QLatin1Char('0'));
    return first12 + EanCheckDigit(first12);
}

const QString& PreSaleFixture::templatePath() const
{
    // Built at the first call and kept for the rest of the process, so the seeding is paid for
    // once.
    static const QString path = makeTemplate();
    return path;
}

// The base comes first, as db and dm are its own. The counter is given references to both modules,
// so `buy` must exist before it.
void PreSaleFixture::SetUp()
{
    SalesFixture::SetUp();
    buy = std::make_unique<TDmOrderBuy>(db);
    counter = std::make_unique<PreSaleCounter>(*dm, *buy, PreSaleUser{2, QStringLiteral("JOSE")});
    Config().PRINTER = QStringLiteral("EPSON");
    Config().PRINTPORT = QStringLiteral("capture:presale");
    PrinterCapture::clear();
}

// The reverse of SetUp: the counter goes before the module it refers to. Config() is global, so
// the printer settings are emptied to keep them from later tests.
void PreSaleFixture::TearDown()
{
    counter.reset();
    buy.reset();
    Config().PRINTER.clear();
    Config().PRINTPORT.clear();
    SalesFixture::TearDown();
}

// A failed ASSERT leaves only this helper; the calling test goes on.
void PreSaleFixture::start()
{
    ASSERT_TRUE(done(counter->NewPreSale()));
    ASSERT_TRUE(counter->Screen().itemPanelEnabled);
}

Outcome PreSaleFixture::cancel()
{
    return RunAnswering([this](const Confirmations& answers) { return counter->CancelPreSale(answers); }).outcome;
}

OutcomeWith<PreSaleEntry> PreSaleFixture::scan(const QString& code)
{
    return counter->EnterCode(code);
}

OutcomeWith<int> PreSaleFixture::checkout(std::initializer_list<Pay> payments, const char* discount, bool percent)
{
    PreSalePosting posting(*counter);
    const OutcomeWith<PreSaleCheckout> p = posting.Prepare();
    // Only the Outcome part is handed on, because the checkout value has no place in an
    // OutcomeWith<int>.
    if (!p.ok())
        return static_cast<const Outcome&>(p);
    if (!p.value.needsPayment)
        return posting.Complete(nullptr);
    PreSalePayment dialog(*dm);
    dialog.SaleTotal = p.value.saleTotal;
    dialog.CustomerName = dm->cdsOrderSale->FieldByName(QStringLiteral("PEO_NAME"))->asString();
    // Keeps the first refusal; later ones may merely follow from it.
    std::optional<Outcome> refused;
    const auto keep = [&refused](const Outcome& r) {
        if (!r.ok() && !refused)
            refused = r;
    };
    keep(dialog.Show());
    // Switched before the discount is set, so that "5" is taken as 5.00 and not as 5 %.
    if (!percent)
        keep(dialog.SetPercentDiscount(false));
    dialog.Discount = money(discount);
    keep(dialog.Recompute());
    bool closed = false;
    for (const Pay& pay : payments) {
        dialog.PaymentCode = QString::number(pay.method);
        dialog.Received = money(pay.amount);
        const OutcomeWith<bool> paid = dialog.Post();
        keep(paid);
        // Overwritten by each payment, so the last one decides. For 34.40 paid as 10.00 and 24.40,
        // the first Post leaves it false and the second makes it true.
        closed = paid.ok() && paid.value;
    }
    // Payments that fall short without any refusal end here too, and then the result is Nothing.
    if (!closed) {
        posting.PaymentCancelled();
        return refused ? *refused : Outcome::NothingToDo();
    }
    return posting.Complete(&dialog);
}

int PreSaleFixture::storedCount(const char* table, int orderId)
{
    // A table name cannot be a bound parameter, so it is put into the text; the key is bound.
    return count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ODS_ID = :ID").arg(QString::fromLatin1(table)),
                 {{QStringLiteral("ID"), orderId}});
}

} // namespace presaletest
