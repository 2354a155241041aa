#pragma once
// The invoices issued for an order ("NFE-Relacionadas"), read-only over the
// receivables module's cdsOrderXDriveSale. Modal, on the stack of its caller; UI
// thread only.

#include <QDialog>

class BitButton;
class ClientDataSet;
class DBGrid;

class TFrmRelationOrderXDriveSale final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmRelationOrderXDriveSale(ClientDataSet* invoices, QWidget* parent = nullptr);

    DBGrid* dbgInvoices;
    BitButton* btnSair;
};
