/*
 * Declares each printed form as bands of labels, fields and rules, and keeps the declared report
 * together with the pipelines that feed it. The constructor picks the datasets by kind, registers
 * the order's header row under the name in kMaster and hands the report to the declaring function
 * of that kind. Those functions share the company block, the customer block and the item table,
 * and stack them by fixed heights. Nothing is read while declaring: the rules are closures that
 * look their values up when the report is laid out, so the datasets have to be positioned by then.
 */
#include "sales/printing/OrderReports.h"

#include "core/printing/ReportParts.h"
#include "core/printing/TradeDuplicate.h"
#include "core/helpers/StateRegistration.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/dataset/EditMask.h"
#include "platform/report/DataSetPipeline.h"
#include "platform/report/Report.h"
#include "sales/TDmOrderSale.h"

#include <QRegularExpression>

#include <functional>
#include <vector>

namespace {

// The constructor registers the header's pipeline under this name and the rules look their values
// up by it, so both sides must use the same constant.
const QString kMaster = QStringLiteral("master");
const QString kCompany = QStringLiteral("company");
const QString kMoney = QStringLiteral(",0.00");
// In each mask the part after the first semicolon, 0, says that the value comes without
// punctuation, so these expect bare digits: 80020310 prints as 80020-310.
const char* const kCepMask = "99999-999;0;_";
// Has ten digit places, two for the area code and eight for the number: 4133334444 prints as
// (41)3333-4444.
const char* const kPhoneMask = "!\\(99\\)9999-9999;0;_";
const char* const kCnpjMask = "99.999.999/9999-99;0;_";
const char* const kCpfMask = "999.999.999-99;0;_";
const QString kMakerCredit = QStringLiteral("Velthora Automação Comercial ");

const ReportFont kSmall = ReportFont().withSize(7);
const ReportFont kBold = ReportFont().withBold();
const ReportFont kTitle = ReportFont().withBold().withSize(11);

using namespace reportparts;

// Returns a rule and not a text, because there is no row to read yet. The field name is copied
// into the closure, which runs long after this call has returned.
Rule masterText(const char* field)
{
    const QString f = QString::fromLatin1(field);
    return [f](const ReportContext& c) { return text(c.value(kMaster, f)); };
}

Rule masterMoney(const char* field)
{
    const QString f = QString::fromLatin1(field);
    return [f](const ReportContext& c) { return DisplayFormat::FormatMoney(kMoney, VariantMoney(c.value(kMaster, f))); };
}

// An empty value returns before the mask is applied, so a missing CEP, telephone or document
// prints as nothing instead of as a mask without digits.
QString masked(const char* mask, const QString& value)
{
    return value.isEmpty() ? QString() : FormatMaskText(QString::fromLatin1(mask), value);
}

// A document by its length: CPF of 11 digits, CNPJ of 14.
QString documentText(const QString& doc)
{
    if (doc.size() == 11)
        return QStringLiteral("CPF: ") + masked(kCpfMask, doc);
    // Example: 11222333000181 has 14 digits and becomes "CNPJ: 11.222.333/0001-81".
    if (doc.size() == 14)
        return QStringLiteral("CNPJ: ") + masked(kCnpjMask, doc);
    // Any other length, the empty text included, comes back unchanged and without a caption.
    return doc;
}

// The label gets an empty caption because its rule supplies the text. The element is returned so
// that callers can chain alignment or visibility onto it.
ReportElement& value(ReportBand& band, const QRectF& rect, Rule rule, const ReportFont& font = ReportFont())
{
    return band.addLabel(rect, QString()).setTextRule(std::move(rule)).setFont(font);
}

// The shop's block: logo, name, address, city and documents, hidden by COMPANYORDERSALE "1".
void companyBlock(ReportBand& band, const OrderReportTexts& t, const char* nameField)
{
    // Settled while the report is declared and copied into the rules below, so a change of the
    // setting takes effect only in a newly built OrderReport.
    const bool hidden = t.companyOrderSale == QLatin1String("1");
    band.addImage({0, 0, 30, 18}, kMaster, QStringLiteral("COP_PICTURE"))
        .setImageFit(ImageFit::Proportional)
        .setVisible(!hidden);
    // With the block hidden, a name taken from COP_NAME (the order) still shows what the field
    // holds, while one taken from COP_FANTASY (the quote and the service order) disappears with
    // the rest.
    value(band, {32, 0, 110, 6}, masterText(nameField), kTitle).setVisible(!hidden || QLatin1String(nameField) == QLatin1String("COP_NAME"));
    value(band, {32, 6, 110, 4}, [hidden](const ReportContext& c) {
        if (hidden)
            return QString();
        return text(c.value(kMaster, QStringLiteral("COP_ADDRESS"))) + QStringLiteral(", ") +
               text(c.value(kMaster, QStringLiteral("COP_NUMBER"))) + QStringLiteral(" - ") +
               text(c.value(kMaster, QStringLiteral("COP_NEIGHBOR")));
    });
    value(band, {32, 10, 110, 4}, [hidden](const ReportContext& c) {
        if (hidden)
            return QString();
        return QStringLiteral("CEP:") + masked(kCepMask, text(c.value(kMaster, QStringLiteral("COP_CEP")))) +
               QStringLiteral(" - ") + text(c.value(kMaster, QStringLiteral("CITCOMPANY"))) + QStringLiteral(" - ") +
               text(c.value(kMaster, QStringLiteral("CITUF")));
    });
    // The telephone comes from the texts and not from the header row. The trimmed copy goes into
    // the rule, so `t` need not exist any more when the report is laid out.
    const QString phone = t.companyTelephone.trimmed();
    value(band, {32, 14, 110, 4}, [hidden, phone](const ReportContext& c) {
        if (hidden)
            return QString();
        return documentText(text(c.value(kMaster, QStringLiteral("COP_DOC")))) + QStringLiteral(" Tel.: ") +
               masked(kPhoneMask, phone);
    });
}

// Adds the order's own description to the registered name: CONSUMIDOR FINAL with the description
// MESA 4 prints as "CONSUMIDOR FINAL / MESA 4".
QString customerName(const ReportContext& c)
{
    const QString name = text(c.value(kMaster, QStringLiteral("PEO_NAME")));
    const QString description = text(c.value(kMaster, QStringLiteral("ODS_DESCRIPTION")));
    return description.isEmpty() ? name : name + QStringLiteral(" / ") + description;
}

// Type 0 is a person. A null type also converts to 0, so a customer without a type gets the CPF
// mask and the registration ISENTO.
bool isPerson(const ReportContext& c)
{
    return c.value(kMaster, QStringLiteral("PEO_TYPE")).toInt() == 0;
}

// Chooses the mask by the customer's type, not by the length as documentText does, and adds no
// caption, since the row already has "CNPJ/CPF:".
QString customerDocument(const ReportContext& c)
{
    return masked(isPerson(c) ? kCpfMask : kCnpjMask, text(c.value(kMaster, QStringLiteral("PEO_DOC"))));
}

QString customerRegistration(const ReportContext& c)
{
    if (isPerson(c))
        return QStringLiteral("ISENTO");
    // The state goes along with the number because each Brazilian state writes its registration in
    // a layout of its own.
    return FormatStateRegistration(text(c.value(kMaster, QStringLiteral("PEO_INSESTADUAL"))),
                                   text(c.value(kMaster, QStringLiteral("UFPEOPLE"))));
}

QString customerPhone(const ReportContext& c)
{
    return masked(kPhoneMask, text(c.value(kMaster, QStringLiteral("PEO_TELEPHONE1"))));
}

// The customer block of the order and the quote, from `y` on; its height.
double customerBlock(ReportBand& band, double y, bool quote)
{
    pairs(band, y, {{"Cliente:", 0, 120, customerName}});
    // Shares the first row with the customer's name, so it adds nothing to the height returned
    // below.
    if (quote)
        pairs(band, y, {{"Fantasia:", 140, 40, masterText("PEO_FANTASY")}});
    pairs(band, y + 5, {{"Endereço:", 0, 90, masterText("PEO_ADDRESS")}, {"Nro:", 110, 15, masterText("PEO_NUMBER")},
                        {"Bairro:", 135, 50, masterText("PEO_NEIGHBOR")}});
    pairs(band, y + 10, {{"Telefone:", 0, 35, customerPhone}, {"CNPJ/CPF:", 60, 40, customerDocument},
                         {"I.E/RG:", 125, 50, customerRegistration}});
    pairs(band, y + 15, {{"Cidade:", 0, 80, masterText("CITPEOPLE")}, {"UF:", 110, 10, masterText("UFPEOPLE")}});
    // The height must follow the rows declared above, five for each: four rows make 20 for the
    // quote, and the row with date, payment and salesman makes 25. The order and the quote place
    // everything under the block by this number, so a new row has to change it too.
    if (quote)
        return 20;
    pairs(band, y + 20, {{"Data do Pedido:", 0, 25, masterText("ODS_DATE")},
                         {"Forma de Pagto:", 60, 45, masterText("PAY_DESCRIPTION")},
                         {"Vendedor:", 135, 50, masterText("SLM_NAME")}});
    return 25;
}

// Describes an item column once for both its title and its value, so that the two cannot drift
// apart in place, width or alignment.
struct Column {
    const char* title;
    const char* field;
    double x;
    double width;
    // Aligns title and value to the right and gives the value the format kMoney; other columns go
    // to the left in the field's own format.
    bool money;
    bool value; // hidden with the values of a quote
};

using Visibility = std::function<bool(const ReportContext&)>;

// Puts the titles at `y` of one band and the fields at the top of the row band, using the same x
// and width for both.
void columns(ReportBand& titles, double y, ReportBand& rows, const std::vector<Column>& list, const Visibility& values)
{
    for (const Column& col : list) {
        const Qt::Alignment align = col.money ? Qt::AlignRight : Qt::AlignLeft;
        ReportElement& t = label(titles, {col.x, y, col.width, 4}, QString::fromUtf8(col.title), kSmall.withBold()).setAlignment(align);
        ReportElement& f = rows.addField({col.x, 0.3, col.width, 3.6}, QString::fromLatin1(col.field)).setFont(kSmall).setAlignment(align);
        if (col.money)
            f.setDisplayFormat(kMoney);
        // The order passes an empty function, which means that no column is hidden; it must be
        // tested before being set as a rule. Where there is a rule, title and value get the same
        // one, so no title is left over an empty column.
        if (col.value && values) {
            t.setVisibleRule(values);
            f.setVisibleRule(values);
        }
    }
}

// One copy of the order: the header, the item table of the print set, the totals.
void declareOrderCopy(Report& r, const OrderReportTexts& t, const QString& via)
{
    ReportBand& title = r.title().setHeight(62);
    companyBlock(title, t, "COP_NAME");
    value(title, {145, 0, 52, 6},
          [](const ReportContext& c) {
              // An operation type without TPT_DESCNF gets the fixed caption; a longer description
              // is cut to its first 20 characters, the box being 52 wide in the title font.
              const QString kind = text(c.value(kMaster, QStringLiteral("TPT_DESCNF")));
              return kind.isEmpty() ? QStringLiteral("Pedido de Mercadoria") : kind.left(20);
          },
          kTitle)
        .setAlignment(Qt::AlignRight);
    label(title, {145, 6, 52, 4}, via).setAlignment(Qt::AlignRight);
    label(title, {145, 10, 25, 4}, QStringLiteral("Nro Pedido"));
    value(title, {170, 10, 27, 4}, masterText("ODS_NUMBER"), kBold).setAlignment(Qt::AlignRight);
    title.addSystemValue({145, 14, 52, 4}, SystemValue::PrintDateTime).setAlignment(Qt::AlignRight);
    title.addLine({0, 20, 197, 20});
    // With the block's 25 this is 47: the line falls at 48 and the column titles run from 50 to
    // 54, inside the band's 62.
    const double below = 22 + customerBlock(title, 22, false);
    title.addLine({0, below + 1, 197, below + 1});
    r.detail().setHeight(4.2);
    // The last column ends at 180 + 17 = 197, where the lines end as well, so widening one column
    // has to take the room from another.
    columns(title, below + 3, r.detail(),
            {{"CÓDIGO", "PRD_CODFISCAL", 0, 18, false, false},
             {"DESCRIÇÃO", "PRD_DESCRIPTION", 19, 76, false, false},
             {"UND", "IOS_EMBSALE", 96, 8, false, false},
             {"QTDE", "IOS_QUANTIDY", 105, 12, false, false},
             {"VLR UNIT", "IOS_VALUEUNIT", 118, 16, true, false},
             {"VLR DSCTO.", "IOS_VALUEDISCOUNT", 135, 15, true, false},
             {"TP DESCTO", "PRD_TYPEDISCOUNT", 152, 10, false, false},
             {"VLR TOTAL", "IOS_VALUETOT", 162, 17, true, false},
             {"VLR TOT DSCTO", "IOS_VALUETOTDSCTO", 180, 17, true, false}},
            {});

    ReportBand& sum = r.summary().setHeight(26);
    sum.addLine({0, 1, 197, 1});
    // Unlike masterMoney, this reads the report's own pipeline. The print set carries the totals
    // on its last row, which is the current one when the summary is reached.
    const auto total = [](const char* field) {
        const QString f = QString::fromLatin1(field);
        return [f](const ReportContext& c) { return DisplayFormat::FormatMoney(kMoney, VariantMoney(c.value(f))); };
    };
    pairs(sum, 2, {{"QTDE:", 0, 20, total("TOTALQTDE")}, {"VALOR DESCONTO:", 40, 22, total("TOTALDISCTO")},
                   {"OUTRAS DESPESAS:", 95, 22, total("TOTALOUTRDES")}, {"VALOR TOTAL R$", 150, 25, total("TOTALGERAL")}});
    label(sum, {0, 8, 30, 4}, QStringLiteral("Observação:"));
    // Comes from the print set's last row like the totals. Stretching lets a long observation grow
    // past the declared height of 4.
    sum.addMemo({0, 12, 197, 4}, QStringLiteral("ODS_OBS")).setStretch(true);
    const QString site = t.makerSite;
    value(sum, {0, 20, 197, 4}, [site](const ReportContext&) { return kMakerCredit + site; }, kSmall);
}

// Declares the customer's copy and then the shop's copy as a sub-report in its summary. Both go
// through declareOrderCopy, so a change there reaches the two of them.
Report& declareOrderSale(Report& r, ReportPipeline& secondCopy, const OrderReportTexts& t)
{
    declareOrderCopy(r, t, QStringLiteral("Via do Cliente"));
    // Only "1" drops the second copy; "0", an empty setting or any other text prints both. The
    // second copy is declared in either case and merely made invisible.
    const bool both = t.copies != QLatin1String("1");
    ReportBand& sum = r.summary();
    const double y = sum.height();
    // The summary grows from 26 to 32: the cutting caption sits at 27, its line at 31, and the
    // sub-report starts at 32, right under them.
    sum.setHeight(y + 6);
    sum.addLabel({0, y + 1, 197, 4}, QStringLiteral("Recorte Aqui")).setAlignment(Qt::AlignHCenter).setVisible(both);
    sum.addLine({0, y + 5, 197, y + 5}).setVisible(both);
    Report& fixed = sum.addSubReport({0, y + 6, 197, 1}, QStringLiteral("ppViaFixa"));
    fixed.setPipeline(&secondCopy, QStringLiteral("copy"));
    declareOrderCopy(fixed, t, QStringLiteral("Via Fixa"));
    // addSubReport returns the inner report, not the element that holds it, so the element is
    // fetched by name to hide it. The name must stay the same as the one given above.
    r.findElement(QStringLiteral("ppViaFixa"))->setVisible(both);
    return r;
}

// Takes the module by reference because HideValues is read each time a rule runs, not when the
// report is declared; the flag must be settled before layout.
void declareBudget(Report& r, TDmOrderSale& m, const OrderReportTexts& t)
{
    // Values hidden on screen (and on the paper printed from it) when the print
    // options said so; the mailed PDF always shows them.
    const Visibility values = [&m](const ReportContext& c) { return c.device() == ReportDevice::Pdf || m.HideValues == 1; };
    ReportBand& title = r.title().setHeight(64);
    companyBlock(title, t, "COP_FANTASY");
    value(title, {120, 0, 77, 6},
          [](const ReportContext& c) {
              const QString kind = text(c.value(kMaster, QStringLiteral("TPT_DESCNF")));
              return (kind.isEmpty() ? QStringLiteral("Orçamento / Ordem Serviço:") : kind) + QStringLiteral(" Nro: ") +
                     text(c.value(kMaster, QStringLiteral("ODS_NUMBER")));
          },
          kTitle)
        .setAlignment(Qt::AlignRight);
    label(title, {145, 8, 22, 4}, QStringLiteral("Data Hora"));
    title.addSystemValue({165, 8, 32, 4}, SystemValue::PrintDateTime).setAlignment(Qt::AlignRight);
    title.addLine({0, 20, 197, 20});
    // With the quote's block of 20 this is 42: the notices go at 42 and 46, the line at 51 and the
    // column titles from 52 to 56, inside the band's 64.
    const double below = 22 + customerBlock(title, 22, true);
    label(title, {0, below, 197, 4}, QStringLiteral("NÃO É DOCUMENTO FISCAL-NÃO É VÁLIDO COMO RECIBO E COMO GARANTIA DE"));
    label(title, {0, below + 4, 197, 4}, QStringLiteral("MERCADORIA - NÃO COMPROVA PAGAMENTO"));
    title.addLine({0, below + 9, 197, below + 9});
    r.detail().setHeight(4);
    // The value flag is separate from the money flag: the discount type is plain text, yet it
    // disappears together with the prices, while quantity and NCM stay.
    columns(title, below + 10, r.detail(),
            {{"CÓDIGO", "PRD_CODFISCAL", 0, 16, false, false},
             {"DESCRIÇÃO", "PRD_DESCRIPTION", 17, 66, false, false},
             {"UND", "IOS_EMBSALE", 84, 8, false, false},
             {"QTDE", "IOS_QUANTIDY", 93, 11, false, false},
             {"VLR UNIT", "IOS_VALUEUNIT", 105, 15, true, true},
             {"TP DSCTO", "PRD_TYPEDISCOUNT", 121, 10, false, true},
             {"VLR DSCTO", "IOS_VALUEDISCOUNT", 131, 14, true, true},
             {"VLR TOTAL", "IOS_VALUETOT", 146, 16, true, true},
             {"VLR TOT DSCTO", "IOS_VALUETOTDSCTO", 163, 17, true, true},
             {"NCM", "PRD_NCM", 182, 15, false, false}},
            values);
    // The quote adds up its rows as they are printed, whereas the order finds its totals ready in
    // the print set. The addTotal calls below refer to these sums by name.
    r.addSum(QStringLiteral("valueTotal"), QStringLiteral("IOS_VALUETOT"));
    r.addSum(QStringLiteral("valueTotalDiscount"), QStringLiteral("IOS_VALUETOTDSCTO"));
    ReportBand& sum = r.summary().setHeight(34);
    sum.addLine({0, 0.5, 197, 0.5});
    label(sum, {120, 1, 20, 4}, QStringLiteral("Total")).setVisibleRule(values);
    sum.addTotal({146, 1, 16, 4}, QStringLiteral("valueTotal")).setDisplayFormat(kMoney).setAlignment(Qt::AlignRight)
        .setFont(kSmall).setVisibleRule(values);
    sum.addTotal({163, 1, 17, 4}, QStringLiteral("valueTotalDiscount")).setDisplayFormat(kMoney).setAlignment(Qt::AlignRight)
        .setFont(kSmall).setVisibleRule(values);
    // These amounts are read from the order's header, not taken from the sums of the printed rows
    // above.
    pairs(sum, 7, {{"QTDE:", 0, 20, masterMoney("ODS_QUANTIDY")}, {"VALOR DESCONTO:", 40, 22, masterMoney("ODS_VALUEDISCOUNT")},
                   {"OUTRAS DESPESAS:", 95, 22, masterMoney("ODS_VALUEDESP")},
                   {"VALOR TOTAL:", 150, 25, masterMoney("ODS_VALUETOTGERAL")}});
    label(sum, {0, 13, 30, 4}, QStringLiteral("Observações:"));
    sum.addMemo({0, 17, 197, 4}, kMaster, QStringLiteral("ODS_OBS")).setTextRule(masterText("ODS_OBS")).setStretch(true);
    pairs(sum, 26, {{"Vendedor:", 0, 80, masterText("SLM_NAME")}});
    ReportBand& foot = r.pageFooter().setHeight(6);
    foot.addLine({0, 0.5, 197, 0.5});
    foot.addLabel({0, 1.5, 120, 4}, t.makerSite).setFont(kSmall);
    foot.addSystemValue({150, 1.5, 47, 4}, SystemValue::PageSetDesc).setAlignment(Qt::AlignRight).setFont(kSmall);
}

// Prints straight from the items, without the print set and its blank rows. The items must come
// sorted by PRD_DESCSERVICE: a group ends when that value changes, so mixed rows would repeat the
// heading and split the sub totals.
void declareServiceOrder(Report& r, const OrderReportTexts& t)
{
    ReportBand& title = r.title().setHeight(52);
    companyBlock(title, t, "COP_FANTASY");
    value(title, {120, 0, 77, 6},
          [](const ReportContext& c) {
              const QString kind = text(c.value(kMaster, QStringLiteral("TPT_DESCNF")));
              return (kind.isEmpty() ? QStringLiteral("Ordem Serviço:") : kind) + QStringLiteral(" Nro: ") +
                     text(c.value(kMaster, QStringLiteral("ODS_NUMBER")));
          },
          kTitle)
        .setAlignment(Qt::AlignRight);
    title.addSystemValue({145, 8, 52, 4}, SystemValue::PrintDateTime).setAlignment(Qt::AlignRight);
    title.addLine({0, 20, 197, 20});
    // The returned height is not needed here: the block ends at 22 + 25 = 47, within the band's
    // 52, and the column titles stand in the group's header.
    customerBlock(title, 22, false);

    ReportGroup& kind = r.addGroup({QStringLiteral("PRD_DESCSERVICE")});
    ReportBand& head = kind.header().setHeight(10);
    head.addField({0, 1, 60, 4}, QStringLiteral("PRD_DESCSERVICE")).setFont(kBold);
    label(head, {0, 5.5, 110, 4}, QStringLiteral("Descriçao"), kSmall.withBold());
    label(head, {112, 5.5, 20, 4}, QStringLiteral("Qtde"), kSmall.withBold()).setAlignment(Qt::AlignRight);
    label(head, {134, 5.5, 30, 4}, QStringLiteral("Valor Unit."), kSmall.withBold()).setAlignment(Qt::AlignRight);
    label(head, {166, 5.5, 31, 4}, QStringLiteral("Valor Total"), kSmall.withBold()).setAlignment(Qt::AlignRight);
    ReportBand& row = r.detail().setHeight(4.2);
    row.addField({0, 0.3, 110, 3.6}, QStringLiteral("PRD_DESCRIPTION")).setFont(kSmall);
    // Quantities get three decimals instead of the two of kMoney, so 0.254 is not shortened to
    // 0.25.
    row.addField({112, 0.3, 20, 3.6}, QStringLiteral("IOS_QUANTIDY")).setDisplayFormat(QStringLiteral(",0.000"))
        .setAlignment(Qt::AlignRight).setFont(kSmall);
    row.addField({134, 0.3, 30, 3.6}, QStringLiteral("IOS_VALUEUNIT")).setDisplayFormat(kMoney).setAlignment(Qt::AlignRight)
        .setFont(kSmall);
    row.addField({166, 0.3, 31, 3.6}, QStringLiteral("IOS_VALUETOT")).setDisplayFormat(kMoney).setAlignment(Qt::AlignRight)
        .setFont(kSmall);
    // This sum starts again with each group, the next one runs through the whole report: a service
    // of 100.00 and products of 25.90 and 8.50 give sub totals of 100.00 and 34.40 and a grand
    // total of 134.40.
    r.addSum(QStringLiteral("subTotal"), QStringLiteral("IOS_VALUETOT"), TotalReset::perGroup(kind.name()));
    r.addSum(QStringLiteral("grandTotal"), QStringLiteral("IOS_VALUETOT"));
    ReportBand& foot = kind.footer().setHeight(6);
    label(foot, {120, 1, 40, 4}, QStringLiteral("Sub Total"));
    foot.addTotal({166, 1, 31, 4}, QStringLiteral("subTotal")).setDisplayFormat(kMoney).setAlignment(Qt::AlignRight).setFont(kBold);

    ReportBand& sum = r.summary().setHeight(46);
    sum.addLine({0, 0.5, 197, 0.5});
    label(sum, {120, 1.5, 40, 4}, QStringLiteral("Total Geral"));
    sum.addTotal({166, 1.5, 31, 4}, QStringLiteral("grandTotal")).setDisplayFormat(kMoney).setAlignment(Qt::AlignRight).setFont(kBold);
    label(sum, {0, 8, 30, 4}, QStringLiteral("Observação"));
    sum.addMemo({0, 12, 197, 4}, kMaster, QStringLiteral("ODS_OBS")).setTextRule(masterText("ODS_OBS")).setStretch(true);
    // The signature lines sit at 36, which leaves 20 free below the memo (12 + 4 = 16) for a
    // longer observation.
    sum.addLine({10, 36, 90, 36});
    sum.addLabel({10, 37, 80, 4}, QStringLiteral("Visto Supervisor / Técnico")).setAlignment(Qt::AlignHCenter);
    sum.addLine({110, 36, 190, 36});
    sum.addLabel({110, 37, 80, 4}, QStringLiteral("Cliente")).setAlignment(Qt::AlignHCenter);
    ReportBand& page = r.pageFooter().setHeight(6);
    page.addLine({0, 0.5, 197, 0.5});
    page.addLabel({0, 1.5, 120, 4}, t.makerSite).setFont(kSmall);
}

} // namespace

