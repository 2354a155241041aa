/*
 * Loads one transport manifest and its dependent rows into a tree of linked datasets, and writes
 * the tree back in one apply. The constructor builds the master first and then hangs four details
 * on it by DVM_ID, so opening the master through OpenManifest or OpenNew decides what the details
 * hold. HasManifest guards the key getters, which answer 0 when there is no manifest, and
 * StoredXml relies on that 0. Row errors met during Apply come back through the reconcile handler
 * set in the constructor, which fills m_applyError.
 */
#include "taxfiles/TDmDriveManifest.h"

#include "core/base/DayLog.h"
#include "platform/dataset/DataSetChain.h"

namespace {

// The manifest with what its screen and document read; only DRIVEMANIFEST's own
// columns are written.
const char* const kManifestSql =
    "SELECT DVM.*, "
    "PEO.PEO_NAME, PEO.PEO_TYPE, PEO.PEO_ADDRESS, PEO.PEO_NUMBER, PEO.PEO_CEP, PEO.PEO_NEIGHBOR, PEO.PEO_DOC, "
    "CASE WHEN COALESCE(TRIM(PEO.PEO_INSPRODRURAL), '') <> '' THEN PEO.PEO_INSPRODRURAL ELSE PEO.PEO_INSESTADUAL END "
    "AS PEO_INSESTADUAL, PEO.PEO_TELEPHONE1, PEO.PEO_EMAIL, PEO.PEO_OPTSIMPLES, PEO.PEO_CONSCONT, "
    "PEO.CIT_ID AS PEO_CITID, CIT.CIT_RECFED, CIT.CIT_IBGE, CIT.CIT_NAME, CIT.CIT_UF, CIT.CIT_IDUF, "
    "COP.COP_TYPE, COP.COP_NAME, COP.COP_FANTASY, COP.COP_ADDRESS, COP.COP_CEP, COP.COP_COMPLETION, COP.COP_NUMBER, "
    "COP.COP_NEIGHBOR, CIT1.CIT_NAME AS CITCOMPANY, CIT1.CIT_UF AS CITUF, CIT1.CIT_IBGE AS CITIBGECOMPANY, "
    "CIT1.CIT_IDUF AS CITIDUFCOMPANY, COP.COP_INSESTADUAL, COP.COP_INSMUNICIPAL, COP.COP_DOC, COP.COP_CNAEFISCAL, "
    "COP.COP_DANFE, COP.COP_WEBUF, COP.COP_MFEMODEEMISSION, COP.COP_MFEWEBENVIRON, COP.COP_PICTURE, "
    "COP.COP_TELEPHONE1, COP.COP_HOMEPAGE, COP.COP_PATHXML, COP.TNF_MFEID, "
    "VHC.VHC_DESCRIPTION, VHC.VHC_PLAQUE, VHC.VHC_IDANTT, VHC.VHC_RENAVAM, VHC.VHC_PESOKLG, VHC.VHC_PESOMCB, "
    "VHC.VHC_TYPECAM, VHC.VHC_TYPECAR, VHC.VHC_NAMEPROP, VHC.VHC_DOCPROP, VHC.VHC_IESTPROP, VHC.VHC_UFPROP, "
    "VHC.VHC_TYPEPROP, VHC.VHC_TARA, VHC.VHC_RNTRC, CIT2.CIT_NAME AS CITVEHICLE, CIT2.CIT_UF AS CITUFVEHICLE, "
    "USU.USU_LOGIN, TNF.TNF_ID, TNF.TNF_SERIE, TNF.TNF_TEMPLATE "
    "FROM DRIVEMANIFEST DVM "
    "INNER JOIN COMPANY COP ON COP.COP_ID = DVM.COP_ID AND COP.COP_STATUS = 'A' "
    "INNER JOIN CITY CIT1 ON CIT1.CIT_ID = COP.CIT_ID "
    "LEFT JOIN TEMPLATENF TNF ON TNF.TNF_ID = COP.TNF_MFEID "
    "INNER JOIN USERS USU ON USU.USU_ID = DVM.USU_ID "
    "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = DVM.PEO_ID AND PEO.PEO_ID <> 999999 "
    "INNER JOIN CITY CIT ON CIT.CIT_ID = PEO.CIT_ID "
    "INNER JOIN VEHICLE VHC ON VHC.VHC_ID = DVM.VHC_ID "
    "LEFT JOIN CITY CIT2 ON CIT2.CIT_ID = VHC.CIT_ID "
    "WHERE DVM.DVM_ID = :DVM_ID AND DVM.COP_ID = :COP_ID AND DVM.DVM_STATUS <> 'I'";

// Two cities are read for each invoice: PCI is the customer's own, under PEOCIT_ names so that it
// does not collide, and CIT is the one stored on the item. The item's city is a LEFT JOIN, so a
// row whose CIT_ID is still null stays in the list and in the sums built on it; an inner join
// would drop it from both.
const char* const kItemsSql =
    "SELECT IDM.IDM_ID, IDM.DVM_ID, IDM.IDM_STATUS, IDM.DVS_ID, IDM.IDM_PESO, IDM.IDM_LACRE, IDM.CIT_ID, IDM.SYS_DATE, "
    "DVS.DVS_NUMBER, DVS.DVS_KEYACCESS, DVS.DVS_STATUS, DVS.DVS_VALUETOTUNIT, DVS.DVS_VALUETOTGERAL, DVS.DVS_QUANTIDY, "
    "PEO.PEO_NAME, PEO.CIT_ID AS PEO_CIT, PCI.CIT_NAME AS PEOCIT_NAME, PCI.CIT_UF AS PEOCIT_UF, "
    "PCI.CIT_IBGE AS PEOCIT_IBGE, CIT.CIT_NAME, CIT.CIT_UF, CIT.CIT_IBGE "
    "FROM ITEMDRIVEMANIFEST IDM "
    "INNER JOIN DRIVESALE DVS ON DVS.DVS_ID = IDM.DVS_ID "
    "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = DVS.PEO_ID "
    "INNER JOIN CITY PCI ON PCI.CIT_ID = PEO.CIT_ID "
    "LEFT JOIN CITY CIT ON CIT.CIT_ID = IDM.CIT_ID "
    "WHERE IDM.DVM_ID = :DVM_ID AND IDM.IDM_STATUS = 'A' ORDER BY IDM.IDM_ID";

// The filter is on the link row's status, not on the driver's: CND_STATUS is only read, so a
// driver linked with IMC_STATUS 'A' is listed whatever his own status says.
const char* const kDriversSql =
    "SELECT IMC.IMC_ID, IMC.DVM_ID, IMC.CND_ID, IMC.IMC_STATUS, IMC.SYS_DATE, CND.CND_DOC, CND.CND_NAME, "
    "CND.CND_STATUS FROM ITEMDRIVEMANCOND IMC INNER JOIN CONDUCTOR CND ON CND.CND_ID = IMC.CND_ID "
    "WHERE IMC.DVM_ID = :DVM_ID AND IMC.IMC_STATUS = 'A' ORDER BY IMC.IMC_ID";

// No filter on DMX_STATUS, so documents of different statuses of one manifest come together;
// StoredXml is the one that picks by status.
const char* const kXmlSql =
    "SELECT DMX.DVM_ID, DMX.DMX_XML, DMX.DMX_DATE, DMX.DMX_STATUS, DMX.DMX_EXPORTED, DMX.SYS_DATE "
    "FROM DRIVEMANXML DMX WHERE DMX.DVM_ID = :DVM_ID";

// IMP_ORD gives the order of the route and IMP_ID breaks ties: two rows that both have IMP_ORD 2
// come in the order of their ids.
const char* const kRouteSql =
    "SELECT IMP.IMP_ID, IMP.DVM_ID, IMP.IMP_UF, IMP.IMP_ORD, IMP.SYS_DATE FROM ITEMDRIVEMANPERC IMP "
    "WHERE IMP.DVM_ID = :DVM_ID ORDER BY IMP.IMP_ORD, IMP.IMP_ID";

} // namespace

