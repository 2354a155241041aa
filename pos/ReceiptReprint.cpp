/*
 * Brings a stored sale's receipt back, on paper, on screen or as files for a mail. ReprintReceipt
 * finds the sale's company and terminal kind, opens the sale in the shared data module, picks its
 * authorised XML and hands over to the SAT or the NFC-e path. The SAT path may first fetch the
 * CF-e from the unit and store it with the sale. Both paths end in printOnReceiptPrinter or in a
 * preview hook. WriteReceiptMailFiles works through a list of sales by its own queries and does
 * not open them that way.
 */
#include "pos/ReceiptReprint.h"

#include "pos/CfeEmission.h"
#include "pos/CfeExtractReport.h"
#include "pos/ConsumerNfe.h"
#include "pos/NfceDanfe.h"
#include "pos/SaleEmission.h"
#include "pos/SaleStates.h"
#include "pos/TDmBasicEcf.h"

#include "core/base/DayLog.h"
#include "core/sql/Sequences.h"
#include "core/system/PosPrinterSetup.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/db/DbConnection.h"
#include "platform/devices/PaperCutTable.h"
#include "platform/devices/PosPrinter.h"
#include "platform/devices/sat/CfeXml.h"
#include "platform/devices/sat/SatClient.h"
#include "platform/devices/sat/SatError.h"
#include "platform/fiscal/NfeXmlReader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

namespace {

// Trimming makes a column holding only blanks count as empty, which the key, session and
// cancellation checks below rely on.
QString text(ClientDataSet& ds, const char* column)
{
    return ds.FieldByName(QString::fromLatin1(column))->asString().trimmed();
}

// What the extract takes from the sale data besides the emitted CF-e: each item's
// unit and discount and the approximate taxes, read back from the CF-e itself.
CfeSale sentPartsOf(const QByteArray& xml)
{
    CfeSale sale;
    QXmlStreamReader r(xml);
    QStringList path;
    // The path list is a stack of the open elements. Malformed XML puts the reader at its end, so
    // the loop stops and returns what was read until then.
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QString name = r.name().toString();
            // The item is added when its det opens, so the prod values that follow belong to the
            // last item.
            if (name == QLatin1String("det"))
                sale.items << CfeItem();
            path << name;
        } else if (r.isEndElement()) {
            path.removeLast();
        } else if (r.isCharacters() && !r.isWhitespace() && path.size() >= 2) {
            const QString& leaf = path.last();
            const QString& parent = path.at(path.size() - 2);
            // The parent is checked as well as the name, so a vDesc outside prod is not taken for
            // an item's discount.
            if (parent == QLatin1String("prod") && !sale.items.isEmpty()) {
                if (leaf == QLatin1String("uCom"))
                    sale.items.last().unit = r.text().toString();
                else if (leaf == QLatin1String("vDesc"))
                    sale.items.last().discount = Money::parse(r.text().toString()).value_or(Money());
            } else if (parent == QLatin1String("total") && leaf == QLatin1String("vCFeLei12741")) {
                sale.approximateTaxTotal = Money::parse(r.text().toString()).value_or(Money());
                // Tells a CF-e that states a tax total of 0.00 from one that has no such element.
                sale.hasApproximateTaxTotal = true;
            }
        }
    }
    return sale;
}

CfeExtract extractOf(const TDmBasicEcf& ecf, const QByteArray& xml)
{
    // The same XML is read twice, once for the emitted document and once for the parts above. A
    // SatError raised here is turned into a Failure by reprintCfe.
    return CfeExtractOf(ReadEmittedCfe(xml), sentPartsOf(xml), CfeExtractShopOf(ecf));
}

// The sale's authorised XML (its newest 'R' row) made current; empty without one.
QByteArray authorisedXml(ClientDataSet& xml)
{
    QByteArray found;
    // The highest PSL_ID wins whatever the row order: with authorised rows 12 and 14 and a row 15
    // of another type, the text of 14 is returned. The loop leaves the dataset past its last row.
    int foundId = -1;
    for (xml.First(); !xml.Eof(); xml.Next()) {
        if (text(xml, "PSL_TYPE").compare(QString(QChar(SaleFlags::XmlAuthorised)), Qt::CaseInsensitive) != 0)
            continue;
        const int id = xml.FieldByName(QStringLiteral("PSL_ID"))->asInteger();
        if (id > foundId) {
            foundId = id;
            found = xml.FieldByName(QStringLiteral("PSL_XML"))->asString().toUtf8();
        }
    }
    return found;
}

