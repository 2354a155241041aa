/*
 * Turns an NFC-e document into its printed DANFE, as marked-up text for the receipt printer or as
 * a report form. danfeLines composes one list of lines with style and alignment, and both outputs
 * are made from it, so a change there shows in each. Amounts are taken from the note and
 * formatted, not recalculated. The QR code is not among the lines: each output adds it at its own
 * end.
 */
#include "pos/NfceDanfe.h"

#include "platform/devices/PosPrinter.h"
#include "platform/devices/PosPrinterError.h"
#include "platform/fiscal/NfeXmlReader.h"
#include "platform/report/MemoryPipeline.h"
#include "platform/report/Report.h"
#include "platform/report/ReportBand.h"
#include "platform/report/ReportElement.h"
#include "pos/NfceEmission.h"

#include <QLocale>

namespace {

// Brazilian format with thousands separators: 1234.5 gives "1.234,50". The value is rounded as
// Money before it becomes a double, so the conversion does not decide the last digit.
QString brl(Money value, int decimals = 2)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(value.rounded(decimals).toDouble(), 'f', decimals);
}

QString quantityText(Money value)
{
    QString t = brl(value, 3);
    // Trims decimals that say nothing: "1,500" becomes "1,5" and "2,000" becomes "2,", then "2".
    // Trimming stops at the comma, so the zero of "10,000" is kept and the result is "10".
    while (t.endsWith(QLatin1Char('0')) && t.contains(QLatin1Char(',')))
        t.chop(1);
    if (t.endsWith(QLatin1Char(',')))
        t.chop(1);
    return t;
}

QString paymentName(const QString& tPag)
{
    static const struct {
        const char* code;
        const char* name;
    } names[] = {{"01", "Dinheiro"}, {"02", "Cheque"}, {"03", "Cartão de Crédito"}, {"04", "Cartão de Débito"},
                 {"05", "Crédito Loja"}, {"10", "Vale Alimentação"}, {"11", "Vale Refeição"}, {"12", "Vale Presente"},
                 {"13", "Vale Combustível"}, {"15", "Boleto Bancário"}, {"16", "Depósito Bancário"}, {"17", "PIX"},
                 {"18", "Transferência"}, {"19", "Programa de Fidelidade"}, {"90", "Sem Pagamento"}};
    // Codes are compared as two-character text, so "1" does not match "01". A code missing from
    // the table is printed as "Outros" and the payment line still appears.
    for (const auto& n : names)
        if (tPag == QLatin1String(n.code))
            return QString::fromUtf8(n.name);
    return QStringLiteral("Outros");
}

QString spread(const QString& left, const QString& right, int columns)
{
    // Pushes the right text to the last column: with 48 columns, "Troco R$" and "5,00" get 36
    // spaces between them. At least one space is kept, so texts too long for the line exceed the
    // width instead of being cut.
    const int gap = qMax(1, columns - int(left.size()) - int(right.size()));
    return left + QString(gap, QLatin1Char(' ')) + right;
}

QString grouped(const QString& key)
{
    QStringList parts;
    for (int i = 0; i < key.size(); i += 4)
        parts << key.mid(i, 4);
    return parts.join(QLatin1Char(' '));
}

QString formatDoc(const QString& doc)
{
    // The length picks the format: 14 characters as a CNPJ, 11 as a CPF, so "12345678901" becomes
    // "123.456.789-01". Other lengths, including empty, come back unchanged.
    if (doc.size() == 14)
        return QStringLiteral("%1.%2.%3/%4-%5")
            .arg(doc.left(2), doc.mid(2, 3), doc.mid(5, 3), doc.mid(8, 4), doc.right(2));
    if (doc.size() == 11)
        return QStringLiteral("%1.%2.%3-%4").arg(doc.left(3), doc.mid(3, 3), doc.mid(6, 3), doc.right(2));
    return doc;
}

// The DANFE's lines, each with its alignment and style; the receipt and the form
// are made from the same list.
struct DanfeLine {
    enum Style { Plain, Bold, Small };
    QString text;
    Qt::Alignment align = Qt::AlignLeft;
    Style style = Plain;
};

