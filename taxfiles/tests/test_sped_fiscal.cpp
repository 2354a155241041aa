// The SPED Fiscal file of a month's purchases on a seeded shop, read back by the
// Guia's register tables: one C100 per document with its C190 per CST, CFOP and rate
// summed from the items, the participants and products the documents use, the
// month's assessment, the layout version of the period, and the refusals that write
// nothing.
#include "taxfiles/SpedFiscalFile.h"

#include "platform/taxfiles/tests/EfdReader.h"
#include "taxfiles/tests/SpedFiscalFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace efd_reader;

namespace {

// Generates the SPED Fiscal file from a seeded database and checks the text that reaches the disk,
// register by register. Request() gives a valid request for the fixture's month, a test alters
// what it studies, and Read() generates, reopens and parses the file into registers kept in file
// order. OfCode, Codes, Field and Cents then cut that list down to comparable text and numbers.
// The refusal and empty-month tests call the generator directly, because Read() expects success
// and a full set of blocks. Each test has its own temporary folder, where a later generation meets
// the earlier file.
class SpedFiscal : public SpedFiscalFixture
{
protected:
    // A request that must pass: the purchases flag is on and the dates span one whole month, both
    // of which the generator demands. Tests take a fresh copy and change a field or two, so a
    // different result can be traced to that change.
    static SpedFiscalRequest Request()
    {
        SpedFiscalRequest r;
        r.company = kCompany;
        r.start = Start();
        r.end = End();
        r.purchases = true;
        return r;
    }

    // The name carries the day of generation, not the period, so every file a test generates on
    // one day lands on the same path and replaces the one before.
    QString FilePath() const
    {
        return folder.filePath("SpedFiscal/SpedFiscal" + QDate::currentDate().toString("ddMMyyyy") + ".txt");
    }

    // The block list is fixed with B and K included, so this helper suits periods whose layout has
    // both. It returns a value, which rules out the ASSERT macros; a file that will not open is
    // recorded as a failure and gives an empty list. Callers must therefore assert that the list
    // is not empty before they index it.
    QList<Reg> Read(const SpedFiscalRequest& request, int version, OutcomeWith<QString>* outcome = nullptr)
    {
        const OutcomeWith<QString> written = GenerateSpedFiscal(db, request, folder.path());
        EXPECT_TRUE(written.ok()) << written.message.toStdString();
        EXPECT_EQ(written.value, FilePath());
        if (outcome)
            *outcome = written;
        QFile f(FilePath());
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no file";
            return {};
        }
        const QList<Reg> regs = ReadEfd(f.readAll(), version);
        CheckStructure(regs, {"0", "B", "C", "D", "E", "G", "H", "K", "1", "9"});
        return regs;
    }

    // File order is kept, so index 0 is the first such register in the file and the results line
    // up with the order of the documents.
    static QList<Reg> OfCode(const QList<Reg>& regs, const char* code)
    {
        QList<Reg> out;
        for (const Reg& r : regs)
            if (r.code == QLatin1String(code))
                out.append(r);
        return out;
    }

    // Matches by prefix: "C" also takes in the opening C001 and the closing C990, so the joined
    // string pins both the number and the order of a block's registers.
    static QString Codes(const QList<Reg>& regs, const QString& block)
    {
        QStringList codes;
        for (const Reg& r : regs)
            if (r.code.startsWith(block))
                codes << r.code;
        return codes.join(' ');
    }

    // Field n (the Guia's number, REG being 01) of each register.
    static QStringList Field(const QList<Reg>& regs, int n)
    {
        // REG is not held in fields, so field n sits at index n - 2: the C100's field 8 is
        // fields[6]. value() yields an empty string for a register that is too short, which shows
        // up as a mismatch rather than a crash.
        QStringList out;
        for (const Reg& r : regs)
            out << r.fields.value(n - 2);
        return out;
    }

