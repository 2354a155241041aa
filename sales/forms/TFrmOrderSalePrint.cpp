// "&Imprimir" of the order window: the receipt on the receipt printer for operations
// that print on it, otherwise the A4 documents (order, quote with its e-mail, service
// order, duplicate) after the print options.

#include "sales/forms/TFrmOrderSale.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/conexao/TDmConexao.h"
#include "core/forms/OutcomeView.h"
#include "core/maintenance/EmailComposer.h"
#include "core/maintenanceforms/TFrmSendEmail.h"
#include "core/system/FileHelpers.h"
#include "platform/base/TivraError.h"
#include "platform/report/widgets/ReportOutput.h"
#include "platform/ui/DBGrid.h"
#include "sales/TDmOrderSale.h"
#include "sales/forms/TFrmOrderPreview.h"
#include "sales/printing/OrderDuplicates.h"
#include "sales/printing/OrderPrintSet.h"
#include "sales/printing/OrderReceiptPrinter.h"
#include "sales/printing/OrderReports.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>

namespace {

// printA4 compares these with TPT_TYPEOPERATION; a value that is neither prints the order, or the
// duplicate when that document was chosen.
const int kQuote = 7;
const int kServiceOrder = 10;

// A value of the connection module's row of the order's company; empty without one.
QString companyValue(const char* field)
{
    if (!DmConexao || !DmConexao->cdsCompany->Active() || DmConexao->cdsCompany->IsEmpty())
        return QString();
    const DataField* f = DmConexao->cdsCompany->FindField(QString::fromLatin1(field));
    // A field the row doesn't have reads as empty, just like a blank one, so a caller that needs a
    // value must bring its own fallback, as mailQuote does for the company's name.
    return f ? f->asString().trimmed() : QString();
}

// Callers pass a temporary report that lives only until this call returns, so nothing here may
// keep a reference to it.
void preview(const OrderReport& report, QWidget* parent)
{
    ReportPrintSettings settings;
    settings.device = ReportDevice::Screen;
    settings.parent = parent;
    PrintReport(report.report(), settings);
}

} // namespace

void TFrmOrderSale::btnPrintClick()
{
    printOrder();
}

void TFrmOrderSale::printOrder()
{
    // Cleared before anything can return, so no earlier receipt stays on the page. The text put
    // back at the end is then either what printReceipt wrote or, after an A4 document, nothing.
    memTicket->clear();
    if (!m_dm->HasOrder())
        return;
    try {
        // Reads the order again by the number in the code edit, so the print works on the row
        // opened here and not on what the window held. Text that is no number gives 0, and the
        // order may not be found, hence the second HasOrder.
        m_dm->OpenOrder(edtCodigo->text().trimmed().toInt(), orderCompany());
        if (m_dm->HasOrder()) {
            const int company = m_dm->cdsOrderSale->FieldByName(QStringLiteral("COP_ID"))->asInteger();
            if (DmConexao)
                DmConexao->LoadCompanyMail(company);
            ApplyCompanyPrintMode(*m_dm, m_dm->Parameter(QStringLiteral("COMPANYORDERSALE"), company),
                                  DmConexao ? DmConexao->cdsCompany : nullptr);
            if (FieldText(m_dm->cdsOrderSale->FieldByName(QStringLiteral("TPT_PRINTMAT"))) == QLatin1String("S"))
                printReceipt();
            else
                printA4();
        }
    } catch (const std::exception& e) {
        // The failure goes to the log without a message, and control carries on to the restoring
        // steps below, which are needed after a failed print as much as after a finished one.
        WriteLog(QStringLiteral("Erro ao executar btnPrintClick: ") + QString::fromUtf8(e.what()));
    }
    // Takes off any field order the print left on the items, so the grid doesn't go on showing
    // them sorted for paper. The dataset may be closed here if the reopening failed.
    if (m_dm->cdsItemOrderSale->Active())
        m_dm->cdsItemOrderSale->SetIndexFieldNames(QString());
    dbgItemPedido->setEnabled(true);
    // Back to the order as stored; the receipt stays on its page.
    const QString ticket = memTicket->toPlainText();
    loadOrder();
    memTicket->setPlainText(ticket);
}

void TFrmOrderSale::printReceipt()
{
    pgcDados->setCurrentWidget(tsTicket);
    QStringList lines;
    m_dm->PrintReceiptItems(lines, QString(), m_dm->cdsOrderSale->FieldByName(QStringLiteral("ODB_ID"))->asInteger());
    // Nothing goes to the printer without lines; the ticket page is already in front by then and
    // stays empty.
    if (lines.isEmpty())
        return;
    // Shown before printing, so the text is on the page whatever outcome the printer reports.
    memTicket->setPlainText(lines.join(QLatin1Char('\n')));
    ShowOutcome(this, PrintOrderReceipt(lines));
}

