/*
 * Copies the items of the loaded order into a dataset in memory whose columns are all text, then
 * hands that dataset to DataSetToCsv, which writes the file. Numbers and dates are therefore
 * turned into text here, row by row, and the column table fixes the names that the row code must
 * use. The walk moves the cursor of the sale's own item dataset. An empty path is the one sign of
 * failure a caller gets; the reason for a caught exception goes to the log.
 */
#include "sales/presale/PreSaleExport.h"

#include "core/base/DayLog.h"
#include "core/system/DataSetCsv.h"
#include "core/system/FileHelpers.h"
#include "platform/base/ProgramDir.h"
#include "platform/dataset/DisplayFormat.h"
#include "sales/TDmOrderSale.h"

#include <QDir>

namespace {

// Pads on the left with zeros, so 123 becomes 0000000123; a positive int has at most ten digits
// and fits.
QString tenDigits(int id)
{
    return QStringLiteral("%1").arg(id, 10, 10, QLatin1Char('0'));
}

// The import reads numbers in the shop's locale without grouping.
QString number(Money value, int decimals)
{
    // Three decimals are used only when exactly 3 is asked for; another value gives two.
    return DisplayFormat::FormatMoney(decimals == 3 ? QStringLiteral("0.000") : QStringLiteral("0.00"), value);
}

} // namespace

QString PreSaleExportFolder()
{
    return ProgramFile(QStringLiteral("CSV"));
}

QString PreSaleMailSubject(const QString& fantasy, int orderId)
{
    return fantasy + QStringLiteral("- PRÉ VENDA [ ") + tenDigits(orderId) + QStringLiteral(" ]");
}

QString ExportPreSale(TDmOrderSale& dm)
{
    try {
        // Tested before the folder is touched: without an order the earlier exports stay.
        if (!dm.HasOrder())
            return QString();
        const QString folder = PreSaleExportFolder();
        // A failed clearing is logged and the export goes on.
        if (!ClearFolderFiles(folder))
            WriteLog(QStringLiteral("Erro ao apagar arquivos de e-mail"));
        QDir().mkpath(folder);
        ClientDataSet* order = dm.cdsOrderSale;
        ClientDataSet* items = dm.cdsItemOrderSale;
        const int id = order->FieldByName(QStringLiteral("ODS_ID"))->asInteger();
        // The names must match the literals given to f() below, and the widths become the sizes of
        // the text fields.
        const struct {
            const char* name;
            int width;
        } columns[] = {{"Pedido", 20}, {"Data", 20}, {"Codigo", 20}, {"Descricao", 100}, {"EAN", 20}, {"NCM", 20},
                       {"Quantidade", 20}, {"Und", 20}, {"ValorCompra", 40}, {"ValorVenda", 40},
                       {"ValorDesconto", 40}, {"ValorTotal", 40}};
        std::vector<FieldDef> defs;
        for (const auto& c : columns) {
            FieldDef d;
            d.name = QString::fromLatin1(c.name);
            d.type = FieldType::String;
            d.size = c.width;
            defs.push_back(d);
        }
        ClientDataSet file;
        file.CreateDataSet(defs);
        const auto f = [&file](const char* n) { return file.FieldByName(QString::fromLatin1(n)); };
        const auto i = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
        for (items->First(); !items->Eof(); items->Next()) {
            const int product = i("PRD_ID")->asInteger();
            // MAX without GROUP BY returns one row even when the product has no active price, with
            // a null in it. The query runs once per item.
            const DbResult cost = dm.Query(QStringLiteral("SELECT MAX(PRP_PRICECUST) FROM PRICEPRODUCT "
                                                          "WHERE PRD_ID = :PRD_ID AND PRP_STATUS = 'A'"),
                                           {{QStringLiteral("PRD_ID"), product}});
            file.Append();
            f("Pedido")->setAsString(QString::number(id));
            f("Data")->setAsString(DisplayFormat::DateText(order->FieldByName(QStringLiteral("ODS_DATE"))->asDate()));
            f("Codigo")->setAsString(QString::number(product));
            f("Descricao")->setAsString(i("PRD_DESCRIPTION")->asString());
            f("EAN")->setAsString(i("PRD_BARCODE")->asString().trimmed());
            f("NCM")->setAsString(i("PRD_NCM")->asString().trimmed());
            f("Quantidade")->setAsString(number(FieldMoney(i("IOS_QUANTIDY")), 3));
            f("Und")->setAsString(i("IOS_EMBSALE")->asString().trimmed());
            f("ValorCompra")->setAsString(number(cost.isEmpty() ? Money() : VariantMoney(cost.value(0, 0)), 2));
            f("ValorVenda")->setAsString(number(FieldMoney(i("IOS_VALUEUNIT")), 2));
            f("ValorDesconto")->setAsString(number(FieldMoney(i("IOS_VALUEDISCOUNT")), 2));
            f("ValorTotal")->setAsString(number(FieldMoney(i("IOS_VALUETOT")), 2));
            file.Post();
        }
        // The loop leaves the cursor past the last row, so it is put back on the first; the row
        // that was current before the export is not restored.
        items->First();
        // Reached after the folder was cleared, so a pre-sale without items still removes the
        // earlier exports.
        if (file.IsEmpty())
            return QString();
        const QString path = folder + QLatin1Char('/') + tenDigits(id) + QStringLiteral(".TXT");
        return DataSetToCsv(file, path) ? path : QString();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao exportar Pré Venda[ ") + QString::fromUtf8(e.what()) + QStringLiteral(" ]"));
        return QString();
    }
}