    // Works in whole centavos so that sums compare exactly, without floating point. "22,80" gives
    // 22 * 100 + 80 = 2280, "7,5" is padded to 750, and a number without a comma gets 00. It
    // expects non-negative amounts with at most two decimals.
    static qint64 Cents(const QString& decimal)
    {
        const QStringList parts = decimal.split(',');
        return parts.value(0).toLongLong() * 100 + parts.value(1).leftJustified(2, '0').toLongLong();
    }

    // Removed with its contents when the test's fixture object is destroyed, so no file is carried
    // from one test to another.
    QTemporaryDir folder;
};

} // namespace

TEST_F(SpedFiscal, OneC100PerDocumentWithItsC190PerCstCfopAndRateSummedFromTheItems)
{
    OutcomeWith<QString> outcome;
    const QList<Reg> regs = Read(Request(), 19, &outcome);
    ASSERT_FALSE(regs.isEmpty());
    EXPECT_EQ(regs[0].fields.mid(0, 11),
              (QStringList{"019", "0", "01112026", "30112026", "Papelaria São João", "12345678000195", "", "SP",
                           "123456789110", "3509502", "4455"}));
    // The first document's items fall into three groups of CST, CFOP and rate, the other two
    // documents' into one each. The C190 lines must directly follow their own C100, which the
    // loops below rely on.
    EXPECT_EQ(Codes(regs, "C"), "C001 C100 C190 C190 C190 C100 C190 C100 C190 C990");

    const QList<Reg> c100 = OfCode(regs, "C100");
    EXPECT_EQ(Field(c100, 8), (QStringList{"1234", "55", "56"}));                      // NUM_DOC
    EXPECT_EQ(Field(c100, 4), (QStringList{"F1", "F2", "F3"}));                        // COD_PART
    EXPECT_EQ(Field(c100, 5), (QStringList{"55", "01", "55"}));                        // COD_MOD
    EXPECT_EQ(Field(c100, 13), (QStringList{"1", "0", "0"}));                          // IND_PGTO: instalments, cash
    EXPECT_EQ(Field(c100, 9)[0], "35261112345678000195550010000012341000012345");     // CHV_NFE
    EXPECT_EQ(Field(c100, 28), (QStringList{"0,00", "0,00", "0,00"}));                 // VL_PIS_ST
    EXPECT_EQ(Field(c100, 29), (QStringList{"0,00", "0,00", "0,00"}));                 // VL_COFINS_ST
    // Index 10 is field 12, so these eighteen values are fields 12 to 29 of the first document.
    // Indexes 19 to 23 of the same register, 130,00 to 3,00 here, are the totals compared with the
    // C190 sums further down.
    EXPECT_EQ(c100[0].fields.mid(10, 18),
              (QStringList{"193,00", "1", "0,00", "0,00", "180,00", "2", "2,00", "2,00", "0,00", "130,00", "22,80",
                           "60,00", "6,00", "3,00", "2,00", "8,00", "0,00", "0,00"}));

    // Each document's C190 lines, recomputed from the items by the test's own sums.
    const DbResult items = db.query(QStringLiteral(
        "SELECT D.DVB_ID, D.DVB_NUMBER, I.IDB_CST, F.CFO_CODE, CAST(I.IDB_ALIQICMS AS VARCHAR(20)), "
        "CAST(CAST(SUM(I.IDB_BCICMS) AS DECIMAL(18,2)) AS VARCHAR(20)), CAST(CAST(SUM(I.IDB_VALUEICMS) AS DECIMAL(18,2)) AS VARCHAR(20)), "
        "CAST(CAST(SUM(I.IDB_BCST) AS DECIMAL(18,2)) AS VARCHAR(20)), "
        "CAST(CAST(SUM(I.IDB_VALUEUNITIPIENTR) AS DECIMAL(18,2)) AS VARCHAR(20)) FROM ITEMDRIVEBUY I JOIN DRIVEBUY D ON D.DVB_ID = I.DVB_ID "
        "JOIN CODEFISCOOPERATION F ON F.CFO_ID = I.CFO_ID WHERE D.DVB_ID IN (1, 2, 3) "
        "GROUP BY 1, 2, 3, 4, 5 ORDER BY 1, 3, 4, 5"));
    QStringList expected, written;
    for (int i = 0; i < items.rowCount(); ++i) {
        QStringList v;
        // Column 0, the document's id, serves the ordering alone and is skipped. That leaves the
        // CST at index 1, padded to the three digits the file uses: a stored "20" becomes "020".
        for (int c = 1; c < items.columnCount(); ++c)
            v << items.value(i, c).toString();
        v[1] = v[1].rightJustified(3, '0');
        expected << v.join(' ');
    }
    QString number;
    qint64 credits = 0;
    for (int i = 0; i < regs.size(); ++i) {
        // A C190 does not carry its document's number, so the number of the last C100 passed is
        // remembered and put in front of each line.
        if (regs[i].code == "C100")
            number = regs[i].fields[6];
        if (regs[i].code != "C190")
            continue;
        const QStringList& f = regs[i].fields;
        // Going through centavos turns the file's "22,80" into "22.80", the form the query
        // returns. The operation value f[3] and the ST amount f[7] are left out here and are
        // covered by the totals check below.
        written << QStringList{number, f[0], f[1], QString::number(Cents(f[2]) / 100.0, 'f', 2), QString::number(Cents(f[4]) / 100.0, 'f', 2),
                               QString::number(Cents(f[5]) / 100.0, 'f', 2), QString::number(Cents(f[6]) / 100.0, 'f', 2),
                               QString::number(Cents(f[9]) / 100.0, 'f', 2)}
                       .join(' ');
        EXPECT_EQ(f[10], "") << "no observation code without its 0460";
        credits += Cents(f[5]);
    }
    EXPECT_EQ(written.join('\n').toStdString(), expected.join('\n').toStdString());

    // Within a document, the C190 amounts add up to the C100's.
    for (int i = 0; i < regs.size(); ++i) {
        if (regs[i].code != "C100")
            continue;
        qint64 opr = 0, base = 0, icms = 0, stBase = 0, st = 0, ipi = 0;
        // The inner loop ends at the first register that is not a C190, which is the next C100 or
        // the closing C990, so amounts of two documents are never mixed.
        for (int j = i + 1; j < regs.size() && regs[j].code == "C190"; ++j) {
            const QStringList& f = regs[j].fields;
            opr += Cents(f[3]), base += Cents(f[4]), icms += Cents(f[5]), stBase += Cents(f[6]), st += Cents(f[7]), ipi += Cents(f[9]);
        }
        const QStringList& h = regs[i].fields;
        EXPECT_EQ(opr, Cents(h[10])) << h[6].toStdString();
        EXPECT_EQ(base, Cents(h[19]));
        EXPECT_EQ(icms, Cents(h[20]));
        EXPECT_EQ(stBase, Cents(h[21]));
        EXPECT_EQ(st, Cents(h[22]));
        EXPECT_EQ(ipi, Cents(h[23]));
    }

    // The month's assessment: the purchases' ICMS as its credit.
    const QList<Reg> e110 = OfCode(regs, "E110");
    ASSERT_EQ(e110.size(), 1);
    // fields[4] is field 06, the total of credits, and fields[12] is field 14, the credit carried
    // to the next month. With purchases alone there are no debits to use the credit up, so both
    // must equal the sum of the C190 ICMS.
    EXPECT_EQ(Cents(e110[0].fields[4]), credits);
    EXPECT_EQ(Cents(e110[0].fields[12]), credits);
    EXPECT_EQ(OfCode(regs, "E100")[0].fields, (QStringList{"01112026", "30112026"}));
    // Compares the whole register, so a flag too many or too few fails as surely as one that is
    // not "N".
    EXPECT_EQ(OfCode(regs, "1010")[0].fields, QStringList(13, "N"));
}

