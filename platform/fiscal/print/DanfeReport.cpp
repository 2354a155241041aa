/*
 * Turns the stored XML of an authorised NF-e into a declared A4 report, the DANFE. Construction
 * reads and checks the XML, turns its items into rows of an in-memory pipeline, then lays out the
 * bands; a failed check throws before anything is declared. Positions are in millimetres, and a
 * running y is carried down each band from block to block, so a block's height decides where the
 * next one starts. The column table kColumns ties the parts together: it names the pipeline's
 * fields, draws the item header and places the detail fields. The emitter block and the item
 * header are built by shared methods, because page one and the later pages both need them.
 */
#include "platform/fiscal/print/DanfeReport.h"

#include "platform/dataset/DisplayFormat.h"
#include "platform/dataset/EditMask.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/NfceQrCode.h"
#include "platform/fiscal/NfeXmlReader.h"
#include "platform/report/ReportContext.h"

#include <array>

namespace {

// Printable width of the page with margins of 5 mm.
constexpr double kWidth = 200;
// Cell draws its box with this height and callers advance y by it, so changing it moves the blocks
// below; the offsets inside Cell must still fit.
constexpr double kCell = 7;       // a captioned cell
// Section's label ends 2.9 mm below its y, just inside this gap.
constexpr double kSectionGap = 3; // a section's caption above its cells

const ReportFont kCaption = ReportFont().withSize(5);
const ReportFont kValue = ReportFont().withSize(7);
const ReportFont kSection = ReportFont().withSize(6).withBold();
const ReportFont kItem = ReportFont().withSize(5.5);

QString Amount(Money v)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), v);
}

// A missing total prints as zero, not as a blank; use Weight or the lambda in fillItems where
// absence must stay visible.
QString Amount(const std::optional<Money>& v)
{
    return Amount(v.value_or(Money()));
}

QString FourPlaces(Money v)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.0000"), v);
}

// Unlike Amount, a missing weight leaves the cell blank, so an undeclared weight is not shown as
// zero.
QString Weight(const std::optional<Money>& v)
{
    return v ? DisplayFormat::FormatMoney(QStringLiteral(",0.000"), *v) : QString();
}

// "000.000.123"
QString NineDigits(qint64 number)
{
    // Pads to nine digits but never cuts: 1234567 gives 001.234.567, and a ten-digit number would
    // keep its extra digit in the last group.
    const QString d = QStringLiteral("%1").arg(number, 9, 10, QLatin1Char('0'));
    return d.left(3) + QLatin1Char('.') + d.mid(3, 3) + QLatin1Char('.') + d.mid(6);
}

// The CNPJ wins when both are filled. With neither, the result is empty, so no bare mask is
// printed.
QString DocumentText(const QString& cnpj, const QString& cpf)
{
    if (!cnpj.isEmpty())
        return FormatMaskText(QString::fromLatin1(MaskCnpj), cnpj);
    if (!cpf.isEmpty())
        return FormatMaskText(QString::fromLatin1(MaskCpf), cpf);
    return {};
}

// An invalid date-time, such as a departure the XML does not give, becomes an empty cell.
QString DateOf(const QDateTime& t)
{
    return t.isValid() ? t.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString TimeOf(const QDateTime& t)
{
    return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : QString();
}

// Drops blank parts before joining, so optional fields leave no stray separators: "Centro", "" and
// "SP" joined by " - " give "Centro - SP".
QString Joined(const QStringList& parts, const QString& separator)
{
    QStringList kept;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty())
            kept << p.trimmed();
    return kept.join(separator);
}

// Joins in two levels because the number follows a comma and the complement a dash: "Rua A", "10"
// and "Sala 2" give "Rua A, 10 - Sala 2". Without a number it is "Rua A - Sala 2".
QString AddressLine(const NfeDocument::Address& a)
{
    return Joined({Joined({a.xLgr, a.nro}, QStringLiteral(", ")), a.xCpl}, QStringLiteral(" - "));
}

// The empty case is handled first so that the mask is not applied to nothing.
QString CepText(const QString& cep)
{
    return cep.isEmpty() ? QString() : FormatMaskText(QString::fromLatin1(MaskCep), cep);
}

QString FreightPayer(const QString& modFrete)
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("0"), QStringLiteral("0-EMITENTE")},     {QStringLiteral("1"), QStringLiteral("1-DESTINATÁRIO")},
        {QStringLiteral("2"), QStringLiteral("2-TERCEIROS")},    {QStringLiteral("3"), QStringLiteral("3-PRÓPRIO REMETENTE")},
        {QStringLiteral("4"), QStringLiteral("4-PRÓPRIO DESTINATÁRIO")}, {QStringLiteral("9"), QStringLiteral("9-SEM FRETE")}};
    // A code outside the table is printed as it came, so an unexpected value stays visible on the
    // page.
    return texts.value(modFrete, modFrete);
}

