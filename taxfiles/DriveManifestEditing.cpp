/*
 * Drives the editing of a transport manifest held in the module's datasets: a header record with
 * invoices, drivers and route states below it. New, Load and Edit prepare the header, the Append,
 * Check and Post methods work on the detail rows, and Save validates everything and applies it to
 * the database. Until then the changes live in the datasets, where new records carry placeholder
 * keys that are replaced by sequence numbers. The Check methods look up an id and copy the found
 * row's columns into the record, so they refresh the displayed data as well as validate. Failures
 * come back as an Outcome, with a refusal naming the field concerned.
 */
#include "taxfiles/DriveManifestEditing.h"

#include "core/base/DayLog.h"
#include "core/conexao/TDmConexao.h"
#include "core/sql/Sequences.h"
#include "core/sql/SqlRoutines.h"
#include "taxfiles/DriveManifestService.h"
#include "taxfiles/TDmDriveManifest.h"

#include <QDate>

namespace {

// Absent, null and blank fields all read as an empty string, which is what the "must be filled"
// checks test for.
QString text(const ClientDataSet& ds, const char* name)
{
    const DataField* f = ds.FindField(QString::fromLatin1(name));
    return f && !f->isNull() ? f->asString().trimmed() : QString();
}

// Insert counts as editing too, so a new record and a reopened one are treated alike.
bool editing(const ClientDataSet& ds)
{
    return ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert;
}

// Puts a read row into the record's fields of the same (or the given) names.
void copyRow(ClientDataSet& into, const DbResult& row, const QList<QPair<QString, QString>>& columns)
{
    // With no row found, the listed fields are cleared rather than left alone, so a failed lookup
    // does not keep the name or address of the previous choice. Fields the dataset does not have
    // are skipped.
    for (const auto& [column, field] : columns) {
        DataField* f = into.FindField(field);
        if (!f)
            continue;
        const int c = row.columnIndex(column);
        const QVariant v = row.rowCount() > 0 && c >= 0 ? row.value(0, c) : QVariant();
        if (v.isNull())
            f->clear();
        else
            f->setValue(v);
    }
}

// Builds the column list for the usual case, where the query's aliases already match the field
// names. A column added to a query must also be added to its list, or it is not copied.
QList<QPair<QString, QString>> same(std::initializer_list<const char*> names)
{
    QList<QPair<QString, QString>> out;
    for (const char* n : names)
        out.append({QString::fromLatin1(n), QString::fromLatin1(n)});
    return out;
}

// Blank or non-numeric text gives 0, so the lookups below run with id 0 instead of needing a
// separate branch.
int number(const QString& s)
{
    bool ok = false;
    const int n = s.toInt(&ok);
    return ok ? n : 0;
}

} // namespace

// The 27 Brazilian federative units plus "EX". PostRouteState accepts a state only if it is in
// this list, and the comparison is case-sensitive, so "sp" is refused.
QStringList DriveManifestStates()
{
    return {QStringLiteral("AC"), QStringLiteral("AL"), QStringLiteral("AP"), QStringLiteral("AM"), QStringLiteral("BA"),
            QStringLiteral("CE"), QStringLiteral("DF"), QStringLiteral("ES"), QStringLiteral("GO"), QStringLiteral("MA"),
            QStringLiteral("MT"), QStringLiteral("MS"), QStringLiteral("MG"), QStringLiteral("PA"), QStringLiteral("PB"),
            QStringLiteral("PR"), QStringLiteral("PE"), QStringLiteral("PI"), QStringLiteral("RJ"), QStringLiteral("RN"),
            QStringLiteral("RS"), QStringLiteral("RO"), QStringLiteral("RR"), QStringLiteral("SC"), QStringLiteral("SP"),
            QStringLiteral("SE"), QStringLiteral("TO"), QStringLiteral("EX")};
}

// The three collaborators are held by reference and not owned, so they must outlive this object.
DriveManifestEditing::DriveManifestEditing(TDmDriveManifest& dm, TDmConexao& conexao, DriveManifestService& service)
    : m_dm(dm), m_conexao(conexao), m_service(service)
{
}

// Active() is tested first so that a closed dataset answers false without its state being
// examined.
bool DriveManifestEditing::Editing() const
{
    return m_dm.cdsDriveManifest->Active() && editing(*m_dm.cdsDriveManifest);
}

