// The Sintegra records of a month's invoices on a seeded shop, read back by the
// manual's record tables: which documents become which records, the values a
// document carries once, the extra items, the products, the transport documents and
// the stock at the inventory's end.
#include "taxfiles/SintegraInvoiceRecords.h"
#include "taxfiles/SintegraRunner.h"

#include "platform/taxfiles/tests/SintegraReader.h"
#include "taxfiles/tests/SintegraShop.h"
#include "registrations/tests/RegistrationsFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

using namespace sintegra_reader;

namespace {

// Seeds the shop and gives the tests a run for one month, a writer that produces the invoice and
// stock records, and two helpers that reduce the lines read back to short text. Comparing text
// such as "234567|1102" checks order, number of rows and values in a single expectation.
class SintegraInvoices : public RegistrationsFixture
{
protected:
    // The parent rows go in before the shop's rows, which are executed in the order of their
    // array, so a row may refer to an earlier one.
    void SetUp() override
    {
        RegistrationsFixture::SetUp();
        addParentRows();
        for (const char* sql : kSintegraShopRows)
            exec(QString::fromUtf8(sql));
    }

    // Returns a new value at each call, so a test can alter its copy without touching the others.
    // The accent in the responsible's name is deliberate: record 11 is expected to carry it as
    // Jose.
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
        // The order of calls matters: the company is loaded before records 10 and 11 are filled,
        // and purchases and sales are processed before the records drawn from them are added.
        // EXPECT is used throughout because ASSERT cannot be used in a function that returns a
        // value.
        sintegra::SintegraFile file;
        SintegraInvoiceRecords records(db, file, Run());
        EXPECT_TRUE(records.LoadCompany());
        records.FillRecord10();
        records.FillRecord11();
        const SintegraRun run = Run();
        EXPECT_TRUE(records.ProcessBuy(run.company, run.start, 0, run.end));
        EXPECT_TRUE(records.ProcessSale(run.company, run.start, 0, run.end));
        // A braced list is evaluated from left to right, so the records are added in this order,
        // and a failing one does not keep the later ones from running. No call adds record 75; it
        // appears in the file as a result of the others.
        for (bool ok : {records.AddRecord50Buy(), records.AddRecord50Sale(), records.AddRecord51Buy(),
                        records.AddRecord51Sale(), records.AddRecord53Buy(), records.AddRecord53Sale(),
                        records.AddRecord54Buy(), records.AddRecord54Sale(), records.AddRecord70(), records.AddRecord74()})
            EXPECT_TRUE(ok);
        return ReadFile(file.build().content);
    }

    static QList<Line> OfType(const QList<Line>& lines, const char* type)
    {
        // Keeps the order of the file, which the expectations rely on.
        QList<Line> out;
        for (const Line& l : lines)
            if (l.type == QLatin1String(type))
                out.append(l);
        return out;
    }

