#include "sales/printing/OrderReports.h"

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

const QString kMaster = QStringLiteral("master");
const QString kCompany = QStringLiteral("company");
const QString kMoney = QStringLiteral(",0.00");
const char* const kCepMask = "99999-999;0;_";
const char* const kPhoneMask = "!\\(99\\)9999-9999;0;_";
const char* const kCnpjMask = "99.999.999/9999-99;0;_";
const char* const kCpfMask = "999.999.999-99;0;_";
const QString kMakerCredit = QStringLiteral("Velthora Automação Comercial ");

const ReportFont kSmall = ReportFont().withSize(7);
const ReportFont kBold = ReportFont().withBold();
const ReportFont kTitle = ReportFont().withBold().withSize(11);

using Rule = std::function<QString(const ReportContext&)>;

QString text(const QVariant& v)
{
    if (v.userType() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray()).trimmed();
    if (v.userType() == QMetaType::QDate)
        return DisplayFormat::DateText(v.toDate());
    return v.toString().trimmed();
}

Rule masterText(const char* field)
{
    const QString f = QString::fromLatin1(field);
    return [f](const ReportContext& c) { return text(c.value(kMaster, f)); };
}

// A field of the row the report walks.
Rule rowText(const char* field)
{
    const QString f = QString::fromLatin1(field);
    return [f](const ReportContext& c) { return text(c.value(f)); };
}

Rule masterMoney(const char* field)
{
    const QString f = QString::fromLatin1(field);
    return [f](const ReportContext& c) { return DisplayFormat::FormatMoney(kMoney, VariantMoney(c.value(kMaster, f))); };
}

QString masked(const char* mask, const QString& value)
{
    return value.isEmpty() ? QString() : FormatMaskText(QString::fromLatin1(mask), value);
}

// A document by its length: CPF of 11 digits, CNPJ of 14.
QString documentText(const QString& doc)
{
    if (doc.size() == 11)
        return QStringLiteral("CPF: ") + masked(kCpfMask, doc);
    if (doc.size() == 14)
        return QStringLiteral("CNPJ: ") + masked(kCnpjMask, doc);
    return doc;
}

ReportElement& label(ReportBand& band, const QRectF& rect, const QString& caption, const ReportFont& font = kBold)
{
    return band.addLabel(rect, caption).setFont(font);
}

ReportElement& value(ReportBand& band, const QRectF& rect, Rule rule, const ReportFont& font = ReportFont())
{
    return band.addLabel(rect, QString()).setTextRule(std::move(rule)).setFont(font);
}

// The shop's block: logo, name, address, city and documents, hidden by COMPANYORDERSALE "1".
void companyBlock(ReportBand& band, const OrderReportTexts& t, const char* nameField)
{
    const bool hidden = t.companyOrderSale == QLatin1String("1");
    band.addImage({0, 0, 30, 18}, kMaster, QStringLiteral("COP_PICTURE"))
        .setImageFit(ImageFit::Proportional)
        .setVisible(!hidden);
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
    const QString phone = t.companyTelephone.trimmed();
    value(band, {32, 14, 110, 4}, [hidden, phone](const ReportContext& c) {
        if (hidden)
            return QString();
        return documentText(text(c.value(kMaster, QStringLiteral("COP_DOC")))) + QStringLiteral(" Tel.: ") +
               masked(kPhoneMask, phone);
    });
}

QString customerName(const ReportContext& c)
{
    const QString name = text(c.value(kMaster, QStringLiteral("PEO_NAME")));
    const QString description = text(c.value(kMaster, QStringLiteral("ODS_DESCRIPTION")));
    return description.isEmpty() ? name : name + QStringLiteral(" / ") + description;
}

bool isPerson(const ReportContext& c)
{
    return c.value(kMaster, QStringLiteral("PEO_TYPE")).toInt() == 0;
}

QString customerDocument(const ReportContext& c)
{
    return masked(isPerson(c) ? kCpfMask : kCnpjMask, text(c.value(kMaster, QStringLiteral("PEO_DOC"))));
}

