/*
 * Turns a screen request into one Sintegra text file: the input is checked, the output folder is
 * cleared, the chosen record sections are added in a fixed order, and the file is written by a
 * single call at the end. One SintegraInvoiceRecords reads the rows and feeds one SintegraFile, so
 * the Process calls come before the sections that use their rows. Refusals, failures and a caught
 * TivraError all come back as an Outcome.
 */
#include "taxfiles/SintegraRunner.h"

#include "core/base/DayLog.h"
#include "core/sql/SqlRoutines.h"
#include "platform/base/TivraError.h"
#include "platform/db/DbConnection.h"
#include "platform/taxfiles/SintegraLayout.h"

#include <QDir>

// Switches records on but not off, so a dependent pulls in its base: with R53 as the only one set,
// R50 ends up set too, while R70 and R74 keep the user's choice.
void SintegraSwitches::applyDependencies()
{
    if (on[R51] || on[R53] || on[R54])
        on[R50] = true;
    if (on[R60D] || on[R60I] || on[R60R])
        on[R60MA] = true;
}

OutcomeWith<QString> WriteSintegraFile(DbConnection& connection, SintegraRequest& request, const QString& baseFolder)
{
    const SintegraRun& run = request.run;
    SintegraSwitches& sw = request.switches;
    if (sw.on[SintegraSwitches::R74] && (!run.inventoryStart.isValid() || !run.inventoryEnd.isValid()))
        return Outcome::Refusal(QStringLiteral("INVENTORY_START"), QStringLiteral("Data do Inventário deve ser preenchido!"));
    sw.applyDependencies();
    try {
        sintegra::SintegraFile file;
        SintegraInvoiceRecords records(connection, file, run);
        if (!records.LoadCompany())
            return Outcome::Refusal(QStringLiteral("COMPANY"), QStringLiteral("Empresa não cadastrada!"));
        if (!run.start.isValid() || !run.end.isValid())
            return Outcome::Refusal(QStringLiteral("START_DATE"), QStringLiteral("O Periodo deve ser preenchido!"));
        if (run.start > run.end)
            return Outcome::Refusal(QStringLiteral("START_DATE"), QStringLiteral("A data inicial deve ser anterior à data final!"));
        if (run.responsible.trimmed().isEmpty())
            return Outcome::Refusal(QStringLiteral("RESPONSIBLE"), QStringLiteral("O Responsável deve ser preenchido!"));

        // The checks that refuse a request stand above this point because the loop below deletes
        // the earlier files; a refused run must leave them in place.
        QDir folder(baseFolder);
        if (!folder.mkpath(QStringLiteral("Sintegra")) || !folder.cd(QStringLiteral("Sintegra")))
            return Outcome::Failure(QStringLiteral("Não foi possível criar a pasta Sintegra"), baseFolder);
        for (const QString& old : folder.entryList({QStringLiteral("*.txt")}, QDir::Files))
            folder.remove(old);
        const QDate today = QDate::fromString(DateTimeServer(connection, QStringLiteral("D")), QStringLiteral("dd/MM/yyyy"));
        if (!today.isValid())
            return Outcome::Failure(QStringLiteral("Erro ao gerar Sintegra[ data do servidor indisponível ]"));
        const QString path = folder.filePath(QStringLiteral("Sintegra_") + today.toString(QStringLiteral("ddMMyyyy"))
                                             + QStringLiteral(".txt"));

        records.FillRecord10();
        records.FillRecord11();
        // The 0 sets no document number, so the whole period is read. When the rows cannot be read
        // the flag stays false and that side's 50 to 54 are skipped, while 70 and 74 depend on the
        // request's switch alone.
        const bool buy = request.purchases && records.ProcessBuy(run.company, run.start, 0, run.end);
        const bool sale = request.sales && records.ProcessSale(run.company, run.start, 0, run.end);
        using S = SintegraSwitches;
        if (buy && sw.on[S::R50]) records.AddRecord50Buy();
        if (sale && sw.on[S::R50]) records.AddRecord50Sale();
        if (buy && sw.on[S::R51]) records.AddRecord51Buy();
        if (sale && sw.on[S::R51]) records.AddRecord51Sale();
        if (buy && sw.on[S::R53]) records.AddRecord53Buy();
        if (sale && sw.on[S::R53]) records.AddRecord53Sale();
        if (buy && sw.on[S::R54]) records.AddRecord54Buy();
        if (sale && sw.on[S::R54]) records.AddRecord54Sale();
        if (request.sales && sw.on[S::R60MA]) {
            records.AddRecord60M();
            // AddRecord60M sets the last Z date, so it has to run first; without a valid date
            // there is no bound for the day items, and 60D, 60I and 60R are skipped.
            if (records.lastZDate().isValid() && sw.on[S::R60D]) {
                // Returning here comes before file.write, so a failed serial update leaves no
                // file.
                if (!records.UpdateCounterSerials())
                    return Outcome::Failure(QStringLiteral("Erro ao atualizar registr Sintegra!"));
                records.AddRecord60D();
            }
            if (records.lastZDate().isValid() && sw.on[S::R60I])
                records.AddRecord60I();
            if (records.lastZDate().isValid() && sw.on[S::R60R])
                records.AddRecord60R();
        }
        if (request.purchases && sw.on[S::R70]) records.AddRecord70();
        if (request.purchases && sw.on[S::R74]) records.AddRecord74();

        const sintegra::SintegraFile::Built built = file.write(path);
        // Left-out records do not undo the run: the caller gets a notice together with the path.
        if (!built.leftOut.isEmpty()) {
            WriteLogLines(built.leftOut);
            Outcome done = Outcome::Notice(QStringLiteral("Registros deixados de fora do arquivo:\n") + built.leftOut.join(QLatin1Char('\n')));
            return OutcomeWith<QString>(done, path);
        }
        return OutcomeWith<QString>(Outcome::Success(), path);
    } catch (const TivraError& e) {
        return Outcome::Failure(QStringLiteral("Erro ao gerar Sintegra[ ") + e.message() + QStringLiteral(" ]"), e.message());
    }
}
