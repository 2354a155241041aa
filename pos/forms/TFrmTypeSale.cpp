/*
 * Builds the small modal dialog that asks for the kind of sale and gives the choice back as the
 * index of the checked button.
 */
#include "pos/forms/TFrmTypeSale.h"

#include "platform/ui/DBRadioGroup.h"

#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFrmTypeSale::TFrmTypeSale(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmTypeSale"));
    setWindowTitle(QStringLiteral("Tipo de Venda "));
    rgTypeSale = new DBRadioGroup(QStringLiteral("  Tipo de Venda  "), this);
    rgTypeSale->setObjectName(QStringLiteral("rgTypeSale"));
    rgTypeSale->setItems({QStringLiteral("Venda"), QStringLiteral("Pré Venda")});
    rgTypeSale->button(0)->setChecked(true);
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Push buttons in a QDialog are auto-default, so without this Enter elsewhere in the dialog
    // could press Ok.
    btnOk->setAutoDefault(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rgTypeSale);
    layout->addWidget(btnOk);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

int TFrmTypeSale::SaleKind() const
{
    // A negative index counts as 0, the plain sale; 1 stays 1.
    return std::max(0, rgTypeSale->itemIndex());
}
