/*
 * Builds a run's remittance as fixed-width records in one byte buffer and writes such bytes to
 * disk. BuildRemittance refuses runs it cannot number or fill, then hands over to the CNAB 400 or
 * CNAB 240 builder. Each builder adds records in file order through Lines, which counts them, and
 * fills each one through a Record that points into the shared buffer. The order of the add calls
 * matters, because sequence numbers and trailer totals are read from the running counts.
 * WriteRemittanceFile is separate and knows nothing of the layouts.
 */
#include "core/bank/Remittance.h"

#include "core/helpers/DocumentChecks.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Upper-case ASCII: accents dropped, anything else outside the printable range a blank.
QByteArray cnabText(const QString& text)
{
    // Decomposing splits an accented letter into its base letter and a non-spacing mark, and the
    // mark is then dropped: "João" becomes "JOAO". Other characters outside the range, such as the
    // sign in "1º", leave a blank, so the words around them stay apart.
    QByteArray out;
    const QString decomposed = text.toUpper().normalized(QString::NormalizationForm_D);
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        const char16_t u = c.unicode();
        if (u >= 32 && u < 127)
            out += char(u);
        else if (c.category() != QChar::Mark_NonSpacing)
            out += ' ';
    }
    return out;
}

// A fixed-width record written in place; positions are 1-based as the bank manuals
// count them.
class Record
{
public:
    // Appends a whole record of blanks with its CR LF to the buffer. Positions that no call fills
    // therefore stay blank, which the layouts below rely on for their unused ranges.
    Record(QByteArray& out, int size) : m_out(out), m_at(out.size())
    {
        m_out.resize(m_at + size + 2, ' ');
        m_out[m_at + size] = '\r';
        m_out[m_at + size + 1] = '\n';
    }

    // Alphanumeric: left-aligned, blank-padded, cut at the size.
    Record& text(int start, int size, const QString& value)
    {
        // Copies plain ASCII straight into the record. The padding is the blanks already there, so
        // a position should be filled once: a shorter text written over a longer one would leave
        // its tail.
        char* p = at(start);
        const qsizetype len = value.size();
        int i = 0;
        for (; i < size && i < len; ++i) {
            const char16_t u = value[i].unicode();
            // One character beyond ASCII sends the whole value to slowText, which writes the field
            // again from its start, so what this loop has already copied does no harm.
            if (u >= 128)
                return slowText(start, size, value);
            p[i] = (u >= 'a' && u <= 'z') ? char(u - 32) : u < 32 || u == 127 ? ' ' : char(u);
        }
        return *this;
    }
    // Numeric: right-aligned, zero-padded; the rightmost digits when longer.
    Record& number(int start, int size, const QString& digits)
    {
        // Starts one past the field and walks backwards, skipping whatever is not a digit.
        // "1234-5" in six places gives 012345, and a text without digits gives all zeros.
        char* p = at(start) + size;
        int written = 0;
        for (qsizetype i = digits.size() - 1; i >= 0 && written < size; --i) {
            const char16_t u = digits[i].unicode();
            if (u >= '0' && u <= '9') {
                *--p = char(u);
                ++written;
            }
        }
        for (; written < size; ++written)
            *--p = '0';
        return *this;
    }
    // Fills from the last place, so higher digits that do not fit are dropped. The value must not
    // be negative, as the remainder would then give a character below '0'.
    Record& number(int start, int size, qint64 value)
    {
        char* p = at(start);
        for (int i = size - 1; i >= 0; --i, value /= 10)
            p[i] = char('0' + value % 10);
        return *this;
    }
    // The amount goes out as whole cents without a separator: 1.50 in 13 places is 0000000000150.
    Record& cents(int start, int size, Money value) { return number(start, size, value.toScaled(2)); }
    // Day, month and four-digit year without separators: 1 April 2026 is 01042026. A date that is
    // not valid is written as eight zeros.
    Record& date8(int start, const QDate& d)
    {
        int y = 0, m = 0, day = 0;
        if (!d.isValid())
            return number(start, 8, 0);
        d.getDate(&y, &m, &day);
        return number(start, 2, day).number(start + 2, 2, m).number(start + 4, 4, y);
    }
    // The same order with a two-digit year: 9 March 2026 is 090326, and a date that is not valid
    // is six zeros.
    Record& date6(int start, const QDate& d)
    {
        int y = 0, m = 0, day = 0;
        if (!d.isValid())
            return number(start, 6, 0);
        d.getDate(&y, &m, &day);
        return number(start, 2, day).number(start + 2, 2, m).number(start + 4, 2, y % 100);
    }

private:
    // Turns a 1-based position into an address. Callers keep start + size - 1 within the record's
    // length, since a wider field would run over the CR LF. The pointer holds only until the
    // buffer next grows, so it is worked out afresh for each field.
    char* at(int start) { return m_out.data() + m_at + start - 1; }
    // Cutting and padding come after the cleaning, because dropped marks can change the length.
    // The result is exactly size bytes, as the memcpy needs.
    Record& slowText(int start, int size, const QString& value)
    {
        const QByteArray t = cnabText(value).left(size).leftJustified(size, ' ');
        memcpy(at(start), t.constData(), size_t(size));
        return *this;
    }