// Called when a record is saved or a row is posted, not when it is appended, so a row cancelled
// before posting uses up no number.
int DriveManifestEditing::nextKey(const char* sequence)
{
    return NextSequence(m_dm.Connection(), QString::fromLatin1(sequence));
}

// The company's settings are checked before the datasets are touched, so a refusal leaves the
// manifest currently open as it was. Without a company id the settings already loaded are the ones
// checked, and the user picks the company later.
Outcome DriveManifestEditing::New(int userId, const QString& login, int companyId)
{
    if (companyId > 0)
        m_conexao.LoadCompanyMail(companyId);
    const Outcome settings = m_conexao.CheckMfeSettings(QStringLiteral("MFe"));
    if (!settings.ok())
        return settings;
    m_dm.OpenNew();
    ClientDataSet& h = *m_dm.cdsDriveManifest;
    h.Append();
    // The day comes from the database server so that workstations agree on it; the local date is
    // used only when the server's answer does not parse as dd/MM/yyyy.
    const QDate today = QDate::fromString(DateTimeServer(m_dm.Connection(), QStringLiteral("D")), QStringLiteral("dd/MM/yyyy"));
    const QDate day = today.isValid() ? today : QDate::currentDate();
    h.FieldByName(QStringLiteral("DVM_DATE"))->setValue(day);
    h.FieldByName(QStringLiteral("SYS_DATE"))->setValue(day);
    // A placeholder that lets detail rows link to the header before it has a real key. Save
    // exchanges it for a sequence number.
    h.FieldByName(QStringLiteral("DVM_ID"))->setAsInteger(kNewKey);
    // "O" is the status that Edit lets through without looking at the manifest number.
    h.FieldByName(QStringLiteral("DVM_STATUS"))->setAsString(QStringLiteral("O"));
    h.FieldByName(QStringLiteral("USU_ID"))->setAsInteger(userId);
    h.FieldByName(QStringLiteral("USU_LOGIN"))->setAsString(login);
    if (companyId > 0)
        h.FieldByName(QStringLiteral("COP_ID"))->setAsInteger(companyId);
    h.FieldByName(QStringLiteral("DVM_VALUETOTGERAL"))->setAsMoney(Money());
    // "R" is the transport type the document builder accepts, and "C" on the next line stands for
    // own cargo.
    h.FieldByName(QStringLiteral("DVM_MFETYPETRANSPORT"))->setAsString(QStringLiteral("R"));
    h.FieldByName(QStringLiteral("DVM_MFETYPEEMITENTE"))->setAsString(QStringLiteral("C"));
    h.FieldByName(QStringLiteral("DVM_SEQLETCOR"))->setAsInteger(0);
    // Fills in the company's name, address and settings for display. The result is not returned
    // from here; Save repeats the check and refuses an invalid company.
    if (companyId > 0)
        CheckCompany();
    return Outcome::Success();
}

// Opening may find nothing for this id and company, so success is judged by whether a manifest is
// present afterwards.
Outcome DriveManifestEditing::Load(int manifestId, int companyId)
{
    m_dm.OpenManifest(manifestId, companyId);
    return m_dm.HasManifest() ? Outcome::Success() : Outcome::Missing();
}

// Two gates come before edit mode: the status and number held in the record, then the service's
// own check, whose refusal is passed on unchanged.
Outcome DriveManifestEditing::Edit()
{
    if (!m_dm.HasManifest())
        return Outcome::NothingToDo();
    const ClientDataSet& h = *m_dm.cdsDriveManifest;
    // Both conditions must hold for a refusal. A manifest with status "P" and a number is refused;
    // one that is not open but never received a number goes on to the service check.
    if (text(h, "DVM_STATUS") != QLatin1String("O") && !text(h, "DVM_NUMBER").isEmpty())
        return Outcome::Refusal(QStringLiteral("DVM_STATUS"), QStringLiteral("MF-e já processado e transmitido!"));
    const Outcome editable = m_service.CheckEditable();
    if (!editable.ok())
        return editable;
    m_dm.cdsDriveManifest->Edit();
    return Outcome::Success();
}

// The order matters: the edit in progress is abandoned first, then changes posted but not yet
// applied are dropped, and only then is the dataset closed. On a closed dataset it does nothing.
void DriveManifestEditing::Cancel()
{
    ClientDataSet& h = *m_dm.cdsDriveManifest;
    if (!h.Active())
        return;
    if (editing(h))
        h.Cancel();
    h.CancelUpdates();
    h.Close();
}

