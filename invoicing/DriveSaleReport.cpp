/*
 * Lays out the DANFE, the printed companion of a Brazilian electronic invoice (NF-e), for the
 * invoice open in the module. The constructor ties the report's pipelines to the module's
 * datasets, reads the print parameters and then has declare() build the layout once. Much of the
 * text is given as rules, small functions that read the current record when a page is printed,
 * while the parameters and the company's tax regime are copied into them at construction. The
 * title band carries the blocks from the receipt stub to the item headings, the detail band one
 * row per item, and the summary the linked sales, the ISSQN figures and the additional data.
 * Running offsets (y, ty, sy) place the blocks, so moving one shifts those after it.
 */
#include "invoicing/DriveSaleReport.h"

#include "invoicing/DriveSaleTexts.h"
#include "invoicing/TDmDriveSale.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/report/ReportContext.h"

namespace {

// Right edge of the layout. The rows of cells from the emitter down add up to it (115 + 85, or 67
// + 67 + 66), so widening one cell means narrowing a neighbour.
constexpr double kWidth = 200;
// Height of one captioned cell, and also the step by which y, ty and sy advance after a row of
// them.
constexpr double kCell = 7;

// Shared by caption and value labels throughout; Cell's inner offsets are sized for these fonts,
// so a larger size needs those offsets checked too.
const ReportFont kCaption = ReportFont().withSize(5);
const ReportFont kValue = ReportFont().withSize(7);
const ReportFont kSection = ReportFont().withSize(6).withBold();
// Names under which declare() registers the pipelines. The rules look their data up by these same
// names, so registration and reading must use the same constant.
const QString kMaster = QStringLiteral("master");
const QString kCompany = QStringLiteral("company");

// Reads a column as trimmed text, with null becoming an empty string. Trimming keeps padding out
// of texts that are joined together, such as the addresses.
QString Text(const ReportContext& c, const QString& pipeline, const char* field)
{
    const QVariant v = c.value(pipeline, QString::fromLatin1(field));
    return v.isNull() ? QString() : v.toString().trimmed();
}

// Brings a column's value to Money whatever type the dataset delivers, so that amounts can be
// subtracted and formatted the same way.
Money MoneyOf(const QVariant& v)
{
    // A value that is already Money is taken as it is, with no conversion.
    if (v.userType() == qMetaTypeId<Money>())
        return v.value<Money>();
    // Null or missing counts as zero, so an unset amount can enter a subtraction such as products
    // minus services.
    if (v.isNull() || !v.isValid())
        return Money();
    // Other types go through the datasets' own conversion, so they follow the same rules as a
    // field assignment.
    return FieldValue::Convert(v, FieldType::Money, 0, QString()).value<Money>();
}

// Two-decimal text of an invoice amount. It goes through MoneyOf, so a null column prints as a
// zero amount and not as an empty cell.
QString Amount(const ReportContext& c, const char* field)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), MoneyOf(c.value(kMaster, QString::fromLatin1(field))));
}

// Tells whether the invoice has a delivery address, judged by its id alone. The address cells all
// ask this one question, so the printed address never mixes delivery and customer columns.
bool Delivered(const ReportContext& c)
{
    return !c.value(kMaster, QStringLiteral("PPD_ID")).isNull();
}

// A box with its caption above a text computed when printed.
ReportElement& Cell(ReportBand& b, double x, double y, double w, const QString& caption, ReportElement::TextRule rule,
                    Qt::Alignment align = Qt::AlignLeft)
{
    // The box is drawn to the full cell size; the two labels inside are inset by 0.6 on each side,
    // hence their width of w - 1.2.
    b.addBox({x, y, w, kCell});
    // Caption from 0.3 to 2.7 and value from 2.9 to 6.7: both fit in the 7 of kCell without
    // touching.
    b.addLabel({x + 0.6, y + 0.3, w - 1.2, 2.4}, caption).setFont(kCaption);
    // The value label is what is returned, so a setName chained to Cell names the value and not
    // the caption or the box.
    return b.addLabel({x + 0.6, y + 2.9, w - 1.2, 3.8}, QString()).setFont(kValue).setAlignment(align | Qt::AlignTop)
        .setTextRule(std::move(rule));
}

// Makes a rule that prints an invoice column as text. The rule keeps the bare pointer and runs
// long after this call, so the field must be a string literal.
ReportElement::TextRule MasterText(const char* field)
{
    return [field](const ReportContext& c) { return Text(c, kMaster, field); };
}

// The same for an amount, printed with two decimals; here too the field must be a literal that
// outlives the call.
ReportElement::TextRule MasterAmount(const char* field)
{
    return [field](const ReportContext& c) { return Amount(c, field); };
}

// Writes a block's bold heading across the full width. It doesn't move the caller's offset: the
// caller adds 3 itself before the first row of cells.
void Section(ReportBand& b, double y, const QString& caption)
{
    b.addLabel({0, y + 0.3, kWidth, 2.6}, caption).setFont(kSection);
}

} // namespace

