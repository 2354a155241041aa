// Remittance files of the three banks read back by the layout reader, and the file
// written whole, never over another one.

#include "core/bank/tests/BoletoSamples.h"
#include "core/bank/tests/CnabReader.h"
#include "platform/testsupport/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// A file that cannot be opened reads back as an empty array, the same as an empty file, so a match
// against non-empty text also shows that the file exists.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Remittance, BancoDoBrasilCnab400ReadsBackByItsLayout)
{
    const RemittanceRun run = SampleRemittanceRun(1);
    const OutcomeWith<QByteArray> bytes = BuildRemittance(run);
    ASSERT_TRUE(bytes.ok());
    const CnabFile file = ReadBbCnab400(bytes.value);
    EXPECT_TRUE(file.problems.isEmpty()) << qPrintable(file.problems.join(QLatin1Char('\n')));
    ASSERT_EQ(file.records.size(), 5u);

    const CnabRecord& h = file.records.front();
    EXPECT_EQ(h["agencia"], "1234");
    EXPECT_EQ(h["agencia_dv"], "3");
    EXPECT_EQ(h["conta"], "00123456");
    EXPECT_EQ(h["conta_dv"], "X");
    EXPECT_EQ(h["nome_empresa"].trimmed(), "LOJA EXEMPLO LTDA");
    EXPECT_EQ(h["data_geracao"], "090326");
    EXPECT_EQ(h["numero_sequencial"], "0000042");
    EXPECT_EQ(h["convenio_lider"], "1234567");

    const auto details = file.ofKind(QStringLiteral("detail"));
    // The loop indexes run.boletos by the position of the detail, so it needs one detail per
    // boleto, in the run's order.
    ASSERT_EQ(details.size(), 3u);
    for (size_t i = 0; i < details.size(); ++i) {
        const CnabRecord& d = *details[i];
        const Boleto& b = run.boletos[i];
        EXPECT_EQ(d["codigo_inscricao"], "02");
        EXPECT_EQ(d["numero_inscricao"], "11222333000181");
        EXPECT_EQ(d["numero_convenio"], "1234567");
        EXPECT_EQ(d["nosso_numero"], b.ourNumber);
        // The number of a Banco do Brasil boleto here starts with the seven digits of the
        // convenio, so its first seven characters repeat numero_convenio.
        EXPECT_EQ(d["nosso_numero"].left(7), "1234567");
        EXPECT_EQ(d["numero_carteira"], "17");
        EXPECT_EQ(d["variacao_carteira"], "019");
        EXPECT_EQ(d["numero_documento"], b.title.documentNumber);
        EXPECT_EQ(d["vencimento"], b.title.dueDate.toString(QStringLiteral("ddMMyy")));
        // The amount goes in cents without a separator, filled with zeros to 13 places: 101,50 is
        // 10150 and reads 0000000010150.
        EXPECT_EQ(d["valor_titulo"], QStringLiteral("%1").arg(b.cents, 13, 10, QLatin1Char('0')));
        EXPECT_EQ(d["aceite"], "N");
        EXPECT_EQ(d["data_emissao"], "020326");
        EXPECT_EQ(d["juros_um_dia"].toLongLong(), b.title.dailyInterest.toScaled(2));
        EXPECT_EQ(d["sacado_codigo_inscricao"], i == 2 ? "02" : "01");
        EXPECT_EQ(d["sacado_numero_inscricao"], b.title.payer.document.rightJustified(14, QLatin1Char('0')));
        EXPECT_EQ(d["cep"], "01310100");
        EXPECT_EQ(d["estado"], "SP");
        EXPECT_EQ(d["sacador"].trimmed(), "LOJA EXEMPLO LTDA");
    }
    EXPECT_EQ((*details[1])["nome"].trimmed(), "JOAO DA CONCEICAO");
    EXPECT_EQ((*details[1])["juros_um_dia"], "0000000000007"); // 101,50 x 2 % / 30 = 0,0677
}