// Looks up the header's COP_ID among active companies and copies the result into the header, which
// must therefore be in edit or insert state. The template is a left join, so a company without one
// is still valid, while a company without a city is not found.
Outcome DriveManifestEditing::CheckCompany()
{
    ClientDataSet& h = *m_dm.cdsDriveManifest;
    const int id = number(text(h, "COP_ID"));
    const DbResult row = m_dm.Connection().query(
        QStringLiteral("SELECT COP.COP_NAME, CIT.CIT_NAME AS CITCOMPANY, COP.COP_FANTASY, COP.COP_ADDRESS, COP.COP_NUMBER, "
                       "COP.COP_NEIGHBOR, COP.COP_CEP, CIT.CIT_UF AS CITUF, CIT.CIT_IBGE AS CITIBGECOMPANY, "
                       "CIT.CIT_IDUF AS CITIDUFCOMPANY, COP.COP_CNAEFISCAL, COP.COP_INSESTADUAL, COP.COP_DOC, "
                       "COP.COP_INSMUNICIPAL, COP.COP_MFEMODEEMISSION, COP.COP_PICTURE, COP.COP_TYPE, COP.COP_MFEWEBENVIRON, "
                       "COP.COP_PATHXML, COP.TNF_MFEID, TNF.TNF_ID, TNF.TNF_SERIE, TNF.TNF_TEMPLATE "
                       "FROM COMPANY COP INNER JOIN CITY CIT ON CIT.CIT_ID = COP.CIT_ID "
                       "LEFT JOIN TEMPLATENF TNF ON TNF.TNF_ID = COP.TNF_MFEID "
                       "WHERE COP.COP_ID = :ID AND COP.COP_STATUS = 'A'"),
        {{QStringLiteral("ID"), id}});
    copyRow(h, row, same({"COP_NAME", "CITCOMPANY", "COP_FANTASY", "COP_ADDRESS", "COP_NUMBER", "COP_NEIGHBOR", "COP_CEP",
                          "CITUF", "CITIBGECOMPANY", "CITIDUFCOMPANY", "COP_CNAEFISCAL", "COP_INSESTADUAL", "COP_DOC",
                          "COP_INSMUNICIPAL", "COP_MFEMODEEMISSION", "COP_PICTURE", "COP_TYPE", "COP_MFEWEBENVIRON",
                          "COP_PATHXML", "TNF_MFEID", "TNF_ID", "TNF_SERIE", "TNF_TEMPLATE"}));
    // By now the copied fields have been cleared, so the refusal comes with an empty company on
    // screen.
    if (row.rowCount() == 0)
        return Outcome::Refusal(QStringLiteral("COP_ID"), QStringLiteral("O campo Empresa é inválido"));
    return Outcome::Success();
}

// Works like CheckCompany for the customer, and also brings in PEO_CITID and CIT_UF, which later
// serve as defaults for the unloading city and the final state.
Outcome DriveManifestEditing::CheckCustomer()
{
    ClientDataSet& h = *m_dm.cdsDriveManifest;
    const int id = number(text(h, "PEO_ID"));
    // A filled rural producer registration takes the place of the state registration. Id 999999 is
    // excluded, so that record cannot be the customer of a manifest.
    const DbResult row = m_dm.Connection().query(
        QStringLiteral("SELECT PEO.PEO_NAME, PEO.PEO_ADDRESS, PEO.PEO_NUMBER, PEO.PEO_CEP, PEO.PEO_TYPE, PEO.PEO_NEIGHBOR, "
                       "PEO.PEO_DOC, CASE WHEN COALESCE(TRIM(PEO.PEO_INSPRODRURAL), '') <> '' THEN PEO.PEO_INSPRODRURAL "
                       "ELSE PEO.PEO_INSESTADUAL END AS PEO_INSESTADUAL, PEO.PEO_TELEPHONE1, PEO.CIT_ID AS PEO_CITID, "
                       "CIT.CIT_NAME, CIT.CIT_UF, CIT.CIT_IBGE, CIT.CIT_IDUF, PEO.PEO_EMAIL "
                       "FROM PEOPLE PEO INNER JOIN CITY CIT ON CIT.CIT_ID = PEO.CIT_ID "
                       "WHERE PEO.PEO_ID = :ID AND PEO.PEO_STATUS = 'A' AND PEO.PEO_ID <> 999999"),
        {{QStringLiteral("ID"), id}});
    copyRow(h, row, same({"PEO_NAME", "PEO_ADDRESS", "PEO_NUMBER", "PEO_CEP", "PEO_TYPE", "PEO_NEIGHBOR", "PEO_DOC",
                          "PEO_INSESTADUAL", "PEO_TELEPHONE1", "PEO_CITID", "CIT_NAME", "CIT_UF", "CIT_IBGE", "CIT_IDUF",
                          "PEO_EMAIL"}));
    if (row.rowCount() == 0)
        return Outcome::Refusal(QStringLiteral("PEO_ID"), QStringLiteral("O campo cliente é inválido"));
    return Outcome::Success();
}

