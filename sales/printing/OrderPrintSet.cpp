/*
 * Prepares what a sales order or quote is printed from: the item order, an in-memory set of print
 * rows, the company details on the order, and the folder and file name of a PDF. FillPrintSet
 * walks the items in whatever order their dataset has, so SortItemsForPrint takes effect only if
 * called before it. ApplyCompanyPrintMode works on the order dataset, not on the print set, and
 * FillPrintSet copies none of the fields it changes.
 */
#include "sales/printing/OrderPrintSet.h"

#include "platform/base/ProgramDir.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DisplayFormat.h"
#include "sales/TDmOrderSale.h"

#include <vector>

namespace {

// Both are least row counts, not limits: an order with 20 items still gets 20 rows.
const int kQuoteRows = 43;
const int kOrderRows = 15;

// Quantity is a text column because FillPrintSet stores it already formatted, while prices and
// totals stay money. The note and the TOTAL columns belong to the whole document but sit in the
// same row layout, and are filled on one row only.
std::vector<FieldDef> printColumns()
{
    const FieldType text = FieldType::String;
    const FieldType money = FieldType::Money;
    return {PrintColumn("ODS_ID", text, 12), PrintColumn("ODS_NUMBER", text, 12), PrintColumn("IOS_ID", text, 12),
            PrintColumn("PRD_CODFISCAL", text, 12), PrintColumn("PRD_ID", text, 12), PrintColumn("PRD_DESCRIPTION", text, 200),
            PrintColumn("PRD_SERVICE", text, 1), PrintColumn("PRD_NCM", text, 12), PrintColumn("ODS_OBS", FieldType::Memo),
            PrintColumn("IOS_EMBSALE", text, 5), PrintColumn("IOS_QUANTIDY", text, 10), PrintColumn("IOS_VALUEUNIT", money),
            PrintColumn("PRD_TYPEDISCOUNT", text, 5), PrintColumn("IOS_VALUEDISCOUNT", money),
            PrintColumn("IOS_VALUEACRESCIMO", money),
            PrintColumn("IOS_VALUETOT", money), PrintColumn("IOS_VALUETOTDSCTO", money), PrintColumn("TOTALQTDE", money),
            PrintColumn("TOTALDISCTO", money), PrintColumn("TOTALOUTRDES", money), PrintColumn("TOTALGERAL", money)};
}

QString left(const QString& text, int n)
{
    return text.left(n);
}

} // namespace

// Builds a semicolon-separated list of index fields. ByCode with byKindFirst gives
// "PRD_DESCSERVICE;PRD_CODFISCAL"; byKindFirst with Unchanged gives "PRD_DESCSERVICE" alone.
void SortItemsForPrint(TDmOrderSale& m, PrintItemOrder order, bool byKindFirst)
{
    QString field;
    switch (order) {
    case PrintItemOrder::Unchanged:
        break;
    case PrintItemOrder::ByCode:
        field = QStringLiteral("PRD_CODFISCAL");
        break;
    case PrintItemOrder::ByDescription:
        field = QStringLiteral("PRD_DESCRIPTION");
        break;
    case PrintItemOrder::ByKind:
        field = QStringLiteral("PRD_SERVICE");
        break;
    }
    if (byKindFirst)
        field = field.isEmpty() ? QStringLiteral("PRD_DESCSERVICE") : QStringLiteral("PRD_DESCSERVICE;") + field;
    // An empty list means no sort was asked for, and the index already on the items is left alone.
    if (!field.isEmpty())
        m.cdsItemOrderSale->SetIndexFieldNames(field);
}

