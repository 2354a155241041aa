/*
 * Builds one seeded shop database per test program and gives out file copies of it, so the slow
 * seeding is done once and tests do not see each other's changes. CopyPosShop asks PosTemplate for
 * the path, which builds the template on first use and remembers it. InsertSale then writes
 * finished sales into whichever copy the caller has connected to. The ids in the SQL text are
 * literals that must stay equal to the constants in the header.
 */
#include "pos/testsupport/PosFixture.h"

#include "core/base/testsupport/ShopDatabase.h"
#include "core/base/testsupport/TestQueries.h"
#include "core/logon/PasswordHash.h"
#include "core/system/SystemInfo.h"
#include "platform/devices/sat/testsupport/SatEmulatorControl.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"
#include "pos/CounterStartup.h"

#include <QFile>

#include <gtest/gtest.h>

namespace postest {

namespace {

// Ordered so that a row comes after those it names: the city before the company and the people,
// the section before the group, and both of these and the fiscal figure before the products. Users
// and terminals are inserted separately because some of their values are known only at run time.
const char* const kSeed[] = {
    "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE) VALUES (1, 'SAO PAULO', 'SP', 3550308)",
    "INSERT INTO COMPANY (COP_ID, COP_NAME, COP_FANTASY, COP_STATUS, CIT_ID, COP_DOC, COP_TYPE, COP_ADDRESS, COP_NUMBER, "
    "COP_NEIGHBOR, COP_CEP, COP_TELEPHONE1, COP_INSESTADUAL, COP_INSMUNICIPAL, COP_REGEST) VALUES (1, 'LOJA MODELO LTDA', "
    "'LOJA MODELO', 'A', 1, '11222333000181', 1, 'RUA XV DE NOVEMBRO', '100', 'CENTRO', '01020300', '1133334444', "
    "'111111111111', '123', 'SI')",
    "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, PEO_ADDRESS, PEO_NUMBER, CIT_ID, PEO_STATUS, PEO_TYPE) "
    "VALUES (888888, 'CONSUMIDOR FINAL', 'X', '0', 1, 'A', 0)",
    "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, PEO_ADDRESS, PEO_NUMBER, CIT_ID, PEO_STATUS, PEO_TYPE) "
    "VALUES (2, 'CLIENTE INATIVO', 'X', '0', 1, 'I', 0)",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_ECF, PAY_OUTPUT, PAY_TEF) "
    "VALUES (1, 'DINHEIRO', 'A', 0, 0, 1, 'S', 0)",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_ECF, PAY_OUTPUT, "
    "PAY_CREDITDEBIT, PAY_TAXCREDITDEBIT, PAY_TEF) VALUES (3, 'CARTAO', 'A', 1, 0, 3, 'S', 'S', 2.5, 0)",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_ECF, PAY_OUTPUT, PAY_TEF) "
    "VALUES (4, 'CREDIARIO', 'A', 3, 30, 4, 'S', 0)",
    "INSERT INTO SALESMAN (SLM_ID, SLM_NAME, SLM_ADDRESS, CIT_ID, SLM_STATUS, USU_ECF) VALUES (1, 'VENDEDOR', 'RUA A', 1, 'A', 5)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERECF, TPT_TYPEOPERATION, COP_ID) "
    "VALUES (50, 'VENDA ECF', 'A', 'S', 8, 1)",
    "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (1, 'MERCEARIA')",
    "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (1, 'GRAOS', 1)",
    "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (1, 'TRIBUTADO 18', 'A')",
    "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (1, '5102', 'VENDA DE MERCADORIA')",
    "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, IFG_STATUS, IFG_FINALITY, "
    "IFG_CSOSN, IFG_ALIQUOTA) VALUES (1, 1, 1, 'SP', 'SP', 1, 'A', '17', '102', 18)",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, SSP_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, PRD_NCM, "
    "PRD_PRICESALE, PRD_EMBSALE, PRD_CONTROLSTOCK, PRD_STATUS, PRD_PESADO) "
    "VALUES (1, 1, 1, 1, 'ARROZ TIPO 1 5KG', 'ARROZ 5KG', '7891000100103', '10063021', 25.90, 'UN', 'S', 'A', 'N')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, SSP_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, PRD_NCM, "
    "PRD_PRICESALE, PRD_EMBSALE, PRD_CONTROLSTOCK, PRD_STATUS, PRD_PESADO) "
    "VALUES (2, 1, 1, 1, 'FEIJAO CARIOCA 1KG', 'FEIJAO 1KG', '7891000200209', '07133319', 8.49, 'UN', 'S', 'A', 'N')",
};