// The rule is looser than for company and customer: a vehicle with a null status counts as active
// and only "I" excludes it. Its city is a left join, so a vehicle without a city is still
// accepted.
Outcome DriveManifestEditing::CheckVehicle()
{
    ClientDataSet& h = *m_dm.cdsDriveManifest;
    const int id = number(text(h, "VHC_ID"));
    const DbResult row = m_dm.Connection().query(
        QStringLiteral("SELECT VHC.VHC_PLAQUE, VHC.VHC_RENAVAM, VHC.VHC_PESOKLG, VHC.VHC_PESOMCB, VHC.VHC_TYPECAM, "
                       "VHC.VHC_TYPECAR, VHC.VHC_NAMEPROP, VHC.VHC_DOCPROP, VHC.VHC_IESTPROP, VHC.VHC_UFPROP, "
                       "VHC.VHC_TYPEPROP, VHC.VHC_TARA, VHC.VHC_RNTRC, CIT.CIT_NAME AS CITVEHICLE, CIT.CIT_UF AS CITUFVEHICLE "
                       "FROM VEHICLE VHC LEFT JOIN CITY CIT ON CIT.CIT_ID = VHC.CIT_ID "
                       "WHERE VHC.VHC_ID = :ID AND COALESCE(VHC.VHC_STATUS, 'A') <> 'I'"),
        {{QStringLiteral("ID"), id}});
    copyRow(h, row, same({"VHC_PLAQUE", "VHC_RENAVAM", "VHC_PESOKLG", "VHC_PESOMCB", "VHC_TYPECAM", "VHC_TYPECAR",
                          "VHC_NAMEPROP", "VHC_DOCPROP", "VHC_IESTPROP", "VHC_UFPROP", "VHC_TYPEPROP", "VHC_TARA",
                          "VHC_RNTRC", "CITVEHICLE", "CITUFVEHICLE"}));
    if (row.rowCount() == 0)
        return Outcome::Refusal(QStringLiteral("VHC_ID"), QStringLiteral("O Veículo de Transporte é inválido"));
    return Outcome::Success();
}

// Detail rows may be added only once company, customer and vehicle are chosen. It tests that the
// ids are filled, not that they are valid; Save does that.
bool DriveManifestEditing::ItemsEnabled() const
{
    const ClientDataSet& h = *m_dm.cdsDriveManifest;
    return m_dm.HasManifest() && !text(h, "COP_ID").isEmpty() && !text(h, "PEO_ID").isEmpty() &&
           !text(h, "VHC_ID").isEmpty();
}

