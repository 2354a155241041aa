#pragma once
// "Send Email": the back office's dialog for mailing documents. The caller loads
// the company's mail settings (DmConexao->LoadCompanyMail), puts the files in a
// folder, fills the recipient, subject and kind, and shows it modally; "Enviar"
// sends one message per address with the ticked files through the connection
// module's mail settings (EmailComposer has the rules). Owned by its caller. UI
// thread; the send blocks it with the wait cursor.

#include "platform/ui/BitButton.h"
#include "platform/ui/PanelStatusBar.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QTextEdit;

class TFrmSendEmail final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmSendEmail(QWidget* owner = nullptr);

    // Set by the caller before showing: the kind (TEmailKind), the folder of the
    // files offered (no trailing separator) and the NF-e access key of kind 3.
    int TypeEmail = 0;
    QString PathAttach;
    QString KeyAccess;
    // Other callers' mails (the point of sale's receipts): the accountant's address
    // put into an empty "Para" whatever the kind, the file patterns offered in place
    // of the kind's, and the body's lines in place of the kind's (the footer follows).
    bool UseAccountant = false;
    QStringList AttachPatterns;
    std::function<QStringList()> BodyLines;

    QGroupBox* gbDados;
    QTextEdit* reSendTo;
    QTextEdit* reCopia;
    QLineEdit* edtSubject;
    QListWidget* cbAnexo;
    QCheckBox* cbList;
    BitButton* btnSendEmail;
    BitButton* btnSair;
    PanelStatusBar* StatusBar1;

public slots:
    void FormShow();
    void btnSendEmailClick();
    void cbListClick();
    void btnSairClick();

protected:
    void showEvent(QShowEvent* event) override;
};
