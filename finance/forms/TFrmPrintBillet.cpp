/*
 * Asks how a run of boletos is to go out and leaves the sending to its caller, which reads
 * sendsEmail() once the dialog is accepted. The staged set passed in is only borrowed: accepting
 * leaves it open for the caller, while the exit button closes it.
 */
#include "finance/forms/TFrmPrintBillet.h"

#include "core/forms/FormGuard.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/KeyPreview.h"

#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

TFrmPrintBillet::TFrmPrintBillet(ClientDataSet* billets, QWidget* parent)
    : QDialog(parent)
    , rgType(new DBRadioGroup(QStringLiteral(" Tipo da Impressão "), this))
    , btnPrint(new BitButton(QStringLiteral("&Executar"), this))
    , btnSair(new BitButton(QStringLiteral("&Sair"), this))
    , m_billets(billets)
{
    setObjectName(QStringLiteral("FrmPrintBillet"));
    setWindowTitle(QStringLiteral("Boleto "));
    rgType->setObjectName(QStringLiteral("rgType"));
    rgType->setItems({QStringLiteral("Visualizar"), QStringLiteral("Enviar por e-mail")}, 1);
    // Preselected, so that accepting at once means showing on screen.
    rgType->button(0)->setChecked(true);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnSair->setObjectName(QStringLiteral("btnSair"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnSair);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rgType);
    layout->addLayout(buttons);
    connect(btnPrint, &QPushButton::clicked, this, &QDialog::accept);
    ConnectGuarded(btnSair, &QPushButton::clicked, this, &TFrmPrintBillet::btnSairClick);
    InstallEnterMovesFocus(this);
    resize(320, 140);
}

bool TFrmPrintBillet::sendsEmail() const
{
    // Tied to the item order in the constructor: 0 shows, 1 sends by e-mail.
    return rgType->itemIndex() == 1;
}

void TFrmPrintBillet::btnSairClick()
{
    // The caller may pass no set; the dialog then just cancels.
    if (m_billets)
        m_billets->Close();
    reject();
}