    // The buffer belongs to Lines, so a Record must not outlive it.
    QByteArray& m_out;
    // An offset rather than a pointer, so that it stays right if a later record makes the buffer
    // move.
    qsizetype m_at;
};

// Anything but 14 characters answers 1, an empty document included, so a caller for whom the
// document is optional has to test for that first.
int inscriptionKind(const QString& document)
{
    return document.size() == 14 ? 2 : 1;
}

// The file's bytes and its count of records.
struct Lines {
    QByteArray bytes;
    int count = 0;
    int length = 0;
    // Reserves the room for all the records with their CR LF. Three boletos in CNAB 400 need 5
    // records of 402 bytes, 2010 in all.
    Lines(int recordLength, size_t records) : length(recordLength) { bytes.reserve(qsizetype(records) * (recordLength + 2)); }
    Record add()
    {
        // The count goes up before the record is filled, so while a record is being written it is
        // that record's own 1-based number.
        ++count;
        return Record(bytes, length);
    }
};

QByteArray cnab400(const RemittanceRun& run)
{
    const BoletoBank& b = run.bank;
    const QDate today = run.generated.date();
    // The two extra records are the header and the trailer.
    Lines out(400, run.boletos.size() + 2);
    Record h = out.add();
    h.number(1, 1, 0).number(2, 1, 1).text(3, 7, QStringLiteral("REMESSA")).number(10, 2, 1)
        .text(12, 15, QStringLiteral("COBRANCA")).number(27, 4, b.agency).text(31, 1, b.agencyDigit)
        .number(32, 8, b.account).text(40, 1, b.accountDigit).number(41, 6, 0).text(47, 30, b.beneficiary.name)
        .number(77, 3, 1).text(80, 15, QStringLiteral("BANCODOBRASIL")).date6(95, today).number(101, 7, run.sequence)
        .number(130, 7, b.agreement).number(395, 6, 1);
    for (const Boleto& boleto : run.boletos) {
        const BoletoTitle& t = boleto.title;
        Record d = out.add();
        // The header was record 1, so the first title writes 000002 at position 395. The amount
        // goes out in cents: 10050 becomes 0000000010050 at position 127.
        d.number(1, 1, 7).number(2, 2, inscriptionKind(b.beneficiary.document)).number(4, 14, b.beneficiary.document)
            .number(18, 4, b.agency).text(22, 1, b.agencyDigit).number(23, 8, b.account).text(31, 1, b.accountDigit)
            .number(32, 7, b.agreement).text(39, 25, t.documentNumber).number(64, 17, boleto.ourNumber).number(81, 4, 0)
            .number(92, 3, b.modality).number(95, 7, 0).number(107, 2, b.wallet).number(109, 2, 1)
            .text(111, 10, t.documentNumber).date6(121, t.dueDate).number(127, 13, boleto.cents).number(140, 3, 1)
            .number(143, 4, 0).number(148, 2, 1).text(150, 1, QStringLiteral("N")).date6(151, t.documentDate)
            .number(157, 2, 0).number(159, 2, 0).cents(161, 13, t.dailyInterest).number(174, 6, 0).number(180, 13, 0)
            .number(193, 13, 0).number(206, 13, 0).number(219, 2, inscriptionKind(t.payer.document))
            .number(221, 14, t.payer.document).text(235, 37, t.payer.name).text(275, 40, t.payer.address)
            .text(315, 12, t.payer.neighbourhood).number(327, 8, t.payer.cep).text(335, 15, t.payer.city)
            .text(350, 2, t.payer.uf).text(352, 40, t.guarantor.name).number(395, 6, out.count);
    }
    Record tr = out.add();
    // The trailer has been counted too: with three boletos it carries number 000005.
    tr.number(1, 1, 9).number(395, 6, out.count);
    return out.bytes;
}

