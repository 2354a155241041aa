/*
 * Builds the printed trade duplicate in two stages: filling two in-memory sets, then declaring the
 * report that prints them. ResetDuplicateSets must create the columns before AppendTradeDuplicate
 * is called, once per title, to add one header row and the goods lines of its source document.
 * DeclareTradeDuplicate lays out one page group per title with a subreport for the goods. FATNBR,
 * written to both sets, is what ties the lines to their title. Texts such as dates, documents and
 * the amount in words are formatted while filling, so the layout mostly just places them.
 */
#include "core/printing/TradeDuplicate.h"

#include "core/printing/ReportParts.h"
#include "core/helpers/NumberWords.h"
#include "core/helpers/StateRegistration.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/dataset/EditMask.h"
#include "platform/report/Report.h"

#include <QRegularExpression>

#include <vector>

namespace {

// The goods of the duplicate, summed by product and unit price, per source document.
const char* const kOrderLinesSql =
    "SELECT PRD.PRD_DESCRIPTION, SUM(IOS.IOS_QUANTIDY), IOS.IOS_VALUEUNIT, SUM(IOS.IOS_VALUETOT), PRD.PRD_ID, "
    "PRD.PRD_CODFISCAL FROM ITEMORDERSALE IOS INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IOS.PRD_ID "
    "WHERE IOS.ODS_ID = :ID GROUP BY PRD.PRD_DESCRIPTION, IOS.IOS_VALUEUNIT, PRD.PRD_ID, PRD.PRD_CODFISCAL";
// Returns the same six columns in the same order as the other two queries, because
// AppendTradeDuplicate reads them by position. IS NOT DISTINCT FROM lets a null :PST match items
// whose PST_ID is null, which a plain = would never do. Items with a negative unit price are left
// out.
const char* const kSaleLinesSql =
    "SELECT PRD.PRD_DESCRIPTION, SUM(IPS.IPS_QUANTIDY), IPS.IPS_VALUEUNIT, SUM(IPS.IPS_VALUETOT), PRD.PRD_ID, "
    "PRD.PRD_CODFISCAL FROM ITEMPOINTSALE IPS INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IPS.PRD_ID "
    "WHERE IPS.POS_ID = :ID AND IPS.PST_ID IS NOT DISTINCT FROM :PST AND IPS.IPS_VALUEUNIT >= 0 "
    "GROUP BY PRD.PRD_DESCRIPTION, IPS.IPS_VALUEUNIT, PRD.PRD_ID, PRD.PRD_CODFISCAL";
const char* const kInvoiceLinesSql =
    "SELECT PRD.PRD_DESCRIPTION, SUM(IDS.IDS_QUANTIDY), IDS.IDS_VALUEUNIT, SUM(IDS.IDS_VALUETOT), PRD.PRD_ID, "
    "PRD.PRD_CODFISCAL FROM ITEMDRIVESALE IDS INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IDS.PRD_ID "
    "WHERE IDS.DVS_ID = :ID GROUP BY PRD.PRD_DESCRIPTION, IDS.IDS_VALUEUNIT, PRD.PRD_ID, PRD.PRD_CODFISCAL";

const char* const kCepMask = "99.999-999;0;_";
const char* const kPhoneMask = "(99)9999-9999;0;_";
const char* const kCnpjMask = "99.999.999/9999-99;0;_";
const char* const kCpfMask = "999.999.999-99;0;_";

// A duplicate's lines stand in a table of this many rows.
const int kDuplicateLines = 14;

const QString kCompany = QStringLiteral("company");
const QString kMoney = QStringLiteral(",0.00");
const ReportFont kSmall = ReportFont().withSize(7);
const ReportFont kBold = ReportFont().withBold();
const ReportFont kTitle = ReportFont().withBold().withSize(11);

FieldDef column(const char* name, FieldType type, int size = 0)
{
    return FieldDef::of(QString::fromLatin1(name), type, size);
}

// Dates are text of 10 characters because they arrive already formatted as dd/mm/yyyy. TOTAL stays
// Money, so the report applies the display format. A field written by AppendTradeDuplicate or
// named in the layout needs its column here.
std::vector<FieldDef> duplicateColumns()
{
    const FieldType text = FieldType::String;
    return {column("COP_NAME", text, 60), column("COP_ADDRESS", text, 60), column("COP_NEIGHBOR", text, 60),
            column("CITCOMPANY", text, 60), column("CITUF", text, 2), column("COP_CEP", text, 12),
            column("COP_TELEPHONE1", text, 20), column("COP_DOC", text, 20), column("COP_INSESTADUAL", text, 20),
            column("ACR_ID", text, 12), column("TOTAL", FieldType::Money), column("ACR_DATEVENCTO", text, 10),
            column("PEO_NAME", text, 60), column("PEO_ADDRESS", text, 60), column("PEO_NEIGHBOR", text, 60),
            column("CIT_NAME", text, 60), column("PEO_CEP", text, 12), column("CIT_UF", text, 2),
            column("PEO_TELEPHONE1", text, 20), column("PEO_DOC", text, 20), column("PEO_INSESTADUAL", text, 20),
            column("ACR_DATE", text, 10), column("FATNBR", FieldType::Integer), column("VALUEEXT", text, 300),
            column("ODP_ID", FieldType::Integer)};
}

// QTDE is text since the quantity is formatted while filling; the two prices stay Money and are
// formatted by the report.
std::vector<FieldDef> lineColumns()
{
    const FieldType text = FieldType::String;
    return {column("FATNBR", FieldType::Integer), column("PRODUTO", text, 50), column("PRD_ID", FieldType::Integer),
            column("QTDE", text, 20),          column("VLRUNIT", FieldType::Money), column("VLRTOT", FieldType::Money),
            column("PARCELA", text, 12),       column("PRD_CODFISCAL", text, 50)};
}

// Query values may come as Money or as another numeric type: Money passes unchanged, the rest goes
// through double and is rounded. Null or invalid gives zero.
Money variantMoney(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return Money();
    if (v.userType() == qMetaTypeId<Money>())
        return v.value<Money>();
    return Money::fromDoubleRounded(v.toDouble());
}

// A Float field is rounded half up, other types are read as Money directly, and null counts as
// zero. The field itself must exist, since the pointer is not tested.
Money fieldMoney(const DataField* field)
{
    if (field->isNull())
        return Money();
    if (field->type() == FieldType::Float)
        return Money::fromDoubleRounded(field->asFloat(), Rounding::HalfUp);
    return field->asMoney();
}

// An absent field, a null and a stored 0 all give 0, so callers can test the result as "has such a
// document" or as a type flag.
int key(const DataField* f)
{
    return f && !f->isNull() ? f->asInteger() : 0;
}

// The amount in words between the asterisks; a title of nothing has no words.
QString valueInWords(Money total)
{
    // Rounding comes before the comparison, so an amount that only rounds up to the threshold
    // still gets its words. Below it the result is just the ten asterisks.
    const Money centavos = total.rounded(2, Rounding::HalfEven);
    const QString words = centavos >= Money::fromUnits(100) ? MoneyToWords(centavos) : QString();
    return QStringLiteral("*****") + words + QStringLiteral("*****");
}

using namespace reportparts;

} // namespace

