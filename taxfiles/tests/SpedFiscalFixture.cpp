/*
 * Seeds one company's November purchases beside others that must stay out of the tax file. Two
 * helpers turn short argument lists into INSERT statements, and SetUp runs these in one ordered
 * list after the people, operations and products they refer to. Purchases 1 to 3 belong in the
 * file; purchases 4 to 8 each miss it for a single reason. The amounts are chosen to add up by
 * hand, so a change to one item also means changing its purchase total and whatever tests expect
 * from it.
 */
#include "taxfiles/tests/SpedFiscalFixture.h"

namespace {

// A purchase header: id, payment, dates, status, number, company, operation,
// supplier, model, serie, access key, total, insurance, FCP of substitution.
QString Purchase(int id, int payment, const char* date, const char* status, qint64 number, int company, int operation,
                 int supplier, const char* model, const char* key, const char* total, const char* insurance = "0",
                 const char* fcp = "0")
{
    // The arguments must stay in the order of the placeholders, because each arg call fills the
    // lowest numbers still open. The date fills both places marked %3, so purchase and delivery
    // fall on the same day. For purchase 1 the last three arguments put 193 in %11, insurance 2 in
    // %12 and FCP 1 in %13.
    return QStringLiteral("INSERT INTO DRIVEBUY (DVB_ID, PAY_ID, USU_ID, DVB_DATE, DVB_DATEDELIVERY, DVB_STATUS, DVB_NUMBER, "
                          "COP_ID, TPT_ID, SUP_ID, DVB_MODELNFE, DVB_SERIE, DVB_THIRD, DVB_PREPAID, DVB_KEYACCESS, "
                          "DVB_VALUETOTGERAL, DVB_VALUESEG, DVB_VALUEFCPST) "
                          "VALUES (%1, %2, 91, '%3', '%3', '%4', %5, %6, %7, %8, '%9', '1', 'T', 'N', '%10', %11, %12, %13)")
        .arg(id).arg(payment).arg(QLatin1String(date), QLatin1String(status)).arg(number).arg(company).arg(operation)
        .arg(supplier).arg(QLatin1String(model), QLatin1String(key), QLatin1String(total), QLatin1String(insurance),
                           QLatin1String(fcp));
}

// An item: document, item, product, CFOP id, CST, rate, goods, ICMS base, ICMS,
// substitution base, substitution, IPI, freight, NCM.
QString Item(int doc, int item, int product, int cfop, const char* cst, const char* rate, const char* goods,
             const char* base, const char* icms, const char* stBase = "0", const char* st = "0", const char* ipi = "0",
             const char* freight = "0", const char* ncm = "96081000")
{
    // The quantity is fixed at 1, so the columns holding a value per unit (substitution, IPI,
    // freight) equal the amount for the whole line. PIS 0.5, COFINS 2 and their CST 50 are the
    // same on all items. The ICMS passed in must already agree with base and rate, as in 20 at 18
    // giving 3.6; nothing is calculated here.
    return QStringLiteral("INSERT INTO ITEMDRIVEBUY (DVB_ID, IDB_ID, PRD_ID, CFO_ID, IDB_CST, IDB_ALIQICMS, IDB_QUANTIDY, "
                          "IDB_VALUETOT, IDB_BCICMS, IDB_VALUEICMS, IDB_BCST, IDB_VALUEUNITICMSFONT, IDB_VALUEUNITIPIENTR, "
                          "IDB_VALUEUNITFRETE, IDB_NCM, IDB_VALUEPIS, IDB_VALUECOFINS, IDB_CSTPISENTRADA, IDB_CSTCOFINENTRADA) "
                          "VALUES (%1, %2, %3, %4, '%5', %6, 1, %7, %8, %9, %10, %11, %12, %13, '%14', 0.5, 2, 50, 50)")
        .arg(doc).arg(item).arg(product).arg(cfop)
        .arg(QLatin1String(cst), QLatin1String(rate), QLatin1String(goods), QLatin1String(base), QLatin1String(icms),
             QLatin1String(stBase), QLatin1String(st), QLatin1String(ipi), QLatin1String(freight))
        .arg(QLatin1String(ncm));
}

} // namespace

