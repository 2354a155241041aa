// The Sintegra records of a month's invoices on a seeded shop, read back by the
// manual's record tables: which documents become which records, the values a
// document carries once, the extra items, the products, the transport documents and
// the stock at the inventory's end.
#include "taxfiles/SintegraInvoiceRecords.h"
#include "taxfiles/SintegraRunner.h"

#include "platform/taxfiles/tests/SintegraReader.h"
#include "registrations/tests/RegistrationsFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

using namespace sintegra_reader;

namespace {

class SintegraInvoices : public RegistrationsFixture
{
protected:
    void SetUp() override
    {
        RegistrationsFixture::SetUp();
        addParentRows();
        for (const char* sql : {
                 "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) VALUES (91, 'Fiscal', 'FISCAL', 'A', 1)",
                 "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (901, 'Campinas', 'SP')",
                 "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (902, 'Curitiba', 'PR')",
                 "INSERT INTO COMPANY (COP_ID, COP_NAME, COP_DOC, COP_INSESTADUAL, CIT_ID, COP_ADDRESS, COP_NUMBER, "
                 "COP_NEIGHBOR, COP_CEP, COP_TELEPHONE1) VALUES (9, 'Papelaria Sao Joao', '12345678000195', "
                 "'123.456.789.110', 901, 'Rua das Flores', '120', 'Centro', '13010000', '19-3232-1000')",
                 "INSERT INTO COMPANY (COP_ID, COP_NAME) VALUES (8, 'Outra')",
                 "INSERT INTO TEMPLATENF (TNF_ID, TNF_TEMPLATE, TNF_SERIE, COP_ID) VALUES (9, '55', 1, 9)",
                 "UPDATE COMPANY SET TNF_ID = 9 WHERE COP_ID = 9",
                 "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERSINTEG) VALUES (91, 'Compra', 'A', 'S')",
                 "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERSINTEG) VALUES (92, 'Brinde', 'A', 'N')",
                 "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_DOC, SUP_TYPE, SUP_INSESTADUAL, CIT_ID) "
                 "VALUES (1, 'Atacado', '11.222.333/000', 1, '110.042.490.114', 901)",
                 "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_DOC, SUP_TYPE, SUP_INSESTADUAL, CIT_ID) "
                 "VALUES (2, 'Transportes', '123.456.789-09', 0, '999', 902)",
                 "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, PEO_DOC, PEO_TYPE, PEO_INSESTADUAL, CIT_ID) "
                 "VALUES (1, 'Maria', '987.654.321-00', 0, '555', 902)",
                 "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE) VALUES (1, '1102')",
                 "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE) VALUES (2, '1403')",
                 "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE) VALUES (3, '5102')",
                 "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE) VALUES (4, '5405')",
                 "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE) VALUES (5, '1353')",
                 "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_CODFISCAL, PRD_DESCRIPTION, PRD_EMBSALE, PRD_STATUS) "
                 "VALUES (1, 5, 'P001', 'Caneta azul', 'UN', 'A')",
                 "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_CODFISCAL, PRD_DESCRIPTION, PRD_EMBSALE, PRD_STATUS) "
                 "VALUES (2, 5, 'P002', 'Borracha', 'CX', 'A')",
                 // Purchase 1: two CFOPs, a substitution base, freight 10 and insurance 2.
                 "INSERT INTO DRIVEBUY (DVB_ID, PAY_ID, USU_ID, DVB_DATE, DVB_DATEDELIVERY, DVB_STATUS, DVB_NUMBER, COP_ID, "
                 "TPT_ID, SUP_ID, DVB_MODELNFE, DVB_SERIE, DVB_THIRD, DVB_VALUEBCICMSST, DVB_VALUEFCPST, DVB_VALUEFRETE, "
                 "DVB_VALUESEG) VALUES (1, 1, 91, '2026-11-04', '2026-11-05', 'A', 1234567, 9, 91, 1, '55', '1', 'T', "
                 "100, 2, 10, 2)",
                 "INSERT INTO ITEMDRIVEBUY (DVB_ID, IDB_ID, PRD_ID, CFO_ID, IDB_CST, IDB_QUANTIDY, IDB_VALUETOT, IDB_BCICMS, "
                 "IDB_ALIQICMS, IDB_VALUEICMS, IDB_NCM) VALUES (1, 1, 1, 1, '000', 10, 100, 100, 18, 18, '96081000')",
                 "INSERT INTO ITEMDRIVEBUY (DVB_ID, IDB_ID, PRD_ID, CFO_ID, IDB_CST, IDB_QUANTIDY, IDB_VALUETOT, IDB_BCST, "
                 "IDB_ALIQICMS, IDB_VALUEUNITICMSFONT, IDB_VALUEUNITIPIENTR, IDB_NCM) "
                 "VALUES (1, 2, 2, 2, '010', 5, 50, 60, 18, 5, 3, '40169200')",
                 "INSERT INTO ITEMDRIVEBUY (DVB_ID, IDB_ID, PRD_ID, CFO_ID, IDB_CST, IDB_QUANTIDY, IDB_VALUETOT, IDB_BCICMS, "
                 "IDB_ALIQICMS, IDB_VALUEICMS, IDB_NCM) VALUES (1, 3, 1, 1, '000', 2.5, 20, 20, 18, 3.6, '96081000')",
                 // Purchase 2: a freight bill (model 57), only a record 70.
                 "INSERT INTO DRIVEBUY (DVB_ID, PAY_ID, USU_ID, DVB_DATE, DVB_DATEDELIVERY, DVB_STATUS, DVB_NUMBER, COP_ID, "
                 "TPT_ID, SUP_ID, DVB_MODELNFE, DVB_SERIE, DVB_PREPAID) "
                 "VALUES (2, 1, 91, '2026-11-06', '2026-11-06', 'C', 77, 9, 91, 2, '57', '12', 'S')",
                 "INSERT INTO ITEMDRIVEBUY (DVB_ID, IDB_ID, PRD_ID, CFO_ID, IDB_QUANTIDY, IDB_VALUETOT, IDB_BCICMS, "
                 "IDB_VALUEICMS) VALUES (2, 1, 1, 5, 1, 30, 30, 3.6)",
                 // Purchases left out: an operation outside the file, an inactive one, another company's, another month's.
                 "INSERT INTO DRIVEBUY (DVB_ID, PAY_ID, USU_ID, DVB_DATE, DVB_DATEDELIVERY, DVB_STATUS, DVB_NUMBER, COP_ID, "
                 "TPT_ID, SUP_ID, DVB_MODELNFE) VALUES (3, 1, 91, '2026-11-06', '2026-11-06', 'A', 3, 9, 92, 1, '55')",
                 "INSERT INTO DRIVEBUY (DVB_ID, PAY_ID, USU_ID, DVB_DATE, DVB_DATEDELIVERY, DVB_STATUS, DVB_NUMBER, COP_ID, "
                 "TPT_ID, SUP_ID, DVB_MODELNFE) VALUES (4, 1, 91, '2026-11-06', '2026-11-06', 'I', 4, 9, 91, 1, '55')",
                 "INSERT INTO DRIVEBUY (DVB_ID, PAY_ID, USU_ID, DVB_DATE, DVB_DATEDELIVERY, DVB_STATUS, DVB_NUMBER, COP_ID, "
                 "TPT_ID, SUP_ID, DVB_MODELNFE) VALUES (5, 1, 91, '2026-11-06', '2026-11-06', 'A', 5, 8, 91, 1, '55')",
                 "INSERT INTO DRIVEBUY (DVB_ID, PAY_ID, USU_ID, DVB_DATE, DVB_DATEDELIVERY, DVB_STATUS, DVB_NUMBER, COP_ID, "
                 "TPT_ID, SUP_ID, DVB_MODELNFE) VALUES (6, 1, 91, '2026-12-01', '2026-12-01', 'A', 6, 9, 91, 1, '55')",
                 // Sale 501: denied, two CFOPs, freight 10 and expenses 1.50, a substitution base.
                 "INSERT INTO DRIVESALE (DVS_ID, PEO_ID, USU_ID, DVS_DATE, DVS_STATUS, DVS_NUMBER, DVS_SERIE, COP_ID, TPT_ID, "
                 "DVS_VALUEFRETE, DVS_VALUEDESP, DVS_VALUEBCICMSST, DVS_VALUEICMSST) "
                 "VALUES (1, 1, 91, '2026-11-10', 'N', 501, '1', 9, 91, 10, 1.5, 40, 4.8)",
                 "INSERT INTO ITEMDRIVESALE (DVS_ID, IDS_ID, PRD_ID, CFO_ID, IDS_CST, IDS_QUANTIDY, IDS_VALUETOT, IDS_BCICMS, "
                 "IDS_ALIQICMS, IDS_VALUEICMS, IDS_VALUEIPI, IDS_NCM) VALUES (1, 1, 1, 3, '000', 4, 40, 40, 18, 7.2, 1, '96081000')",
                 "INSERT INTO ITEMDRIVESALE (DVS_ID, IDS_ID, PRD_ID, CFO_ID, IDS_CST, IDS_QUANTIDY, IDS_VALUETOT, IDS_BCST, "
                 "IDS_ALIQICMS, IDS_ICMSSTDEBIT, IDS_ICMSST, IDS_NCM) VALUES (1, 2, 2, 4, '060', 2, 20, 40, 0, 12, 4.8, '40169200')",
                 // Sale 502 cancelled, sale 503 inactive.
                 "INSERT INTO DRIVESALE (DVS_ID, PEO_ID, USU_ID, DVS_DATE, DVS_STATUS, DVS_NUMBER, DVS_SERIE, COP_ID, TPT_ID) "
                 "VALUES (2, 1, 91, '2026-11-11', 'C', 502, '1', 9, 91)",
                 "INSERT INTO ITEMDRIVESALE (DVS_ID, IDS_ID, PRD_ID, CFO_ID, IDS_QUANTIDY, IDS_VALUETOT, IDS_ALIQICMS) "
                 "VALUES (2, 1, 1, 3, 1, 10, 18)",
                 "INSERT INTO DRIVESALE (DVS_ID, PEO_ID, USU_ID, DVS_DATE, DVS_STATUS, DVS_NUMBER, DVS_SERIE, COP_ID, TPT_ID) "
                 "VALUES (3, 1, 91, '2026-11-12', 'I', 503, '1', 9, 91)",
                 "INSERT INTO ITEMDRIVESALE (DVS_ID, IDS_ID, PRD_ID, CFO_ID, IDS_QUANTIDY, IDS_VALUETOT) VALUES (3, 1, 1, 3, 1, 10)",
                 // Stock of product 1: 10 - 3 by the end of November in company 9; later, inactive and other rows apart.
                 "INSERT INTO PRODUCTXSTOCK (SYS_DATE, PRS_ID, PRD_ID, PRS_STATUS, PRS_QTDE, COP_ID) VALUES ('2026-10-01', 1, 1, 'A', 10, 9)",
                 "INSERT INTO PRODUCTXSTOCK (SYS_DATE, PRS_ID, PRD_ID, PRS_STATUS, PRS_QTDE, COP_ID) VALUES ('2026-11-20', 2, 1, 'A', -3, 9)",
                 "INSERT INTO PRODUCTXSTOCK (SYS_DATE, PRS_ID, PRD_ID, PRS_STATUS, PRS_QTDE, COP_ID) VALUES ('2026-12-05', 3, 1, 'A', 100, 9)",
                 "INSERT INTO PRODUCTXSTOCK (SYS_DATE, PRS_ID, PRD_ID, PRS_STATUS, PRS_QTDE, COP_ID) VALUES ('2026-11-02', 4, 1, 'I', 50, 9)",
                 "INSERT INTO PRODUCTXSTOCK (SYS_DATE, PRS_ID, PRD_ID, PRS_STATUS, PRS_QTDE, COP_ID) VALUES ('2026-11-02', 5, 1, 'A', 40, 8)",
                 "INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, PRP_PRICECUST, PRP_STATUS) VALUES (1, 1, 2, 'A')",
                 "INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, PRP_PRICECUST, PRP_PRICEMARGZERO, PRP_STATUS) VALUES (2, 1, 1, 2.5, 'A')",
             })
            exec(QString::fromUtf8(sql));
    }

