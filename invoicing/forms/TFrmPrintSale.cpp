/*
 * Takes one invoice or manifest as a PrintSaleDocument snapshot and either previews it on screen
 * or prepares its files for mailing. btnPrintClick picks the source from TypeDocument, may refresh
 * a waiting sale first, and hands the snapshot to view or mail. Both of these start from
 * AuthorisedXmlOf and stop with its outcome when it is not ok. The files they write are temporary,
 * and scope guards clear them on the way out. The company row in DmConexao is shared state:
 * LoadCompanyMail has to run for the document's company before the logo and names are read from
 * it.
 */
#include "invoicing/forms/TFrmPrintSale.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/conexao/TDmConexao.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/maintenanceforms/TFrmSendEmail.h"
#include "core/system/FileHelpers.h"
#include "invoicing/DriveSaleNfeService.h"
#include "invoicing/PrintSaleDocument.h"
#include "invoicing/TDmDriveSale.h"
#include "platform/base/ProgramDir.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/print/widgets/FiscalPrintOutput.h"
#include "platform/report/ReportError.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/KeyPreview.h"
#include "purchasing/TDmDriveBuy.h"
#include "sales/printing/OrderPrintSet.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The NF-e body of the mail, which quotes the access key.
constexpr int kNfeMail = 3;

// Holds the dialog constructed last. Being a QPointer, it also reads as null once that object is
// gone.
QPointer<TFrmPrintSale> g_instance;

// QSaveFile writes to a temporary file and puts it in place on commit, so a failed or short write
// leaves whatever was at the path before. Failure raises ReportError with the path and Qt's own
// error text.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ReportError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(path, file.errorString()));
}

// A failed clear is logged and not raised, because this also runs from the scope guard in mail,
// where an exception leaving a destructor would end the program.
void ClearMailFolder(const QString& folder)
{
    if (!ClearFolderFiles(folder))
        WriteLog(QStringLiteral("Erro ao apagar arquivos de e-mail"));
}

// Gives an empty string when no company row is loaded. DmConexao is dereferenced unchecked, so
// callers have to test it first, as mail does at its top.
QString CompanyText(const char* field)
{
    const ClientDataSet& company = *DmConexao->cdsCompany;
    return company.IsEmpty() ? QString() : company.FieldByName(QString::fromLatin1(field))->asString().trimmed();
}

// The logo comes from the company row that is loaded at the moment of the call. With no row, the
// options keep their defaults.
DanfeOptions Options()
{
    DanfeOptions options;
    const ClientDataSet& company = *DmConexao->cdsCompany;
    if (!company.IsEmpty())
        options.logo = company.FieldByName(QStringLiteral("COP_PICTURE"))->asBytes();
    return options;
}

} // namespace

TFrmPrintSale::TFrmPrintSale(QWidget* owner, TDmDriveSale& sale) : TFrmPrintSale(owner, &sale, nullptr) {}

TFrmPrintSale::TFrmPrintSale(QWidget* owner, TDmDriveBuy& buy) : TFrmPrintSale(owner, nullptr, &buy) {}

// Keeps its own copy of the manifest, so the caller's object may go away while the dialog is open.
// The sale and buy modules are held by plain pointer instead and have to outlive the dialog.
TFrmPrintSale::TFrmPrintSale(QWidget* owner, const PrintSaleDocument& manifest) : TFrmPrintSale(owner, nullptr, nullptr)
{
    m_manifest = std::make_unique<PrintSaleDocument>(manifest);
}