// Composes the DANFE from top to bottom. The column count sets the rules and the right-aligned
// amounts; long names and addresses are not wrapped here.
QList<DanfeLine> danfeLines(const NfeDocument& n, int columns)
{
    QList<DanfeLine> out;
    auto centre = [&out](const QString& t, DanfeLine::Style s = DanfeLine::Plain) {
        out << DanfeLine{t, Qt::AlignHCenter, s};
    };
    auto left = [&out](const QString& t, DanfeLine::Style s = DanfeLine::Plain) { out << DanfeLine{t, Qt::AlignLeft, s}; };
    const QString rule(columns, QLatin1Char('-'));
    const auto& e = n.emitente;
    const auto& a = e.enderEmit;
    centre(e.xNome, DanfeLine::Bold);
    centre(QStringLiteral("CNPJ: %1  IE: %2").arg(formatDoc(e.CNPJ), e.IE));
    // Collapsing the spaces hides a missing address complement, which would otherwise leave a
    // double space before the dash.
    centre(QStringLiteral("%1, %2 %3 - %4 - %5/%6").arg(a.xLgr, a.nro, a.xCpl, a.xBairro, a.xMun, a.UF).simplified());
    left(rule);
    centre(QStringLiteral("DANFE NFC-e - Documento Auxiliar"), DanfeLine::Bold);
    centre(QStringLiteral("da Nota Fiscal de Consumidor Eletrônica"), DanfeLine::Bold);
    left(rule);
    left(QStringLiteral("#  CÓDIGO  DESCRIÇÃO  QTDE UN VL.UNIT VL.TOTAL"), DanfeLine::Small);
    int count = 0;
    for (const NfeDocument::Item& it : n.det) {
        ++count;
        const auto& p = it.prod;
        // The code and description are filled in by one call, so a "%" followed by a digit in the
        // product's own text is not taken for a placeholder.
        left(QStringLiteral("%1 %2 %3").arg(count, 3, 10, QLatin1Char('0')).arg(p.cProd, p.xProd), DanfeLine::Small);
        left(spread(QStringLiteral("    %1 %2 x %3").arg(quantityText(p.qCom), p.uCom, brl(p.vUnCom.toMoney())),
                    brl(p.vProd), columns),
             DanfeLine::Small);
        // The discount is optional in the note, so its presence is tested before its value; a
        // discount of zero prints no line.
        if (p.vDesc && *p.vDesc > Money())
            left(spread(QStringLiteral("    Desconto"), QStringLiteral("-") + brl(*p.vDesc), columns), DanfeLine::Small);
    }
    left(rule);
    const auto& t = n.total.ICMSTot;
    left(spread(QStringLiteral("Qtde. total de itens"), QString::number(count), columns));
    // The total is shown before discounts, and the amount to pay comes from the note's own vNF.
    left(spread(QStringLiteral("Valor total R$"), brl(t.vProd), columns));
    if (t.vDesc > Money())
        left(spread(QStringLiteral("Descontos R$"), brl(t.vDesc), columns));
    left(spread(QStringLiteral("Valor a Pagar R$"), brl(t.vNF), columns), DanfeLine::Bold);
    left(spread(QStringLiteral("FORMA DE PAGAMENTO"), QStringLiteral("VALOR PAGO R$"), columns));
    for (const NfeDocument::PaymentDetail& p : n.pag.detPag)
        left(spread(paymentName(p.tPag), brl(p.vPag), columns));
    if (n.pag.vTroco && *n.pag.vTroco > Money())
        left(spread(QStringLiteral("Troco R$"), brl(*n.pag.vTroco), columns));
    left(rule);
    // Environment "2" is the test environment, where the note has no fiscal value and the paper
    // must say so.
    if (n.ide.tpAmb == QLatin1String("2")) {
        centre(QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO -"), DanfeLine::Bold);
        centre(QStringLiteral("SEM VALOR FISCAL"), DanfeLine::Bold);
    }
    // Emission type "9" is the offline contingency: the note is handed over before the authority
    // has authorised it.
    if (n.ide.tpEmis == QLatin1String("9")) {
        centre(QStringLiteral("EMITIDA EM CONTINGÊNCIA"), DanfeLine::Bold);
        centre(QStringLiteral("Pendente de autorização"));
    }
    centre(QStringLiteral("Consulte pela Chave de Acesso em"));
    centre(n.infNFeSupl.urlChave, DanfeLine::Small);
    centre(grouped(n.accessKey().digits()), DanfeLine::Small);
    left(rule);
    // The buyer carries either a CPF or a CNPJ, so joining the two fields yields the one that is
    // filled, and an empty result means an unidentified consumer.
    if (n.dest && !(n.dest->CPF + n.dest->CNPJ).isEmpty()) {
        centre(QStringLiteral("CONSUMIDOR - CPF/CNPJ %1").arg(formatDoc(n.dest->CPF + n.dest->CNPJ)));
        if (!n.dest->xNome.isEmpty())
            centre(n.dest->xNome);
    } else {
        centre(QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO"));
    }
    // Number and series are padded with zeros, so note 123 of series 1 reads "000000123" and
    // "001".
    centre(QStringLiteral("NFC-e nº %1 Série %2 %3")
               .arg(n.ide.nNF, 9, 10, QLatin1Char('0'))
               .arg(n.ide.serie, 3, 10, QLatin1Char('0'))
               .arg(n.ide.dhEmi.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))),
           DanfeLine::Bold);
    // Without a protocol, as in a note still waiting for authorisation, both lines are left out.
    if (!n.protocol.nProt.isEmpty()) {
        centre(QStringLiteral("Protocolo de autorização: %1").arg(n.protocol.nProt));
        centre(QStringLiteral("Data de autorização: %1")
                   .arg(n.protocol.dhRecbto.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))));
    }
    if (n.total.ICMSTot.vTotTrib)
        centre(QStringLiteral("Tributos Totais Incidentes (Lei 12.741/2012) R$ %1").arg(brl(*n.total.ICMSTot.vTotTrib)),
               DanfeLine::Small);
    if (!n.infAdic.infCpl.isEmpty())
        centre(n.infAdic.infCpl, DanfeLine::Small);
    return out;
}

} // namespace