TEST_F(SpedFiscal, BlockZeroNamesOnlyWhatTheDocumentsUse)
{
    // fiscalCode chooses which of a product's two codes identifies it in the 0200; the other
    // product fields must come out the same both ways.
    struct Case {
        bool fiscalCode;
        QStringList items;
    };
    for (const Case& c : {Case{true, {"P001", "P002"}}, Case{false, {"7891000100103", "7891000200209"}}}) {
        SpedFiscalRequest request = Request();
        request.fiscalCode = c.fiscalCode;
        request.profile = "B";
        OutcomeWith<QString> outcome;
        const QList<Reg> regs = Read(request, 19, &outcome);
        ASSERT_FALSE(regs.isEmpty());
        EXPECT_EQ(regs[0].fields[12], "B");
        // Three participants, two units and two products, with no repeats. The units come before
        // the products that refer to them.
        EXPECT_EQ(Codes(regs, "0"), "0000 0001 0005 0100 0150 0150 0150 0190 0190 0200 0200 0990");
        EXPECT_EQ(OfCode(regs, "0005")[0].fields.mid(0, 8),
                  (QStringList{"Papelaria Centro", "13010000", "Rua das Flores", "120", "", "Centro", "1932321000", ""}));
        EXPECT_EQ(OfCode(regs, "0100")[0].fields,
                  (QStringList{"Ana Contadora", "52998224725", "PR012345", "", "80010000", "Rua XV", "", "", "", "", "",
                               "ana@contas.com.br", "4106902"}));

        // Participants: CNPJ or CPF by the document's length, never both.
        const QList<Reg> p = OfCode(regs, "0150");
        EXPECT_EQ(Field(p, 2), (QStringList{"F1", "F2", "F3"}));
        EXPECT_EQ(Field(p, 3), (QStringList{"Atacado Papéis", "João Produtor", "Sem Documento"}));
        // Fourteen digits go to field 5 as a CNPJ and eleven to field 6 as a CPF. The third
        // supplier has neither, so both stay empty and it is still listed.
        EXPECT_EQ(Field(p, 5), (QStringList{"98765432000110", "", ""}));
        EXPECT_EQ(Field(p, 6), (QStringList{"", "12345678909", ""}));
        EXPECT_EQ(Field(p, 7), (QStringList{"110042490114", "PR1234", ""}));
        EXPECT_EQ(Field(p, 8), (QStringList{"3509502", "4106902", "3509502"}));
        // A participant without a document does not stop the file: Read() has already expected
        // success, and the outcome's message names the supplier as a warning.
        EXPECT_TRUE(outcome.message.contains("Sem Documento")) << outcome.message.toStdString();

        // Items: one per product with the NCM and rate of its last purchase; their units.
        const QList<Reg> items = OfCode(regs, "0200");
        EXPECT_EQ(Field(items, 2), c.items);
        EXPECT_EQ(Field(items, 3), (QStringList{"Caneta azul", "Borracha branca macia"}));
        EXPECT_EQ(Field(items, 6), (QStringList{"UN", "CX"}));
        EXPECT_EQ(Field(items, 8), (QStringList{"96081000", "40169900"}));
        EXPECT_EQ(Field(items, 12), (QStringList{"12,00", "7,00"}));
        EXPECT_EQ(Field(OfCode(regs, "0190"), 2), (QStringList{"UN", "CX"}));
    }
}

