#pragma once
// The fiscal panel ("Painel Fiscal"): the fiscal printer's readings, offered on
// fiscal-printer terminals only, and "Vendas Contábeis", the way into the document
// list on every terminal (opened once its window is registered). The X reading
// activates the printer when needed. Always closes with OK ("&Sair" or Esc). The
// mouse cursor is shown while it is open and hidden again when the terminal hides
// it. Borrows the devices; UI thread.

#include "pos/DeviceActivation.h"

#include <QDialog>

class BitButton;
class DBRadioGroup;
class FiscalDevices;
class PanelStatusBar;
class QDateEdit;
class QFileDialog;
class QGroupBox;
class QLineEdit;

class TFrmReadPhiscal final : public QDialog
{
    Q_OBJECT

public:
    // `terminalKind` PST_TYPEEQUIPAMENT, `lockedMouseKey` PST_LOCKEDMOUSEKEY = 'S';
    // `activation` the printer's start-up settings.
    TFrmReadPhiscal(QChar terminalKind, bool lockedMouseKey, FiscalDevices& devices, EcfActivation activation,
                    QWidget* parent = nullptr);
    ~TFrmReadPhiscal() override;

    DBRadioGroup* rgFaixaDados;
    QGroupBox* GCRZ_COO;
    QLineEdit* edtCooCrzStart;
    QLineEdit* edtCooCrzEnd;
    QGroupBox* gbPeriodo;
    QDateEdit* dtStart;
    QDateEdit* dtEnd;
    DBRadioGroup* RGSaida;
    QLineEdit* edtPath;
    BitButton* btnLx;
    BitButton* btnLmfc;
    BitButton* btnLmfs;
    BitButton* btnEspelhoMfd;
    BitButton* btnArqMfd;
    BitButton* btnLz;
    BitButton* btnLastReadZ;
    BitButton* BtMeiosPagto;
    BitButton* btnAliqutas;
    BitButton* btnIdentPaf;
    BitButton* btnSat;
    BitButton* btnSair;
    QFileDialog* dlgDialogoSalvar;
    PanelStatusBar* StatusBar1;

public slots:
    void btnLxClick();
    void btnSatClick();
    void btnSairClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QChar m_kind;
    bool m_lockedMouseKey;
    FiscalDevices& m_devices;
    EcfActivation m_activation;
    bool m_shown = false;
};
