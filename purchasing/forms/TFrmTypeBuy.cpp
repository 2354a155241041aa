/*
 * Asks a modal question with two radio buttons and an OK button, and turns the ticked button into
 * an IssuerKind for the caller.
 */
#include "purchasing/forms/TFrmTypeBuy.h"

#include "platform/ui/BitButton.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/KeyPreview.h"

#include <QRadioButton>
#include <QVBoxLayout>

TFrmTypeBuy::TFrmTypeBuy(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmTypeBuy"));
    setWindowTitle(QStringLiteral("Tipo de Entrada "));
    // CustomizeWindowHint drops the default title bar buttons, so no close button is offered
    // beside "&OK".
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    rgTypeBuy = new DBRadioGroup(QStringLiteral(" Nota Fiscal "), this);
    rgTypeBuy->setObjectName(QStringLiteral("rgTypeBuy"));
    rgTypeBuy->setItems({QStringLiteral("Terceiro"), QStringLiteral("Própria")}, 2);
    rgTypeBuy->button(0)->setChecked(true);
    btnOk = new BitButton(QStringLiteral("&OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setAutoDefault(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rgTypeBuy);
    layout->addWidget(btnOk, 0, Qt::AlignHCenter);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    InstallEnterMovesFocus(this);
}

IssuerKind TFrmTypeBuy::Kind() const
{
    // Follows the order given to setItems: index 0 is "Terceiro", and any other index answers Own.
    return rgTypeBuy->itemIndex() == 0 ? IssuerKind::Third : IssuerKind::Own;
}