TEST_F(SpedFiscal, RefusalsAndFailuresWriteNothingAndSayWhy)
{
    // An earlier file of the day stays whole.
    ASSERT_TRUE(GenerateSpedFiscal(db, Request(), folder.path()).ok());
    QFile earlier(FilePath());
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    const QByteArray before = earlier.readAll();
    earlier.close();

    // change damages one value of a valid request; field and message are what the refusal must
    // then report, word for word.
    struct Case {
        std::function<void(SpedFiscalRequest&)> change;
        const char* field;
        const char* message;
    };
    // The last two period cases differ in kind: 2 to 30 November misses the first day, while 1
    // November to 31 December starts and ends on proper month limits but covers two months.
    // Company 0 counts as not given, whereas 77 is given but not registered, hence the two
    // messages.
    const QList<Case> cases{
        {[](SpedFiscalRequest& r) { r.company = 0; }, "COMPANY", "Informe a empresa do SPED Fiscal!"},
        {[](SpedFiscalRequest& r) { r.start = QDate(); }, "START_DATE", "O Periodo deve ser preenchido!"},
        {[](SpedFiscalRequest& r) { r.end = QDate(); }, "START_DATE", "O Periodo deve ser preenchido!"},
        {[](SpedFiscalRequest& r) { r.purchases = false; }, "PURCHASES",
         "O SPED Fiscal é gerado das entradas do período: marque \"Entrada\"."},
        {[](SpedFiscalRequest& r) { r.start = QDate(2026, 11, 2); }, "START_DATE",
         "O período da EFD ICMS/IPI deve ser um mês inteiro, do primeiro ao último dia."},
        {[](SpedFiscalRequest& r) { r.end = QDate(2026, 12, 31); }, "START_DATE",
         "O período da EFD ICMS/IPI deve ser um mês inteiro, do primeiro ao último dia."},
        {[](SpedFiscalRequest& r) { r.company = 77; }, "COMPANY", "Empresa não cadastrada!"},
    };
    for (const Case& c : cases) {
        SpedFiscalRequest request = Request();
        c.change(request);
        const Outcome out = GenerateSpedFiscal(db, request, folder.path());
        EXPECT_TRUE(out.refused()) << c.message;
        EXPECT_EQ(out.field, QString::fromLatin1(c.field));
        EXPECT_EQ(out.message, QString::fromUtf8(c.message));
    }

    // A value the layout cannot take fails the whole file, naming the document.
    exec("UPDATE DRIVEBUY SET DVB_NUMBER = 1234567890 WHERE DVB_ID = 2");
    const Outcome failed = GenerateSpedFiscal(db, Request(), folder.path());
    EXPECT_TRUE(failed.failed());
    EXPECT_TRUE(failed.message.startsWith("SPED FISCAL - Erro ao gerar Bloco 0 Nota 1234567890 do fornecedor 2:"))
        << failed.message.toStdString();
    EXPECT_TRUE(logLines().contains(failed.message));

    QFile after(FilePath());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    // The folder must hold just the earlier file, so a failed generation may not leave a partial
    // or temporary one beside it.
    EXPECT_EQ(QDir(folder.filePath("SpedFiscal")).entryList(QDir::Files), QStringList{QFileInfo(FilePath()).fileName()});
}