QByteArray cnab240(const RemittanceRun& run)
{
    const BoletoBank& b = run.bank;
    // A false value covers every other collection type that reaches this layout, and its fields
    // are then laid out as for Sicoob.
    const bool caixa = b.profile.collection == CollectionType::CaixaEconomica;
    const int bank = b.profile.number;
    const QDate today = run.generated.date();
    const QString docKind = QString::number(inscriptionKind(b.beneficiary.document));
    // Two segments per title, plus the header and trailer of the file and of the batch: three
    // boletos make 10 records.
    Lines out(240, run.boletos.size() * 2 + 4);

    Record fh = out.add();
    // Positions 4 to 7 hold the batch number: 0000 in the file header, 0001 in each record of the
    // single batch and 9999 in the file trailer.
    fh.number(1, 3, bank).number(4, 4, 0).number(8, 1, 0).text(18, 1, docKind).number(19, 14, b.beneficiary.document);
    // Both branches fill positions 33 to 72 with different fields and meet again at 73, where the
    // shared part goes on.
    if (caixa)
        fh.number(33, 20, 0).number(53, 5, b.agency).number(58, 1, b.agencyDigit).number(59, 6, b.beneficiaryCode)
            .number(65, 7, 0).number(72, 1, 0);
    else
        fh.text(33, 20, b.agreement).number(53, 5, b.agency).text(58, 1, b.agencyDigit).number(59, 12, b.account)
            .number(71, 1, b.accountDigit).text(72, 1, b.agencyAccountDigit);
    fh.text(73, 30, b.beneficiary.name).text(103, 30, caixa ? QStringLiteral("CAIXA ECONOMICA FEDERAL") : QStringLiteral("SICOOB"))
        .number(143, 1, 1).date8(144, today).number(152, 6, run.generated.time().toString(QStringLiteral("HHmmss")))
        .number(158, 6, run.sequence).number(164, 3, caixa ? 50 : 81).number(167, 5, 0);
    if (caixa)
        fh.text(192, 20, QStringLiteral("REMESSA-PRODUCAO"));

    Record bh = out.add();
    // The document takes 15 places here against 14 in the file header, so the fields from the
    // agency to the name sit one position further right.
    bh.number(1, 3, bank).number(4, 4, 1).number(8, 1, 1).text(9, 1, QStringLiteral("R")).number(10, 2, 1)
        .number(14, 3, caixa ? 30 : 40).text(18, 1, docKind).number(19, 15, b.beneficiary.document);
    if (caixa)
        bh.number(12, 2, 0).number(34, 6, b.beneficiaryCode).number(40, 14, 0).number(54, 5, b.agency)
            .number(59, 1, b.agencyDigit).number(60, 6, b.beneficiaryCode).number(66, 7, 0).number(73, 1, 0);
    else
        bh.text(34, 16, QString()).number(54, 5, b.agency).text(59, 1, b.agencyDigit).number(60, 12, b.account)
            .number(72, 1, b.accountDigit).text(73, 1, b.agencyAccountDigit);
    bh.text(74, 30, b.beneficiary.name).number(184, 8, run.sequence).date8(192, today).number(200, 8, 0);

    // Numbers the segments within the batch, not the titles: the first boleto takes 1 and 2, the
    // second 3 and 4.
    int inBatch = 0;
    Money sum;
    for (const Boleto& boleto : run.boletos) {
        const BoletoTitle& t = boleto.title;
        const bool interest = t.dailyInterest.units() > 0;
        Record p = out.add();
        p.number(1, 3, bank).number(4, 4, 1).number(8, 1, 3).number(9, 5, ++inBatch).text(14, 1, QStringLiteral("P"))
            .number(16, 2, 1);
        // Each branch leaves 58 to 62 alone for the shared fields written next. The document
        // number is cut at 11 places for Caixa and at 15 otherwise; the field at 196 gives it 25
        // places for both.
        if (caixa)
            p.number(18, 5, b.agency).number(23, 1, b.agencyDigit).number(24, 6, b.beneficiaryCode).number(30, 8, 0)
                .number(38, 3, 0).number(41, 2, 14).number(43, 15, boleto.ourNumber).text(63, 11, t.documentNumber);
        else
            // Our number with its digit in 10, instalment 01, modality, form 4 (A4), blanks.
            p.number(18, 5, b.agency).text(23, 1, b.agencyDigit).number(24, 12, b.account).number(36, 1, b.accountDigit)
                .text(37, 1, b.agencyAccountDigit)
                .number(38, 10, boleto.ourNumber).number(48, 2, 1).number(50, 2, b.modality).number(52, 1, 4)
                .text(63, 15, t.documentNumber);
        p.number(58, 1, 1).number(59, 1, 1).text(60, 1, QStringLiteral("2")).number(61, 1, 2).number(62, 1, 2)
            .date8(78, t.dueDate).number(86, 15, boleto.cents).number(101, 5, 0).text(106, 1, QStringLiteral("0"))
            .number(107, 2, 2).text(109, 1, QStringLiteral("N")).date8(110, t.documentDate)
            .text(118, 1, interest ? QStringLiteral("1") : QStringLiteral("3"));
        // Interest runs from the day after the due date, so a title due on 11 April 2026 carries
        // 12042026. Without interest the date and the amount are zeros, matching the "3" at
        // position 118.
        if (interest)
            p.date8(119, t.dueDate.addDays(1)).cents(127, 15, t.dailyInterest);
        else
            p.number(119, 8, 0).number(127, 15, 0);
        p.number(142, 1, 0).number(143, 8, 0).number(151, 15, 0).number(166, 15, 0).number(181, 15, 0)
            .text(196, 25, t.documentNumber).number(221, 1, 3).number(222, 2, 0).number(224, 1, 1).number(225, 3, 90)
            .number(228, 2, 9).number(230, 10, 0);

        Record q = out.add();
        // The title's second segment must follow its P directly, as it takes the next number in
        // the batch. A guarantor without a document gets kind 0, which inscriptionKind alone would
        // answer as 1.
        q.number(1, 3, bank).number(4, 4, 1).number(8, 1, 3).number(9, 5, ++inBatch).text(14, 1, QStringLiteral("Q"))
            .number(16, 2, 1).number(18, 1, inscriptionKind(t.payer.document)).number(19, 15, t.payer.document)
            .text(34, 40, t.payer.name).text(74, 40, t.payer.address).text(114, 15, t.payer.neighbourhood)
            .number(129, 8, t.payer.cep).text(137, 15, t.payer.city).text(152, 2, t.payer.uf)
            .number(154, 1, t.guarantor.document.isEmpty() ? 0 : inscriptionKind(t.guarantor.document))
            .number(155, 15, t.guarantor.document).text(170, 40, t.guarantor.name);
        // Adds the same cents that segment P carries, so the trailer agrees with the details:
        // 100.50, 101.50 and 102.50 give 304.50.
        sum += Money::fromScaled(boleto.cents, 2);
    }

    Record bt = out.add();
    // The 2 counts the batch's own header and trailer: three boletos have 6 segments, so 8 is
    // written. The next field counts the titles.
    bt.number(1, 3, bank).number(4, 4, 1).number(8, 1, 5).number(18, 6, inBatch + 2).number(24, 6, run.boletos.size())
        .cents(30, 17, sum);
    if (caixa)
        bt.number(47, 6, 0).number(53, 17, 0).number(70, 6, 0).number(76, 17, 0);
    else
        bt.number(47, 6, 0).number(53, 17, 0).number(70, 6, 0).number(76, 17, 0).number(93, 6, 0).number(99, 17, 0);

    Record ft = out.add();
    // Here the count takes in the whole file, this trailer included: 10 for three boletos. The 1
    // before it is the number of batches.
    ft.number(1, 3, bank).number(4, 4, 9999).number(8, 1, 9).number(18, 6, 1).number(24, 6, out.count);
    return out.bytes;
}

} // namespace

