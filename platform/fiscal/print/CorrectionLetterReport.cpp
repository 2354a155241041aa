/*
 * Turns the stored XML of a correction letter into a printable report. The event is read and
 * checked first, so nothing is laid out for a letter that is refused. The constructor then fills
 * the title band from top to bottom with a running y, puts the correction text in the summary and
 * the conditions of use in the page footer.
 */
#include "platform/fiscal/print/CorrectionLetterReport.h"

#include "platform/dataset/EditMask.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/print/DanfeReport.h"

namespace {

// The 210 mm of A4 less the 5 mm margins on both sides; the cells of a row add up to this.
constexpr double kWidth = 200;

const ReportFont kCaption = ReportFont().withSize(6);
const ReportFont kValue = ReportFont().withSize(9);

// Checks the kind of event, then its registration, then that the registration belongs to the same
// NF-e. The key is compared only when the result carries one.
NfeEvent ReadRegisteredLetter(const QByteArray& xml)
{
    NfeEvent e = NfeEvent::fromXml(xml);
    if (e.tpEvento != QLatin1String(NfeEvent::CorrectionLetter))
        throw FiscalError(FiscalErrorKind::DocumentInvalid, QStringLiteral("O evento não é uma carta de correção."));
    if (e.result.isEmpty() || (e.result.cStat != QLatin1String("135") && e.result.cStat != QLatin1String("136")))
        throw FiscalError(FiscalErrorKind::DocumentInvalid,
                          QStringLiteral("A carta de correção não foi registrada pela SEFAZ."));
    if (!e.result.chNFe.isEmpty() && e.result.chNFe != e.chNFe)
        throw FiscalError(FiscalErrorKind::DocumentInvalid,
                          QStringLiteral("O registro da carta de correção é de outra NF-e (chave %1).").arg(e.result.chNFe));
    return e;
}

// An invalid date leaves its cell blank.
QString DateTimeOf(const QDateTime& t)
{
    return t.isValid() ? t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString();
}

// A box with its caption above the value; returns the height used.
double Cell(ReportBand& b, double x, double y, double w, const QString& caption, const QString& value)
{
    // In the 9 of height the caption takes 0.5 to 3.5 and the value 3.8 to 8.3, so the two do not
    // touch.
    b.addBox({x, y, w, 9});
    b.addLabel({x + 1, y + 0.5, w - 2, 3}, caption).setFont(kCaption);
    b.addLabel({x + 1, y + 3.8, w - 2, 4.5}, value).setFont(kValue);
    return 9;
}

} // namespace

// The check runs in the initializer of m_event, so its exception leaves the constructor before the
// body declares anything.
CorrectionLetterReport::CorrectionLetterReport(const QByteArray& procEvento, const QString& issuerName)
    : m_event(ReadRegisteredLetter(procEvento)), m_report(QStringLiteral("CCe"))
{
    const NfeEvent& e = m_event;
    Report& r = m_report;
    r.setDocumentName(QStringLiteral("Carta de Correção ") + e.chNFe);
    r.page().margins = QMarginsF(5, 5, 5, 5);

    ReportBand& t = r.title();
    t.addLabel({0, 0, kWidth, 7}, QStringLiteral("CARTA DE CORREÇÃO ELETRÔNICA"))
        .setFont(ReportFont().withSize(13).withBold()).setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    t.addLabel({0, 7.5, kWidth, 4}, QStringLiteral("Não possui valor fiscal, simples representação da CC-e indicada abaixo."))
        .setFont(ReportFont().withSize(7)).setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    double y = 13;
    t.addBox({0, y, kWidth, 22});
    // The bar code's own text is off because the key is printed below it in groups.
    t.addBarcode({20, y + 2, 160, 12}, BarcodeType::Code128C, QString()).setText(e.chNFe).setShowText(false);
    t.addLabel({1, y + 15, kWidth - 2, 3}, QStringLiteral("CHAVE DE ACESSO DA NF-e")).setFont(kCaption);
    t.addLabel({1, y + 17.5, kWidth - 2, 4.5}, GroupedAccessKey(e.chNFe)).setFont(ReportFont().withSize(10).withBold())
        .setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The box is 22 high and 1 is left free, which brings y from 13 to 36.
    y += 23;
    const QString document = !e.CNPJ.isEmpty() ? FormatMaskText(QString::fromLatin1(MaskCnpj), e.CNPJ)
                                               : FormatMaskText(QString::fromLatin1(MaskCpf), e.CPF);
    y += Cell(t, 0, y, 140, QStringLiteral("EMITENTE"), issuerName.isEmpty() ? document : issuerName + QStringLiteral(" - ") + document);
    // The issuer's cell has already moved y from 36 to 45, so y - 9 puts this one on the same row.
    // A tpAmb other than "1" prints as homologation.
    Cell(t, 140, y - 9, 60, QStringLiteral("AMBIENTE"),
         e.tpAmb == QLatin1String("1") ? QStringLiteral("1 - Produção") : QStringLiteral("2 - Homologação - SEM VALOR FISCAL"));
    // Widths 40, 50, 50 and 60 fill the row of 200; y moves on only after the last cell.
    Cell(t, 0, y, 40, QStringLiteral("SEQUÊNCIA DO EVENTO"), QString::number(e.nSeqEvento));
    Cell(t, 40, y, 50, QStringLiteral("DATA DO EVENTO"), DateTimeOf(e.dhEvento));
    Cell(t, 90, y, 50, QStringLiteral("PROTOCOLO"), e.result.nProt);
    Cell(t, 140, y, 60, QStringLiteral("DATA DO REGISTRO"), DateTimeOf(e.result.dhRegEvento));
    y += 9;
    t.addLabel({0, y + 1, kWidth, 3}, QStringLiteral("SITUAÇÃO: ") + e.result.cStat + QStringLiteral(" - ") + e.result.xMotivo)
        .setFont(kCaption);
    y += 5;
    // Set last, when y has passed the status line: 45 + 9 + 5 = 59.
    t.setHeight(y);

    // The correction wraps and runs on to the next page when long; the conditions of
    // use close every page.
    ReportBand& s = r.summary();
    s.addLabel({0, 0, kWidth, 4}, QStringLiteral("CORREÇÃO")).setFont(ReportFont().withSize(8).withBold());
    // The 5 is only the starting height, as the memo grows with its text.
    s.addMemo({0, 4.5, kWidth, 5}, QString()).setText(e.xCorrecao).setFont(ReportFont().withSize(9));
    s.setHeight(10);
    ReportBand& f = r.pageFooter();
    f.addLine({0, 0.5, kWidth, 0.5}).setPenWidth(0.1);
    f.addLabel({0, 1.5, kWidth, 4}, QStringLiteral("CONDIÇÕES DE USO")).setFont(ReportFont().withSize(8).withBold());
    // Starts at 6 and is 16 high, ending exactly at the footer's height of 22; a longer text needs
    // both numbers raised.
    f.addLabel({0, 6, kWidth, 16}, NfeEvent::correctionConditions()).setFont(ReportFont().withSize(7)).setWordWrap(true);
    f.setHeight(22);
}
