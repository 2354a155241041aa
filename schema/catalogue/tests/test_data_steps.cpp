/*
 * Checks the data steps of the upgrade one by one against small databases. Most tests create the
 * tables a step touches, insert one row per case the step must tell apart, run the step twice and
 * compare the resulting rows as text; the second run has to leave everything as it was. Steps that
 * only fill gaps share one parameterised test, and the numbering of document models has another.
 * The last two look at the table that maps step names to functions and at the drawing of keys by
 * several connections at once.
 */
#include "core/params/SystemParameters.h"
#include "platform/testsupport/TestEnv.h"
#include "schema/catalogue/DataSteps.h"
#include "schema/catalogue/DataStepsSupport.h"
#include "schema/catalogue/tests/DataStepFixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <thread>
#include <vector>

namespace {

using DataSteps = DataStepFixture;

// Companies 1 and 3 are the ones to change. The certificate's series picks the set of libraries:
// A3 gives company 1 the Capicom set, A1 gives company 3 the OpenSSL set. Company 2 has all five
// values and keeps them, 4 is inactive, and 5 has no certificate to go by.
TEST_F(DataSteps, CompanyLibrariesFollowTheCertificateOfCompaniesLackingOne)
{
    tables({"COMPANY", "CERTIFYELETRONIC"});
    exec("INSERT INTO CERTIFYELETRONIC (CET_ID, CET_SERIE) VALUES (1, 'A3')");
    exec("INSERT INTO CERTIFYELETRONIC (CET_ID, CET_SERIE) VALUES (2, 'A1')");
    exec("INSERT INTO COMPANY (COP_ID, COP_STATUS, CET_ID) VALUES (1, 'A', 1)");
    exec("INSERT INTO COMPANY (COP_ID, COP_STATUS, CET_ID, COP_SSLLIB, COP_CRYPTLIB, COP_HTTPLIB, COP_XMLSIGN, COP_SSLTYPE) "
         "VALUES (2, 'A', 2, 'a', 'b', 'c', 'd', 'e')");
    // One empty library name and an unset SSL type are enough for the whole set to be replaced: a,
    // b and c do not survive in company 3.
    exec("INSERT INTO COMPANY (COP_ID, COP_STATUS, CET_ID, COP_SSLLIB, COP_CRYPTLIB, COP_HTTPLIB, COP_XMLSIGN) "
         "VALUES (3, 'A', 2, 'a', 'b', 'c', '')");
    exec("INSERT INTO COMPANY (COP_ID, COP_STATUS, CET_ID) VALUES (4, 'I', 2)");
    exec("INSERT INTO COMPANY (COP_ID, COP_STATUS) VALUES (5, 'A')");

    runTwice(DataStep01);

    // NULL in capitals is a text stored in COP_SSLTYPE; a real database NULL would read null, as
    // it does for companies 4 and 5.
    EXPECT_EQ(rows("SELECT COP_ID, COP_SSLLIB, COP_CRYPTLIB, COP_HTTPLIB, COP_XMLSIGN, COP_SSLTYPE FROM COMPANY ORDER BY 1"),
              QStringList({"1|libCapicom|cryCapicom|httpWinINet|xsMsXmlCapicom|NULL",
                           "2|a|b|c|d|e",
                           "3|libOpenSSL|cryOpenSSL|httpOpenSSL|xsXmlSec|LT_all",
                           "4|null|null|null|null|null",
                           "5|null|null|null|null|null"}));
}

// The rows already there must win over the seeds, and an inactive company is seeded like an active
// one. SeedSystemParameters then works on the same database, straight through the connection and
// without the context.
TEST_F(DataSteps, UpgradeSeedsTheParametersOfItsOwnListAndTheLogOnAddsTheNewest)
{
    tables({"COMPANY", "SYSTEMPARAMETERS", "SYSTEMPARAMETERSXCOMP"});
    exec("INSERT INTO COMPANY (COP_ID, COP_STATUS) VALUES (1, 'A')");
    exec("INSERT INTO COMPANY (COP_ID, COP_STATUS) VALUES (2, 'I')");
    exec("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, SP_REGUSER, COP_ID) "
         "VALUES ('ZAFIRANTA', 'PAYMENT', '5', 'A', '2020-01-01', 'JOAO', 1)");
    // The table's key is SP_CODE with COP_ID, without SP_TYPE. This row therefore occupies the
    // code COMPANY for company 2, although the seeds are of another type.
    exec("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, SP_REGUSER, COP_ID) "
         "VALUES ('BACKOFFICE', 'COMPANY', '9', 'A', '2020-01-01', 'JOAO', 2)");
    exec("INSERT INTO SYSTEMPARAMETERS (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, SP_REGUSER) "
         "VALUES ('BACKOFFICE', 'OLD', '1', 'A', '2020-01-01', 'JOAO')");
    exec("INSERT INTO SYSTEMPARAMETERS (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, SP_REGUSER) "
         "VALUES ('OTHER', 'KEEP', '1', 'A', '2020-01-01', 'JOAO')");

    runTwice(DataStep02);

    // Both companies end with 48 codes. Company 1 has 48 of type ZAFIRANTA, its own PAYMENT row
    // among them; company 2 has 47, and its BACKOFFICE row holds the 48th code.
    EXPECT_EQ(rows("SELECT COP_ID, SP_TYPE, COUNT(*) FROM SYSTEMPARAMETERSXCOMP GROUP BY 1, 2 ORDER BY 1, 2"),
              QStringList({"1|ZAFIRANTA|48", "2|BACKOFFICE|1", "2|ZAFIRANTA|47"}));
    EXPECT_EQ(rows("SELECT SP_VALUE, SP_REGUSER FROM SYSTEMPARAMETERSXCOMP WHERE SP_CODE = 'PAYMENT' AND COP_ID = 1"),
              QStringList({"5|JOAO"}));
    EXPECT_EQ(rows("SELECT SP_TYPE, SP_VALUE FROM SYSTEMPARAMETERSXCOMP WHERE SP_CODE = 'COMPANY' AND COP_ID = 2"),
              QStringList({"BACKOFFICE|9"}));
    EXPECT_EQ(value("SELECT COUNT(*) FROM SYSTEMPARAMETERSXCOMP WHERE SP_CODE IN ('SENDPDF', 'COMANDTABLE')").toInt(), 0);
    // Stored as they stand: the backslash, the trailing blank, the accents.
    EXPECT_EQ(value("SELECT SP_VALUE FROM SYSTEMPARAMETERSXCOMP WHERE SP_CODE = 'PATHEXEUPDATE' AND COP_ID = 1").toString(),
              QStringLiteral("C:\\"));
    // The appended mark puts the stored trailing blank inside the text, where no trimming on the
    // way can drop it unnoticed.
    EXPECT_EQ(value("SELECT SP_DESCRIPTION || '#' FROM SYSTEMPARAMETERSXCOMP WHERE SP_CODE = 'CONTROLACESS' AND COP_ID = 2")
                  .toString(),
              QStringLiteral("1 - HABILITA BOTAO CONTROLE DE ACESSO #"));
    EXPECT_EQ(rows("SELECT SP_VALUE, SP_STATUS, SP_REGUSER, SP_DESCRIPTION FROM SYSTEMPARAMETERSXCOMP "
                   "WHERE SP_CODE = 'DAYOFTRADE' AND COP_ID = 1"),
              QStringList({"30|A|ADMIN|QTDE DE DIAS DE TROCA DE MERCADORIA"}));
    // In the table without companies, the BACKOFFICE row goes and the row of another type stays.
    EXPECT_EQ(rows("SELECT SP_CODE FROM SYSTEMPARAMETERS"), QStringList({"KEEP"}));

    // Two more parameters per company: 48 become 50. The 50 of company 2 still include the row
    // stored under BACKOFFICE.
    SeedSystemParameters(db);
    EXPECT_EQ(rows("SELECT COP_ID, COUNT(*) FROM SYSTEMPARAMETERSXCOMP GROUP BY 1 ORDER BY 1"),
              QStringList({"1|50", "2|50"}));
}

// Only the terminal without a company is filled; terminal 2 keeps company 2. With company 1
// present there is nothing to log.
TEST_F(DataSteps, TerminalsWithoutCompanyTakeCompanyOne)
{
    tables({"COMPANY", "POSXSETTIGNS"});
    exec("INSERT INTO COMPANY (COP_ID, COP_STATUS) VALUES (1, 'A')");
    exec("INSERT INTO COMPANY (COP_ID, COP_STATUS) VALUES (2, 'A')");
    exec("INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, COP_ID) VALUES (1, 1, NULL)");
    exec("INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, COP_ID) VALUES (2, 2, 2)");
    runTwice(DataStep03);
    EXPECT_EQ(rows("SELECT PST_ID, COP_ID FROM POSXSETTIGNS ORDER BY 1"), QStringList({"1|1", "2|2"}));
    EXPECT_TRUE(ctx->lines.isEmpty());
}

// Company 2 exists but is not taken as a substitute, so the terminal stays as it was and the step
// says so in the log. The step is called once, and the list holds one line.
TEST_F(DataSteps, TerminalsStayWithoutCompanyWhenCompanyOneIsMissing)
{
    tables({"COMPANY", "POSXSETTIGNS"});
    exec("INSERT INTO COMPANY (COP_ID, COP_STATUS) VALUES (2, 'A')");
    exec("INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, COP_ID) VALUES (1, 1, NULL)");
    DataStep03(*ctx);
    EXPECT_EQ(rows("SELECT PST_ID, COP_ID FROM POSXSETTIGNS"), QStringList({"1|null"}));
    EXPECT_EQ(ctx->lines, QStringList({"Empresa 1 não encontrada: terminais sem empresa não foram atualizados"}));
}

// City 2 shows that a wrong state code (99) is corrected to 53, while city 3 keeps its foreign
// country. City 5 is found under SP although its state is in lower case. A city without a state,
// number 4, still gets its country but no state code.
TEST_F(DataSteps, CitiesGetTheirCountryAndTheIbgeCodeOfTheirState)
{
    tables({"CITY"});
    exec("INSERT INTO CITY (CIT_ID, CIT_UF, CIT_CODPAIS, CIT_NAMEPAIS, CIT_IDUF) VALUES (1, 'SP', NULL, NULL, NULL)");
    exec("INSERT INTO CITY (CIT_ID, CIT_UF, CIT_CODPAIS, CIT_NAMEPAIS, CIT_IDUF) VALUES (2, 'DF', 1058, 'BRASIL', 99)");
    exec("INSERT INTO CITY (CIT_ID, CIT_UF, CIT_CODPAIS, CIT_NAMEPAIS, CIT_IDUF) VALUES (3, 'EX', 249, 'ESTADOS UNIDOS', NULL)");
    exec("INSERT INTO CITY (CIT_ID, CIT_UF, CIT_CODPAIS, CIT_NAMEPAIS, CIT_IDUF) VALUES (4, NULL, NULL, NULL, NULL)");
    exec("INSERT INTO CITY (CIT_ID, CIT_UF, CIT_CODPAIS, CIT_NAMEPAIS, CIT_IDUF) VALUES (5, 'sp', NULL, NULL, NULL)");

    runTwice(DataStep04);
    runTwice(DataStep10);

    EXPECT_EQ(rows("SELECT CIT_ID, CIT_CODPAIS, CIT_NAMEPAIS, CIT_IDUF FROM CITY ORDER BY 1"),
              QStringList({"1|1058|BRASIL|35", "2|1058|BRASIL|53", "3|249|ESTADOS UNIDOS|null", "4|1058|BRASIL|null",
                           "5|1058|BRASIL|35"}));
    // Each run names each state it cannot place.
    QStringList lines = ctx->lines;
    lines.sort();
    // Two states cannot be placed, EX and the missing one, which prints as empty brackets; each
    // appears twice because the steps run twice. The lines are sorted first, so the order in which
    // the states are met does not matter.
    EXPECT_EQ(lines, QStringList({"Código IBGE da UF não encontrado: [EX]", "Código IBGE da UF não encontrado: [EX]",
                                  "Código IBGE da UF não encontrado: []", "Código IBGE da UF não encontrado: []"}));
}

// Right 1 points to page 3 through the foreign key and right 2 points nowhere; both must end
// without a page, and the rights themselves stay. The second run meets a table whose constraint is
// already gone and may not fail on that.
TEST_F(DataSteps, MenuRightsLoseTheirPageLinksAndTheirKey)
{
    tables({"USERSXPAGECONTROL", "USERSXOPTIONS"});
    exec("INSERT INTO USERSXPAGECONTROL (UPC_ID, UPC_SEQUENCE) VALUES (3, 1)");
    exec("INSERT INTO USERSXOPTIONS (USO_ID, UPC_ID, USU_ID, USO_LONGDESC) VALUES (1, 3, 1, 'Produtos')");
    exec("INSERT INTO USERSXOPTIONS (USO_ID, UPC_ID, USU_ID, USO_LONGDESC) VALUES (2, NULL, 1, 'Clientes')");

    runTwice(DataStep05);

    EXPECT_EQ(rows("SELECT USO_ID, UPC_ID, USO_LONGDESC FROM USERSXOPTIONS ORDER BY 1"),
              QStringList({"1|null|Produtos", "2|null|Clientes"}));
    EXPECT_FALSE(datasteps::ConstraintExists(*ctx, "USERSXOPTIONS", "FK_USERSXOPTIONS_USERS"));
}

// One database for DataStep06. The strings are value lists put into the INSERT statements as they
// stand, so NULL is written out as a word.
struct ModelCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::vector<const char*> companies;  // COP_ID, COP_NUMBERNFE
    std::vector<const char*> models;     // TNF_ID, TNF_SERIE, TNF_SEQNFE, COP_ID
    QStringList expected;                // TNF_ID|COP_ID|TNF_SEQNFE
};