    static SintegraRun Run()
    {
        SintegraRun run;
        run.company = 9;
        run.start = QDate(2026, 11, 1);
        run.end = QDate(2026, 11, 30);
        run.responsible = QStringLiteral("José da Silva");
        run.inventoryStart = QDate(2026, 11, 1);
        run.inventoryEnd = QDate(2026, 11, 30);
        return run;
    }

    // Every record of the month, read back line by line.
    QList<Line> Write()
    {
        sintegra::SintegraFile file;
        SintegraInvoiceRecords records(db, file, Run());
        EXPECT_TRUE(records.LoadCompany());
        records.FillRecord10();
        records.FillRecord11();
        const SintegraRun run = Run();
        EXPECT_TRUE(records.ProcessBuy(run.company, run.start, 0, run.end));
        EXPECT_TRUE(records.ProcessSale(run.company, run.start, 0, run.end));
        for (bool ok : {records.AddRecord50Buy(), records.AddRecord50Sale(), records.AddRecord51Buy(),
                        records.AddRecord51Sale(), records.AddRecord53Buy(), records.AddRecord53Sale(),
                        records.AddRecord54Buy(), records.AddRecord54Sale(), records.AddRecord70(), records.AddRecord74()})
            EXPECT_TRUE(ok);
        return ReadFile(file.build().content);
    }

