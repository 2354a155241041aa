#pragma once
// The settings of one point-of-sale terminal ("Parametros PDV"), on the company's
// current terminal row in TDmCompany: the key of its machine, number, default
// customer, fiscal-printer model and serial port (through TFrmConfiguraSerial),
// receipt printer, behaviour switches, the scale, and the SAT or NFC-e data by the
// equipment type (the other type's tab is disabled). "&Gravar" checks and posts the
// row; "&Cancelar" drops its changes; "&Sair" and Esc close leaving the row as it is,
// and the company's save checks it then. The company form creates it for one row and
// frees it when it closes. UI thread only.

#include <QDialog>

class BitButton;
class DBComboBox;
class DBEdit;
class DBRadioGroup;
class QTabWidget;
class TDmCompany;

class TFrmCompanyPointSale final : public QDialog
{
    Q_OBJECT

public:
    TFrmCompanyPointSale(TDmCompany* company, QWidget* parent = nullptr);

    QTabWidget* pgPdv;
    QWidget* tbGeral;
    QWidget* tbBalanca;
    QWidget* tbSat;
    QWidget* tbNfce;
    DBEdit* dbeKeyHardDisk;
    DBEdit* dbeTerminal;
    DBEdit* dbePeop;
    DBEdit* dbeCetIdPdv;
    DBComboBox* dbcModel;
    DBComboBox* dbcPrinter;
    DBRadioGroup* dbrEquipment;
    BitButton* btnPostPdv;
    BitButton* btnCancelPdv;
    BitButton* btnSairPdv;

public slots:
    void btnPostPdvClick();
    void btnCancelPdvClick();
    void btnSerialClick();
    void btnSatPathDllClick();
    void btnPeoIdClick();
    void btnCetPdvClick();
    void dbrEquipmentClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool keyPressed(QKeyEvent* key);
    void search(const QString& field, DBEdit* edit);
    void focusField(const QString& field);
    void deriveTabs();

    TDmCompany* m_company;
};