TEST(Remittance, Cnab240OfCaixaAndSicoobReadsBackByTheirLayouts)
{
    for (int bank : {104, 756}) {
        const RemittanceRun run = SampleRemittanceRun(bank);
        const OutcomeWith<QByteArray> bytes = BuildRemittance(run);
        ASSERT_TRUE(bytes.ok());
        const CnabFile file = ReadCnab240(bytes.value, bank);
        EXPECT_TRUE(file.problems.isEmpty()) << bank << "\n" << qPrintable(file.problems.join(QLatin1Char('\n')));
        ASSERT_EQ(file.records.size(), 10u) << bank; // 2 headers, 3 x (P, Q), 2 trailers

        const CnabRecord& fh = file.records[0];
        EXPECT_EQ(fh["codigo_inscricao"], "2");
        EXPECT_EQ(fh["numero_inscricao"], "11222333000181");
        EXPECT_EQ(fh["agencia"], bank == 104 ? "01234" : "03069");
        EXPECT_EQ(fh["data_geracao"], "09032026");
        EXPECT_EQ(fh["hora_geracao"], "140506");
        EXPECT_EQ(fh["numero_sequencial_arquivo"], "000042");
        EXPECT_EQ(fh["nome_empresa"].trimmed(), "LOJA EXEMPLO LTDA");
        const CnabRecord& bh = file.records[1];
        EXPECT_EQ(bh["numero_sequencial_arquivo"], "00000042");
        EXPECT_EQ(bh["data_geracao"], "09032026");
        if (bank == 104) {
            EXPECT_EQ(fh["codigo_cedente"], "654321");
            // The two fields are joined and must be 20 zeros: in the Caixa file header the code
            // 654321 is expected in codigo_cedente, and the batch header is where codigo_convenio
            // carries it.
            EXPECT_EQ(fh["codigo_convenio"] + fh["uso_exclusivo_caixa_01"], QString(20, QLatin1Char('0')));
            EXPECT_EQ(fh["nome_banco"].trimmed(), "CAIXA ECONOMICA FEDERAL");
            EXPECT_EQ(fh["uso_reservado_empresa"].trimmed(), "REMESSA-PRODUCAO");
            EXPECT_EQ(bh["codigo_cedente"], "654321");
            EXPECT_EQ(bh["codigo_convenio"], "654321");
        } else {
            EXPECT_EQ(fh["nome_banco"].trimmed(), "SICOOB");
            EXPECT_EQ(fh["codigo_cedente"], "000000012345");
            EXPECT_EQ(fh["codigo_cedente_dv"], "6");
            EXPECT_EQ(bh["codigo_cedente"], "000000012345");
        }

        const auto ps = file.ofKind(QStringLiteral("P"));
        const auto qs = file.ofKind(QStringLiteral("Q"));
        // P and Q records are paired by position: index i must mean the same boleto in both lists
        // and in run.boletos, so both counts are asserted first.
        ASSERT_EQ(ps.size(), 3u);
        ASSERT_EQ(qs.size(), 3u);
        for (size_t i = 0; i < ps.size(); ++i) {
            const CnabRecord& p = *ps[i];
            const CnabRecord& q = *qs[i];
            const Boleto& b = run.boletos[i];
            const BoletoTitle& t = b.title;
            if (bank == 104) {
                EXPECT_EQ(p["modalidade_carteira"], "14");
                EXPECT_EQ(p["nosso_numero"], b.sequence);
                // The field leaves out the first two characters of ourNumberText and takes the 15
                // after them, which must equal the boleto's sequence.
                EXPECT_EQ(p["nosso_numero"], b.ourNumberText.mid(2, 15));
                EXPECT_EQ(p["numero_documento"].trimmed(), t.documentNumber);
            } else {
                EXPECT_EQ(p["nosso_numero"].left(10), b.ourNumber.rightJustified(10, QLatin1Char('0')));
                // Of the ten digits the last eight, positions 2 to 9 from zero, must equal
                // positions 14 to 21 of the free field, so that the file and the bar code name the
                // same title.
                EXPECT_EQ(p["nosso_numero"].left(10).right(8), b.freeField().mid(14, 8)); // as in the bar code
                EXPECT_EQ(p["numero_documento"].trimmed(), t.documentNumber);
            }
            EXPECT_EQ(p["codigo_ocorrencia"], "01");
            EXPECT_EQ(p["vencimento"], t.dueDate.toString(QStringLiteral("ddMMyyyy")));
            EXPECT_EQ(p["valor_titulo"], QStringLiteral("%1").arg(b.cents, 15, 10, QLatin1Char('0')));
            EXPECT_EQ(p["aceite"], "N");
            EXPECT_EQ(p["data_emissao"], "02032026");
            if (t.dailyInterest.units() > 0) {
                EXPECT_EQ(p["codigo_juros_mora"], "1");
                EXPECT_EQ(p["data_juros_mora"], t.dueDate.addDays(1).toString(QStringLiteral("ddMMyyyy")));
                // At 2 % a month 100,50, 101,50 and 102,50 give 0,0670, 0,0677 and 0,0683 a day,
                // all seven cents, so one literal serves whichever boleto bears interest. Sample
                // amounts or rates that round differently need another expected value here.
                EXPECT_EQ(p["valor_juros_mora"], "000000000000007");
            } else {
                EXPECT_EQ(p["codigo_juros_mora"], "3");
                EXPECT_EQ(p["valor_juros_mora"].toLongLong(), 0);
            }
            EXPECT_EQ(p["prazo_baixa"], "090");
            EXPECT_EQ(q["sacado_codigo_inscricao"], i == 2 ? "2" : "1");
            EXPECT_EQ(q["sacado_numero_inscricao"], t.payer.document.rightJustified(15, QLatin1Char('0')));
            EXPECT_EQ(q["nome"].trimmed(), i == 1 ? QStringLiteral("JOAO DA CONCEICAO") : QStringLiteral("MARIA DA SILVA"));
            EXPECT_EQ(q["logradouro"].trimmed(), "AV BRASIL");
            EXPECT_EQ(q["cep"], "01310100");
            EXPECT_EQ(q["cidade"].trimmed(), "SAO PAULO");
            EXPECT_EQ(q["estado"], "SP");
            EXPECT_EQ(q["sacador_numero_inscricao"], "011222333000181");
            EXPECT_EQ(q["sacador_nome"].trimmed(), "LOJA EXEMPLO LTDA");
        }
        // 100,50 + 101,50 + 102,50, read by the reader from the trailer.
        EXPECT_EQ(file.ofKind(QStringLiteral("batch trailer")).front()->fields.value(QStringLiteral("valor_total_titulo_simples")),
                  "00000000000030450");
    }
}