    static QList<Line> OfType(const QList<Line>& lines, const char* type)
    {
        QList<Line> out;
        for (const Line& l : lines)
            if (l.type == QLatin1String(type))
                out.append(l);
        return out;
    }

    // The named fields of each line, '|' between fields and a line break between lines.
    static QString Column(const QList<Line>& lines, const QStringList& names)
    {
        QStringList out;
        for (const Line& l : lines) {
            QStringList v;
            for (const QString& n : names)
                v << l.fields.value(n).trimmed();
            out << v.join(QLatin1Char('|'));
        }
        return out.join(QLatin1Char('\n'));
    }
};

} // namespace

TEST_F(SintegraInvoices, InformantAndDocumentTotalsCarryEachValueOnce)
{
    const QList<Line> lines = Write();
    const QList<Line> r10 = OfType(lines, "10");
    ASSERT_EQ(r10.size(), 1);
    EXPECT_EQ(Column(r10, {"cnpj", "ie", "municipio", "uf", "fax", "dtini", "dtfim", "estrutura", "natureza", "finalidade"}),
              QStringLiteral("12345678000195|123456789110|Campinas|SP|1932321000|20261101|20261130|3|3|1"));
    EXPECT_EQ(Column(OfType(lines, "11"), {"logradouro", "numero", "bairro", "cep", "contato"}),
              QStringLiteral("Rua das Flores|00120|Centro|13010000|Jose da Silva"));

    // Purchase 1 per CFOP and rate: insurance and FCP on its first row only; the sale's
    // freight and expenses on its first row only; denied 2, cancelled S.
    EXPECT_EQ(Column(OfType(lines, "50"), {"cnpj", "ie", "uf", "modelo", "numero", "cfop", "emitente", "total", "base",
                                           "icms", "outras", "aliq", "situacao"}),
              (QStringList{
                  "00011222333000|110042490114|SP|55|234567|1102|T|0000000012400|0000000012000|0000000002160|0000000000400|1800|N",
                  "00011222333000|110042490114|SP|55|234567|1403|T|0000000005800|0000000000000|0000000000000|0000000005800|1800|N",
                  "00098765432100|ISENTO|PR|55|000501|5102|P|0000000005250|0000000004000|0000000000720|0000000001250|1800|2",
                  "00098765432100|ISENTO|PR|55|000501|5405|P|0000000002480|0000000000000|0000000000000|0000000002000|1200|2",
                  "00098765432100|ISENTO|PR|55|000502|5102|P|0000000001000|0000000000000|0000000000000|0000000001000|1800|S",
              }.join(QLatin1Char('\n'))));

    // One 51 and one 53 per document and CFOP, summed from its items.
    EXPECT_EQ(Column(OfType(lines, "51"), {"numero", "cfop", "total", "ipi", "situacao"}),
              (QStringList{"234567|1102|0000000012400|0000000000000|N", "234567|1403|0000000005800|0000000000300|N",
                           "000501|5102|0000000005250|0000000000100|2", "000501|5405|0000000002480|0000000000000|2",
                           "000502|5102|0000000001000|0000000000000|S"}.join(QLatin1Char('\n'))));
    EXPECT_EQ(Column(OfType(lines, "53"), {"numero", "cfop", "emitente", "basest", "retido", "despesas", "situacao"}),
              (QStringList{"234567|1102|T|0000000000000|0000000000200|0000000000000|N",
                           "234567|1403|T|0000000006000|0000000000500|0000000000000|N",
                           "000501|5102|P|0000000000000|0000000000000|0000000000150|2",
                           "000501|5405|P|0000000004000|0000000000480|0000000000000|2"}.join(QLatin1Char('\n'))));
}