// GoogleTest finds this overload by the argument's type and prints the case by its name; otherwise
// a failure would show the bytes of the struct.
void PrintTo(const ModelCase& c, std::ostream* os)
{
    *os << c.name;
}

// DataStepFixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DocumentModelNumbering : public DataStepFixture, public ::testing::WithParamInterface<ModelCase>
{
};

TEST_P(DocumentModelNumbering, OfASingleCompany)
{
    tables({"COMPANY", "TEMPLATENF"});
    // The company strings hold two values, number and invoice number; the status is the same for
    // all and is added here.
    for (const char* c : GetParam().companies)
        exec(QStringLiteral("INSERT INTO COMPANY (COP_ID, COP_NUMBERNFE, COP_STATUS) VALUES (%1, 'A')").arg(c));
    for (const char* m : GetParam().models)
        exec(QStringLiteral("INSERT INTO TEMPLATENF (TNF_ID, TNF_SERIE, TNF_SEQNFE, COP_ID) VALUES (%1)").arg(m));
    runTwice(DataStep06);
    EXPECT_EQ(rows("SELECT TNF_ID, COP_ID, TNF_SEQNFE FROM TEMPLATENF ORDER BY 1"), GetParam().expected);
}

// With one company, the step acts when at least one model has no company, and then on all models.
// In the first case model 3 goes from 5 to 120 although it already had company 4, because models 1
// and 2 had none; in the last case the only model has its company and keeps 5. Series 999 gets the
// company but keeps its number, 7. A company number of 0 sets the company alone, and with two
// companies nothing is touched.
INSTANTIATE_TEST_SUITE_P(
    DataSteps, DocumentModelNumbering,
    ::testing::Values(
        ModelCase{"OneCompanyGivesItsNumberToItsModels",
                  {"4, 120"},
                  {"1, 1, NULL, NULL", "2, 999, 7, NULL", "3, NULL, 5, 4"},
                  {"1|4|120", "2|4|7", "3|4|120"}},
        // Issuing numbers again that the tax authority has already seen would be refused.
        ModelCase{"AModelPastTheCompanysNumberKeepsItsOwn", {"4, 120"}, {"1, 1, 300, NULL"}, {"1|4|300"}},
        ModelCase{"NumberZeroLeavesTheNumbering", {"4, 0"}, {"1, 1, 5, NULL", "2, 2, NULL, NULL"}, {"1|4|5", "2|4|null"}},
        ModelCase{"TwoCompaniesSkipTheStep", {"4, 120", "5, 200"}, {"1, 1, 5, NULL"}, {"1|null|5"}},
        ModelCase{"ModelsThatHaveACompanySkipTheStep", {"4, 120"}, {"1, 1, 5, 4"}, {"1|4|5"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the active company counts, so home is SP and the inactive company in RJ does not matter.
// Customers 1 and 2, type 0 and living in RJ, become S whether they held N or null. Customer 3 is
// of another type, 4 lives in SP, and 5 has no city, so no state can be compared.
TEST_F(DataSteps, IndividualCustomersOfAnotherStateAreFinalConsumers)
{
    tables({"COMPANY", "CITY", "PEOPLE"});
    exec("INSERT INTO CITY (CIT_ID, CIT_UF) VALUES (1, 'SP')");
    exec("INSERT INTO CITY (CIT_ID, CIT_UF) VALUES (2, 'RJ')");
    exec("INSERT INTO COMPANY (COP_ID, COP_STATUS, CIT_ID) VALUES (1, 'A', 1)");
    exec("INSERT INTO COMPANY (COP_ID, COP_STATUS, CIT_ID) VALUES (2, 'I', 2)");
    exec("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_TYPE, PEO_CONSCONT) VALUES (1, 'Ana', 2, 0, 'N')");
    exec("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_TYPE, PEO_CONSCONT) VALUES (2, 'Bia', 2, 0, NULL)");
    exec("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_TYPE, PEO_CONSCONT) VALUES (3, 'Loja', 2, 1, 'N')");
    exec("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_TYPE, PEO_CONSCONT) VALUES (4, 'Caio', 1, 0, 'N')");
    exec("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_TYPE, PEO_CONSCONT) VALUES (5, 'Davi', NULL, 0, NULL)");

    runTwice(DataStep07);

    EXPECT_EQ(rows("SELECT PEO_ID, PEO_CONSCONT FROM PEOPLE ORDER BY 1"),
              QStringList({"1|S", "2|S", "3|N", "4|N", "5|null"}));
}

// Companies in SP and in RJ are both active, and the customer must keep N. The step runs once,
// because each failing run would add its own entry to the failures counted below.
TEST_F(DataSteps, SeveralActiveCompaniesLeaveCustomersAsTheyAre)
{
    tables({"COMPANY", "CITY", "PEOPLE"});
    exec("INSERT INTO CITY (CIT_ID, CIT_UF) VALUES (1, 'SP')");
    exec("INSERT INTO CITY (CIT_ID, CIT_UF) VALUES (2, 'RJ')");
    exec("INSERT INTO COMPANY (COP_ID, COP_STATUS, CIT_ID) VALUES (1, 'A', 1)");
    exec("INSERT INTO COMPANY (COP_ID, COP_STATUS, CIT_ID) VALUES (2, 'A', 2)");
    exec("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_TYPE, PEO_CONSCONT) VALUES (1, 'Ana', 2, 0, 'N')");
    DataStep07(*ctx);
    EXPECT_EQ(rows("SELECT PEO_CONSCONT FROM PEOPLE"), QStringList({"N"}));
    EXPECT_EQ(ctx->failures.size(), 1);  // which company's state is meant cannot be told
    // The failure was expected and has been counted; left in the list, it would fail the test in
    // TearDown.
    ctx->failures.clear();
}

// Back-fills that fill what is missing and keep what is there.
struct FillCase {
    const char* name;
    // The step under test, a plain function pointer taken from the step declarations.
    SchemaDataStep step;
    // Created in this order, before the setup statements run.
    std::vector<const char*> tables;
    std::vector<const char*> setup;
    const char* query;
    // Cells joined by a bar, as rows() gives them; decimals need both places, as in 30.00.
    QStringList expected;
};

void PrintTo(const FillCase& c, std::ostream* os)
{
    *os << c.name;
}

// Adds nothing of its own; the type exists so that the cases below have a fixture carrying both
// the database and the parameter.
class FillSteps : public DataStepFixture, public ::testing::WithParamInterface<FillCase>
{
};

TEST_P(FillSteps, FillWhatIsMissingAndKeepTheRest)
{
    // tables() takes an initializer list, which cannot be made from a vector, so the names go in
    // one at a time.
    for (const char* t : GetParam().tables)
        tables({t});
    for (const char* sql : GetParam().setup)
        exec(QString::fromUtf8(sql));
    // The second run also shows that a value just filled in is not taken for missing again.
    runTwice(GetParam().step);
    EXPECT_EQ(rows(QString::fromUtf8(GetParam().query)), GetParam().expected);
}

// Each case pairs a row with a gap and a row that must stay. An empty PAY_CHECKLIMIT counts as
// missing like null, so payments 1 and 2 become S. An older quantity of 3.5 is copied where the
// new one is null, but 2 is not replaced by the older 7, and two nulls stay null. A supplier
// reference stays without a bar code when its product has none. Price row 1 takes company 3, the
// lowest number and not the first inserted, and loses its margin of 12.5, while row 2 keeps all
// its values.
INSTANTIATE_TEST_SUITE_P(
    DataSteps, FillSteps,
    ::testing::Values(
        FillCase{"ProductDiscountType",
                 DataStep08,
                 {"PRODUCT"},
                 {"INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_TYPEDISCOUNT) VALUES (1, 1, NULL)",
                  "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_TYPEDISCOUNT) VALUES (2, 1, 'V')"},
                 "SELECT PRD_ID, PRD_TYPEDISCOUNT FROM PRODUCT ORDER BY 1",
                 {"1|P", "2|V"}},
        FillCase{"PaymentCreditLimitCheck",
                 DataStep09,
                 {"PAYMENT"},
                 {"INSERT INTO PAYMENT (PAY_ID, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_CHECKLIMIT) VALUES (1, 1, 0, NULL)",
                  "INSERT INTO PAYMENT (PAY_ID, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_CHECKLIMIT) VALUES (2, 1, 0, '')",
                  "INSERT INTO PAYMENT (PAY_ID, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_CHECKLIMIT) VALUES (3, 1, 0, 'N')"},
                 "SELECT PAY_ID, PAY_CHECKLIMIT FROM PAYMENT ORDER BY 1",
                 {"1|S", "2|S", "3|N"}},
        FillCase{"CfopStatus",
                 DataStep16,
                 {"CODEFISCOOPERATION"},
                 {"INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_STATUS) VALUES (1, NULL)",
                  "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_STATUS) VALUES (2, 'I')"},
                 "SELECT CFO_ID, CFO_STATUS FROM CODEFISCOOPERATION ORDER BY 1",
                 {"1|A", "2|I"}},
        FillCase{"SalesOrderNumbers",
                 DataStep17,
                 {"ORDERSALE"},
                 {"INSERT INTO ORDERSALE (ODS_ID, COP_ID, ODS_NUMBER) VALUES (1, 1, NULL)",
                  "INSERT INTO ORDERSALE (ODS_ID, COP_ID, ODS_NUMBER) VALUES (2, 1, 50)"},
                 "SELECT ODS_ID, ODS_NUMBER FROM ORDERSALE ORDER BY 1",
                 {"1|1", "2|50"}},
        FillCase{"SalesOrderItemQuantities",
                 DataStep19,
                 {"ITEMORDERSALE"},
                 {"INSERT INTO ITEMORDERSALE (IOS_ID, ODS_ID, PRD_ID, IOS_QUANTIDYOLD, IOS_QUANTIDY) VALUES (1, 1, 1, 3.5, NULL)",
                  "INSERT INTO ITEMORDERSALE (IOS_ID, ODS_ID, PRD_ID, IOS_QUANTIDYOLD, IOS_QUANTIDY) VALUES (2, 1, 1, 7, 2)",
                  "INSERT INTO ITEMORDERSALE (IOS_ID, ODS_ID, PRD_ID, IOS_QUANTIDYOLD, IOS_QUANTIDY) VALUES (3, 1, 1, NULL, NULL)"},
                 "SELECT IOS_ID, IOS_QUANTIDY FROM ITEMORDERSALE ORDER BY 1",
                 {"1|3.5", "2|2", "3|null"}},
        FillCase{"SupplierReferenceBarCodes",
                 DataStep21,
                 {"PRODUCT", "PRODUCTXSUPPLIER"},
                 {"INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_BARCODE) VALUES (1, 1, '7891000100103')",
                  "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_BARCODE) VALUES (2, 1, NULL)",
                  "INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, PDS_IDSUP, PDS_BARCODE) VALUES (1, 1, 'A1', NULL)",
                  "INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, PDS_IDSUP, PDS_BARCODE) VALUES (2, 1, 'A2', '123')",
                  "INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, PDS_IDSUP, PDS_BARCODE) VALUES (3, 2, 'B1', NULL)"},
                 "SELECT PDS_ID, PDS_BARCODE FROM PRODUCTXSUPPLIER ORDER BY 1",
                 {"1|7891000100103", "2|123", "3|null"}},
        FillCase{"PriceRows",
                 DataStep22,
                 {"COMPANY", "PRICEPRODUCT"},
                 {"INSERT INTO COMPANY (COP_ID, COP_STATUS) VALUES (7, 'A')",
                  "INSERT INTO COMPANY (COP_ID, COP_STATUS) VALUES (3, 'A')",
                  "INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, PRP_INCIDE, PRP_MARKUP, PRP_MARGIN) "
                  "VALUES (1, 1, NULL, NULL, NULL, 12.5)",
                  "INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, PRP_INCIDE, PRP_MARKUP, PRP_MARGIN) "
                  "VALUES (2, 1, 7, 'S', 30, 20)"},
                 "SELECT PRP_ID, COP_ID, PRP_INCIDE, PRP_MARKUP, PRP_MARGIN FROM PRICEPRODUCT ORDER BY 1",
                 {"1|3|N|null|null", "2|7|S|30.00|20.00"}},
        FillCase{"OperationCfopStatus",
                 DataStep24,
                 {"ITEMTYPEOPERATION"},
                 {"INSERT INTO ITEMTYPEOPERATION (TPT_ID, CFO_ID, ITP_STATUS) VALUES (1, 1, NULL)",
                  "INSERT INTO ITEMTYPEOPERATION (TPT_ID, CFO_ID, ITP_STATUS) VALUES (1, 2, 'I')"},
                 "SELECT CFO_ID, ITP_STATUS FROM ITEMTYPEOPERATION ORDER BY 1",
                 {"1|A", "2|I"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Four cancelled invoices, of which only the first becomes P: it has a key and no protocol.
// Invoice 2 is the same but dated 2013-11-01 and stays C, so the date matters as well; 3 has a
// protocol and 4 has no key. Independently of that, a missing DVS_SEQLETCOR becomes 1, while the 3
// of invoice 2 stays.
TEST_F(DataSteps, CancelledInvoicesWithoutProtocolButWithKeyCountAsProcessed)
{
    tables({"DRIVESALE"});
    // The values are put in by arg() in the order of this column list; the same pattern serves the
    // tests below that insert many similar rows.
    const char* insert = "INSERT INTO DRIVESALE (DVS_ID, SYS_DATE, DVS_STATUS, DVS_NUMBERPROTCAN, DVS_KEYACCESS, "
                         "DVS_SEQLETCOR) VALUES (%1)";
    exec(QString::fromLatin1(insert).arg("1, '2014-03-01', 'C', NULL, '3514', NULL"));
    exec(QString::fromLatin1(insert).arg("2, '2013-11-01', 'C', NULL, '3514', 3"));
    exec(QString::fromLatin1(insert).arg("3, '2014-03-01', 'C', '135140000', '3514', NULL"));
    exec(QString::fromLatin1(insert).arg("4, '2014-03-01', 'C', NULL, NULL, NULL"));
    runTwice(DataStep11);
    EXPECT_EQ(rows("SELECT DVS_ID, DVS_STATUS, DVS_SEQLETCOR FROM DRIVESALE ORDER BY 1"),
              QStringList({"1|P|1", "2|C|3", "3|C|1", "4|C|1"}));
}

TEST_F(DataSteps, InvoiceItemsTakeTheirOlderValuesAndOrphansGo)
{
    // As the script creates it, the table has no IDS_VALUEICMSOLD: nothing to copy
    // and nothing to fail on.
    tables({"DRIVESALE", "ITEMDRIVESALE"});
    exec("INSERT INTO DRIVESALE (DVS_ID) VALUES (1)");
    // Item 1 has only older values and must take all three. The next item has newer ones that
    // differ from the older, such as 1.25 against 3, so overwriting them would show.
    exec("INSERT INTO ITEMDRIVESALE (DVS_ID, IDS_ID, PRD_ID, IDS_QUANTIDYOLD, IDS_VALUEUNITOLD, IDS_VALUETOTOLD, "
         "IDS_QUANTIDY, IDS_VALUEUNIT, IDS_VALUETOT) VALUES (1, 1, 1, 3, 2.5, 7.5, NULL, NULL, NULL)");
    exec("INSERT INTO ITEMDRIVESALE (DVS_ID, IDS_ID, PRD_ID, IDS_QUANTIDYOLD, IDS_VALUEUNITOLD, IDS_VALUETOTOLD, "
         "IDS_QUANTIDY, IDS_VALUEUNIT, IDS_VALUETOT) VALUES (1, 2, 1, 3, 2.5, 7.5, 1.25, 4, 5)");
    // There is no invoice 9, so this item must be gone afterwards. The fixture's table has no
    // foreign key, which is what lets the row in.
    exec("INSERT INTO ITEMDRIVESALE (DVS_ID, IDS_ID, PRD_ID) VALUES (9, 1, 1)");
    runTwice(DataStep12);
    EXPECT_EQ(rows("SELECT DVS_ID, IDS_ID, IDS_QUANTIDY, IDS_VALUEUNIT, IDS_VALUETOT FROM ITEMDRIVESALE ORDER BY 1, 2"),
              QStringList({"1|1|3|2.5|7.5", "1|2|1.25|4|5"}));
}

TEST_F(DataSteps, InvoiceXmlLosesTheKeyTheServerNamedAndKeepsTheNewOne)
{
    tables({"DRIVEXML"});
    exec("INSERT INTO DRIVEXML (DVS_ID, SYS_DATE, DVL_STATUS) VALUES (1, NULL, 'A')");
    exec("INSERT INTO DRIVEXML (DVS_ID, SYS_DATE, DVL_STATUS) VALUES (2, '2015-06-30', 'A')");
    // The key was declared without a name, so the server chose one and the test has to look it up,
    // as its number is not fixed.
    const QString oldKey = value("SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS "
                                 "WHERE RDB$RELATION_NAME = 'DRIVEXML' AND RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'")
                               .toString();
    // Stops here if the name is not one the server gave, since the rest would then prove nothing
    // about such a key.
    ASSERT_TRUE(oldKey.startsWith("INTEG_"));

    runTwice(DataStep13);

    // The null date becomes today's and the date already there stays.
    EXPECT_EQ(rows("SELECT DVS_ID, SYS_DATE FROM DRIVEXML ORDER BY 1"),
              QStringList({"1|" + QDate::currentDate().toString(Qt::ISODate), "2|2015-06-30"}));
    EXPECT_FALSE(datasteps::ConstraintExists(*ctx, "DRIVEXML", oldKey));

    // The table block then makes the key over the three columns; later runs keep it.
    db.executeDirect("ALTER TABLE DRIVEXML ALTER SYS_DATE SET NOT NULL");
    // The server accepts only NOT NULL columns in a primary key. That is why the statement before
    // changes SYS_DATE, which in turn can hold only because the step has filled the null dates.
    db.executeDirect("ALTER TABLE DRIVEXML ADD CONSTRAINT PK_DRIVEXML PRIMARY KEY (DVS_ID, DVL_STATUS, SYS_DATE)");
    // Now the table has a primary key with a given name. The step must tell it from the older one
    // and leave it, in both runs.
    runTwice(DataStep13);
    EXPECT_TRUE(datasteps::ConstraintExists(*ctx, "DRIVEXML", "PK_DRIVEXML"));
}

// Invoices 1 and 2 share order 7, which has no link yet, and each gets its own. Invoice 3 is
// linked already and invoice 4 has no order.
TEST_F(DataSteps, InvoicesOfAnUnlinkedOrderGetOneLinkEach)
{
    tables({"DRIVESALE", "DRIVESALEXORDERXPOINT", "SEQUENCES"});
    exec("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('DOP_ID', 10, 'A')");
    // A second row for the same key, but inactive. Its higher value must neither be drawn from nor
    // changed.
    exec("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('DOP_ID', 90, 'I')");
    exec("INSERT INTO DRIVESALE (DVS_ID, ODS_ID) VALUES (1, 7)");
    exec("INSERT INTO DRIVESALE (DVS_ID, ODS_ID) VALUES (2, 7)");
    exec("INSERT INTO DRIVESALE (DVS_ID, ODS_ID) VALUES (3, 8)");
    exec("INSERT INTO DRIVESALE (DVS_ID, ODS_ID) VALUES (4, NULL)");
    exec("INSERT INTO DRIVESALEXORDERXPOINT (DOP_ID, DVS_ID, ODS_ID) VALUES (3, 3, 8)");

    runTwice(DataStep14);

    // The active counter stood at 10, so the new links get 11 and 12 and the counter ends at 12.
    // The second run finds every order linked and draws nothing, or the snapshot would differ.
    EXPECT_EQ(rows("SELECT DOP_ID, DVS_ID, ODS_ID, DOP_STATUS FROM DRIVESALEXORDERXPOINT ORDER BY 1"),
              QStringList({"3|3|8|A", "11|1|7|A", "12|2|7|A"}));
    EXPECT_EQ(rows("SELECT SEQ_VALUE, SEQ_STATUS FROM SEQUENCES ORDER BY 2"), QStringList({"12|A", "90|I"}));
}

// SEQUENCES is empty, so the first draw has to create the row. The highest existing link is 40,
// which makes 41 the first key, although that link belongs to no invoice.
TEST_F(DataSteps, AMissingSequenceRowStartsAboveTheLinksThatExist)
{
    tables({"DRIVESALE", "DRIVESALEXORDERXPOINT", "SEQUENCES"});
    exec("INSERT INTO DRIVESALE (DVS_ID, ODS_ID) VALUES (1, 7)");
    exec("INSERT INTO DRIVESALEXORDERXPOINT (DOP_ID, DVS_ID, ODS_ID) VALUES (40, NULL, 5)");
    DataStep14(*ctx);
    EXPECT_EQ(rows("SELECT DOP_ID, DVS_ID, ODS_ID FROM DRIVESALEXORDERXPOINT ORDER BY 1"),
              QStringList({"40|null|5", "41|1|7"}));
    // SEQ_VALUE is the last key handed out, 41, and not the next one to give.
    EXPECT_EQ(rows("SELECT SEQ_NAME, SEQ_CTRLNBR, SEQ_START, SEQ_END, SEQ_VALUE, SEQ_STATUS, SEQ_REGUSER FROM SEQUENCES"),
              QStringList({"DOP_ID|1|1|99999999|41|A|ADM"}));
}

TEST_F(DataSteps, TheOlderVoidedNumberTableIsDroppedOnce)
{
    tables({"NOTEINUTILIZED"});
    // The second run finds no table to drop and must pass without a failure.
    runTwice(DataStep15);
    EXPECT_FALSE(datasteps::TableExists(*ctx, "NOTEINUTILIZED"));
}

// A credit row takes a payment form only when its sale points to exactly one. Sale 1 was paid with
// form 3, sale 2 with forms 3 and 4, and sale 3 twice with form 5, which still counts as one.
TEST_F(DataSteps, CreditRowsTakeTheOnePaymentFormOfTheirSale)
{
    tables({"ORDEREXTRACT", "POINTSALEXPAYMENT"});
    // The four values are payment row, sale, terminal and payment form; sale and terminal together
    // are what the credit rows refer to.
    const char* pay = "INSERT INTO POINTSALEXPAYMENT (PSP_ID, POS_ID, PST_ID, PAY_ID, PSP_VALUEBUY) VALUES (%1, 10)";
    exec(QString::fromLatin1(pay).arg("1, 1, 1, 3"));
    exec(QString::fromLatin1(pay).arg("1, 2, 1, 3"));
    exec(QString::fromLatin1(pay).arg("2, 2, 1, 4"));
    exec(QString::fromLatin1(pay).arg("1, 3, 1, 5"));
    exec(QString::fromLatin1(pay).arg("2, 3, 1, 5"));
    const char* credit = "INSERT INTO ORDEREXTRACT (ODX_ID, POS_ID, PST_ID, PEO_ID, PAY_ID, ODX_VALUETOTGERAL) VALUES (%1)";
    exec(QString::fromLatin1(credit).arg("1, 1, 1, 1, NULL, 10"));
    exec(QString::fromLatin1(credit).arg("2, 2, 1, 1, NULL, 10"));  // two payment forms
    exec(QString::fromLatin1(credit).arg("3, 3, 1, 1, NULL, 10"));  // one form in two rows
    // The total is zero, so the row stays without a form even though sale 1 has just one.
    exec(QString::fromLatin1(credit).arg("4, 1, 1, 1, NULL, 0"));
    // Already has form 9 and must not be changed to the 3 of its sale.
    exec(QString::fromLatin1(credit).arg("5, 1, 1, 1, 9, 10"));
    // Belongs to no sale, so there is nothing to take a form from.
    exec(QString::fromLatin1(credit).arg("6, NULL, NULL, 1, NULL, 10"));

    runTwice(DataStep18);

    EXPECT_EQ(rows("SELECT ODX_ID, PAY_ID FROM ORDEREXTRACT ORDER BY 1"),
              QStringList({"1|3", "2|null", "3|5", "4|null", "5|9", "6|null"}));
}

// Order 1 takes cost centre 4 from operation 1. Order 2 stays empty because its operation has
// none, order 3 keeps its own 6, and order 4 names operation 99, which does not exist. The same
// step also moves the older item quantity into the new column.
TEST_F(DataSteps, PurchaseOrdersTakeTheCostCentreOfTheirOperation)
{
    tables({"ORDERBUY", "ITEMORDERBUY", "TYPEOPERATION"});
    exec("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, OCC_ID) VALUES (1, 'COMPRA', 'A', 4)");
    exec("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, OCC_ID) VALUES (2, 'DEVOLUCAO', 'A', NULL)");
    const char* order = "INSERT INTO ORDERBUY (ODB_ID, SUP_ID, COP_ID, TPT_ID, OCC_ID) VALUES (%1)";
    exec(QString::fromLatin1(order).arg("1, 1, 1, 1, NULL"));
    exec(QString::fromLatin1(order).arg("2, 1, 1, 2, NULL"));
    exec(QString::fromLatin1(order).arg("3, 1, 1, 1, 6"));
    exec(QString::fromLatin1(order).arg("4, 1, 1, 99, NULL"));
    exec("INSERT INTO ITEMORDERBUY (IOB_ID, ODB_ID, PRD_ID, IOB_QUANTIDYOLD, IOB_QUANTIDY) VALUES (1, 1, 1, 12, NULL)");

    runTwice(DataStep20);

    EXPECT_EQ(rows("SELECT ODB_ID, OCC_ID FROM ORDERBUY ORDER BY 1"), QStringList({"1|4", "2|null", "3|6", "4|null"}));
    // The new column is a FLOAT, so the quantity reads 12; the DECIMAL column it came from would
    // read 12.00.
    EXPECT_EQ(rows("SELECT IOB_QUANTIDY FROM ITEMORDERBUY"), QStringList({"12"}));
}

// Active debits must end negative, and a debit that already is, like row 1, must not be turned
// round again. Credits and inactive rows keep their quantity.
TEST_F(DataSteps, StockDebitsHoldNegativeQuantities)
{
    tables({"PRODUCTXSTOCK"});
    const char* row = "INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_DC, PRS_QTDE, PRS_QTDEOLD, PRS_STATUS, POS_ID) "
                      "VALUES (%1)";
    exec(QString::fromLatin1(row).arg("1, 1, 'D', -5, NULL, 'A', NULL"));
    exec(QString::fromLatin1(row).arg("2, 1, 'D', 5, NULL, 'A', NULL"));
    // This row and the next differ only in POS_ID. The one tied to sale 12 is set inactive and
    // keeps 150; the other stays active and becomes -150.
    exec(QString::fromLatin1(row).arg("3, 1, 'D', 150, NULL, 'A', 12"));
    exec(QString::fromLatin1(row).arg("4, 1, 'D', 150, NULL, 'A', NULL"));
    exec(QString::fromLatin1(row).arg("5, 1, 'C', 5, NULL, 'A', NULL"));
    exec(QString::fromLatin1(row).arg("6, 1, 'D', 5, NULL, 'I', NULL"));
    // Only the older quantity is there. The result is -3, so it has to be copied before the signs
    // are settled; in the other order the first run would leave 3.
    exec(QString::fromLatin1(row).arg("7, 1, 'D', NULL, 3, 'A', NULL"));

    runTwice(DataStep23);

    EXPECT_EQ(rows("SELECT PRS_ID, PRS_QTDE, PRS_STATUS FROM PRODUCTXSTOCK ORDER BY 1"),
              QStringList({"1|-5|A", "2|-5|A", "3|150|I", "4|-150|A", "5|5|A", "6|5|I", "7|-3|A"}));
}

// Orders 1, 3 and 4 are to be voided. Each of the others misses one condition, so a rule dropped
// from the step would show in a row of its own.
TEST_F(DataSteps, ExchangeOrdersNoLiveSalesOrderUsesAreVoidedWithTheirStock)
{
    tables({"ORDERBUY", "ORDERSALE", "TYPEOPERATION", "PRODUCTXSTOCK"});
    exec("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_FINALITY) VALUES (1, 'TROCA', 'A', '6')");
    exec("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_FINALITY) VALUES (2, 'COMPRA', 'A', '1')");
    const char* order = "INSERT INTO ORDERBUY (ODB_ID, SUP_ID, COP_ID, TPT_ID, ODB_STATUS) VALUES (%1)";
    exec(QString::fromLatin1(order).arg("1, 999999, 1, 1, 'A'"));  // no sales order
    exec(QString::fromLatin1(order).arg("2, 999999, 1, 1, 'A'"));  // a live sales order uses it
    exec(QString::fromLatin1(order).arg("3, 999999, 1, 1, 'A'"));  // only another company's order
    exec(QString::fromLatin1(order).arg("4, 999999, 1, 1, 'A'"));  // only a cancelled order
    exec(QString::fromLatin1(order).arg("5, 999999, 1, 2, 'A'"));  // not an exchange
    exec(QString::fromLatin1(order).arg("6, 55, 1, 1, 'A'"));      // a real supplier
    // The last value is the purchase order used: 2 by a live sales order of the same company, 3 by
    // company 2 although the purchase belongs to company 1, and 4 by an order with status I.
    exec("INSERT INTO ORDERSALE (ODS_ID, COP_ID, ODS_STATUS, ODB_ID) VALUES (1, 1, 'A', 2)");
    exec("INSERT INTO ORDERSALE (ODS_ID, COP_ID, ODS_STATUS, ODB_ID) VALUES (2, 2, 'A', 3)");
    exec("INSERT INTO ORDERSALE (ODS_ID, COP_ID, ODS_STATUS, ODB_ID) VALUES (3, 1, 'I', 4)");
    // PRS_STATUS is not given, so both stock rows start with the column's default, A.
    exec("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_DC, PRS_QTDE, ODB_ID) VALUES (1, 1, 'C', 2, 1)");
    exec("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_DC, PRS_QTDE, ODB_ID) VALUES (2, 1, 'C', 2, 2)");

    runTwice(DataStep25);

    EXPECT_EQ(rows("SELECT ODB_ID, ODB_STATUS FROM ORDERBUY ORDER BY 1"),
              QStringList({"1|I", "2|A", "3|I", "4|I", "5|A", "6|A"}));
    // Stock follows its order: row 1 belongs to the voided order 1 and goes inactive, row 2 to
    // order 2, which stays.
    EXPECT_EQ(rows("SELECT PRS_ID, PRS_STATUS FROM PRODUCTXSTOCK ORDER BY 1"), QStringList({"1|I", "2|A"}));
}

TEST_F(DataSteps, CsosnFollowsTheCstAndTheCreditSwitch)
{
    struct Rule {
        const char* cst;
        // S, N or a null pointer for a switch that was never set.
        const char* credit;
        const char* csosn;  // before
        const char* expected;
    };
    // The switch decides the result for most codes: 00 gives 101 with S and 103 with N. Code 60
    // gives 500 for S, N and null alike, and 90 gives 900 even without a switch. Combinations the
    // rules do not know stay null, as 20 without a switch, a switch of X or code 99. The last case
    // already holds 300, which must win over the 101 its code would give.
    const Rule cases[] = {
        {"00", "S", nullptr, "101"}, {"20", "S", nullptr, "101"}, {"10", "S", nullptr, "201"},
        {"30", "S", nullptr, "202"}, {"40", "S", nullptr, "102"}, {"51", "S", nullptr, "102"},
        {"60", "S", nullptr, "500"}, {"60", "N", nullptr, "500"}, {"60", nullptr, nullptr, "500"},
        {"70", "S", nullptr, "201"}, {"90", nullptr, nullptr, "900"}, {"00", "N", nullptr, "103"},
        {"10", "N", nullptr, "202"}, {"30", "N", nullptr, "203"}, {"41", "N", nullptr, "103"},
        {"70", "N", nullptr, "202"}, {"20", nullptr, nullptr, "null"}, {"00", "X", nullptr, "null"},
        {"99", "S", nullptr, "null"}, {"00", "S", "300", "300"},
    };
    tables({"ITEMFIGUREAUDITING"});
    QStringList expected;
    int id = 0;
    for (const Rule& r : cases) {
        // Numbering follows the order of the cases, so sorting by IFG_ID lines the rows up with
        // the expected list.
        ++id;
        // A null pointer is bound as an invalid QVariant, which stores NULL; the pointer itself
        // must not be made into a text.
        exec("INSERT INTO ITEMFIGUREAUDITING (IFG_ID, CFO_ID, IFG_OPERATION, IFG_CREDITFISC, IFG_CSOSN) "
             "VALUES (:ID, 1, :CST, :CREDIT, :CSOSN)",
             {{"ID", id}, {"CST", r.cst}, {"CREDIT", r.credit ? QVariant(r.credit) : QVariant()},
              {"CSOSN", r.csosn ? QVariant(r.csosn) : QVariant()}});
        // Built from the same case, for instance 1|00|S|101 for the first, with null spelled as
        // the fixture spells it.
        expected << QStringLiteral("%1|%2|%3|%4")
                        .arg(id)
                        .arg(QLatin1String(r.cst), r.credit ? QLatin1String(r.credit) : QLatin1String("null"),
                             QLatin1String(r.expected));
    }
    runTwice(FillCsosn);
    EXPECT_EQ(rows("SELECT IFG_ID, IFG_OPERATION, IFG_CREDITFISC, IFG_CSOSN FROM ITEMFIGUREAUDITING ORDER BY 1"), expected);
}

// Rule 1 lacks company and status and takes 2, the lowest company though it was inserted last, and
// A. It also meets both conditions for the CFOP, finality 17 and FF, so its CFO_ID becomes 544.
// Rule 2 differs in the FF and rule 3 in the finality, and both keep 1.
TEST_F(DataSteps, FiscalRulesGetCompanyStatusAndTheFiscalCouponCfop)
{
    tables({"COMPANY", "CODEFISCOOPERATION", "ITEMFIGUREAUDITING"});
    exec("INSERT INTO COMPANY (COP_ID, COP_STATUS) VALUES (5, 'A')");
    exec("INSERT INTO COMPANY (COP_ID, COP_STATUS) VALUES (2, 'A')");
    exec("INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE) VALUES (544, '5929')");
    const char* rule = "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, CFO_ID, COP_ID, IFG_STATUS, IFG_FINALITY, IFG_TRIBECF) "
                       "VALUES (%1)";
    exec(QString::fromLatin1(rule).arg("1, 1, NULL, NULL, '17', 'FF'"));
    exec(QString::fromLatin1(rule).arg("2, 1, 5, 'I', '17', 'T18'"));
    exec(QString::fromLatin1(rule).arg("3, 1, 5, 'A', '14', 'FF'"));

    runTwice(DataStep27);

    EXPECT_EQ(rows("SELECT IFG_ID, COP_ID, IFG_STATUS, CFO_ID FROM ITEMFIGUREAUDITING ORDER BY 1"),
              QStringList({"1|2|A|544", "2|5|I|1", "3|5|A|1"}));
}

// No row 544 exists, so pointing the rule there would leave it without a CFOP; it keeps 1 and the
// log says so. There is no company either, and the step still may not fail.
TEST_F(DataSteps, FiscalCouponRulesKeepTheirCfopWhenTheCfopRowIsMissing)
{
    tables({"COMPANY", "CODEFISCOOPERATION", "ITEMFIGUREAUDITING"});
    exec("INSERT INTO ITEMFIGUREAUDITING (IFG_ID, CFO_ID, IFG_FINALITY, IFG_TRIBECF) VALUES (1, 1, '17', 'FF')");
    DataStep27(*ctx);
    EXPECT_EQ(rows("SELECT CFO_ID FROM ITEMFIGUREAUDITING"), QStringList({"1"}));
    EXPECT_EQ(ctx->lines, QStringList({"CFOP 544 não encontrado: regras da finalidade 17 mantêm o CFOP"}));
}

// Needs no database: it reads the table of steps and the step lists on disk, and checks that every
// name called there has an entry in the table.
TEST(DataStepTable, ResolvesEveryCallOfTheStepList)
{
    QSet<QString> names;
    for (int i = 0; i < kCatalogueDataStepCount; ++i) {
        EXPECT_NE(kCatalogueDataSteps[i].step, nullptr) << kCatalogueDataSteps[i].name;
        names.insert(QString::fromLatin1(kCatalogueDataSteps[i].name));
    }
    // The set drops repeated names, so 32 means 32 different ones: the 28 numbered steps checked
    // next and four with names of their own.
    EXPECT_EQ(names.size(), 32);
    for (int n = 1; n <= 28; ++n)
        EXPECT_TRUE(names.contains(QStringLiteral("DataStep%1").arg(n, 2, 10, QLatin1Char('0')))) << n;

    // TIVRA_CATALOGUE_DIR has to be defined as a string literal when this is compiled.
    const QDir dir(QStringLiteral(TIVRA_CATALOGUE_DIR));
    // With the multiline option the caret matches at the start of every line, not just of the
    // file. The word CALL, one tab, then the name up to the next white space.
    const QRegularExpression call(QStringLiteral("^CALL\\t(\\S+)"), QRegularExpression::MultilineOption);
    int calls = 0;
    for (const QString& file : dir.entryList({"*.steps"}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const QString text = QString::fromUtf8(f.readAll());
        for (auto it = call.globalMatch(text); it.hasNext(); ++calls) {
            const QString name = it.next().captured(1);
            EXPECT_TRUE(names.contains(name)) << file.toStdString() << ": " << name.toStdString();
        }
    }
    // Without this the test would also pass when the directory held no step list or the lines had
    // another form.
    EXPECT_GT(calls, 0);
}

// Four threads draw the same key 40 times each and so compete for one row. A draw that loses to
// another connection has to be retried until it gets a value of its own.
TEST_F(DataSteps, KeysDrawnAtOnceFromSeveralConnectionsNeverRepeat)
{
    tables({"SEQUENCES"});
    // The row is there beforehand, with value 0, so the draws need no seed columns and the first
    // key is 1.
    exec("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('IPT_ID', 0, 'A')");
    constexpr int kDrawers = 4;
    constexpr int kDraws = 40;
    // Sized before the threads start. Each thread writes only to the element with its own number,
    // so no lock is needed.
    std::vector<std::vector<qlonglong>> drawn(kDrawers);
    std::vector<QStringList> failures(kDrawers);
    std::vector<std::thread> threads;
    for (int t = 0; t < kDrawers; ++t) {
        // The thread's number is copied, since t changes while the thread runs. The rest is taken
        // by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            DbConnectionParams p;
            p.database = path;
            p.user = QStringLiteral("SYSDBA");
            // Each thread opens its own connection to the fixture's database, as separate programs
            // would; sharing one would not bring about the conflicts this is about.
            DbConnection own(p);
            TestSchemaContext c(own);
            for (int i = 0; i < kDraws; ++i)
                drawn[t].push_back(datasteps::DrawKey(c, QStringLiteral("IPT_ID"), {}));
            // The logged lines are kept too, because a draw that fails returns 0 and logs the
            // reason.
            failures[t] = c.failures + c.lines;
        });
    }
    // All threads must have ended before their results are read.
    for (std::thread& th : threads)
        th.join();

    QSet<qlonglong> keys;
    for (int t = 0; t < kDrawers; ++t) {
        EXPECT_TRUE(failures[t].isEmpty()) << failures[t].join('\n').toStdString();
        for (qlonglong k : drawn[t]) {
            // 0 is what a failed draw returns.
            EXPECT_GT(k, 0);
            keys.insert(k);
        }
    }
    // A set keeps one of each key, so it reaches 4 x 40 = 160 only if no key was given twice.
    EXPECT_EQ(keys.size(), kDrawers * kDraws);
    // The counter began at 0 and must stand at 160 as well: each draw moved it by one, and no
    // retry used up a number.
    EXPECT_EQ(value("SELECT SEQ_VALUE FROM SEQUENCES").toInt(), kDrawers * kDraws);
}

} // namespace
