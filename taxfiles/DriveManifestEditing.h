#pragma once
// What the manifest window does with the loaded manifest, as outcomes: a new
// manifest with its defaults, loading by key, the company, customer and vehicle
// look-ups copying what the screen and the document show, editing (never of a
// transmitted manifest, nor of one whose signed attempt the authority has not been
// asked about), the save with its checks in order, deleting an unsent manifest, and
// the rows of the three item dialogs (carried invoice, driver, route state) with
// their look-ups and checks. The rows reach the database with the next save.
// QtCore only; UI thread; the modules are borrowed.

#include "core/base/Outcome.h"

#include <QString>
#include <QStringList>

class ClientDataSet;
class DriveManifestService;
class TDmConexao;
class TDmDriveManifest;

// The 27 state codes and "EX", as the state lists offer them.
QStringList DriveManifestStates();

class DriveManifestEditing final
{
public:
    // A new manifest's key until its first save.
    static constexpr int kNewKey = 99999;
    static constexpr int kNewRowKey = 99999;

    DriveManifestEditing(TDmDriveManifest& dm, TDmConexao& conexao, DriveManifestService& service);

    // "&Novo": Refused (the settings check's message) when the company's MDF-e
    // settings are incomplete; then an empty manifest of today for the user.
    Outcome New(int userId, const QString& login, int companyId);
    // NotFound leaves the form empty.
    Outcome Load(int manifestId, int companyId);
    Outcome Edit();
    bool Editing() const;
    void Cancel();

    // Enter in the company, customer or vehicle code: the record takes the row's
    // values, or the shown values are cleared and the refusal names the field.
    Outcome CheckCompany();
    Outcome CheckCustomer();
    Outcome CheckVehicle();

    // "&Gravar": the checks in order, the trip's end state (the customer's when none
    // was chosen), the key, the total; one apply. Done with the manifest's key.
    OutcomeWith<int> Save(const QString& endState, const QString& transportLetter);
    // "&Excluir" of a manifest not transmitted: asks first, then marks it 'I'.
    Outcome Delete(bool confirmed);

    // The item panels work once company, customer and vehicle are filled.
    bool ItemsEnabled() const;

    // Carried invoice dialog ("Dados da NF-e").
    Outcome AppendInvoice();
    Outcome EditRow(ClientDataSet* rows);
    Outcome CheckInvoice();
    Outcome CheckUnloadingCity();
    Outcome PostInvoice();
    // Driver dialog ("Condutor").
    Outcome AppendDriver();
    Outcome CheckDriver();
    Outcome PostDriver();
    // Route dialog ("Percurso").
    Outcome AppendRouteState();
    Outcome PostRouteState(const QString& state);
    // "&Cancelar" of a dialog: its own pending row only.
    void CancelRow(ClientDataSet* rows);
    // "Excluir" of a page: the current row of its list.
    Outcome DeleteRow(ClientDataSet* rows);

private:
    bool invoiceFound();
    bool cityFound();
    bool driverFound();
    int nextKey(const char* sequence);

    TDmDriveManifest& m_dm;
    TDmConexao& m_conexao;
    DriveManifestService& m_service;
};