TEST_F(SintegraInvoices, ItemsExtraItemsProductsTransportAndStock)
{
    const QList<Line> lines = Write();
    EXPECT_EQ(Column(OfType(lines, "54"), {"numero", "cfop", "cst", "item", "produto", "qtd", "valor", "desconto", "basest", "aliq"}),
              (QStringList{
                  "234567|1102|000|001|P001|00000010000|000000010000|000000000000|000000000000|1800",
                  "234567|1102|000|002|P001|00000002500|000000002000|000000000000|000000000000|1800",
                  "234567|1403|010|003|P002|00000005000|000000005000|000000000000|000000006000|1800",
                  "234567|1403||991||00000000000|000000000000|000000001000|000000000000|0000",
                  "234567|1403||992||00000000000|000000000000|000000000200|000000000000|0000",
                  "000501|5102|000|001|P001|00000004000|000000004000|000000000000|000000000000|1800",
                  "000501|5405|060|002|P002|00000002000|000000002000|000000000000|000000004000|1200",
                  "000501|5405||991||00000000000|000000000000|000000001000|000000000000|0000",
                  "000501|5405||999||00000000000|000000000000|000000000150|000000000000|0000",
                  "000502|5102||001|P001|00000001000|000000001000|000000000000|000000000000|1800",
              }.join(QLatin1Char('\n'))));
    EXPECT_EQ(Column(OfType(lines, "75"), {"produto", "ncm", "descricao", "unidade", "icms", "dtini", "dtfim"}),
              (QStringList{"P001|96081000|Caneta azul|UN|1800|20261101|20261130", "P002|40169200|Borracha|CX|1800|20261101|20261130"}.join(QLatin1Char('\n'))));
    EXPECT_EQ(Column(OfType(lines, "70"), {"cnpj", "ie", "uf", "modelo", "serie", "numero", "cfop", "total", "base", "ciffob", "situacao"}),
              QStringLiteral("00012345678909|ISENTO|PR|57|1|000077|1353|0000000003000|00000000003000|2|S"));
    EXPECT_EQ(Column(OfType(lines, "74"), {"data", "produto", "qtd", "valor", "posse", "cnpj", "ie", "uf"}),
              QStringLiteral("20261130|P001|0000000007000|0000000001750|1|12345678000195|123456789110|SP"));
}