// A box with its caption in small letters above the value.
void Cell(ReportBand& b, double x, double y, double w, const QString& caption, const QString& value,
          Qt::Alignment align = Qt::AlignLeft)
{
    b.addBox({x, y, w, kCell});
    b.addLabel({x + 0.6, y + 0.3, w - 1.2, 2.4}, caption).setFont(kCaption);
    // The caption ends 2.7 mm below y and the value runs from 2.9 to 6.7, which keeps both inside
    // the 7 mm box. Callers pass a horizontal alignment; the top alignment is added here.
    b.addLabel({x + 0.6, y + 2.9, w - 1.2, 3.8}, value).setFont(kValue).setAlignment(align | Qt::AlignTop);
}

// Draws the caption but does not move y; the caller adds kSectionGap itself.
void Section(ReportBand& b, double y, const QString& caption)
{
    b.addLabel({0, y + 0.3, kWidth, 2.6}, caption).setFont(kSection);
}

// One item column. The field name links a pipeline value to its place in the detail row, while the
// caption appears in the item header. Width is in millimetres.
struct Column {
    const char* field;
    const char* caption;
    double width;
    Qt::Alignment align;
};

// The item columns, in the order the manual lays them out; widths add up to the page.
const std::array<Column, 15> kColumns{{
    {"CPROD", "CÓDIGO PRODUTO", 16, Qt::AlignLeft},
    {"XPROD", "DESCRIÇÃO DO PRODUTO / SERVIÇO", 45, Qt::AlignLeft},
    {"NCM", "NCM/SH", 11, Qt::AlignHCenter},
    {"CST", "CST", 8, Qt::AlignHCenter},
    {"CFOP", "CFOP", 8, Qt::AlignHCenter},
    {"UCOM", "UN", 7, Qt::AlignHCenter},
    {"QCOM", "QUANT.", 14, Qt::AlignRight},
    {"VUNCOM", "VALOR UNIT.", 14, Qt::AlignRight},
    {"VDESC", "VALOR DESC.", 12, Qt::AlignRight},
    {"VPROD", "VALOR TOTAL", 14, Qt::AlignRight},
    {"VBC", "B.CÁLC. ICMS", 13, Qt::AlignRight},
    {"VICMS", "VALOR ICMS", 12, Qt::AlignRight},
    {"VIPI", "VALOR IPI", 10, Qt::AlignRight},
    {"PICMS", "ALÍQ. ICMS", 8, Qt::AlignRight},
    {"PIPI", "ALÍQ. IPI", 8, Qt::AlignRight},
}};

// Gives the pipeline its field names in the order of kColumns. The values passed to appendRow in
// fillItems carry no names, so they must follow that same order.
QStringList ColumnNames()
{
    QStringList names;
    for (const Column& c : kColumns)
        names << QString::fromLatin1(c.field);
    return names;
}

// Decides both which tax code fillItems reads and which caption addItemHeader prints, so the
// column title and its contents agree.
bool Simples(const NfeDocument& d)
{
    return d.emitente.CRT == QLatin1String("1");
}

} // namespace

// Cuts from the left in fours, so a key of 44 digits gives 11 groups. An empty key gives an empty
// text, and a length not divisible by four leaves a shorter last group.
QString GroupedAccessKey(const QString& key)
{
    QStringList groups;
    for (int i = 0; i < key.size(); i += 4)
        groups << key.mid(i, 4);
    return groups.join(QLatin1Char(' '));
}