// Closes and recreates both sets together, so that no line is left without the title it belongs
// to.
void ResetDuplicateSets(ClientDataSet& duplicates, ClientDataSet& lines)
{
    duplicates.Close();
    duplicates.CreateDataSet(duplicateColumns());
    lines.Close();
    lines.CreateDataSet(lineColumns());
}

// A positive downloaded value wins over the title's total: 40.00 downloaded of 150.00 gives 40.00,
// while null, zero or a negative value gives 150.00. AppendTradeDuplicate uses the result for both
// the figure and the words, so the two agree.
Money DuplicateAmount(const ClientDataSet& list)
{
    const Money paid = fieldMoney(list.FieldByName(QStringLiteral("ACR_VALUEDOWNLOADED")));
    return paid > Money() ? paid : fieldMoney(list.FieldByName(QStringLiteral("TOTAL")));
}

// Works on the row the list stands on and does not move it; the caller walks the list. The header
// row is posted before the goods are queried, so it exists even when no goods are found.
void AppendTradeDuplicate(const ClientDataSet& list, ClientDataSet& dup, ClientDataSet& lines, const DuplicateQuery& query,
                          const DuplicateRules& rules)
{
    const auto r = [&list](const char* n) { return list.FieldByName(QString::fromLatin1(n)); };
    const auto d = [&dup](const char* n) { return dup.FieldByName(QString::fromLatin1(n)); };
    const auto l = [&lines](const char* n) { return lines.FieldByName(QString::fromLatin1(n)); };
    const auto mask = [](const char* m, const QString& v) { return FormatMaskText(QString::fromLatin1(m), v); };
    const int title = r("TITULO")->asInteger();
    dup.Append();
    // These fields have the same name in both sets and are copied as they are. COP_DOC,
    // COP_INSESTADUAL and COP_TELEPHONE1 are overwritten below when the rules ask for masks,
    // otherwise the raw text stays.
    for (const char* n : {"COP_NAME", "COP_ADDRESS", "COP_NEIGHBOR", "CITCOMPANY", "CITUF", "COP_TELEPHONE1", "COP_DOC",
                          "COP_INSESTADUAL", "PEO_NAME", "PEO_ADDRESS", "PEO_NEIGHBOR", "CIT_NAME", "CIT_UF"})
        d(n)->setAsString(r(n)->asString());
    if (rules.maskCompany) {
        // A non-zero COP_TYPE takes the CNPJ mask and a state registration formatted for CITUF;
        // zero, null or an absent field takes the CPF mask and ISENTO.
        const bool company = key(r("COP_TYPE")) != 0;
        d("COP_DOC")->setAsString(mask(company ? kCnpjMask : kCpfMask, r("COP_DOC")->asString()));
        d("COP_INSESTADUAL")
            ->setAsString(company ? FormatStateRegistration(r("COP_INSESTADUAL")->asString(), r("CITUF")->asString())
                                  : QStringLiteral("ISENTO"));
        d("COP_TELEPHONE1")->setAsString(mask(kPhoneMask, r("COP_TELEPHONE1")->asString()));
    }
    d("COP_CEP")->setAsString(mask(kCepMask, r("COP_CEP")->asString()));
    d("PEO_CEP")->setAsString(mask(kCepMask, r("PEO_CEP")->asString()));
    d("PEO_TELEPHONE1")->setAsString(mask(kPhoneMask, r("PEO_TELEPHONE1")->asString()));
    // FATNBR links the lines: the title's own key, which the list's ACR_ID is not
    // when the payment prints bank slips (the instalment follows the key there).
    d("FATNBR")->setAsInteger(title);
    // The printed number joins title and instalment: ACR_ID "1234 " with ACR_NUMBERPARC 2 gives
    // "1234/2".
    d("ACR_ID")->setAsString(r("ACR_ID")->asString().trimmed() + QLatin1Char('/') + r("ACR_NUMBERPARC")->asString());
    const Money total = DuplicateAmount(list);
    d("TOTAL")->setAsMoney(total);
    const int order = key(r("ODS_ID"));
    const int invoice = key(r("DVS_ID"));
    const int sale = key(r("POS_ID"));
    // The first key that is set gives the printed document number, in the order of order, invoice,
    // sale. With invoice 50 and sale 80 it is 50. All three unset gives 0.
    d("ODP_ID")->setAsInteger(order ? order : invoice ? invoice : sale);
    d("ACR_DATEVENCTO")->setAsString(DisplayFormat::DateText(r("ACR_DATEVENCTO")->asDate()));
    // Zero, null or an absent PEO_TYPE means a person here: CPF mask and ISENTO instead of CNPJ
    // and a registration.
    const bool person = key(r("PEO_TYPE")) == 0;
    d("PEO_DOC")->setAsString(mask(person ? kCpfMask : kCnpjMask, r("PEO_DOC")->asString()));
    d("PEO_INSESTADUAL")
        ->setAsString(person ? QStringLiteral("ISENTO")
                             : FormatStateRegistration(r("PEO_INSESTADUAL")->asString(), r("CIT_UF")->asString()));
    d("ACR_DATE")->setAsString(DisplayFormat::DateText(r("ACR_SYSDATE")->asDate()));
    d("VALUEEXT")->setAsString(valueInWords(total));
    dup.Post();

    // Stays null when the title has no order, sale or invoice; then no query runs and the empty
    // result has no rows to copy.
    const char* sql = nullptr;
    QVariantMap params;
    // One document alone supplies the goods, tried in the order of order, sale, invoice. A title
    // holding both a sale and an invoice therefore lists the sale's items.
    if (order) {
        sql = kOrderLinesSql;
        params.insert(QStringLiteral("ID"), order);
    } else if (sale) {
        sql = kSaleLinesSql;
        params.insert(QStringLiteral("ID"), sale);
        // The invalid QVariant stands for null, which the sale query compares with IS NOT DISTINCT
        // FROM.
        params.insert(QStringLiteral("PST"), r("PST_ID")->isNull() ? QVariant() : QVariant(r("PST_ID")->asInteger()));
    } else if (invoice) {
        sql = kInvoiceLinesSql;
        params.insert(QStringLiteral("ID"), invoice);
    }
    const DbResult goods = sql ? query(QString::fromLatin1(sql), params) : DbResult();
    // Only titles from an order carry the instalment on their lines; for other origins PARCELA is
    // empty.
    const QString instalment = order ? r("ACR_NUMBERPARC")->asString() : QString();
    for (int row = 0; row < goods.rowCount(); ++row) {
        lines.Append();
        l("PARCELA")->setAsString(instalment);
        l("FATNBR")->setAsInteger(title);
        l("PRODUTO")->setAsString(goods.value(row, 0).toString());
        l("QTDE")->setAsString(DisplayFormat::FormatMoney(QStringLiteral("#,0.00"), variantMoney(goods.value(row, 1))));
        l("PRD_ID")->setAsInteger(goods.value(row, 4).toInt());
        // A product without a fiscal code, or with one made of blanks, shows its PRD_ID in the
        // code column.
        const QString fiscal = goods.value(row, 5).toString().trimmed();
        l("PRD_CODFISCAL")->setAsString(fiscal.isEmpty() ? goods.value(row, 4).toString() : fiscal);
        // Prices and totals are stored without their sign, so a negative amount from the source
        // appears as positive.
        l("VLRUNIT")->setAsMoney(variantMoney(goods.value(row, 2)).abs());
        l("VLRTOT")->setAsMoney(variantMoney(goods.value(row, 3)).abs());
        lines.Post();
    }
    const bool blankLines = order || (rules.blankLinesForEveryOrigin);
    if (blankLines && goods.rowCount() < kDuplicateLines - 1) {
        // Numbering goes on after the goods: 3 goods rows give n = 4 to 14, eleven blank lines and
        // 14 in all. A document with 14 rows or more gets none.
        for (int n = goods.rowCount() + 1; n <= kDuplicateLines; ++n) {
            lines.Append();
            l("PARCELA")->setAsString(instalment);
            l("FATNBR")->setAsInteger(title);
            // PRD_ID holds the line's position here, not a product key. The report prints
            // PRD_CODFISCAL, which stays unset on blank lines.
            l("PRD_ID")->setAsInteger(n);
            lines.Post();
        }
    }
}