// The base and the parent rows come first, since the statements below use ids they don't create
// themselves, such as product group 5.
void SpedFiscalFixture::SetUp()
{
    RegistrationsFixture::SetUp();
    addParentRows();
    // Used by purchase 1 alone; the other purchases carry an empty key.
    const char* key = "35261112345678000195550010000012341000012345";
    // Purchase 1 totals 193: goods 100 + 50 + 20 + 10 = 180, substitution 5, IPI 3, freight 2,
    // insurance 2 and FCP 1. Several names contain a "|", the field separator of the SPED file,
    // and product 2 also has a line feed, so writing them raw would break a record. Supplier 3's
    // document has 13 digits, one short of a CNPJ. Purchases 4 to 8 differ from an accepted one by
    // operation, model, status, company and date in turn, and share supplier 4 and product 3, so
    // either of these in the output shows that something slipped through.
    for (const QString& sql : QStringList{
             "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) VALUES (91, 'Fiscal', 'FISCAL', 'A', 1)",
             "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE) VALUES (901, 'Campinas', 'SP', 3509502)",
             "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE) VALUES (902, 'Curitiba', 'PR', 4106902)",
             "INSERT INTO COMPANY (COP_ID, COP_NAME, COP_FANTASY, COP_DOC, COP_INSESTADUAL, COP_INSMUNICIPAL, CIT_ID, "
             "COP_ADDRESS, COP_NUMBER, COP_NEIGHBOR, COP_CEP, COP_TELEPHONE1, COP_EMAIL) VALUES (9, 'Papelaria São João', "
             "'Papelaria | Centro', '12345678000195', '123.456.789.110', '4455', 901, 'Rua das Flores', '120', 'Centro', "
             "'13010000', '19 3232-1000', 'loja@exemplo.com.br')",
             "INSERT INTO COMPANY (COP_ID, COP_NAME) VALUES (8, 'Outra')",
             "INSERT INTO COUNTER (COU_ID, COP_ID, CIT_ID, COU_NAME, COU_CPF, COU_CRC, COU_CEP, COU_ADDRESS, COU_EMAIL) "
             "VALUES (1, 9, 902, 'Ana Contadora', '52998224725', 'PR012345', '80010000', 'Rua XV', 'ana@contas.com.br')",
             "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET) VALUES (71, 'A vista', 0, 0)",
             "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET) VALUES (72, '3x', 3, 30)",
             "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERSINTEG) VALUES (91, 'Compra', 'A', 'S')",
             "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERSINTEG) VALUES (92, 'Brinde', 'A', 'N')",
             "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_DOC, SUP_TYPE, SUP_INSESTADUAL, CIT_ID, SUP_ADDRESS, SUP_NUMBER) "
             "VALUES (1, 'Atacado | Papéis', '98765432000110', 1, '110.042.490.114', 901, 'Av. Brasil', '10')",
             "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_DOC, SUP_TYPE, SUP_INSESTADUAL, SUP_INSPRODRURAL, CIT_ID, SUP_ADDRESS) "
             "VALUES (2, 'João Produtor', '123.456.789-09', 0, '999', 'PR-1234', 902, 'Sítio Boa Vista')",
             "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_DOC, SUP_TYPE, CIT_ID, SUP_ADDRESS) "
             "VALUES (3, 'Sem Documento', '1122233300018', 1, 901, 'Rua A')",
             "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_DOC, SUP_TYPE, CIT_ID, SUP_ADDRESS) "
             "VALUES (4, 'Fora do Arquivo', '11222333000181', 1, 901, 'Rua B')",
             "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE) VALUES (1, '1102')",
             "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE) VALUES (2, '1403')",
             "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE) VALUES (3, '2102')",
             "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_CODFISCAL, PRD_BARCODE, PRD_DESCRIPTION, PRD_EMBSALE, PRD_STATUS) "
             "VALUES (1, 5, 'P001', '7891000100103', 'Caneta azul', 'UN', 'A')",
             "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_CODFISCAL, PRD_BARCODE, PRD_DESCRIPTION, PRD_EMBSALE, PRD_STATUS) "
             "VALUES (2, 5, 'P002', '7891000200209', 'Borracha | branca' || ASCII_CHAR(10) || 'macia', 'cx', 'A')",
             "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_CODFISCAL, PRD_DESCRIPTION, PRD_EMBSALE, PRD_STATUS) "
             "VALUES (3, 5, 'P003', 'Brinde', 'PC', 'A')",
             // Purchase 1: 120 + 10 at CFOP 1102 (rates 18 and 12), 50 under substitution at 1403.
             Purchase(1, 72, "2026-11-04", "A", 1234, 9, 91, 1, "55", key, "193", "2", "1"),
             Item(1, 1, 1, 1, "000", "18", "100", "100", "18", "0", "0", "0", "2"),
             Item(1, 2, 2, 2, "010", "18", "50", "0", "0", "60", "5", "3", "0", "40169200"),
             Item(1, 3, 1, 1, "000", "18", "20", "20", "3.6"),
             Item(1, 4, 1, 1, "000", "12", "10", "10", "1.2"),
             // Purchase 2: product 2 bought later at 7 under another NCM.
             Purchase(2, 71, "2026-11-20", "A", 55, 9, 91, 2, "1", "", "30"),
             Item(2, 1, 2, 1, "0", "7", "30", "30", "2.1", "0", "0", "0", "0", "40169900"),
             Purchase(3, 71, "2026-11-21", "A", 56, 9, 91, 3, "55", "", "40"),
             Item(3, 1, 1, 3, "000", "12", "40", "40", "4.8"),
             // Left out.
             Purchase(4, 71, "2026-11-06", "A", 4, 9, 92, 4, "55", "", "9"),
             Item(4, 1, 3, 1, "000", "18", "9", "9", "1.62"),
             Purchase(5, 71, "2026-11-06", "A", 5, 9, 91, 4, "57", "", "9"),
             Item(5, 1, 3, 1, "000", "18", "9", "9", "1.62"),
             Purchase(6, 71, "2026-11-06", "I", 6, 9, 91, 4, "55", "", "9"),
             Item(6, 1, 3, 1, "000", "18", "9", "9", "1.62"),
             Purchase(7, 71, "2026-11-06", "A", 7, 8, 91, 4, "55", "", "9"),
             Item(7, 1, 3, 1, "000", "18", "9", "9", "1.62"),
             Purchase(8, 71, "2026-12-01", "A", 8, 9, 91, 4, "55", "", "9"),
             Item(8, 1, 3, 1, "000", "18", "9", "9", "1.62"),
         })
        exec(sql);
}