// Needs the order and its items open. It moves the item cursor and leaves both the items and the
// print set on their first row.
void FillPrintSet(TDmOrderSale& m)
{
    ClientDataSet* order = m.cdsOrderSale;
    ClientDataSet* items = m.cdsItemOrderSale;
    ClientDataSet* print = m.cdsPrint;
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    const auto i = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
    const auto p = [print](const char* n) { return print->FieldByName(QString::fromLatin1(n)); };
    const int company = o("COP_ID")->asInteger();
    const bool withBarcode = m.Parameter(QStringLiteral("PRINTBARCODE"), company) == QLatin1String("1");
    const bool withReference = m.Parameter(QStringLiteral("SHOWREFENCE"), company) == QLatin1String("1");
    // Decides both the height the table is padded to and whether a closing row may be added after
    // it.
    const bool quote = o("TPT_TYPEOPERATION")->asInteger() == 7;
    const QString orderId = o("ODS_ID")->asString();

    // The set is closed and created anew on each call, so rows of an earlier print cannot remain.
    print->Close();
    print->CreateDataSet(printColumns());
    const OrderItemsSummary summary = m.ItemsSummary();
    for (items->First(); !items->Eof(); items->Next()) {
        print->Append();
        p("ODS_ID")->setAsString(orderId);
        p("ODS_NUMBER")->setAsString(o("ODS_NUMBER")->asString());
        p("IOS_ID")->setAsString(i("IOS_ID")->asString());
        p("PRD_CODFISCAL")->setAsString(i("PRD_CODFISCAL")->asString());
        p("PRD_ID")->setAsString(i("PRD_ID")->asString());
        p("PRD_SERVICE")->setAsString(i("PRD_SERVICE")->asString());
        p("PRD_NCM")->setAsString(i("PRD_NCM")->asString());
        const QString description = i("PRD_DESCRIPTION")->asString();
        // With or without the barcode the text is cut to 50 characters: a description of 30, the
        // separator of 3 and a barcode of 13 make 46 and fit whole.
        QString printed = withBarcode ? left(description + QStringLiteral(" - ") + i("PRD_BARCODE")->asString(), 50)
                                      : left(description, 50);
        // The reference form starts again from the full description, so when both parameters are
        // on it replaces the barcode form, and only the 200-character limit of the column applies.
        if (withReference && !description.isEmpty())
            printed = description + QStringLiteral(" - ") + m.SupplierReference(i("PRD_ID")->asInteger());
        p("PRD_DESCRIPTION")->setAsString(left(printed, 200));
        p("IOS_EMBSALE")->setAsString(i("IOS_EMBSALE")->asString());
        p("IOS_QUANTIDY")->setAsString(DisplayFormat::MoneyText(FieldMoney(i("IOS_QUANTIDY"))));
        // Only "F" prints as an amount; any other value, an empty one included, prints as a
        // percentage.
        p("PRD_TYPEDISCOUNT")->setAsString(FieldText(i("PRD_TYPEDISCOUNT")) == QLatin1String("F") ? QStringLiteral("R$")
                                                                                                  : QStringLiteral("%"));
        p("IOS_VALUEUNIT")->setAsMoney(FieldMoney(i("IOS_VALUEUNIT")));
        p("IOS_VALUEDISCOUNT")->setAsMoney(FieldMoney(i("IOS_VALUEDISCOUNT")));
        // The names cross here: the print set's IOS_VALUETOT takes VALUETOTSDSCTO, and the item's
        // own IOS_VALUETOT goes to IOS_VALUETOTDSCTO.
        p("IOS_VALUETOT")->setAsMoney(FieldMoney(i("VALUETOTSDSCTO")));
        p("IOS_VALUETOTDSCTO")->setAsMoney(FieldMoney(i("IOS_VALUETOT")));
        print->Post();
    }
    items->First();

    // Blank rows keep the item table the height of the printed form.
    const int rows = quote ? kQuoteRows : kOrderRows;
    // An order with 4 items gets 11 blank rows, up to 15; one with 15 or more gets none.
    while (print->RecordCount() < rows) {
        print->Append();
        p("ODS_ID")->setAsString(orderId);
        p("PRD_DESCRIPTION")->setAsString(QStringLiteral(" "));
        p("ODS_OBS")->setAsString(QStringLiteral(" "));
        print->Post();
    }
    print->Last();
    // Gives the totals a row of their own when the last row has a description. An order with
    // exactly 15 items gets a sixteenth row, while one with 16 items gets no extra row and carries
    // the totals on its last item.
    if (!quote && print->RecordCount() <= kOrderRows) {
        if (!p("PRD_DESCRIPTION")->asString().isEmpty()) {
            print->Append();
            p("ODS_ID")->setAsString(orderId);
            print->Post();
        }
    }
    // The note and the document totals are written on the last row alone, so a reader of the print
    // set must look for them there. The cursor is moved again because a row may just have been
    // added.
    print->Last();
    print->Edit();
    p("ODS_OBS")->setAsString(o("ODS_OBS")->isNull() ? QString() : QString::fromUtf8(o("ODS_OBS")->asBytes()));
    p("TOTALQTDE")->setAsMoney(summary.quantity);
    p("TOTALDISCTO")->setAsMoney(FieldMoney(o("ODS_VALUEDISCOUNT")));
    p("TOTALOUTRDES")->setAsMoney(FieldMoney(o("ODS_VALUEDESP")));
    p("TOTALGERAL")->setAsMoney(FieldMoney(o("ODS_VALUETOTGERAL")));
    print->Post();
    print->First();
}