// The public constructors all end here with at most one of the two pointers set. With both null
// the dialog depends on m_manifest, which is filled after this body has run.
TFrmPrintSale::TFrmPrintSale(QWidget* owner, TDmDriveSale* sale, TDmDriveBuy* buy)
    : QDialog(owner), m_sale(sale), m_buy(buy)
{
    setObjectName(QStringLiteral("FrmPrintSale"));
    setWindowTitle(QStringLiteral("DANFE"));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    g_instance = this;
    auto* layout = new QVBoxLayout(this);

    rgType = new QGroupBox(QStringLiteral(" Tipo da Impressão "), this);
    rgType->setObjectName(QStringLiteral("rgType"));
    auto* choices = new QHBoxLayout(rgType);
    rbVisualizar = new QRadioButton(QStringLiteral("Visualizar"), rgType);
    rbVisualizar->setObjectName(QStringLiteral("rbVisualizar"));
    rbVisualizar->setChecked(true);
    rbEmail = new QRadioButton(QStringLiteral("Enviar por e-mail"), rgType);
    rbEmail->setObjectName(QStringLiteral("rbEmail"));
    choices->addWidget(rbVisualizar);
    choices->addWidget(rbEmail);
    layout->addWidget(rgType);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnPrint = new BitButton(QStringLiteral("&Executar"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnSair = new BitButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnSair);
    layout->addLayout(buttons);

    InstallEnterMovesFocus(this);
    ConnectGuarded(btnPrint, &QPushButton::clicked, this, &TFrmPrintSale::btnPrintClick);
    ConnectGuarded(btnSair, &QPushButton::clicked, this, &TFrmPrintSale::btnSairClick);
}

// The comparison keeps an older dialog from clearing the pointer of a newer one. The destructor is
// defined here because the unique_ptr needs PrintSaleDocument to be a complete type, and the
// header only declares it.
TFrmPrintSale::~TFrmPrintSale()
{
    if (g_instance == this)
        g_instance = nullptr;
}

TFrmPrintSale* TFrmPrintSale::Instance()
{
    return g_instance;
}

void TFrmPrintSale::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    rbVisualizar->setFocus(Qt::OtherFocusReason);
}

void TFrmPrintSale::btnSairClick()
{
    close();
}

// The letter and its source have to agree: "E" on a dialog built from a sale has no m_buy, so the
// click returns without doing anything. The dialog stays open afterwards and can run again.
void TFrmPrintSale::btnPrintClick()
{
    const bool sale = TypeDocument == QLatin1String("S") && m_sale;
    const bool buy = TypeDocument == QLatin1String("E") && m_buy;
    const bool manifest = TypeDocument == QLatin1String("M") && m_manifest;
    if (!sale && !buy && !manifest)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });

    // Sale and purchase data are read anew at each click, while the manifest is copied so that
    // m_manifest stays unchanged for the next one.
    PrintSaleDocument document = manifest ? *m_manifest : sale ? ReadSaleDocument(*m_sale) : ReadBuyDocument(*m_buy);
    if (DmConexao)
        DmConexao->LoadCompanyMail(document.companyId);
    // A waiting invoice asks the authority for its protocol first; only what the
    // authority answers for these bytes is recorded.
    if (sale && document.status == QLatin1String("W") && DmConexao) {
        DriveSaleNfeService service(*m_sale, *DmConexao);
        // The snapshot does not follow the module, so after a protocol is recovered the invoice is
        // reopened and read again. An empty answer keeps the snapshot taken above.
        if (!service.RecoverNfeProtocol(document.key).isEmpty()) {
            m_sale->OpenInvoice(document.documentId, document.companyId);
            document = ReadSaleDocument(*m_sale);
            DmConexao->LoadCompanyMail(document.companyId);
        }
    }
    if (rbVisualizar->isChecked())
        view(document);
    else
        mail(document);
}

// The XML makes a round trip through a file in the work folder, and the preview is fed the bytes
// read back from it.
void TFrmPrintSale::view(const PrintSaleDocument& document)
{
    if (document.kind == QLatin1String("S"))
        WriteLog(QStringLiteral("Carregando XML "));
    const OutcomeWith<QByteArray> xml = AuthorisedXmlOf(document);
    if (!xml.ok()) {
        ShowOutcome(this, xml);
        return;
    }
    const QString work = WorkDir();
    if (work.isEmpty()) {
        MsgError(QStringLiteral("Pasta de trabalho do usuário indisponível."));
        return;
    }
    const QString file = work + QLatin1Char('/') + DocumentXmlName(document.key);
    // Captures the path by value and runs on each way out from here, including a failed write or a
    // failed preview.
    const auto remove = qScopeGuard([file] { QFile::remove(file); });
    try {
        WriteFile(file, xml.value);
        QFile stored(file);
        if (!stored.open(QIODevice::ReadOnly))
            throw ReportError(QStringLiteral("Não foi possível ler o arquivo %1.").arg(file));
        const ReportPrintSettings preview{.device = ReportDevice::Screen, .parent = this};
        if (document.kind == QLatin1String("M"))
            PrintDamdfe(stored.readAll(), preview);
        else
            PrintDanfe(stored.readAll(), Options(), preview);
    } catch (const TivraError& e) {
        // The exception text goes to the log and its message to the user. Returning here skips the
        // recording step below.
        WriteLog(QStringLiteral("Erro ao Carregar XML ") + QString::fromUtf8(e.what()));
        MsgError(e.message());
        return;
    }
    // Reached once the preview has returned without an error. Purchase and manifest dialogs have
    // no m_sale and stop short of this; for a sale, the invoice is reopened when the recording
    // succeeded.
    if (m_sale && RecordViewedAuthorisation(m_sale->Connection(), document, xml.value).ok())
        m_sale->OpenInvoice(document.documentId, document.companyId);
}

