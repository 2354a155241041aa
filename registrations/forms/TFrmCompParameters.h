#pragma once
// The company's parameters ("Parâmetros"), on TDmCompany's current company: the tabs
// NFe, MFe, NFSe and CTe (models, proxies, states, environments, versions, emission
// forms, layouts), E-Mail, the logo (a BMP or JPEG file, kept as JPEG), the grid of
// system parameters (a double click changes a value) and the scale export; below
// them the certificate, the XML folder and the security-library names. The tabs take
// input only while the company is being inserted or edited; what is changed here is
// saved with the company. "Clonar Figura Fiscal" copies another company's fiscal
// rules into this one at once. Secrets are shown masked and kept protected.
// Created once by the company form and shown again each time. UI thread only.

#include <QDialog>

class BitButton;
class DBEdit;
class DBGrid;
class DBImage;
class QComboBox;
class QLabel;
class QTabWidget;
class TDmCompany;

class TFrmCompParameters final : public QDialog
{
    Q_OBJECT

public:
    TFrmCompParameters(TDmCompany* company, QWidget* parent = nullptr);

    // Seeds the missing system parameters, shows the first tab and runs the dialog.
    void showParameters();

    QTabWidget* pgParameters;
    QWidget* tbsNfe;
    QWidget* tbsMfe;
    QWidget* tbsNfse;
    QWidget* tbsCfse;
    QWidget* tbsEmail;
    QWidget* tbsLogo;
    QWidget* tbsParameters;
    QWidget* tbsBalance;
    DBEdit* dbeTemNfId;
    DBEdit* dbeModDocFiscal;
    DBEdit* dbeMfeModDocFiscal;
    DBEdit* dbeCitIdProvService;
    DBEdit* dbePathExport;
    DBImage* imgLogo;
    DBGrid* dbgParameters;
    QComboBox* cbCloneCompany;
    BitButton* btnExecute;
    BitButton* btnSairParameters;
    // What the security-library names come to in this system's fiscal layer.
    QLabel* lblSecurityChoice;

public slots:
    void btnLogoClick();
    void btnPathExportClick();
    void btnExecuteClick();
    void dbgParametersDblClick();

private:
    bool keyPressed(QKeyEvent* key);
    void showSecurityChoice();
    void lookupSearch(DBEdit* edit);

    TDmCompany* m_company;
};