TEST_F(SpedFiscal, TheLayoutVersionFollowsThePeriodAndAnEmptyMonthHasItsEmptyBlocks)
{
    struct Case {
        QDate start;
        int version;
        QString blocks;
    };
    // The period decides which blocks exist: March 2014 has neither B nor K, February 2017 has K,
    // and October 2026 has both. October is used because the seeded purchases lie in November.
    for (const Case& c : {Case{QDate(2014, 3, 1), 8, "0 C D E G H 1 9"}, Case{QDate(2017, 2, 1), 11, "0 C D E G H K 1 9"},
                          Case{QDate(2026, 10, 1), 19, "0 B C D E G H K 1 9"}}) {
        SpedFiscalRequest request = Request();
        request.start = c.start;
        // The first day of the next month less one day gives the month's last day whatever its
        // length: 1 February 2017 leads to 1 March and back to 28 February.
        request.end = c.start.addMonths(1).addDays(-1);
        ASSERT_TRUE(GenerateSpedFiscal(db, request, folder.path()).ok());
        QFile f(FilePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QList<Reg> regs = ReadEfd(f.readAll(), c.version);
        CheckStructure(regs, c.blocks.split(' '));
        EXPECT_EQ(regs[0].fields[0].toInt(), c.version);
        EXPECT_EQ(Codes(regs, "C"), "C001 C990");
        // Indicator 1 in the opening register says that the block has no data. Block E keeps its
        // E100 and E110 all the same, as the period is assessed even without documents.
        EXPECT_EQ(OfCode(regs, "C001")[0].fields[0], "1");
        EXPECT_EQ(Codes(regs, "E"), "E001 E100 E110 E990");
        EXPECT_EQ(Codes(regs, "0"), "0000 0001 0005 0100 0990");
    }
}
