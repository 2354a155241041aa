/*
 * Gives each test a purchase shop of its own and the steps to enter and post an invoice in it. A
 * seeded database is built once per run; SetUp copies it, opens the copy, logs a user on and
 * builds the data modules and entry objects. newInvoice, addItem and post then work on the
 * datasets of the one module dm, in that order. value and exec go straight to the tables, so an
 * invoice changed that way needs reload before dm shows it. TearDown compares the stock ledger
 * with the stock rows before it takes everything down.
 */
#include "purchasing/tests/PurchaseFixture.h"

#include "core/base/testsupport/ShopDatabase.h"
#include "core/session/Session.h"
#include "platform/fiscal/AccessKey.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"
#include "purchasing/StockLedger.h"
#include "registrations/ProductService.h"
#include "registrations/TDmProduct.h"
#include "registrations/TDmSupplier.h"

#include <QFile>

#include <iostream>

namespace purchasetest {

namespace {

// Order matters, as later rows refer to earlier ones. COMPANY and TEMPLATENF point at each other,
// so companies go in without a template and the UPDATE links them afterwards; that works because
// each template has the id of its company. Some rows exist to be turned down or to be special:
// supplier 12, operation type 4 and cost centre 2 are inactive, product 3 keeps no stock, and
// product 7 has figure 5, which has no rule. Supplier 10 and customer 21 share one document
// number.
const char* const kSeed[] = {
    "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE, CIT_CODPAIS, CIT_NAMEPAIS) VALUES (1, 'SAO PAULO', 'SP', 3550308, 1058, 'BRASIL')",
    "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE, CIT_CODPAIS, CIT_NAMEPAIS) VALUES (2, 'CURITIBA', 'PR', 4106902, 1058, 'BRASIL')",
    "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE, CIT_CODPAIS, CIT_NAMEPAIS) VALUES (3, 'BUENOS AIRES', 'EX', 9999999, 639, 'ARGENTINA')",
    "INSERT INTO COMPANY (COP_ID, COP_NAME, COP_FANTASY, COP_STATUS, CIT_ID, COP_DOC, COP_TYPE, COP_ADDRESS, COP_NUMBER, "
    "COP_NEIGHBOR, COP_CEP, COP_TELEPHONE1, COP_INSESTADUAL, COP_REGFED, COP_WEBENVIRON, COP_PROXY, COP_PORT, COP_USER, "
    "COP_PASSWORD) VALUES (1, 'LOJA MATRIZ LTDA', 'LOJA MATRIZ', 'A', 1, '12345678000195', 1, 'RUA DA CONSOLACAO', '100', "
    "'CENTRO', '01301000', '1133334444', '111222333444', 'LP', 'H', 'proxy.loja', '3128', 'proxyuser', 'proxy-secret')",
    "INSERT INTO COMPANY (COP_ID, COP_NAME, COP_FANTASY, COP_STATUS, CIT_ID, COP_DOC, COP_TYPE, COP_REGFED) "
    "VALUES (2, 'FILIAL CURITIBA LTDA', 'FILIAL', 'A', 2, '22333444000155', 1, 'SI')",
    "INSERT INTO TEMPLATENF (TNF_ID, TNF_TEMPLATE, TNF_DESCRIPTION, TNF_SERIE, TNF_SEQNFE, COP_ID) VALUES (1, '55', 'NFE', 1, 0, 1)",
    "INSERT INTO TEMPLATENF (TNF_ID, TNF_TEMPLATE, TNF_DESCRIPTION, TNF_SERIE, TNF_SEQNFE, COP_ID) VALUES (2, '55', 'NFE', 2, 0, 2)",
    "UPDATE COMPANY SET TNF_ID = COP_ID",
    "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) VALUES (1, 'MARIA SILVA', 'MARIA', 'A', 1)",
    "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_FANTASY, SUP_DOC, CIT_ID, SUP_STATUS, SUP_OPTSIMPLES, SUP_TYPE, "
    "SUP_INSESTADUAL, SUP_CEP, SUP_TELEPHONE1) VALUES (10, 'DISTRIBUIDORA PAULISTA', 'PAULISTA', '11222333000181', 1, 'A', 'N', "
    "1, '110042490114', '01310100', '1132323232')",
    "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_DOC, CIT_ID, SUP_STATUS, SUP_OPTSIMPLES, SUP_TYPE) "
    "VALUES (11, 'ATACADO PARANA', '44555666000177', 2, 'A', 'S', 1)",
    "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_DOC, CIT_ID, SUP_STATUS, SUP_OPTSIMPLES, SUP_TYPE) "
    "VALUES (12, 'FORNECEDOR ANTIGO', '55666777000181', 1, 'I', 'N', 1)",
    "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_DOC, CIT_ID, SUP_STATUS, SUP_OPTSIMPLES, SUP_TYPE) "
    "VALUES (13, 'IMPORTADORA DEL SUR', '00000000000000', 3, 'A', 'N', 1)",
    "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_DOC, CIT_ID, SUP_STATUS, SUP_OPTSIMPLES, SUP_TYPE, SUP_INSPRODRURAL, "
    "SUP_INSESTADUAL) VALUES (14, 'SITIO SIMPLES', '66777888000199', 1, 'A', 'S', 1, 'PR123456', '110042490114')",
    "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, PEO_FANTASY, PEO_ADDRESS, PEO_NUMBER, PEO_NEIGHBOR, PEO_DOC, CIT_ID, PEO_STATUS, "
    "PEO_TYPE, PEO_CEP, PEO_TELEPHONE1, PEO_EMAIL) VALUES (20, 'JOAO DEVOLVE', 'JOAO', 'RUA A', '1', 'CENTRO', "
    "'52998224725', 1, 'A', 0, '01001000', '1130303030', 'joao@example.com')",
    "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, PEO_ADDRESS, PEO_NUMBER, PEO_DOC, CIT_ID, PEO_STATUS, PEO_TYPE) "
    "VALUES (21, 'DISTRIBUIDORA PAULISTA CLIENTE', 'RUA B', '2', '11222333000181', 1, 'A', 1)",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_INPUT) "
    "VALUES (1, 'A VISTA', 'A', 1, 0, 'S')",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_INPUT) "
    "VALUES (2, 'BOLETO 3X', 'A', 3, 30, 'S')",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_INPUT) "
    "VALUES (3, 'SEM PARCELA', 'A', 0, 0, 'S')",
    "INSERT INTO OPERATIONCOSTCENTER (OCC_ID, OCC_DESCRIPTION, OCC_STATUS) VALUES (1, 'COMPRAS DE MERCADORIA', 'A')",
    "INSERT INTO OPERATIONCOSTCENTER (OCC_ID, OCC_DESCRIPTION, OCC_STATUS) VALUES (2, 'DESATIVADO', 'I')",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, TPT_GERSINTEG, "
    "TPT_GERCONT, TPT_GERBOOKFISC, TPT_TYPEOPERATION, TPT_FINALITY, TPT_OBS, OCC_ID, COP_ID) "
    "VALUES (1, 'COMPRA PARA REVENDA', 'A', 'S', 'S', 'S', 'S', 'S', 1, '1', 'MERCADORIA PARA REVENDA', 1, 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, TPT_GERSINTEG, "
    "TPT_TYPEOPERATION, TPT_FINALITY, OCC_ID, COP_ID) VALUES (2, 'BONIFICACAO', 'A', 'N', 'S', 'N', 1, '1', 1, 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, TPT_GERSINTEG, "
    "TPT_TYPEOPERATION, TPT_FINALITY, OCC_ID, COP_ID) VALUES (3, 'DEVOLUCAO DE VENDA', 'A', 'S', 'N', 'N', 1, '3', 1, 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, TPT_TYPEOPERATION, COP_ID) "
    "VALUES (4, 'COMPRA ANTIGA', 'I', 'S', 'S', 1, 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, TPT_TYPEOPERATION, COP_ID) "
    "VALUES (5, 'PEDIDO DE VENDA', 'A', 'S', 'S', 4, 1)",
    "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (1, '1102', 'COMPRA PARA COMERCIALIZACAO')",
    "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (2, '2102', 'COMPRA DE OUTRO ESTADO')",
    "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (3, '1403', 'COMPRA COM ST')",
    "INSERT INTO ITEMTYPEOPERATION (TPT_ID, CFO_ID, ITP_STATUS) VALUES (1, 1, 'A')",
    "INSERT INTO ITEMTYPEOPERATION (TPT_ID, CFO_ID, ITP_STATUS) VALUES (1, 2, 'A')",
    "INSERT INTO ITEMTYPEOPERATION (TPT_ID, CFO_ID, ITP_STATUS) VALUES (2, 1, 'A')",
    "INSERT INTO ITEMTYPEOPERATION (TPT_ID, CFO_ID, ITP_STATUS) VALUES (3, 1, 'A')",
    "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (1, 'MERCEARIA')",
    "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (1, 'GRAOS', 1)",
    "INSERT INTO PRODUCTGENERO (PRG_ID, PRG_CLASS, PRG_DESCRIPTION) VALUES (1, 10, 'ALIMENTOS')",
    "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (1, 'TRIBUTADO 18', 'A')",
    "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (2, 'BASE REDUZIDA', 'A')",
    "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (3, 'SUBSTITUICAO', 'A')",
    "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (4, 'INTERESTADUAL', 'A')",
    "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (5, 'SEM REGRA', 'A')",
    // Figure 1: bought in São Paulo at 18 (from a Simples supplier too), from Paraná
    // at 12; sold in São Paulo at 18.
    "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, IFG_FINALITY, IFG_OPERATION, "
    "IFG_ALIQUOTA, IFG_REDUCTION, IFG_STATUS) VALUES (1, 1, 1, 'SP', 'SP', 1, '1', '00', 18, 0, 'A')",
    "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, IFG_FINALITY, IFG_OPERATION, "
    "IFG_ALIQUOTA, IFG_STATUS) VALUES (2, 1, 1, 'SP', 'SP', 1, '2', '00', 18, 'A')",
    "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, IFG_FINALITY, IFG_OPERATION, "
    "IFG_ALIQUOTA, IFG_STATUS) VALUES (3, 1, 1, 'PR', 'SP', 2, '15', '00', 12, 'A')",
    "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, IFG_FINALITY, IFG_OPERATION, "
    "IFG_ALIQUOTA, IFG_STATUS) VALUES (4, 1, 1, 'SP', 'SP', 1, '15', '00', 18, 'A')",
    "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, IFG_FINALITY, IFG_OPERATION, "
    "IFG_ALIQUOTA, IFG_STATUS) VALUES (5, 1, 1, 'EX', 'SP', 2, '1', '00', 18, 'A')",
    // Figure 2: CST 20, base reduced by 33.33 %, at 18 for any supplier.
    "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, IFG_FINALITY, IFG_OPERATION, "
    "IFG_ALIQUOTA, IFG_REDUCTION, IFG_STATUS) VALUES (6, 2, 1, 'SP', 'SP', 1, '1', '20', 18, 33.33, 'A')",
    "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, IFG_FINALITY, IFG_OPERATION, "
    "IFG_ALIQUOTA, IFG_REDUCTION, IFG_STATUS) VALUES (7, 2, 1, 'SP', 'SP', 1, '15', '20', 18, 33.33, 'A')",
    "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, IFG_FINALITY, IFG_OPERATION, "
    "IFG_ALIQUOTA, IFG_STATUS) VALUES (8, 2, 1, 'SP', 'SP', 1, '2', '20', 18, 'A')",
    // Figure 3: CST 10 at rate 0, the substitution's rates 18 and 12.
    "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, IFG_FINALITY, IFG_OPERATION, "
    "IFG_ALIQUOTA, IFG_REDCOMM, IFG_SITENTRY, IFG_TYPEVALUE, IFG_STATUS) VALUES (9, 3, 1, 'SP', 'SP', 1, '1', '10', 0, 18, "
    "12, 40, 'A')",
    // Figure 4: the interstate shares.
    "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, IFG_FINALITY, IFG_OPERATION, "
    "IFG_ALIQUOTA, IFG_REDUCTION, IFG_DIFICMSFCPUFDST, IFG_DIFICMSUFDEST, IFG_ICMSINTEREST, IFG_ICMSPARTILHA, IFG_STATUS) "
    "VALUES (10, 4, 1, 'SP', 'SP', 1, '1', '00', 12, 0, 2, 18, 12, 60, 'A')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_BARCODE, PRD_NCM, PRD_CODFISCAL, PRD_PRICESALE, "
    "PRD_EMBSALE, PRD_TYPEDISCOUNT, PRD_VALUEDISCOUNT, PRD_CONTROLSTOCK, PRD_STATUS, PRD_ORIGEM, PRD_MARKUP, PRD_MRGLUCRO, "
    "PRD_IPI, PRD_GARANTIA) VALUES (1, 1, 1, 1, 'ARROZ TIPO 1 5KG', '7891000100103', '10063021', 'A1', 25.90, 'UN', 'P', 10, "
    "'S', 'A', 'NC', 30, 40, 0, 90)",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_BARCODE, PRD_NCM, PRD_CODFISCAL, PRD_PRICESALE, "
    "PRD_EMBSALE, PRD_TYPEDISCOUNT, PRD_CONTROLSTOCK, PRD_STATUS, PRD_ORIGEM, PRD_MARKUP, PRD_MRGLUCRO, PRD_IPI) "
    "VALUES (2, 1, 1, 1, 'FEIJAO CARIOCA 1KG', '7891000200209', '07133399', 'B2', 8.50, 'UN', 'F', 'S', 'A', 'NC', 30, 40, 0)",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_CODFISCAL, PRD_PRICESALE, PRD_EMBSALE, "
    "PRD_CONTROLSTOCK, PRD_STATUS, PRD_ORIGEM, PRD_MARKUP, PRD_MRGLUCRO, PRD_IPI) "
    "VALUES (3, 1, 1, 1, 'SACOLA RETORNAVEL', 'S3', 3, 'UN', 'N', 'A', 'NC', 30, 40, 0)",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_CODFISCAL, PRD_PRICESALE, PRD_EMBSALE, "
    "PRD_CONTROLSTOCK, PRD_STATUS, PRD_ORIGEM, PRD_MARKUP, PRD_MRGLUCRO, PRD_IPI) "
    "VALUES (4, 1, 1, 2, 'OLEO DE SOJA 900ML', 'R4', 9, 'UN', 'S', 'A', 'NC', 30, 40, 0)",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_CODFISCAL, PRD_PRICESALE, PRD_EMBSALE, "
    "PRD_CONTROLSTOCK, PRD_STATUS, PRD_ORIGEM, PRD_MARKUP, PRD_MRGLUCRO, PRD_IPI) "
    "VALUES (5, 1, 1, 3, 'REFRIGERANTE 2L', 'T5', 9, 'UN', 'S', 'A', 'NC', 30, 40, 0)",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_CODFISCAL, PRD_PRICESALE, PRD_EMBSALE, "
    "PRD_CONTROLSTOCK, PRD_STATUS, PRD_ORIGEM, PRD_MARKUP, PRD_MRGLUCRO, PRD_IPI) "
    "VALUES (6, 1, 1, 4, 'CAFE TORRADO 500G', 'U6', 20, 'UN', 'S', 'A', 'NC', 30, 40, 0)",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_CODFISCAL, PRD_PRICESALE, PRD_EMBSALE, "
    "PRD_CONTROLSTOCK, PRD_STATUS, PRD_ORIGEM) VALUES (7, 1, 1, 5, 'SEM REGRA FISCAL', 'V7', 1, 'UN', 'S', 'A', 'NC')",
    "INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, SUP_ID, PDS_IDSUP, PDS_STATUS) VALUES (1, 1, 10, 'ARZ-01', 'A')",
    "INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, SUP_ID, PDS_IDSUP, PDS_STATUS) VALUES (2, 2, 10, 'FJ-02', 'A')",
    "INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, SUP_ID, PDS_IDSUP, PDS_STATUS) VALUES (3, 2, 11, 'PR-FEIJAO', 'A')",
};

