/*
 * Seeds one template database per program run and hands each test its own writable copy, which the
 * helpers then fill with documents by SQL. The first request for the template copies the shop
 * database, runs the seed list on it and keeps the path; SetUp copies that file and opens db on
 * the copy. Every helper builds one INSERT and passes it to exec(), and value() and money() read
 * results back over the same connection. Rows whose key the test does not choose draw it from the
 * shared counter m_next. A document's id is the test's own choice, and its payments, items and
 * receivables are tied to it by that number.
 */
#include "reports/tests/ReportShop.h"

#include "core/base/testsupport/ShopDatabase.h"
#include "core/base/testsupport/TestQueries.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"

#include <QFile>

namespace reportstest {

namespace {

// A 1x1 PNG, the logo of the first company.
const char* const kLogoBase64 = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

// The statements run from top to bottom, so rows that others build on come first: the city before
// the companies, the group and fiscal figure before the products. Keys are written out because the
// constants in the header repeat them; change both together. Beans (figure 2) have rule 4 for
// company 2 ahead of rule 5 for company 1, so a lookup in IFG_ID order that ignores the company
// meets 5405 before 5102. The closing UPDATE has no WHERE and must stay after the last product
// insert.
const char* const kSeed[] = {
    "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE) VALUES (1, 'CURITIBA', 'PR', 4106902)",
    "INSERT INTO COMPANY (COP_ID, COP_NAME, COP_FANTASY, COP_STATUS, CIT_ID, COP_DOC, COP_TYPE) "
    "VALUES (1, 'LOJA MODELO LTDA', 'LOJA MODELO', 'A', 1, '11222333000181', 1)",
    "INSERT INTO COMPANY (COP_ID, COP_NAME, COP_FANTASY, COP_STATUS, CIT_ID, COP_DOC, COP_TYPE) "
    "VALUES (2, 'FILIAL NORTE LTDA', 'FILIAL NORTE', 'A', 1, '11222333000262', 1)",
    "UPDATE COMPANY SET COP_PICTURE = 'not a picture at all' WHERE COP_ID = 2",
    "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) VALUES (1, 'MARIA SILVA', 'MARIA', 'A', 1)",
    "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, PEO_DOC, CIT_ID, PEO_STATUS, PEO_TYPE) VALUES (1, 'ANA PEREIRA', '12345678909', 1, 'A', 0)",
    "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, PEO_DOC, CIT_ID, PEO_STATUS, PEO_TYPE) "
    "VALUES (2, 'BRUNO D''ÁVILA & CIA 100%', '11444777000161', 1, 'A', 1)",
    "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_STATUS, PEO_TYPE) VALUES (999999, 'AJUSTE DE ESTOQUE', 1, 'A', 0)",
    "INSERT INTO SALESMAN (SLM_ID, SLM_NAME, CIT_ID, SLM_STATUS) VALUES (1, 'JOAO VENDEDOR', 1, 'A')",
    "INSERT INTO SALESMAN (SLM_ID, SLM_NAME, CIT_ID, SLM_STATUS, USU_ECF) VALUES (2, 'MARIA VENDEDORA', 1, 'A', 1)",
    "INSERT INTO SALESMAN (SLM_ID, SLM_NAME, CIT_ID, SLM_STATUS, USU_ECF) VALUES (3, 'PEDRO INATIVO', 1, 'I', 2)",
    "INSERT INTO USERSXPOINTSALE (UPS_ID, UPS_NAME, UPS_LOGIN, UPS_STATUS) VALUES (1, 'OPERADORA MARIA', 'OP1', 'A')",
    "INSERT INTO USERSXPOINTSALE (UPS_ID, UPS_NAME, UPS_LOGIN, UPS_STATUS) VALUES (2, 'OPERADOR PEDRO', 'OP2', 'A')",
    "INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, PST_DESCRIPTION, PEO_ID) VALUES (1, 1, 'CAIXA 01', 1)",
    "INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, PST_DESCRIPTION, PEO_ID) VALUES (2, 2, 'CAIXA 02', 1)",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET) VALUES (1, 'DINHEIRO', 'A', 0, 0)",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET) VALUES (2, 'BOLETO', 'A', 2, 30)",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET) VALUES (3, 'CARTAO', 'A', 1, 30)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERECF, TPT_TYPEOPERATION, COP_ID) "
    "VALUES (1, 'PEDIDO DE VENDA', 'A', 'S', 'N', 4, 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERECF, TPT_TYPEOPERATION, COP_ID) "
    "VALUES (2, 'ORCAMENTO', 'A', 'S', 'N', 7, 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERECF, TPT_TYPEOPERATION, TPT_FINALITY, "
    "COP_ID) VALUES (3, 'CONSIGNACAO', 'A', 'S', 'N', 4, '7', 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERECF, TPT_TYPEOPERATION, TPT_FINALITY, "
    "COP_ID) VALUES (4, 'VENDA NF-E', 'A', 'S', 'N', 2, '2', 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERECF, TPT_TYPEOPERATION, COP_ID) "
    "VALUES (5, 'VENDA ECF', 'A', 'S', 'S', 8, 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERECF, TPT_TYPEOPERATION, COP_ID) "
    "VALUES (6, 'VENDA NFC-E', 'A', 'S', 'S', 8, 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERECF, TPT_TYPEOPERATION, TPT_FINALITY, "
    "COP_ID) VALUES (7, 'REMESSA', 'A', 'N', 'N', 2, '2', 1)",
    "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (1, '5102', 'VENDA DE MERCADORIA')",
    "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (2, '5405', 'VENDA COM SUBSTITUICAO')",
    "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (3, '5949', 'OUTRA SAIDA')",
    "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (4, '6102', 'VENDA PARA OUTRO ESTADO')",
    "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (1, 'TRIBUTADO', 'A')",
    "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (2, 'SUBSTITUICAO', 'A')",
    "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (3, 'SEM REGRA DE CUPOM', 'A')",
    // Invoice rules, then the counter rules (finality 17).
    "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, CFO_ID, IFG_FINALITY, IFG_STATUS) VALUES (1, 1, 1, 1, '2', 'A')",
    "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, CFO_ID, IFG_FINALITY, IFG_STATUS) VALUES (2, 3, 1, 3, '2', 'A')",
    "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, CFO_ID, IFG_FINALITY, IFG_STATUS) VALUES (3, 1, 1, 1, '17', 'A')",
    "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, CFO_ID, IFG_FINALITY, IFG_STATUS) VALUES (4, 2, 2, 2, '17', 'A')",
    "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, CFO_ID, IFG_FINALITY, IFG_STATUS) VALUES (5, 2, 1, 1, '17', 'A')",
    "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (1, 'MERCEARIA')",
    "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (1, 'GRAOS', 1)",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, FGA_ID, PRD_DESCRIPTION, PRD_CODFISCAL, PRD_EMBSALE, PRD_STATUS) "
    "VALUES (1, 1, 1, 'ARROZ TIPO 1 5KG', 'A1', 'UN', 'A')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, FGA_ID, PRD_DESCRIPTION, PRD_CODFISCAL, PRD_EMBSALE, PRD_STATUS) "
    "VALUES (2, 1, 2, 'FEIJAO CARIOCA 1KG', 'B2', 'UN', 'A')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, FGA_ID, PRD_DESCRIPTION, PRD_CODFISCAL, PRD_EMBSALE, PRD_STATUS) "
    "VALUES (3, 1, 3, 'SABAO EM PO 1KG', 'C3', 'CX', 'A')",
    "UPDATE PRODUCT SET PRD_DESCREFERENCE = PRD_DESCRIPTION",
};