// Needs the invoice's record to be current in the module, since its company is read here. The
// module and the datasets must outlive the report, which goes on reading them while printing.
DriveSaleReport::DriveSaleReport(TDmDriveSale& dm, ClientDataSet& company)
    : ppVenda(QStringLiteral("ppVenda")), m_dm(dm), ppMasterVenda(*dm.cdsDriveSale), ppItemVenda(*dm.cdsItemDriveSale1),
      ppItemOrderEcf(*dm.cdsDrivexOrderxPoint), ppVencimento(*dm.cdsDriveSalexPayment), m_company(company)
{
    // This parameter is asked for the invoice's own company; the three after it are asked without
    // a company.
    const int companyId = dm.cdsDriveSale->FieldByName(QStringLiteral("COP_ID"))->asInteger();
    m_showReference = dm.Parameter(QStringLiteral("SHOWREFENCE"), companyId);
    m_validatedBarcode = dm.Parameter(QStringLiteral("VALIDATEDBARCODE"));
    m_formatDecimal = dm.Parameter(QStringLiteral("FORMATDECIMALNFE"));
    m_visibleHours = dm.Parameter(QStringLiteral("VISIBLEHOURS"));
    // Must come last: declare() copies the parameters just read into the rules and headings, so a
    // later change to these members wouldn't reach the report.
    declare();
}