// One statement run once per product with the id bound. It writes rows for company 1 only, so a
// test on the branch finds none from here.
const char* const kTaxRows =
    "INSERT INTO PRODUCTXIMPOST (PRD_ID, COP_ID, PRI_PISSAIDA, PRI_COFINSSAIDA, PRI_CSTPISENTRADA, PRI_CSTCOFINSENTRADA, "
    "PRI_STATUS) VALUES (:PRD_ID, 1, 0.65, 3, 50, 50, 'A')";

// The complete set of parameters in the template, because makeTemplate deletes the existing ones
// before it writes these for both companies.
const char* const kParameters[][2] = {
    {"COMPANY", "1"}, {"PAYMENT", "1"}, {"FIRSTPAY", "1"}, {"SHOWREFENCE", "0"}, {"CANCELDATESALE", "0"},
};

// Builds the database file that the tests copy: the shop database, then the seed, the tax rows and
// the parameters. The connection is local and is gone when the function returns, so it is no
// longer open when a test makes its copy.
QString makeTemplate()
{
    const QString file = CopyShopDatabase(QStringLiteral("purchasing"));
    DbConnection c(ScratchDbParams(file));
    for (const char* sql : kSeed) {
        // A failing statement is reported together with its SQL and the loop goes on, so one run
        // shows all the seed rows that no longer fit the schema. The statements after the loop are
        // not caught.
        try {
            c.execute(QString::fromUtf8(sql));
        } catch (const DbError& e) {
            ADD_FAILURE() << sql << "\n" << e.message().toStdString();
        }
    }
    // Product 7 is left out on purpose of the count: it has neither a fiscal rule nor a tax row.
    for (int product = 1; product <= 6; ++product)
        c.execute(QString::fromLatin1(kTaxRows), {{QStringLiteral("PRD_ID"), product}});
    // Removes the parameters that came with the shop database, so that tests depend only on the
    // values listed here.
    c.execute(QStringLiteral("DELETE FROM SYSTEMPARAMETERSXCOMP"));
    for (int company : {kCompany, kBranch})
        for (const auto& p : kParameters)
            c.execute(QStringLiteral("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, "
                                     "SP_REGUSER, COP_ID) VALUES ('BACKOFFICE', :CODE, :VALUE, 'A', CURRENT_DATE, 'ADM', :COP)"),
                      {{QStringLiteral("CODE"), QString::fromLatin1(p[0])},
                       {QStringLiteral("VALUE"), QString::fromLatin1(p[1])},
                       {QStringLiteral("COP"), company}});
    return file;
}

} // namespace