QString customerRegistration(const ReportContext& c)
{
    if (isPerson(c))
        return QStringLiteral("ISENTO");
    return FormatStateRegistration(text(c.value(kMaster, QStringLiteral("PEO_INSESTADUAL"))),
                                   text(c.value(kMaster, QStringLiteral("UFPEOPLE"))));
}

QString customerPhone(const ReportContext& c)
{
    return masked(kPhoneMask, text(c.value(kMaster, QStringLiteral("PEO_TELEPHONE1"))));
}

struct Pair {
    const char* caption;
    double x;
    double width; // of the value
    Rule rule;
};

// A line of captions, each followed by its value.
void pairs(ReportBand& band, double y, const std::vector<Pair>& line)
{
    for (const Pair& p : line) {
        const double captionWidth = 4 + 1.6 * QString::fromUtf8(p.caption).size();
        label(band, {p.x, y, captionWidth, 4}, QString::fromUtf8(p.caption));
        value(band, {p.x + captionWidth, y, p.width, 4}, p.rule);
    }
}

// The customer block of the order and the quote, from `y` on; its height.
double customerBlock(ReportBand& band, double y, bool quote)
{
    pairs(band, y, {{"Cliente:", 0, 120, customerName}});
    if (quote)
        pairs(band, y, {{"Fantasia:", 140, 40, masterText("PEO_FANTASY")}});
    pairs(band, y + 5, {{"Endereço:", 0, 90, masterText("PEO_ADDRESS")}, {"Nro:", 110, 15, masterText("PEO_NUMBER")},
                        {"Bairro:", 135, 50, masterText("PEO_NEIGHBOR")}});
    pairs(band, y + 10, {{"Telefone:", 0, 35, customerPhone}, {"CNPJ/CPF:", 60, 40, customerDocument},
                         {"I.E/RG:", 125, 50, customerRegistration}});
    pairs(band, y + 15, {{"Cidade:", 0, 80, masterText("CITPEOPLE")}, {"UF:", 110, 10, masterText("UFPEOPLE")}});
    if (quote)
        return 20;
    pairs(band, y + 20, {{"Data do Pedido:", 0, 25, masterText("ODS_DATE")},
                         {"Forma de Pagto:", 60, 45, masterText("PAY_DESCRIPTION")},
                         {"Vendedor:", 135, 50, masterText("SLM_NAME")}});
    return 25;
}

struct Column {
    const char* title;
    const char* field;
    double x;
    double width;
    bool money;
    bool value; // hidden with the values of a quote
};

using Visibility = std::function<bool(const ReportContext&)>;