// Validates from the details to the header and returns the first refusal, with nothing applied to
// the database by then. The company, customer and vehicle lookups run again, so the header is
// stored with their current data even if it changed since the user picked them. On success the
// value returned is the manifest's key.
OutcomeWith<int> DriveManifestEditing::Save(const QString& endState, const QString& transportLetter)
{
    using R = OutcomeWith<int>;
    ClientDataSet& h = *m_dm.cdsDriveManifest;
    if (!Editing())
        return R(Outcome::NothingToDo());
    if (m_dm.cdsItemDriveManifest->IsEmpty())
        return R(Outcome::Refusal(QStringLiteral("IDM_ID"), QStringLiteral("O Manifesto deve conter pelo menos 1 NF-e!")));
    if (m_dm.cdsItemConductor->IsEmpty())
        return R(Outcome::Refusal(QStringLiteral("CND_ID"),
                                  QStringLiteral("O Manifesto deve conter pelo menos 1 Condutor!")));
    if (text(h, "COP_ID").isEmpty())
        return R(Outcome::Refusal(QStringLiteral("COP_ID"), QStringLiteral("O Campo Empresa deve ser preenchido!")));
    if (!CheckCompany().ok())
        return R(Outcome::Refusal(QStringLiteral("COP_ID"), QStringLiteral("O campo Empresa é inválido!")));
    if (text(h, "PEO_ID").isEmpty())
        return R(Outcome::Refusal(QStringLiteral("PEO_ID"), QStringLiteral("O Campo Cliente deve ser preenchido!")));
    if (!CheckCustomer().ok())
        return R(Outcome::Refusal(QStringLiteral("PEO_ID"), QStringLiteral("O campo Cliente é inválido")));
    if (text(h, "VHC_ID").isEmpty())
        return R(Outcome::Refusal(QStringLiteral("VHC_ID"), QStringLiteral("O Campo Veículo deve ser preenchido!")));
    if (!CheckVehicle().ok())
        return R(Outcome::Refusal(QStringLiteral("VHC_ID"), QStringLiteral("O campo Veiculo é inválido")));
    if (text(h, "DVM_DATE").isEmpty())
        return R(Outcome::Refusal(QStringLiteral("DVM_DATE"), QStringLiteral("O campo Data deve ser preenchido!")));

    // A blank final state falls back to the customer's state. This has to come after
    // CheckCustomer, which has just refreshed CIT_UF.
    h.FieldByName(QStringLiteral("DVM_UFDESC"))->setAsString(endState.trimmed().isEmpty() ? text(h, "CIT_UF") : endState.trimmed());
    // An empty letter means the caller has no choice to pass on, so the type already in the record
    // stays.
    if (!transportLetter.isEmpty())
        h.FieldByName(QStringLiteral("DVM_MFETYPETRANSPORT"))->setAsString(transportLetter);
    // Taken before Post, which ends the insert state.
    const bool isNew = h.State() == DataSetState::Insert;
    // The key is tested as well as the state, because a record can still hold the placeholder
    // after it has left insert state. A manifest with a real key keeps it.
    if (isNew || h.FieldByName(QStringLiteral("DVM_ID"))->asInteger() == kNewKey) {
        // The rows added before the key was drawn follow it (cascading link).
        h.FieldByName(QStringLiteral("DVM_ID"))->setAsInteger(nextKey("DVM_ID"));
    }
    // The total is rebuilt from the rows on each save, so removed or changed invoices need no
    // separate correction. Rows of 100.00, null and 50.50 give 150.50. The walk leaves the invoice
    // cursor at the end.
    Money total;
    ClientDataSet& items = *m_dm.cdsItemDriveManifest;
    for (items.First(); !items.Eof(); items.Next()) {
        const DataField* f = items.FindField(QStringLiteral("DVS_VALUETOTGERAL"));
        if (f && !f->isNull())
            total += f->asMoney();
    }
    h.FieldByName(QStringLiteral("DVM_VALUETOTGERAL"))->setAsMoney(total);
    // Key and company are read while the record is still at hand, since both are needed to reopen
    // the manifest after it is applied.
    const int id = h.FieldByName(QStringLiteral("DVM_ID"))->asInteger();
    const int company = h.FieldByName(QStringLiteral("COP_ID"))->asInteger();
    // Post completes the record in the dataset; Apply is what sends the header and its rows to the
    // database.
    h.Post();
    if (!m_dm.Apply())
        return R(Outcome::Failure(QStringLiteral("Erro ao grava registro"), m_dm.LastApplyError()));
    // Reopening replaces the edited data with what was stored, under the key just drawn. After a
    // failed Apply this is not reached, so the entered data stays in the datasets.
    m_dm.OpenManifest(id, company);
    return R(Outcome::Success(), id);
}

