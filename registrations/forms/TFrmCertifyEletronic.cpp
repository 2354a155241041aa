/*
 * Edits a certificate record on the TFrmRegistration form and fills part of it from the
 * certificate itself. SpeedButton1Click runs in a fixed order: choose a file, list its
 * certificates with the record's kind, path and password, let the user pick one, then write its
 * serial number and expiry date into the record being edited. AfterSave follows a stored record
 * and can pass the default security libraries on to the companies.
 */
#include "registrations/forms/TFrmCertifyEletronic.h"

#include "registrations/CertifyRegistration.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"
#include "registrations/forms/DBSecretEdit.h"
#include "registrations/forms/TFrmSelectCertify.h"

#include "core/base/MessageBox.h"
#include "core/conexao/SecretProtection.h"
#include "core/forms/FormGuard.h"
#include "platform/base/ProgramDir.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBDateEdit.h"

#include <QFileDialog>

TFrmCertifyEletronic::TFrmCertifyEletronic(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(CertifyRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("Certificado Digital Nfe"));
    dbePath = addEdit(QStringLiteral("dbePath"), QStringLiteral("Caminho do Arquivo"), QStringLiteral("CET_PATH"), 0, 0, 3);
    SpeedButton1 = addSearchButton(QStringLiteral("SpeedButton1"), 0, 3);
    dbePassword = fields().addSecretEdit(QStringLiteral("dbePassword"), QStringLiteral("Password"), QStringLiteral("CET_PASSWORD"), 1, 0);
    dbeSerie = addEdit(QStringLiteral("dbeSerie"), QStringLiteral("Série"), QStringLiteral("CET_SERIE"), 1, 1, 1, DBEdit::CharCase::Upper);
    DBEdit1 = addEdit(QStringLiteral("DBEdit1"), QStringLiteral("Chave"), QStringLiteral("CET_NUMBER"), 2, 0, 3);
    dbdValidate = addDateEdit(QStringLiteral("dbdValidate"), QStringLiteral("Validade"), QStringLiteral("CET_VALIDATE"), 3, 0);
    dbcStatus = addCheckBox(QStringLiteral("dbcStatus"), QStringLiteral("Inativo"), QStringLiteral("CET_STATUS"), QStringLiteral("I"),
                            QStringLiteral("A"), 3, 1);
    ConnectGuarded(SpeedButton1, &QPushButton::clicked, this, &TFrmCertifyEletronic::SpeedButton1Click);
    setFirstControl(dbePath);
    resize(640, 300);
}

// Every result is written through the module into the current record, so nothing happens unless
// that record is being edited.
void TFrmCertifyEletronic::SpeedButton1Click()
{
    RegistrationModule* m = module();
    if (!m->IsEditing())
        return;
    const QString kind = m->Text(QStringLiteral("CET_SERIE")).trimmed().toUpper();
    QFileDialog dialog(this, QStringLiteral("Selecione o Certificado"), ProgramDir());
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("pfx"));
    dialog.setNameFilters({QStringLiteral("Arquivos PFX (*.pfx)"), QStringLiteral("Todos os Arquivos (*.*)")});
    // Cancelling the file dialog keeps the path already in the record, and the listing below then
    // goes on with that file. Only a path that is still blank ends the method.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m->SetValue(QStringLiteral("CET_PATH"), dialog.selectedFiles().first());
    if (m->IsBlank(QStringLiteral("CET_PATH"))) {
        MsgWarning(QStringLiteral("Informe o caminho do certificado válido!"));
        return;
    }
    QList<CertificateInfo> certificates;
    try {
        bool opened = true;
        // The column holds the password in protected form; the plain text lives in this local
        // variable just long enough to list the certificates.
        const QString password = UnprotectSecret(m->Text(QStringLiteral("CET_PASSWORD")), &opened);
        certificates = ListCertificates(kind, m->Text(QStringLiteral("CET_PATH")).trimmed(), password);
    } catch (const FiscalError& e) {
        // A FiscalError from the listing ends here with its message, before the serial number or
        // the expiry date has been touched.
        MsgWarning(e.message());
        return;
    }
    TFrmSelectCertify select(CertificateChoiceRows(certificates), this);
    select.exec();
    const QString serial = select.selected();
    m->SetValue(QStringLiteral("CET_NUMBER"), serial);
    // The expiry date comes from the certificate itself; the user may still change it.
    if (const CertificateInfo* chosen = serial.isEmpty() ? nullptr : FindCertificate(certificates, serial))
        m->SetValue(QStringLiteral("CET_VALIDATE"), chosen->validUntil.toLocalTime().date());
}

// The certificate is already stored at this point, so declining the question or failing to update
// the companies does not undo it.
void TFrmCertifyEletronic::AfterSave()
{
    if (!MsgConfirm(QStringLiteral("Atualizar configuração padrão ?")))
        return;
    if (!UpdateDefaultSecurityLibraries(module()->connection()))
        MsgError(QStringLiteral("Erro ao atualizar a configuração padrão das empresas"));
}
