/*
 * Asks for one number in a small modal dialog. The caller runs Start to put in a preset, then
 * exec, and reads Count after an accepted close; until a number has been accepted Count stays 0.
 */
#include "purchasing/forms/TFrmQtdeTicket.h"

#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/KeyPreview.h"
#include "purchasing/PriceTableList.h"

#include <QFormLayout>
#include <QLineEdit>

TFrmQtdeTicket::TFrmQtdeTicket(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmQtdeTicket"));
    setWindowTitle(QStringLiteral("Qtde Etiquetas"));
    setModal(true);
    auto* form = new QFormLayout(this);
    edtQtde = new QLineEdit(this);
    edtQtde->setObjectName(QStringLiteral("edtQtde"));
    edtQtde->setMaxLength(5);
    form->addRow(QStringLiteral("Qtde de Etiquetas"), edtQtde);
    btnOk = new BitButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setAutoDefault(false);
    form->addRow(btnOk);
    ConnectGuarded(btnOk, &QPushButton::clicked, this, &TFrmQtdeTicket::btnOkClick);
    InstallEnterMovesFocus(this); // Esc closes with Cancel as any dialog does
}

void TFrmQtdeTicket::Start(int preset)
{
    edtQtde->setText(QString::number(preset));
    // The preset is selected whole, so the first digit typed replaces it.
    edtQtde->selectAll();
    edtQtde->setFocus(Qt::OtherFocusReason);
}

void TFrmQtdeTicket::btnOkClick()
{
    // The field lets five characters in, so 10000 can be typed and is refused here. m_count is set
    // only after the check has passed, and a refusal leaves the dialog open.
    const OutcomeWith<int> n = ParseLabelCount(edtQtde->text());
    if (!n.ok()) {
        ShowOutcome(this, n, [this](const QString&) { return edtQtde; });
        return;
    }
    m_count = n.value;
    accept();
}