// Deletion is logical: the manifest stays in the table with status "I". Calling it without
// confirmation only returns the question, so the caller asks the user and calls again with true.
Outcome DriveManifestEditing::Delete(bool confirmed)
{
    if (!m_dm.HasManifest())
        return Outcome::NothingToDo();
    ClientDataSet& h = *m_dm.cdsDriveManifest;
    // Either trace is enough to refuse: an access key in the header or a stored XML of kind 'W'.
    // This comes before the question, so the user is not asked about a manifest that cannot be
    // deleted.
    if (!text(h, "DVM_KEYACCESS").isEmpty() || !m_dm.StoredXml('W').isEmpty())
        return Outcome::Refusal(QStringLiteral("DVM_STATUS"), QStringLiteral("MF-e já processado e transmitido!"));
    if (!confirmed)
        return Outcome::Question(QStringLiteral("Deseja Excluir a MDF-E não Processada ?"));
    h.Edit();
    h.FieldByName(QStringLiteral("DVM_STATUS"))->setAsString(QStringLiteral("I"));
    h.Post();
    if (!m_dm.Apply())
        return Outcome::Failure(QStringLiteral("Esse registro não pode ser excluido!"), m_dm.LastApplyError());
    h.Close();
    return Outcome::Success();
}

// Opens an empty invoice row under a placeholder key. The row becomes part of the manifest when
// PostInvoice succeeds, or is dropped by CancelRow.
Outcome DriveManifestEditing::AppendInvoice()
{
    if (!ItemsEnabled())
        return Outcome::NothingToDo();
    ClientDataSet& rows = *m_dm.cdsItemDriveManifest;
    rows.Append();
    rows.FieldByName(QStringLiteral("IDM_ID"))->setAsInteger(kNewRowKey);
    rows.FieldByName(QStringLiteral("IDM_STATUS"))->setAsString(QStringLiteral("A"));
    return Outcome::Success();
}

// Takes the dataset as a parameter so that one method serves invoices, drivers and route states. A
// null, closed or empty dataset gives NothingToDo.
Outcome DriveManifestEditing::EditRow(ClientDataSet* rows)
{
    if (!rows || !rows->Active() || rows->IsEmpty())
        return Outcome::NothingToDo();
    rows->Edit();
    return Outcome::Success();
}

// Finds the invoice by the row's DVS_ID and copies its number, key, values and customer's city
// into the row. The query does not filter by status: an unauthorized invoice is found here, its
// status is copied, and the document builder refuses it later.
bool DriveManifestEditing::invoiceFound()
{
    ClientDataSet& rows = *m_dm.cdsItemDriveManifest;
    const int id = number(text(rows, "DVS_ID"));
    const DbResult row = m_dm.Connection().query(
        QStringLiteral("SELECT DVS.DVS_NUMBER, DVS.DVS_KEYACCESS, DVS.DVS_STATUS, PEO.PEO_NAME, CIT.CIT_NAME AS PEOCIT_NAME, "
                       "CIT.CIT_UF AS PEOCIT_UF, CIT.CIT_IBGE AS PEOCIT_IBGE, PEO.CIT_ID AS PEO_CIT, DVS.DVS_VALUETOTUNIT, "
                       "DVS.DVS_VALUETOTGERAL, DVS.DVS_QUANTIDY FROM DRIVESALE DVS "
                       "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = DVS.PEO_ID INNER JOIN CITY CIT ON CIT.CIT_ID = PEO.CIT_ID "
                       "WHERE DVS.DVS_ID = :ID"),
        {{QStringLiteral("ID"), id}});
    copyRow(rows, row, same({"DVS_NUMBER", "DVS_KEYACCESS", "DVS_STATUS", "PEO_NAME", "PEOCIT_NAME", "PEOCIT_UF",
                             "PEOCIT_IBGE", "PEO_CIT", "DVS_VALUETOTUNIT", "DVS_VALUETOTGERAL", "DVS_QUANTIDY"}));
    return row.rowCount() > 0;
}

// Validates and fills the row while it is being edited, without posting it. PostInvoice repeats
// the lookup, so skipping this call does not let an unknown invoice in.
Outcome DriveManifestEditing::CheckInvoice()
{
    if (!invoiceFound())
        return Outcome::Refusal(QStringLiteral("DVS_ID"), QStringLiteral("O campo NF-e é inválido!"));
    return Outcome::Success();
}

// Copies name, state and IBGE code for the row's CIT_ID. An unknown city clears the three fields,
// so an old code cannot stay beside a new id.
bool DriveManifestEditing::cityFound()
{
    ClientDataSet& rows = *m_dm.cdsItemDriveManifest;
    const DbResult row = m_dm.Connection().query(
        QStringLiteral("SELECT CIT_NAME, CIT_UF, CIT_IBGE FROM CITY WHERE CIT_ID = :ID"),
        {{QStringLiteral("ID"), number(text(rows, "CIT_ID"))}});
    copyRow(rows, row, same({"CIT_NAME", "CIT_UF", "CIT_IBGE"}));
    return row.rowCount() > 0;
}