// Makes a 44-digit key from 25 fixed digits, the number padded to nine, nine more fixed digits and
// the check digit over those 43. For 4321 the middle part is 000004321. The fixed digits hold the
// document of supplier 10, then 55 and 001, the model and series that newInvoice writes; they stay
// the same whatever supplier the invoice has. The number must fit in nine digits, as a longer one
// would lengthen the key.
QString ValidNfeKey(int number)
{
    const QString first43 = QStringLiteral("3524011122233300018155001") + QStringLiteral("%1").arg(number, 9, 10, QLatin1Char('0')) +
                            QStringLiteral("112345678");
    return first43 + QString::number(AccessKey::checkDigit(first43));
}

const QString& PurchaseTemplate()
{
    // A static local is initialised on the first call only, so the seeding is paid for once per
    // run. Tests must work on copies and leave this file alone, or they would affect those that
    // follow.
    static const QString file = makeTemplate();
    return file;
}

// The order follows the dependencies: file, connection, day log, message recorder, session, then
// the modules and the entries that refer to them. The members are built anew for each test.
void PurchaseFixture::SetUp()
{
    path = TestEnv::newDatabasePath(QStringLiteral("purchase"));
    // Stops SetUp when the copy fails, which leaves the connection closed; TearDown allows for
    // that. QFile::copy does not overwrite, so the path has to be a new one.
    ASSERT_TRUE(QFile::copy(PurchaseTemplate(), path));
    // A copied file takes over the permissions of its source, so reading and writing are granted
    // before the database is opened.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    db.open(ScratchDbParams(path));
    // Started before the modules are built, so lines they log from the start are kept for the
    // printout after a failure.
    dayLog.start();
    boxes = std::make_unique<MessageRecorder>();
    // The session is shared by the whole process, not owned by the fixture. It is set before any
    // module exists, and TearDown clears it so that the next test does not inherit it.
    CurrentSession().logOn(path, {1, QStringLiteral("MARIA"), QStringLiteral("MARIA SILVA"), 1},
                           {kCompany, QStringLiteral("12345678000195")});
    // dm, productData and suppliers stand on the connection alone. The product service wraps
    // productData, entry refers to dm and suppliers, and items to dm and products, so each is
    // created after what it refers to.
    dm = std::make_unique<TDmDriveBuy>(db);
    productData = std::make_unique<TDmProduct>(db);
    products = std::make_unique<ProductService>(*productData);
    suppliers = std::make_unique<TDmSupplier>(db);
    entry = std::make_unique<DriveBuyEntry>(*dm, *suppliers);
    items = std::make_unique<ItemDriveBuyEntry>(*dm, *products);
}