struct OrderReport::Parts {
    // A pipeline over one of the module's datasets, made only for the datasets the
    // report reads (the others may be closed).
    DataSetPipeline& over(ClientDataSet& dataSet)
    {
        // Each pipeline has its own allocation, so the references handed out earlier stay valid
        // when the vector grows.
        pipelines.push_back(std::make_unique<DataSetPipeline>(dataSet));
        return *pipelines.back();
    }
    std::vector<std::unique_ptr<DataSetPipeline>> pipelines;
    // Declared after the pipelines so that it is destroyed before them: the report holds pointers
    // to them.
    std::unique_ptr<Report> report;
};

namespace {

// The switch has no default, which lets the compiler warn when a new kind is left out; the last
// return is reached only by a value outside the enum.
const char* reportName(OrderReportKind kind)
{
    switch (kind) {
    case OrderReportKind::Order:
        return "ppPrintOrderSale";
    case OrderReportKind::Quote:
        return "ppPrintBudget";
    case OrderReportKind::ServiceOrder:
        return "ppOrdemService";
    case OrderReportKind::Duplicate:
        return "ppFatura";
    }
    return "";
}

} // namespace

OrderReport::OrderReport(TDmOrderSale& m, OrderReportKind kind, const OrderReportTexts& t)
    : m_parts(std::make_unique<Parts>())
{
    Parts& p = *m_parts;
    p.report = std::make_unique<Report>(QString::fromLatin1(reportName(kind)));
    Report& r = *p.report;
    // On A4 paper, 210 wide, these margins leave 210 - 12.7 = 197.3, the width behind the 197 that
    // the declarations use.
    r.page().margins = QMarginsF(6.35, 6.35, 6.35, 6.35);
    // The rules of the other three kinds depend on this name. The duplicate takes its header data
    // from the company pipeline added in its own case.
    if (kind != OrderReportKind::Duplicate)
        r.addPipeline(kMaster, &p.over(*m.cdsOrderSale));
    switch (kind) {
    case OrderReportKind::Order:
        r.setDocumentName(QStringLiteral("Pedido de Venda"));
        r.setPipeline(&p.over(*m.cdsPrint), QStringLiteral("print"));
        // The sub-report gets a second pipeline over the same dataset, so that each copy has its
        // own pass through the rows.
        declareOrderSale(r, p.over(*m.cdsPrint), t);
        break;
    case OrderReportKind::Quote:
        r.setDocumentName(QStringLiteral("Orçamento"));
        r.setPipeline(&p.over(*m.cdsPrint), QStringLiteral("print"));
        declareBudget(r, m, t);
        break;
    case OrderReportKind::ServiceOrder:
        r.setDocumentName(QStringLiteral("Ordem de Serviço"));
        r.setPipeline(&p.over(*m.cdsItemOrderSale), QStringLiteral("items"));
        declareServiceOrder(r, t);
        break;
    case OrderReportKind::Duplicate:
        r.setDocumentName(QStringLiteral("Fatura / Duplicata"));
        r.setPipeline(&p.over(*m.cdsDuplicate), QStringLiteral("duplicates"));
        r.addPipeline(kCompany, &p.over(*m.cdsCompany));
        DeclareTradeDuplicate(r, p.over(*m.cdsItemDuplicate));
        break;
    }
}

// Defined here because unique_ptr needs the complete type of Parts to delete it, and the header
// only declares it.
OrderReport::~OrderReport() = default;

const Report& OrderReport::report() const
{
    return *m_parts->report;
}