// A blank city is filled with the city of the manifest's customer before the lookup. PostInvoice
// chooses differently and prefers the city of the invoice's own customer.
Outcome DriveManifestEditing::CheckUnloadingCity()
{
    ClientDataSet& rows = *m_dm.cdsItemDriveManifest;
    if (text(rows, "CIT_ID").isEmpty() && !text(*m_dm.cdsDriveManifest, "PEO_CITID").isEmpty())
        rows.FieldByName(QStringLiteral("CIT_ID"))->setAsInteger(number(text(*m_dm.cdsDriveManifest, "PEO_CITID")));
    if (!cityFound())
        return Outcome::Refusal(QStringLiteral("CIT_ID"), QStringLiteral("O campo cidade é Inválido"));
    return Outcome::Success();
}

// Completes the row in a fixed order: the invoice first, then the city, then the keys. A refusal
// leaves the row open for correction, because Post is the last step.
Outcome DriveManifestEditing::PostInvoice()
{
    ClientDataSet& rows = *m_dm.cdsItemDriveManifest;
    if (text(rows, "DVS_ID").isEmpty())
        return Outcome::Refusal(QStringLiteral("DVS_ID"), QStringLiteral("O campo NF-e deve ser preenchido!"));
    if (!invoiceFound())
        return Outcome::Refusal(QStringLiteral("DVS_ID"), QStringLiteral("O campo NF-e é inválido!"));
    // This must follow invoiceFound, which fills PEO_CIT. If the invoice's customer is in city 10
    // and the manifest's customer in city 20, the row gets 10; it gets 20 only when PEO_CIT is
    // blank. A city already entered by the user is kept.
    if (text(rows, "CIT_ID").isEmpty()) {
        const QString city = text(rows, "PEO_CIT").isEmpty() ? text(*m_dm.cdsDriveManifest, "PEO_CITID") : text(rows, "PEO_CIT");
        if (!city.isEmpty())
            rows.FieldByName(QStringLiteral("CIT_ID"))->setAsInteger(number(city));
    }
    if (!cityFound())
        return Outcome::Refusal(QStringLiteral("CIT_ID"), QStringLiteral("O campo Cidade é inválido!"));
    // The real key is drawn after the checks have passed, so refused attempts use up no numbers.
    // An edited row that already has a key keeps it.
    if (rows.State() == DataSetState::Insert || rows.FieldByName(QStringLiteral("IDM_ID"))->asInteger() == kNewRowKey)
        rows.FieldByName(QStringLiteral("IDM_ID"))->setAsInteger(nextKey("IDM_ID"));
    // On an unsaved manifest this is still the placeholder; the link carries the row along when
    // Save gives the header its real key.
    rows.FieldByName(QStringLiteral("DVM_ID"))->setAsInteger(m_dm.cdsDriveManifest->FieldByName(QStringLiteral("DVM_ID"))->asInteger());
    rows.Post();
    return Outcome::Success();
}

// Same pattern as AppendInvoice, for a driver row that PostDriver completes.
Outcome DriveManifestEditing::AppendDriver()
{
    if (!ItemsEnabled())
        return Outcome::NothingToDo();
    ClientDataSet& rows = *m_dm.cdsItemConductor;
    rows.Append();
    rows.FieldByName(QStringLiteral("IMC_ID"))->setAsInteger(kNewRowKey);
    rows.FieldByName(QStringLiteral("IMC_STATUS"))->setAsString(QStringLiteral("A"));
    return Outcome::Success();
}

bool DriveManifestEditing::driverFound()
{
    ClientDataSet& rows = *m_dm.cdsItemConductor;
    // An inactive driver is not one a manifest may name.
    const DbResult row = m_dm.Connection().query(
        QStringLiteral("SELECT CND_DOC, CND_NAME, CND_STATUS FROM CONDUCTOR WHERE CND_ID = :ID AND CND_STATUS = 'A'"),
        {{QStringLiteral("ID"), number(text(rows, "CND_ID"))}});
    // An inactive driver gives no row, so the name and document are cleared just as for an id that
    // does not exist.
    copyRow(rows, row, same({"CND_DOC", "CND_NAME", "CND_STATUS"}));
    return row.rowCount() > 0;
}

