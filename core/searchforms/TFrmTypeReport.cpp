/*
 * Builds the small modal dialog that asks where a list should go, and maps its two radio buttons
 * to an index. The caller runs it, checks for Accepted and then reads itemIndex while the dialog
 * still exists.
 */
#include "core/searchforms/TFrmTypeReport.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFrmTypeReport::TFrmTypeReport(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmTypeReport"));
    setWindowTitle(QStringLiteral("Tipo"));
    // Leaves out the close button hint, so the title bar offers no close button of its own.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    rgType = new QGroupBox(QStringLiteral("Tipo"), this);
    rgType->setObjectName(QStringLiteral("rgType"));
    rbScreen = new QRadioButton(QStringLiteral("Tela"), rgType);
    rbExcel = new QRadioButton(QStringLiteral("Excel"), rgType);
    // Radio buttons with the same parent exclude each other, so checking one unchecks the other
    // and no button group is needed.
    rbScreen->setChecked(true);
    auto* choices = new QGridLayout(rgType);
    choices->addWidget(rbScreen, 0, 0);
    choices->addWidget(rbExcel, 0, 1);

    sBtnPrint = new QPushButton(QStringLiteral("&Imprimir"), this);
    sBtnPrint->setObjectName(QStringLiteral("sBtnPrint"));
    sBtnPrint->setDefault(true);
    btnSair = new QPushButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    connect(sBtnPrint, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sBtnPrint);
    buttons->addWidget(btnSair);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rgType);
    layout->addLayout(buttons);
    // Taken after the layouts are filled, as the hint depends on them. A hint of 300 by 90 becomes
    // 300 by 120.
    setFixedSize(sizeHint().expandedTo(QSize(260, 120)));
}

int TFrmTypeReport::itemIndex() const
{
    return rbExcel->isChecked() ? 1 : 0;
}

// An index other than 1 selects "Tela".
void TFrmTypeReport::setItemIndex(int index)
{
    (index == 1 ? rbExcel : rbScreen)->setChecked(true);
}
