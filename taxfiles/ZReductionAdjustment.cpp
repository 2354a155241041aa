/*
 * Carries one Z reduction from loading or creation through editing to storage, working on the
 * master dataset cdsReadAdZ and its rate rows in cdsReadAdZAlqta, both owned by the shared
 * TDmBasic. Load, New or Edit must come first, since the other steps act on the current row.
 * SetRateTotal changes only the dataset; Save gathers both levels into a ZReductionEntry, has
 * CheckZReduction judge it, then fills in company and number. Save and Inactivate both end in
 * apply, which alone sends the pending changes to the database.
 */
#include "taxfiles/ZReductionAdjustment.h"

#include "core/sql/Sequences.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbResult.h"
#include "registrations/TDmBasic.h"
#include "taxfiles/ZReductionChecks.h"

#include <QDateTime>

namespace {

// Marks a reduction that New created and Save has not numbered yet. Save compares RDZ_ID with it,
// so both must use this same constant.
constexpr int kPlaceholderId = 99999;

// Keeps null apart from 0: a COO typed as 0 counts as filled in, while an empty one becomes
// nullopt and is refused by CheckZReduction.
std::optional<qint64> OptionalInt(const DataField* f)
{
    if (f->isNull())
        return std::nullopt;
    return f->asInteger();
}

} // namespace

ZReductionAdjustment::ZReductionAdjustment(DbConnection& connection, TDmBasic& basic)
    : m_connection(connection), m_basic(basic)
{
}

// Closes first so that Open runs with the new day and terminal. An empty result answers Missing,
// with the dataset left open.
Outcome ZReductionAdjustment::Load(const QDate& day, int terminal)
{
    ClientDataSet* z = m_basic.cdsReadAdZ;
    z->Close();
    z->SetParam(QStringLiteral("SYS_DATE"), day);
    z->SetParam(QStringLiteral("PST_ID"), terminal);
    z->Open();
    return z->IsEmpty() ? Outcome::Missing() : Outcome::Success();
}

