/*
 * Cancels a terminal's last sale in a fixed order: the document on its device, then the sale and
 * its XML row, then the order's return and the stored procedures, and last the paper. FindLastSale
 * picks the sale, LastSaleQuestion words the confirmation and CancelLastSale drives the rest. The
 * SAT and NFC-e branches both answer a DeviceStep, whose documents feed the recording and the
 * printing. They share the data module's open sale and XML datasets, and the XML cursor must stay
 * on the authorised row until the cancellation is written over it.
 */
#include "pos/LastSaleCancellation.h"

#include "pos/CfeEmission.h"
#include "pos/ConsumerNfe.h"
#include "pos/SaleStates.h"
#include "pos/TDmBasicEcf.h"

#include "core/base/DayLog.h"
#include "core/system/PosPrinterSetup.h"
#include "platform/devices/PaperCutTable.h"
#include "platform/devices/PosPrinter.h"
#include "platform/base/ProgramDir.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/db/DbConnection.h"
#include "platform/devices/sat/CfeXml.h"
#include "platform/devices/sat/SatClient.h"
#include "platform/devices/sat/SatError.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/NfeEvent.h"
#include "platform/fiscal/ws/NfeResults.h"
#include "platform/fiscal/ws/NfeWebServices.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// Two prefixes tell the cashier how far it went: the first for a cancellation that did not go
// through, the second for one whose recording in the database failed.
const QString kNotCancelled = QStringLiteral("Venda não cancelada! ");
const QString kNotRecorded = QStringLiteral("Erro ao gravar Cancelamento de Venda! ");

// The hand-over file of a cancelled imported order: "Cancelado/<order>.txt" with
// "<order>;C;ddmmyyyy" appended.
void writeHandOverFile(int orderId, const QDate& day)
{
    const QString folder = ProgramFile(QStringLiteral("Cancelado"));
    QDir().mkpath(folder);
    // The file is opened for appending, so an order cancelled twice keeps both lines. Order 152
    // cancelled on 5 March 2024 adds "152;C;05032024" to 152.txt.
    QFile file(QDir(folder).filePath(QString::number(orderId) + QStringLiteral(".txt")));
    // The exception ends in handOrderBack, which logs it; the cancellation itself goes on.
    if (!file.open(QIODevice::Append | QIODevice::Text))
        throw TivraError(QStringLiteral("Não foi possível gravar ") + file.fileName() + QStringLiteral(": ") +
                         file.errorString());
    file.write((QString::number(orderId) + QStringLiteral(";C;") + day.toString(QStringLiteral("ddMMyyyy")) +
                QLatin1Char('\n'))
                   .toUtf8());
}

// The order goes back to the back office once its sale is cancelled.
void handOrderBack(TDmBasicEcf& ecf, int orderId, const QDate& day)
{
    // An order id of 0 means the sale did not come from an order, so there is nothing to give
    // back.
    if (orderId <= 0)
        return;
    // The sale is already recorded as cancelled here, so a failure is logged and not passed up.
    // The flag is updated before the file is written: if the update throws, no hand-over file
    // announces the order.
    try {
        ecf.Connection().execute(QStringLiteral("UPDATE ORDERSALE SET ODS_EXPORTED = 'N' WHERE ODS_ID = :ODS_ID"),
                                 {{"ODS_ID", orderId}});
        if (ecf.Setting("PST_IMPORTSALE") == QLatin1String("S"))
            writeHandOverFile(orderId, day);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao excluir Venda Retaguarda! ") + ErrorMessage(e));
    }
}

void runProcedures(TDmBasicEcf& ecf, int posId)
{
    DbConnection& db = ecf.Connection();
    // Each procedure has its own try block, so a failure in the first does not keep the second
    // from running. Neither failure changes the outcome the cashier sees.
    try {
        db.execute(QStringLiteral("EXECUTE PROCEDURE SP_UPDATEFINANCPOINTSALE(:COP_ID, :POS_ID, :PST_ID)"),
                   {{"COP_ID", ecf.CompanyId()}, {"POS_ID", posId}, {"PST_ID", ecf.TerminalId()}});
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("ERRO AO EXECUTAR SP_UPDATEFINANCPOINTSALE( ") + ErrorMessage(e) + QStringLiteral(")"));
    }
    try {
        db.execute(QStringLiteral("EXECUTE PROCEDURE SP_UPDSEQUENCE"));
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("ERRO AO EXECUTAR SP_UPDSEQUENCE( ") + ErrorMessage(e) + QStringLiteral(")"));
    }
}