// Builds the template file and returns its path. The connection is local, so it has gone out of
// scope before a caller can copy the file.
QString makeTemplate()
{
    const QString path = CopyShopDatabase(QStringLiteral("reports"));
    DbConnection c(ScratchDbParams(path));
    // The literals are read as UTF-8, which keeps the accented letter in customer 2's name intact.
    for (const char* sql : kSeed)
        ExecOrFail(c, QString::fromUtf8(sql));
    // The logo is binary, so it is decoded from Base64 and bound as a parameter instead of being
    // written into the statement text. It can only run after the seed list has inserted company 1.
    ExecOrFail(c, QStringLiteral("UPDATE COMPANY SET COP_PICTURE = :P WHERE COP_ID = 1"),
               {{QStringLiteral("P"), QByteArray::fromBase64(kLogoBase64)}});
    // Empties the per-company parameters that came with the copied database, so a test sees only
    // those it inserts itself, for instance through StockShop::parameter().
    ExecOrFail(c, QStringLiteral("DELETE FROM SYSTEMPARAMETERSXCOMP"));
    return path;
}

// Gives a date as a quoted SQL literal, so 5 March 2024 becomes '2024-03-05' with its quotes. An
// invalid date becomes the bare word NULL, which is how receivable() leaves the payment date of an
// open row empty.
QString dateText(const QDate& d)
{
    return d.isValid() ? QStringLiteral("'%1'").arg(d.toString(QStringLiteral("yyyy-MM-dd"))) : QStringLiteral("NULL");
}

// Quotes a text for SQL, or gives NULL for a null pointer. The text goes in unchanged, so it must
// hold no apostrophe; it is meant for short codes such as F or N.
QString text(const char* v)
{
    return v ? QStringLiteral("'%1'").arg(QString::fromUtf8(v)) : QStringLiteral("NULL");
}