void columns(ReportBand& titles, double y, ReportBand& rows, const std::vector<Column>& list, const Visibility& values)
{
    for (const Column& col : list) {
        const Qt::Alignment align = col.money ? Qt::AlignRight : Qt::AlignLeft;
        ReportElement& t = label(titles, {col.x, y, col.width, 4}, QString::fromUtf8(col.title), kSmall.withBold()).setAlignment(align);
        ReportElement& f = rows.addField({col.x, 0.3, col.width, 3.6}, QString::fromLatin1(col.field)).setFont(kSmall).setAlignment(align);
        if (col.money)
            f.setDisplayFormat(kMoney);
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
    const double below = 22 + customerBlock(title, 22, false);
    title.addLine({0, below + 1, 197, below + 1});
    r.detail().setHeight(4.2);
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
    const auto total = [](const char* field) {
        const QString f = QString::fromLatin1(field);
        return [f](const ReportContext& c) { return DisplayFormat::FormatMoney(kMoney, VariantMoney(c.value(f))); };
    };
    pairs(sum, 2, {{"QTDE:", 0, 20, total("TOTALQTDE")}, {"VALOR DESCONTO:", 40, 22, total("TOTALDISCTO")},
                   {"OUTRAS DESPESAS:", 95, 22, total("TOTALOUTRDES")}, {"VALOR TOTAL R$", 150, 25, total("TOTALGERAL")}});
    label(sum, {0, 8, 30, 4}, QStringLiteral("Observação:"));
    sum.addMemo({0, 12, 197, 4}, QStringLiteral("ODS_OBS")).setStretch(true);
    const QString site = t.makerSite;
    value(sum, {0, 20, 197, 4}, [site](const ReportContext&) { return kMakerCredit + site; }, kSmall);
}

Report& declareOrderSale(Report& r, ReportPipeline& secondCopy, const OrderReportTexts& t)
{
    declareOrderCopy(r, t, QStringLiteral("Via do Cliente"));
    const bool both = t.copies != QLatin1String("1");
    ReportBand& sum = r.summary();
    const double y = sum.height();
    sum.setHeight(y + 6);
    sum.addLabel({0, y + 1, 197, 4}, QStringLiteral("Recorte Aqui")).setAlignment(Qt::AlignHCenter).setVisible(both);
    sum.addLine({0, y + 5, 197, y + 5}).setVisible(both);
    Report& fixed = sum.addSubReport({0, y + 6, 197, 1}, QStringLiteral("ppViaFixa"));
    fixed.setPipeline(&secondCopy, QStringLiteral("copy"));
    declareOrderCopy(fixed, t, QStringLiteral("Via Fixa"));
    r.findElement(QStringLiteral("ppViaFixa"))->setVisible(both);
    return r;
}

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
    const double below = 22 + customerBlock(title, 22, true);
    label(title, {0, below, 197, 4}, QStringLiteral("NÃO É DOCUMENTO FISCAL-NÃO É VÁLIDO COMO RECIBO E COMO GARANTIA DE"));
    label(title, {0, below + 4, 197, 4}, QStringLiteral("MERCADORIA - NÃO COMPROVA PAGAMENTO"));
    title.addLine({0, below + 9, 197, below + 9});
    r.detail().setHeight(4);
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
    r.addSum(QStringLiteral("valueTotal"), QStringLiteral("IOS_VALUETOT"));
    r.addSum(QStringLiteral("valueTotalDiscount"), QStringLiteral("IOS_VALUETOTDSCTO"));
    ReportBand& sum = r.summary().setHeight(34);
    sum.addLine({0, 0.5, 197, 0.5});
    label(sum, {120, 1, 20, 4}, QStringLiteral("Total")).setVisibleRule(values);
    sum.addTotal({146, 1, 16, 4}, QStringLiteral("valueTotal")).setDisplayFormat(kMoney).setAlignment(Qt::AlignRight)
        .setFont(kSmall).setVisibleRule(values);
    sum.addTotal({163, 1, 17, 4}, QStringLiteral("valueTotalDiscount")).setDisplayFormat(kMoney).setAlignment(Qt::AlignRight)
        .setFont(kSmall).setVisibleRule(values);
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
    row.addField({112, 0.3, 20, 3.6}, QStringLiteral("IOS_QUANTIDY")).setDisplayFormat(QStringLiteral(",0.000"))
        .setAlignment(Qt::AlignRight).setFont(kSmall);
    row.addField({134, 0.3, 30, 3.6}, QStringLiteral("IOS_VALUEUNIT")).setDisplayFormat(kMoney).setAlignment(Qt::AlignRight)
        .setFont(kSmall);
    row.addField({166, 0.3, 31, 3.6}, QStringLiteral("IOS_VALUETOT")).setDisplayFormat(kMoney).setAlignment(Qt::AlignRight)
        .setFont(kSmall);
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
    sum.addLine({10, 36, 90, 36});
    sum.addLabel({10, 37, 80, 4}, QStringLiteral("Visto Supervisor / Técnico")).setAlignment(Qt::AlignHCenter);
    sum.addLine({110, 36, 190, 36});
    sum.addLabel({110, 37, 80, 4}, QStringLiteral("Cliente")).setAlignment(Qt::AlignHCenter);
    ReportBand& page = r.pageFooter().setHeight(6);
    page.addLine({0, 0.5, 197, 0.5});
    page.addLabel({0, 1.5, 120, 4}, t.makerSite).setFont(kSmall);
}

