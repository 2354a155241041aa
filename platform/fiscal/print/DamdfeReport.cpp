/*
 * Lays out the printed summary of an authorised MDF-e. The XML is read and its protocol checked
 * before anything else, the carried NF-e are flattened into rows, and declare() then describes the
 * bands over them. The title band is placed with a running y because its height depends on the
 * drivers, owner and CIOT present. The detail band repeats for the rows, and the summary closes
 * with the remarks.
 */
#include "platform/fiscal/print/DamdfeReport.h"

#include "platform/dataset/DisplayFormat.h"
#include "platform/dataset/EditMask.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/print/DanfeReport.h"

#include <algorithm>

namespace {

constexpr double kWidth = 200;
// Height of a captioned cell, and so the step from one row to the next.
constexpr double kCell = 8;

const ReportFont kCaption = ReportFont().withSize(5.5);
const ReportFont kValue = ReportFont().withSize(8);
const ReportFont kSection = ReportFont().withSize(7).withBold();
const ReportFont kRow = ReportFont().withSize(7);

// The CNPJ wins when both are filled; with neither the result is empty rather than an empty mask.
QString DocumentText(const QString& cnpj, const QString& cpf)
{
    if (!cnpj.isEmpty())
        return FormatMaskText(QString::fromLatin1(MaskCnpj), cnpj);
    if (!cpf.isEmpty())
        return FormatMaskText(QString::fromLatin1(MaskCpf), cpf);
    return {};
}

// Blank parts vanish together with their separator: "Rua A", "10", "" and "Centro" joined by ", "
// give "Rua A, 10, Centro".
QString Joined(const QStringList& parts, const QString& separator)
{
    QStringList kept;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty())
            kept << p.trimmed();
    return kept.join(separator);
}

// The time prints as written, without conversion to the local zone: T14:30:00-03:00 becomes
// 14:30:00. Text that is no ISO date is printed unchanged instead of being lost.
QString ProtocolDate(const QString& dhRecbto)
{
    const QDateTime t = QDateTime::fromString(dhRecbto, Qt::ISODate);
    return t.isValid() ? t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : dhRecbto;
}

// A box with its caption above the value.
void Cell(ReportBand& b, double x, double y, double w, const QString& caption, const QString& value,
          Qt::Alignment align = Qt::AlignLeft)
{
    // Of the 8 units the caption uses 0.4 to 3.0 and the value 3.2 to 7.6; a change to kCell has
    // to keep that room.
    b.addBox({x, y, w, kCell});
    b.addLabel({x + 0.8, y + 0.4, w - 1.6, 2.6}, caption).setFont(kCaption);
    b.addLabel({x + 0.8, y + 3.2, w - 1.6, 4.4}, value).setFont(kValue).setAlignment(align | Qt::AlignTop);
}

void Section(ReportBand& b, double y, const QString& caption)
{
    b.addLabel({0, y, kWidth, 3.5}, caption).setFont(kSection);
}

} // namespace

// Accepts only the statuses 100 and 150, then requires the protocol's key to equal the document's
// own, so a protocol taken from another manifest is refused.
MdfeDocument ReadAuthorisedMdfe(const QByteArray& mdfeProc)
{
    MdfeDocument d = MdfeDocument::fromXml(mdfeProc);
    const MdfeDocument::Protocol& p = d.protocol;
    if (p.cStat != QLatin1String("100") && p.cStat != QLatin1String("150"))
        throw FiscalError(FiscalErrorKind::DocumentInvalid,
                          QStringLiteral("O MDF-e não está autorizado pela SEFAZ; o DAMDFE não pode ser impresso."));
    const QString key = d.key().digits();
    if (p.chMDFe != key)
        throw FiscalError(FiscalErrorKind::DocumentInvalid,
                          QStringLiteral("O protocolo é de outro MDF-e (chave %1).").arg(p.chMDFe));
    return d;
}

// m_key is computed from m_document, and members are initialised in the order the class declares
// them, so m_document must stay declared before m_key.
DamdfeReport::DamdfeReport(const QByteArray& mdfeProc)
    : m_document(ReadAuthorisedMdfe(mdfeProc)), m_key(m_document.key().digits()),
      m_documents({QStringLiteral("CITY"), QStringLiteral("KEY"), QStringLiteral("SEAL")}),
      m_report(QStringLiteral("DAMDFE"))
{
    // One row for each NF-e, with the city repeated: cities with 3 and 2 notes give 5 rows, and a
    // city without notes gives none. The values follow the column order CITY, KEY, SEAL.
    for (const MdfeDocument::UnloadingCity& city : m_document.unloading)
        for (const MdfeDocument::CarriedNfe& nfe : city.nfes)
            m_documents.appendRow({city.xMunDescarga, GroupedAccessKey(nfe.chNFe), nfe.seal});
    // Comes last because it uses the key and the rows prepared above.
    declare();
}

