/*
 * Turns a list of boletos into rows of ready-made text and lays out one detail band whose fields
 * name the columns of those rows. All the work happens in the BoletoPrint constructor: it fills
 * the rows, gives them to the report, then places the labels, boxes and fields once for the whole
 * run. The band is as tall as a page, so each row prints as one sheet. Values are formatted while
 * the rows are filled, so the layout only decides where they go.
 */
#include "core/bank/BoletoPage.h"

#include "platform/dataset/DisplayFormat.h"
#include "platform/dataset/EditMask.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The column order is a contract with the appendRow call in the constructor, which gives its 17
// values by position. The names are repeated as the field names of the layout, so renaming or
// moving a column means changing those places too.
const QStringList kColumns{
    QStringLiteral("LINHA"),     QStringLiteral("PAGAVEL"),  QStringLiteral("VENCIMENTO"), QStringLiteral("CEDENTE"),
    QStringLiteral("AGENCIA"),   QStringLiteral("DATADOC"),  QStringLiteral("NUMDOC"),     QStringLiteral("PROCESS"),
    QStringLiteral("NOSSONUM"),  QStringLiteral("CARTEIRA"), QStringLiteral("VALOR"),      QStringLiteral("INSTRUCOES"),
    QStringLiteral("SACADO"),    QStringLiteral("SACADOEND"), QStringLiteral("SACADOCID"), QStringLiteral("AVALISTA"),
    QStringLiteral("BARRAS"),
};

// "NAME - 99.999.999/9999-99" (or the CPF's mask): the payer as the slip names it.
QString partyText(const BoletoParty& p)
{
    // A party without a document prints as the bare name, with no dangling " - ".
    if (p.document.isEmpty())
        return p.name;
    // A CPF has 11 digits and a CNPJ 14, so the length picks the mask. It counts characters, which
    // is why the document has to come as bare digits: 11144477735 takes the CPF mask,
    // 11222333000181 the CNPJ one.
    const char* mask = p.document.size() > 11 ? MaskCnpj : MaskCpf;
    return p.name + QStringLiteral(" - ") + FormatMaskText(QString::fromLatin1(mask), p.document);
}

// "ADDRESS, NUMBER - NEIGHBOURHOOD".
QString addressText(const BoletoParty& p)
{
    // The separators are written whatever the parts hold, as in "RUA DAS FLORES, 100 - CENTRO".
    return p.address + QStringLiteral(", ") + p.number + QStringLiteral(" - ") + p.neighbourhood;
}

// "99.999-999-CITY-UF".
QString cityText(const BoletoParty& p)
{
    // The CEP 13010000 in CAMPINAS, SP comes out as "13.010-000-CAMPINAS-SP".
    return FormatMaskText(QStringLiteral("99.999-999;0;_"), p.cep) + QLatin1Char('-') + p.city + QLatin1Char('-') + p.uf;
}