TEST_F(SintegraInvoices, ARecordThatCannotBeLaidOutIsLoggedAndLeftOut)
{
    // A discount above the item's value makes a negative total.
    exec(QStringLiteral("INSERT INTO DRIVEBUY (DVB_ID, PAY_ID, USU_ID, DVB_DATE, DVB_DATEDELIVERY, DVB_STATUS, DVB_NUMBER, "
                        "COP_ID, TPT_ID, SUP_ID, DVB_MODELNFE, DVB_SERIE) "
                        "VALUES (7, 1, 91, '2026-11-20', '2026-11-20', 'A', 707, 9, 91, 1, '01', '1')"));
    exec(QStringLiteral("INSERT INTO ITEMDRIVEBUY (DVB_ID, IDB_ID, PRD_ID, CFO_ID, IDB_QUANTIDY, IDB_VALUETOT, "
                        "IDB_VALUEUNITDISCOUNT) VALUES (7, 1, 2, 1, 1, 5, 10)"));
    sintegra::SintegraFile file;
    SintegraInvoiceRecords records(db, file, Run());
    ASSERT_TRUE(records.LoadCompany());
    records.FillRecord10();
    records.FillRecord11();
    ASSERT_TRUE(records.ProcessBuy(9, Run().start, 0, Run().end));
    EXPECT_FALSE(records.AddRecord50Buy());
    EXPECT_TRUE(logLines().contains(QStringLiteral("Erro ao gerar Registro 50 Compra Nf-e: 707")));
    const QList<Line> lines = ReadFile(file.build().content);
    EXPECT_EQ(Column(OfType(lines, "50"), {"numero", "cfop"}), QStringLiteral("234567|1102\n234567|1403"));

    // A company without its row writes nothing.
    SintegraRun other = Run();
    other.company = 77;
    sintegra::SintegraFile empty;
    EXPECT_FALSE(SintegraInvoiceRecords(db, empty, other).LoadCompany());
}