QString NfceDanfeReceiptText(const NfeDocument& note, int columns)
{
    QString text;
    for (const DanfeLine& l : danfeLines(note, columns)) {
        QString t = l.text;
        // Angle brackets in the note's text would be read as printer tags, so they become round
        // ones. This must come before the style tags are added, or those would be replaced too.
        t.replace(QLatin1Char('<'), QLatin1Char('('));
        t.replace(QLatin1Char('>'), QLatin1Char(')'));
        if (l.style == DanfeLine::Bold)
            t = QStringLiteral("<n>") + t + QStringLiteral("</n>");
        else if (l.style == DanfeLine::Small)
            t = QStringLiteral("<c>") + t + QStringLiteral("</c>");
        // The centring tag goes outside the style tag, so the two close in the reverse order of
        // opening.
        if (l.align == Qt::AlignHCenter)
            t = QStringLiteral("<ce>") + t + QStringLiteral("</ce>");
        text += t + QLatin1Char('\n');
    }
    // The QR code, centred, after the number and protocol.
    text += QStringLiteral("<ce><qrcode>") + note.infNFeSupl.qrCode + QStringLiteral("</qrcode></ce>\n");
    return text;
}

QString NfceDanfeReceiptText(const QByteArray& storedXml, int columns)
{
    return NfceDanfeReceiptText(NfeXmlReader::read(storedXml), columns);
}

bool NfceDanfeNeedsSecondCopy(const QList<NfceSalePayment>& payments)
{
    // Only the last payment decides: it must be linked and not made through TEF. An empty list
    // asks for one copy.
    return !payments.isEmpty() && payments.last().linked && !payments.last().tef;
}