QString number(const char* v)
{
    return v ? QString::fromLatin1(v) : QStringLiteral("NULL");
}

} // namespace

const QString& ReportShopTemplate()
{
    // A function-local static is initialised once, on the first call, so the seeding cost is paid
    // a single time and later tests only copy the file.
    static const QString path = makeTemplate();
    return path;
}

// Goes through the virtual shopTemplate(), so a derived fixture can start from another database
// and still use this set-up.
void ReportShop::SetUp()
{
    path = TestEnv::newDatabasePath(QStringLiteral("reports"));
    // QFile::copy does not overwrite and returns false when the target exists. The assertion then
    // leaves SetUp before the database is opened.
    ASSERT_TRUE(QFile::copy(shopTemplate(), path));
    // The copy can take over the permissions of the template file, so write access is set
    // explicitly; the inserts of the tests need it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    db.open(ScratchDbParams(path));
}

void ReportShop::TearDown()
{
    db.close();
}

// Inserts an order header alone; items and payments are separate calls. The one date fills the
// system, order and delivery dates, and the user is fixed at 1, which debitAdjustment() changes
// afterwards.
void ReportShop::order(const OrderRow& o)
{
    // Each arg() call fills the lowest markers still open, so the chain must follow the numbering.
    // The final call fills %8 to %11 in one pass, so a percent sign in one value cannot be taken
    // for a marker of the next.
    exec(QStringLiteral("INSERT INTO ORDERSALE (ODS_ID, SYS_DATE, ODS_DATE, ODS_DATEDELIVERY, PEO_ID, USU_ID, COP_ID, TPT_ID, "
                        "PAY_ID, SLM_ID, ODS_STATUS, ODS_VALUETOTGERAL, ODS_QUANTIDY, ODS_VALUEDISCOUNT) "
                        "VALUES (%1, %2, %2, %2, %3, 1, %4, %5, %6, %7, %8, %9, %10, %11)")
             .arg(o.id)
             .arg(dateText(o.date))
             .arg(o.customer)
             .arg(o.company)
             .arg(o.type)
             .arg(o.payment)
             .arg(o.salesman)
             .arg(text(o.status), number(o.total), number(o.pieces), number(o.discount)));
}

void ReportShop::orderPayment(int order, int payment, const char* value, const char* status)
{
    // The counter is raised before use, so the first generated key of a test is 1001, above the
    // small seeded ids. All generated keys of this class share it, so a number is not repeated
    // even across tables.
    exec(QStringLiteral("INSERT INTO ORDERSALEXPAYMENT (OSP_ID, ODS_ID, PAY_ID, OSP_VALUEBUY, OSP_STATUS) VALUES (%1, %2, %3, %4, %5)")
             .arg(++m_next)
             .arg(order)
             .arg(payment)
             .arg(number(value), text(status)));
}

// Inserts a receivable for company 1 with ACR_VALUE fixed at 0; the amount under test is the paid
// one. A valid payment date makes the status Z, an invalid one O, so date and status cannot
// disagree.
void ReportShop::receivable(const ReceivableRow& r)
{
    // Zero stands for no document and becomes NULL. The terminal is written only together with a
    // sale: sale 7 with terminal 2 gives 7 and 2, sale 0 gives NULL for both.
    const auto key = [](int v) { return v ? QString::number(v) : QStringLiteral("NULL"); };
    exec(QStringLiteral("INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, COP_ID, ODS_ID, DVS_ID, POS_ID, PST_ID, PAY_ID, ACR_VALUE, "
                        "ACR_VALUEDOWNLOADED, ACR_DATEPAYMENT, ACR_STATUS) VALUES (%1, 1, %2, %3, %4, %5, %6, 0, %7, %8, %9)")
             .arg(++m_next)
             .arg(key(r.order), key(r.invoice), key(r.sale), r.sale ? QString::number(r.terminal) : QStringLiteral("NULL"))
             .arg(r.payment)
             .arg(number(r.paid), dateText(r.paidOn), text(r.paidOn.isValid() ? "Z" : "O")));
}

// Inserts a finished counter sale (status F). Its payments, items and receivables carry the
// terminal as well as the sale number, so a sale at terminal 2 needs that terminal passed to those
// helpers too, as they default to terminal 1.
void ReportShop::counterSale(int id, const QDate& date, const char* pieces, int order, const char* cancel, int customer,
                             int terminal, int operatorId, int company)
{
    exec(QStringLiteral("INSERT INTO POINTSALE (POS_ID, PST_ID, SYS_DATE, PEO_ID, UPS_ID, COP_ID, ODS_ID, POS_CANCEL, "
                        "POS_QUANTIDY, POS_STATUS) VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9, 'F')")
             .arg(id)
             .arg(terminal)
             .arg(dateText(date))
             .arg(customer)
             .arg(operatorId)
             .arg(company)
             .arg(order ? QString::number(order) : QStringLiteral("NULL"), text(cancel), number(pieces)));
}

