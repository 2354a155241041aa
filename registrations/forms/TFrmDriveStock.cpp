/*
 * Shows a product's stock on one dialog: totals by company, a current balance and the list of
 * movements. The grids read cdsTotStock and cdsProductxStock of the product data module through
 * data sources owned by the dialog. The dialog opens neither dataset and changes no data, so the
 * caller has to load both for the right product and keep the module alive while the dialog exists.
 */
#include "registrations/forms/TFrmDriveStock.h"

#include "registrations/TDmProduct.h"
#include "registrations/forms/FieldPanel.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TFrmDriveStock::TFrmDriveStock(TDmProduct* data, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmDriveStock"));
    setWindowTitle(QStringLiteral("Movimentações de Estoque"));
    auto* layout = new QVBoxLayout(this);

    auto* summary = new QGroupBox(QStringLiteral("Resumo"), this);
    summary->setObjectName(QStringLiteral("gbResumo"));
    auto* summaryLayout = new QVBoxLayout(summary);
    dbgTotal = new DBGrid(summary);
    dbgTotal->setObjectName(QStringLiteral("dbgTotal"));
    dbgTotal->setDataSource(new DataSource(this, data->cdsTotStock));
    dbgTotal->setColumns(GridColumns({{"COP_NAME", "Empresa"}, {"CREDITO", "Entrada"}, {"DEBITO", "Saída"}, {"TOTAL", "Total"}}));
    summaryLayout->addWidget(dbgTotal);
    auto* balance = new QHBoxLayout;
    balance->addWidget(new QLabel(QStringLiteral("Saldo Atual"), summary));
    edtSaldo = new QLineEdit(summary);
    edtSaldo->setObjectName(QStringLiteral("edtSaldo"));
    edtSaldo->setReadOnly(true);
    ClientDataSet* movements = data->cdsProductxStock;
    // The balance is the TOTAL field of the movements dataset, not of the totals grid above it. It
    // is copied as text once, during construction, so it does not follow later changes in the
    // data. With the dataset closed the box stays empty.
    edtSaldo->setText(movements->Active() ? movements->FieldByName(QStringLiteral("TOTAL"))->displayText() : QString());
    balance->addWidget(edtSaldo);
    balance->addStretch(1);
    summaryLayout->addLayout(balance);
    layout->addWidget(summary);

    auto* list = new QGroupBox(QStringLiteral("Movimentações"), this);
    auto* listLayout = new QVBoxLayout(list);
    dbgMovement = new DBGrid(list);
    dbgMovement->setObjectName(QStringLiteral("dbgMovement"));
    dbgMovement->setDataSource(new DataSource(this, movements));
    dbgMovement->setColumns(GridColumns({{"SYS_DATE", "Última Movimentação"}, {"PRS_QTDE", "Qtde"}, {"PRS_GARANTIA", "Garantia"},
                                         {"PRS_VALIDITY", "Validade"}, {"PRS_DC", "Tipo"}, {"DVB_ID", "Cód. Entrada"},
                                         {"ODB_ID", "Ped. Compra"}, {"DVS_ID", "Cód. Saída"}, {"ODS_ID", "Ped. Venda"},
                                         {"COP_ID", "Empresa"}, {"AJUSTE", "Ajuste"}}));
    listLayout->addWidget(dbgMovement);
    // The stretch of 1 gives the extra height to the movements when the window grows.
    layout->addWidget(list, 1);
    resize(820, 520);
}