// Builds the three main bands and the footer in one pass. It only adds elements, so a second call
// on the same report would lay everything out twice.
void DriveSaleReport::declare()
{
    Report& r = ppVenda;
    r.setDocumentName(QStringLiteral("DANFE"));
    r.page().margins = QMarginsF(5, 5, 5, 5);
    // The items drive the report: the detail band repeats for their rows, and rules that name no
    // pipeline read from them. The invoice and the company are added beside them and read by name.
    r.setPipeline(&ppItemVenda);
    r.addPipeline(kMaster, &ppMasterVenda);
    r.addPipeline(kCompany, &m_company);

    ReportBand& t = r.title();
    // Receipt stub.
    t.addBox({0, 0, 160, 14});
    t.addLabel({1, 0.5, 158, 6}, QString()).setFont(ReportFont().withSize(6)).setWordWrap(true)
        .setTextRule([](const ReportContext& c) {
            return QStringLiteral("RECEBEMOS DE ") + Text(c, kMaster, "COP_NAME")
                 + QStringLiteral("OS PRODUTOS/SERVIÇOS CONSTANTES DA NOTA FISCAL INDICA AO LADO");
        });
    // Date and signature are left blank for the recipient to fill in by hand. The two cells, 40
    // and 120 wide, span the stub's box of 160, and the NF-e box takes the other 40.
    Cell(t, 0, 7, 40, QStringLiteral("DATA DO RECEBIMENTO"), [](const ReportContext&) { return QString(); });
    Cell(t, 40, 7, 120, QStringLiteral("IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR"), [](const ReportContext&) { return QString(); });
    t.addBox({160, 0, 40, 14});
    t.addLabel({161, 1, 38, 4}, QStringLiteral("NF-e")).setFont(ReportFont().withSize(9).withBold()).setAlignment(Qt::AlignHCenter);
    t.addLabel({161, 5.5, 38, 4}, QString()).setName(QStringLiteral("ppDBText85")).setFont(ReportFont().withSize(7.5).withBold())
        .setAlignment(Qt::AlignHCenter)
        .setTextRule([](const ReportContext& c) {
            // A null number becomes 0 through toLongLong before it is formatted.
            return QStringLiteral("N. ") + InvoiceNumberText(c.value(kMaster, QStringLiteral("DVS_NUMBER")).toLongLong());
        });
    t.addLabel({161, 9.5, 38, 4}, QString()).setFont(ReportFont().withSize(7.5).withBold()).setAlignment(Qt::AlignHCenter)
        .setTextRule([](const ReportContext& c) { return QStringLiteral("SÉRIE ") + Text(c, kMaster, "DVS_SERIE"); });

    // Emitter.
    double y = 16;
    t.addBox({0, y, 80, 30});
    // The logo and the home page come from the company pipeline; the rest of the emitter's data
    // comes from the columns the invoice's record carries.
    t.addImage({1.5, y + 2, 24, 24}, kCompany, QStringLiteral("COP_PICTURE")).setImageFit(ImageFit::Proportional);
    t.addLabel({27, y + 1.5, 52, 7}, QString()).setFont(ReportFont().withSize(8).withBold()).setWordWrap(true)
        .setTextRule(MasterText("COP_NAME"));
    // The address is composed by a text function from separate columns, so how empty parts are
    // handled is decided there and not in the layout.
    t.addLabel({27, y + 9, 52, 4}, QString()).setName(QStringLiteral("ppDBText89")).setFont(ReportFont().withSize(6.5))
        .setWordWrap(true).setTextRule([](const ReportContext& c) {
            return CompanyAddressText(Text(c, kMaster, "COP_ADDRESS"), Text(c, kMaster, "COP_NUMBER"),
                                      Text(c, kMaster, "COP_NEIGHBOR"));
        });
    t.addLabel({27, y + 16, 52, 3.5}, QString()).setName(QStringLiteral("ppDBText90")).setFont(ReportFont().withSize(6.5))
        .setTextRule([](const ReportContext& c) {
            return CompanyCityText(Text(c, kMaster, "COP_CEP"), Text(c, kMaster, "CITCOMPANY"), Text(c, kMaster, "CITUF"));
        });
    // The company keeps no mobile column: the telephone is the one printed.
    t.addLabel({27, y + 20, 52, 3.5}, QString()).setName(QStringLiteral("ppDBText92")).setFont(ReportFont().withSize(6.5))
        .setTextRule([](const ReportContext& c) {
            return PhoneText(QString(), Text(c, kMaster, "COP_TELEPHONE1"), QStringLiteral("Fone:"));
        });
    t.addLabel({27, y + 24, 52, 3.5}, QString()).setFont(ReportFont().withSize(6.5))
        .setTextRule([](const ReportContext& c) { return Text(c, kCompany, "COP_HOMEPAGE"); });
    t.addBox({80, y, 35, 30});
    t.addLabel({81, y + 1, 33, 5}, QStringLiteral("DANFE")).setFont(ReportFont().withSize(11).withBold()).setAlignment(Qt::AlignHCenter);
    t.addLabel({81, y + 6, 33, 3}, QStringLiteral("Documento Auxiliar da")).setFont(kCaption).setAlignment(Qt::AlignHCenter);
    t.addLabel({81, y + 8.5, 33, 3}, QStringLiteral("N. Fiscal Eletrônica")).setFont(kCaption).setAlignment(Qt::AlignHCenter);
    t.addLabel({83, y + 12, 20, 2.5}, QStringLiteral("0 - Entrada")).setFont(kCaption);
    t.addLabel({83, y + 14.5, 20, 2.5}, QStringLiteral("1 - Saída")).setFont(kCaption);
    t.addBox({104, y + 12, 6, 5});
    // A fixed text and not a column: the report marks the invoice as outgoing (1 - Saída) whatever
    // the record holds.
    t.addLabel({104, y + 12.4, 6, 4.2}, QStringLiteral("1")).setFont(ReportFont().withSize(9).withBold()).setAlignment(Qt::AlignHCenter);
    t.addLabel({81, y + 19, 33, 3.5}, QString()).setName(QStringLiteral("ppDBText88")).setFont(ReportFont().withSize(7.5).withBold())
        .setAlignment(Qt::AlignHCenter).setTextRule([](const ReportContext& c) {
            return QStringLiteral("N. ") + InvoiceNumberText(c.value(kMaster, QStringLiteral("DVS_NUMBER")).toLongLong());
        });
    t.addLabel({81, y + 22.5, 33, 3.5}, QString()).setFont(ReportFont().withSize(7.5).withBold()).setAlignment(Qt::AlignHCenter)
        .setTextRule([](const ReportContext& c) { return QStringLiteral("SÉRIE ") + Text(c, kMaster, "DVS_SERIE"); });
    t.addSystemValue({81, y + 26, 33, 3.5}, SystemValue::PageSetDesc).setFont(ReportFont().withSize(6.5)).setAlignment(Qt::AlignHCenter);
    t.addBox({115, y, 85, 30});
    // Code 128 set C packs two digits into each symbol, which suits the 44 digits of an NF-e
    // access key. Its own text is switched off because the key is printed below through
    // KeyAccessText.
    t.addBarcode({118, y + 1.5, 79, 10}, BarcodeType::Code128C, kMaster, QStringLiteral("DVS_KEYACCESS")).setShowText(false);
    t.addLabel({116, y + 12.5, 83, 2.4}, QStringLiteral("CHAVE DE ACESSO")).setFont(kCaption);
    t.addLabel({116, y + 15, 83, 4}, QString()).setName(QStringLiteral("ppDBText141")).setFont(ReportFont().withSize(7).withBold())
        .setAlignment(Qt::AlignHCenter).setTextRule([](const ReportContext& c) { return KeyAccessText(Text(c, kMaster, "DVS_KEYACCESS")); });
    t.addLabel({116, y + 19.5, 83, 2.4}, QStringLiteral("CONTROLE DO FISCO")).setFont(kCaption);
    t.addLabel({116, y + 22, 83, 7},
               QStringLiteral("Consulta de autenticidade no portal nacional da NF-e www.nfe.fazenda.gov.br/portal "
                              "ou no site da Sefaz Autorizadora"))
        .setFont(ReportFont().withSize(6)).setWordWrap(true).setAlignment(Qt::AlignHCenter);
    // Steps past the three boxes of the emitter row, all 30 high, from 16 to 46.
    y += 30;
    Cell(t, 0, y, 115, QStringLiteral("NATUREZA DA OPERAÇÃO"), MasterText("TPT_DESCNF"));
    Cell(t, 115, y, 85, QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO"), [](const ReportContext& c) {
        const QVariant date = c.value(kMaster, QStringLiteral("DVS_DATE"));
        return Text(c, kMaster, "DVS_NUMBERPROT") + QStringLiteral(" - ") + DisplayFormat::FormatValue(QStringLiteral("dd/mm/yyyy"), date);
    });
    y += kCell;
    Cell(t, 0, y, 67, QStringLiteral("INSCRIÇÃO ESTADUAL"), [](const ReportContext& c) {
        // The registration's format depends on the company's type and state, so both are passed
        // with it; a null type arrives as 0.
        return StateRegistrationText(c.value(kMaster, QStringLiteral("COP_TYPE")).toInt(), Text(c, kMaster, "COP_INSESTADUAL"),
                                     Text(c, kMaster, "CITUF"));
    }).setName(QStringLiteral("ppDBText97"));
    Cell(t, 67, y, 67, QStringLiteral("INSC. ESTADUAL DA SUB. TRIBUTÁRIA"), [](const ReportContext&) { return QString(); });
    Cell(t, 134, y, 66, QStringLiteral("CNPJ"), [](const ReportContext& c) {
        return DocumentByTypeText(c.value(kMaster, QStringLiteral("COP_TYPE")).toInt(), Text(c, kMaster, "COP_DOC"));
    }).setName(QStringLiteral("ppDBText99"));
    y += kCell;

    // Recipient, with the delivery address when the invoice has one.
    Section(t, y, QStringLiteral("DESTINÁRIO / REMETENTE"));
    y += 3;
    // Makes a rule that chooses between a delivery column and a customer column when printed, not
    // when declared. Address and CEP make the same choice inline because their columns also pass
    // through a formatting function.
    const auto either = [](const char* delivery, const char* customer) {
        return [delivery, customer](const ReportContext& c) { return Text(c, kMaster, Delivered(c) ? delivery : customer); };
    };
    // Name, document, telephone and state registration stay the customer's even when the goods go
    // to another address; only the address columns switch.
    Cell(t, 0, y, 120, QStringLiteral("NOME / RAZÃO SOCIAL"), MasterText("PEO_NAME"));
    Cell(t, 120, y, 50, QStringLiteral("CNPJ / CPF"), [](const ReportContext& c) {
        return DocumentByTypeText(c.value(kMaster, QStringLiteral("PEO_TYPE")).toInt(), Text(c, kMaster, "PEO_DOC"));
    }).setName(QStringLiteral("ppDBText101"));
    Cell(t, 170, y, 30, QStringLiteral("DATA DA EMISSÃO"), [](const ReportContext& c) {
        return DisplayFormat::FormatValue(QStringLiteral("dd/mm/yyyy"), c.value(kMaster, QStringLiteral("DVS_DATE")));
    });
    y += kCell;
    Cell(t, 0, y, 100, QStringLiteral("ENDEREÇO"), [](const ReportContext& c) {
        // The whole address is taken from one side. A delivery address with an empty PPD_COMP
        // prints without a complement and doesn't borrow the customer's.
        return Delivered(c) ? RecipientAddressText(Text(c, kMaster, "PPD_ADDRESS"), Text(c, kMaster, "PPD_NUMBER"), Text(c, kMaster, "PPD_COMP"))
                            : RecipientAddressText(Text(c, kMaster, "PEO_ADDRESS"), Text(c, kMaster, "PEO_NUMBER"),
                                                   Text(c, kMaster, "PEO_COMPLETION"));
    }).setName(QStringLiteral("ppDBText103"));
    Cell(t, 100, y, 45, QStringLiteral("BAIRRO"), either("PPD_NEIGHBOR", "PEO_NEIGHBOR")).setName(QStringLiteral("ppDBText104"));
    Cell(t, 145, y, 25, QStringLiteral("CEP"), [](const ReportContext& c) {
        return cdsDriveSalePEO_CEPGetText(Text(c, kMaster, Delivered(c) ? "PPD_CEP" : "PEO_CEP"));
    }).setName(QStringLiteral("ppDBText105"));
    Cell(t, 170, y, 30, QStringLiteral("DATA DA SAÍDA"), [](const ReportContext& c) {
        return DisplayFormat::FormatValue(QStringLiteral("dd/mm/yyyy"), c.value(kMaster, QStringLiteral("DVS_DATEDELIVERY")));
    });
    y += kCell;
    Cell(t, 0, y, 80, QStringLiteral("MUNICÍPIO"), either("CITDELIVERY", "CITPEOPLE")).setName(QStringLiteral("ppDBText107"));
    Cell(t, 80, y, 35, QStringLiteral("FONE / FAX"), [](const ReportContext& c) {
        return PhoneText(Text(c, kMaster, "PEO_MOBILE"), Text(c, kMaster, "PEO_TELEPHONE1"));
    }).setName(QStringLiteral("ppDBText108"));
    Cell(t, 115, y, 10, QStringLiteral("UF"), either("CITUFDELIVERY", "UFPEOPLE")).setName(QStringLiteral("ppDBText109"));
    Cell(t, 125, y, 45, QStringLiteral("INSCRIÇÃO ESTADUAL"), MasterText("PEO_INSESTADUAL"));
    // Copied to a local so that the rule holds its own string and doesn't depend on this object.
    const QString visibleHours = m_visibleHours;
    Cell(t, 170, y, 30, QStringLiteral("HORA"), [visibleHours](const ReportContext& c) {
        return HoursText(visibleHours, Text(c, kMaster, "DVS_HOURS"));
    }).setName(QStringLiteral("ppDBText111"));
    y += kCell;

    // Instalments.
    Report& due = t.addSubReport({0, y, kWidth, 0}, QStringLiteral("ppVencimento"));
    due.setPipeline(&ppVencimento, QStringLiteral("instalments"));
    due.title().setHeight(3).addLabel({0, 0.3, kWidth, 2.6}, QStringLiteral("Vencimento(s)")).setFont(kSection);
    // Each instalment is one 3.5 high row of number, value and due date, without boxes.
    ReportBand& dueRow = due.detail().setHeight(3.5);
    dueRow.addField({1, 0.3, 20, 3}, QStringLiteral("DSP_PARCEL")).setFont(kValue);
    dueRow.addField({22, 0.3, 30, 3}, QStringLiteral("DSP_VALUEBUY")).setDisplayFormat(QStringLiteral(",0.00")).setFont(kValue)
        .setAlignment(Qt::AlignRight);
    dueRow.addField({56, 0.3, 30, 3}, QStringLiteral("DSP_DATEVENCTO")).setDisplayFormat(QStringLiteral("dd/mm/yyyy")).setFont(kValue);
    // Only a small gap is added, so the tax block is declared from 84.5 on.
    y += 0.5;
    const double below = y;

    // Tax calculation and transport, below the instalments.
    double ty = below;
    Section(t, ty, QStringLiteral("CÁLCULO DO IMPOSTO"));
    ty += 3;
    const QString formatDecimal = m_formatDecimal;
    // Five equal columns of 40. In the second row the third column is split into two halves of 20,
    // for the discount and the other expenses.
    const double cw = kWidth / 5;
    Cell(t, 0, ty, cw, QStringLiteral("BASE DE CÁLCULO DO ICMS"), MasterAmount("DVS_VALUEBASECALC"), Qt::AlignRight);
    Cell(t, cw, ty, cw, QStringLiteral("VALOR DO ICMS"), MasterAmount("DVS_VALUEICMS"), Qt::AlignRight);
    Cell(t, 2 * cw, ty, cw, QStringLiteral("BASE DE CÁLCULO DO ICMS ST"), MasterAmount("DVS_VALUEBCICMSST"), Qt::AlignRight);
    Cell(t, 3 * cw, ty, cw, QStringLiteral("VALOR DO ICMS ST"), MasterAmount("DVS_VALUEICMSST"), Qt::AlignRight);
    Cell(t, 4 * cw, ty, cw, QStringLiteral("VALOR TOTAL DOS PRODUTOS"), [formatDecimal](const ReportContext& c) {
        const Money units = MoneyOf(c.value(kMaster, QStringLiteral("DVS_VALUETOTUNIT")));
        const Money services = MoneyOf(c.value(kMaster, QStringLiteral("DVS_TOTALSERVICE")));
        // The stored unit total includes services, which the summary prints on their own, so they
        // are taken out: 500.00 with 120.00 of services prints 380.00. The result is printed
        // without its sign.
        const Money goods = units - services;
        return DecimalNfeText(formatDecimal, goods < Money() ? Money() - goods : goods);
    }, Qt::AlignRight).setName(QStringLiteral("ppDBText118"));
    ty += kCell;
    Cell(t, 0, ty, cw, QStringLiteral("VALOR DO FRETE"), MasterAmount("DVS_VALUEFRETE"), Qt::AlignRight);
    Cell(t, cw, ty, cw, QStringLiteral("VALOR DO SEGURO"), MasterAmount("DVS_VALUESEG"), Qt::AlignRight);
    Cell(t, 2 * cw, ty, cw * 0.5, QStringLiteral("DESCONTO"), MasterAmount("DVS_VALUEDISCOUNT"), Qt::AlignRight);
    Cell(t, 2.5 * cw, ty, cw * 0.5, QStringLiteral("OUTRAS DESPESAS"), MasterAmount("DVS_VALUEDESP"), Qt::AlignRight);
    Cell(t, 3 * cw, ty, cw, QStringLiteral("VALOR DO IPI"), MasterAmount("DVS_VALUEIPI"), Qt::AlignRight);
    Cell(t, 4 * cw, ty, cw, QStringLiteral("VALOR TOTAL DA NOTA"), [formatDecimal](const ReportContext& c) {
        // The product total and the invoice total follow the decimal format parameter through
        // DecimalNfeText; the amounts around them have two fixed decimals.
        return DecimalNfeText(formatDecimal, MoneyOf(c.value(kMaster, QStringLiteral("DVS_VALUETOTGERAL"))));
    }, Qt::AlignRight).setName(QStringLiteral("ppDBText123"));
    ty += kCell;
    Section(t, ty, QStringLiteral("TRANSPORTADOR/VOLUMES TRANSPORTADOS"));
    ty += 3;
    Cell(t, 0, ty, 62, QStringLiteral("NOME / RAZÃO SOCIAL"), MasterText("TPR_NAME"));
    Cell(t, 62, ty, 30, QStringLiteral("FRETE POR CONTA"), [](const ReportContext& c) {
        return PrepaidText(Text(c, kMaster, "DVS_PREPAID"));
    }).setName(QStringLiteral("ppDBText130"));
    // The legend shares the freight cell's caption line, from 72 to the cell's right edge at 92.
    // Its position is written out, so it has to be moved by hand if that cell moves.
    t.addLabel({72, ty + 0.3, 20, 2.4}, QStringLiteral("0-EMITENTE 1-DESTINATÁRIO")).setFont(ReportFont().withSize(4));
    Cell(t, 92, ty, 22, QStringLiteral("CÓDIGO ANTT"), [](const ReportContext&) { return QString(); });
    Cell(t, 114, ty, 22, QStringLiteral("PLACA DO VEÍCULO"), MasterText("VHC_PLAQUE"));
    Cell(t, 136, ty, 9, QStringLiteral("UF"), MasterText("CITUFVEHICLE"));
    Cell(t, 145, ty, 55, QStringLiteral("CNPJ / CPF"), [](const ReportContext& c) {
        // The carrier's document is formatted from its text alone; unlike the company's and the
        // customer's, no person type is passed.
        return cdsDriveSalePEO_DOCGetText(Text(c, kMaster, "TPR_DOC"));
    });
    ty += kCell;
    Cell(t, 0, ty, 92, QStringLiteral("ENDEREÇO"), [](const ReportContext& c) {
        // No complement is passed for the carrier, so that argument is empty.
        return RecipientAddressText(Text(c, kMaster, "TPR_ADDRESS"), Text(c, kMaster, "TPR_NUMBER"), QString());
    });
    Cell(t, 92, ty, 44, QStringLiteral("MUNICÍPIO"), MasterText("CITTRANSPORT"));
    Cell(t, 136, ty, 9, QStringLiteral("UF"), MasterText("CITUFTRANSPORT"));
    Cell(t, 145, ty, 55, QStringLiteral("INSCRIÇÃO ESTADUAL"), MasterText("TPR_INSC"));
    ty += kCell;
    Cell(t, 0, ty, 25, QStringLiteral("QUANTIDADE"), MasterText("DVS_QUANTIDY"), Qt::AlignRight);
    Cell(t, 25, ty, 35, QStringLiteral("ESPÉCIE"), MasterText("DVS_ESPEC"));
    Cell(t, 60, ty, 35, QStringLiteral("MARCA"), MasterText("DVS_MARK"));
    Cell(t, 95, ty, 35, QStringLiteral("NUMERAÇÃO"), MasterText("DVS_NUMTR"));
    Cell(t, 130, ty, 35, QStringLiteral("PESO BRUTO"), [](const ReportContext& c) {
        // Weights have three decimals, and the raw value goes to the formatter without passing
        // through MoneyOf, so a null isn't turned into zero first.
        return DisplayFormat::FormatValue(QStringLiteral(",0.000"), c.value(kMaster, QStringLiteral("DVS_TOTPSOBRUTO")));
    }, Qt::AlignRight);
    Cell(t, 165, ty, 35, QStringLiteral("PESO LÍQUIDO"), [](const ReportContext& c) {
        return DisplayFormat::FormatValue(QStringLiteral(",0.000"), c.value(kMaster, QStringLiteral("DVS_TOTPSOLIQUIDO")));
    }, Qt::AlignRight);
    ty += kCell;

    // Item columns.
    Section(t, ty, QStringLiteral("DADOS DO PRODUTO/SERVIÇO"));
    ty += 3;
    // The regime is read once, at declaration, so the company's dataset must be loaded before the
    // report is created. With no company row it stays empty and no field is asked for.
    const QString regEst = m_company.dataSet().IsEmpty() ? QString()
                                                         : m_company.dataSet().FieldByName(QStringLiteral("COP_REGEST"))->asString();
    const QString validated = m_validatedBarcode;
    // One item column: its heading, the width and alignment of its cell, the element's name and
    // the rule for its text.
    struct Column {
        const char* caption;
        double width;
        Qt::Alignment align;
        // Empty when the cell needs no name; the loop below then skips setName.
        const char* name;
        ReportElement::TextRule rule;
    };
    // The description rule keeps this connection by reference and hands it on for each printed
    // item, so the connection must still exist while printing.
    DbConnection& connection = m_dm.Connection();
    const QString showReference = m_showReference;
    // Text of a column of the item being printed. No pipeline is named, so the value comes from
    // the report's main one, the items.
    const auto itemText = [](const char* field) {
        return [field](const ReportContext& c) {
            const QVariant v = c.value(QString::fromLatin1(field));
            return v.isNull() ? QString() : v.toString().trimmed();
        };
    };
    // Amount of the item being printed, in the column's own format: three decimals for the
    // quantity, two for the others. Null prints as zero.
    const auto itemAmount = [](const char* field, const char* format) {
        return [field, format](const ReportContext& c) {
            return DisplayFormat::FormatMoney(QString::fromLatin1(format), MoneyOf(c.value(QString::fromLatin1(field))));
        };
    };
    // Order here is order on paper. The widths add up to 200, so a new or wider column has to take
    // its room from the others.
    const std::vector<Column> columns{
        {"CÓDIGO", 18, Qt::AlignLeft, "ppDBText142",
         [validated](const ReportContext& c) {
             return ProductCodeText(validated, c.value(QStringLiteral("PRD_BARCODE")).toString().trimmed(),
                                    c.value(QStringLiteral("PRD_CODFISCAL")).toString().trimmed());
         }},
        {"DESCRIÇÃO", 50, Qt::AlignLeft, "ppDBText143",
         [&connection, showReference](const ReportContext& c) {
             return SupplierReferenceText(connection, showReference, c.value(QStringLiteral("PRD_ID")).toInt(),
                                          c.value(QStringLiteral("PRD_DESCRIPTION")).toString().trimmed());
         }},
        {"NCM", 13, Qt::AlignHCenter, "", itemText("IDS_NCM")},
        {"CST", 9, Qt::AlignHCenter, "ppDBText145",
         [regEst](const ReportContext& c) {
             // Receives both codes, CST and CSOSN, with the regime that decides between them; the
             // heading is made from the same regime, so the two agree.
             return SituationText(regEst, c.value(QStringLiteral("IDS_CST")).toString(), c.value(QStringLiteral("IDS_CSOSN")).toString());
         }},
        {"CFOP", 9, Qt::AlignHCenter, "", itemText("CFO_CODE")},
        {"UN", 8, Qt::AlignHCenter, "", itemText("PRD_EMBSALE")},
        {"QUANT.", 14, Qt::AlignRight, "", itemAmount("IDS_QUANTIDY", ",0.000")},
        {"VALOR UNIT.", 15, Qt::AlignRight, "", itemAmount("IDS_VALUEUNIT", ",0.00")},
        {"DESCONTO", 12, Qt::AlignRight, "", itemAmount("IDS_VALUEDISCOUNT", ",0.00")},
        {"BC ICMS", 13, Qt::AlignRight, "", itemAmount("IDS_BCICMS", ",0.00")},
        {"VALOR ICMS", 12, Qt::AlignRight, "", itemAmount("IDS_VALUEICMS", ",0.00")},
        {"ALÍQ. IPI", 8, Qt::AlignRight, "", itemAmount("IDS_IPI", ",0.00")},
        {"ALÍQ. ICMS", 8, Qt::AlignRight, "", itemAmount("IDS_ALIQICMS", ",0.00")},
        {"VALOR TOTAL", 11, Qt::AlignRight, "ppDBText155",
         [formatDecimal](const ReportContext& c) {
             return DecimalNfeText(formatDecimal, MoneyOf(c.value(QStringLiteral("VALUEUNIT"))));
         }},
    };
    ReportBand& row = r.detail();
    double x = 0;
    // Places the heading in the title and the cell in the detail from the same x and width, so
    // they stay aligned: CÓDIGO takes 0 to 18, DESCRIÇÃO starts at 18 and NCM at 68.
    for (const Column& col : columns) {
        // The table's captions hold accented letters in UTF-8, which a Latin-1 conversion would
        // garble.
        const QString caption = QString::fromUtf8(col.caption);
        // The heading is kept by reference and changed after the box is added, so elements must
        // stay in place while the band grows.
        ReportElement& head = t.addLabel({x + 0.3, ty + 0.3, col.width - 0.6, 4.4}, caption).setFont(ReportFont().withSize(4.5))
                                  .setWordWrap(true).setAlignment(Qt::AlignHCenter);
        t.addBox({x, ty, col.width, 5});
        // These two headings depend on the regime and on the barcode parameter. They are found by
        // their caption in the table, so renaming it there without changing it here would leave
        // the heading fixed.
        if (caption == QLatin1String("CST"))
            head.setName(QStringLiteral("ppLabel172")).setText(SituationCaption(regEst));
        else if (caption == QStringLiteral("CÓDIGO"))
            head.setName(QStringLiteral("ppLabel182")).setText(ProductCodeCaption(validated));
        // The description, the column of running text, is a memo and the others are labels. It too
        // is picked by its caption.
        ReportElement& cell = (caption == QStringLiteral("DESCRIÇÃO"))
                                  ? row.addMemo({x + 0.4, 0.4, col.width - 0.8, 2.6}, QString())
                                  : row.addLabel({x + 0.4, 0.4, col.width - 0.8, 2.6}, QString());
        cell.setFont(ReportFont().withSize(5.5)).setAlignment(col.align).setTextRule(col.rule);
        // Tests the first character: an empty name points at the terminating zero.
        if (*col.name)
            cell.setName(QString::fromLatin1(col.name));
        x += col.width;
    }
    // A thin rule at the top of each row, separating it from the item above.
    row.addLine({0, 0, kWidth, 0}).setPenWidth(0.05);
    row.setHeight(3.2);
    // Known only now that the blocks are placed: the headings start at 128.5 and are 5 high, so
    // the band ends at 133.5.
    t.setHeight(ty + 5);

    // Linked orders and counter sales, then ISSQN and the additional data.
    ReportBand& s = r.summary();
    // Also declared with height 0, since the number of linked sales varies from invoice to
    // invoice.
    Report& links = s.addSubReport({0, 1, kWidth, 0}, QStringLiteral("ppSubReport2"));
    links.setPipeline(&ppItemOrderEcf, QStringLiteral("links"));
    ReportBand& linkHead = links.title().setHeight(4);
    const QStringList linkCaptions{QStringLiteral("Pedido"), QStringLiteral("Data Pedido"), QStringLiteral("Valor Pedido"),
                                   QStringLiteral("Cupom"), QStringLiteral("Data Cupom"), QStringLiteral("Valor Cupom")};
    // Headings stand 30 apart, the same step as the fields of the row below, so a change to one
    // has to be made in both. The first three columns are for the order, the last three for the
    // counter sale.
    for (int i = 0; i < linkCaptions.size(); ++i)
        linkHead.addLabel({i * 30.0, 0.5, 29, 3}, linkCaptions[i]).setFont(kSection);
    ReportBand& link = links.detail().setHeight(3.5);
    link.addField({0, 0.3, 29, 3}, QStringLiteral("ODS_ID")).setFont(kValue);
    link.addField({30, 0.3, 29, 3}, QStringLiteral("ODS_DATE")).setDisplayFormat(QStringLiteral("dd/mm/yyyy")).setFont(kValue);
    link.addField({60, 0.3, 29, 3}, QStringLiteral("ODS_VALUETOTGERAL")).setDisplayFormat(QStringLiteral(",0.00")).setFont(kValue);
    link.addField({90, 0.3, 29, 3}, QStringLiteral("POS_CCF")).setFont(kValue);
    link.addField({120, 0.3, 29, 3}, QStringLiteral("DATAECF")).setDisplayFormat(QStringLiteral("dd/mm/yyyy")).setFont(kValue);
    link.addField({150, 0.3, 29, 3}, QStringLiteral("POS_VALUETOTGERAL")).setDisplayFormat(QStringLiteral(",0.00")).setFont(kValue);

    // A fresh offset, because positions in the summary count from its own top and not from the
    // title's.
    double sy = 1.5;
    Section(s, sy, QStringLiteral("CÁLCULO DO ISSQN"));
    sy += 3;
    Cell(s, 0, sy, 50, QStringLiteral("INSCRIÇÃO MUNICIPAL"), MasterText("COP_INSMUNICIPAL"));
    Cell(s, 50, sy, 50, QStringLiteral("BASE DE CÁLCULO DO ISS"), MasterAmount("DVS_TOTALBCISS"), Qt::AlignRight);
    Cell(s, 100, sy, 50, QStringLiteral("VALOR DO ISS"), MasterAmount("DVS_TOTALISS"), Qt::AlignRight);
    Cell(s, 150, sy, 50, QStringLiteral("VALOR TOTAL DOS SERVIÇOS"), MasterAmount("DVS_TOTALSERVICE"), Qt::AlignRight);
    sy += kCell;
    Section(s, sy, QStringLiteral("DADOS ADICIONAIS"));
    sy += 3;
    s.addLabel({0, sy, 140, 2.4}, QStringLiteral("INFORMAÇÕES COMPLEMENTARES")).setFont(kCaption);
    s.addLabel({142, sy, 58, 2.4}, QStringLiteral("RESERVADO AO FISCO")).setFont(kCaption);
    // The approximate tax line takes 2.6 to 5.6 below the heading, and the invoice's observation
    // starts right where it ends. A null tax total reaches the text function as zero.
    s.addLabel({0, sy + 2.6, 140, 3}, QString()).setName(QStringLiteral("ppLabel198")).setFont(ReportFont().withSize(6))
        .setTextRule([](const ReportContext& c) { return ApproximateTaxText(MoneyOf(c.value(kMaster, QStringLiteral("DVS_TOTVALTRI")))); });
    s.addMemo({0, sy + 5.6, 140, 3}, kMaster, QStringLiteral("DVS_OBS")).setFont(ReportFont().withSize(6));
    // The observation ends 8.6 below sy, so 9 leaves a small margin; with sy at 14.5 the band is
    // 23.5 high.
    s.setHeight(sy + 9);

    ReportBand& f = r.pageFooter().setHeight(4);
    f.addLabel({0, 0.5, kWidth, 3}, QStringLiteral("Tivra - Gestão para o varejo - www.tivra.com.br")).setFont(kCaption)
        .setAlignment(Qt::AlignRight);
}