// Adds up the active stock rows of a product without going through the ledger, which makes it the
// yardstick for the ledger's own figures. Company 0 means all companies together. Debits are
// stored as negative quantities, so a plain sum is the balance: rows of 5 and -1.5 give 3.5.
Money PurchaseFixture::directStock(int productId, int companyId)
{
    const QString sql = companyId == 0
                            ? QStringLiteral("SELECT SUM(PRS_QTDE) FROM PRODUCTXSTOCK WHERE PRS_STATUS = 'A' AND PRD_ID = :P")
                            : QStringLiteral("SELECT SUM(PRS_QTDE) FROM PRODUCTXSTOCK WHERE PRS_STATUS = 'A' AND PRD_ID = :P "
                                             "AND COP_ID = :C");
    return money(value(sql, {{QStringLiteral("P"), productId}, {QStringLiteral("C"), companyId}}));
}

// Checks the stock of the whole shop after each test, then releases what SetUp made. A test that
// writes stock rows by hand is checked in the same way.
void PurchaseFixture::TearDown()
{
    // The connection is closed if SetUp stopped at the copy. The check is then skipped, and the
    // resets below do nothing on pointers that were never filled.
    if (db.isOpen()) {
        // The ledger's balances agree with the rows, whatever the test wrote.
        const DbResult ids = db.query(QStringLiteral("SELECT PRD_ID FROM PRODUCT ORDER BY PRD_ID"));
        QList<int> all;
        for (int row = 0; row < ids.rowCount(); ++row)
            all << ids.value(row, 0).toInt();
        // The balances are asked for in three ways: all products in one call, one product over all
        // companies, and one product in each company. They must all agree with the plain sum, so a
        // change to one query that is not made in the others shows up here.
        const QHash<int, Money> viewed = StockBalances(db, all);
        for (int id : all) {
            EXPECT_EQ(StockBalance(db, id), directStock(id)) << "product " << id;
            EXPECT_EQ(viewed.value(id), directStock(id)) << "product " << id;
            for (int company : {kCompany, kBranch})
                EXPECT_EQ(StockBalance(db, id, company), directStock(id, company)) << "product " << id;
        }
    }
    // Comes after the stock check, so a mismatch found there prints the log too, and before
    // dayLog.stop().
    if (HasFailure())
        for (const QString& line : dayLog.lines())
            std::cerr << "day log: " << line.toStdString() << "\n";
    // The reverse of the dependencies: items and entry go before the services and modules they
    // refer to, and all of them before the connection is closed.
    items.reset();
    entry.reset();
    products.reset();
    productData.reset();
    suppliers.reset();
    dm.reset();
    boxes.reset();
    dayLog.stop();
    CurrentSession().clear();
    db.close();
}

