/*
 * Builds the modal dialog of print choices and translates its controls into values for the caller.
 * The constructor creates the controls with their starting choices and ties the two buttons to the
 * dialog's result. The getters read the live controls and nothing is copied on closing, so the
 * caller must ask before the dialog is destroyed.
 */
#include "sales/forms/TFrmOrderPreview.h"

#include "core/forms/FormGuard.h"
#include "platform/ui/BitButton.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

TFrmOrderPreview::TFrmOrderPreview(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmOrderPreview"));
    setWindowTitle(QStringLiteral("Ordem de Visualização"));
    setModal(true);
    auto* grid = new QGridLayout(this);

    cbOrdem = new QComboBox(this);
    cbOrdem->setObjectName(QStringLiteral("cbOrdem"));
    cbOrdem->addItems({QStringLiteral("Código"), QStringLiteral("Descrição")});
    // A combo box selects its first entry when items are added to an empty list. Going back to -1
    // leaves it blank, so a clerk who picks nothing gets PrintItemOrder::Unchanged from itemOrder,
    // not ByCode.
    cbOrdem->setCurrentIndex(-1);
    grid->addWidget(new QLabel(QStringLiteral("Ordenação"), this), 0, 0);
    grid->addWidget(cbOrdem, 1, 0);

    rbOcultar = new QGroupBox(QStringLiteral(" Ocultar Valores "), this);
    rbOcultar->setObjectName(QStringLiteral("rbOcultar"));
    auto* hide = new QHBoxLayout(rbOcultar);
    rbOcultarSim = new QRadioButton(QStringLiteral("Sim"), rbOcultar);
    rbOcultarSim->setObjectName(QStringLiteral("rbOcultarSim"));
    rbOcultarNao = new QRadioButton(QStringLiteral("Não"), rbOcultar);
    rbOcultarNao->setObjectName(QStringLiteral("rbOcultarNao"));
    // Radio buttons under one parent exclude each other, so checking this one is enough:
    // hideValuesIndex gives 1 until "Sim" is chosen.
    rbOcultarNao->setChecked(true);
    hide->addWidget(rbOcultarSim);
    hide->addWidget(rbOcultarNao);
    grid->addWidget(rbOcultar, 2, 0);

    cbTypeDoc = new QComboBox(this);
    cbTypeDoc->setObjectName(QStringLiteral("cbTypeDoc"));
    cbTypeDoc->addItems({QStringLiteral("Venda"), QStringLiteral("Financeiro")});
    cbTypeDoc->setCurrentIndex(0);
    grid->addWidget(new QLabel(QStringLiteral("Tipo Documento"), this), 3, 0);
    grid->addWidget(cbTypeDoc, 4, 0);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnPrint = new BitButton(QStringLiteral("&Imprimir"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnSair = new BitButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnSair);
    grid->addLayout(buttons, 5, 0);

    ConnectGuarded(btnPrint, &QPushButton::clicked, this, [this] { accept(); });
    ConnectGuarded(btnSair, &QPushButton::clicked, this, [this] { reject(); });
    cbOrdem->setFocus(Qt::OtherFocusReason);
}

PrintItemOrder TFrmOrderPreview::itemOrder() const
{
    switch (cbOrdem->currentIndex()) {
    case 0:
        return PrintItemOrder::ByCode;
    case 1:
        return PrintItemOrder::ByDescription;
    default:
        // Reached with index -1, when no order was picked: the items keep the order they already
        // have.
        return PrintItemOrder::Unchanged;
    }
}

int TFrmOrderPreview::hideValuesIndex() const
{
    return rbOcultarSim->isChecked() ? 0 : 1;
}

int TFrmOrderPreview::documentIndex() const
{
    return cbTypeDoc->currentIndex();
}
