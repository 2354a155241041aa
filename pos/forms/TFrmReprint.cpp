/*
 * Asks whether a receipt is to be reprinted or previewed and keeps the answer in two radio
 * buttons. The dialog's result says whether to go on at all, and Preview then tells which way, so
 * a caller checks the result first.
 */
#include "pos/forms/TFrmReprint.h"

#include "core/forms/FormGuard.h"
#include "platform/ui/BitButton.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

TFrmReprint::TFrmReprint(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmReprint"));
    setWindowTitle(QStringLiteral("CF-e"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    rgType = new QGroupBox(this);
    rgType->setObjectName(QStringLiteral("rgType"));
    auto* choices = new QHBoxLayout(rgType);
    // Both radio buttons have rgType as parent, which makes them exclude each other. With this one
    // checked at the start, one of the two is always chosen.
    rbReprint = new QRadioButton(QStringLiteral("Reimprimir"), rgType);
    rbReprint->setObjectName(QStringLiteral("rbReprint"));
    rbReprint->setChecked(true);
    rbPreview = new QRadioButton(QStringLiteral("Visualizar"), rgType);
    rbPreview->setObjectName(QStringLiteral("rbPreview"));
    choices->addWidget(rbReprint);
    choices->addWidget(rbPreview);
    layout->addWidget(rgType);
    auto* buttons = new QHBoxLayout;
    btnExecutar = new BitButton(QStringLiteral("&Executar"), this);
    btnExecutar->setObjectName(QStringLiteral("btnExecutar"));
    // As the default button it is pressed by Enter, so Enter alone reprints.
    btnExecutar->setDefault(true);
    btnSair = new BitButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    buttons->addStretch(1);
    buttons->addWidget(btnExecutar);
    buttons->addWidget(btnSair);
    layout->addLayout(buttons);
    ConnectGuarded(btnExecutar, &QPushButton::clicked, this, [this] { accept(); });
    ConnectGuarded(btnSair, &QPushButton::clicked, this, [this] { reject(); });
}

// False means reprint. The value is just as readable after a cancel, when it carries no decision.
bool TFrmReprint::Preview() const
{
    return rbPreview->isChecked();
}