    // The named fields of each line, '|' between fields and a line break between lines.
    static QString Column(const QList<Line>& lines, const QStringList& names)
    {
        // Trimming removes the padding of the text fields, so these comparisons do not check it;
        // zeros on the left of numbers stay. A name the line does not have yields an empty field
        // and no error, so a misspelt name shows up as a gap between the bars.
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
    // Amounts are in cents and rates in hundredths of a percent. In the first purchase row of
    // record 50, 2160 is 18 percent of the base 12000, and base plus outras, 12000 + 400, gives
    // the total 12400. In the sale's 5405 row the total 2480 is outras 2000 plus the 480 that
    // record 53 shows as retido.
    const QList<Line> lines = Write();
    const QList<Line> r10 = OfType(lines, "10");
    // Stops here if there is not exactly one informant, since the comparison below expects a
    // single line.
    ASSERT_EQ(r10.size(), 1);
    EXPECT_EQ(Column(r10, {"cnpj", "ie", "municipio", "uf", "fax", "dtini", "dtfim", "estrutura", "natureza", "finalidade"}),
              QStringLiteral("12345678000195|123456789110|Campinas|SP|1932321000|20261101|20261130|3|3|1"));
    // The house number is padded with zeros to five digits, and the contact is the run's
    // responsible without the accent.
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
    // The cancelled 000502 has rows in 50 and 51 but none here. The 5102 row of 000501 has no
    // substitution values and is still expected, with expenses of 1.50. For 5405 the tax withheld
    // is 12 percent of 40.00, which is 4.80.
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
    // A product appears once, however many items name it: P001 is on four lines of record 54. Both
    // dates are those of the period.
    EXPECT_EQ(Column(OfType(lines, "75"), {"produto", "ncm", "descricao", "unidade", "icms", "dtini", "dtfim"}),
              (QStringList{"P001|96081000|Caneta azul|UN|1800|20261101|20261130", "P002|40169200|Borracha|CX|1800|20261101|20261130"}.join(QLatin1Char('\n'))));
    // The base has fourteen digits here and the total thirteen, so the two strings differ though
    // both mean 30.00.
    EXPECT_EQ(Column(OfType(lines, "70"), {"cnpj", "ie", "uf", "modelo", "serie", "numero", "cfop", "total", "base", "ciffob", "situacao"}),
              QStringLiteral("00012345678909|ISENTO|PR|57|1|000077|1353|0000000003000|00000000003000|2|S"));
    // The stock is dated at the inventory's end: 7 units worth 17.50, or 2.50 each. CNPJ and state
    // registration are the shop's own, the same as in record 10.
    EXPECT_EQ(Column(OfType(lines, "74"), {"data", "produto", "qtd", "valor", "posse", "cnpj", "ie", "uf"}),
              QStringLiteral("20261130|P001|0000000007000|0000000001750|1|12345678000195|123456789110|SP"));
}

TEST_F(SintegraInvoices, AnInventoryAloneStillDescribesItsProductsIn75)
{
    // Neither purchases nor sales are processed, so the product can reach record 75 only through
    // the stock record.
    sintegra::SintegraFile file;
    SintegraInvoiceRecords records(db, file, Run());
    ASSERT_TRUE(records.LoadCompany());
    records.FillRecord10();
    records.FillRecord11();
    ASSERT_TRUE(records.AddRecord74());
    const QList<Line> lines = ReadFile(file.build().content);
    EXPECT_EQ(Column(OfType(lines, "74"), {"produto"}), QStringLiteral("P001"));
    // The documents of the test above give the same product the NCM 96081000. With no document to
    // supply it, the field is filled with zeros.
    EXPECT_EQ(Column(OfType(lines, "75"), {"produto", "ncm", "descricao", "unidade", "dtini", "dtfim"}),
              QStringLiteral("P001|00000000|Caneta azul|UN|20261101|20261130")); // the seeded product has no NCM
}

TEST_F(SintegraInvoices, ARecordThatCannotBeLaidOutIsLoggedAndLeftOut)
{
    // A discount above the item's value makes a negative total.
    exec(QStringLiteral("INSERT INTO DRIVEBUY (DVB_ID, PAY_ID, USU_ID, DVB_DATE, DVB_DATEDELIVERY, DVB_STATUS, DVB_NUMBER, "
                        "COP_ID, TPT_ID, SUP_ID, DVB_MODELNFE, DVB_SERIE) "
                        "VALUES (7, 1, 91, '2026-11-20', '2026-11-20', 'A', 707, 9, 91, 1, '01', '1')"));
    // One unit worth 5 with a unit discount of 10 comes to 5 - 10 = -5, a total the record cannot
    // hold.
    exec(QStringLiteral("INSERT INTO ITEMDRIVEBUY (DVB_ID, IDB_ID, PRD_ID, CFO_ID, IDB_QUANTIDY, IDB_VALUETOT, "
                        "IDB_VALUEUNITDISCOUNT) VALUES (7, 1, 2, 1, 1, 5, 10)"));
    sintegra::SintegraFile file;
    SintegraInvoiceRecords records(db, file, Run());
    ASSERT_TRUE(records.LoadCompany());
    records.FillRecord10();
    records.FillRecord11();
    // Loading the purchase succeeds; the trouble arises only when its record is laid out in the
    // next call.
    ASSERT_TRUE(records.ProcessBuy(9, Run().start, 0, Run().end));
    EXPECT_FALSE(records.AddRecord50Buy());
    // The log line names the document's number, which tells the user which purchase is absent from
    // the file.
    EXPECT_TRUE(logLines().contains(QStringLiteral("Erro ao gerar Registro 50 Compra Nf-e: 707")));
    const QList<Line> lines = ReadFile(file.build().content);
    // The false result does not discard the rest: both rows of purchase 234567 are still written.
    EXPECT_EQ(Column(OfType(lines, "50"), {"numero", "cfop"}), QStringLiteral("234567|1102\n234567|1403"));

    // A company without its row writes nothing.
    SintegraRun other = Run();
    // No company row has the id 77, so LoadCompany reports false before any record could be
    // filled.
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
             // A stored rate difference raises the day's value of the first item; one of
             // another kind ('S') and one of another rate do not.
             "INSERT INTO DIFF60_TMP (SYS_DATE, PRD_ID, PST_ID, POS_COO, IPS_ID, IPS_ITEM, RDA_ALIQUOTA, IPS_VALUETOT) "
             "VALUES ('2026-11-10', 1, 1, 150, 1, 'N', 17, 0.05)",
             "INSERT INTO DIFF60_TMP (SYS_DATE, PRD_ID, PST_ID, POS_COO, IPS_ID, IPS_ITEM, RDA_ALIQUOTA, IPS_VALUETOT) "
             "VALUES ('2026-11-10', 1, 1, 150, 1, 'S', 17, 1)",
             "INSERT INTO DIFF60_TMP (SYS_DATE, PRD_ID, PST_ID, POS_COO, IPS_ID, IPS_ITEM, RDA_ALIQUOTA, IPS_VALUETOT) "
             "VALUES ('2026-11-10', 1, 1, 150, 2, 'N', 7, 1)",
         })
        exec(QString::fromUtf8(sql));

    sintegra::SintegraFile file;
    SintegraInvoiceRecords records(db, file, Run());
    ASSERT_TRUE(records.LoadCompany());
    records.FillRecord10();
    records.FillRecord11();
    // Also writes the 60A lines for each reduction: one per rate, then the cancelled and the
    // substituted totals. The discount total is 0 and gets no line.
    EXPECT_TRUE(records.AddRecord60M());
    // The 10th and not the 12th, because the later reduction has status I.
    EXPECT_EQ(records.lastZDate(), QDate(2026, 11, 10));
    // Comes before 60D and 60I, whose lines show the equipment's serial. The coupon was stored
    // without one and receives that of its terminal's reduction on the same day.
    EXPECT_TRUE(records.UpdateCounterSerials());
    EXPECT_EQ(value(QStringLiteral("SELECT POS_NUMBERSERECF FROM POINTSALE WHERE POS_ID = 1")).toString(), "BE0101");
    EXPECT_TRUE(records.AddRecord60D());
    EXPECT_TRUE(records.AddRecord60I());
    // The monthly summary gives P001 a value of 30.00 where 60D gives 30.05; the stored rate
    // difference does not enter it.
    EXPECT_TRUE(records.AddRecord60R());
    // A record that cannot be laid out is listed in leftOut, so an empty list shows that the lines
    // below are complete.
    const sintegra::SintegraFile::Built built = file.build();
    EXPECT_TRUE(built.leftOut.isEmpty()) << built.leftOut.join(' ').toStdString();
    const QList<Line> lines = ReadFile(built.content);

    // Collects the lines in file order under their letter, so that the expectation covers sorting
    // as well as values. 60R has no branch here and is compared separately further down.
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
    // All lines of the first terminal come before the second one's 60M, though both 60M lines were
    // added in one call ahead of the items. The value of P001 in 60D is 20 + 10 + 0.05 = 30.05,
    // the base stays 30.00 and the tax is 3.40 + 1.70 = 5.10. The 60I lines keep the coupon's
    // values of 20.00 and 10.00.
    EXPECT_EQ(sixties.join(QLatin1Char(0x0a)).toStdString(),
              (QStringList{
                   "M BE0101|001|2D|000101|000150|000012|001|0000000000008000|0000000000500000",
                   "A BE0101|0700|000000002000",
                   "A BE0101|1700|000000005000",
                   "A BE0101|CANC|000000000500",
                   "A BE0101|F|000000001000",
                   "D BE0101|P001|0000000003000|0000000000003005|0000000000003000|1700|0000000000510",
                   "D BE0101|P002|0000000001000|0000000000000500|0000000000000000|F|0000000000000",
                   "I BE0101|000150|001|P001|0000000002000|0000000002000|1700",
                   "I BE0101|000150|002|P001|0000000001000|0000000001000|1700",
                   "I BE0101|000150|003|P002|0000000001000|0000000000500|F",
                   "M BE0202|002|2D|000031|000040|000003|001|0000000000000000|0000000000070000",
               }.join('\n').toStdString()));
    // Here the rate is the one used at the counter, 17 percent for P001 against 18 in the invoice
    // tests, and 0000 for the item with situation F. Both dates are the day of the reduction and
    // not the limits of the month.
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
    // Nothing to write counts as success, so a shop without counter sales does not see its run
    // fail.
    EXPECT_TRUE(records.AddRecord60M());
    // The date stays invalid, and the calls below must cope with that instead of using it as a
    // limit.
    EXPECT_FALSE(records.lastZDate().isValid());
    EXPECT_TRUE(records.UpdateCounterSerials());
    EXPECT_TRUE(records.AddRecord60D());
    EXPECT_TRUE(records.AddRecord60I());
    EXPECT_TRUE(records.AddRecord60R());
    EXPECT_EQ(file.build().lines, 3); // 10, 11 and 90
}

