/*
 * Puts a loaded pre-sale on paper by one of two ways. ReprintPreSale reloads the order and follows
 * TPT_PRINTMAT: either the module's text lines go to the receipt printer, or cdsPrint is filled
 * and handed to the caller's A4 printer. PrintAfterPosting first settles whether to print at all
 * and then takes the same way with the reprint flag lowered. The functions share the module's
 * datasets, so an index set on the items or an edit of the loaded order is a passing state that
 * has to be taken back.
 */
#include "sales/presale/PreSalePrinting.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "sales/ReceiptPrinting.h"
#include "sales/TDmOrderSale.h"
#include "sales/presale/PreSaleCounter.h"

namespace {

// Columns are looked up by name later, so one that FillPreSalePrintSet writes must be listed here
// first. IOS_QUANTIDY is text, unlike the amounts, because it receives a quantity already
// formatted with a decimal comma.
void preparePrintSet(ClientDataSet* print)
{
    const auto text = [](const char* name, int size) {
        FieldDef d;
        d.name = QString::fromLatin1(name);
        d.type = FieldType::String;
        d.size = size;
        return d;
    };
    const auto money = [](const char* name) {
        FieldDef d;
        d.name = QString::fromLatin1(name);
        d.type = FieldType::Money;
        return d;
    };
    FieldDef obs;
    obs.name = QStringLiteral("ODS_OBS");
    obs.type = FieldType::Memo;
    print->Close();
    print->CreateDataSet({text("ODS_ID", 12), text("ODS_NUMBER", 12), text("IOS_ID", 12), text("PRD_CODFISCAL", 12),
                          text("PRD_ID", 12), text("PRD_DESCRIPTION", 50), text("PRD_SERVICE", 1), text("PRD_NCM", 12),
                          obs, text("IOS_EMBSALE", 5), text("IOS_QUANTIDY", 10), money("IOS_VALUEUNIT"),
                          text("PRD_TYPEDISCOUNT", 5), money("IOS_VALUEDISCOUNT"), money("IOS_VALUEACRESCIMO"),
                          money("IOS_VALUETOT"), money("IOS_VALUETOTDSCTO"), money("TOTALQTDE"), money("TOTALDISCTO"),
                          money("TOTALOUTRDES"), money("TOTALGERAL")});
}

} // namespace

// `printed` is replaced only by the printer's own answer, the last step of the try, so an
// exception on the way leaves it at Nothing.
Outcome PrintPreSaleReceipt(TDmOrderSale& dm, const QString& kind, int exchangeId, const QString& reprint)
{
    Outcome printed = Outcome::NothingToDo();
    try {
        QStringList lines;
        dm.PrintReceiptItems(lines, kind, exchangeId);
        // OPENBOX is read for the company stored in the pre-sale itself.
        const int company = dm.cdsOrderSale->FieldByName(QStringLiteral("COP_ID"))->asInteger();
        ReceiptPrintOptions options;
        options.tancaCut = true;
        // An empty flag counts as a first print. With "S" the condition ends before the parameter
        // is read.
        options.openDrawer = reprint != QLatin1String("S") && dm.Parameter(QStringLiteral("OPENBOX"), company) == QLatin1String("1");
        printed = PrintReceiptLines(lines, options);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro a imprimir[ ") + QString::fromUtf8(e.what()) + QStringLiteral("]"));
    }
    // Outside the try, so the item index is cleared after a failed print too.
    dm.cdsItemOrderSale->SetIndexFieldNames(QString());
    return printed;
}