// What must be known before the sale can be opened and its document path chosen.
struct SaleRow {
    int companyId = 0;
    QChar kind; // the row's terminal's PST_TYPEEQUIPAMENT
};

OutcomeWith<SaleRow> saleRowOf(TDmBasicEcf& ecf, const ReprintTarget& target)
{
    OutcomeWith<SaleRow> row;
    // The left join keeps a sale whose terminal row is gone. Its kind is then null, and
    // ReprintReceipt sends it down the NFC-e path.
    const DbResult r = ecf.Connection().query(
        QStringLiteral("SELECT POS.COP_ID, PST.PST_TYPEEQUIPAMENT FROM POINTSALE POS "
                       "LEFT JOIN POSXSETTIGNS PST ON PST.PST_ID = POS.PST_ID "
                       "WHERE POS.POS_ID = :POS_ID AND POS.PST_ID = :PST_ID"),
        {{"POS_ID", target.posId}, {"PST_ID", target.terminalId}});
    if (r.isEmpty()) {
        static_cast<Outcome&>(row) = Outcome::NothingToDo();
        return row;
    }
    row.value.companyId = r.value(0, "COP_ID").toInt();
    const QString kind = r.value(0, "PST_TYPEEQUIPAMENT").toString().trimmed();
    row.value.kind = kind.isEmpty() ? QChar() : kind.at(0);
    return row;
}

// Opens the sale of the row; false (and the dataset closed) for none or a cancelled one.
bool openLiveSale(TDmBasicEcf& ecf, const ReprintTarget& target, int companyId)
{
    ecf.OpenSale(target.posId, target.terminalId, companyId);
    ClientDataSet& sale = *ecf.cdsPointSale;
    // The cancellation time decides here, not the POS_CANCEL flag. On success the sale stays open
    // for the caller, and ReprintReceipt closes it.
    if (sale.IsEmpty() || !text(sale, "POS_DATEHRCANCEL").isEmpty()) {
        sale.Close();
        return false;
    }
    return true;
}