// The sale's authorised XML row made current; false when it has none.
bool locateAuthorisedXml(ClientDataSet& xml)
{
    // The found row is left current on purpose: the callers read PSL_XML from it, and
    // CancelLastSale later edits that same row. Moving the cursor in between would overwrite the
    // wrong document.
    for (xml.First(); !xml.Eof(); xml.Next())
        if (xml.FieldByName(QStringLiteral("PSL_TYPE"))->asString().compare(QString(QChar(SaleFlags::XmlAuthorised)),
                                                                               Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// What the device branch hands to the recording and printing steps. An empty cancellation with a
// successful outcome is valid: it is the result on a terminal that is neither SAT nor NFC-e, and
// it leaves the XML row untouched and prints nothing.
struct DeviceStep {
    Outcome outcome;          // Done when the document was cancelled
    QByteArray cancellation;  // the cancellation document stored in the XML row
    QByteArray authorised;    // the document it cancelled
    QString receipt;          // the NFC-e event's receipt markup
};

QString keyGroups(const QString& key)
{
    // Splits the key into blocks of four for reading, so "123456789" becomes "1234 5678 9"; a
    // shorter last block is kept, and an empty key gives an empty text.
    QStringList groups;
    for (int i = 0; i < key.size(); i += 4)
        groups << key.mid(i, 4);
    return groups.join(QLatin1Char(' '));
}

// The receipt of a registered cancellation event.
QString eventReceipt(const TDmBasicEcf& ecf, const QString& key, const EventResult& answer, const QString& justification)
{
    // The rule is 48 characters wide, the same width the sale's own NFC-e receipt is printed with.
    const QString rule(48, QLatin1Char('-'));
    // The trade name heads the receipt; the registered company name stands in when it is blank.
    const QString fantasy = ecf.Setting("COP_FANTASY").trimmed();
    QStringList l;
    l << QStringLiteral("<ce><n>") + (fantasy.isEmpty() ? ecf.Setting("COP_NAME").trimmed() : fantasy) + QStringLiteral("</n></ce>");
    l << QStringLiteral("<ce>CNPJ: ") + ecf.Setting("COP_DOC").trimmed() + QStringLiteral("</ce>");
    l << rule;
    l << QStringLiteral("<ce><n>CANCELAMENTO DE NFC-e</n></ce>");
    l << QStringLiteral("<ce>Evento registrado: ") + answer.status.text() + QStringLiteral("</ce>");
    l << rule;
    l << QStringLiteral("Chave de acesso:");
    l << QStringLiteral("<ce>") + keyGroups(key) + QStringLiteral("</ce>");
    l << QStringLiteral("Protocolo do cancelamento: ") + answer.nProt;
    l << QStringLiteral("Data do registro: ") + answer.dhRegEvento;
    l << QStringLiteral("Justificativa: ") + justification;
    return l.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The cancelled note kept among the company's files.
void saveCancelledNote(const QString& folder, const QString& key, const QByteArray& note)
{
    // A blank folder means no copies are kept, and an empty note would leave a useless file, so
    // both end quietly.
    if (folder.trimmed().isEmpty() || note.isEmpty())
        return;
    QFile file(QDir(folder.trimmed()).filePath(key + QStringLiteral(".XML")));
    // The authority has already registered the event when this runs, so a folder or disk error is
    // logged and does not turn the cancellation into a failure. Comparing the written length also
    // catches a partly written file.
    if (!QDir().mkpath(folder.trimmed()) || !file.open(QIODevice::WriteOnly) || file.write(note) != note.size())
        WriteLog(QStringLiteral("Erro ao Criar Diretório: ") + file.fileName() + QStringLiteral(" ") + file.errorString());
}

// The cancellation on paper: the receipt printer with its cut and the drawer, or the
// SAT extract's report form.
Outcome printCancellation(TDmBasicEcf& ecf, const DeviceStep& step, const LastSaleCancellationHooks& hooks)
{
    // A model below 1 means no receipt printer: the SAT extract then goes to the preview hook, if
    // one is set, and the NFC-e receipt is not printed.
    const int model = ecf.Setting("PST_SATMODELPRINT").toInt();
    QString markup = step.receipt;
    // A SAT step carries no receipt markup, so its text is built here from the cancellation and
    // the document it cancelled. An NFC-e step arrives with its markup ready.
    if (ecf.TerminalKind() == QChar(SaleFlags::EquipmentSat)) {
        CfeExtract extract;
        try {
            extract = CfeCancellationExtractOf(ReadEmittedCfe(step.cancellation), ReadEmittedCfe(step.authorised),
                                               CfeExtractShopOf(ecf));
        } catch (const SatError& e) {
            return Outcome::Failure(QStringLiteral("O CF-e de cancelamento não pôde ser lido!"), e.message());
        }
        if (model < 1)
            return hooks.previewSatCancellation ? hooks.previewSatCancellation(extract) : Outcome::NothingToDo();
        markup = CfeExtractMarkup(extract);
    }
    if (model < 1 || markup.isEmpty())
        return Outcome::NothingToDo();
    PosPrinter printer;
    const Outcome active = ActivatePosPrinter(printer, CounterPrinterModel(model), ecf.Setting("PST_LINEBUFFER").toInt(),
                                              ecf.Setting("PST_PORT").trimmed());
    if (!active.ok())
        return active;
    // The outcome is kept in a variable instead of returned from the catch, so that the printer is
    // deactivated after a failed print as well as after a good one.
    Outcome printed = Outcome::Success();
    try {
        printer.print(markup);
        printer.cutCounterReceipt();
        // The drawer opens after the cut, and only when the terminal's setting is exactly "S".
        if (ecf.Setting("PST_OPENBOX").trimmed() == QLatin1String("S"))
            printer.openDrawer();
    } catch (const std::exception& e) {
        printed = Outcome::Failure(QStringLiteral("Erro ao imprimir o cancelamento!"), ErrorMessage(e));
    }
    printer.deactivate();
    return printed;
}

// Builds the cancellation from the stored CF-e, sends it to the unit and returns both documents.
// Each failure before the send leaves the unit untouched.
DeviceStep cancelOnSat(TDmBasicEcf& ecf)
{
    ClientDataSet& sale = *ecf.cdsPointSale;
    ClientDataSet& xml = *ecf.cdsPointSaleXml;
    if (!locateAuthorisedXml(xml))
        return {Outcome::Failure(kNotCancelled, QStringLiteral("A venda não tem o CF-e autorizado.")), {}};
    SatClient& sat = ecf.Devices.AcbrSat;
    CfeCancellation cancellation;
    cancellation.cancelledKey = sale.FieldByName(QStringLiteral("POS_KEYACCESS"))->asString();
    cancellation.ide.softwareHouseCnpj = sat.settings().softwareHouseCnpj;
    cancellation.ide.signature = sat.settings().signature;
    // The terminal's own number is the starting value, replaced below by the cash number in the
    // emitted document when that is above 0. With terminal 3 and a document issued under cash
    // number 1, the cancellation says 1.
    cancellation.ide.cashNumber = ecf.Setting("PST_TERMINAL").toInt();
    try {
        const EmittedCfe emitted = ReadEmittedCfe(xml.FieldByName(QStringLiteral("PSL_XML"))->asString().toUtf8());
        // The buyer's document is carried over from the sale's CF-e, so the cancellation names the
        // same buyer.
        cancellation.buyerDocument = emitted.buyerDocument;
        if (emitted.cashNumber > 0)
            cancellation.ide.cashNumber = emitted.cashNumber;
    } catch (const SatError& e) {
        return {Outcome::Failure(kNotCancelled, QStringLiteral("O CF-e da venda não pôde ser lido: ") + e.message()), {}};
    }
    const SatAnswer answer = sat.cancelLastSale(cancellation.cancelledKey, WriteCfeCancellationXml(cancellation));
    // Success is judged by the answer code alone. A known answer with another code gives "code -
    // message", plus the tax authority's text in brackets when present; an unknown one gives the
    // reason the unit did not answer.
    if (!answer.is("07000")) {
        const QString reason = answer.known()
                                   ? answer.code + QStringLiteral(" - ") + answer.message +
                                         (answer.sefazMessage.isEmpty() ? QString() : QStringLiteral(" (") + answer.sefazMessage + QLatin1Char(')'))
                                   : QStringLiteral("O SAT não respondeu: ") + answer.reason;
        // The raw answer goes through the client's masking before it reaches the day log, because
        // it may carry the activation code or signature.
        WriteLog(QStringLiteral("Erro ao cancelar cupom [") + sat.masked(answer.known() ? answer.raw : answer.reason) +
                 QLatin1Char(']'));
        return {Outcome::Failure(kNotCancelled, reason), {}};
    }
    // The authorised XML is copied out now because CancelLastSale later replaces PSL_XML in this
    // row with the cancellation, while the printed extract needs both.
    return {Outcome::Success(), answer.cfeXml(), xml.FieldByName(QStringLiteral("PSL_XML"))->asString().toUtf8(), {}};
}

// The NFC-e's cancellation event, registered by the authority (135, or 155 out of
// the usual time); the authorisation protocol is the stored one or, without it, the
// one the authority answers for the key.
DeviceStep cancelNfce(TDmBasicEcf& ecf, const QDateTime& now)
{
    ClientDataSet& sale = *ecf.cdsPointSale;
    if (!locateAuthorisedXml(*ecf.cdsPointSaleXml))
        return {Outcome::Failure(kNotCancelled, QStringLiteral("A venda não tem a NFC-e autorizada.")), {}};
    // The service settings and the XML folder come from the same set-up that emission uses; when
    // it fails, nothing is sent and its message becomes the reason.
    const OutcomeWith<ConsumerNfeSetup> setup =
        ConfigureConsumerNfe(ecf, QString::number(ecf.CompanyId()), ecf.Setting("CIT_UF"), QString());
    if (!setup.ok())
        return {Outcome::Failure(kNotCancelled, setup.message + (setup.reason.isEmpty() ? QString() : QLatin1Char(' ') + setup.reason)), {}};
    const QString key = sale.FieldByName(QStringLiteral("POS_KEYACCESS"))->asString().trimmed();
    try {
        NfeWebServices ws(setup.value.service);
        // On an NFC-e sale this field is read as the authorisation protocol, although a fiscal
        // printer sale stores the printer's serial number in it.
        QString protocol = sale.FieldByName(QStringLiteral("POS_NUMBERSERECF"))->asString().trimmed();
        // The authority is asked only when the sale has no protocol stored, which saves a web call
        // in the usual case.
        if (protocol.isEmpty()) {
            const ProtocolQueryResult queried = ws.queryProtocol(key);
            if (queried.protocol)
                protocol = queried.protocol->nProt;
        }
        NfeEvent event;
        event.chNFe = key;
        // The event takes bare digits, so "12.345.678/0001-95" is sent as "12345678000195".
        event.CNPJ = ecf.Setting("COP_DOC").remove(QRegularExpression(QStringLiteral("[^0-9]")));
        event.dhEvento = now;
        event.tpEvento = QLatin1String(NfeEvent::Cancellation);
        // The sequence number is fixed at 1, as a note is cancelled by a single event.
        event.nSeqEvento = 1;
        event.nProt = protocol;
        event.xJust = QStringLiteral("Última venda cancelada!");
        const EventBatchResult sent = ws.sendEvents(1, {event});
        // Without any event answer the batch itself was turned down, so the batch status is the
        // one reported. With an answer, the event's own status decides, even though the batch was
        // accepted.
        if (sent.events.isEmpty()) {
            const QString text = QStringLiteral("Ocorreram erros ao tentar efetuar o cancelamento: Lote: 1, Status: ") +
                                 sent.batch.text();
            WriteLog(QStringLiteral("Erro ao cancelar cupom [") + text + QLatin1Char(']'));
            return {Outcome::Failure(kNotCancelled, text), {}};
        }
        const EventResult& answer = sent.events.first();
        // 135 is a registered event and 155 one registered after the normal time limit; both mean
        // the note is cancelled. Any other status leaves the sale as it was.
        if (!answer.status.is(135) && !answer.status.is(155)) {
            const QString text = QStringLiteral("Ocorreu o seguinte erro ao cancelar a nota fiscal eletrônica: Código: ") +
                                 answer.status.text();
            WriteLog(QStringLiteral("Erro ao cancelar cupom [") + text + QLatin1Char(']'));
            return {Outcome::Failure(kNotCancelled, text), {}};
        }
        // The note is taken before CancelLastSale overwrites the row; it is saved to disk and
        // returned as the cancelled document.
        const QByteArray note = ecf.cdsPointSaleXml->FieldByName(QStringLiteral("PSL_XML"))->asString().toUtf8();
        saveCancelledNote(setup.value.xmlFolder, key, note);
        // The processed event, which joins the request with the authority's answer, is preferred
        // for storage; the plain answer XML is used when there is none.
        return {Outcome::Success(), answer.procEvento.isEmpty() ? answer.xml : answer.procEvento, note,
                eventReceipt(ecf, key, answer, event.xJust)};
    } catch (const std::exception& e) {
        // Network, certificate and parsing errors become a failed step here, so the caller still
        // closes the sale and runs the procedures as for a refusal.
        WriteLog(QStringLiteral("Erro ao cancelar cupom [") + ErrorMessage(e) + QLatin1Char(']'));
        return {Outcome::Failure(kNotCancelled, ErrorMessage(e)), {}};
    }
}

} // namespace

OutcomeWith<LastSale> FindLastSale(DbConnection& db, int terminalId, const QDate& today)
{
    // Ids are sorted downwards and one row is taken, so the newest sale wins. Cancelled ones are
    // filtered out, so after a cancellation the next call finds the sale before it.
    const DbResult r = db.query(QStringLiteral("SELECT FIRST 1 POS_ID, POS_NUMBER, POS_STATUS, ODS_ID FROM POINTSALE "
                                               "WHERE PST_ID = :PST_ID AND SYS_DATE = :DAY AND POS_STATUS NOT IN ('I', 'D') "
                                               "AND POS_NUMBER > 0 ORDER BY POS_ID DESC"),
                                {{"PST_ID", terminalId}, {"DAY", today}});
    OutcomeWith<LastSale> found;
    if (r.isEmpty()) {
        // Only the outcome part of the result is replaced; the sale keeps its default values, so
        // callers must test the outcome before using it.
        static_cast<Outcome&>(found) = Outcome::Missing(QStringLiteral("Última venda já cancelada ou caixa Fechado!"));
        return found;
    }
    found.value.posId = r.value(0, "POS_ID").toInt();
    found.value.number = r.value(0, "POS_NUMBER").toInt();
    const QString status = r.value(0, "POS_STATUS").toString();
    // An empty status becomes a null character, since taking the first character of an empty
    // string is not allowed.
    found.value.status = status.isEmpty() ? QChar() : status.at(0);
    found.value.orderId = r.value(0, "ODS_ID").toInt();
    return found;
}

QString LastSaleQuestion(const LastSale& sale, QChar terminalKind)
{
    const bool document = terminalKind == QChar(SaleFlags::EquipmentSat) || terminalKind == QChar(SaleFlags::EquipmentNfce);
    // The number is padded with zeros to eight digits: 57 is shown as "00000057", while a longer
    // number is shown whole.
    return QStringLiteral("Deseja Cancelar a Última Venda: ") +
           QStringLiteral("%1").arg(document ? sale.number : sale.posId, 8, 10, QLatin1Char('0'));
}

// Runs the cancellation from device to paper. The early returns before the recording leave the
// sale's row unchanged, and exceptions that escape the inner handlers are logged and answered as a
// failure after the dataset is closed.
Outcome CancelLastSale(TDmBasicEcf& ecf, const LastSale& last, const LastSaleCancellationHooks& hooks, const QDateTime& now)
{
    const QChar kind = ecf.TerminalKind();
    // No device step for a sale the record could not take as cancelled.
    if (!NextSaleStatus(last.status, SaleEvent::LastSaleCancelled))
        return Outcome::Failure(kNotCancelled, QStringLiteral("A venda %1 está na situação '%2'.").arg(last.posId).arg(last.status));
    // Models 0 and 1 skip the coupon cancellation and the printer fields below; the SAT and NFC-e
    // branches depend on the terminal kind, not on this flag.
    const bool fiscalPrinter = ecf.Setting("PST_MODEL").toInt() > 1;
    try {
        if (fiscalPrinter) {
            // An exception from the printer is taken as a refusal, and it comes before the sale is
            // opened, so there is no dataset to close.
            try {
                ecf.Devices.AcbrEcf.CancelaCupom();
            } catch (const std::exception& e) {
                WriteLog(QStringLiteral("Erro ao cancelar cupom [") + ErrorMessage(e) + QLatin1Char(']'));
                return Outcome::Refusal({}, QStringLiteral("Cancelamento não permitido, última venda já cancelada!"));
            }
        }
        // Loads the sale and its XML row into the shared datasets that the device step and the
        // recording work on.
        ecf.OpenSale(last.posId, ecf.TerminalId(), ecf.CompanyId());
        ClientDataSet& sale = *ecf.cdsPointSale;
        if (sale.IsEmpty())
            return Outcome::Missing(QStringLiteral("Venda [%1 ] não localizda !").arg(last.posId));

        // The step starts as successful with no documents, so terminals of other kinds go straight
        // on to the recording.
        DeviceStep step{Outcome::Success(), {}};
        if (kind == QChar(SaleFlags::EquipmentSat))
            step = cancelOnSat(ecf);
        else if (kind == QChar(SaleFlags::EquipmentNfce))
            step = cancelNfce(ecf, now);
        // The procedures run after a failed device step too; the sale is closed first without
        // having been edited.
        if (!step.outcome.ok()) {
            sale.Close();
            runProcedures(ecf, last.posId);
            return step.outcome;
        }

        // The document is cancelled: the sale and its XML row record it.
        Outcome recorded = ApplySaleEvent(sale, SaleEvent::LastSaleCancelled, now);
        // The sale is posted before its XML row is edited, and ApplySale then sends both to the
        // database together.
        if (recorded.ok()) {
            if (fiscalPrinter) {
                FiscalPrinter& printer = ecf.Devices.AcbrEcf;
                // The number and serial fields are taken from the printer after the cancellation,
                // so they describe the coupon state it left behind and replace the sale's earlier
                // values.
                sale.FieldByName(QStringLiteral("POS_NUMBER"))->setAsInteger(printer.NumCupom().toInt());
                sale.FieldByName(QStringLiteral("POS_NUMBERSERECF"))->setAsString(printer.NumSerie());
                sale.FieldByName(QStringLiteral("POS_MFADDECF"))->setAsString(printer.NumSerieMFD());
                sale.FieldByName(QStringLiteral("POS_BOX"))->setAsInteger(printer.NumLoja().toInt());
            }
            sale.Post();
            // The authorised row is reused instead of adding one: its document and type change to
            // the cancellation, and it is marked as not exported so that it is picked up again.
            if (!step.cancellation.isEmpty()) {
                ClientDataSet& xml = *ecf.cdsPointSaleXml;
                xml.Edit();
                xml.FieldByName(QStringLiteral("PSL_XML"))->setAsString(QString::fromUtf8(step.cancellation));
                xml.FieldByName(QStringLiteral("SYS_DATE"))->setAsDateTime(now);
                xml.FieldByName(QStringLiteral("PSL_STATUS"))->setAsString(QStringLiteral("A"));
                xml.FieldByName(QStringLiteral("PSL_TYPE"))->setAsString(QString(QChar(SaleFlags::XmlCancelled)));
                xml.FieldByName(QStringLiteral("PSL_EXPORTED"))->setAsString(QString(QChar(SaleFlags::No)));
                xml.Post();
            }
            recorded = ecf.ApplySale();
        }
        if (!recorded.ok()) {
            WriteLog(kNotRecorded + recorded.message + QLatin1Char(' ') + recorded.reason);
            // Pending changes are dropped before closing, so they cannot be applied with a later
            // sale. The document is already cancelled on the device at this point, which is why
            // the answer uses the recording text and not the "not cancelled" one.
            sale.CancelUpdates();
            sale.Close();
            runProcedures(ecf, last.posId);
            return Outcome::Failure(kNotRecorded, recorded.reason.isEmpty() ? recorded.message : recorded.reason);
        }
        sale.Close();
        // The order is released only after the recording succeeded; doing it earlier could let it
        // be sold again while its first sale still stands.
        handOrderBack(ecf, last.orderId, now.date());
        runProcedures(ecf, last.posId);

        Outcome done = Outcome::Notice(QStringLiteral("Venda Cancelada com Sucesso!!!"));
        if (!step.cancellation.isEmpty()) {
            // Printing comes last and its failure is only logged: the cashier still gets the
            // success notice, because the sale is cancelled with or without paper. "Nothing to
            // print" is not logged as an error.
            const Outcome printed = printCancellation(ecf, step, hooks);
            if (!printed.ok() && printed.kind != Outcome::Nothing)
                WriteLog(QStringLiteral("Erro ao imprimir o extrato de cancelamento: ") + printed.message + QLatin1Char(' ') +
                         printed.reason);
        }
        return done;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao cancelar cupom [") + ErrorMessage(e) + QLatin1Char(']'));
        // The exception may come before the sale was opened or after it was closed, so the dataset
        // is closed only if it is active.
        if (ecf.cdsPointSale->Active())
            ecf.cdsPointSale->Close();
        return Outcome::Failure(kNotCancelled, ErrorMessage(e));
    }
}
