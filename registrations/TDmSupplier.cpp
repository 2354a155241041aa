/*
 * Builds a chain of datasets around one SUPPLIER row and offers calls on it that need no window.
 * The constructor creates three queries on the shared connection, puts a provider behind
 * cdsSupplier and links accounts and contacts to it by SUP_ID. OpenSupplier and AddSupplier both
 * work on that one cdsSupplier, so each replaces what was loaded there, while the two document
 * look-ups run queries of their own. AddSupplier drives a temporary registration over this module
 * and turns its outcome into a key or a reason.
 */
#include "registrations/TDmSupplier.h"

#include "registrations/RegistrationChecks.h"
#include "registrations/RegistrationModule.h"
#include "registrations/SupplierRegistrations.h"

#include "core/base/DayLog.h"
#include "core/query/NamedQuery.h"
#include "core/session/Session.h"
#include "core/sql/Sequences.h"
#include "core/sql/SqlRoutines.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"

#include <QCoreApplication>
#include <QDate>
#include <QPointer>

namespace {

// Lets a document be measured by its digits, whatever its punctuation: "12.345.678/0001-95" has 18
// characters but yields 14 digits.
QString digitsOf(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (c.isDigit())
            out += c;
    return out;
}

// SUP_DOC holds at most this many characters; a longer text matches no row and is
// not sent (the server would refuse it as too long for the column).
constexpr int kDocumentLength = 14;

} // namespace

