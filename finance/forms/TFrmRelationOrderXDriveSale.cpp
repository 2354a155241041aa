/*
 * Shows the caller's invoice set in a grid with one button to close; it neither opens nor filters
 * the set, so the caller has to load it before showing the dialog.
 */
#include "finance/forms/TFrmRelationOrderXDriveSale.h"

#include "platform/ui/BitButton.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TFrmRelationOrderXDriveSale::TFrmRelationOrderXDriveSale(ClientDataSet* invoices, QWidget* parent)
    : QDialog(parent)
    , dbgInvoices(new DBGrid(this))
    , btnSair(new BitButton(QStringLiteral("&Sair"), this))
{
    setObjectName(QStringLiteral("FrmRelationOrderXDriveSale"));
    setWindowTitle(QStringLiteral("NFE-Relacionadas"));
    dbgInvoices->setObjectName(QStringLiteral("dbgInvoices"));
    btnSair->setObjectName(QStringLiteral("btnSair"));
    // The data source is a child of the dialog and goes with it, but the set belongs to the caller
    // and must outlive the grid.
    dbgInvoices->setDataSource(new DataSource(this, invoices));
    dbgInvoices->setColumns({{QStringLiteral("DVS_NUMBER"), QStringLiteral("Nota Fiscal")},
                             {QStringLiteral("DVS_DATE"), QStringLiteral("Data Venda")},
                             {QStringLiteral("DVS_DATEDELIVERY"), QStringLiteral("Data Saída")},
                             {QStringLiteral("PAY_DESCRIPTION"), QStringLiteral("Forma de Pagto")},
                             {QStringLiteral("DVS_VALUETOTGERAL"), QStringLiteral("Valor"), -1, true, QStringLiteral(",0.00")}});
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSair);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dbgInvoices, 1);
    layout->addLayout(buttons);
    // Leaving is the sole action and there is nothing to cancel, so the button accepts.
    connect(btnSair, &QPushButton::clicked, this, &QDialog::accept);
    resize(620, 300);
}
