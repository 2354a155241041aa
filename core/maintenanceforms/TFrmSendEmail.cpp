/*
 * Lets the user mail documents from a folder the caller names. Showing the dialog fills the
 * attachment list and, where the kind or the caller wants it, the accountant's address; pressing
 * the send button checks the mail settings and the recipient, builds the body and hands it all to
 * SendEmails. The caller's public fields must be set before the dialog is shown, because FormShow
 * reads them, while the access key and the body function are read only at sending time. The dialog
 * stays open after a send, whether it worked or not.
 */
#include "core/maintenanceforms/TFrmSendEmail.h"

#include "core/base/MessageBox.h"
#include "core/conexao/TDmConexao.h"
#include "core/forms/FormGuard.h"
#include "core/maintenance/EmailComposer.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/KeyPreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// A null or closed dataset, one without rows and an unknown field name all give an empty string,
// so a caller can't tell these cases apart from a blank value.
QString fieldText(ClientDataSet* ds, const char* name)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return QString();
    const DataField* f = ds->FindField(QString::fromLatin1(name));
    return f ? f->asString() : QString();
}

// Only a fully ticked item is unticked; any other state becomes ticked. An item that never had a
// check state reads as unticked, so it comes out ticked and gains its box.
void invertTicks(QListWidget* list)
{
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

QTextEdit* addressEdit(QWidget* parent, const char* name)
{
    auto* edit = new QTextEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // Pasted text loses its formatting here; the addresses are read back as plain text anyway.
    edit->setAcceptRichText(false);
    edit->setToolTip(QStringLiteral("Use ponto e virgual para enviar para mais de usuário"));
    edit->setFixedHeight(48);
    return edit;
}

} // namespace