// Asks for the options, readies the items and the print set, and only then builds a report from
// the module. The kind decides before the chosen document does: a quote (7) with document 1 still
// prints as a quote, while another kind with document 1 prints the duplicate.
void TFrmOrderSale::printA4()
{
    ClientDataSet* order = m_dm->cdsOrderSale;
    const int kind = order->FieldByName(QStringLiteral("TPT_TYPEOPERATION"))->asInteger();
    const int company = order->FieldByName(QStringLiteral("COP_ID"))->asInteger();
    PrintItemOrder itemOrder = PrintItemOrder::ByKind;
    int document = 0;
    {
        TFrmOrderPreview options(this);
        options.rbOcultar->setVisible(kind == kQuote);
        // Cancelling the options doesn't stop the print: the items keep the ByKind order,
        // HideValues stays as it was, and the document index is read in either case.
        if (options.exec() == QDialog::Accepted) {
            itemOrder = options.itemOrder();
            m_dm->HideValues = options.hideValuesIndex();
        }
        document = options.documentIndex();
    }
    SortItemsForPrint(*m_dm, itemOrder, kind == kServiceOrder);
    FillPrintSet(*m_dm);
    OrderReportTexts texts;
    texts.companyOrderSale = m_dm->Parameter(QStringLiteral("COMPANYORDERSALE"), company);
    texts.copies = m_dm->Parameter(QStringLiteral("PRINTODERSALEQTDEVIA"), company);
    texts.companyTelephone = companyValue("COP_TELEPHONE1");
    texts.makerSite = ReadEmailAddresses().site;

    if (kind == kQuote) {
        // The answer picks one of two ways: a mailed quote isn't previewed, and a previewed one
        // isn't mailed.
        if (MsgConfirm(QStringLiteral("Deseja enviar orçamento por e-mail ? ")))
            mailQuote(texts);
        else
            preview(OrderReport(*m_dm, OrderReportKind::Quote, texts), this);
    } else if (kind == kServiceOrder) {
        preview(OrderReport(*m_dm, OrderReportKind::ServiceOrder, texts), this);
    } else if (document == 1) {
        try {
            OpenOrderReceivables(*m_dm, order->FieldByName(QStringLiteral("ODS_ID"))->asInteger());
            ClientDataSet* list = m_dm->cdsSearchAccReceivable;
            // The first receivable is marked with "X" before PrintDuplicates runs. An empty list
            // has no row to edit, so it is passed on as it is.
            if (!list->IsEmpty()) {
                list->First();
                list->Edit();
                list->FieldByName(QStringLiteral("X"))->setAsString(QStringLiteral("X"));
                list->Post();
            }
            if (PrintDuplicates(*m_dm))
                preview(OrderReport(*m_dm, OrderReportKind::Duplicate, texts), this);
        } catch (const std::exception& e) {
            // Caught here so that the user sees the message, since printOrder would only log it,
            // and so that the receivables are closed below after a failure too.
            MsgError(ErrorMessage(e));
        }
        m_dm->cdsSearchAccReceivable->Close();
    } else {
        preview(OrderReport(*m_dm, OrderReportKind::Order, texts), this);
    }
}

void TFrmOrderSale::mailQuote(const OrderReportTexts& texts)
{
    ClientDataSet* order = m_dm->cdsOrderSale;
    const int id = order->FieldByName(QStringLiteral("ODS_ID"))->asInteger();
    if (DmConexao)
        DmConexao->LoadCompanyMail(order->FieldByName(QStringLiteral("COP_ID"))->asInteger());
    const QString folder = MailFolderOf(QDate::currentDate());
    // The mail gets the folder, not the file, as its attachment path, so files left from an
    // earlier mail are removed before the new PDF is written. A failure to clear is logged and the
    // mail goes on.
    if (!ClearFolderFiles(folder))
        WriteLog(QStringLiteral("Erro ao apagar arquivos de e-mail"));
    QDir().mkpath(folder);
    const QString file = folder + QLatin1Char('/') + QuotePdfName(id);
    // The quote leaves the folder however the mail ends.
    const struct Remove {
        QString path;
        // Locals are destroyed in reverse order, so this runs after the mail dialog declared
        // further down is gone, and also when writing the PDF throws.
        ~Remove() { QFile::remove(path); }
    } remove{file};
    ReportPrintSettings pdf;
    pdf.device = ReportDevice::Pdf;
    pdf.fileName = file;
    PrintReport(OrderReport(*m_dm, OrderReportKind::Quote, texts).report(), pdf);
    QString fantasy = companyValue("COP_FANTASY");
    if (fantasy.isEmpty())
        fantasy = order->FieldByName(QStringLiteral("COP_FANTASY"))->asString().trimmed();
    TFrmSendEmail mail(this);
    mail.reSendTo->setPlainText(order->FieldByName(QStringLiteral("PEO_EMAIL"))->asString().trimmed());
    mail.TypeEmail = ekQuotation;
    mail.PathAttach = folder;
    // The number is padded with zeros to five digits: order 42 gives "00042", while 123456 is
    // written in full.
    mail.edtSubject->setText(fantasy + QStringLiteral("- Orçamento Nro: ") + QStringLiteral("%1").arg(id, 5, 10, QLatin1Char('0')));
    if (mail.exec() == QDialog::Accepted)
        MsgWarning(QStringLiteral("E-mail enviado com sucesso!"));
}