void DamdfeReport::declare()
{
    const MdfeDocument& d = m_document;
    Report& r = m_report;
    r.setDocumentName(QStringLiteral("DAMDFE ") + m_key);
    r.page().margins = QMarginsF(5, 5, 5, 5);

    ReportBand& t = r.title();
    // Issuer beside the document's title.
    const MdfeDocument::Issuer& e = d.emitente;
    t.addBox({0, 0, kWidth, 26});
    t.addLabel({2, 1, 120, 5}, e.xNome).setFont(ReportFont().withSize(10).withBold());
    t.addLabel({2, 6.5, 120, 3.5}, QStringLiteral("CNPJ/CPF: ") + DocumentText(e.CNPJ, e.CPF)
                                       + QStringLiteral("   IE: ") + e.IE).setFont(kValue);
    t.addLabel({2, 10.5, 120, 3.5}, Joined({e.xLgr, e.nro, e.xCpl, e.xBairro}, QStringLiteral(", "))).setFont(kValue);
    // Each label is added only when its value exists, so Joined drops a missing CEP or phone whole
    // instead of leaving a bare label.
    t.addLabel({2, 14.5, 120, 3.5}, Joined({e.xMun + (e.UF.isEmpty() ? QString() : QStringLiteral(" - ") + e.UF),
                                            e.CEP.isEmpty() ? QString() : QStringLiteral("CEP ") + FormatMaskText(QString::fromLatin1(MaskCep), e.CEP),
                                            e.fone.isEmpty() ? QString() : QStringLiteral("Fone: ") + e.fone},
                                           QStringLiteral("   "))).setFont(kValue);
    t.addLabel({124, 1, 44, 6}, QStringLiteral("DAMDFE")).setFont(ReportFont().withSize(14).withBold());
    t.addLabel({124, 8, 44, 8}, QStringLiteral("Documento Auxiliar de Manifesto Eletrônico de Documentos Fiscais"))
        .setFont(ReportFont().withSize(6)).setWordWrap(true);
    t.addBarcode({171, 1, 27, 24}, BarcodeType::QrCode, QString()).setText(d.qrCode);

    // The issuer's box is 26 high and 1 is left free below it.
    double y = 27;
    t.addBox({0, y, kWidth, 24});
    t.addLabel({1, y + 0.5, 60, 2.6}, QStringLiteral("MODAL")).setFont(kCaption);
    t.addLabel({1, y + 3, 60, 4}, QStringLiteral("RODOVIÁRIO DE CARGA")).setFont(ReportFont().withSize(9).withBold());
    // Printed without its own text, since the grouped key stands underneath.
    t.addBarcode({70, y + 1, 128, 11}, BarcodeType::Code128C, QString()).setText(m_key).setShowText(false);
    t.addLabel({1, y + 13, kWidth - 2, 2.6}, QStringLiteral("CHAVE DE ACESSO")).setFont(kCaption);
    t.addLabel({1, y + 15.5, kWidth - 2, 4.5}, GroupedAccessKey(m_key)).setFont(ReportFont().withSize(10).withBold())
        .setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    t.addLabel({1, y + 20.5, kWidth - 2, 3}, QStringLiteral("Consulta em ") + d.qrCodeBase)
        .setFont(ReportFont().withSize(6)).setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    y += 25;

    // The seven widths, 16, 14, 24, 50, 18, 18 and 60, add up to 200, so widening one cell means
    // narrowing another and shifting the x of those after it.
    Cell(t, 0, y, 16, QStringLiteral("MODELO"), QStringLiteral("58"));
    Cell(t, 16, y, 14, QStringLiteral("SÉRIE"), QString::number(d.ide.series));
    Cell(t, 30, y, 24, QStringLiteral("NÚMERO"), QString::number(d.ide.number));
    Cell(t, 54, y, 50, QStringLiteral("DATA E HORA DE EMISSÃO"),
         d.ide.dhEmi.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    Cell(t, 104, y, 18, QStringLiteral("UF CARREG."), d.ide.UFIni);
    Cell(t, 122, y, 18, QStringLiteral("UF DESCARR."), d.ide.UFFim);
    Cell(t, 140, y, 60, QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO"),
         d.protocol.nProt + QStringLiteral(" - ") + ProtocolDate(d.protocol.dhRecbto));
    y += kCell + 1;

    // Totals.
    Cell(t, 0, y, 30, QStringLiteral("QTDE. NF-e"), QString::number(d.tot.qNFe), Qt::AlignRight);
    Cell(t, 30, y, 50, QStringLiteral("VALOR TOTAL DA CARGA"),
         DisplayFormat::FormatMoney(QStringLiteral(",0.00"), d.tot.vCarga), Qt::AlignRight);
    // Only the unit code "02" is captioned as tonnes and other codes as kilograms; the quantity
    // itself is not converted.
    Cell(t, 80, y, 50, d.tot.cUnid == QLatin1String("02") ? QStringLiteral("PESO TOTAL (TON)") : QStringLiteral("PESO TOTAL (KG)"),
         DisplayFormat::FormatMoney(QStringLiteral(",0.0000"), d.tot.qCarga), Qt::AlignRight);
    // Loading state, states crossed and unloading state in travel order: SP, MG and BA print as
    // "SP > MG > BA".
    Cell(t, 130, y, 70, QStringLiteral("PERCURSO"),
         Joined(QStringList{d.ide.UFIni} + d.ide.route + QStringList{d.ide.UFFim}, QStringLiteral(" > ")));
    y += kCell + 2;

    // Vehicle and drivers.
    Section(t, y, QStringLiteral("VEÍCULO"));
    t.addLabel({100, y, 100, 3.5}, QStringLiteral("CONDUTORES")).setFont(kSection);
    y += 3.5;
    const MdfeDocument::Road& road = d.road;
    Cell(t, 0, y, 30, QStringLiteral("PLACA"), road.placa);
    // The owner's RNTRC takes precedence when there is an owner who has one; otherwise the
    // vehicle's is printed.
    Cell(t, 30, y, 34, QStringLiteral("RNTRC"), road.hasOwner && !road.owner.RNTRC.isEmpty() ? road.owner.RNTRC : road.RNTRC);
    Cell(t, 64, y, 34, QStringLiteral("RENAVAM"), road.RENAVAM);
    // Drivers fill the right half from x 100 with their own dy, while vy runs down the left half,
    // so neither column pushes the other.
    double dy = y;
    for (const MdfeDocument::Driver& driver : road.drivers) {
        Cell(t, 100, dy, 30, QStringLiteral("CPF"), FormatMaskText(QString::fromLatin1(MaskCpf), driver.CPF));
        Cell(t, 130, dy, 70, QStringLiteral("NOME"), driver.xNome);
        dy += kCell;
    }
    double vy = y + kCell;
    if (road.hasOwner) {
        Cell(t, 0, vy, 64, QStringLiteral("PROPRIETÁRIO"), road.owner.xNome);
        Cell(t, 64, vy, 34, QStringLiteral("CNPJ/CPF"), DocumentText(road.owner.CNPJ, road.owner.CPF));
        vy += kCell;
    }
    // Follows directly below the vehicle when there is no owner, as vy has not moved.
    if (!road.CIOT.isEmpty()) {
        Cell(t, 0, vy, 98, QStringLiteral("CIOT"), road.CIOT);
        vy += kCell;
    }
    // The longer column decides. From y 74.5, three drivers reach 98.5 and a vehicle with owner
    // but no CIOT 90.5, so the next section starts at 100.5.
    y = std::max(vy, dy) + 2;

    Section(t, y, QStringLiteral("DOCUMENTOS VINCULADOS"));
    y += 3.5;
    t.addBox({0, y, kWidth, 4});
    // The captions stand at x 1, 62 and 164, the same as the fields of the detail band; move them
    // together.
    t.addLabel({1, y + 0.5, 60, 3}, QStringLiteral("MUNICÍPIO DE DESCARREGAMENTO")).setFont(kCaption);
    t.addLabel({62, y + 0.5, 100, 3}, QStringLiteral("CHAVE DA NF-e")).setFont(kCaption);
    t.addLabel({164, y + 0.5, 35, 3}, QStringLiteral("LACRE")).setFont(kCaption);
    // Known only now, because the rows for drivers, owner and CIOT vary.
    t.setHeight(y + 4);

    // The table is passed by address, and the fields below name its columns, so a column renamed
    // in the constructor must be renamed here too.
    r.setPipeline(&m_documents);
    ReportBand& row = r.detail();
    row.addField({1, 0.4, 60, 3}, QStringLiteral("CITY")).setFont(kRow);
    row.addField({62, 0.4, 100, 3}, QStringLiteral("KEY")).setFont(kRow);
    row.addField({164, 0.4, 35, 3}, QStringLiteral("SEAL")).setFont(kRow);
    // Drawn just inside the row's height of 4, as a thin rule between one note and the next.
    row.addLine({0, 3.8, kWidth, 3.8}).setPenWidth(0.05);
    row.setHeight(4);

    ReportBand& s = r.summary();
    Section(s, 1, QStringLiteral("OBSERVAÇÕES"));
    // The issuer's remarks and those for the tax authority run together in one memo; if one is
    // blank, no stray space remains.
    s.addMemo({0, 5, kWidth, 4}, QString()).setText(Joined({d.infCpl, d.infAdFisco}, QStringLiteral(" "))).setFont(kRow);
    s.setHeight(10);

    // The footer is declared only for a tpAmb of 2, so the notice stands in the page footer
    // instead of appearing once in the title.
    if (d.ide.tpAmb == 2) {
        ReportBand& f = r.pageFooter();
        f.setHeight(6);
        f.addLabel({0, 1, kWidth, 5}, QStringLiteral("MDF-e EMITIDO EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"))
            .setFont(ReportFont().withSize(10).withBold()).setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
}