// Answers the path of the bank's picture, or an empty string, which makes the heading print the
// bank's name.
QString findLogo(const QString& folder, int bank)
{
    // A QDir made from an empty path means the working directory, so without this test a picture
    // lying there could be taken for the logo.
    if (folder.isEmpty())
        return QString();
    // The first existing file wins, in the order png, bmp, jpg. The number is padded to three
    // places, so bank 1 looks for "001.png" first.
    for (const char* ext : {"png", "bmp", "jpg"}) {
        const QString path = QDir(folder).filePath(QStringLiteral("%1.%2").arg(bank, 3, 10, QLatin1Char('0')).arg(QLatin1String(ext)));
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

// A labelled box of the slip: the caption small on top, the field below.
void cell(ReportBand& band, double x, double y, double w, double h, const QString& caption, const QString& field,
          Qt::Alignment align = Qt::AlignLeft)
{
    // The field parameter is a column name, not the text to print. In a box 8 high the caption
    // starts 0.3 below the top and the field runs from 2.8 to 7.8, just inside the border.
    // Vertical centring is added here, so callers give only the horizontal alignment.
    band.addBox({x, y, w, h}).setPenWidth(0.2);
    band.addLabel({x + 0.8, y + 0.3, w - 1.6, 2.6}, caption).setFont(ReportFont().withSize(5.5));
    band.addField({x + 0.8, y + 2.8, w - 1.6, h - 3.0}, field).setFont(ReportFont().withSize(8)).setAlignment(align | Qt::AlignVCenter);
}

} // namespace

QString BankCodeText(const BankProfile& profile)
{
    return QStringLiteral("%1-%2").arg(profile.number, 3, 10, QLatin1Char('0')).arg(profile.digit);
}

// Neither the bank nor the boletos are kept: what the page shows is copied into rows and labels
// here. The logo is looked up in the initializer list because the heading below already needs it.
BoletoPrint::BoletoPrint(const BoletoBank& bank, const std::vector<Boleto>& boletos, const QString& logoFolder)
    : m_rows(kColumns), m_report(QStringLiteral("Boleto")), m_logo(findLogo(logoFolder, bank.profile.number))
{
    // The account digit follows only when the beneficiary code is the account itself, as it would
    // not belong to another code. Agency 1234-3 with code and account 123456 and digit X gives
    // "1234-3 / 123456-X"; a different code is printed without a digit.
    const QString agencyCode = bank.agency + (bank.agencyDigit.isEmpty() ? QString() : QLatin1Char('-') + bank.agencyDigit)
                             + QStringLiteral(" / ") + bank.beneficiaryCode
                             + (bank.accountDigit.isEmpty() || bank.beneficiaryCode != bank.account ? QString()
                                                                                                       : QLatin1Char('-') + bank.accountDigit);
    const QString place = bank.placeOfPayment.isEmpty()
                              ? QStringLiteral("PAGAVEL EM QUALQUER AGENCIA BANCÁRIA ATÉ O VECIMENTO")
                              : bank.placeOfPayment;
    for (const Boleto& b : boletos) {
        const BoletoTitle& t = b.title;
        // The values follow the order of kColumns. The amount arrives in whole cents, so 15000 is
        // scaled to 150.00 before formatting. The instructions share one column, parted by line
        // feeds for the memo. A date that is not valid prints blank, and a guarantor without a
        // name leaves its column empty.
        m_rows.appendRow({b.digitableLine, place, t.dueDate.toString(QStringLiteral("dd/MM/yyyy")),
                          partyText(bank.beneficiary), agencyCode, t.documentDate.toString(QStringLiteral("dd/MM/yyyy")),
                          t.documentNumber, t.processDate.toString(QStringLiteral("dd/MM/yyyy")), b.ourNumberText, bank.wallet,
                          DisplayFormat::FormatMoney(QStringLiteral(",0.00"), Money::fromScaled(b.cents, 2)), t.instructions.join(QLatin1Char('\n')), partyText(t.payer), addressText(t.payer), cityText(t.payer),
                          t.guarantor.name.isEmpty() ? QString() : partyText(t.guarantor), b.barCode});
    }

    Report& r = m_report;
    r.setDocumentName(QStringLiteral("Boleto"));
    r.page().margins = QMarginsF(10, 10, 10, 10);
    // The report gets the address of m_rows. That member is declared before m_report, so it is
    // destroyed after it, and the class cannot be copied, so the address stays right.
    r.setPipeline(&m_rows);
    ReportBand& d = r.detail();
    // 277 plus the margins of 10 above and below makes 297, the height of an A4 sheet; the width
    // of 190 plus the side margins makes its 210.
    d.setHeight(277);
    const double w = 190;
    const QString code = BankCodeText(bank.profile);

    // The bank's heading of a part: logo or name, the code, and the line.
    auto heading = [&](double y, bool line) {
        // Proportional fitting keeps the picture's shape inside the 40 by 8 area, so a logo of
        // another ratio is not stretched.
        if (!m_logo.isEmpty())
            d.addImageFile({0, y, 40, 8}, m_logo).setImageFit(ImageFit::Proportional);
        else
            d.addLabel({0, y + 1, 45, 7}, bank.bankName).setFont(ReportFont().withSize(10).withBold());
        d.addLabel({46, y + 1, 20, 7}, code).setFont(ReportFont().withSize(12).withBold()).setAlignment(Qt::AlignCenter);
        // The slip shows the digitable line of the current row, while the receipt carries a fixed
        // title in the same place.
        if (line)
            d.addField({68, y + 2, w - 68, 6}, QStringLiteral("LINHA")).setFont(ReportFont().withSize(10).withBold()).setAlignment(Qt::AlignRight);
        else
            d.addLabel({68, y + 2, w - 68, 6}, QStringLiteral("Recibo do Pagador")).setFont(ReportFont().withSize(9).withBold()).setAlignment(Qt::AlignRight);
        // The rule lies 8.5 below the top of the part, which is why the first boxes of both parts
        // start at 9.
        d.addLine({0, y + 8.5, w, y + 8.5}).setPenWidth(0.5);
    };

    // The payer's receipt.
    heading(0, false);
    // Each row of the receipt adds up to the full width: 120 + 40 + 30 = 190. It reads the same
    // columns as the slip, so the two parts show the same values.
    cell(d, 0, 9, 120, 8, QStringLiteral("Beneficiário"), QStringLiteral("CEDENTE"));
    cell(d, 120, 9, 40, 8, QStringLiteral("Agência/Código do Beneficiário"), QStringLiteral("AGENCIA"));
    cell(d, 160, 9, 30, 8, QStringLiteral("Vencimento"), QStringLiteral("VENCIMENTO"), Qt::AlignRight);
    cell(d, 0, 17, 120, 8, QStringLiteral("Pagador"), QStringLiteral("SACADO"));
    cell(d, 120, 17, 40, 8, QStringLiteral("Nosso Número"), QStringLiteral("NOSSONUM"));
    cell(d, 160, 17, 30, 8, QStringLiteral("Valor do Documento"), QStringLiteral("VALOR"), Qt::AlignRight);
    d.addLabel({0, 26, w, 4}, QStringLiteral("Autenticação Mecânica")).setFont(ReportFont().withSize(6)).setAlignment(Qt::AlignRight);
    d.addLine({0, 38, w, 38}).setPenWidth(0.2);

    // The compensation slip.
    const double y = 42;
    // Everything in the slip is placed relative to y, so the whole part moves by changing that one
    // value.
    heading(y, true);
    cell(d, 0, y + 9, 150, 8, QStringLiteral("Local de Pagamento"), QStringLiteral("PAGAVEL"));
    cell(d, 150, y + 9, 40, 8, QStringLiteral("Vencimento"), QStringLiteral("VENCIMENTO"), Qt::AlignRight);
    cell(d, 0, y + 17, 150, 8, QStringLiteral("Beneficiário"), QStringLiteral("CEDENTE"));
    cell(d, 150, y + 17, 40, 8, QStringLiteral("Agência/Código do Beneficiário"), QStringLiteral("AGENCIA"), Qt::AlignRight);
    // The boxes of this row must fill the width without gaps: 30 + 40 + 20 + 15 + 45 + 40 = 190.
    cell(d, 0, y + 25, 30, 8, QStringLiteral("Data do Documento"), QStringLiteral("DATADOC"));
    cell(d, 30, y + 25, 40, 8, QStringLiteral("Número do Documento"), QStringLiteral("NUMDOC"));
    // This box is drawn by hand because its lower text is a constant, while cell would take it for
    // a column name. The same goes for the other fixed texts below.
    d.addBox({70, y + 25, 20, 8}).setPenWidth(0.2);
    d.addLabel({70.8, y + 25.3, 18, 2.6}, QStringLiteral("Espécie Doc.")).setFont(ReportFont().withSize(5.5));
    d.addLabel({70.8, y + 28, 18, 5}, QStringLiteral("DM")).setFont(ReportFont().withSize(8));
    d.addBox({90, y + 25, 15, 8}).setPenWidth(0.2);
    d.addLabel({90.8, y + 25.3, 13, 2.6}, QStringLiteral("Aceite")).setFont(ReportFont().withSize(5.5));
    d.addLabel({90.8, y + 28, 13, 5}, QStringLiteral("N")).setFont(ReportFont().withSize(8));
    cell(d, 105, y + 25, 45, 8, QStringLiteral("Data do Processamento"), QStringLiteral("PROCESS"));
    cell(d, 150, y + 25, 40, 8, QStringLiteral("Nosso Número"), QStringLiteral("NOSSONUM"), Qt::AlignRight);
    cell(d, 0, y + 33, 50, 8, QStringLiteral("Carteira"), QStringLiteral("CARTEIRA"));
    d.addBox({50, y + 33, 100, 8}).setPenWidth(0.2);
    d.addLabel({50.8, y + 33.3, 30, 2.6}, QStringLiteral("Espécie")).setFont(ReportFont().withSize(5.5));
    d.addLabel({50.8, y + 36, 30, 5}, QStringLiteral("R$")).setFont(ReportFont().withSize(8));
    cell(d, 150, y + 33, 40, 8, QStringLiteral("(=) Valor do Documento"), QStringLiteral("VALOR"), Qt::AlignRight);
    d.addBox({0, y + 41, 150, 30}).setPenWidth(0.2);
    d.addLabel({0.8, y + 41.3, 148, 2.6}, QStringLiteral("Instruções (texto de responsabilidade do beneficiário)")).setFont(ReportFont().withSize(5.5));
    // A memo rather than a field, because the column holds one line per instruction.
    d.addMemo({0.8, y + 44, 148, 26}, QStringLiteral("INSTRUCOES")).setFont(ReportFont().withSize(8));
    // Five boxes of 6 add up to 30, the height of the instructions box beside them, so both end at
    // y + 71. They carry captions only.
    for (int i = 0; i < 5; ++i) {
        static const char* captions[] = {"(-) Desconto/Abatimento", "(-) Outras Deduções", "(+) Mora/Multa",
                                         "(+) Outros Acréscimos", "(=) Valor Cobrado"};
        d.addBox({150, y + 41 + i * 6, 40, 6}).setPenWidth(0.2);
        d.addLabel({150.8, y + 41.3 + i * 6, 38, 2.6}, QString::fromUtf8(captions[i])).setFont(ReportFont().withSize(5.5));
    }
    // One box holds the payer's three fields and the guarantor under a single caption, so it is
    // not built from cells. It ends at y + 89, just above the authentication label.
    d.addBox({0, y + 71, w, 18}).setPenWidth(0.2);
    d.addLabel({0.8, y + 71.3, 30, 2.6}, QStringLiteral("Pagador")).setFont(ReportFont().withSize(5.5));
    d.addField({0.8, y + 74, 188, 4}, QStringLiteral("SACADO")).setFont(ReportFont().withSize(8));
    d.addField({0.8, y + 78, 120, 4}, QStringLiteral("SACADOEND")).setFont(ReportFont().withSize(8));
    d.addField({122, y + 78, 66, 4}, QStringLiteral("SACADOCID")).setFont(ReportFont().withSize(8));
    d.addLabel({0.8, y + 83, 30, 4}, QStringLiteral("Sacador/Avalista:")).setFont(ReportFont().withSize(6));
    d.addField({24, y + 83, 164, 4}, QStringLiteral("AVALISTA")).setFont(ReportFont().withSize(8));
    d.addLabel({120, y + 90, 70, 4}, QStringLiteral("Autenticação Mecânica - Ficha de Compensação"))
        .setFont(ReportFont().withSize(6)).setAlignment(Qt::AlignRight);
    // 103 mm by 13 mm: the size the bank standard asks of the bars.
    d.addBarcode({0, y + 95, 103, 13}, BarcodeType::Interleaved2of5, QStringLiteral("BARRAS")).setShowText(false);
}