TEST_F(SintegraInvoices, CounterDaysGiveTheirReductionsRatesAndItems)
{
    for (const char* sql : {
             "INSERT INTO USERSXPOINTSALE (UPS_ID, UPS_NAME, UPS_LOGIN, UPS_STATUS) VALUES (91, 'CAIXA', 'CAIXA', 'A')",
             "INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, COP_ID, PST_TYPEEQUIPAMENT) VALUES (1, 1, 9, 'E')",
             "INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, COP_ID, PST_TYPEEQUIPAMENT) VALUES (2, 2, 9, 'E')",
             // Terminal 1 closed in October at COO 100; terminal 2 has no earlier reduction.
             "INSERT INTO READZDAY (RDZ_ID, PST_ID, COP_ID, SYS_DATE, RDZ_NUMECF, RDZ_NUMSERIE, RDZ_COOINI, RDZ_COO, RDZ_CRZ, "
             "RDZ_CRO, RDZ_SALEBRT, RDZ_SALETOT) VALUES (10, 1, 9, '2026-10-31', '001', 'BE0101', 90, 100, '11', '1', 10, 4920)",
             "INSERT INTO READZDAY (RDZ_ID, PST_ID, COP_ID, SYS_DATE, RDZ_NUMECF, RDZ_NUMSERIE, RDZ_COOINI, RDZ_COO, RDZ_CRZ, "
             "RDZ_CRO, RDZ_SALEBRT, RDZ_SALETOT, RDZ_CANCICMS, RDZ_STICMS, RDZ_DSCTICMS) "
             "VALUES (11, 1, 9, '2026-11-10', '001', 'BE0101', 1, 150, '12', '1', 80, 5000, 5, 10, 0)",
             "INSERT INTO READZDAY (RDZ_ID, PST_ID, COP_ID, SYS_DATE, RDZ_NUMECF, RDZ_NUMSERIE, RDZ_COOINI, RDZ_COO, RDZ_CRZ, "
             "RDZ_CRO, RDZ_SALEBRT, RDZ_SALETOT) VALUES (12, 2, 9, '2026-11-10', '002', 'BE0202', 31, 40, '3', '1', 0, 700)",
             "INSERT INTO READZDAY (RDZ_ID, PST_ID, COP_ID, SYS_DATE, RDZ_NUMECF, RDZ_NUMSERIE, RDZ_COO, RDZ_CRZ, RDZ_STATUS) "
             "VALUES (13, 1, 9, '2026-11-12', '001', 'BE0101', 160, '13', 'I')",
             "INSERT INTO READZALQTA (RDA_ID, RDZ_ID, PST_ID, RDA_ALIQUOTA, RDA_TOTALAQTA) VALUES (1, 11, 1, 17, 50)",
             "INSERT INTO READZALQTA (RDA_ID, RDZ_ID, PST_ID, RDA_ALIQUOTA, RDA_TOTALAQTA) VALUES (2, 11, 1, 7, 20)",
             // A coupon of that day stored without its serial, and one of a day without a reduction.
             "INSERT INTO POINTSALE (POS_ID, PST_ID, COP_ID, SYS_DATE, PEO_ID, UPS_ID, POS_COO) VALUES (1, 1, 9, '2026-11-10', 1, 91, 150)",
             "INSERT INTO POINTSALE (POS_ID, PST_ID, COP_ID, SYS_DATE, PEO_ID, UPS_ID, POS_COO) VALUES (2, 1, 9, '2026-11-20', 1, 91, 155)",
             "INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, IPS_VALUEUNIT, IPS_VALUETOT, "
             "IPS_VALUEBC, IPS_ST, IPS_VALUEICMS) VALUES (1, 1, 1, 1, 1, 2, 10, 20, 20, '17', 3.4)",
             "INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, IPS_VALUEUNIT, IPS_VALUETOT, "
             "IPS_VALUEBC, IPS_ST, IPS_VALUEICMS) VALUES (2, 1, 1, 2, 1, 1, 10, 10, 10, '17', 1.7)",
             "INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, IPS_VALUEUNIT, IPS_VALUETOT, "
             "IPS_ST) VALUES (3, 1, 1, 3, 2, 1, 5, 5, 'F')",
             "INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, IPS_VALUEUNIT, IPS_VALUETOT, "
             "IPS_ST) VALUES (4, 2, 1, 1, 1, 1, 5, 5, '17')",
         })
        exec(QString::fromUtf8(sql));

    sintegra::SintegraFile file;
    SintegraInvoiceRecords records(db, file, Run());
    ASSERT_TRUE(records.LoadCompany());
    records.FillRecord10();
    records.FillRecord11();
    EXPECT_TRUE(records.AddRecord60M());
    EXPECT_EQ(records.lastZDate(), QDate(2026, 11, 10));
    EXPECT_TRUE(records.UpdateCounterSerials());
    EXPECT_EQ(value(QStringLiteral("SELECT POS_NUMBERSERECF FROM POINTSALE WHERE POS_ID = 1")).toString(), "BE0101");
    EXPECT_TRUE(records.AddRecord60D());
    EXPECT_TRUE(records.AddRecord60I());
    EXPECT_TRUE(records.AddRecord60R());
    const sintegra::SintegraFile::Built built = file.build();
    EXPECT_TRUE(built.leftOut.isEmpty()) << built.leftOut.join(' ').toStdString();
    const QList<Line> lines = ReadFile(built.content);

    QStringList sixties;
    for (const Line& l : lines) {
        if (l.type == "60M")
            sixties << "M " + Column({l}, {"serie", "ordem", "modelo", "cooini", "coofim", "crz", "cro", "bruta", "gt"});
        else if (l.type == "60A")
            sixties << "A " + Column({l}, {"serie", "st", "valor"});
        else if (l.type == "60D")
            sixties << "D " + Column({l}, {"serie", "produto", "qtd", "valor", "base", "st", "icms"});
        else if (l.type == "60I")
            sixties << "I " + Column({l}, {"serie", "coo", "item", "produto", "qtd", "valor", "st"});
    }
    EXPECT_EQ(sixties.join(QLatin1Char(0x0a)).toStdString(),
              (QStringList{
                   "M BE0101|001|2D|000101|000150|000012|001|0000000000008000|0000000000500000",
                   "A BE0101|0700|000000002000",
                   "A BE0101|1700|000000005000",
                   "A BE0101|CANC|000000000500",
                   "A BE0101|F|000000001000",
                   "D BE0101|P001|0000000003000|0000000000003000|0000000000003000|1700|0000000000510",
                   "D BE0101|P002|0000000001000|0000000000000500|0000000000000000|F|0000000000000",
                   "I BE0101|000150|001|P001|0000000002000|0000000002000|1700",
                   "I BE0101|000150|002|P001|0000000001000|0000000001000|1700",
                   "I BE0101|000150|003|P002|0000000001000|0000000000500|F",
                   "M BE0202|002|2D|000031|000040|000003|001|0000000000000000|0000000000070000",
               }.join('\n').toStdString()));
    EXPECT_EQ(Column(OfType(lines, "75"), {"produto", "ncm", "icms", "dtini", "dtfim"}),
              QStringLiteral("P001|00000000|1700|20261110|20261110\nP002|00000000|0000|20261110|20261110"));
    // The month's summary per product and situation.
    EXPECT_EQ(Column(OfType(lines, "60R"), {"mesano", "produto", "qtd", "valor", "base", "st"}),
              QStringLiteral("112026|P001|0000000003000|0000000000003000|0000000000003000|1700\n"
                             "112026|P002|0000000001000|0000000000000500|0000000000000000|F"));
}