// The checks run from the general to the specific: the model, the presence of a protocol, its key,
// its digest and last its status. The first failure throws FiscalError with a message for the
// user, so a returned document has passed them all.
NfeDocument ReadAuthorisedNfe(const QByteArray& nfeProc)
{
    NfeDocument d = NfeXmlReader::read(nfeProc);
    if (d.ide.mod != 55)
        throw FiscalError(FiscalErrorKind::DocumentInvalid, QStringLiteral("O XML não é de uma NF-e (modelo 55)."));
    const QString key = d.accessKey().digits();
    const NfeDocument::Protocol& p = d.protocol;
    if (p.isEmpty() || p.nProt.isEmpty())
        throw FiscalError(FiscalErrorKind::DocumentInvalid,
                          QStringLiteral("O XML da NF-e não traz o protocolo de autorização de uso."));
    // A protocol can be well formed and still belong to another invoice; comparing keys stops its
    // number from being printed on this one.
    if (p.chNFe != key)
        throw FiscalError(FiscalErrorKind::DocumentInvalid,
                          QStringLiteral("O protocolo do XML é de outra NF-e (chave %1).").arg(p.chNFe));
    // The key alone does not tie the protocol to this content. Its digest must also equal the one
    // taken from the raw XML bytes, and an empty digest is refused before the comparison so that
    // two empty values cannot match.
    if (p.digVal.isEmpty() || p.digVal.toLatin1() != NfceQrCode::digestValue(nfeProc))
        throw FiscalError(FiscalErrorKind::DocumentInvalid,
                          QStringLiteral("O protocolo do XML não confere com a assinatura da NF-e."));
    // A protocol may also carry a rejection, so its presence is not enough. 100 is authorised and
    // 150 authorised late; any other status is reported with its reason.
    if (p.cStat != QLatin1String("100") && p.cStat != QLatin1String("150"))
        throw FiscalError(FiscalErrorKind::DocumentInvalid,
                          QStringLiteral("A NF-e não tem autorização de uso (%1 - %2).").arg(p.cStat, p.xMotivo));
    return d;
}

// m_key is read from m_document, so the class must declare m_document first: members are
// initialised in declaration order, not in the order of this list. m_items needs its column names
// before fillItems appends rows to it.
DanfeReport::DanfeReport(const QByteArray& nfeProc, const DanfeOptions& options)
    : m_document(ReadAuthorisedNfe(nfeProc)), m_key(m_document.accessKey().digits()), m_items(ColumnNames()),
      m_report(QStringLiteral("DANFE"))
{
    fillItems();
    declare(options);
}

// Adds one row per item, with values already formatted as text, so the detail band just places
// them. A new column needs an entry in kColumns and a value at the same position in appendRow.
void DanfeReport::fillItems()
{
    const bool simples = Simples(m_document);
    for (const NfeDocument::Item& item : m_document.det) {
        const NfeDocument::Product& p = item.prod;
        const NfeTaxGroup& icms = item.imposto.ICMS;
        const NfeTaxGroup& ipi = item.imposto.IPI;
        QString situation;
        // The origin digit comes before the tax code: origin 0 with CST 00 prints 000, and with
        // CSOSN 102 prints 0102. An item without an ICMS group leaves the column blank.
        if (!icms.isEmpty())
            situation = icms.text(QStringLiteral("orig")) + icms.text(simples ? QStringLiteral("CSOSN") : QStringLiteral("CST"));
        QString description = p.xProd;
        // Additional text goes on its own line of the description, which is a memo in the detail
        // band, so it makes the row taller instead of needing another column.
        if (!item.infAdProd.trimmed().isEmpty())
            description += QLatin1Char('\n') + item.infAdProd.trimmed();
        // The approximate tax line is left out when the value is missing or zero, to save height
        // in the row.
        if (item.imposto.vTotTrib && !item.imposto.vTotTrib->isZero())
            description += QStringLiteral("\nVal. aprox. tributos: R$ ") + Amount(*item.imposto.vTotTrib);
        // A tax field absent from its group stays blank, so "not stated" can be told apart from a
        // stated zero. The discount below differs: without one it prints zero.
        const auto amount = [](const NfeTaxGroup& g, const char* field) {
            const std::optional<Money> v = g.value(QString::fromLatin1(field));
            return v ? Amount(*v) : QString();
        };
        m_items.appendRow({p.cProd, description, p.NCM, situation, p.CFOP, p.uCom, FourPlaces(p.qCom),
                           FourPlaces(p.vUnCom.toMoney()), p.vDesc ? Amount(*p.vDesc) : Amount(Money()), Amount(p.vProd),
                           amount(icms, "vBC"), amount(icms, "vICMS"), amount(ipi, "vIPI"), amount(icms, "pICMS"),
                           amount(ipi, "pIPI")});
    }
}