// Appends one rate row for each distinct combination of sequence, index, type and rate found in
// earlier rows, with a zero total. DISTINCT folds the days together: 30 reductions that used the
// same 4 rates give 4 rows, not 120. A rate that changed over time gives one row for each value.
// The reduction must be the current master row when this is called.
Outcome ZReductionAdjustment::addRateTemplate(int terminal)
{
    // A null RDA_STATUS counts as active through COALESCE; a bare comparison with 'I' would drop
    // such rows. The fallback statement below filters neither terminal nor status.
    static const QString own = QStringLiteral(
        "SELECT DISTINCT RDA_SEQUENCE, RDA_INDICE, RDA_TYPE, RDA_ALIQUOTA FROM READZALQTA "
        "WHERE PST_ID = :PST_ID AND COALESCE(RDA_STATUS, 'A') <> 'I'");
    static const QString all = QStringLiteral("SELECT DISTINCT RDA_SEQUENCE, RDA_INDICE, RDA_TYPE, RDA_ALIQUOTA FROM READZALQTA");
    DbResult rates = m_connection.query(own, {{QStringLiteral("PST_ID"), terminal}});
    if (rates.isEmpty())
        rates = m_connection.query(all);
    ClientDataSet* detail = m_basic.cdsReadAdZAlqta;
    // The date comes from the database server, not from this machine, and is the day the rows are
    // made, not the reduction's movement date.
    const QDate today = m_connection.queryValue(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();
    for (int row = 0; row < rates.rowCount(); ++row) {
        bool ok = false;
        const int id = NextSequence(m_connection, QStringLiteral("RDA_ID"), &ok);
        // Stops at the first number that cannot be drawn; rows appended before it are not taken
        // back here.
        if (!ok)
            return Outcome::Failure(QStringLiteral("Não foi possível numerar as alíquotas da redução Z."));
        detail->Append();
        detail->FieldByName(QStringLiteral("RDA_ID"))->setValue(id);
        detail->FieldByName(QStringLiteral("SYS_DATE"))->setValue(today);
        detail->FieldByName(QStringLiteral("PST_ID"))->setValue(terminal);
        for (const char* column : {"RDA_SEQUENCE", "RDA_INDICE", "RDA_TYPE", "RDA_ALIQUOTA"})
            detail->FieldByName(QLatin1String(column))->setValue(rates.value(row, column));
        detail->FieldByName(QStringLiteral("RDA_EXPORTED"))->setAsString(QStringLiteral("N"));
        detail->FieldByName(QStringLiteral("RDA_STATUS"))->setAsString(QStringLiteral("A"));
        detail->FieldByName(QStringLiteral("RDA_TOTALAQTA"))->setValue(QVariant::fromValue(Money()));
        detail->Post();
    }
    return Outcome::Success();
}

// Leaves SYS_DATE, the COO fields and the amounts for the user to fill; Save refuses while a
// required one is missing. Only a failure from the rate rows is reported.
Outcome ZReductionAdjustment::New(const Printer& printer)
{
    ClientDataSet* z = m_basic.cdsReadAdZ;
    z->Close();
    // The dataset must be open before Append. It is opened for a fixed day and terminal 0 rather
    // than for the printer's, so the terminal's stored reductions are not loaded beside the new
    // one.
    z->SetParam(QStringLiteral("SYS_DATE"), QDate(1899, 12, 30));
    z->SetParam(QStringLiteral("PST_ID"), 0);
    z->Open();
    z->Append();
    z->FieldByName(QStringLiteral("RDZ_ID"))->setValue(kPlaceholderId);
    z->FieldByName(QStringLiteral("PST_ID"))->setValue(printer.terminal);
    z->FieldByName(QStringLiteral("RDZ_NUMECF"))->setAsString(printer.ecfNumber);
    z->FieldByName(QStringLiteral("RDZ_NUMSERIE"))->setAsString(printer.serial);
    z->FieldByName(QStringLiteral("RDZ_NUMSERIEMFD"))->setAsString(printer.serialMfd);
    z->FieldByName(QStringLiteral("RDZ_NUMLOJA"))->setAsString(printer.storeNumber);
    z->FieldByName(QStringLiteral("RDZ_EXPORTED"))->setAsString(QStringLiteral("N"));
    z->FieldByName(QStringLiteral("RDZ_STATUS"))->setAsString(QStringLiteral("A"));
    return addRateTemplate(printer.terminal);
}

Outcome ZReductionAdjustment::Edit()
{
    ClientDataSet* z = m_basic.cdsReadAdZ;
    if (!z->Active() || z->IsEmpty())
        return Outcome::NothingToDo();
    z->Edit();
    DataField* status = z->FieldByName(QStringLiteral("RDZ_STATUS"));
    // 'I' stays 'I'; any other content, blank included, becomes 'A'. Editing therefore does not
    // bring an inactivated reduction back.
    status->setAsString(status->asString() == QLatin1String("I") ? QStringLiteral("I") : QStringLiteral("A"));
    if (m_basic.cdsReadAdZAlqta->Active() && m_basic.cdsReadAdZAlqta->IsEmpty())
        return addRateTemplate(z->FieldByName(QStringLiteral("PST_ID"))->asInteger());
    return Outcome::Success();
}

// Acts on whichever rate row the dataset's cursor stands on, so the caller must be on the right
// row. The sum against RDZ_TOTICMS is not checked until Save.
Outcome ZReductionAdjustment::SetRateTotal(Money total)
{
    ClientDataSet* detail = m_basic.cdsReadAdZAlqta;
    if (!detail->Active() || detail->IsEmpty())
        return Outcome::NothingToDo();
    detail->Edit();
    detail->FieldByName(QStringLiteral("RDA_TOTALAQTA"))->setValue(QVariant::fromValue(total));
    detail->Post();
    return Outcome::Success();
}

// Sends the posted changes of the reduction and its rate rows, and turns both a rejected row and a
// thrown exception into a Failure headed by `what`.
Outcome ZReductionAdjustment::apply(const QString& what)
{
    QString reason;
    // The handler holds a reference to the local `reason`, so it must be removed on every way out,
    // the catch included; left in place, a later apply would write to a string that no longer
    // exists.
    m_basic.cdsReadAdZ->SetOnReconcileError([&reason](ClientDataSet&, const ReconcileError& e) {
        reason = e.message;
        return ReconcileAction::Abort;
    });
    int errors = 0;
    try {
        errors = m_basic.cdsReadAdZ->ApplyUpdates(0);
    } catch (const std::exception& e) {
        m_basic.cdsReadAdZ->SetOnReconcileError(nullptr);
        return Outcome::Failure(what, ErrorMessage(e));
    }
    m_basic.cdsReadAdZ->SetOnReconcileError(nullptr);
    if (errors > 0)
        return Outcome::Failure(what, reason);
    return Outcome::Success();
}

// Everything that can be refused is settled before the row is numbered and posted, so a refusal
// leaves the typed values in the dataset, still in edit or insert mode, to be corrected.
Outcome ZReductionAdjustment::Save(const QString& ecfDate)
{
    ClientDataSet* z = m_basic.cdsReadAdZ;
    // A new row not yet posted can leave the dataset counted as empty, so insert mode is accepted
    // as well.
    if (!z->Active() || (z->IsEmpty() && z->State() != DataSetState::Insert))
        return Outcome::NothingToDo();
    if (z->State() == DataSetState::Browse)
        z->Edit(); // a new reduction is posted once its rate rows were added
    const auto field = [z](const char* name) { return z->FieldByName(QLatin1String(name)); };
    const auto money = [&](const char* name) { return field(name)->asMoney(); };

    ZReductionEntry e;
    e.movementDate = field("SYS_DATE")->asDate();
    e.ecfDate = ecfDate;
    e.ecfNumber = field("RDZ_NUMECF")->asString();
    e.storeNumber = field("RDZ_NUMLOJA")->asString();
    e.cooStart = OptionalInt(field("RDZ_COOINI"));
    e.cooEnd = OptionalInt(field("RDZ_COOFIM"));
    e.coo = OptionalInt(field("RDZ_COO"));
    e.cro = field("RDZ_CRO")->asString();
    e.crz = field("RDZ_CRZ")->asString();
    e.grossSale = money("RDZ_SALEBRT");
    e.netSale = money("RDZ_SALELIQ");
    e.icmsDiscount = money("RDZ_DSCTICMS");
    e.icmsCancelled = money("RDZ_CANCICMS");
    e.icmsAddition = money("RDZ_ACRICMS");
    e.icmsSt = money("RDZ_STICMS");
    e.icmsExempt = money("RDZ_ISEICMS");
    e.icmsNotTaxed = money("RDZ_NTRICMS");
    e.icmsTotal = money("RDZ_TOTICMS");
    ClientDataSet* detail = m_basic.cdsReadAdZAlqta;
    // The walk moves the cursor off the rate row the user was on, which matters to a SetRateTotal
    // that follows.
    if (detail->Active()) {
        for (detail->First(); !detail->Eof(); detail->Next())
            e.rateTotals.append(detail->FieldByName(QStringLiteral("RDA_TOTALAQTA"))->asMoney());
    }
    const Outcome checked = CheckZReduction(e);
    if (!checked.ok())
        return checked;

    // The terminal's own company, whatever company the session stands on.
    const int terminal = field("PST_ID")->asInteger();
    const QVariant company = m_connection.queryValue(QStringLiteral("SELECT COP_ID FROM POSXSETTIGNS WHERE PST_ID = :PST_ID"),
                                                     {{QStringLiteral("PST_ID"), terminal}});
    if (!company.isValid() || company.isNull())
        return Outcome::Refusal(QStringLiteral("PST_ID"), QStringLiteral("O terminal %1 não tem empresa cadastrada.").arg(terminal));

    field("RDZ_DATEIMP")->setAsString(ecfDate);
    // The number is drawn only for a row that still has the placeholder. An existing reduction
    // keeps its RDZ_ID, and a refused entry uses up no number because the checks came first.
    if (field("RDZ_ID")->asInteger() == kPlaceholderId) {
        bool ok = false;
        const int id = NextSequence(m_connection, QStringLiteral("RDZ_ID"), &ok);
        if (!ok)
            return Outcome::Failure(QStringLiteral("Não foi possível numerar a redução Z."));
        field("RDZ_ID")->setValue(id);
    }
    field("COP_ID")->setValue(company);
    field("RDZ_EXPORTED")->setAsString(QStringLiteral("N"));
    // The row must be posted before apply, since ApplyUpdates sends posted changes.
    z->Post();
    return apply(QStringLiteral("Não foi possível gravar a redução Z."));
}

// Works in two calls: the first returns the question and changes nothing, the second, with
// `confirmed` true, does the work. Both levels are marked before the single apply, so the
// reduction and its rates go to the database together.
Outcome ZReductionAdjustment::Inactivate(bool confirmed)
{
    ClientDataSet* z = m_basic.cdsReadAdZ;
    if (!z->Active() || z->IsEmpty())
        return Outcome::NothingToDo();
    if (!confirmed)
        return Outcome::Question(QStringLiteral("Deseja excluir o registro selecionado ?"));
    z->Edit();
    z->FieldByName(QStringLiteral("RDZ_STATUS"))->setAsString(QStringLiteral("I"));
    z->FieldByName(QStringLiteral("RDZ_EXPORTED"))->setAsString(QStringLiteral("N"));
    z->Post();
    ClientDataSet* detail = m_basic.cdsReadAdZAlqta;
    for (detail->First(); !detail->Eof(); detail->Next()) {
        detail->Edit();
        detail->FieldByName(QStringLiteral("RDA_STATUS"))->setAsString(QStringLiteral("I"));
        detail->FieldByName(QStringLiteral("RDA_EXPORTED"))->setAsString(QStringLiteral("N"));
        detail->Post();
    }
    return apply(QStringLiteral("Não foi possível excluir a redução Z."));
}

// Drops the edit in progress and closes the dataset, so another Load or New is needed before Edit
// or Save finds anything to work on.
void ZReductionAdjustment::Cancel()
{
    m_basic.cdsReadAdZ->Cancel();
    m_basic.cdsReadAdZ->Close();
}