OutcomeWith<QByteArray> BuildRemittance(const RemittanceRun& run)
{
    if (run.boletos.empty())
        return OutcomeWith<QByteArray>(Outcome::Refusal(QString(), QStringLiteral("Nenhum boleto para a remessa; nada foi gravado.")));
    // Zero is the default of a run that was never numbered, so it is refused along with negative
    // numbers.
    if (run.sequence <= 0)
        return OutcomeWith<QByteArray>(Outcome::Refusal(QString(), QStringLiteral("A remessa não tem número; nada foi gravado.")));
    // Any layout other than Cnab400 is built as CNAB 240.
    const QByteArray bytes = run.bank.profile.layout == RemittanceLayout::Cnab400 ? cnab400(run) : cnab240(run);
    return OutcomeWith<QByteArray>(Outcome::Success(), bytes);
}

QString RemittanceFileName(const QDate& day, int bankNumber, int sequence)
{
    // The number is padded to six places, so names from one day and bank sort in order: run 42 of
    // bank 1 on 9 March 2026 is "cb_090326_001_000042.rem". A longer number is not cut.
    return QStringLiteral("cb_%1_%2_%3.rem")
        .arg(day.toString(QStringLiteral("ddMMyy")))
        .arg(bankNumber, 3, 10, QLatin1Char('0'))
        .arg(sequence, 6, 10, QLatin1Char('0'));
}

Outcome WriteRemittanceFile(const QString& path, const QByteArray& bytes)
{
    const QString failed = QStringLiteral("Não foi possível gravar o arquivo de remessa %1; nada foi gravado.").arg(path);
    // QSaveFile replaces an existing file when it commits, so the name has to be tested here.
    if (QFileInfo::exists(path))
        return Outcome::Refusal(QString(), QStringLiteral("O arquivo de remessa %1 já existe; nada foi gravado.").arg(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Outcome::Failure(failed, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        // cancelWriting puts its own text in errorString, so the real cause is read first.
        const QString why = file.errorString();
        file.cancelWriting();
        return Outcome::Failure(failed, why);
    }
    // A file made meanwhile under the same name is left alone.
    if (QFileInfo::exists(path)) {
        file.cancelWriting();
        return Outcome::Refusal(QString(), QStringLiteral("O arquivo de remessa %1 já existe; nada foi gravado.").arg(path));
    }
    // Only the commit gives the complete file its final name; until then the bytes sit in a
    // temporary file.
    if (!file.commit())
        return Outcome::Failure(failed, file.errorString());
    return Outcome::Success(QStringLiteral("Remessa gravada em %1.").arg(path));
}