// Seeds a new copy of the base shop and returns its path. The connection is a local, so it is gone
// before the file is copied for a test.
QString makeTemplate()
{
    const QString path = CopyShopDatabase(QStringLiteral("pos"));
    DbConnection c(ScratchDbParams(path));
    for (const char* sql : kSeed)
        ExecOrFail(c, QString::fromUtf8(sql));
    const struct {
        int id;
        const char* name;
        const char* login;
        const char* status;
        int type;
        const char* password;
    } users[] = {
        {kSupervisor, "MARIA SILVA", "MARIA", "A", 1, kSupervisorPassword},
        {kOperator, "CAIXA UM", "CAIXA", "A", 2, kOperatorPassword},
        {kOtherOperator, "JOSE SOUZA", "JOSE", "A", 2, "5555"},
        {kInactiveUser, "ANTIGO", "ANTIGO", "I", 2, "0000"},
    };
    // Passwords are stored as hashes computed here, so a test logs on with the plain text from the
    // table above.
    for (const auto& u : users)
        c.execute(QStringLiteral("INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER, USU_PASSWORD) "
                                 "VALUES (:ID, :NAME, :LOGIN, :STATUS, :TYPE, :PASSWORD)"),
                  {{"ID", u.id},
                   {"NAME", QString::fromLatin1(u.name)},
                   {"LOGIN", QString::fromLatin1(u.login)},
                   {"STATUS", QString::fromLatin1(u.status)},
                   {"TYPE", u.type},
                   {"PASSWORD", HashPassword(QString::fromLatin1(u.password), 1000)}});
    // This machine's terminal and another machine's.
    const QString terminal = QStringLiteral(
        "INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, PST_DESCRIPTION, COP_ID, PEO_ID, PST_KEYHARDDISK, "
        "PST_TYPEEQUIPAMENT, PST_SATDLL, PST_STATUS, PST_MFEMODEEMISSION, PST_OPENBOX, PST_CLOSECASH, PST_PORT, "
        "PST_TYPPESPRODUCT, PST_SATMODELPRINT, PST_LINEBUFFER, PST_MODEL, PST_SATPATHDLL, PST_SATVERSION, PST_SATUTF8, "
        "PST_SATPGCODE, PST_SATLOCATION, PST_SATSIGNATURE) VALUES (:ID, :NUMBER, :DESCRIPTION, 1, 888888, :KEY, 'S', 0, "
        "'A', 'NORMAL', 'S', 'N', 'capture:gaveta', 'S', 1, 0, 0, :LIBRARY, '0.07', 'S', 65001, 1, :SIGNATURE)");
    // Both rows come from one statement and differ in id, number, description and key. This
    // machine's row carries the key the program finds at run time, while the other has a fixed
    // text, so looking a terminal up by this machine's key leads to kTerminal.
    for (const auto& t : {std::pair<int, QString>{kTerminal, GetVolumeSerial()},
                          std::pair<int, QString>{kOtherTerminal, QStringLiteral("OUTRA-MAQUINA")}})
        c.execute(terminal, {{"ID", t.first},
                             {"NUMBER", t.first},
                             {"DESCRIPTION", QStringLiteral("CAIXA %1").arg(t.first)},
                             {"KEY", t.second},
                             {"LIBRARY", SatEmulatorControl::libraryPath()},
                             {"SIGNATURE", QString::fromLatin1(SatEmulatorControl::kSignature)}});
    // Comes after the users are inserted, and covers the two active operators; the supervisor and
    // the inactive user are not mirrored.
    MirrorPointSaleOperator(c, kOperator);
    MirrorPointSaleOperator(c, kOtherOperator);
    return path;
}

} // namespace

