#pragma once
// "Chave(s) Devolução": one referenced key of a return invoice, the row the invoice
// window appended to its referenced keys. The key is typed (digits only) or read
// from a registered purchase invoice by its number (Enter, or F9 and the search of
// purchase invoices). "&Gravar" keeps it once it is an access key; "&Cancelar",
// "&Sair" and closing drop the row. Lives on the caller's stack; the module must
// outlive it. UI thread.

#include "core/forms/TFrmPadraoCad2.h"

class BitButton;
class DBEdit;
class DataSource;
class QLineEdit;
class TDmDriveSale;

class TFrmInvoiceReturnSale final : public TFrmPadraoCad2
{
    Q_OBJECT

public:
    explicit TFrmInvoiceReturnSale(TDmDriveSale& module, QWidget* parent = nullptr);

    DataSource* dsInvoiceReturn;
    QLineEdit* edtCodigo;
    BitButton* btnIdDriveBuy;
    DBEdit* dbeKey;

    // The company of the purchase invoice chosen in the search; 0 until one is.
    int CompanyId = 0;

public slots:
    void edtCodigoKeyDown();
    void btnIdDriveBuyClick();
    void btnPostClick() override;
    void btnCancelClick() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

protected:
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    TDmDriveSale& m_dm;
};