// Draws the issuer, the document title and the access key side by side (80 + 35 + 85 = 200 mm),
// then two lines of cells. It returns the height used, not the bottom position: 32 + 7 + 7 = 46.
// The title band calls it at y = 18 and the page header at 0, so positions inside must stay
// relative to y.
double DanfeReport::addEmitterBlock(ReportBand& b, double y, const DanfeOptions& options)
{
    const NfeDocument& d = m_document;
    const NfeDocument::Emit& e = d.emitente;
    const NfeDocument::Address& a = e.enderEmit;
    const double h = 32;
    b.addBox({0, y, 80, h});
    double textLeft = 2;
    if (!options.logo.isEmpty()) {
        b.addImage({1.5, y + 2, 24, 24}, QString(), QString()).setImageData(options.logo).setImageFit(ImageFit::Proportional);
        textLeft = 27;
    }
    // The text takes what the logo leaves: 80 - 27 - 1.5 = 51.5 mm with a logo, 76.5 mm without
    // one.
    const double textWidth = 80 - textLeft - 1.5;
    b.addLabel({textLeft, y + 1.5, textWidth, 9}, e.xNome).setFont(ReportFont().withSize(8).withBold()).setWordWrap(true)
        .setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The line breaks are part of the text: street and district, then postal code, city and state,
    // then the phone. An issuer without a phone gets no third line.
    const QString address = Joined({AddressLine(a), a.xBairro}, QStringLiteral(" - ")) + QLatin1Char('\n')
                          + Joined({CepText(a.CEP), a.xMun, a.UF}, QStringLiteral(" - "))
                          + (a.fone.isEmpty() ? QString() : QStringLiteral("\nFone: ") + a.fone);
    b.addLabel({textLeft, y + 11, textWidth, 20}, address).setFont(ReportFont().withSize(6.5)).setWordWrap(true)
        .setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    b.addBox({80, y, 35, h});
    b.addLabel({81, y + 1, 33, 5}, QStringLiteral("DANFE")).setFont(ReportFont().withSize(11).withBold())
        .setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    b.addLabel({81, y + 6, 33, 6}, QStringLiteral("Documento Auxiliar da Nota Fiscal Eletrônica")).setFont(kCaption)
        .setWordWrap(true).setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    b.addLabel({83, y + 12, 20, 2.5}, QStringLiteral("0 - ENTRADA")).setFont(kCaption);
    b.addLabel({83, y + 14.5, 20, 2.5}, QStringLiteral("1 - SAÍDA")).setFont(kCaption);
    b.addBox({104, y + 12, 6, 5});
    b.addLabel({104, y + 12.4, 6, 4.2}, d.ide.tpNF).setFont(ReportFont().withSize(9).withBold())
        .setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    b.addLabel({81, y + 19, 33, 3.5}, QStringLiteral("Nº ") + NineDigits(d.ide.nNF)).setFont(ReportFont().withSize(7.5).withBold())
        .setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    b.addLabel({81, y + 22.5, 33, 3.5}, QStringLiteral("SÉRIE %1").arg(d.ide.serie, 3, 10, QLatin1Char('0')))
        .setFont(ReportFont().withSize(7.5).withBold()).setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // A system value instead of a fixed text, since page numbers are not known while the bands are
    // being declared.
    b.addSystemValue({81, y + 26.5, 33, 3.5}, SystemValue::PageSetDesc).setFont(ReportFont().withSize(6.5))
        .setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    b.addBox({115, y, 85, h});
    // Code 128C packs two digits into each symbol, so it needs a numeric key of even length; 44
    // digits take 22 symbols. The bar code's own text is off because the grouped key is printed
    // below it.
    b.addBarcode({118, y + 1.5, 79, 11}, BarcodeType::Code128C, QString()).setText(m_key).setShowText(false);
    b.addLabel({116, y + 13.5, 83, 2.4}, QStringLiteral("CHAVE DE ACESSO")).setFont(kCaption);
    b.addLabel({116, y + 16, 83, 4}, GroupedAccessKey(m_key)).setFont(ReportFont().withSize(7.5).withBold())
        .setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    b.addLabel({116, y + 21.5, 83, 10},
               QStringLiteral("Consulta de autenticidade no portal nacional da NF-e www.nfe.fazenda.gov.br/portal "
                              "ou no site da Sefaz Autorizadora"))
        .setFont(ReportFont().withSize(6.5)).setWordWrap(true).setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    double row = y + h;
    const NfeDocument::Protocol& p = d.protocol;
    Cell(b, 0, row, 115, QStringLiteral("NATUREZA DA OPERAÇÃO"), d.ide.natOp);
    Cell(b, 115, row, 85, QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO"),
         p.nProt + QStringLiteral(" - ") + DateOf(p.dhRecbto) + QLatin1Char(' ') + TimeOf(p.dhRecbto), Qt::AlignHCenter);
    row += kCell;
    Cell(b, 0, row, 67, QStringLiteral("INSCRIÇÃO ESTADUAL"), e.IE);
    Cell(b, 67, row, 67, QStringLiteral("INSC. ESTADUAL DO SUBST. TRIBUT."), e.IEST);
    Cell(b, 134, row, 66, QStringLiteral("CNPJ / CPF"), DocumentText(e.CNPJ, e.CPF));
    // row still points at the last line of cells, so its height is added and the starting y taken
    // off.
    return row + kCell - y;
}