TDmSupplier::TDmSupplier(DbConnection& connection, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
{
    setObjectName(QStringLiteral("DmSupplier"));
    // The inner join means that a supplier whose CIT_ID matches no city does not load. A null
    // SUP_STATUS does not load either, because comparing null with 'I' is not true in SQL.
    sqqSupplier = query("sqqSupplier",
                        QStringLiteral("SELECT SUP.SUP_ID, SUP.CIT_ID, SUP.SUP_NAME, SUP.SUP_FANTASY, SUP.SUP_ADDRESS, "
                                       "SUP.SUP_COMPLETION, SUP.SUP_NUMBER, SUP.SUP_TYPE, SUP.SUP_CEP, SUP.SUP_NEIGHBOR, "
                                       "SUP.SUP_INSESTADUAL, SUP.SUP_TELEPHONE1, SUP.SUP_TELEPHONE2, SUP.SUP_MOBILE, "
                                       "SUP.SUP_CONTACT, SUP.SUP_NOTE, SUP.SYS_DATE, SUP.SUP_DOC, SUP.SUP_DATENASC, "
                                       "SUP.SUP_OPTSIMPLES, SUP.SUP_EMAIL, SUP.SUP_INSPRODRURAL, SUP.SUP_ACCOUNTCONT, "
                                       "SUP.SUP_STATUS, SUP.SUP_SUFRAMA, CIT.CIT_NAME, CIT.CIT_UF "
                                       "FROM SUPPLIER SUP INNER JOIN CITY CIT ON CIT.CIT_ID = SUP.CIT_ID "
                                       "WHERE SUP.SUP_ID = :SUP_ID AND SUP.SUP_ID <> 999999 AND SUP.SUP_STATUS <> 'I'"));
    // Joined the same way: an account whose AGB_ID has no row in AGENCYABANK is left out of the
    // details.
    sqqAccountSupplier = query("sqqAccountSupplier",
                               QStringLiteral("SELECT ACC.ACC_ID, ACC.SUP_ID, ACC.AGB_ID, ACC.ACC_ACCOUNT, ACC.ACC_AGENCY, "
                                              "ACC.SYS_DATE, ACC.ACC_NROIDENTIFY, AGB.AGB_NUMBER, AGB.AGB_DESCRIPTION "
                                              "FROM ACCOUNTSUPPLIER ACC INNER JOIN AGENCYABANK AGB ON AGB.AGB_ID = ACC.AGB_ID "
                                              "WHERE ACC.SUP_ID = :SUP_ID"));
    sqqContactSup = query("sqqContactSup",
                          QStringLiteral("SELECT CTS_ID, SUP_ID, CTS_NAME, CTS_SECTOR, CTS_TELEPHONE, CTS_RAMAL, CTS_EMAIL "
                                         "FROM CONTACTXSUPPLIER WHERE SUP_ID = :SUP_ID"));

    dspSupplier = new SqlProvider(this);
    dspSupplier->setObjectName(QStringLiteral("dspSupplier"));
    dspSupplier->SetDataSet(sqqSupplier);
    SkipUnchangedRecords(dspSupplier);
    cdsSupplier = new ClientDataSet(this);
    cdsSupplier->setObjectName(QStringLiteral("cdsSupplier"));
    cdsSupplier->SetProvider(dspSupplier);
    // A new supplier's placeholder key is replaced at its save; its accounts and
    // contacts follow it.
    cdsSupplier->SetCascadeUpdates(true);
    // Both details come after cdsSupplier is created, because detail() links them to it.
    cdsAccount = detail(sqqAccountSupplier, "cdsAccount");
    cdsContactSup = detail(sqqContactSup, "cdsContactSup");

    ShowStateRegistrationInMask(*cdsSupplier, QStringLiteral("SUP_INSESTADUAL"), QStringLiteral("SUP_TYPE"));
}

TDmSupplier::~TDmSupplier() = default;

SqlQuery* TDmSupplier::query(const char* name, const QString& sql)
{
    auto* q = new SqlQuery(this);
    q->setObjectName(QString::fromLatin1(name));
    q->SetConnection(&m_connection);
    q->SetSQL(sql);
    return q;
}

// Takes the SQL text from the source query and ties the :SUP_ID in it to the master's field of the
// same name. No provider is set here; the rows hang on cdsSupplier.
ClientDataSet* TDmSupplier::detail(SqlQuery* source, const char* name)
{
    auto* cds = new ClientDataSet(this);
    cds->setObjectName(QString::fromLatin1(name));
    cds->SetCommandText(source->SQL());
    cds->SetMasterLink(cdsSupplier, {{QStringLiteral("SUP_ID"), QStringLiteral("SUP_ID")}});
    return cds;
}

bool TDmSupplier::OpenSupplier(int supplierId)
{
    // Closed first, so that the new key takes effect in a fresh open and rows of the previous
    // supplier are gone even if Open throws.
    cdsSupplier->Close();
    cdsSupplier->SetParam(QStringLiteral("SUP_ID"), supplierId);
    cdsSupplier->Open();
    return !cdsSupplier->IsEmpty();
}

int TDmSupplier::CountActiveByDocument(const QString& document)
{
    // The length is that of the text as given, with punctuation: "12.345.678/0001-95" has 18
    // characters and answers 0 without a query, while its 14 bare digits are looked up.
    if (document.isEmpty() || document.size() > kDocumentLength)
        return 0;
    // The named query of the duplicate test, freed whatever happens.
    struct Free {
        // Declared before the query is opened, so it also runs when opening throws. On the normal
        // path the return value is computed first and the dataset freed afterwards, so the count
        // is read while the dataset still exists.
        QObject* owner;
        ~Free() { FreeNamedQuery(owner, QStringLiteral("sqqDoc")); }
    } free{this};
    ClientDataSet* found = OpenNamedQuery(this, m_connection, QStringLiteral("sqqDoc"),
                                          QStringLiteral("SELECT COUNT(*) AS TOTAL FROM SUPPLIER "
                                                         "WHERE SUP_STATUS = 'A' AND SUP_DOC = :DOC"),
                                          {{QStringLiteral("DOC"), document}});
    return found && !found->IsEmpty() ? found->Fields(0)->asInteger() : 0;
}

int TDmSupplier::FindActiveByDocument(const QString& document)
{
    if (document.isEmpty() || document.size() > kDocumentLength)
        return 0;
    const QString id = Description(m_connection, QStringLiteral("SUPPLIER"), QStringLiteral("SUP_ID"), QStringLiteral("SUP_DOC"),
                                   QVariant(document), QStringLiteral(" AND SUP_STATUS = 'A'"), {});
    // An empty or non-numeric text converts to 0, which is how "no such supplier" reaches the
    // caller.
    return id.toInt();
}

SupplierInsert TDmSupplier::AddSupplier(const QVariantMap& values)
{
    // Through the supplier registration itself: the same checks, the server's date
    // and a key of its own, whoever adds the supplier.
    SupplierInsert out;
    RegistrationModule m(SupplierRegistration(*this));
    try {
        m.StartInsert();
        // A QVariantMap runs in key order, not in the order the caller wrote: CIT_ID is set before
        // SUP_DOC, and SUP_DOC before SUP_NAME.
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            m.SetValue(it.key(), it.value());
        // Worked out after the loop, because it reads the SUP_DOC just set. Fourteen digits give
        // 1; eleven digits or no document give 0. A SUP_TYPE key in the map wins, whatever its
        // value.
        if (!values.contains(QStringLiteral("SUP_TYPE")))
            m.SetValue(QStringLiteral("SUP_TYPE"), digitsOf(m.Text(QStringLiteral("SUP_DOC"))).size() == 14 ? 1 : 0);
        // A document read from a signed invoice: its state registration is taken as
        // it stands.
        const RegistrationResult saved = m.Save(true);
        if (saved.ok()) {
            // Read only after the save, since until then the row carries its placeholder key.
            out.id = m.Value(QStringLiteral("SUP_ID")).toInt();
            return out;
        }
        out.error = saved.text();
    } catch (const DataSetError& e) {
        out.error = e.message();
    }
    // A refused save and a thrown error meet here with out.id still 0, so ok() is false. The
    // reason is logged before the unfinished row is cancelled.
    WriteLog(QStringLiteral("Erro ao gravar fornecedor: ") + out.error);
    m.Cancel();
    return out;
}

TDmSupplier& DmSupplier()
{
    // The application object owns the module, and the QPointer turns null once it is destroyed, so
    // no dangling pointer is kept. The connection is the one of the session current at creation;
    // later calls do not look at the session again.
    static QPointer<TDmSupplier> instance;
    if (!instance)
        instance = new TDmSupplier(CurrentSession().connection(), QCoreApplication::instance());
    return *instance;
}