TEST_F(SintegraInvoices, APeriodWithoutReductionsWritesNoCounterRecords)
{
    sintegra::SintegraFile file;
    SintegraInvoiceRecords records(db, file, Run());
    ASSERT_TRUE(records.LoadCompany());
    records.FillRecord10();
    records.FillRecord11();
    EXPECT_TRUE(records.AddRecord60M());
    EXPECT_FALSE(records.lastZDate().isValid());
    EXPECT_TRUE(records.UpdateCounterSerials());
    EXPECT_TRUE(records.AddRecord60D());
    EXPECT_TRUE(records.AddRecord60I());
    EXPECT_TRUE(records.AddRecord60R());
    EXPECT_EQ(file.build().lines, 3); // 10, 11 and 90
}

namespace {

class SintegraRunFile : public SintegraInvoices
{
protected:
    void SetUp() override
    {
        SintegraInvoices::SetUp();
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir(folder.path()).mkpath("Sintegra"));
        QFile old(folder.filePath("Sintegra/Sintegra_01012026.txt"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    }

    static SintegraRequest Request()
    {
        SintegraRequest r;
        r.run = Run();
        return r;
    }

    static QString Types(const QList<Line>& lines)
    {
        QStringList types;
        for (const Line& l : lines)
            if (types.isEmpty() || types.last() != l.type)
                types << l.type;
        return types.join(' ');
    }

    QTemporaryDir folder;
};

} // namespace

TEST_F(SintegraRunFile, RefusesInTheScreensOrderAndKeepsTheEarlierFile)
{
    struct Case {
        std::function<void(SintegraRequest&)> change;
        const char* field;
        const char* message;
    };
    const QList<Case> cases{
        {[](SintegraRequest& r) { r.run.inventoryEnd = QDate(); r.purchases = false; r.run.company = 77; },
         "INVENTORY_START", "Data do Inventário deve ser preenchido!"},
        {[](SintegraRequest& r) { r.run.company = 77; r.run.start = QDate(); }, "COMPANY", "Empresa não cadastrada!"},
        {[](SintegraRequest& r) { r.run.start = QDate(); r.run.responsible.clear(); }, "START_DATE", "O Periodo deve ser preenchido!"},
        {[](SintegraRequest& r) { r.run.end = QDate(); }, "START_DATE", "O Periodo deve ser preenchido!"},
        {[](SintegraRequest& r) { r.run.start = QDate(2026, 12, 1); }, "START_DATE", "A data inicial deve ser anterior à data final!"},
        {[](SintegraRequest& r) { r.run.responsible = "  "; }, "RESPONSIBLE", "O Responsável deve ser preenchido!"},
    };
    for (const Case& c : cases) {
        SintegraRequest request = Request();
        c.change(request);
        const Outcome out = WriteSintegraFile(db, request, folder.path());
        EXPECT_TRUE(out.refused()) << c.message;
        EXPECT_EQ(out.field, QString::fromLatin1(c.field));
        EXPECT_EQ(out.message, QString::fromUtf8(c.message));
        EXPECT_EQ(QDir(folder.filePath("Sintegra")).entryList(QDir::Files), QStringList{"Sintegra_01012026.txt"});
    }
}

TEST_F(SintegraRunFile, WritesTheSwitchedSectionsUnderTheServersDate)
{
    SintegraRequest all = Request();
    const OutcomeWith<QString> written = WriteSintegraFile(db, all, folder.path());
    ASSERT_TRUE(written.ok()) << written.message.toStdString();
    const QString expected = folder.filePath("Sintegra/Sintegra_" + QDate::currentDate().toString("ddMMyyyy") + ".txt");
    EXPECT_EQ(written.value, expected);
    EXPECT_EQ(QDir(folder.filePath("Sintegra")).entryList(QDir::Files), QStringList{QFileInfo(expected).fileName()});
    QFile f(expected);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(Types(ReadFile(f.readAll())), "10 11 50 51 53 54 70 74 75 90");

    // Only "Gerar 54": 50 comes with it, and the switch list shows it.
    SintegraRequest items = Request();
    for (bool& on : items.switches.on)
        on = false;
    items.switches.on[SintegraSwitches::R54] = true;
    const OutcomeWith<QString> only54 = WriteSintegraFile(db, items, folder.path());
    ASSERT_TRUE(only54.ok());
    EXPECT_TRUE(items.switches.on[SintegraSwitches::R50]);
    QFile f54(only54.value);
    ASSERT_TRUE(f54.open(QIODevice::ReadOnly));
    EXPECT_EQ(Types(ReadFile(f54.readAll())), "10 11 50 54 75 90");

    // Without "Entrada": no purchase record, no 70 and no 74, though both are switched on.
    SintegraRequest salesOnly = Request();
    salesOnly.purchases = false;
    const OutcomeWith<QString> sales = WriteSintegraFile(db, salesOnly, folder.path());
    ASSERT_TRUE(sales.ok());
    QFile fs(sales.value);
    ASSERT_TRUE(fs.open(QIODevice::ReadOnly));
    const QList<Line> lines = ReadFile(fs.readAll());
    EXPECT_EQ(Types(lines), "10 11 50 51 53 54 75 90");
    EXPECT_EQ(Column(OfType(lines, "50"), {"numero"}), QStringLiteral("000501\n000501\n000502"));
}

TEST_F(SintegraInvoices, SalesOfAConsumerModelHaveNoIpiRecord)
{
    exec(QStringLiteral("UPDATE TEMPLATENF SET TNF_TEMPLATE = '65' WHERE TNF_ID = 9"));
    const QList<Line> lines = Write();
    EXPECT_EQ(Column(OfType(lines, "51"), {"numero", "cfop"}), QStringLiteral("234567|1102\n234567|1403"));
    EXPECT_EQ(OfType(lines, "50").size(), 5);
}
