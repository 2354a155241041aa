#pragma once
// "Manifesto Eletrônico": a transport manifest built, saved, transmitted, cancelled
// and closed. The header (company, customer, date, vehicle, CIOT, transport mode,
// emitter type, the trip's end state) over TDmDriveManifest; the pages of carried
// invoices, drivers and route with their dialogs, and the notes; the totals of the
// carried invoices. The window follows the manifest's dataset: the item panels work
// once company, customer and vehicle are filled; the document button reads
// "&Processar MF-e" until the manifest has its key and "&DAMF-e" after, with
// "Encer&rar" and "Canc. MF-&E" beside it. The QtCore side (DriveManifestEditing,
// DriveManifestService) does the work and answers outcomes. Opened by the menu item
// FrmDriveManifestEletronic; frees itself when closed.

#include "core/forms/TFrmPadraoCad1.h"

#include <functional>
#include <memory>

class DBDateEdit;
class DBEdit;
class DBGrid;
class DBMemo;
class DBRadioGroup;
class DataSource;
class DriveManifestEditing;
class DriveManifestService;
class PanelStatusBar;
class QAction;
class QComboBox;
class QTabWidget;
class TDmConexao;
class TDmDriveManifest;

class TFrmDriveManifestEletronic final : public TFrmPadraoCad1
{
    Q_OBJECT

public:
    explicit TFrmDriveManifestEletronic(QWidget* parent = nullptr);
    ~TFrmDriveManifestEletronic() override;

    TDmDriveManifest& module() { return *m_dm; }
    DriveManifestService& service() { return *m_service; }

    // The cancellation reason, asked when a transmitted manifest is cancelled; empty
    // for none. Tests answer it.
    std::function<QString(QWidget*)> askCancelReason;
    // What the document button does once the manifest has its key, in place of the
    // DAMDFE's print dialog; tests watch it.
    std::function<void()> printDocument;

    DBEdit* dbeCompanyId;
    BitButton* btnCompany;
    DBEdit* dbeCustomerId;
    BitButton* btnCustomer;
    DBDateEdit* dbeDate;
    DBEdit* dbeVehicleId;
    BitButton* btnVehicle;
    DBEdit* dbeCiot;
    QComboBox* cbTransport;
    DBRadioGroup* rgEmitter;
    QComboBox* cbUfEnd;
    DBEdit* dbeNumber;
    DBEdit* dbeKey;
    QLabel* lblNumber;
    QLabel* lblKey;
    QTabWidget* pgcItens;
    DBGrid* grdNfe;
    DBGrid* grdConductor;
    DBGrid* grdPerc;
    DBMemo* dbmNote;
    BitButton* btnIncluirNfe;
    BitButton* btnAlterarNfe;
    BitButton* btnExcluirNfe;
    BitButton* btnIncluirCondutor;
    BitButton* btnAlterarCondutor;
    BitButton* btnExcluirCondutor;
    BitButton* btnIncluirPerc;
    BitButton* btnAlterarPerc;
    BitButton* btnExcluirPerc;
    QLabel* lblQtdeNfe;
    QLabel* lblQtdeProduto;
    QLabel* lblPeso;
    QLabel* lblValorTotal;
    BitButton* btnMfe;
    BitButton* btnEncerrar;
    PanelStatusBar* stbManifest;
    QAction* TestService1;
    QAction* Colunas1;

public slots:
    void btnInsertClick() override;
    void btnEditClick() override;
    void btnPostClick() override;
    void btnCancelClick() override;
    void btnDeleteClick() override;
    void btnSearchClick() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void btnMfeClick();
    void btnEncerrarClick();
    void TestServiceClick();
    void ColunasClick();

private:
    void load(int manifestId, int companyId);
    void refresh();
    void processManifest();
    void cancelManifest();
    // Enter in a header code: true to move on.
    bool checkLookup(QWidget* edit);
    void searchLookup(QWidget* edit);
    void editRow(int page, bool append);
    void deleteRow(int page);

    std::unique_ptr<TDmDriveManifest> m_dm;
    std::unique_ptr<DriveManifestService> m_service;
    std::unique_ptr<DriveManifestEditing> m_editing;
    TDmConexao* m_conexao;
    std::unique_ptr<TDmConexao> m_ownConexao;
    DataSource* m_source;
    int m_searchedCompany = 0;
};