// Reads from the database itself, so it shows what was really written and not what a dataset holds
// in memory.
QVariant PurchaseFixture::value(const QString& sql, const QVariantMap& params)
{
    return db.queryValue(sql, params);
}

// Writes past the datasets. An invoice that is already open in dm keeps its old values until
// reload() is called.
void PurchaseFixture::exec(const QString& sql, const QVariantMap& params)
{
    db.execute(sql, params);
}

// Changes the value for all companies at once. It is an UPDATE, so a code that has no row stays
// absent and nothing is reported; putParameter is the one for new codes.
void PurchaseFixture::setParameter(const QString& code, const QString& v)
{
    exec(QStringLiteral("UPDATE SYSTEMPARAMETERSXCOMP SET SP_VALUE = :V WHERE SP_CODE = :C"),
         {{QStringLiteral("V"), v}, {QStringLiteral("C"), code}});
    // The module keeps parameters it has read, so without this it could go on using the old value.
    dm->ClearParameterCache();
}

// Works whether or not the code exists: old rows are deleted first, so each company ends up with
// exactly one row for it.
void PurchaseFixture::putParameter(const QString& code, const QString& value)
{
    exec(QStringLiteral("DELETE FROM SYSTEMPARAMETERSXCOMP WHERE SP_CODE = :C"), {{QStringLiteral("C"), code}});
    for (int company : {kCompany, kBranch})
        exec(QStringLiteral("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, SP_REGUSER, "
                            "COP_ID) VALUES ('BACKOFFICE', :C, :V, 'A', CURRENT_DATE, 'ADM', :COP)"),
             {{QStringLiteral("C"), code}, {QStringLiteral("V"), value}, {QStringLiteral("COP"), company}});
    dm->ClearParameterCache();
}