// Each case makes one edit to a sample file that the tests above expect to read without problems,
// so a problem reported here comes from that edit.
TEST(Remittance, ReaderCatchesABrokenFile)
{
    // The reader must see what it is there for: a wrong count, a lost line end, a short line.
    QByteArray bytes = BuildRemittance(SampleRemittanceRun(104)).value;
    QByteArray wrongCount = bytes;
    // Finds the start of the last record. The search begins before the closing CR LF, so it meets
    // the one that ends the record before: ten records of 240 characters plus CR LF take 2420
    // bytes, the match is at 2176 and the last record starts at 2178.
    const qsizetype trailer = wrongCount.lastIndexOf("\r\n", wrongCount.size() - 3) + 2;
    // The 29th character of the record is replaced, not inserted, so the record keeps its length
    // and only the count is wrong.
    wrongCount[trailer + 28] = '9';
    EXPECT_FALSE(ReadCnab240(wrongCount, 104).problems.isEmpty());
    QByteArray lf = bytes;
    // Offset 240 is the CR right after the first record's 240 characters, so a bare LF stays
    // behind.
    lf.remove(240, 1);
    EXPECT_FALSE(ReadCnab240(lf, 104).problems.isEmpty());
    QByteArray bb = BuildRemittance(SampleRemittanceRun(1)).value;
    // Taking out one character inside the first record leaves it at 399 and shifts the rest of it
    // left.
    bb.remove(10, 1);
    EXPECT_FALSE(ReadBbCnab400(bb).problems.isEmpty());
}

// Each half spoils one thing in a fresh sample run, and refused() is true only for the kind
// Refused, so a Failed outcome would not pass.
TEST(Remittance, RunWithoutBoletosOrNumberWritesNothing)
{
    RemittanceRun empty = SampleRemittanceRun(756);
    empty.boletos.clear();
    EXPECT_TRUE(BuildRemittance(empty).refused());
    RemittanceRun unnumbered = SampleRemittanceRun(756);
    unnumbered.sequence = 0;
    EXPECT_TRUE(BuildRemittance(unnumbered).refused());
}

TEST(RemittanceFile, IsWrittenWholeAndNeverOverAnother)
{
    const QString folder = TestEnv::newDir(QStringLiteral("remessa"));
    const QString path = QDir(folder).filePath(RemittanceFileName(QDate(2026, 3, 9), 756, 42));
    // The name is built from day, bank and number: 9 March 2026, 756, and 42 filled to six places.
    // The number is what keeps two files of one day and bank apart.
    EXPECT_EQ(QFileInfo(path).fileName(), "cb_090326_756_000042.rem");
    EXPECT_NE(RemittanceFileName(QDate(2026, 3, 9), 756, 43), RemittanceFileName(QDate(2026, 3, 9), 756, 42));

    const Outcome first = WriteRemittanceFile(path, "first\r\n");
    ASSERT_TRUE(first.ok()) << qPrintable(first.text());
    const Outcome second = WriteRemittanceFile(path, "second\r\n");
    EXPECT_TRUE(second.refused());
    EXPECT_TRUE(second.message.contains(QStringLiteral("já existe; nada foi gravado")));
    EXPECT_EQ(readAll(path), "first\r\n");

    // A folder that is not there: a failure, and no file nor temporary left.
    const QString missing = QDir(folder).filePath(QStringLiteral("nao-existe/cb.rem"));
    const Outcome failed = WriteRemittanceFile(missing, "x");
    // A missing folder is expected as Failed and a taken name as Refused, so the caller can tell a
    // path that cannot be written from a name in use.
    EXPECT_TRUE(failed.failed());
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 1);
    QDir(folder).removeRecursively();
}