// Example: two items of a receipt-sized page give 2 rows, 13 blank ones up to 15, and the
// observation as row 16, which also takes the totals.
void FillPreSalePrintSet(PreSaleCounter& counter)
{
    TDmOrderSale& dm = counter.Sale();
    ClientDataSet* order = dm.cdsOrderSale;
    ClientDataSet* items = dm.cdsItemOrderSale;
    ClientDataSet* print = dm.cdsPrint;
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    const auto i = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
    const auto p = [print](const char* n) { return print->FieldByName(QString::fromLatin1(n)); };
    // Totalize runs before the index change and the loop, so nothing it does to the item cursor
    // can disturb the walk.
    const PreSaleTotals totals = counter.Totalize();
    preparePrintSet(print);
    items->SetIndexFieldNames(QStringLiteral("PRD_SERVICE"));
    const bool barcode = counter.Parameter(QStringLiteral("PRINTBARCODE")) == QLatin1String("1");
    const bool reference = counter.Parameter(QStringLiteral("SHOWREFENCE")) == QLatin1String("1");
    for (items->First(); !items->Eof(); items->Next()) {
        print->Append();
        p("ODS_ID")->setValue(o("ODS_ID")->value());
        p("ODS_NUMBER")->setValue(o("ODS_NUMBER")->value());
        for (const char* n : {"IOS_ID", "PRD_CODFISCAL", "PRD_ID", "PRD_SERVICE", "PRD_NCM", "IOS_EMBSALE"})
            p(n)->setAsString(i(n)->asString());
        QString description = i("PRD_DESCRIPTION")->asString();
        if (barcode)
            description += QStringLiteral(" - ") + i("PRD_BARCODE")->asString();
        // Starts again from the plain description: with both parameters on, the supplier's
        // reference replaces the bar code and does not follow it.
        if (reference && !i("PRD_DESCRIPTION")->asString().isEmpty())
            description = i("PRD_DESCRIPTION")->asString() + QStringLiteral(" - ") +
                          dm.SupplierReference(i("PRD_ID")->asInteger());
        p("PRD_DESCRIPTION")->setAsString(description);
        // Three decimals and a comma: a quantity of 2.5 becomes "2,500".
        p("IOS_QUANTIDY")->setAsString(FieldMoney(i("IOS_QUANTIDY")).toPlain(3).replace(QLatin1Char('.'), QLatin1Char(',')));
        // Anything but "F", an empty type included, prints as a percentage.
        p("PRD_TYPEDISCOUNT")->setAsString(FieldText(i("PRD_TYPEDISCOUNT")) == QLatin1String("F") ? QStringLiteral("R$")
                                                                                                  : QStringLiteral("%"));
        p("IOS_VALUEUNIT")->setAsMoney(FieldMoney(i("IOS_VALUEUNIT")));
        p("IOS_VALUEDISCOUNT")->setAsMoney(FieldMoney(i("IOS_VALUEDISCOUNT")));
        p("IOS_VALUEACRESCIMO")->setAsMoney(FieldMoney(i("IOS_VALUEACRESCIMO")));
        // The names cross over here: the print set's IOS_VALUETOT comes from VALUETOTSDSCTO, and
        // the item's IOS_VALUETOT goes to IOS_VALUETOTDSCTO. Copying by equal names would change
        // what the two report columns show.
        p("IOS_VALUETOT")->setAsMoney(FieldMoney(i("VALUETOTSDSCTO")));
        p("IOS_VALUETOTDSCTO")->setAsMoney(FieldMoney(i("IOS_VALUETOT")));
        print->Post();
    }
    const bool quote = o("TPT_TYPEOPERATION")->asInteger() == 7;
    const int page = quote ? 43 : 15;
    // More items than a page holds add no blank rows: 20 items stay 20 rows.
    while (print->RecordCount() < page) {
        print->Append();
        p("ODS_ID")->setValue(o("ODS_ID")->value());
        p("PRD_DESCRIPTION")->setAsString(QStringLiteral(" "));
        print->Post();
    }
    print->Last();
    // After the padding, 15 rows or fewer means 15 items or fewer. A quote or a longer pre-sale
    // gets no observation row.
    if (!quote && print->RecordCount() <= 15 && !o("ODS_OBS")->isNull()) {
        const QString observation = QString::fromUtf8(o("ODS_OBS")->asBytes());
        // A blank row holds a space: it counts as taken.
        if (p("PRD_DESCRIPTION")->asString().isEmpty()) {
            print->Edit();
        } else {
            print->Append();
            p("ODS_ID")->setValue(o("ODS_ID")->value());
        }
        p("PRD_DESCRIPTION")->setAsString(observation);
        print->Post();
    }
    // The cursor is still on the last row, through Last() or the row just posted, so the totals
    // land there.
    print->Edit();
    p("TOTALQTDE")->setAsMoney(FieldMoney(o("ODS_QUANTIDY")));
    p("TOTALDISCTO")->setAsMoney(totals.discount);
    p("TOTALOUTRDES")->setAsMoney(Money());
    p("TOTALGERAL")->setAsMoney(totals.products);
    print->Post();
    items->SetIndexFieldNames(QString());
}