// The three accessors look up a field by name in the invoice, item and price datasets. They give
// access to the row the dataset stands on, so they follow it when another invoice is opened.
DataField* PurchaseFixture::field(const char* name) const
{
    return dm->cdsDriveBuy->FieldByName(QString::fromLatin1(name));
}

DataField* PurchaseFixture::itemField(const char* name) const
{
    return dm->cdsItemDriveBuy->FieldByName(QString::fromLatin1(name));
}

DataField* PurchaseFixture::priceField(const char* name) const
{
    return dm->cdsPriceProduct->FieldByName(QString::fromLatin1(name));
}

// Starts an invoice and fills in its header up to the payment method, leaving it ready for
// addItem. For an invoice of one's own the supplier argument is a customer's code and number is
// not used.
void PurchaseFixture::newInvoice(int typeOperation, int supplier, int payment, IssuerKind kind, int number)
{
    ASSERT_TRUE(entry->NewInvoice(kind).ok());
    // Writes the code and has it checked at once, as Enter does in the field. The assertion ends
    // only the lambda, so after a refusal the next code is still keyed and may fail as well.
    const auto keyed = [this](const char* name, int code, HeaderKind header) {
        field(name)->setAsInteger(code);
        const Outcome r = entry->HeaderEntered(header);
        ASSERT_TRUE(r.ok()) << name << ": " << r.text().toStdString();
    };
    keyed("TPT_ID", typeOperation, HeaderKind::TypeOperation);
    // The other party is entered differently in the two cases: a customer is chosen through the
    // entry object, while a supplier is keyed by code like the other header fields.
    if (kind == IssuerKind::Own) {
        const Outcome r = entry->CustomerChosen(supplier);
        ASSERT_TRUE(r.ok()) << r.text().toStdString();
    } else {
        keyed("SUP_ID", supplier, HeaderKind::Issuer);
        // A third party's document brings its own model, series, number and key, so they are typed
        // in here. The key is built from the same number and agrees with it.
        field("DVB_MODELNFE")->setAsString(QStringLiteral("55"));
        field("DVB_SERIE")->setAsString(QStringLiteral("1"));
        field("DVB_NUMBER")->setAsInteger(number);
        field("DVB_KEYACCESS")->setAsString(ValidNfeKey(number));
    }
    // Keyed last in both cases, once the operation type and the other party are known.
    keyed("PAY_ID", payment, HeaderKind::Payment);
}