// Draws the section caption and the column titles, and returns the bottom position, unlike
// addEmitterBlock, which returns a height. It uses 3 + 5 = 8 mm.
double DanfeReport::addItemHeader(ReportBand& b, double y)
{
    Section(b, y, QStringLiteral("DADOS DO PRODUTO / SERVIÇO"));
    y += kSectionGap;
    double x = 0;
    for (const Column& c : kColumns) {
        // The captions hold accented letters and are read as UTF-8; the field names are plain
        // ASCII, so Latin-1 is enough for them elsewhere.
        QString caption = QString::fromUtf8(c.caption);
        if (caption == QLatin1String("CST") && Simples(m_document))
            caption = QStringLiteral("CSOSN");
        b.addBox({x, y, c.width, 5});
        b.addLabel({x + 0.3, y + 0.3, c.width - 0.6, 4.4}, caption).setFont(ReportFont().withSize(4.5)).setWordWrap(true)
            .setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        x += c.width;
    }
    return y + 5;
}

// Declares the bands once, from the document already read. The fixed texts are set here, while the
// item fields are bound by name to the pipeline and filled for each row.
void DanfeReport::declare(const DanfeOptions& options)
{
    const NfeDocument& d = m_document;
    Report& r = m_report;
    r.setDocumentName(QStringLiteral("DANFE ") + m_key);
    r.page().margins = QMarginsF(5, 5, 5, 5);
    // The report is given the address of m_items, not a copy of its rows, so this object has to
    // outlive the printing.
    r.setPipeline(&m_items);

    // Page one: the stub and every block above the items.
    ReportBand& t = r.title();
    // The issuer's name is put in before further text is appended, and each later piece fills its
    // own placeholders first, so a percent sign in a name is not taken for a placeholder.
    QString stub = QStringLiteral("RECEBEMOS DE %1 OS PRODUTOS/SERVIÇOS CONSTANTES DA NOTA FISCAL ELETRÔNICA INDICADA AO LADO")
                       .arg(d.emitente.xNome);
    if (options.stubSummary) {
        stub += QStringLiteral(". EMISSÃO: %1 VALOR TOTAL: R$ %2").arg(DateOf(d.ide.dhEmi), Amount(d.total.ICMSTot.vNF));
        // Recipient and address are both optional in the document, so each is tested before it is
        // read.
        if (d.dest) {
            stub += QStringLiteral(" DESTINATÁRIO: ") + d.dest->xNome;
            if (d.dest->enderDest)
                stub += QStringLiteral(" - ") + Joined({AddressLine(*d.dest->enderDest), d.dest->enderDest->xBairro,
                                                        d.dest->enderDest->xMun, d.dest->enderDest->UF},
                                                       QStringLiteral(" - "));
        }
    }
    t.addBox({0, 0, 160, 15});
    t.addLabel({0.8, 0.5, 158.4, 6.5}, stub).setFont(ReportFont().withSize(5.5)).setWordWrap(true);
    Cell(t, 0, 7.5, 40, QStringLiteral("DATA DO RECEBIMENTO"), QString());
    Cell(t, 40, 7.5, 120, QStringLiteral("IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR"), QString());
    t.addBox({160, 0, 40, 15});
    t.addLabel({161, 1, 38, 4}, QStringLiteral("NF-e")).setFont(ReportFont().withSize(9).withBold())
        .setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    t.addLabel({161, 5.5, 38, 4}, QStringLiteral("Nº ") + NineDigits(d.ide.nNF)).setFont(ReportFont().withSize(7.5).withBold())
        .setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    t.addLabel({161, 9.5, 38, 4}, QStringLiteral("SÉRIE %1").arg(d.ide.serie, 3, 10, QLatin1Char('0')))
        .setFont(ReportFont().withSize(7.5).withBold()).setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The tear line lies between the stub, which ends at 15 mm, and the emitter block, which
    // starts at 18.
    t.addLine({0, 16.5, kWidth, 16.5}).setPenWidth(0.1);
    double y = 18;
    // Adds the returned height of 46, so the recipient section starts at 18 + 46 = 64 mm.
    y += addEmitterBlock(t, y, options);

    Section(t, y, QStringLiteral("DESTINATÁRIO / REMETENTE"));
    y += kSectionGap;
    const NfeDocument::Dest dest = d.dest.value_or(NfeDocument::Dest{});
    const NfeDocument::Address place = dest.enderDest.value_or(NfeDocument::Address{});
    // A foreign identification takes precedence and is printed unmasked, as it has no CNPJ or CPF
    // format.
    const QString destDocument = !dest.idEstrangeiro.isEmpty() ? dest.idEstrangeiro : DocumentText(dest.CNPJ, dest.CPF);
    Cell(t, 0, y, 120, QStringLiteral("NOME / RAZÃO SOCIAL"), dest.xNome);
    Cell(t, 120, y, 50, QStringLiteral("CNPJ / CPF"), destDocument);
    Cell(t, 170, y, 30, QStringLiteral("DATA DA EMISSÃO"), DateOf(d.ide.dhEmi), Qt::AlignHCenter);
    y += kCell;
    Cell(t, 0, y, 100, QStringLiteral("ENDEREÇO"), AddressLine(place));
    Cell(t, 100, y, 45, QStringLiteral("BAIRRO / DISTRITO"), place.xBairro);
    Cell(t, 145, y, 25, QStringLiteral("CEP"), CepText(place.CEP), Qt::AlignHCenter);
    Cell(t, 170, y, 30, QStringLiteral("DATA DA SAÍDA/ENTRADA"), DateOf(d.ide.dhSaiEnt), Qt::AlignHCenter);
    y += kCell;
    // Without a city the country is shown instead.
    Cell(t, 0, y, 80, QStringLiteral("MUNICÍPIO"), place.xMun.isEmpty() ? place.xPais : place.xMun);
    Cell(t, 80, y, 35, QStringLiteral("FONE / FAX"), place.fone);
    Cell(t, 115, y, 10, QStringLiteral("UF"), place.UF, Qt::AlignHCenter);
    Cell(t, 125, y, 45, QStringLiteral("INSCRIÇÃO ESTADUAL"), dest.IE);
    Cell(t, 170, y, 30, QStringLiteral("HORA DA SAÍDA/ENTRADA"), TimeOf(d.ide.dhSaiEnt), Qt::AlignHCenter);
    y += kCell;

    // Invoice and duplicates, six boxes a line.
    const NfeDocument::Billing& billing = d.cobr;
    // The section takes no height when there is neither an invoice nor an instalment, and the
    // blocks below move up.
    if (billing.fat || !billing.dup.isEmpty()) {
        Section(t, y, QStringLiteral("FATURA / DUPLICATAS"));
        y += kSectionGap;
        if (billing.fat) {
            const NfeDocument::Invoice& f = *billing.fat;
            t.addBox({0, y, kWidth, 4});
            // The four values are filled in one pass, so a percent sign in the invoice number
            // cannot disturb the ones after it.
            t.addLabel({1, y + 0.5, kWidth - 2, 3},
                       QStringLiteral("Fatura: %1   Valor Original: R$ %2   Desconto: R$ %3   Valor Líquido: R$ %4")
                           .arg(f.nFat, Amount(f.vOrig), Amount(f.vDesc), Amount(f.vLiq)))
                .setFont(ReportFont().withSize(6));
            y += 4;
        }
        constexpr int perLine = 6;
        const double w = kWidth / perLine;
        for (int i = 0; i < billing.dup.size(); ++i) {
            const NfeDocument::Instalment& dup = billing.dup[i];
            // The remainder picks the column and the whole quotient the line: with i = 7 the box
            // is second in the second line, at x = 33.3 and 9.5 mm lower.
            const double x = (i % perLine) * w;
            const double top = y + (i / perLine) * 9.5;
            t.addBox({x, top, w, 9.5});
            t.addLabel({x + 1, top + 0.4, w - 2, 3}, QStringLiteral("Núm.: ") + dup.nDup).setFont(ReportFont().withSize(6));
            t.addLabel({x + 1, top + 3.3, w - 2, 3}, QStringLiteral("Venc.: ") + dup.dVenc.toString(QStringLiteral("dd/MM/yyyy")))
                .setFont(ReportFont().withSize(6));
            t.addLabel({x + 1, top + 6.2, w - 2, 3}, QStringLiteral("Valor: R$ ") + Amount(dup.vDup))
                .setFont(ReportFont().withSize(6).withBold());
        }
        // Rounds up to whole lines: 7 instalments give (7 + 5) / 6 = 2 lines, or 19 mm, and none
        // give 5 / 6 = 0, so an invoice without instalments adds nothing.
        y += ((int(billing.dup.size()) + perLine - 1) / perLine) * 9.5;
    }

    Section(t, y, QStringLiteral("CÁLCULO DO IMPOSTO"));
    y += kSectionGap;
    const NfeDocument::IcmsTotals& tot = d.total.ICMSTot;
    const double cw = kWidth / 8;
    // The order here is the printed order, eight to a line. The 16 entries fill two lines exactly,
    // and the step of y after the loop is fixed at two, so a 17th entry would overlap the carrier
    // section.
    const QList<QPair<QString, QString>> taxes{
        {QStringLiteral("BASE DE CÁLC. DO ICMS"), Amount(tot.vBC)},
        {QStringLiteral("VALOR DO ICMS"), Amount(tot.vICMS)},
        {QStringLiteral("BASE DE CÁLC. ICMS S.T."), Amount(tot.vBCST)},
        {QStringLiteral("VALOR DO ICMS SUBST."), Amount(tot.vST)},
        {QStringLiteral("V. ICMS UF REMET."), Amount(tot.vICMSUFRemet)},
        {QStringLiteral("V. FCP UF DEST."), Amount(tot.vFCPUFDest)},
        {QStringLiteral("V. ICMS UF DEST."), Amount(tot.vICMSUFDest)},
        {QStringLiteral("V. TOTAL PRODUTOS"), Amount(tot.vProd)},
        {QStringLiteral("VALOR DO FRETE"), Amount(tot.vFrete)},
        {QStringLiteral("VALOR DO SEGURO"), Amount(tot.vSeg)},
        {QStringLiteral("DESCONTO"), Amount(tot.vDesc)},
        {QStringLiteral("OUTRAS DESPESAS"), Amount(tot.vOutro)},
        {QStringLiteral("VALOR TOTAL IPI"), Amount(tot.vIPI)},
        {QStringLiteral("V. IMP. IMPORTAÇÃO"), Amount(tot.vII)},
        {QStringLiteral("V. TOT. TRIBUTOS"), Amount(tot.vTotTrib)},
        {QStringLiteral("V. TOTAL DA NOTA"), Amount(tot.vNF)},
    };
    for (int i = 0; i < taxes.size(); ++i)
        Cell(t, (i % 8) * cw, y + (i / 8) * kCell, cw, taxes[i].first, taxes[i].second, Qt::AlignRight);
    y += 2 * kCell;

    Section(t, y, QStringLiteral("TRANSPORTADOR / VOLUMES TRANSPORTADOS"));
    y += kSectionGap;
    const NfeDocument::Transport& tr = d.transp;
    // As with the recipient, a missing carrier or vehicle becomes an empty one and its cells print
    // blank.
    const NfeDocument::Carrier carrier = tr.transporta.value_or(NfeDocument::Carrier{});
    const NfeDocument::Vehicle vehicle = tr.veicTransp.value_or(NfeDocument::Vehicle{});
    Cell(t, 0, y, 62, QStringLiteral("NOME / RAZÃO SOCIAL"), carrier.xNome);
    Cell(t, 62, y, 30, QStringLiteral("FRETE POR CONTA"), FreightPayer(tr.modFrete));
    Cell(t, 92, y, 22, QStringLiteral("CÓDIGO ANTT"), vehicle.RNTC);
    Cell(t, 114, y, 22, QStringLiteral("PLACA DO VEÍCULO"), vehicle.placa);
    Cell(t, 136, y, 9, QStringLiteral("UF"), vehicle.UF, Qt::AlignHCenter);
    Cell(t, 145, y, 55, QStringLiteral("CNPJ / CPF"), DocumentText(carrier.CNPJ, carrier.CPF));
    y += kCell;
    Cell(t, 0, y, 92, QStringLiteral("ENDEREÇO"), carrier.xEnder);
    Cell(t, 92, y, 44, QStringLiteral("MUNICÍPIO"), carrier.xMun);
    Cell(t, 136, y, 9, QStringLiteral("UF"), carrier.UF, Qt::AlignHCenter);
    Cell(t, 145, y, 55, QStringLiteral("INSCRIÇÃO ESTADUAL"), carrier.IE);
    y += kCell;
    QList<NfeDocument::Volume> volumes = tr.vol;
    // One empty volume is added so that the line of cells is drawn even when the document lists
    // none.
    if (volumes.isEmpty())
        volumes << NfeDocument::Volume{};
    // Each volume takes its own line of cells, so the title band grows by 7 mm per volume.
    for (const NfeDocument::Volume& v : volumes) {
        Cell(t, 0, y, 25, QStringLiteral("QUANTIDADE"), v.qVol, Qt::AlignRight);
        Cell(t, 25, y, 35, QStringLiteral("ESPÉCIE"), v.esp);
        Cell(t, 60, y, 35, QStringLiteral("MARCA"), v.marca);
        Cell(t, 95, y, 35, QStringLiteral("NUMERAÇÃO"), v.nVol);
        Cell(t, 130, y, 35, QStringLiteral("PESO BRUTO"), Weight(v.pesoB), Qt::AlignRight);
        Cell(t, 165, y, 35, QStringLiteral("PESO LÍQUIDO"), Weight(v.pesoL), Qt::AlignRight);
        y += kCell;
    }
    // Assigned, not added, because addItemHeader returns a position. The band then ends exactly at
    // the column titles and the first item follows directly below.
    y = addItemHeader(t, y);
    t.setHeight(y);

    // The pages after the first repeat the emitter and the item columns.
    ReportBand& h = r.pageHeader();
    double hy = addEmitterBlock(h, 0, options);
    // The emitter block starts at 0, so its height is also its bottom. With the 1 mm gap the item
    // header runs from 47 to 55 mm, which becomes the band height.
    hy = addItemHeader(h, hy + 1);
    h.setHeight(hy);
    // Page one is left out because its title band already holds the emitter block and the column
    // titles.
    h.setVisibleRule([](const ReportContext& c) { return c.pageNo() > 1; });

    // One row per item; the description wraps and the row grows, never split.
    ReportBand& row = r.detail();
    // x starts at 0 and grows by the same widths as in addItemHeader, which keeps the values under
    // their titles.
    double x = 0;
    for (const Column& c : kColumns) {
        const QString field = QString::fromLatin1(c.field);
        // The description is a memo because it can hold several lines; the other columns are
        // single-line fields with the alignment from kColumns.
        if (field == QLatin1String("XPROD"))
            row.addMemo({x + 0.4, 0.4, c.width - 0.8, 2.6}, field).setFont(kItem);
        else
            row.addField({x + 0.4, 0.4, c.width - 0.8, 2.6}, field).setFont(kItem).setAlignment(c.align | Qt::AlignTop);
        x += c.width;
    }
    // The rule is at the top of the row, so it separates items whatever height the description
    // grows to.
    row.addLine({0, 0, kWidth, 0}).setPenWidth(0.05);
    // The height of a one-line item: 0.4 above, 2.6 of text and 0.2 below.
    row.setHeight(3.2);

    // ISSQN, then the additional data, whose texts run on to the next page when long.
    ReportBand& s = r.summary();
    double sy = 1;
    s.addLine({0, 0, kWidth, 0}).setPenWidth(0.1);
    // A document without service totals skips this block, and the additional data starts 11 mm
    // higher.
    if (d.total.ISSQNtot) {
        const NfeDocument::IssqnTotals& iss = *d.total.ISSQNtot;
        Section(s, sy, QStringLiteral("CÁLCULO DO ISSQN"));
        sy += kSectionGap;
        Cell(s, 0, sy, 50, QStringLiteral("INSCRIÇÃO MUNICIPAL"), d.emitente.IM);
        Cell(s, 50, sy, 50, QStringLiteral("VALOR TOTAL DOS SERVIÇOS"), Amount(iss.vServ), Qt::AlignRight);
        Cell(s, 100, sy, 50, QStringLiteral("BASE DE CÁLCULO DO ISSQN"), Amount(iss.vBC), Qt::AlignRight);
        Cell(s, 150, sy, 50, QStringLiteral("VALOR DO ISSQN"), Amount(iss.vISS), Qt::AlignRight);
        sy += kCell + 1;
    }
    Section(s, sy, QStringLiteral("DADOS ADICIONAIS"));
    sy += kSectionGap;
    s.addLabel({0, sy, 140, 2.4}, QStringLiteral("INFORMAÇÕES COMPLEMENTARES")).setFont(kCaption);
    s.addLabel({142, sy, 58, 2.4}, QStringLiteral("RESERVADO AO FISCO")).setFont(kCaption);
    sy += 2.6;
    // Both memos start at the same height, side by side: 140 + 2 + 58 = 200 mm. Their text is set
    // directly and the field name left empty, since it comes from the document and not from an
    // item row.
    s.addMemo({0, sy, 140, 3}, QString()).setText(d.infAdic.infCpl).setFont(ReportFont().withSize(6));
    s.addMemo({142, sy, 58, 3}, QString()).setText(d.infAdic.infAdFisco).setFont(ReportFont().withSize(6));
    // Counts just the memos' starting height of 3 mm; longer texts go beyond it.
    s.setHeight(sy + 3);

    // Environment 2 is homologation. The notice sits in the page footer so that it repeats on each
    // page, and the footer is set up just for this case.
    if (d.ide.tpAmb == QLatin1String("2")) {
        ReportBand& f = r.pageFooter();
        f.setHeight(6);
        f.addLabel({0, 1, kWidth, 5}, QStringLiteral("NF-e EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"))
            .setFont(ReportFont().withSize(10).withBold()).setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
}