// The letter is trimmed first, so a padded "P " still reads as "Processado". A letter outside
// these five, such as the 'W' of a waiting XML, gives a null string, which a caller must be ready
// to show as blank.
QString DriveManifestStatusText(const QString& status)
{
    const QString s = status.trimmed();
    if (s == QLatin1String("O"))
        return QStringLiteral("Aberto");
    if (s == QLatin1String("P"))
        return QStringLiteral("Processado");
    if (s == QLatin1String("N"))
        return QStringLiteral("Denegada");
    if (s == QLatin1String("C"))
        return QStringLiteral("Cancelado");
    if (s == QLatin1String("E"))
        return QStringLiteral("Encerrado");
    return QString();
}

TDmDriveManifest::TDmDriveManifest(DbConnection& connection, QObject* parent) : QObject(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("DmDriveManifest"));
    // This chain must come before the detail() calls below, since each of them links to
    // cdsDriveManifest. With both cascades on, a changed DVM_ID is carried to the detail rows and
    // deleting the manifest takes them along.
    cdsDriveManifest = MakeDataSetChain(this, m_connection, QStringLiteral("DriveManifest"), QString::fromLatin1(kManifestSql),
                                        sqqDriveManifest, dspDriveManifest);
    cdsDriveManifest->SetCascadeDeletes(true);
    cdsDriveManifest->SetCascadeUpdates(true);
    cdsItemDriveManifest = detail("cdsItemDriveManifest", QString::fromLatin1(kItemsSql));
    cdsItemConductor = detail("cdsItemConductor", QString::fromLatin1(kDriversSql));
    cdsDriveManXml = detail("cdsDriveManXml", QString::fromLatin1(kXmlSql));
    cdsItemPerc = detail("cdsItemPerc", QString::fromLatin1(kRouteSql));

    // The handler stays for the module's whole life and is the link to Apply: it keeps the
    // database's message for LastApplyError, logs it, and aborts the apply instead of skipping the
    // bad row.
    cdsDriveManifest->SetOnReconcileError([this](ClientDataSet&, const ReconcileError& e) {
        m_applyError = e.message;
        WriteLog(QStringLiteral("Erro ao gravar manifesto eletrônico: ") + e.message);
        return ReconcileAction::Abort;
    });

    for (const char* n : {"DVM_VALUETOTUNIT", "DVM_VALUETOTGERAL", "DVM_TARA", "VHC_PESOKLG", "VHC_PESOMCB", "VHC_TARA"})
        cdsDriveManifest->DeclareField(QString::fromLatin1(n))->setDisplayFormat(QStringLiteral(",0.00"));
    for (const char* n : {"IDM_PESO", "DVS_VALUETOTUNIT", "DVS_VALUETOTGERAL", "DVS_QUANTIDY"})
        cdsItemDriveManifest->DeclareField(QString::fromLatin1(n))->setDisplayFormat(QStringLiteral(",0.00"));
    // Each aggregate is computed over the item rows of the current manifest. With two invoices of
    // 100.00 and 250.50 in DVS_VALUETOTGERAL, TOTALGERAL is 350.50 and QTDENFE counts 2.
    const struct {
        const char* name;
        const char* expression;
    } aggregates[] = {
        {"TOTALGERAL", "SUM(DVS_VALUETOTGERAL)"}, {"QTDENFE", "COUNT(IDM_ID)"},
        {"TOTALPESO", "SUM(IDM_PESO)"},          {"TOTALQTDE", "SUM(DVS_QUANTIDY)"},
        {"TOTALVLRUNIT", "SUM(DVS_VALUETOTUNIT)"},
    };
    for (const auto& a : aggregates)
        cdsItemDriveManifest->AddAggregateField(QString::fromLatin1(a.name), QString::fromLatin1(a.expression))
            ->setDisplayFormat(QStringLiteral("#,0.00"));
}