void ReportShop::counterPayment(int sale, int payment, const char* value, int terminal)
{
    exec(QStringLiteral("INSERT INTO POINTSALEXPAYMENT (PSP_ID, POS_ID, PST_ID, PAY_ID, PSP_VALUEBUY) VALUES (%1, %2, %3, %4, %5)")
             .arg(++m_next)
             .arg(sale)
             .arg(terminal)
             .arg(payment)
             .arg(number(value)));
}

void ReportShop::counterItem(int sale, int product, const char* total, const char* icms, const char* cancel, int terminal)
{
    // Marker %1 appears twice, so the generated key serves as both IPT_ID and IPS_ID. The quantity
    // is fixed at 1, which makes the total also the unit price.
    exec(QStringLiteral("INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, IPS_VALUETOT, "
                        "IPS_VALUEICMS, IPS_CANCEL) VALUES (%1, %2, %3, %1, %4, 1, %5, %6, %7)")
             .arg(++m_next)
             .arg(sale)
             .arg(terminal)
             .arg(product)
             .arg(number(total), number(icms), text(cancel)));
}

// Inserts an invoice header alone; the totals are taken as given and not summed from items. A
// number of 0 falls back to the id, so a test sets it only when the two must differ.
void ReportShop::invoice(const InvoiceRow& i)
{
    // The access key is 4124 followed by the id padded with zeros to 40 digits, 44 characters in
    // all. Invoice 7 gets 4124, then 39 zeros, then 7, so distinct ids give distinct keys.
    exec(QStringLiteral("INSERT INTO DRIVESALE (DVS_ID, SYS_DATE, DVS_DATE, DVS_NUMBER, DVS_STATUS, PEO_ID, USU_ID, COP_ID, TPT_ID, "
                        "PAY_ID, SLM_ID, DVS_VALUETOTGERAL, DVS_QUANTIDY, DVS_KEYACCESS) "
                        "VALUES (%1, %2, %2, %3, %4, %5, 1, %6, %7, %8, %9, %10, %11, '4124%12')")
             .arg(i.id)
             .arg(dateText(i.date))
             .arg(i.number ? i.number : i.id)
             .arg(text(i.status))
             .arg(i.customer)
             .arg(i.company)
             .arg(i.type)
             .arg(i.payment)
             .arg(i.salesman)
             .arg(number(i.total), number(i.pieces))
             .arg(i.id, 40, 10, QLatin1Char('0')));
}

// Takes cfop as the CFO_ID row key, not the printed code: code 5102 is passed as kCfop5102, which
// is 1. A rule of 0 leaves IFG_ID NULL. The total is not worked out from quantity and unit price,
// so the test must pass figures that agree.
void ReportShop::invoiceItem(int invoice, int product, int cfop, int rule, const char* quantity, const char* unit,
                             const char* total, const char* icms)
{
    exec(QStringLiteral("INSERT INTO ITEMDRIVESALE (DVS_ID, IDS_ID, PRD_ID, CFO_ID, IFG_ID, IDS_QUANTIDY, IDS_VALUEUNIT, "
                        "IDS_VALUETOT, IDS_VALUEICMS, IDS_EMBSALE) VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9, 'UN')")
             .arg(invoice)
             .arg(++m_next)
             .arg(product)
             .arg(cfop)
             .arg(rule ? QString::number(rule) : QStringLiteral("NULL"))
             .arg(number(quantity), number(unit), number(total), number(icms)));
}

QVariant ReportShop::value(const QString& sql, const QVariantMap& params)
{
    return ValueOrFail(db, sql, params);
}

// Reads one amount whichever way the query delivers it, so a test can compare plain columns and
// computed sums alike with amount().
Money ReportShop::money(const QString& sql, const QVariantMap& params)
{
    const QVariant v = value(sql, params);
    // A value that already is a Money is returned untouched, which keeps it clear of any rounding
    // through double.
    if (v.userType() == qMetaTypeId<Money>())
        return v.value<Money>();
    // NULL, as SUM gives over no rows, becomes a default Money. Anything else goes through double
    // and is rounded half to even, which drops binary residue such as that in 0.30000000000000004.
    return v.isNull() ? Money() : Money::fromDoubleRounded(v.toDouble(), Rounding::HalfEven);
}

// The common way into the test's database for the insert helpers, here and in StockShop;
// statements without bound values leave params empty.
void ReportShop::exec(const QString& sql, const QVariantMap& params)
{
    ExecOrFail(db, sql, params);
}

} // namespace reportstest
