/*
 * Builds a catalogue of SQL texts as query objects and, for the Z reduction, the customer and the
 * cash row of a customer credit, the provider and client dataset that stand on them. query() makes
 * a statement object, chain() puts a provider and a dataset on it, and detail() hangs a further
 * dataset under a master by shared column names. Registrations take a query through Declare() or
 * Registration(), which add its comparison fields from m_whereFields and a pointer to this module.
 * Provider() and Prepared() fill their hashes on first request and hand the same object out again
 * later. DmBasic() creates the module on the session's connection.
 */
#include "registrations/TDmBasic.h"

#include "registrations/RegistrationChecks.h"
#include "registrations/RegistrationDeclaration.h"

#include "core/session/Session.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// Reads the literal as UTF-8, because the counter-sale text holds 'NÃO': taken as Latin-1, the two
// bytes of its accented letter would become two wrong characters.
QString sql(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// The public pointers have no initialiser, so each is indeterminate until its own line here, or in
// the two build functions, has run. A query must therefore be made before it is passed to chain(),
// and a master before it is passed to detail(). No dataset is opened here.
TDmBasic::TDmBasic(DbConnection& connection, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
{
    setObjectName(QStringLiteral("DmBasic"));

    sqqCity = query("sqqCity",
                    sql("SELECT CIT_ID, CIT_UF, CIT_NAME, CIT_NOTE, SYS_DATE, CIT_IBGE, CIT_RECFED, CIT_IDUF, CIT_CODPAIS, CIT_NAMEPAIS "
                        "FROM CITY WHERE CIT_ID = :CIT_ID"));
    // Names a column to compare besides the key when a row is updated or deleted. If two users
    // load a city with CIT_IDUF 35 and the first stores 33, the second's write still looks for 35
    // and finds no row.
    m_whereFields.insert(sqqCity, {QStringLiteral("CIT_IDUF")});

    // The agency is joined with LEFT JOIN, so an account without an AGB_ID still opens, with
    // AGB_NUMBER and AGB_DESCRIPTION null.
    sqqBank = query("sqqBank",
                    sql("SELECT BAN.BAN_ID, BAN.BAN_NUMBERBANK, BAN.BAN_AGEN, BAN.BAN_AGENDIGIT, BAN.BAN_ACCOUNT, BAN.BAN_DIGIT, "
                        "BAN.BAN_CART, BAN.BAN_MOD, BAN.BAN_CONV, BAN.AGB_ID, BAN.BAN_ACCOUNTCONT, BAN.BAN_NOTE, BAN.SYS_DATE, "
                        "AGB.AGB_NUMBER, AGB.AGB_DESCRIPTION "
                        "FROM BANK BAN LEFT JOIN AGENCYABANK AGB ON AGB.AGB_ID = BAN.AGB_ID WHERE BAN.BAN_ID = :BAN_ID"));
    m_whereFields.insert(sqqBank, {QStringLiteral("BAN_CART")});

    sqqAgencyBank = query("sqqAgencyBank", sql("SELECT AGB_ID, AGB_NUMBER, AGB_DESCRIPTION, AGB_LOCPAYMENT "
                                               "FROM AGENCYABANK WHERE AGB_ID = :AGB_ID"));

    sqqSessionProduct = query("sqqSessionProduct", sql("SELECT SSP_ID, SSP_DESCRIPTION, SSP_STATUS, SYS_DATE "
                                                       "FROM SESSIONPRODUCT WHERE SSP_ID = :SSP_ID"));
    sqqGroupProduct = query("sqqGroupProduct",
                            sql("SELECT GRP.GRP_ID, GRP.GRP_DESCRIPTION, GRP.GRP_STATUS, GRP.SSP_ID, GRP.SYS_DATE, SSP.SSP_DESCRIPTION "
                                "FROM GROUPPRODUCT GRP LEFT JOIN SESSIONPRODUCT SSP ON SSP.SSP_ID = GRP.SSP_ID "
                                "WHERE GRP.GRP_ID = :GRP_ID"));
    // The status is part of the condition: a subgroup whose SBG_STATUS is not 'A' gives an empty
    // result even for a valid key, whereas the product group and session above open in whatever
    // status they have.
    sqqSubGroup = query("sqqSubGroup",
                        sql("SELECT SBG.SBG_ID, SBG.SBG_DESCRIPTION, SBG.SBG_STATUS, SBG.SSP_ID, SBG.GRP_ID, SBG.SYS_DATE, "
                            "SSP.SSP_DESCRIPTION, GRP.GRP_DESCRIPTION "
                            "FROM SUBGROUP SBG LEFT JOIN SESSIONPRODUCT SSP ON SSP.SSP_ID = SBG.SSP_ID "
                            "LEFT JOIN GROUPPRODUCT GRP ON GRP.GRP_ID = SBG.GRP_ID "
                            "WHERE SBG.SBG_ID = :SBG_ID AND SBG.SBG_STATUS = 'A'"));
    sqqGenero = query("sqqGenero", sql("SELECT PRG_ID, PRG_CLASS, PRG_DESCRIPTION, PRG_STATUS, SYS_DATE "
                                       "FROM PRODUCTGENERO WHERE PRG_ID = :PRG_ID"));

    // CITY is joined with INNER JOIN here, so a carrier whose CIT_ID is null or matches no city
    // gives no row, just as an unknown key does. The city has to be present before such a row is
    // stored, or it cannot be opened again through this query.
    sqqTransport = query("sqqTransport",
                         sql("SELECT TPR.TPR_ID, TPR.TPR_NAME, TPR.TPR_ADDRESS, TPR.TPR_NUMBER, TPR.TPR_NEIGHBOR, TPR.TPR_COMP, "
                             "TPR.TPR_CEP, TPR.TPR_DOC, TPR.TPR_INSC, TPR.TPR_TYPE, TPR.CIT_ID, TPR.TPR_TELEPHONE1, TPR.TPR_CONTACT, "
                             "CIT.CIT_NAME, CIT.CIT_UF "
                             "FROM TRANSPORT TPR INNER JOIN CITY CIT ON CIT.CIT_ID = TPR.CIT_ID WHERE TPR.TPR_ID = :TPR_ID"));
    // These are columns of TRANSPORT itself. The joined CIT_NAME and CIT_UF cannot stand in this
    // list, since an update's condition on TRANSPORT has no such columns; CIT_ID stands for the
    // city instead.
    m_whereFields.insert(sqqTransport, {QStringLiteral("TPR_NAME"), QStringLiteral("TPR_ADDRESS"), QStringLiteral("TPR_NUMBER"),
                                        QStringLiteral("TPR_NEIGHBOR"), QStringLiteral("TPR_COMP"), QStringLiteral("TPR_CEP"),
                                        QStringLiteral("TPR_DOC"), QStringLiteral("CIT_ID"), QStringLiteral("TPR_TELEPHONE1"),
                                        QStringLiteral("TPR_CONTACT")});
    sqqVehicle = query("sqqVehicle",
                       sql("SELECT VHC.VHC_ID, VHC.VHC_PLAQUE, VHC.CIT_ID, VHC.VHC_IDANTT, VHC.VHC_RENAVAM, VHC.VHC_RNTRC, "
                           "VHC.VHC_TARA, VHC.VHC_PESOKLG, VHC.VHC_PESOMCB, VHC.VHC_TYPECAM, VHC.VHC_TYPECAR, VHC.VHC_NAMEPROP, "
                           "VHC.VHC_TYPE, VHC.VHC_DOCPROP, VHC.VHC_IESTPROP, VHC.VHC_TYPEPROP, VHC.VHC_UFPROP, "
                           "CIT.CIT_NAME, CIT.CIT_UF "
                           "FROM VEHICLE VHC INNER JOIN CITY CIT ON CIT.CIT_ID = VHC.CIT_ID WHERE VHC.VHC_ID = :VHC_ID"));
    sqqConductor = query("sqqConductor",
                         sql("SELECT CND.CND_ID, CND.CIT_ID, CND.CND_NAME, CND.CND_ADDRESS, CND.CND_COMPLETION, CND.CND_NUMBER, "
                             "CND.CND_NEIGHBOR, CND.CND_STATUS, CND.CND_CEP, CND.CND_TELEPHONE1, CND.CND_MOBILE, CND.CND_DOC, "
                             "CND.CND_MODEL, CND.CND_NUMCNH, CND.CND_DATENASC, CND.CND_NOTE, CND.SYS_DATE, CIT.CIT_NAME, CIT.CIT_UF "
                             "FROM CONDUCTOR CND INNER JOIN CITY CIT ON CIT.CIT_ID = CND.CIT_ID WHERE CND.CND_ID = :CND_ID"));

    // User 888888 and users with status 'I' cannot be opened through this query. A null USU_STATUS
    // is left out as well, because in SQL a comparison of null with 'I' is not true.
    sqqUsers = query("sqqUsers", sql("SELECT USU_ID, USU_NAME, USU_LOGIN, USU_PASSWORD, USU_STATUS, USU_TYPEUSER, SYS_DATE "
                                     "FROM USERS WHERE USU_ID = :USU_ID AND USU_ID <> 888888 AND USU_STATUS <> 'I'"));
    m_whereFields.insert(sqqUsers, {QStringLiteral("USU_PASSWORD")});

    // The two joins differ on purpose of the result: a salesman must have a city to be found, but
    // one without a point-of-sale user (USU_ECF null) still opens, with UPS_NAME null.
    sqqSalesMan = query("sqqSalesMan",
                        sql("SELECT SLM.SLM_ID, SLM.SLM_TYPE, SLM.SLM_NAME, SLM.SLM_ADDRESS, SLM.SLM_COMPLETION, SLM.SLM_NUMBER, "
                            "SLM.SLM_NEIGHBOR, SLM.SLM_CEP, SLM.CIT_ID, SLM.SLM_DOC, SLM.SLM_INSESTADUAL, SLM.SLM_TELEPHONE1, "
                            "SLM.SLM_TELEPHONE2, SLM.SLM_MOBILE, SLM.SLM_DATENASC, SLM.SLM_COMISSAO, SLM.SLM_STATUS, SLM.SLM_NOTE, "
                            "SLM.SLM_CONTACT, SLM.USU_ECF, SLM.SYS_DATE, CIT.CIT_NAME, CIT.CIT_UF, UPS.UPS_NAME "
                            "FROM SALESMAN SLM INNER JOIN CITY CIT ON CIT.CIT_ID = SLM.CIT_ID "
                            "LEFT JOIN USERSXPOINTSALE UPS ON UPS.UPS_ID = SLM.USU_ECF WHERE SLM.SLM_ID = :SLM_ID"));
    sqqGroupCostCenter = query("sqqGroupCostCenter", sql("SELECT GCC_ID, GCC_DESCRIPTION, GCC_STATUS, SYS_DATE "
                                                         "FROM GROUPCOSTCENTER WHERE GCC_ID = :GCC_ID"));
    sqqSubGroupCostCenter = query("sqqSubGroupCostCenter",
                                  sql("SELECT SCC.SCC_ID, SCC.SCC_DESCRIPTION, SCC.SCC_STATUS, SCC.GCC_ID, SCC.SYS_DATE, GCC.GCC_DESCRIPTION "
                                      "FROM SUBGROUPCOSTCENTER SCC INNER JOIN GROUPCOSTCENTER GCC ON GCC.GCC_ID = SCC.GCC_ID "
                                      "WHERE SCC.SCC_ID = :SCC_ID"));
    // Both parents are joined with INNER JOIN, so an operation is found when its group and its
    // subgroup both exist. The query does not test that the subgroup belongs to that same group.
    sqqOperationCostCenter = query("sqqOperationCostCenter",
                                   sql("SELECT OCC.OCC_ID, OCC.OCC_DESCRIPTION, OCC.OCC_STATUS, OCC.GCC_ID, OCC.SCC_ID, OCC.OCC_ACCOUNTCONT, "
                                       "OCC.SYS_DATE, GCC.GCC_DESCRIPTION, SCC.SCC_DESCRIPTION "
                                       "FROM OPERATIONCOSTCENTER OCC INNER JOIN GROUPCOSTCENTER GCC ON GCC.GCC_ID = OCC.GCC_ID "
                                       "INNER JOIN SUBGROUPCOSTCENTER SCC ON SCC.SCC_ID = OCC.SCC_ID WHERE OCC.OCC_ID = :OCC_ID"));

    sqqAliquot = query("sqqAliquot", sql("SELECT ALQ_ID, ALQ_NAME, ALQ_ALIQUOT, ALQ_IDCOUPOM, SYS_DATE FROM ALIQUOT WHERE ALQ_ID = :ALQ_ID"));
    // The date column is spelt SYSDATE in this table and in TEMPLATENF below, without the
    // underscore that the other registration tables have; the field name in the dataset follows
    // that spelling.
    sqqCFOP = query("sqqCFOP", sql("SELECT CFO_ID, CFO_CODE, CFO_DESCRIPTION, CFO_STATUS, SYSDATE "
                                   "FROM CODEFISCOOPERATION WHERE CFO_ID = :CFO_ID"));
    m_whereFields.insert(sqqCFOP, {QStringLiteral("CFO_DESCRIPTION")});
    sqqModeloNF = query("sqqModeloNF",
                        sql("SELECT TNF.TNF_ID, TNF.COP_ID, TNF.TNF_TEMPLATE, TNF.TNF_DESCRIPTION, TNF.TNF_SERIE, TNF.TNF_SEQNFE, "
                            "TNF.TNF_STATUS, TNF.SYSDATE, COP.COP_NAME "
                            "FROM TEMPLATENF TNF LEFT JOIN COMPANY COP ON COP.COP_ID = TNF.COP_ID WHERE TNF.TNF_ID = :TNF_ID"));
    sqqCertifyEletronic = query("sqqCertifyEletronic",
                                sql("SELECT CET_ID, CET_PASSWORD, CET_SERIE, CET_STATUS, CET_PATH, CET_NUMBER, CET_VALIDATE, SYS_DATE "
                                    "FROM CERTIFYELETRONIC WHERE CET_ID = :CET_ID"));
    // As with the subgroup, a row whose TBT_STATUS is not 'A' gives an empty result.
    sqqNCM = query("sqqNCM", sql("SELECT TBT_ID, TBT_DESC, TBT_NCM, TBT_ALQTA, TBT_PISENT, TBT_COFENT, TBT_PISSAIREAL, "
                                 "TBT_COFSAIREAL, TBT_PISSAIPRES, TBT_COFSAIPRES, TBT_STATUS, SYS_DATE "
                                 "FROM TRIBUTEXPRODUCT WHERE TBT_ID = :TBT_ID AND TBT_STATUS = 'A'"));

    // This text has no condition and no parameter, so run as it stands it lists each sale that has
    // its terminal settings. COALESCE keeps a sale without a discount from losing its total: 100
    // less a null discount gives 100, where a plain subtraction would give null. POS_CANCEL other
    // than 'S', null included, is shown as NÃO.
    sqqSaleEcf = query("sqqSaleEcf",
                       sql("SELECT ' ' AS X, POS.POS_ID, POS.POS_COO, POS.SYS_DATE, PEO.PEO_NAME, "
                           "POS.POS_VALUETOTGERAL - COALESCE(POS.POS_VALUEDISCOUNT, 0) AS VALOR_TOTAL, POS.POS_VLRRECEBIDO, "
                           "POS.POS_VLRRTROCO, POS.POS_DATEHOUR, CASE WHEN POS.POS_CANCEL = 'S' THEN 'SIM' ELSE 'NÃO' END AS POS_CANCEL, "
                           "POS.POS_DATEHRCANCEL, POS.UPS_ID, UPS.UPS_NAME, UPS.UPS_LOGIN, POS.PST_ID, PST.PST_DESCRIPTION, "
                           "POS.POS_CCF, POS.POS_KEYACCESS, POS.ODS_ID "
                           "FROM POINTSALE POS INNER JOIN POSXSETTIGNS PST ON PST.PST_ID = POS.PST_ID "
                           "LEFT JOIN USERSXPOINTSALE UPS ON UPS.UPS_ID = POS.UPS_ID "
                           "LEFT JOIN PEOPLE PEO ON PEO.PEO_ID = POS.PEO_ID"));

    buildReadZ();
    buildPeople();

    // Selected by the movement it belongs to (ODX_ID) and not by its own key CLC_ID, so the
    // credit's cash row can be found from the credit alone.
    sqqClosingClash = query("sqqClosingClash",
                            sql("SELECT CLC_ID, CLC_SYSDATE, CLC_VALUE, USU_ID, ACR_ID, CLC_TYPE, CLC_DESCRIPTION, ODX_ID "
                                "FROM CLOSINGCASH WHERE ODX_ID = :ODX_ID"));
    cdsClosingClash = chain(sqqClosingClash, dspClosingClash, "dspClosingClash", "cdsClosingClash");
}

// The members go first, so the prepared statements are released while the connection, which the
// module does not own, must still be alive. QObject's destructor then deletes the queries,
// providers and datasets as children.
TDmBasic::~TDmBasic() = default;

// The name is more than a label: Provider() builds its provider's name by cutting the first three
// letters off it, so a catalogue name has to start with a three-letter prefix such as "sqq".
SqlQuery* TDmBasic::query(const char* name, const QString& text)
{
    auto* q = new SqlQuery(this);
    q->setObjectName(QString::fromLatin1(name));
    q->SetConnection(&m_connection);
    q->SetSQL(text);
    return q;
}

// Gives back the dataset and sets the provider through the reference, so one call fills both
// public members. It does not look at m_whereFields: a chained dataset that needs comparison
// fields must have them flagged separately, as BindDataSet() does for a form's own dataset.
ClientDataSet* TDmBasic::chain(SqlQuery* source, SqlProvider*& provider, const char* providerName, const char* name)
{
    provider = new SqlProvider(this);
    provider->setObjectName(QString::fromLatin1(providerName));
    provider->SetDataSet(source);
    auto* cds = new ClientDataSet(this);
    cds->setObjectName(QString::fromLatin1(name));
    cds->SetProvider(provider);
    return cds;
}

// The source query lends its text alone, read once here; the dataset gets no provider of its own.
// Each name in links becomes a pair with the same column on both sides, for example PEO_ID to
// PEO_ID, so master and detail must both select it and the text must use it as its parameter.
ClientDataSet* TDmBasic::detail(SqlQuery* source, const char* name, ClientDataSet* master, std::initializer_list<const char*> links)
{
    auto* cds = new ClientDataSet(this);
    cds->setObjectName(QString::fromLatin1(name));
    cds->SetCommandText(source->SQL());
    ClientDataSet::MasterLink link;
    for (const char* field : links)
        link.append({QString::fromLatin1(field), QString::fromLatin1(field)});
    cds->SetMasterLink(master, link);
    return cds;
}

void TDmBasic::buildReadZ()
{
    // A row whose RDZ_STATUS is null counts as live. The IS NULL test is needed because null <>
    // 'I' is not true in SQL, and without it those rows would disappear from the day's reduction.
    sqqReadAdZ = query("sqqReadAdZ",
                       sql("SELECT RDZ_ID, PST_ID, COP_ID, RDZ_DATEIMP, RDZ_NUMECF, RDZ_NUMLOJA, RDZ_DATEMOVI, RDZ_CRO, RDZ_CRZ, "
                           "RDZ_CCF, RDZ_NCN, RDZ_GRG, RDZ_GNFC, RDZ_CCDC, RDZ_CFC, RDZ_NUMSERIE, RDZ_NUMSERIEMFD, RDZ_CFD, "
                           "RDZ_CDC, RDZ_COOINI, RDZ_COOFIM, RDZ_COO, RDZ_GNF, RDZ_SALETOT, RDZ_SALEBRT, RDZ_SALELIQ, "
                           "RDZ_SALETRO, RDZ_TOTICMS, RDZ_CANCICMS, RDZ_DSCTICMS, RDZ_ACRICMS, RDZ_STICMS, RDZ_ISEICMS, "
                           "RDZ_NTRICMS, RDZ_TOTISSQN, RDZ_CANCISSQN, RDZ_DSCTISSQN, RDZ_ACRISSQN, RDZ_STISSQN, RDZ_ISEISSQN, "
                           "RDZ_NTRISSQN, RDZ_TOTOPNF, RDZ_CANCOPNF, RDZ_DSCTOPNF, RDZ_ACROPNF, RDZ_SALESUPRIMT, RDZ_EXPORTED, "
                           "RDZ_STATUS, SYS_DATE FROM READZDAY "
                           "WHERE SYS_DATE = :SYS_DATE AND PST_ID = :PST_ID AND (RDZ_STATUS <> 'I' OR RDZ_STATUS IS NULL)"));
    // The join adds no column. It limits the rates to those whose reduction exists for the same
    // terminal, matching RDZ_ID and PST_ID together.
    sqqReadZAlqta = query("sqqReadZAlqta",
                          sql("SELECT RDA.RDA_ID, RDA.RDZ_ID, RDA.PST_ID, RDA.RDA_SEQUENCE, RDA.RDA_INDICE, RDA.RDA_TYPE, "
                              "RDA.RDA_ALIQUOTA, RDA.RDA_TOTALAQTA, RDA.RDA_EXPORTED, RDA.RDA_STATUS, RDA.SYS_DATE "
                              "FROM READZALQTA RDA INNER JOIN READZDAY RDZ ON RDZ.RDZ_ID = RDA.RDZ_ID AND RDZ.PST_ID = RDA.PST_ID "
                              "WHERE RDA.RDZ_ID = :RDZ_ID AND RDA.PST_ID = :PST_ID"));
    // Has to come before the detail() call below, which takes the cdsReadAdZ pointer by value and
    // would otherwise hang the rates on an indeterminate master.
    cdsReadAdZ = chain(sqqReadAdZ, dspReadAdZ, "dspReadAdZ", "cdsReadAdZ");
    cdsReadAdZ->SetCascadeDeletes(true);
    cdsReadAdZ->SetCascadeUpdates(true);
    // Both columns: a terminal's reduction numbers repeat across terminals.
    cdsReadAdZAlqta = detail(sqqReadZAlqta, "cdsReadAdZAlqta", cdsReadAdZ, {"RDZ_ID", "PST_ID"});
}

// Makes the customer chain first and then five datasets linked to it by PEO_ID. A further nested
// list belongs after cdsPeople is assigned and needs a :PEO_ID parameter in its text.
void TDmBasic::buildPeople()
{
    // An inactive customer and the two keys 999999 and 888888 give an empty result, so they cannot
    // be opened or changed through this chain. The city is required by its INNER JOIN, while the
    // salesman and the payment may be missing and then leave SLM_NAME or PAY_DESCRIPTION null.
    sqqPeople = query("sqqPeople",
                      sql("SELECT PEO.PEO_ID, PEO.CIT_ID, PEO.PEO_NAME, PEO.PEO_FANTASY, PEO.PEO_ADDRESS, PEO.PEO_COMPLETION, "
                          "PEO.PEO_NUMBER, PEO.PEO_NEIGHBOR, PEO.PEO_TYPE, PEO.PEO_CEP, PEO.PEO_TELEPHONE1, PEO.PEO_TELEPHONE2, "
                          "PEO.PEO_MOBILE, PEO.PEO_DOC, PEO.PEO_DATENASC, PEO.PEO_NOTE, PEO.PEO_FIRM, PEO.PEO_IMAGEM, "
                          "PEO.PEO_TYPESIT, PEO.PEO_INSESTADUAL, PEO.PEO_EMAIL, PEO.PEO_INSPRODRURAL, PEO.PEO_LIMITCREDIT, "
                          "PEO.PEO_MOTHER, PEO.PEO_FATHER, PEO.PEO_BALANCEDEBIT, PEO.PEO_ACRESCIMO, PEO.PEO_DISCOUNT, PEO.SLM_ID, "
                          "PEO.PAY_ID, PEO.PEO_OPTSIMPLES, PEO.PEO_CONSCONT, PEO.PEO_EXPORTED, PEO.PEO_ACCOUNTCONT, "
                          "PEO.PEO_STATUS, PEO.PEO_SUFRAMA, PEO.PEO_RNE, PEO.SYS_DATE, "
                          "CIT.CIT_NAME, CIT.CIT_UF, SLM.SLM_NAME, PAY.PAY_DESCRIPTION "
                          "FROM PEOPLE PEO INNER JOIN CITY CIT ON CIT.CIT_ID = PEO.CIT_ID "
                          "LEFT JOIN SALESMAN SLM ON SLM.SLM_ID = PEO.SLM_ID LEFT JOIN PAYMENT PAY ON PAY.PAY_ID = PEO.PAY_ID "
                          "WHERE PEO.PEO_ID = :PEO_ID AND PEO.PEO_STATUS = 'A' AND PEO.PEO_ID NOT IN (999999, 888888)"));
    cdsPeople = chain(sqqPeople, dspPeople, "dspPeople", "cdsPeople");
    cdsPeople->SetCascadeDeletes(true);
    cdsPeople->SetCascadeUpdates(true);

    // Changes the shown text and leaves the stored code as it is. The value is trimmed first, so a
    // code padded with a space, "C ", still shows as CLIENTE; a code other than C or F, or none,
    // shows as empty.
    cdsPeople->DeclareField(QStringLiteral("PEO_TYPESIT"))->setOnGetText([](const DataField& f) {
        const QString v = f.asString().trimmed();
        if (v == QLatin1String("C"))
            return QStringLiteral("CLIENTE");
        if (v == QLatin1String("F"))
            return QStringLiteral("FORNECEDOR");
        return QString();
    });
    ShowStateRegistrationInMask(*cdsPeople, QStringLiteral("PEO_INSESTADUAL"), QStringLiteral("PEO_TYPE"));

    sqqAcesso = query("sqqAcesso", sql("SELECT PEO_ID, PPA_ID, PPA_ACESS, PPA_IP, PPA_USER, PPA_PASSWORD, PPA_NOTE, SYS_DATE "
                                       "FROM PEOPLEACCESS WHERE PEO_ID = :PEO_ID"));
    cdsAcesso = detail(sqqAcesso, "cdsAcesso", cdsPeople, {"PEO_ID"});
    // An access password, kept protected, is never shown as text, in a grid or a field.
    cdsAcesso->DeclareField(QStringLiteral("PPA_PASSWORD"))->setOnGetText([](const DataField& f) {
        // The mask has a fixed length, so a password of 4 characters and one of 20 look the same.
        // Null or empty shows as nothing, which lets the user see that no password is set.
        return f.isNull() || f.asString().isEmpty() ? QString() : QStringLiteral("********");
    });

    // A reference whose city is missing is not listed, because of the INNER JOIN; the delivery
    // addresses below follow the same rule.
    sqqPeopleReference = query("sqqPeopleReference",
                               sql("SELECT PER.PER_ID, PER.PEO_ID, PER.PER_DESC, PER.PER_CONTACT, PER.PER_TELEPHONE, PER.PER_LASTBUY, "
                                   "PER.PER_VALUEBUY, PER.PER_NOTE, PER.CIT_ID, PER.PER_STATUS, PER.SYS_DATE, CIT.CIT_NAME, CIT.CIT_UF "
                                   "FROM PEOPLEREFERENCE PER INNER JOIN CITY CIT ON CIT.CIT_ID = PER.CIT_ID WHERE PER.PEO_ID = :PEO_ID"));
    cdsPeopleReference = detail(sqqPeopleReference, "cdsPeopleReference", cdsPeople, {"PEO_ID"});

    sqqPeopleDelivery = query("sqqPeopleDelivery",
                              sql("SELECT PPD.PPD_ID, PPD.PEO_ID, PPD.PPD_ADDRESS, PPD.PPD_NUMBER, PPD.PPD_COMP, PPD.PPD_NEIGHBOR, "
                                  "PPD.PPD_CEP, PPD.PPD_TELEPHONE, PPD.PPD_STATUS, PPD.CIT_ID, PPD.SYS_DATE, CIT.CIT_NAME, CIT.CIT_UF "
                                  "FROM PEOPLEDELIVERY PPD INNER JOIN CITY CIT ON CIT.CIT_ID = PPD.CIT_ID WHERE PPD.PEO_ID = :PEO_ID"));
    cdsDeliveryPeople = detail(sqqPeopleDelivery, "cdsDeliveryPeople", cdsPeople, {"PEO_ID"});

    // The sale's payment rows are not joined: a sale paid two ways would list its
    // movement twice and count it twice in the balance.
    sqqPeopleCredit = query("sqqPeopleCredit",
                            sql("SELECT ODX.ODX_ID AS \"Id\", ODX.SYS_DATE AS \"Data Movimento\", POS.POS_CCF AS \"Nro Cupom\", "
                                "ODX.ODS_ID AS \"Pedido\", "
                                "CASE WHEN ODX.ODX_VALUETOTGERAL > 0 THEN PAYX.PAY_DESCRIPTION ELSE PAYO.PAY_DESCRIPTION END "
                                "AS \"Forma de Pagto\", "
                                "CAST(CASE WHEN ODX.ODX_VALUETOTGERAL > 0 THEN 'CREDITO' ELSE 'DEBITO' END AS VARCHAR(7)) AS \"Tipo\", "
                                "ODX.ODX_VALUETOTGERAL AS \"Valor\", "
                                "CASE WHEN ODX.ODX_VALUETOTGERAL > 0 THEN ODX.PAY_ID ELSE ODS.PAY_ID END AS PAY_ID "
                                "FROM ORDEREXTRACT ODX LEFT JOIN ORDERSALE ODS ON ODS.ODS_ID = ODX.ODS_ID "
                                "LEFT JOIN PAYMENT PAYO ON PAYO.PAY_ID = ODS.PAY_ID "
                                "LEFT JOIN POINTSALE POS ON POS.POS_ID = ODX.POS_ID AND POS.PST_ID = ODX.PST_ID "
                                "LEFT JOIN PAYMENT PAYX ON PAYX.PAY_ID = ODX.PAY_ID "
                                "WHERE ODX.PEO_ID = :PEO_ID AND ODX.ODX_STATUS = 'A' "
                                "AND (ODS.ODS_STATUS IS NULL OR ODS.ODS_STATUS <> 'I') "
                                "AND (POS.POS_CANCEL IS NULL OR POS.POS_CANCEL <> 'S')"));
    // The sign of the movement decides its row: +50 with its own PAY_ID 3 is CREDITO and shows
    // payment 3, while -50 on an order with PAY_ID 1 is DEBITO and shows payment 1; zero counts as
    // DEBITO. The IS NULL tests on ODS_STATUS and POS_CANCEL keep movements that have no order or
    // no counter sale, which the outer joins return with nulls.
    cdsPeopleCredit = detail(sqqPeopleCredit, "cdsPeopleCredit", cdsPeople, {"PEO_ID"});

    // Reads the same movements as the statement above, but with plain column names, so that rows
    // can be written back. PAYMENT is joined with INNER JOIN: a movement without a PAY_ID of its
    // own does not appear here.
    sqqAddCreditPeople = query("sqqAddCreditPeople",
                               sql("SELECT ODX.ODX_ID, ODX.PEO_ID, ODX.ODS_ID, ODX.POS_ID, ODX.PST_ID, ODX.SYS_DATE, ODX.ODX_STATUS, "
                                   "ODX.ODX_VALUETOTGERAL, ODX.PAY_ID, PEO.PEO_NAME, PAY.PAY_DESCRIPTION "
                                   "FROM ORDEREXTRACT ODX INNER JOIN PEOPLE PEO ON PEO.PEO_ID = ODX.PEO_ID "
                                   "INNER JOIN PAYMENT PAY ON PAY.PAY_ID = ODX.PAY_ID "
                                   "WHERE ODX.PEO_ID = :PEO_ID AND ODX.ODX_STATUS = 'A'"));
    m_whereFields.insert(sqqAddCreditPeople, {QStringLiteral("PEO_ID")});
    cdsAddCreditPeople = detail(sqqAddCreditPeople, "cdsAddCreditPeople", cdsPeople, {"PEO_ID"});
    // detail() does not consult m_whereFields, so the entry made for this query two lines up has
    // no effect on this dataset and the same flags are set on it directly.
    cdsAddCreditPeople->DeclareField(QStringLiteral("PEO_ID"))->setProviderFlags(ProviderFlag::InUpdate | ProviderFlag::InWhere);
}

// A query with no entry gives an empty list, which means the key alone identifies its row; the
// look-up adds nothing to the hash.
QStringList TDmBasic::WhereFields(const SqlQuery* query) const
{
    return m_whereFields.value(query);
}

// The provider and the dataset stay the caller's; this connects them to the query and flags the
// fields. InUpdate is given along with InWhere so that a compared field can still be written.
void TDmBasic::BindDataSet(SqlQuery* query, SqlProvider* provider, ClientDataSet* dataSet) const
{
    provider->SetDataSet(query);
    dataSet->SetProvider(provider);
    for (const QString& name : m_whereFields.value(query))
        dataSet->DeclareField(name)->setProviderFlags(ProviderFlag::InUpdate | ProviderFlag::InWhere);
}

// Keyed by the query's address. operator[] puts a null pointer in for a new query and the
// reference fills that same entry, so nothing may insert into m_providers in between. When a query
// owned elsewhere is destroyed, its address serves just as the key to remove the entry.
SqlProvider* TDmBasic::Provider(SqlQuery* query)
{
    SqlProvider*& provider = m_providers[query];
    if (!provider) {
        provider = new SqlProvider(this);
        // Swaps the prefix: "sqqCity" loses its first three letters and becomes "dspCity".
        provider->setObjectName(QStringLiteral("dsp") + query->objectName().mid(3));
        provider->SetDataSet(query);
        // A query of a registration's own (the import's) dies with it: its provider
        // goes too, or a later query made at the same address would be handed a
        // provider without a statement.
        if (query->parent() != this)
            connect(query, &QObject::destroyed, this, [this, query] { delete m_providers.take(query); });
    }
    return provider;
}

// Keyed by the exact text, so two texts that differ by one space are two statements, and callers
// with the same text share one object. The hash holds a shared pointer, so adding entries does not
// move a statement already handed out. A reference should not be kept across calls: a statement
// found invalid is replaced on the next call.
DbStatement& TDmBasic::Prepared(const QString& sql)
{
    std::shared_ptr<DbStatement>& st = m_statements[sql];
    // If prepare() throws, the entry stays null and the next call with this text tries again.
    if (!st || !st->isValid())
        st = std::make_shared<DbStatement>(m_connection.prepare(sql));
    return *st;
}

// Sets three members and leaves the others alone, so it can be applied to a declaration that is
// already partly filled.
void TDmBasic::Declare(RegistrationDeclaration& declaration, SqlQuery* query)
{
    declaration.query = query;
    declaration.whereFields = WhereFields(query);
    declaration.basic = this;
}

// Look-ups, checks and defaults are left as a new declaration has them, for the caller to add. The
// key field and the sequence are separate arguments because their names may differ.
RegistrationDeclaration TDmBasic::Registration(SqlQuery* query, const QString& name, const QString& keyField,
                                               const QString& sequence, const RegistrationSearch& search)
{
    RegistrationDeclaration d;
    d.name = name;
    Declare(d, query);
    d.keyField = keyField;
    d.sequence = sequence;
    d.search = search;
    return d;
}

TDmBasic& DmBasic()
{
    static QPointer<TDmBasic> instance;
    // The QPointer turns null when the application object deletes the module, so a later call
    // makes a new one instead of returning a dangling reference. The session's connection is read
    // at this point alone; later calls return the module on the connection it was built with.
    if (!instance)
        instance = new TDmBasic(CurrentSession().connection(), QCoreApplication::instance());
    return *instance;
}