TDmDriveManifest::~TDmDriveManifest() = default;

// Makes a dataset that follows the master: the link feeds the master's DVM_ID to the :DVM_ID of
// the statement, so no caller sets that parameter or opens the detail itself. The module is its
// QObject parent and deletes it.
ClientDataSet* TDmDriveManifest::detail(const char* name, const QString& sql)
{
    auto* cds = new ClientDataSet(this);
    cds->setObjectName(QString::fromLatin1(name));
    cds->SetCommandText(sql);
    cds->SetMasterLink(cdsDriveManifest, {{QStringLiteral("DVM_ID"), QStringLiteral("DVM_ID")}});
    cds->SetCascadeUpdates(true);
    return cds;
}

// The parameters are set while the dataset is closed, so that Open runs the statement with the new
// pair. An inner join that finds no match, for instance a company whose COP_STATUS is not 'A',
// also leaves the result empty; check HasManifest afterwards.
void TDmDriveManifest::OpenManifest(int manifestId, int companyId)
{
    cdsDriveManifest->Close();
    cdsDriveManifest->SetParam(QStringLiteral("DVM_ID"), manifestId);
    cdsDriveManifest->SetParam(QStringLiteral("COP_ID"), companyId);
    cdsDriveManifest->Open();
}

// The zero parameters replace those of the manifest opened before, so its key does not linger in
// the statement while a new one is keyed.
void TDmDriveManifest::OpenNew()
{
    cdsDriveManifest->Close();
    cdsDriveManifest->SetParam(QStringLiteral("DVM_ID"), 0);
    cdsDriveManifest->SetParam(QStringLiteral("COP_ID"), 0);
    cdsDriveManifest->OpenEmpty();
}

bool TDmDriveManifest::HasManifest() const
{
    if (!cdsDriveManifest->Active())
        return false;
    // A new manifest being keyed counts before its first post.
    return cdsDriveManifest->State() == DataSetState::Insert || !cdsDriveManifest->IsEmpty();
}

int TDmDriveManifest::ManifestId() const
{
    return HasManifest() ? cdsDriveManifest->FieldByName(QStringLiteral("DVM_ID"))->asInteger() : 0;
}

int TDmDriveManifest::CompanyId() const
{
    return HasManifest() ? cdsDriveManifest->FieldByName(QStringLiteral("COP_ID"))->asInteger() : 0;
}

// Reads the database directly, not cdsDriveManXml, so an XML row that was changed in the dataset
// but not yet applied is not seen here. Without a manifest the id is 0 and no query is run.
QByteArray TDmDriveManifest::StoredXml(char status) const
{
    const int id = ManifestId();
    if (id == 0)
        return {};
    return m_connection
        .queryValue(QStringLiteral("SELECT DMX_XML FROM DRIVEMANXML WHERE DVM_ID = :ID AND DMX_STATUS = :ST"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("ST"), QString(QLatin1Char(status))}})
        .toByteArray();
}

// The old message is cleared first, because the result also depends on it being empty: a message
// left from a failed attempt would make the next good apply return false. ApplyUpdates(0)
// tolerates no failed row. Exceptions are not caught here and reach the caller.
bool TDmDriveManifest::Apply()
{
    m_applyError.clear();
    return cdsDriveManifest->ApplyUpdates(0) == 0 && m_applyError.isEmpty();
}