namespace {

// Adds a folder on disk that already holds a file from an earlier run, so the tests can tell when
// that file is kept and when it is replaced.
class SintegraRunFile : public SintegraInvoices
{
protected:
    // A fatal failure here makes GoogleTest skip the test's body, so no test goes on without its
    // folder.
    void SetUp() override
    {
        SintegraInvoices::SetUp();
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir(folder.path()).mkpath("Sintegra"));
        // Left empty, as only its presence is checked. The QFile closes it when SetUp ends.
        QFile old(folder.filePath("Sintegra/Sintegra_01012026.txt"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    }

    // Sets the run and leaves the switches and the purchases option at their defaults, with which
    // a full file is written.
    static SintegraRequest Request()
    {
        SintegraRequest r;
        r.run = Run();
        return r;
    }

    // A new folder for each test, removed with its contents when the fixture is destroyed.
    QTemporaryDir folder;
};

} // namespace

TEST_F(SintegraRunFile, RefusesInTheScreensOrderAndKeepsTheEarlierFile)
{
    // One refusal: change spoils a valid request, and field and message are what must come back.
    struct Case {
        std::function<void(SintegraRequest&)> change;
        const char* field;
        const char* message;
    };
    // The first three cases spoil several things at once, and the one reported shows which check
    // comes first: inventory dates before the company, the company before the period, the period
    // before the responsible. The inventory is checked even with purchases off. A missing end date
    // is reported on START_DATE as well, and a responsible made only of spaces counts as empty.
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
        // Starts again from a valid request, so one case's changes do not carry over into the
        // next.
        SintegraRequest request = Request();
        c.change(request);
        const Outcome out = WriteSintegraFile(db, request, folder.path());
        EXPECT_TRUE(out.refused()) << c.message;
        EXPECT_EQ(out.field, QString::fromLatin1(c.field));
        // The messages have accented letters and are read as UTF-8; the field names are plain
        // ASCII.
        EXPECT_EQ(out.message, QString::fromUtf8(c.message));
        // A refusal must come before the folder is touched: the earlier file is still there and no
        // new one has been added.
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
    // The new file is the only one left, so a successful run removes the file of the earlier date.
    EXPECT_EQ(QDir(folder.filePath("Sintegra")).entryList(QDir::Files), QStringList{QFileInfo(expected).fileName()});
    QFile f(expected);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Each type is named once although record 50 alone has five lines. There is no 60, because the
    // seeded shop has no counter reductions.
    EXPECT_EQ(TypeSequence(ReadFile(f.readAll())), "10 11 50 51 53 54 70 74 75 90");

    // Only "Gerar 54": 50 comes with it, and the switch list shows it.
    SintegraRequest items = Request();
    // The loop variable must be a reference, or the switches themselves would stay on.
    for (bool& on : items.switches.on)
        on = false;
    items.switches.on[SintegraSwitches::R54] = true;
    // The request is a named variable because the call writes back into it: the next check finds
    // R50 switched on in the caller's own object. Record 75 has no switch set here and still
    // follows from the items of 54.
    const OutcomeWith<QString> only54 = WriteSintegraFile(db, items, folder.path());
    ASSERT_TRUE(only54.ok());
    EXPECT_TRUE(items.switches.on[SintegraSwitches::R50]);
    QFile f54(only54.value);
    ASSERT_TRUE(f54.open(QIODevice::ReadOnly));
    EXPECT_EQ(TypeSequence(ReadFile(f54.readAll())), "10 11 50 54 75 90");

    // Without "Entrada": no purchase record, no 70 and no 74, though both are switched on.
    SintegraRequest salesOnly = Request();
    // All switches keep their defaults, so what disappears from the file is due to this option
    // alone.
    salesOnly.purchases = false;
    const OutcomeWith<QString> sales = WriteSintegraFile(db, salesOnly, folder.path());
    ASSERT_TRUE(sales.ok());
    QFile fs(sales.value);
    ASSERT_TRUE(fs.open(QIODevice::ReadOnly));
    // Read before anything else is written, since runs on the same day share one file name.
    const QList<Line> lines = ReadFile(fs.readAll());
    EXPECT_EQ(TypeSequence(lines), "10 11 50 51 53 54 75 90");
    // What remains in record 50 is the two rows of sale 000501 and the one of 000502; purchase
    // 234567 is gone.
    EXPECT_EQ(Column(OfType(lines, "50"), {"numero"}), QStringLiteral("000501\n000501\n000502"));
}

TEST_F(SintegraInvoices, SalesOfAConsumerModelHaveNoIpiRecord)
{
    // The change goes in before Write, which loads the documents. Template 9 is the one behind the
    // sales, as the missing rows of 000501 and 000502 in record 51 show.
    exec(QStringLiteral("UPDATE TEMPLATENF SET TNF_TEMPLATE = '65' WHERE TNF_ID = 9"));
    const QList<Line> lines = Write();
    // Only the purchase keeps its rows. Skipping the sales is not an error either, because Write
    // expects each of its calls to succeed.
    EXPECT_EQ(Column(OfType(lines, "51"), {"numero", "cfop"}), QStringLiteral("234567|1102\n234567|1403"));
    // The same five rows as with the other model: the sales lose their IPI record and keep their
    // place in record 50.
    EXPECT_EQ(OfType(lines, "50").size(), 5);
}
