/*
 * Writes a list of products as a semicolon-separated order file named after the server's date. An
 * unconfirmed call to ExportProductList only returns the question; a confirmed one creates and
 * clears the folder, looks up each product's cost, builds the whole text in memory and saves it in
 * one go. Text columns pass through field, which keeps separators out of them, and money columns
 * through amount.
 */
#include "purchasing/ProductExport.h"

#include "core/base/DayLog.h"
#include "core/system/FileHelpers.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/db/DbConnection.h"
#include "purchasing/TDmDriveBuy.h"
#include "purchasing/TextFileBytes.h"

#include <QDir>
#include <QSaveFile>

namespace {

// Each separator becomes one blank, since the layout has no way to quote it: "A;B" becomes "A B".
// Trimming comes first, so a leading ";" still leaves a blank at the front.
QString field(const QString& text)
{
    QString out = text.trimmed();
    for (QChar& c : out)
        if (c == QLatin1Char(';') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return out;
}

QString amount(Money value)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), value);
}

} // namespace

QString ProductExportFolder(const QString& programDir)
{
    return QDir(programDir).filePath(QStringLiteral("CSV"));
}

// Day 5 of month 3 gives a name starting with 000503, followed by the four-digit year. Two exports
// on the same day share one name.
QString ProductExportFileName(const QDate& serverDate)
{
    return QStringLiteral("00") + serverDate.toString(QStringLiteral("ddMMyyyy")) + QStringLiteral(".TXT");
}

QString ProductExportQuestion(const QString& folder)
{
    return QStringLiteral("Os arquivos .xml, .pdf, .TXT, .zip e .fbk da pasta %1 serão apagados antes da exportação. Confirma a exportação?")
        .arg(folder);
}

Outcome ExportProductList(DbConnection& db, const QString& programDir, const std::vector<ExportProduct>& products, const QDate& serverDate,
                          bool confirmed)
{
    // Tested before the question, so an empty list neither asks for confirmation nor touches the
    // folder.
    if (products.empty())
        return Outcome::NothingToDo();
    const QString folder = ProductExportFolder(programDir);
    // Has to come before the folder is created and cleared, because the clearing deletes files.
    if (!confirmed)
        return Outcome::Question(ProductExportQuestion(folder));
    if (!QDir().mkpath(folder))
        return Outcome::Failure(QStringLiteral("Erro ao exportar produto(s)"), QStringLiteral("Não foi possível criar a pasta %1").arg(folder));
    // A folder that could not be cleared is only logged; the export carries on.
    if (!ClearFolderFiles(folder))
        WriteLog(QStringLiteral("Erro ao limpar a pasta de exportação [") + folder + QStringLiteral("]"));

    static const char* const kHeading[] = {"Pedido", "Data", "Codigo", "Descricao", "EAN", "NCM", "Quantidade", "Und",
                                           "ValorCompra", "ValorVenda", "ValorDesconto", "ValorTotal"};
    QString text;
    // Every name is followed by ";", the last one too, so the heading is built like the records
    // below it.
    for (const char* name : kHeading)
        text += QLatin1String(name) + QLatin1Char(';');
    text += QStringLiteral("\r\n");
    const QString order = serverDate.toString(QStringLiteral("ddMMyyyy"));
    const QString date = serverDate.toString(QStringLiteral("dd.MM.yyyy"));
    try {
        for (const ExportProduct& p : products) {
            // A product can have several active price rows; MAX reduces them to the highest cost.
            const DbResult cost = db.query(QStringLiteral("SELECT MAX(PRP_PRICECUST) AS COST FROM PRICEPRODUCT WHERE PRD_ID = :ID AND PRP_STATUS = 'A'"),
                                           {{QStringLiteral("ID"), p.id}});
            const Money buy = cost.isEmpty() ? Money() : AmountOf(cost.value(0, "COST"));
            const qint64 whole = p.stock.units() / Money::UnitsPerOne; // toward zero
            // The order must match kHeading, as a column is known only by its place. ValorTotal
            // uses the uncut stock: 2.5 at 10,00 writes Quantidade 2 but ValorTotal 25,00.
            const QStringList values = {order,
                                        date,
                                        QString::number(p.id),
                                        field(p.description),
                                        field(p.barcode),
                                        field(p.ncm),
                                        QString::number(whole),
                                        field(p.unit),
                                        amount(buy),
                                        amount(p.salePrice),
                                        amount(Money()),
                                        amount(p.stock.mul(p.salePrice))};
            for (const QString& v : values)
                text += v + QLatin1Char(';');
            text += QStringLiteral("\r\n");
        }
    } catch (const DbError& e) {
        // The file has not been opened yet at this point, so a failed query writes nothing.
        return Outcome::Failure(QStringLiteral("Erro ao exportar produto(s)"), e.message());
    }
    const QString path = QDir(folder).filePath(ProductExportFileName(serverDate));
    QSaveFile file(path);
    // QSaveFile puts the data under the final name only on commit, so a failed write leaves no
    // half-written file there. The chain stops at the first step that fails, and errorString
    // describes that step.
    if (!file.open(QIODevice::WriteOnly) || file.write(ToWindows1252(text)) < 0 || !file.commit())
        return Outcome::Failure(QStringLiteral("Erro ao exportar produto(s)"), file.errorString());
    return Outcome::Success(path);
}