// An order that is not found returns Nothing before anything has been edited, so that early return
// has nothing to undo.
Outcome ReprintPreSale(PreSaleCounter& counter, int number, const PreSaleA4Printer& printA4)
{
    TDmOrderSale& dm = counter.Sale();
    ClientDataSet* order = dm.cdsOrderSale;
    Outcome printed = Outcome::NothingToDo();
    try {
        // Has to come before OpenOrder, which searches by the counter's company.
        if (counter.PreSaleCompanyId() == 0)
            counter.SavedFor(counter.Parameter(QStringLiteral("COMPANY")).toInt());
        dm.OpenOrder(number, counter.PreSaleCompanyId());
        if (order->IsEmpty())
            return printed;
        // The blanked fields count as pending changes of the dataset. That is what the ChangeCount
        // test after the try looks for, also when printing threw.
        if (counter.Parameter(QStringLiteral("COMPANYORDERSALE")) != QLatin1String("0")) {
            order->Edit();
            for (const char* n : {"COP_NAME", "COP_ADDRESS", "COP_TELEPHONE1", "COP_COMPLETION", "COP_NUMBER",
                                  "COP_NEIGHBOR", "CITCOMPANY", "COP_CEP"})
                order->FieldByName(QString::fromLatin1(n))->clear();
            order->Post();
        }
        if (FieldText(order->FieldByName(QStringLiteral("TPT_PRINTMAT"))) != QLatin1String("S")) {
            printed = PrintPreSaleReceipt(dm, QString(), order->FieldByName(QStringLiteral("ODB_ID"))->asInteger(),
                                          counter.IsReprint());
        } else {
            FillPreSalePrintSet(counter);
            if (printA4)
                printA4(dm);
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao imprimir Pré Venda [") + QString::fromUtf8(e.what()) + QStringLiteral("]"));
    }
    // The blanked company block was for the paper only.
    if (order->Active() && order->ChangeCount() > 0)
        order->CancelUpdates();
    return printed;
}

QString NoReceiptPortText()
{
    return QStringLiteral("Nenhum cupom foi impresso: a porta da impressora de cupom não está configurada "
                          "(PRINTPORT na seção [SETTING] do Zafiranta.ini).");
}

// The text is also the key by which PrintAfterPosting looks up the clerk's answer, so asking and
// looking up must both use this function.
QString PrintAfterPostingQuestion()
{
    return QStringLiteral("Deseja imrimir a Pré Venda ?");
}

// Runs twice for one save when the clerk is asked: without an answer it returns the question, and
// called again with a yes it prints.
Outcome PrintAfterPosting(PreSaleCounter& counter, const PreSaleA4Printer& printA4, const Confirmations& answers)
{
    TDmOrderSale& dm = counter.Sale();
    // Run on each way out, so the "Aguarde Imprimindo..." status does not stay on the screen.
    const auto done = [&counter] {
        counter.Totalize();
        counter.SetStatus(1, QStringLiteral("Reimprimir Pré Venda - CTR+P"));
    };
    Outcome printed = Outcome::NothingToDo();
    try {
        // Tested before the port, so a shop that turned this printing off gets no notice about a
        // missing port.
        if (counter.Parameter(QStringLiteral("PRINTPRESALE")) == QLatin1String("1")) {
            done();
            return printed;
        }
        if (Config().PRINTPORT.trimmed().isEmpty()) {
            // Saved all the same; the clerk must know that no paper comes out, and why.
            done();
            return Outcome::Notice(NoReceiptPortText());
        }
        if (!answers.yes(PrintAfterPostingQuestion())) {
            // The screen shows what a no leaves it with while it asks.
            done();
            return Outcome::Question(PrintAfterPostingQuestion());
        }
        counter.SetStatus(1, QStringLiteral("Aguarde Imprimindo..."));
        // Lowered so that the drawer may open for this print, and raised again afterwards so that
        // the next Ctrl+P counts as a reprint.
        counter.SetReprint(false);
        printed = ReprintPreSale(counter, dm.cdsOrderSale->FieldByName(QStringLiteral("ODS_ID"))->asInteger(), printA4);
        counter.SetReprint(true);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao imprimir Pré Venda [") + QString::fromUtf8(e.what()) + QStringLiteral("]"));
    }
    done();
    return printed;
}