// Mode "1" blanks the company details and mode "2" replaces them with those of the given company;
// any other mode, or no current order, changes nothing. The edit is posted to cdsOrderSale itself,
// so other readers of that dataset see the changed values too.
void ApplyCompanyPrintMode(TDmOrderSale& m, const QString& mode, const ClientDataSet* company)
{
    ClientDataSet* order = m.cdsOrderSale;
    if (!m.HasOrder() || (mode != QLatin1String("1") && mode != QLatin1String("2")))
        return;
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    // A null, closed or empty company, or a field it lacks, yields a null value rather than a
    // failure.
    const auto c = [company](const char* n) {
        const DataField* f = company && company->Active() && !company->IsEmpty() ? company->FindField(QString::fromLatin1(n)) : nullptr;
        return f ? f->value() : QVariant();
    };
    order->Edit();
    if (mode == QLatin1String("1")) {
        for (const char* n : {"COP_NAME", "COP_ADDRESS", "COP_TELEPHONE1", "COP_COMPLETION", "COP_NUMBER", "COP_NEIGHBOR",
                              "CITCOMPANY", "COP_CEP", "COP_DOC"})
            o(n)->clear();
    } else {
        // Mode "2" prints the trade name in place of the registered one, and the document number
        // is still cleared below.
        o("COP_NAME")->setValue(c("COP_FANTASY"));
        for (const char* n : {"COP_ADDRESS", "COP_TELEPHONE1", "COP_COMPLETION", "COP_NUMBER", "COP_NEIGHBOR", "COP_CEP"})
            o(n)->setValue(c(n));
        o("CITCOMPANY")->setAsString(c("CIT_NAME").toString() + QStringLiteral(" - ") + c("CIT_UF").toString());
        o("COP_DOC")->clear();
    }
    order->Post();
}

FieldDef PrintColumn(const char* name, FieldType type, int size)
{
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.size = size;
    return d;
}

// Day and month take two digits and the year four, so the fifth of March gives a folder name
// starting with 0503. Only the path is built; the folder is not created here.
QString MailFolderOf(const QDate& day)
{
    return ProgramFile(QStringLiteral("email/") + day.toString(QStringLiteral("ddMMyyyy")));
}

// Five is a least width, padded with zeros: 42 gives "00042.PDF" and 123456 gives "123456.PDF".
QString QuotePdfName(int orderId)
{
    return QStringLiteral("%1.PDF").arg(orderId, 5, 10, QLatin1Char('0'));
}
