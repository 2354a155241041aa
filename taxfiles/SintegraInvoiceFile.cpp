/*
 * Turns a request for one period into the lines of a Sintegra file. The request is checked first,
 * then a SintegraInvoiceRecords fills a SintegraFile: company, records 10 and 11, the purchase
 * records, the sale records, record 70. On each side the items must be read before the records are
 * added, because those are laid out from what that read left in the builder. A TivraError thrown
 * on the way ends here as a failed Outcome, and saving is a separate step on the built bytes.
 */
#include "taxfiles/SintegraInvoiceFile.h"

#include "core/base/DayLog.h"
#include "platform/base/TivraError.h"
#include "platform/db/DbConnection.h"
#include "platform/taxfiles/TaxText.h"

Outcome CheckInvoiceSintegra(const InvoiceSintegraRequest& request)
{
    const SintegraRun& run = request.run;
    if (!run.start.isValid() || !run.end.isValid())
        return Outcome::Refusal(QStringLiteral("START_DATE"), QStringLiteral("O Periodo deve ser preenchido!"));
    if (run.start > run.end)
        return Outcome::Refusal(QStringLiteral("START_DATE"), QStringLiteral("A data inicial deve ser anterior à data final!"));
    if (!request.r50 && !request.r51 && !request.r53 && !request.r54 && !request.r70)
        return Outcome::Refusal(QStringLiteral("RECORDS"), QStringLiteral("Selecione o tipo do registro a ser gerado!"));
    return Outcome::Success();
}

OutcomeWith<sintegra::SintegraFile::Built> BuildInvoiceSintegra(DbConnection& connection,
                                                                 const InvoiceSintegraRequest& request)
{
    const Outcome checked = CheckInvoiceSintegra(request);
    if (!checked.ok())
        return checked;
    SintegraRun run = request.run;
    // `run` is a copy, so the trimmed, upper-cased name goes into record 11 while the request
    // stays as the caller passed it; a name of blanks alone counts as empty.
    run.responsible = run.responsible.trimmed().toUpper();
    if (run.responsible.isEmpty())
        return Outcome::Refusal(QStringLiteral("RESPONSIBLE"), QStringLiteral("O Responsável deve ser preenchido!"));
    // Record 11 takes the address completion only when this is set.
    run.complement = true;
    try {
        sintegra::SintegraFile file;
        SintegraInvoiceRecords records(connection, file, run);
        if (!records.LoadCompany())
            return Outcome::Refusal(QStringLiteral("COMPANY"), QStringLiteral("Empresa não cadastrada!"));
        records.FillRecord10();
        records.FillRecord11();

        // 51, 53 and 54 describe documents that have their 50.
        const bool r50 = request.r50 || request.r51 || request.r53 || request.r54;
        // Both leaves the two flags true, since each one excludes just the opposite side.
        const bool purchases = request.side != InvoiceSintegraRequest::Sales;
        const bool sales = request.side != InvoiceSintegraRequest::Purchases;
        if (purchases && r50 && records.ProcessBuy(run.company, run.start, run.number, run.end)) {
            records.AddRecord50Buy();
            if (request.r51) records.AddRecord51Buy();
            if (request.r53) records.AddRecord53Buy();
            if (request.r54) records.AddRecord54Buy();
        }
        if (sales && r50 && records.ProcessSale(run.company, run.start, run.number, run.end)) {
            records.AddRecord50Sale();
            if (request.r51) records.AddRecord51Sale();
            if (request.r53) records.AddRecord53Sale();
            if (request.r54) records.AddRecord54Sale();
        }
        // Needs no ProcessBuy, as AddRecord70 runs its own query; 70 can therefore be asked for
        // without any of the 50 group.
        if (purchases && request.r70)
            records.AddRecord70();

        sintegra::SintegraFile::Built built = file.build();
        if (built.leftOut.isEmpty())
            return OutcomeWith<sintegra::SintegraFile::Built>(Outcome::Success(), built);
        WriteLogLines(built.leftOut);
        // A notice rather than a failure: the built file goes back with it and can still be saved.
        const Outcome notice = Outcome::Notice(QStringLiteral("Registros deixados de fora do arquivo:\n")
                                               + built.leftOut.join(QLatin1Char('\n')));
        return OutcomeWith<sintegra::SintegraFile::Built>(notice, built);
    } catch (const TivraError& e) {
        WriteLog(QStringLiteral("Erro ao Processar Sintegra ( ") + e.message() + QStringLiteral(")"));
        return Outcome::Failure(QStringLiteral("Erro ao gerar Sintegra[ ") + e.message() + QStringLiteral(" ]"), e.message());
    }
}

Outcome SaveInvoiceSintegra(const QByteArray& content, const QString& path)
{
    try {
        WriteWholeFile(path, content);
        return Outcome::Success();
    } catch (const TivraError& e) {
        return Outcome::Failure(QStringLiteral("Não foi possível gravar o arquivo Sintegra ") + path, e.message());
    }
}
