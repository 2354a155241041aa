#pragma once
// The company registration: one active company (COMPANY) with, nested and saved with
// it in one all-or-nothing apply, its system parameters (SYSTEMPARAMETERSXCOMP), its
// active accountant (COUNTER), its scale export row (COMPANYXBALANCE) and its
// point-of-sale terminals (POSXSETTIGNS). New companies are saved active; companies
// are never deleted here.
//
// A save runs the company's checks, then the accountant's (when it has a name) and
// the scale row's, then every terminal row added or changed in this edit is checked
// again as the terminal dialog checks it (so a dialog closed with Esc cannot leave an
// unchecked row), two terminals of the edit may not share a key, and leftover
// placeholder keys (999999 for the company, its accountant and terminals) are drawn
// from their sequences. After a save that went through, the price rows' incidence
// follows the federal regime, the product taxes are rebuilt when the regime changed
// (always for a new company), and a change of the parameter PRODUTOECF empties the
// products the terminals hold; what failed of that, or what the user must do next,
// is in SaveNotices().
//
// Secrets (proxy and e-mail passwords, a terminal's CSC, SAT activation and remote
// passwords) stay protected in the datasets: the windows write them protected, and a
// save protects any value an earlier version left in the clear.
//
// Owned by its parent (the company form); UI thread only; results as in
// RegistrationModule; only programming errors throw DataSetError.

#include "registrations/RegistrationModule.h"

#include "platform/devices/serial/SerialLists.h"

#include <QList>
#include <optional>

class TDmCompany final : public RegistrationModule
{
    Q_OBJECT

public:
    explicit TDmCompany(DbConnection& connection, QObject* parent = nullptr);

    SqlQuery* sqqCompany;
    ClientDataSet* cdsCompany; // the record (dataSet())
    ClientDataSet* cdsParameters;
    ClientDataSet* cdsContador;
    ClientDataSet* cdsBalance;
    ClientDataSet* cdsCompayPointSale;

    // The check of the terminal rows refuses with this field; the form points it at
    // the terminal grid.
    static const QString kTerminalsField;
    // The refusal of a terminal key another terminal of the company has; the dialog
    // shows it as an error.
    static const QString kDuplicateTerminalKey;
    // Placeholder key of a new company, accountant or terminal.
    static constexpr int kPlaceholderKey = 999999;

    void StartInsert() override;
    // Also puts the accountant and the scale row in edit (a new row when there is
    // none) and remembers the federal regime.
    bool StartEdit() override;
    RegistrationResult Save(bool confirmed = false) override;
    // Also drops what the nested rows' dialogs left open.
    void Cancel() override;

    // What a save that went through could not finish, or asks of the user.
    struct Notice {
        bool error = false;
        QString text;
    };
    const QList<Notice>& SaveNotices() const { return m_notices; }

    // The accountant's city: Enter, the recheck and the search.
    RegistrationResult CheckCounterCity(const QString& typed);
    RegistrationSearchRequest CounterCitySearch() const;
    void SetCounterCity(const QVariant& code);

    // The parameter grid: the current row takes `value` when it differs (kept with the
    // company's save). False when nothing changed or the company is not being edited.
    bool SetParameterValue(const QString& value);
    // The scale export folder; an unset file format becomes "MGV5".
    bool SetScaleFolder(const QString& folder);

    // The companies whose fiscal-figure rules may be copied into this one.
    QList<int> CloneSourceCompanies();
    // Copies the rules of the company typed in `source` into this saved company.
    // Refused without a source or for a company not saved yet; Failed with the
    // server's words when the procedure failed; Done with the count in `message`.
    RegistrationResult CloneFigures(const QString& source);

    // The terminal dialog, while the company is being inserted or edited.
    bool StartTerminalInsert();
    bool StartTerminalEdit();
    bool IsTerminalEditing() const;
    // "Gravar" of the dialog: its checks in order (the first refused names the field
    // whose control takes the focus), the data of the other equipment cleared, the
    // row posted. Its key is drawn with the company's save.
    RegistrationResult SaveTerminal();
    void CancelTerminal();
    // Enter in the default customer's or the certificate's code: the display fields
    // are refilled, emptied when the code names no active row.
    RegistrationResult CheckTerminalCustomer(const QString& typed);
    RegistrationResult CheckTerminalCertificate(const QString& typed);
    // "PEO_ID" or "CET_ID".
    RegistrationSearchRequest TerminalSearch(const QString& field) const;
    void SetTerminalCode(const QString& field, const QVariant& code);
    // The serial line the row stores (positions and flow letters) and its port.
    SerialPositions TerminalSerialPositions() const;
    QString TerminalPort() const;
    // The serial dialog's "OK": positions, flow letters and port into the row.
    void SetTerminalSerial(const SerialSettings& settings);

private:
    static RegistrationDeclaration companyDeclaration(DbConnection& connection);
    QString checkCounterCity();
    QString checkTerminals();
    // The checks of the current terminal row (in edit); `field` takes the focus.
    QString checkTerminal(bool newRow, QString& field);
    void prepareWrite();
    void adoptAsShopCompany(int id);
    void followUps(bool newCompany);
    int companyId() const;

    std::optional<QString> m_regimeAtEdit;
    QString m_productEcfBefore;
    QList<Notice> m_notices;
};