Outcome DriveManifestEditing::CheckDriver()
{
    if (!driverFound())
        return Outcome::Refusal(QStringLiteral("CND_ID"), QStringLiteral("O campo Condutor é inválido!"));
    return Outcome::Success();
}

// Tests for a blank id before the lookup so that the user gets "must be filled" rather than
// "invalid". The lookup also refreshes the driver's name and document before the row is posted.
Outcome DriveManifestEditing::PostDriver()
{
    ClientDataSet& rows = *m_dm.cdsItemConductor;
    if (text(rows, "CND_ID").isEmpty())
        return Outcome::Refusal(QStringLiteral("CND_ID"), QStringLiteral("O campo Condutor deve ser preenchido!"));
    if (!driverFound())
        return Outcome::Refusal(QStringLiteral("CND_ID"), QStringLiteral("O campo Condutor é inválido!"));
    if (rows.State() == DataSetState::Insert || rows.FieldByName(QStringLiteral("IMC_ID"))->asInteger() == kNewRowKey)
        rows.FieldByName(QStringLiteral("IMC_ID"))->setAsInteger(nextKey("IMC_ID"));
    rows.FieldByName(QStringLiteral("DVM_ID"))->setAsInteger(m_dm.cdsDriveManifest->FieldByName(QStringLiteral("DVM_ID"))->asInteger());
    rows.Post();
    return Outcome::Success();
}

// Only the placeholder key is set here; state, position and date are written by PostRouteState.
Outcome DriveManifestEditing::AppendRouteState()
{
    if (!ItemsEnabled())
        return Outcome::NothingToDo();
    ClientDataSet& rows = *m_dm.cdsItemPerc;
    rows.Append();
    rows.FieldByName(QStringLiteral("IMP_ID"))->setAsInteger(kNewRowKey);
    return Outcome::Success();
}

// The state arrives as an argument and is written into the row only after it passes the check, so
// a refused value does not reach the dataset.
Outcome DriveManifestEditing::PostRouteState(const QString& state)
{
    ClientDataSet& rows = *m_dm.cdsItemPerc;
    if (state.trimmed().isEmpty() || !DriveManifestStates().contains(state.trimmed()))
        return Outcome::Refusal(QStringLiteral("IMP_UF"), QStringLiteral("O campo UF Percurso deve ser preenchido!"));
    // Kept in a variable because it decides two things: whether a key is drawn and whether the row
    // gets a position in the route.
    const bool isNew = rows.State() == DataSetState::Insert;
    if (isNew || rows.FieldByName(QStringLiteral("IMP_ID"))->asInteger() == kNewRowKey)
        rows.FieldByName(QStringLiteral("IMP_ID"))->setAsInteger(nextKey("IMP_ID"));
    // The position is set from the row count when the row is new. Changing the state of an
    // existing row leaves its place in the route alone.
    if (isNew)
        rows.FieldByName(QStringLiteral("IMP_ORD"))->setAsInteger(rows.RecordCount() + 1);
    rows.FieldByName(QStringLiteral("IMP_UF"))->setAsString(state.trimmed());
    rows.FieldByName(QStringLiteral("DVM_ID"))->setAsInteger(m_dm.cdsDriveManifest->FieldByName(QStringLiteral("DVM_ID"))->asInteger());
    // Dates the row by the server's day, with the same fallback to the local date as in New, and
    // does so again whenever the row is edited.
    const QDate today = QDate::fromString(DateTimeServer(m_dm.Connection(), QStringLiteral("D")), QStringLiteral("dd/MM/yyyy"));
    rows.FieldByName(QStringLiteral("SYS_DATE"))->setValue(today.isValid() ? today : QDate::currentDate());
    rows.Post();
    return Outcome::Success();
}

// Undoes only the edit in progress on this row. Rows posted earlier remain until Cancel discards
// the whole manifest's changes.
void DriveManifestEditing::CancelRow(ClientDataSet* rows)
{
    if (rows && rows->Active() && editing(*rows))
        rows->Cancel();
}

// Removes the current row from the dataset; the database row goes when Save applies the changes,
// so Cancel can still bring it back.
Outcome DriveManifestEditing::DeleteRow(ClientDataSet* rows)
{
    if (!m_dm.HasManifest() || !rows || !rows->Active() || rows->IsEmpty())
        return Outcome::NothingToDo();
    rows->Delete();
    return Outcome::Success();
}
