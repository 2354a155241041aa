#pragma once
// "Vendas ECF": the counter's sales of a period by terminal, operator and receipt
// number, with the count, the average ticket, the cancelled and the net amounts in
// the status bar; rows are marked by double click or Space and all at once by
// "Marcar Todos"; "&Imprimir" previews the list grouped by day. Opened by the main
// menu; frees itself when closed. UI thread.

#include "core/forms/TFrmPadrao.h"

class BitButton;
class ClientDataSet;
class DBDateEdit;
class DBGrid;
class DataSource;
class QCheckBox;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class SqlProvider;
class SqlQuery;
struct CounterSaleFilter;

// In its own namespace: the counter's document list has the same class name and both
// link into the back office.
namespace invoicing {

class TFrmSaleEcf final : public TFrmPadrao
{
    Q_OBJECT

public:
    explicit TFrmSaleEcf(QWidget* parent = nullptr);
    ~TFrmSaleEcf() override;

    ClientDataSet* cdsSaleEcf = nullptr;

    QLineEdit* edtCodPos;
    QLineEdit* edtDescPointSale;
    QLineEdit* edtIdOperador;
    QLineEdit* edtDescOperador;
    QLineEdit* edtCash;
    QLineEdit* edtNumberEcf;
    DBDateEdit* dtStartEcf;
    DBDateEdit* dtEndEcf;
    QRadioButton* rbCancelYes;
    QRadioButton* rbCancelNo;
    QCheckBox* cbSat;
    QCheckBox* cbMarca;
    BitButton* btnSeach;
    BitButton* btnImprimir;
    DBGrid* dbgConsultEcf;
    QProgressBar* ProgressBar1;

public slots:
    void btnSeachClick();
    void cbMarcaClick();
    void btnImprimirClick();
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CounterSaleFilter filter() const;
    void toggle();

    SqlQuery* sqqSaleEcf = nullptr;
    SqlProvider* dspSaleEcf = nullptr;
    DataSource* m_source;
    bool m_shown = false;
};

} // namespace invoicing
