/*
 * Builds a template database on top of the report shop's and puts rows into a test's own tables by
 * SQL. makeTemplate copies the file that ReportShopTemplate names and runs kSeed over the copy,
 * and SupplierShopTemplate keeps the resulting path so this is done once per program. The fixture
 * passes that path on through its shopTemplate override. The row helpers then bind a test's
 * values, with date, key and decimal turning invalid dates, zero keys and null texts into empty
 * variants. payable and purchase take their ids from the caller, while the other helpers draw keys
 * from the one nextKey counter.
 */
#include "reports/tests/SupplierShop.h"

#include "core/base/testsupport/TestQueries.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"

#include <QFile>

namespace reportstest {

namespace {

// The statements run in this order. Parents come before the rows that name them, as group,
// sub-group, then operation, and agency before bank. The UPDATE of PRODUCT without a WHERE must
// stay ahead of the later product rows: run last, it would turn product 4's PRD_SERVICE from 'S'
// back to 'N'. Two neighbouring literals without a comma between them are one statement.
const char* const kSeed[] = {
    "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) VALUES (2, 'JOAO SOUZA', 'JOAO', 'A', 0)",
    "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) VALUES (3, 'PEDRO ANTIGO', 'PEDRO', 'I', 0)",
    "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, CIT_ID, SUP_STATUS, SYS_DATE) VALUES (1, 'DISTRIBUIDORA ALFA LTDA', 1, 'A', CURRENT_DATE)",
    "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_STATUS, SYS_DATE) VALUES (2, 'ATACADO BETA & FILHOS', 'A', CURRENT_DATE)",
    "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, CIT_ID, SUP_STATUS, SYS_DATE) VALUES (999999, 'AJUSTE DE ESTOQUE', 1, 'A', CURRENT_DATE)",
    "INSERT INTO GROUPCOSTCENTER (GCC_ID, GCC_DESCRIPTION) VALUES (1, 'DESPESAS')",
    "INSERT INTO SUBGROUPCOSTCENTER (SCC_ID, SCC_DESCRIPTION, GCC_ID) VALUES (1, 'OPERACIONAIS', 1)",
    "INSERT INTO OPERATIONCOSTCENTER (OCC_ID, OCC_DESCRIPTION, OCC_STATUS, GCC_ID, SCC_ID) VALUES (1, 'ALUGUEL', 'A', 1, 1)",
    "INSERT INTO OPERATIONCOSTCENTER (OCC_ID, OCC_DESCRIPTION, OCC_STATUS, GCC_ID, SCC_ID) VALUES (2, 'MERCADORIAS', 'A', 1, 1)",
    "INSERT INTO OPERATIONCOSTCENTER (OCC_ID, OCC_DESCRIPTION, OCC_STATUS, GCC_ID, SCC_ID) VALUES (3, 'DESATIVADO', 'I', 1, 1)",
    "INSERT INTO AGENCYABANK (AGB_ID, AGB_NUMBER, AGB_DESCRIPTION) VALUES (1, '0001', 'AGENCIA CENTRO')",
    "INSERT INTO BANK (BAN_ID, AGB_ID, BAN_NUMBERBANK, BAN_ACCOUNT, BAN_STATUS) VALUES (1, 1, 341, '12345-6', 'A')",
    "INSERT INTO BANK (BAN_ID, AGB_ID, BAN_NUMBERBANK, BAN_ACCOUNT, BAN_STATUS) VALUES (2, 1, 341, '99999-0', 'I')",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERECF, TPT_TYPEOPERATION, TPT_FINALITY, "
    "COP_ID) VALUES (8, 'COMPRA DE MERCADORIA', 'A', 'S', 'N', 1, '1', 1)",
    "UPDATE PRODUCT SET PRD_SERVICE = 'N', PRD_EMBBUY = 'FD'",
    "UPDATE PRODUCT SET PRD_BARCODE = '7891000100103', PRD_PRICESALE = 25.00, PRD_MRGLUCRO = 30.00 WHERE PRD_ID = 1",
    "UPDATE PRODUCT SET PRD_BARCODE = NULL, PRD_PRICESALE = 8.00, PRD_MRGLUCRO = 25.00 WHERE PRD_ID = 2",
    "UPDATE PRODUCT SET PRD_BARCODE = '7891000300307', PRD_PRICESALE = 0, PRD_MRGLUCRO = 0 WHERE PRD_ID = 3",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, FGA_ID, PRD_DESCRIPTION, PRD_CODFISCAL, PRD_EMBSALE, PRD_STATUS, PRD_SERVICE, "
    "PRD_PRICESALE) VALUES (4, 1, 1, 'SERVICO DE ENTREGA', 'D4', 'UN', 'A', 'S', 15.00)",
};

// Problems are reported with ADD_FAILURE, since the ASSERT macros need a function that returns
// void. A failed copy is therefore recorded and the function still goes on to return the path.
QString makeTemplate()
{
    const QString path = TestEnv::newDatabasePath(QStringLiteral("supplier-shop"));
    if (!QFile::copy(ReportShopTemplate(), path))
        ADD_FAILURE() << "cannot copy the report shop";
    // QFile::copy gives the copy the permissions of its source, so a read-only template would
    // yield a file that the seed statements cannot write to.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    DbConnection c(ScratchDbParams(path));
    for (const char* sql : kSeed)
        ExecOrFail(c, QString::fromUtf8(sql));
    return path;
}

// An invalid QDate becomes an empty variant, so a PayableRow without paidOn is bound without a
// payment date.
QVariant date(const QDate& d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

// Zero means "no reference" here, so this helper cannot be used to store a key of 0.
QVariant key(int v)
{
    return v ? QVariant(v) : QVariant();
}

// A null pointer means no amount, which differs from "0", an amount of zero. The parsed result is
// dereferenced at once, so a text that is given must be one Money::parse accepts.
QVariant decimal(const char* v)
{
    return v ? QVariant::fromValue(*Money::parse(QString::fromLatin1(v))) : QVariant();
}

} // namespace

// The local static is filled on the first call. Later calls return the same string without copying
// or seeding again, and the reference stays good until the program ends.
const QString& SupplierShopTemplate()
{
    static const QString path = makeTemplate();
    return path;
}

// EMITTED is bound once but fills both SYS_DATE and ACP_DATEEMITION, so a payable is entered on
// the day it was issued. Company and supplier are bound as they stand; the optional references go
// through key, where 0 leaves the column without a value.
void SupplierShop::payable(const PayableRow& p)
{
    exec(QStringLiteral("INSERT INTO ACCOUNTPAYABLE (ACP_ID, SYS_DATE, COP_ID, SUP_ID, ACP_DATEEMITION, ACP_DATEVENCTO, "
                        "ACP_DATEPAYMENT, ACP_VALUE, ACP_VALUEDOWNLOADED, ACP_VALUEACRESC, ACP_VALUEDISCOUNT, PAY_ID, DVB_ID, "
                        "ODB_ID, USU_ID, ACP_STATUS, ACP_NUMBERPARC, OCC_ID, BAN_ID) VALUES (:ID, :EMITTED, :COP, :SUP, :EMITTED, "
                        ":DUE, :PAIDON, :VALUE, :PAID, :ADDITION, :DISCOUNT, :PAY, :DVB, :ODB, :USU, :STATUS, :PARC, :OCC, :BAN)"),
         {{QStringLiteral("ID"), p.id},
          {QStringLiteral("EMITTED"), date(p.emitted)},
          {QStringLiteral("COP"), p.company},
          {QStringLiteral("SUP"), p.supplier},
          {QStringLiteral("DUE"), date(p.due)},
          {QStringLiteral("PAIDON"), date(p.paidOn)},
          {QStringLiteral("VALUE"), decimal(p.value)},
          {QStringLiteral("PAID"), decimal(p.paid)},
          {QStringLiteral("ADDITION"), decimal(p.addition)},
          {QStringLiteral("DISCOUNT"), decimal(p.discount)},
          {QStringLiteral("PAY"), key(p.payment)},
          {QStringLiteral("DVB"), key(p.invoice)},
          {QStringLiteral("ODB"), key(p.order)},
          {QStringLiteral("USU"), key(p.user)},
          {QStringLiteral("STATUS"), QString::fromLatin1(p.status)},
          {QStringLiteral("PARC"), p.instalment},
          {QStringLiteral("OCC"), key(p.costCentre)},
          {QStringLiteral("BAN"), key(p.bank)}});
}

// Payment form, user and series are fixed at 1. A number of 0 falls back to the id, so a row with
// id 201 and no number is stored as invoice 201.
void SupplierShop::purchase(const PurchaseRow& p)
{
    exec(QStringLiteral("INSERT INTO DRIVEBUY (DVB_ID, COP_ID, SUP_ID, PAY_ID, TPT_ID, USU_ID, DVB_STATUS, DVB_SERIE, DVB_NUMBER, "
                        "DVB_DATE, DVB_DATEDELIVERY) VALUES (:ID, :COP, :SUP, 1, :TPT, 1, :STATUS, 1, :NUMBER, :ISSUED, :RECEIVED)"),
         {{QStringLiteral("ID"), p.id},
          {QStringLiteral("COP"), p.company},
          {QStringLiteral("SUP"), p.supplier},
          {QStringLiteral("TPT"), p.type},
          {QStringLiteral("STATUS"), QString::fromLatin1(p.status)},
          {QStringLiteral("NUMBER"), p.number ? p.number : p.id},
          {QStringLiteral("ISSUED"), p.issued},
          {QStringLiteral("RECEIVED"), p.received}});
}

// The amounts become part of the SQL as unquoted numerals, so they need a decimal point, as in
// "2.5". The single arg calls fill %1 to %3 in turn, and the last call fills %4 to %6 in one go. A
// null replacement writes the keyword NULL.
void SupplierShop::purchaseItem(int purchase, int product, const char* quantity, const char* unit, const char* replacement)
{
    // The item's float columns take the typed texts as the purchase screen stores them.
    exec(QStringLiteral("INSERT INTO ITEMDRIVEBUY (DVB_ID, IDB_ID, PRD_ID, IDB_QUANTIDY, IDB_VALUEUNIT, IDB_PRICEREP) "
                        "VALUES (%1, %2, %3, %4, %5, %6)")
             .arg(purchase)
             .arg(nextKey())
             .arg(product)
             .arg(QString::fromLatin1(quantity), QString::fromLatin1(unit),
                  replacement ? QString::fromLatin1(replacement) : QStringLiteral("NULL")));
}

// A supplier of 0 gives a price row that belongs to no supplier. Company and cost are both fixed
// at 1.
void SupplierShop::priceRow(int product, int supplier, const char* status)
{
    exec(QStringLiteral("INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, SUP_ID, COP_ID, PRP_STATUS, PRP_PRICECUST) "
                        "VALUES (:ID, :PRD, :SUP, 1, :STATUS, 1)"),
         {{QStringLiteral("ID"), nextKey()},
          {QStringLiteral("PRD"), product},
          {QStringLiteral("SUP"), key(supplier)},
          {QStringLiteral("STATUS"), QString::fromLatin1(status)}});
}

// The line's own key is %1 and the order %2, the reverse of purchaseItem, where the parent comes
// first. Keep the arg calls in step with the column list.
void SupplierShop::orderItem(int order, int product, const char* quantity, const char* unit)
{
    exec(QStringLiteral("INSERT INTO ITEMORDERSALE (IOS_ID, ODS_ID, PRD_ID, IOS_QUANTIDY, IOS_VALUEUNIT) VALUES (%1, %2, %3, %4, %5)")
             .arg(nextKey())
             .arg(order)
             .arg(product)
             .arg(QString::fromLatin1(quantity), QString::fromLatin1(unit)));
}

// The value is stored with the sign it is given, so a withdrawal has to be passed as "-30.00". No
// ACR_ID is set, which is what tells these rows from those of cashReceipt.
void SupplierShop::cashRow(const QDate& day, const char* type, const char* value, int user)
{
    exec(QStringLiteral("INSERT INTO CLOSINGCASH (CLC_ID, CLC_SYSDATE, CLC_VALUE, USU_ID, CLC_TYPE) VALUES (:ID, :DAY, :V, :USU, :T)"),
         {{QStringLiteral("ID"), nextKey()},
          {QStringLiteral("DAY"), day},
          {QStringLiteral("V"), decimal(value)},
          {QStringLiteral("USU"), user},
          {QStringLiteral("T"), QString::fromLatin1(type)}});
}

void SupplierShop::cashReceipt(const QDate& day, int payment, const char* value, int user)
{
    // The key is kept because both inserts need it, and the receivable goes in first so that the
    // closing row refers to one that exists. As the first call on a new fixture this takes 5001,
    // and the closing row takes 5002.
    const int receivable = nextKey();
    exec(QStringLiteral("INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, COP_ID, PEO_ID, PAY_ID, ACR_VALUE, ACR_VALUEDOWNLOADED, "
                        "ACR_DATEPAYMENT, ACR_STATUS) VALUES (:ID, 1, 1, :PAY, :V, :V, :DAY, 'Z')"),
         {{QStringLiteral("ID"), receivable},
          {QStringLiteral("PAY"), payment},
          {QStringLiteral("V"), decimal(value)},
          {QStringLiteral("DAY"), day}});
    exec(QStringLiteral("INSERT INTO CLOSINGCASH (CLC_ID, CLC_SYSDATE, CLC_VALUE, USU_ID, CLC_TYPE, ACR_ID) "
                        "VALUES (:ID, :DAY, :V, :USU, 'Z', :ACR)"),
         {{QStringLiteral("ID"), nextKey()},
          {QStringLiteral("DAY"), day},
          {QStringLiteral("V"), decimal(value)},
          {QStringLiteral("USU"), user},
          {QStringLiteral("ACR"), receivable}});
}

} // namespace reportstest