// Adds one item by quantity and line total, and returns the first outcome that is not ok so that a
// test can examine a refusal. The unit value is not passed in but follows from the two: 4 for
// 1.234,56 makes 308,64 each.
Outcome PurchaseFixture::addItem(int product, const char* quantity, const char* total)
{
    const Outcome started = entry->StartItemInsert();
    // Nothing has been inserted yet at this point, so there is nothing to cancel.
    if (!started.ok())
        return started;
    items->Show();
    itemField("PRD_ID")->setAsInteger(product);
    const Outcome found = items->ProductEntered();
    if (!found.ok()) {
        // Drops the unfinished line, so that the test can go on with another item or post the
        // invoice.
        items->Cancel();
        return found;
    }
    // Both values must be in place before TotalEntered, which works from them.
    itemField("IDB_QUANTIDY")->setAsMoney(money(quantity));
    itemField("IDB_VALUETOT")->setAsMoney(money(total));
    items->TotalEntered();
    const Outcome posted = items->PostItem();
    // The line is cancelled only when posting was refused or failed with a message. Any other
    // outcome that is not ok leaves it open, so the test can still look at it or carry on with it.
    if (!posted.ok() && !posted.message.isEmpty() && (posted.refused() || posted.failed()))
        items->Cancel();
    return posted;
}

// Each call builds a new posting object on dm, so a test may post again after a refusal without
// state left over from the first attempt.
Outcome PurchaseFixture::post(const DriveBuyPostInput& input)
{
    DriveBuyPosting posting(*dm);
    return posting.Post(input);
}

// Opens the stored invoice in dm afresh. Call it after changing the invoice's rows through exec,
// and before reading fields or building a report from them.
void PurchaseFixture::reload(int id, int company)
{
    dm->OpenInvoice(id, company);
}

// Reads the id from the row the invoice dataset stands on, so it belongs to the invoice posted or
// opened last.
int PurchaseFixture::invoiceId() const
{
    return dm->cdsDriveBuy->FieldByName(QStringLiteral("DVB_ID"))->asInteger();
}

} // namespace purchasetest