// The local static is built on the first call and kept until the program ends. The language makes
// this initialisation thread-safe, and if makeTemplate throws, the next call tries again.
const QString& PosTemplate()
{
    static const QString path = makeTemplate();
    return path;
}

// A failed copy is recorded as a non-fatal test failure and the path is still returned, so the
// test runs on but is marked as failed. QFile::copy does not overwrite, so the path must not exist
// yet.
QString CopyPosShop(const QString& hint)
{
    const QString path = TestEnv::newDatabasePath(hint);
    if (!QFile::copy(PosTemplate(), path))
        ADD_FAILURE() << "cannot copy the test shop to " << path.toStdString();
    // The copy takes over the template file's permissions; setting them here makes it writable
    // whatever those were.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// Money counts in ten-thousandths, hence the factor of 100: 2590 cents become 259000 units, which
// is 25.90.
Money Cents(qint64 cents)
{
    return Money::fromUnits(cents * 100);
}

// Writes the sale, its payments and the optional XML row as one unit. The total and the change are
// stored as given and are not checked against the payments, so the caller must supply figures that
// agree.
void InsertSale(DbConnection& db, const TestSale& s)
{
    DbTransaction tx = db.begin();
    // :POS appears twice in the statement, so the sale's number equals its id.
    DbStatement sale = db.prepare(QStringLiteral(
        "INSERT INTO POINTSALE (POS_ID, PST_ID, COP_ID, PEO_ID, UPS_ID, SYS_DATE, POS_STATUS, POS_VALUETOTGERAL, "
        "POS_VALUEDISCOUNT, POS_VLRRECEBIDO, POS_VLRRTROCO, POS_MFEMODEEMISSION, POS_EXPORTED, POS_NUMBER) "
        "VALUES (:POS, :PST, 1, 888888, :UPS, :DAY, :STATUS, :TOTAL, 0, :RECEIVED, :CHANGE, :MODE, 'N', :POS)"));
    // The received amount is the sum of the payments: 20.00 and 10.00 give 30.00, which for a
    // total of 25.90 calls for a change of 4.10 from the caller. Without payments it stays zero.
    Money received;
    for (const SalePayment& p : s.payments)
        received += p.value;
    sale.execute(tx, QVariantMap{{"POS", s.posId},
                                 {"PST", s.terminal},
                                 {"UPS", s.operatorId},
                                 {"DAY", s.date},
                                 {"STATUS", QString(s.status)},
                                 {"TOTAL", QVariant::fromValue(s.total)},
                                 {"RECEIVED", QVariant::fromValue(received)},
                                 {"CHANGE", QVariant::fromValue(s.change)},
                                 {"MODE", s.mode}});
    DbStatement payment = db.prepare(QStringLiteral(
        "INSERT INTO POINTSALEXPAYMENT (PSP_ID, PAY_ID, POS_ID, PST_ID, PSP_VALUEBUY) VALUES (:PSP, :PAY, :POS, :PST, :V)"));
    // Payment keys are counted up from ten times the sale's id, so sale 7 with two payments gets
    // 71 and 72. That leaves room for ten payments; an eleventh would take 81, the first key of
    // sale 8.
    int row = s.posId * 10;
    for (const SalePayment& p : s.payments)
        payment.execute(tx, QVariantMap{{"PSP", ++row},
                                        {"PAY", p.paymentId},
                                        {"POS", s.posId},
                                        {"PST", s.terminal},
                                        {"V", QVariant::fromValue(p.value)}});
    // The XML row reuses the sale's id as its own key, so there is one such row to a sale.
    if (s.withXml)
        db.prepare(QStringLiteral("INSERT INTO POINTSALEXML (PSL_ID, POS_ID, PST_ID, SYS_DATE, PSL_XML, PSL_STATUS, PSL_TYPE) "
                                  "VALUES (:PSL, :POS, :PST, CURRENT_TIMESTAMP, :XML, 'A', 'O')"))
            .execute(tx, QVariantMap{{"PSL", s.posId}, {"POS", s.posId}, {"PST", s.terminal},
                                     {"XML", QByteArray("<CFe/>")}});
    // Until here nothing is visible to other transactions, so a reader never meets a sale without
    // its payments.
    tx.commit();
}

} // namespace postest