// The CF-e of the sale's session, fetched from the unit: the sale takes the unit's
// key, numbers and session, a new XML row keeps the CF-e. Its XML.
OutcomeWith<QByteArray> fetchCfe(TDmBasicEcf& ecf, int terminalId)
{
    // The unit's answer is checked, the CF-e read and the row's id drawn before any field is
    // touched, so a failure up to that point leaves the sale as it was.
    OutcomeWith<QByteArray> fetched;
    ClientDataSet& sale = *ecf.cdsPointSale;
    const QString sessionText = text(sale, "POS_SESSION");
    bool numeric = false;
    const int session = sessionText.toInt(&numeric);
    const QString failure = QStringLiteral("Não foi possível recuperar o CF-e da sessão ") + sessionText + QLatin1Char('!');
    // An empty, non-numeric, zero or negative session cannot be asked for, so the unit is not
    // contacted.
    if (!numeric || session <= 0) {
        static_cast<Outcome&>(fetched) = Outcome::Failure(failure, QStringLiteral("A venda não tem o número da sessão do SAT."));
        return fetched;
    }
    SatClient& sat = ecf.Devices.AcbrSat;
    SatAnswer answer;
    try {
        // The unit may already be in use by the counter, so it is initialized only when it is not
        // yet.
        if (!sat.isInitialized())
            sat.initialize();
        answer = sat.consultSession(session);
    } catch (const SatError& e) {
        static_cast<Outcome&>(fetched) = Outcome::Failure(failure, sat.masked(e.message()));
        return fetched;
    }
    if (!answer.is("06000")) {
        // A known answer reports its code and message; otherwise the client's own reason is given.
        // Either way nothing is stored.
        const QString reason = answer.known() ? answer.code + QStringLiteral(" - ") + answer.message
                                              : QStringLiteral("O SAT não respondeu: ") + answer.reason;
        WriteLog(QStringLiteral("Erro ao recuperar CF-e da sessão %1 [").arg(session) + sat.masked(reason) + QLatin1Char(']'));
        static_cast<Outcome&>(fetched) = Outcome::Failure(failure, reason);
        return fetched;
    }
    const QByteArray xml = answer.cfeXml();
    EmittedCfe cfe;
    try {
        // Reading the CF-e before the edit keeps an unreadable one out of the sale, and supplies
        // the key and numbers copied below.
        cfe = ReadEmittedCfe(xml);
    } catch (const SatError& e) {
        static_cast<Outcome&>(fetched) = Outcome::Failure(failure, e.message());
        return fetched;
    }
    bool ok = false;
    const int xmlId = NextSequence(ecf.Connection(), QStringLiteral("PSL_ID"), &ok);
    if (!ok || xmlId <= 0) {
        static_cast<Outcome&>(fetched) = Outcome::Failure(failure, QStringLiteral("Erro ao gerar a chave PSL_ID"));
        return fetched;
    }
    const auto f = [&sale](const char* c) { return sale.FieldByName(QString::fromLatin1(c)); };
    sale.Edit();
    // The session the unit reports replaces the stored one only when it is positive.
    f("POS_SESSION")->setAsInteger(answer.session > 0 ? answer.session : session);
    f("POS_KEYACCESS")->setAsString(cfe.key);
    // The CF-e has a single number, and it fills all three of the sale's number columns.
    f("POS_NUMBER")->setAsInteger(cfe.number);
    f("POS_COO")->setAsInteger(cfe.number);
    f("POS_CCF")->setAsInteger(cfe.number);
    f("POS_NUMBERSERECF")->setAsString(cfe.serial);
    f("POS_BOX")->setAsInteger(cfe.cashNumber);
    f("POS_TYPEEQPT")->setAsString(QString(QChar(SaleFlags::EquipmentSat)));
    sale.Post();
    ClientDataSet& rows = *ecf.cdsPointSaleXml;
    // The sale's fields are posted first, then the XML row is added under the same sale id;
    // ApplySale below sends the changes on.
    rows.Append();
    const auto x = [&rows](const char* c) { return rows.FieldByName(QString::fromLatin1(c)); };
    x("PSL_ID")->setAsInteger(xmlId);
    x("POS_ID")->setAsInteger(f("POS_ID")->asInteger());
    x("PST_ID")->setAsInteger(terminalId);
    x("PSL_XML")->setAsString(QString::fromUtf8(xml));
    x("SYS_DATE")->setAsDateTime(QDateTime::currentDateTime());
    x("PSL_STATUS")->setAsString(QStringLiteral("A"));
    // This type is what authorisedXml looks for, so the next reprint finds the row without asking
    // the unit again.
    x("PSL_TYPE")->setAsString(QString(QChar(SaleFlags::XmlAuthorised)));
    x("PSL_EXPORTED")->setAsString(QString(QChar(SaleFlags::No)));
    rows.Post();
    const Outcome applied = ecf.ApplySale();
    if (!applied.ok()) {
        // Drops the pending edits of the sale. The failure also stops reprintCfe, so no extract
        // goes out for a CF-e that was not stored.
        sale.CancelUpdates();
        static_cast<Outcome&>(fetched) = Outcome::Failure(failure, applied.reason.isEmpty() ? applied.message : applied.reason);
        return fetched;
    }
    // Handed back directly so that the caller need not read the new row again.
    fetched.value = xml;
    return fetched;
}

// The receipt text on this terminal's receipt printer, then its cut.
Outcome printOnReceiptPrinter(TDmBasicEcf& ecf, const std::function<Outcome(PosPrinter&)>& print)
{
    PosPrinter printer;
    // Model, line buffer and port come from this terminal's settings, even when the sale was made
    // at another one.
    const Outcome active = ActivatePosPrinter(printer, CounterPrinterModel(ecf.Setting("PST_SATMODELPRINT").toInt()),
                                              ecf.Setting("PST_LINEBUFFER").toInt(), ecf.Setting("PST_PORT").trimmed());
    if (!active.ok())
        return active;
    Outcome printed = Outcome::Success();
    // An exception from the callback becomes a Failure here, so the printer is deactivated after a
    // failed print too.
    try {
        printed = print(printer);
    } catch (const std::exception& e) {
        printed = Outcome::Failure(QStringLiteral("Erro ao imprimir o cupom!"), ErrorMessage(e));
    }
    printer.deactivate();
    return printed;
}

// Turns an exception from a preview hook into a Failure, so ReprintReceipt carries on to its
// normal closing of the sale.
Outcome shown(const std::function<Outcome()>& show)
{
    try {
        return show();
    } catch (const std::exception& e) {
        return Outcome::Failure(QStringLiteral("Erro ao imprimir o cupom!"), ErrorMessage(e));
    }
}

