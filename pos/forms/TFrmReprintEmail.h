#pragma once
// "e-mail / Reimprimir" (Ctrl+M on the idle screen): the documented sales of a
// period, of every terminal, one row per sale, with their totals in the status bar;
// a double click reprints or previews the row's receipt, Space ticks a row, a title
// click sorts, and "Enviar E-mail" (not on fiscal-printer terminals) mails the XML
// and PDF of the ticked sales through the counter's mail dialog. Borrows the data
// module; created per use, shown modally. UI thread; handlers behind the form guard.

#include <QDialog>

class BitButton;
class ClientDataSet;
class DBDateEdit;
class DBGrid;
class DataSource;
class PanelStatusBar;
class QLineEdit;
class SqlProvider;
class SqlQuery;
class TDmBasicEcf;

class TFrmReprintEmail final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmReprintEmail(TDmBasicEcf& ecf, QWidget* parent = nullptr);

    DBDateEdit* dtStartEcf;
    DBDateEdit* dtEndEcf;
    QLineEdit* edtCodigo;
    QLineEdit* edtSerie;
    BitButton* btnSeach;
    BitButton* btnSendEmail;
    BitButton* btnSair;
    DBGrid* dbgConsultEcf;
    PanelStatusBar* StatusBar1;
    ClientDataSet* cdsSaleEcf;

    void FormShow();
    void btnSeachClick();
    void btnSendEmailClick();
    void dbgConsultEcfDblClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDmBasicEcf& m_ecf;
    SqlQuery* m_query = nullptr;
    SqlProvider* m_provider = nullptr;
    DataSource* m_source;
};

// Ctrl+M on the idle screen.
void ProvideReceiptReprint();