void declareDuplicate(Report& r, ReportPipeline& lines)
{
    r.addGroup({QStringLiteral("FATNBR")}).setNewPage(true);
    ReportBand& b = r.detail().setHeight(200);
    const auto field = [&b](const QRectF& rect, const char* name) -> ReportElement& {
        return b.addField(rect, QString::fromLatin1(name));
    };
    b.addBox({0, 0, 197, 34});
    b.addImage({2, 2, 34, 24}, kCompany, QStringLiteral("COP_PICTURE")).setImageFit(ImageFit::Proportional);
    field({40, 2, 110, 6}, "COP_NAME").setFont(kTitle);
    label(b, {150, 2, 45, 6}, QStringLiteral("Fatura / Duplicata"), kTitle).setAlignment(Qt::AlignRight);
    pairs(b, 9, {{"Endereço:", 40, 90, rowText("COP_ADDRESS")}, {"Bairro:", 145, 40, rowText("COP_NEIGHBOR")}});
    // The duplicate's row holds the CEP already masked; its digits take the mask again.
    pairs(b, 14, {{"Cep:", 40, 25,
                   [](const ReportContext& c) {
                       QString cep = text(c.value(QStringLiteral("COP_CEP")));
                       cep.remove(QRegularExpression(QStringLiteral("[^0-9]")));
                       return masked(kCepMask, cep);
                   }},
                  {"Cidade:", 80, 55, rowText("CITCOMPANY")}, {"UF:", 150, 10, rowText("CITUF")}});
    pairs(b, 19, {{"CNPJ:", 40, 40, rowText("COP_DOC")}, {"Insc. Est.:", 100, 40, rowText("COP_INSESTADUAL")}});
    pairs(b, 24, {{"Fone:", 40, 40, rowText("COP_TELEPHONE1")}});

    b.addBox({0, 36, 197, 16});
    const struct {
        const char* caption;
        const char* field;
        double x;
        double width;
    } titleTable[] = {{"Fatura Nr.", "ODP_ID", 0, 40}, {"Valor", "TOTAL", 40, 45}, {"Duplicata / Nº Ordem", "ACR_ID", 85, 50},
                      {"Vencimento", "ACR_DATEVENCTO", 135, 62}};
    for (const auto& col : titleTable) {
        label(b, {col.x + 2, 37, col.width - 4, 4}, QString::fromUtf8(col.caption));
        ReportElement& f = field({col.x + 2, 43, col.width - 4, 5}, col.field).setFont(kTitle);
        if (QLatin1String(col.field) == QLatin1String("TOTAL"))
            f.setDisplayFormat(kMoney);
    }
    b.addBox({0, 54, 197, 16});
    label(b, {2, 55, 60, 4}, QStringLiteral("Para o uso da "));
    label(b, {2, 59, 60, 4}, QStringLiteral("Instituição financeira"));
    label(b, {70, 55, 40, 4}, QStringLiteral("Desconto de:"));
    label(b, {70, 60, 40, 4}, QStringLiteral("para pagto até:"));
    label(b, {70, 65, 60, 4}, QStringLiteral("Condições Especiais:"));

    b.addBox({0, 72, 197, 30});
    pairs(b, 74, {{"Nome do Sacado:", 2, 150, rowText("PEO_NAME")}});
    pairs(b, 79, {{"Endereço:", 2, 100, rowText("PEO_ADDRESS")}, {"Bairro:", 130, 55, rowText("PEO_NEIGHBOR")}});
    pairs(b, 84, {{"Cidade:", 2, 70, rowText("CIT_NAME")}, {"Estado:", 100, 10, rowText("CIT_UF")},
                  {"Cep:", 130, 30, rowText("PEO_CEP")}});
    pairs(b, 89, {{"CNPJ:", 2, 45, rowText("PEO_DOC")}, {"Insc. Estadual:", 70, 45, rowText("PEO_INSESTADUAL")},
                  {"Fone:", 145, 40, rowText("PEO_TELEPHONE1")}});
    b.addBox({0, 104, 197, 12});
    label(b, {2, 105, 50, 4}, QStringLiteral("Valor por extenso"));
    b.addMemo({2, 109, 193, 6}, QStringLiteral("VALUEEXT"));

    Report& sub = b.addSubReport({0, 118, 197, 4}, QStringLiteral("ppItemFat"));
    sub.setPipeline(&lines, QStringLiteral("lines"));
    ReportBand& head = sub.title().setHeight(5);
    label(head, {0, 0.5, 25, 4}, QStringLiteral("Código"), kSmall.withBold());
    label(head, {26, 0.5, 100, 4}, QStringLiteral("Descrição"), kSmall.withBold());
    label(head, {127, 0.5, 20, 4}, QStringLiteral("Qtde"), kSmall.withBold()).setAlignment(Qt::AlignRight);
    label(head, {148, 0.5, 24, 4}, QStringLiteral("Valor Unitário"), kSmall.withBold()).setAlignment(Qt::AlignRight);
    label(head, {173, 0.5, 24, 4}, QStringLiteral("Valor Total"), kSmall.withBold()).setAlignment(Qt::AlignRight);
    ReportBand& line = sub.detail().setHeight(4);
    line.addField({0, 0.2, 25, 3.6}, QStringLiteral("PRD_CODFISCAL")).setFont(kSmall);
    line.addField({26, 0.2, 100, 3.6}, QStringLiteral("PRODUTO")).setFont(kSmall);
    line.addField({127, 0.2, 20, 3.6}, QStringLiteral("QTDE")).setFont(kSmall).setAlignment(Qt::AlignRight);
    line.addField({148, 0.2, 24, 3.6}, QStringLiteral("VLRUNIT")).setDisplayFormat(kMoney).setFont(kSmall).setAlignment(Qt::AlignRight);
    line.addField({173, 0.2, 24, 3.6}, QStringLiteral("VLRTOT")).setDisplayFormat(kMoney).setFont(kSmall).setAlignment(Qt::AlignRight);
    r.findElement(QStringLiteral("ppItemFat"))->addMasterLink(QStringLiteral("FATNBR"), QStringLiteral("FATNBR"));

    b.addMemo({0, 124, 197, 8}, QString())
        .setTextRule([](const ReportContext& c) {
            return QStringLiteral("Reconheço(emos) a exatidão desta DUPLICATA DE VENDA MERCANTIL na importância acima que "
                                  "pagarei(emos) à ") +
                   text(c.value(QStringLiteral("COP_NAME"))) +
                   QStringLiteral(" ou a sua ordem na praça e vencimento acima indicados.   ");
        })
        .setWordWrap(true)
        .setStretch(true);
    label(b, {2, 136, 40, 4}, QStringLiteral("Data do Aceite"));
    label(b, {2, 141, 8, 4}, QStringLiteral("EM"));
    field({10, 141, 30, 4}, "ACR_DATE");
    b.addLine({90, 145, 190, 145});
    b.addLabel({90, 146, 100, 4}, QStringLiteral("Assinatura do Sacado")).setAlignment(Qt::AlignHCenter);
    r.pageFooter().setHeight(6).addSystemValue({140, 1, 57, 4}, SystemValue::PageSetDesc).setAlignment(Qt::AlignRight);
}

} // namespace

struct OrderReport::Parts {
    // A pipeline over one of the module's datasets, made only for the datasets the
    // report reads (the others may be closed).
    DataSetPipeline& over(ClientDataSet& dataSet)
    {
        pipelines.push_back(std::make_unique<DataSetPipeline>(dataSet));
        return *pipelines.back();
    }
    std::vector<std::unique_ptr<DataSetPipeline>> pipelines;
    std::unique_ptr<Report> report;
};

namespace {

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
    r.page().margins = QMarginsF(6.35, 6.35, 6.35, 6.35);
    if (kind != OrderReportKind::Duplicate)
        r.addPipeline(kMaster, &p.over(*m.cdsOrderSale));
    switch (kind) {
    case OrderReportKind::Order:
        r.setDocumentName(QStringLiteral("Pedido de Venda"));
        r.setPipeline(&p.over(*m.cdsPrint), QStringLiteral("print"));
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
        declareDuplicate(r, p.over(*m.cdsItemDuplicate));
        break;
    }
}

OrderReport::~OrderReport() = default;

const Report& OrderReport::report() const
{
    return *m_parts->report;
}
