/*
 * Exports the loaded pre-sale before asking whether to mail it, then fills the e-mail dialog from
 * the order and the company record. The company's mail data must load and pass their check before
 * the dialog opens. Once the clerk has agreed, each path ends by clearing the export folder.
 */
#include "sales/forms/PreSaleMail.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/conexao/TDmConexao.h"
#include "core/maintenanceforms/TFrmSendEmail.h"
#include "core/system/FileHelpers.h"
#include "sales/TDmOrderSale.h"
#include "sales/presale/PreSaleExport.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QTextEdit>

namespace {

// The order file's kind in the e-mail dialog.
constexpr int kSaleFileMail = 8;

// A folder that cannot be cleared is only logged; the clerk is not interrupted for it.
void clearExports()
{
    if (!ClearFolderFiles(PreSaleExportFolder()))
        WriteLog(QStringLiteral("Erro ao apagar arquivos de e-mail"));
}

} // namespace

void OfferPreSaleMail(QWidget* owner, TDmOrderSale& module)
{
    const QString file = ExportPreSale(module);
    // An empty name means there is no file to send, so the question is not even asked.
    if (file.isEmpty() || !MsgConfirm(QStringLiteral("Deseja enviar a Pré Venda por e-mail ?")))
        return;
    try {
        ClientDataSet* order = module.cdsOrderSale;
        const int company = order->FieldByName(QStringLiteral("COP_ID"))->asInteger();
        if (!DmConexao || !DmConexao->LoadCompanyMail(company)) {
            clearExports();
            return;
        }
        // Zero is the one answer that lets the mail go on.
        if (DmConexao->CheckMailSettings() != 0) {
            MsgError(QStringLiteral("E-mail não enviado!"));
            clearExports();
            return;
        }
        TFrmSendEmail dialog(owner);
        dialog.reSendTo->setPlainText(order->FieldByName(QStringLiteral("PEO_EMAIL"))->asString());
        dialog.TypeEmail = kSaleFileMail;
        // The dialog takes the folder and the bare file name separately.
        dialog.PathAttach = PreSaleExportFolder();
        dialog.KeyAccess = QFileInfo(file).fileName();
        dialog.edtSubject->setText(PreSaleMailSubject(
            DmConexao->cdsCompany->FieldByName(QStringLiteral("COP_FANTASY"))->asString(),
            order->FieldByName(QStringLiteral("ODS_ID"))->asInteger()));
        if (dialog.exec() == QDialog::Accepted)
            MsgInformation(QStringLiteral("E-mail enviado com sucesso!"));
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao enviar Pré Venda por e-mail: ") + QString::fromUtf8(e.what()));
        MsgError(QStringLiteral("E-mail não enviado!"));
    }
    // Reached after a sent mail, a cancelled dialog and an exception alike; the dialog is already
    // destroyed here, being local to the try block.
    clearExports();
}