Outcome reprintNfce(TDmBasicEcf& ecf, const SaleRow& row, const QByteArray& xml, ReprintMode mode,
                    const ReceiptReprintHooks& hooks)
{
    ClientDataSet& sale = *ecf.cdsPointSale;
    // An NFC-e needs both its key and its stored XML; unlike a SAT sale it is never fetched from
    // elsewhere.
    if (text(sale, "POS_KEYACCESS").isEmpty() || xml.isEmpty())
        return Outcome::NothingToDo();
    // The company is the sale's own, while the state comes from this terminal's settings.
    const OutcomeWith<ConsumerNfeSetup> setup = ConfigureConsumerNfe(ecf, QString::number(row.companyId), ecf.Setting("CIT_UF"), {});
    if (!setup.ok())
        return static_cast<const Outcome&>(setup);
    // A reprint goes to paper only when the setup selects the receipt printer. With any other
    // DANFE setting it takes the preview hook below, as a preview does.
    if (mode == ReprintMode::Reprint && setup.value.danfe == ConsumerNfeSetup::Danfe::ReceiptPrinter)
        return printOnReceiptPrinter(ecf, [&xml](PosPrinter& printer) { return PrintNfceDanfe(printer, xml, false); });
    if (!hooks.previewNfce)
        return Outcome::NothingToDo();
    return shown([&] { return hooks.previewNfce(xml); });
}

Outcome reprintCfe(TDmBasicEcf& ecf, const ReprintTarget& target, QByteArray xml, ReprintMode mode,
                   const ReceiptReprintHooks& hooks)
{
    ClientDataSet& sale = *ecf.cdsPointSale;
    const bool keyless = text(sale, "POS_KEYACCESS").isEmpty();
    // A reprint fetches only a sale with a session; the preview whenever the key
    // or the XML is missing.
    const bool fetch = mode == ReprintMode::Reprint ? keyless && text(sale, "POS_SESSION").toInt() > 0
                                                    : keyless || xml.isEmpty();
    // For a sale without key and with session 0, a reprint skips the fetch and uses any stored
    // XML, while a preview goes to fetchCfe and gets its Failure.
    if (fetch) {
        const OutcomeWith<QByteArray> fetched = fetchCfe(ecf, target.terminalId);
        if (!fetched.ok())
            return static_cast<const Outcome&>(fetched);
        // From here on the fetched CF-e stands in for whatever was stored.
        xml = fetched.value;
    }
    // Reached by a reprint whose sale has a key but no stored XML, since a key rules out the fetch
    // in that mode.
    if (xml.isEmpty())
        return Outcome::NothingToDo();
    CfeExtract extract;
    try {
        // The extract is complete before the printer is activated, so an unreadable CF-e uses no
        // paper.
        extract = extractOf(ecf, xml);
    } catch (const SatError& e) {
        return Outcome::Failure(QStringLiteral("O CF-e da venda não pôde ser lido!"), e.message());
    }
    if (mode == ReprintMode::Reprint)
        return printOnReceiptPrinter(ecf, [&extract](PosPrinter& printer) {
            printer.print(CfeExtractMarkup(extract));
            SaleEmission::CutReceiptPaper(printer);
            return Outcome::Success();
        });
    if (!hooks.previewCfe)
        return Outcome::NothingToDo();
    return shown([&] { return hooks.previewCfe(extract); });
}

} // namespace

QChar TerminalKindOf(TDmBasicEcf& ecf, int terminalId)
{
    const QString kind = ecf.Connection()
                             .queryValue(QStringLiteral("SELECT PST_TYPEEQUIPAMENT FROM POSXSETTIGNS WHERE PST_ID = :PST_ID"),
                                         {{"PST_ID", terminalId}})
                             .toString()
                             .trimmed();
    // A missing row and a blank column both end as the null QChar.
    return kind.isEmpty() ? QChar() : kind.at(0);
}