// Declares layout only; values are read when the report runs. Boxes are placed by fixed offsets in
// the detail band, so moving or enlarging one means shifting those under it as well.
void DeclareTradeDuplicate(Report& r, ReportPipeline& lines)
{
    // Each new FATNBR starts a page, so two titles never share one even when their printed numbers
    // are equal.
    r.addGroup({QStringLiteral("FATNBR")}).setNewPage(true);
    ReportBand& b = r.detail().setHeight(200);
    const auto field = [&b](const QRectF& rect, const char* name) -> ReportElement& {
        return b.addField(rect, QString::fromLatin1(name));
    };
    b.addBox({0, 0, 197, 34});
    // The picture comes from the pipeline named "company", not from the duplicate's row, so the
    // report needs a pipeline of that name.
    b.addImage({2, 2, 34, 24}, kCompany, QStringLiteral("COP_PICTURE")).setImageFit(ImageFit::Proportional);
    field({40, 2, 110, 6}, "COP_NAME").setFont(kTitle);
    label(b, {150, 2, 45, 6}, QStringLiteral("Fatura / Duplicata"), kTitle).setAlignment(Qt::AlignRight);
    pairs(b, 9, {{"Endereço:", 40, 90, rowText("COP_ADDRESS")}, {"Bairro:", 145, 40, rowText("COP_NEIGHBOR")}});
    // The duplicate's row holds the CEP already masked; its digits take the mask again.
    pairs(b, 14, {{"Cep:", 40, 25,
                   [](const ReportContext& c) {
                       QString cep = text(c.value(QStringLiteral("COP_CEP")));
                       // "12.345-678" becomes "12345678" and prints as "12345-678". Without any
                       // digits the rule returns empty text, so no bare mask is printed.
                       cep.remove(QRegularExpression(QStringLiteral("[^0-9]")));
                       return cep.isEmpty() ? QString() : FormatMaskText(QStringLiteral("99999-999;0;_"), cep);
                   }},
                  {"Cidade:", 80, 55, rowText("CITCOMPANY")}, {"UF:", 150, 10, rowText("CITUF")}});
    pairs(b, 19, {{"CNPJ:", 40, 40, rowText("COP_DOC")}, {"Insc. Est.:", 100, 40, rowText("COP_INSESTADUAL")}});
    pairs(b, 24, {{"Fone:", 40, 40, rowText("COP_TELEPHONE1")}});

    b.addBox({0, 36, 197, 16});
    // The columns meet edge to edge across the box: 0 + 40 = 40, 40 + 45 = 85, 85 + 50 = 135, 135
    // + 62 = 197. Changing one width means moving the columns after it.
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
        // TOTAL is the one Money column in this table; the others are text or a whole number and
        // print as stored.
        if (QLatin1String(col.field) == QLatin1String("TOTAL"))
            f.setDisplayFormat(kMoney);
    }
    // This box has captions only; no value of the title is printed beside them.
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

    // The goods come from their own pipeline, so the subreport walks the lines set while the outer
    // report stands on one title. The element's name is used again below to find it for the link.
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
    // Limits the subreport to lines whose FATNBR equals that of the current title; without it the
    // goods would not be tied to their title.
    r.findElement(QStringLiteral("ppItemFat"))->addMasterLink(QStringLiteral("FATNBR"), QStringLiteral("FATNBR"));

    // Bound to no field: the rule builds the sentence around the company's name for each title.
    // Word wrap and stretch leave room for a long name.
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
    // Prints the title's own date, taken from ACR_SYSDATE while filling, not the day of printing.
    field({10, 141, 30, 4}, "ACR_DATE");
    b.addLine({90, 145, 190, 145});
    b.addLabel({90, 146, 100, 4}, QStringLiteral("Assinatura do Sacado")).setAlignment(Qt::AlignHCenter);
    r.pageFooter().setHeight(6).addSystemValue({140, 1, 57, 4}, SystemValue::PageSetDesc).setAlignment(Qt::AlignRight);
}
