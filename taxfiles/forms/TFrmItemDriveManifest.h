#pragma once
// The three dialogs of the manifest window, each on the current row of its list:
// "Dados da NF-e" (a carried invoice with its weight, seal and unloading city),
// "Condutor" (a driver) and "Percurso" (a state crossed). Their look-ups and checks
// are DriveManifestEditing's; "&Gravar" posts the row and closes with OK, "&Cancelar"
// or closing drops the dialog's own pending row only. UI thread.

#include "platform/ui/BitButton.h"

#include <QDialog>
#include <QHash>

#include <functional>

class DBEdit;
class DataSource;
class DriveManifestEditing;
class QComboBox;
class TDmDriveManifest;

// An edit bound to `field` of `source`; a read-only one takes no focus.
DBEdit* ManifestEdit(QWidget* parent, DataSource* source, const char* name, const char* field, bool readOnly = false);
// Codes take digits only.
void DigitsOnly(DBEdit* edit);

class TFrmManifestRowDialog : public QDialog
{
    Q_OBJECT

public:
    BitButton* btnGravar;
    BitButton* btnCancelar;

public slots:
    virtual void btnGravarClick() = 0;
    void btnCancelarClick();

protected:
    TFrmManifestRowDialog(DriveManifestEditing& editing, class ClientDataSet* rows, QWidget* parent);
    void finishLayout(QWidget* fields);
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Enter in `edit` runs `check`; a refusal keeps the focus there.
    void onEnter(DBEdit* edit, std::function<bool()> check);

    DriveManifestEditing& m_editing;
    class ClientDataSet* m_rows;
    DataSource* m_source;
    bool m_saved = false;

private:
    QHash<QWidget*, std::function<bool()>> m_enter;
};

class TFrmItemDriveManifest final : public TFrmManifestRowDialog
{
    Q_OBJECT

public:
    TFrmItemDriveManifest(DriveManifestEditing& editing, TDmDriveManifest& dm, QWidget* parent = nullptr);

    DBEdit* dbeSaleId;
    BitButton* btnSale;
    DBEdit* dbePeso;
    DBEdit* dbeLacre;
    DBEdit* dbeCityId;
    BitButton* btnCity;

public slots:
    void btnGravarClick() override;
    void btnSaleClick();
    void btnCityClick();
};

class TFrmItemConductor final : public TFrmManifestRowDialog
{
    Q_OBJECT

public:
    TFrmItemConductor(DriveManifestEditing& editing, TDmDriveManifest& dm, QWidget* parent = nullptr);

    DBEdit* dbeConductorId;
    BitButton* btnConductor;

public slots:
    void btnGravarClick() override;
    void btnConductorClick();
};

class TFrmItemPerc final : public TFrmManifestRowDialog
{
    Q_OBJECT

public:
    TFrmItemPerc(DriveManifestEditing& editing, TDmDriveManifest& dm, QWidget* parent = nullptr);

    QComboBox* cbUf;

public slots:
    void btnGravarClick() override;
};