Outcome ReprintReceipt(TDmBasicEcf& ecf, const ReprintTarget& target, ReprintMode mode, const ReceiptReprintHooks& hooks)
{
    try {
        // The company has to be looked up first because opening the sale requires it.
        const OutcomeWith<SaleRow> row = saleRowOf(ecf, target);
        if (!row.ok() || !openLiveSale(ecf, target, row.value.companyId))
            return Outcome::NothingToDo();
        const QByteArray xml = authorisedXml(*ecf.cdsPointSaleXml);
        // Only the SAT kind takes the CF-e path; every other kind, a null one included, is handled
        // as NFC-e.
        const Outcome done = row.value.kind == QChar(SaleFlags::EquipmentSat) ? reprintCfe(ecf, target, xml, mode, hooks)
                                                                              : reprintNfce(ecf, row.value, xml, mode, hooks);
        // Closes the sale after a failed outcome as well as a good one.
        ecf.cdsPointSale->Close();
        return done;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao reimprimir cupom [") + ErrorMessage(e) + QLatin1Char(']'));
        // The exception may have come before the sale was opened, hence the check.
        if (ecf.cdsPointSale->Active())
            ecf.cdsPointSale->Close();
        return Outcome::Failure(QStringLiteral("Erro ao imprimir o cupom!"), ErrorMessage(e));
    }
}

OutcomeWith<ReceiptMailFiles> WriteReceiptMailFiles(TDmBasicEcf& ecf, const QList<ReprintTarget>& targets,
                                                    const QString& folder, const WritePdf& writePdf)
{
    OutcomeWith<ReceiptMailFiles> out;
    // Only the Outcome part is set, so the keys and skipped notes gathered so far remain in the
    // value. Files already written stay in the folder.
    const auto fail = [&out](const QString& reason) {
        static_cast<Outcome&>(out) = Outcome::Failure(QStringLiteral("Erro ao gravar os arquivos do e-mail!"), reason);
        return out;
    };
    // Creates missing parent folders too, and succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("A pasta %1 não pôde ser criada.").arg(QDir::toNativeSeparators(folder)));
    for (const ReprintTarget& target : targets) {
        const OutcomeWith<SaleRow> row = saleRowOf(ecf, target);
        // A sale that is not found is passed over without a note in skipped.
        if (!row.ok())
            continue;
        ClientDataSet& rows = *ecf.cdsPointSaleXmlEmail;
        // The dataset is shared by all targets, so it is closed and reopened with each sale's own
        // parameters.
        rows.Close();
        rows.SetParam(QStringLiteral("POS_ID"), target.posId);
        rows.SetParam(QStringLiteral("PST_ID"), target.terminalId);
        rows.Open();
        const QByteArray xml = rows.IsEmpty() ? QByteArray() : rows.FieldByName(QStringLiteral("PSL_XML"))->asString().toUtf8();
        rows.Close();
        const QString key = ecf.Connection()
                                .queryValue(QStringLiteral("SELECT POS_KEYACCESS FROM POINTSALE WHERE POS_ID = :POS_ID "
                                                           "AND PST_ID = :PST_ID"),
                                            {{"POS_ID", target.posId}, {"PST_ID", target.terminalId}})
                                .toString()
                                .trimmed();
        // A SAT sale is not fetched from the unit here; without stored XML it is only noted and
        // the next one follows.
        if (xml.isEmpty()) {
            out.value.skipped << QStringLiteral("Venda %1: sem XML autorizado.").arg(target.posId);
            continue;
        }
        QFile file(QDir(folder).filePath(key + QStringLiteral("-Processado.xml")));
        // A short write counts as a failure just like a file that cannot be opened, and it ends
        // the whole run.
        if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
            return fail(file.fileName() + QStringLiteral(": ") + file.errorString());
        file.close();
        // The key is listed once the XML is on disk, before the PDF is tried, so a sale can appear
        // in both keys and skipped.
        out.value.keys << key;
        // Without a writePdf callback only the XML files are produced.
        if (key.isEmpty() || !writePdf)
            continue;
        const QString pdf = QDir(folder).filePath(key + QStringLiteral(".pdf"));
        try {
            if (row.value.kind == QChar(SaleFlags::EquipmentSat)) {
                const CfeExtractReport form(extractOf(ecf, xml));
                writePdf(form.report(), pdf);
            } else {
                // Configured anew for each NFC-e, because the sales in the list may belong to
                // different companies.
                const OutcomeWith<ConsumerNfeSetup> setup =
                    ConfigureConsumerNfe(ecf, QString::number(row.value.companyId), ecf.Setting("CIT_UF"), {});
                // A setup problem costs this sale its PDF only, and the loop goes on to the next
                // target.
                if (!setup.ok()) {
                    out.value.skipped << QStringLiteral("Venda %1: ").arg(target.posId) + setup.message;
                    continue;
                }
                const NfceDanfeForm form = MakeNfceDanfeForm(NfeXmlReader::read(xml));
                writePdf(*form.report, pdf);
            }
        } catch (const std::exception& e) {
            // An exception while making a PDF, by contrast, ends the run and leaves the remaining
            // targets unhandled.
            return fail(ErrorMessage(e));
        }
    }
    return out;
}