// Recipient, mail settings and authorised XML are checked in that order before anything is
// written, so a refusal leaves the mail folder untouched.
void TFrmPrintSale::mail(const PrintSaleDocument& document)
{
    if (!DmConexao)
        return;
    const bool manifest = document.kind == QLatin1String("M");
    // A manifest needs its recipient beforehand. An invoice without one still reaches the send
    // dialog, with the address box blank.
    if (manifest && document.recipient.trimmed().isEmpty()) {
        MsgWarning(QStringLiteral("e-mail não enviado, destinatário não preenchido !"));
        return;
    }
    // The result of CheckMailSettings is an index into this list: 2 shows the "Host" text, for
    // example. The blank entry at 0 keeps the positions aligned, and 0 lets the mail go on.
    static const QStringList settings{QString(), QStringLiteral("e-mail do Remetente não preenchido!"),
                                      QStringLiteral("Host e-mail do Remetente não preenchido!"),
                                      QStringLiteral("Password e-mail do Remetente não preenchido!"),
                                      QStringLiteral("Usuário e-mail do Remetente não preenchido!")};
    const int check = DmConexao->CheckMailSettings();
    if (check > 0 && check < settings.size()) {
        MsgWarning(settings[check]);
        return;
    }
    const OutcomeWith<QByteArray> xml = AuthorisedXmlOf(document);
    if (!xml.ok()) {
        ShowOutcome(this, xml);
        return;
    }
    // The date is taken once, so a dialog left open past midnight still clears the same folder
    // that was filled.
    const QString folder = MailFolderOf(QDate::currentDate());
    const auto clear = qScopeGuard([folder] { ClearMailFolder(folder); });
    try {
        // The send dialog is given the folder and not a list of names, so files left by an earlier
        // mail have to go before new ones are written.
        ClearMailFolder(folder);
        if (!QDir().mkpath(folder))
            throw ReportError(QStringLiteral("Não foi possível criar a pasta %1.").arg(folder));
        const QString at = folder + QLatin1Char('/');
        WriteFile(at + DocumentXmlName(document.key), xml.value);
        DmConexao->LoadCompanyMail(document.companyId);
        const ReportPrintSettings pdf{.device = ReportDevice::Pdf, .fileName = at + DocumentPdfName(document.key)};
        if (manifest)
            PrintDamdfe(xml.value, pdf);
        else
            PrintDanfe(xml.value, Options(), pdf);
        const QString issuer = CompanyText("COP_NAME");
        // The counter n starts at 1 because it goes into the file names, while the list starts at
        // 0: the first letter is letters[0] with n = 1. Each letter yields an XML and a PDF.
        for (int n = 1; n <= document.letters.size(); ++n) {
            const PrintSaleDocument::Letter& letter = document.letters[n - 1];
            WriteFile(at + LetterFileName(letter.number, n, QStringLiteral("XML")), letter.xml);
            PrintCorrectionLetter(letter.xml,
                                  {.device = ReportDevice::Pdf, .fileName = at + LetterFileName(letter.number, n, QStringLiteral("PDF"))},
                                  issuer);
        }
        // Lives inside the try block, so it is destroyed before the guard clears the folder it
        // points to.
        TFrmSendEmail dialog(this);
        dialog.reSendTo->setPlainText(document.recipient);
        dialog.TypeEmail = kNfeMail;
        dialog.PathAttach = folder;
        dialog.KeyAccess = document.key;
        dialog.edtSubject->setText(CompanyText("COP_FANTASY") + (manifest ? QStringLiteral("- Manifesto Fiscal Eletrônico ")
                                                                          : QStringLiteral("- Nota Fiscal Eletrônica ")));
        if (dialog.exec() == QDialog::Accepted)
            MsgWarning(QStringLiteral("E-mail enviado com sucesso!"));
    } catch (const std::exception& e) {
        // Catches std::exception, so failures in writing, printing or the send dialog all end the
        // same way: the detail in the log and a fixed text for the user.
        WriteLog(QStringLiteral("Erro ao enviar %1 por e-mail: ").arg(manifest ? QStringLiteral("MDF-e") : QStringLiteral("NF-e"))
                 + QString::fromUtf8(e.what()));
        MsgError(QStringLiteral("E-mail não enviado!"));
    }
}