Outcome PrintNfceDanfe(PosPrinter& printer, const QByteArray& storedXml, bool secondCopy)
{
    try {
        // The text is composed once, before anything is printed, so XML that cannot be read fails
        // without using paper.
        const QString text = NfceDanfeReceiptText(storedXml, 48);
        // Each copy gets its own cut. An error during the second copy is answered as a failure
        // even though the first is already out.
        for (int copy = secondCopy ? 2 : 1; copy > 0; --copy) {
            printer.print(text);
            printer.cutCounterReceipt();
        }
        return Outcome::Success();
    } catch (const std::exception& e) {
        return Outcome::Failure(QStringLiteral("Erro ao imprimir a NFC-e"), QString::fromUtf8(e.what()));
    }
}

// These members are defined here, where the pipeline and report types are complete, as destroying
// a unique_ptr to them requires.
NfceDanfeForm::NfceDanfeForm() = default;
NfceDanfeForm::NfceDanfeForm(NfceDanfeForm&&) noexcept = default;
NfceDanfeForm& NfceDanfeForm::operator=(NfceDanfeForm&&) noexcept = default;
NfceDanfeForm::~NfceDanfeForm() = default;

NfceDanfeForm MakeNfceDanfeForm(const NfeDocument& note)
{
    // The form uses 42 columns instead of the receipt's 48, so the same lines are composed again
    // for this width.
    constexpr int kColumns = 42;
    NfceDanfeForm f;
    f.lines = std::make_unique<MemoryPipeline>(QStringList{QStringLiteral("LINE"), QStringLiteral("STYLE"),
                                                           QStringLiteral("ALIGN")});
    // Style and alignment travel as numbers beside the text, because the visibility rules below
    // choose by them.
    for (const DanfeLine& l : danfeLines(note, kColumns))
        f.lines->appendRow({l.text, int(l.style), l.align == Qt::AlignHCenter ? 1 : 0});
    f.note = std::make_unique<MemoryPipeline>(QStringList{QStringLiteral("QRCODE"), QStringLiteral("KEY")});
    // The QR code and key sit in a pipeline of their own with a single row, apart from the one
    // that repeats for each line.
    f.note->appendRow({note.infNFeSupl.qrCode, note.accessKey().digits()});

    f.report = std::make_unique<Report>(QStringLiteral("rlNfceDanfe"));
    Report& r = *f.report;
    r.setDocumentName(QStringLiteral("DANFE NFC-e %1").arg(note.ide.nNF));
    r.page().paper = QSizeF(80.0, 297.0);
    r.page().margins = QMarginsF(3, 3, 3, 3);
    // The report gets plain pointers to pipelines the form owns, so the form must outlive its use.
    // Moving the form is fine, since the pipelines themselves stay at the same address.
    r.setPipeline(f.lines.get());
    r.addPipeline(QStringLiteral("note"), f.note.get());
    const double width = r.page().printableWidth();
    const ReportFont mono = ReportFont{QStringLiteral("DejaVu Sans Mono")}.withSize(7);
    // Six fields lie on top of each other in the band, three styles by two alignments; a bold
    // centred line shows only the bold centred field.
    ReportBand& row = r.detail().setHeight(3.6);
    // One element per style and alignment; each shows only on its own lines.
    for (int style = 0; style < 3; ++style)
        for (int centred = 0; centred < 2; ++centred)
            row.addField({0, 0, width, 3.4}, QStringLiteral("LINE"))
                .setFont(style == DanfeLine::Bold    ? mono.withBold()
                         : style == DanfeLine::Small ? mono.withSize(6)
                                                     : mono)
                .setAlignment(centred ? Qt::AlignHCenter : Qt::AlignLeft)
                .setVisibleRule([style, centred](const ReportContext& c) {
                    // The loop values are captured by copy because the rule runs when the report
                    // is rendered, after the loops have ended.
                    return c.value(QStringLiteral("STYLE")).toInt() == style &&
                           c.value(QStringLiteral("ALIGN")).toInt() == centred;
                });
    ReportBand& summary = r.summary().setHeight(44);
    // The code is centred by the printable width: 80 less two margins of 3 leaves 74, so a square
    // of 40 starts at 17.
    summary.addBarcode({(width - 40) / 2, 2, 40, 40}, BarcodeType::QrCode, QStringLiteral("note"),
                       QStringLiteral("QRCODE"));
    return f;
}