TFrmSendEmail::TFrmSendEmail(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmSendEmail"));
    setWindowTitle(QStringLiteral("Send Email"));
    // CustomizeWindowHint switches off the default title bar buttons, so each one wanted has to be
    // named. There is no maximize button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setModal(true);
    resize(560, 440);

    auto* layout = new QVBoxLayout(this);
    gbDados = new QGroupBox(QStringLiteral(" Dados Destinatário "), this);
    gbDados->setObjectName(QStringLiteral("gbDados"));
    auto* grid = new QGridLayout(gbDados);
    reSendTo = addressEdit(gbDados, "reSendTo");
    edtSubject = new QLineEdit(gbDados);
    edtSubject->setObjectName(QStringLiteral("edtSubject"));
    reCopia = addressEdit(gbDados, "reCopia");
    cbAnexo = new QListWidget(gbDados);
    cbAnexo->setObjectName(QStringLiteral("cbAnexo"));
    cbList = new QCheckBox(QStringLiteral("Desmarcar Todos"), gbDados);
    cbList->setObjectName(QStringLiteral("cbList"));
    // Matches the list as it is first shown; the caption names what the next click is for.
    cbList->setChecked(true);
    grid->addWidget(new QLabel(QStringLiteral("Para"), gbDados), 0, 0);
    grid->addWidget(reSendTo, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Assunto"), gbDados), 1, 0);
    grid->addWidget(edtSubject, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("C/Cópia"), gbDados), 2, 0);
    grid->addWidget(reCopia, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Anexo(s)"), gbDados), 3, 0, Qt::AlignTop);
    grid->addWidget(cbAnexo, 3, 1);
    grid->addWidget(cbList, 4, 1);
    layout->addWidget(gbDados, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSendEmail = new BitButton(QStringLiteral("Enviar"), this);
    btnSendEmail->setObjectName(QStringLiteral("btnSendEmail"));
    btnSair = new BitButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    buttons->addWidget(btnSendEmail);
    buttons->addWidget(btnSair);
    layout->addLayout(buttons);
    StatusBar1 = new PanelStatusBar({200, 200}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    layout->addWidget(StatusBar1);

    ConnectGuarded(btnSendEmail, &QPushButton::clicked, this, &TFrmSendEmail::btnSendEmailClick);
    ConnectGuarded(btnSair, &QPushButton::clicked, this, &TFrmSendEmail::btnSairClick);
    // clicked comes from the user's press and not from setChecked, so code that sets the box does
    // not touch the ticks.
    ConnectGuarded(cbList, &QCheckBox::clicked, this, &TFrmSendEmail::cbListClick);
    new KeyPreview(this, [this](QKeyEvent* e) { return EnterMovesFocus(this, e); });
}

void TFrmSendEmail::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimizing. Running
    // FormShow then would add the same files to the list a second time.
    if (!event->spontaneous())
        FormShow();
}

void TFrmSendEmail::FormShow()
{
    // The caller's patterns win over those of the kind. The files are added to the list without
    // clearing it, so items the caller put there before showing stay.
    cbAnexo->addItems(AttachPatterns.isEmpty() ? OfferedAttachments(TypeEmail, PathAttach)
                                               : OfferedAttachments(AttachPatterns, PathAttach));
    // The count includes items the caller added beforehand, so the warning comes only when there
    // is nothing at all to attach.
    if (TypeEmail == ekBoleto && AttachPatterns.isEmpty() && cbAnexo->count() == 0)
        MsgWarning(QStringLiteral("Não existe arquivo em Anexo!"));
    // With UseAccountant the address goes only into a recipient box that is blank, spaces counting
    // as blank. Without it the kind alone decides, and the address is added on a line of its own
    // below what is already there.
    const bool accountant = UseAccountant ? reSendTo->toPlainText().trimmed().isEmpty() : KindGoesToAccountant(TypeEmail);
    if (accountant && DmConexao && DmConexao->cdsContador->Active() && !DmConexao->cdsContador->IsEmpty())
        reSendTo->append(fieldText(DmConexao->cdsContador, "COU_EMAIL"));
    // Every file offered, the caller's included, starts ticked.
    for (int i = 0; i < cbAnexo->count(); ++i)
        if (cbAnexo->item(i)->checkState() != Qt::Checked)
            cbAnexo->item(i)->setCheckState(Qt::Unchecked);
    invertTicks(cbAnexo);
}

void TFrmSendEmail::cbListClick()
{
    invertTicks(cbAnexo);
    // The caption is its own state: it flips on every click by comparing its present text, not the
    // box's check mark. Changing the wording means changing all the literals here and the one in
    // the constructor.
    cbList->setText(cbList->text() != QLatin1String("Desmarcar Todos") ? QStringLiteral("Desmarcar Todos")
                                                                     : QStringLiteral("Marcar Todos"));
}

void TFrmSendEmail::btnSairClick()
{
    close();
}

void TFrmSendEmail::btnSendEmailClick()
{
    // Override cursors stack, so each set needs one restore. The destructor gives it on every way
    // out, the early returns and exceptions included.
    struct WaitCursor {
        WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    } wait;
    // Any result but zero refuses the send. Testing the module for null here is also what allows
    // the lines below to use it unchecked.
    if (!DmConexao || DmConexao->CheckMailSettings() != 0) {
        MsgWarning(QStringLiteral("e-mail não enviado, remetente não preenchido !"));
        return;
    }
    if (reSendTo->toPlainText().trimmed().isEmpty()) {
        MsgWarning(QStringLiteral("e-mail não enviado, destinatário não preenchido !"));
        reSendTo->setFocus();
        return;
    }
    QStringList body;
    try {
        // A body function set by the caller replaces the kind's text completely. An exception from
        // either source ends the attempt before anything is sent.
        body = BodyLines ? BodyLines()
                         : EmailBodyLines(TypeEmail, fieldText(DmConexao->cdsCompany, "COP_FANTASY"), KeyAccess,
                                          ReadEmailAddresses());
    } catch (const std::exception&) {
        MsgError(QStringLiteral("E-mail não enviado!"));
        return;
    }
    const QStringList recipients = SplitRecipients(reSendTo->toPlainText());
    // The footer follows either body, so a caller's function should not add it itself.
    body << EmailFooterLines(ReadEmailAddresses());
    QStringList files;
    // List items are bare file names, joined to the folder with one slash: "/tmp/nfe" and "a.pdf"
    // give "/tmp/nfe/a.pdf". An item added by the caller must therefore lie in PathAttach too.
    for (int i = 0; i < cbAnexo->count(); ++i)
        if (cbAnexo->item(i)->checkState() == Qt::Checked)
            files << PathAttach + QLatin1Char('/') + cbAnexo->item(i)->text();
    const MailSettings& mail = DmConexao->AcbrSend;
    // The copy addresses were shown and ignored; they get one copy each.
    const QStringList copies = SplitRecipients(reCopia->toPlainText());
    // An empty result means success; any other text is the error and is shown to the user in
    // brackets.
    const QString error = SendEmails(SmtpSettingsFrom(mail, ReadMailAuthorities()), mail, recipients, copies, edtSubject->text(),
                                     body.join(QStringLiteral("\r\n")), files);
    if (error.isEmpty())
        MsgWarning(QStringLiteral("e-mail enviado com sucesso!"));
    else
        MsgError(QStringLiteral("Erro ao executar SENDMAIL[") + error + QLatin1Char(']'));
}
