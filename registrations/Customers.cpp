/*
 * Reads customers, their document matches and their delivery addresses straight from the database
 * into plain structs. Each public function sends its SQL through run(), which turns a database
 * error into an empty result, and then picks columns by name or position with the small converters
 * below. Nothing is cached, so every call that passes its argument checks queries again. Callers
 * get the same answer for "no such row" and "the query failed"; only the day log tells them apart.
 */
#include "registrations/Customers.h"

#include "core/base/DayLog.h"
#include "platform/db/DbConnection.h"

namespace {

// The query's result, or an empty one after the day-log line.
DbResult run(DbConnection& connection, const char* what, const QString& sql, const QVariantMap& params)
{
    // Only DbError is absorbed here; any other exception passes through to the caller. The name in
    // what is used just for the log line.
    try {
        return connection.query(sql, params);
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro ao executar %1 - %2").arg(QString::fromLatin1(what), e.message()));
    }
    return {};
}

QString text(const DbResult& r, int row, const char* column)
{
    // A null column becomes an empty text. Trimming also drops blank padding, which the flag
    // comparisons in FindCustomer() rely on: "S " must equal "S".
    return r.value(row, QString::fromLatin1(column)).toString().trimmed();
}

Money money(const DbResult& r, int row, const char* column)
{
    const QVariant v = r.value(row, QString::fromLatin1(column));
    // An invalid variant gives a default Money, so a missing amount does not have to be handled by
    // the caller.
    return v.isValid() ? v.value<Money>() : Money();
}

// PEO_DOC holds at most this many characters; a longer text matches no row and is
// not sent (the server would refuse it as too long for the column).
constexpr int kDocumentLength = 14;

} // namespace

std::optional<CustomerRecord> FindCustomer(DbConnection& connection, int customerId)
{
    // The LEFT JOIN keeps a customer whose city is missing or unknown; the city name and state are
    // then empty and cityIbge is 0. An inner join would report such a customer as not found. There
    // is no filter on PEO_STATUS, so callers that need an active customer must test the active
    // flag.
    const DbResult r = run(connection, "FindCustomer",
                           QStringLiteral("SELECT PEO.PEO_ID, PEO.PEO_NAME, PEO.PEO_FANTASY, PEO.PEO_TYPE, PEO.PEO_DOC, "
                                          "PEO.PEO_INSESTADUAL, PEO.PEO_INSPRODRURAL, PEO.PEO_ADDRESS, PEO.PEO_NUMBER, "
                                          "PEO.PEO_COMPLETION, PEO.PEO_NEIGHBOR, PEO.PEO_CEP, PEO.PEO_TELEPHONE1, "
                                          "PEO.PEO_TELEPHONE2, PEO.PEO_MOBILE, PEO.PEO_EMAIL, PEO.PEO_CONSCONT, "
                                          "PEO.PEO_OPTSIMPLES, PEO.PEO_STATUS, PEO.PEO_LIMITCREDIT, PEO.PEO_DISCOUNT, "
                                          "PEO.PEO_ACRESCIMO, PEO.SLM_ID, PEO.PAY_ID, PEO.CIT_ID, CIT.CIT_NAME, CIT.CIT_UF, "
                                          "CIT.CIT_IBGE FROM PEOPLE PEO LEFT JOIN CITY CIT ON CIT.CIT_ID = PEO.CIT_ID "
                                          "WHERE PEO.PEO_ID = :ID"),
                           {{QStringLiteral("ID"), customerId}});
    if (r.isEmpty())
        return std::nullopt;
    CustomerRecord c;
    c.id = r.value(0, QStringLiteral("PEO_ID")).toInt();
    c.name = text(r, 0, "PEO_NAME");
    c.fantasy = text(r, 0, "PEO_FANTASY");
    c.type = r.value(0, QStringLiteral("PEO_TYPE")).toInt();
    c.document = text(r, 0, "PEO_DOC");
    c.stateRegistration = text(r, 0, "PEO_INSESTADUAL");
    c.ruralRegistration = text(r, 0, "PEO_INSPRODRURAL");
    c.address = text(r, 0, "PEO_ADDRESS");
    c.number = text(r, 0, "PEO_NUMBER");
    c.completion = text(r, 0, "PEO_COMPLETION");
    c.neighbourhood = text(r, 0, "PEO_NEIGHBOR");
    c.cep = text(r, 0, "PEO_CEP");
    c.telephone1 = text(r, 0, "PEO_TELEPHONE1");
    c.telephone2 = text(r, 0, "PEO_TELEPHONE2");
    c.mobile = text(r, 0, "PEO_MOBILE");
    c.email = text(r, 0, "PEO_EMAIL");
    // Any stored value other than the one compared, null included, leaves the flag false.
    c.finalConsumer = text(r, 0, "PEO_CONSCONT") == QLatin1String("S");
    c.simples = text(r, 0, "PEO_OPTSIMPLES") == QLatin1String("S");
    c.active = text(r, 0, "PEO_STATUS") == QLatin1String("A");
    c.creditLimit = money(r, 0, "PEO_LIMITCREDIT");
    c.discount = money(r, 0, "PEO_DISCOUNT");
    c.surcharge = money(r, 0, "PEO_ACRESCIMO");
    // A null key converts to 0, which is how the record says that no salesman or payment is set.
    c.salesmanId = r.value(0, QStringLiteral("SLM_ID")).toInt();
    c.paymentId = r.value(0, QStringLiteral("PAY_ID")).toInt();
    c.cityId = r.value(0, QStringLiteral("CIT_ID")).toInt();
    c.cityName = text(r, 0, "CIT_NAME");
    c.state = text(r, 0, "CIT_UF");
    c.cityIbge = r.value(0, QStringLiteral("CIT_IBGE")).toInt();
    return c;
}

int CountActiveCustomersByDocument(DbConnection& connection, const QString& document)
{
    // The text is compared as given, without removing punctuation. A CNPJ typed as
    // "00.000.000/0000-00" has 18 characters and returns 0 without a query, while a CPF typed as
    // "000.000.000-00" has exactly 14, so it is sent and matches only a row stored with the same
    // punctuation.
    if (document.isEmpty() || document.size() > kDocumentLength)
        return 0;
    const DbResult r = run(connection, "CountActiveByDocument",
                           QStringLiteral("SELECT COUNT(*) FROM PEOPLE WHERE PEO_STATUS = 'A' AND PEO_DOC = :DOC"),
                           {{QStringLiteral("DOC"), document}});
    // COUNT(*) yields a row even when nothing matches, so an empty result here means the query
    // failed.
    return r.isEmpty() ? 0 : r.value(0, 0).toInt();
}

int FindActiveCustomerByDocument(DbConnection& connection, const QString& document)
{
    if (document.isEmpty() || document.size() > kDocumentLength)
        return 0;
    // FIRST 1 without an ORDER BY leaves the choice to the server when several active customers
    // share the document. Where that matters, CountActiveCustomersByDocument() tells whether the
    // match is unique.
    const DbResult r = run(connection, "FindActiveCustomerByDocument",
                           QStringLiteral("SELECT FIRST 1 PEO_ID FROM PEOPLE WHERE PEO_STATUS = 'A' AND PEO_DOC = :DOC"),
                           {{QStringLiteral("DOC"), document}});
    return r.isEmpty() ? 0 : r.value(0, 0).toInt();
}

QList<CustomerDeliveryAddress> CustomerDeliveryAddresses(DbConnection& connection, int customerId)
{
    // Sorting by key gives the list a stable order from call to call. The LEFT JOIN keeps
    // addresses without a known city, as in FindCustomer().
    const DbResult r = run(connection, "CustomerDeliveryAddresses",
                           QStringLiteral("SELECT PPD.PPD_ID, PPD.PPD_ADDRESS, PPD.PPD_NUMBER, PPD.PPD_COMP, PPD.PPD_NEIGHBOR, "
                                          "PPD.PPD_CEP, PPD.PPD_TELEPHONE, PPD.CIT_ID, CIT.CIT_NAME, CIT.CIT_UF "
                                          "FROM PEOPLEDELIVERY PPD LEFT JOIN CITY CIT ON CIT.CIT_ID = PPD.CIT_ID "
                                          "WHERE PPD.PEO_ID = :ID ORDER BY PPD.PPD_ID"),
                           {{QStringLiteral("ID"), customerId}});
    QList<CustomerDeliveryAddress> out;
    // After a failed query rowCount() is 0, so the loop is skipped and the caller gets an empty
    // list.
    for (int i = 0; i < r.rowCount(); ++i) {
        CustomerDeliveryAddress a;
        a.id = r.value(i, QStringLiteral("PPD_ID")).toInt();
        a.address = text(r, i, "PPD_ADDRESS");
        a.number = text(r, i, "PPD_NUMBER");
        a.completion = text(r, i, "PPD_COMP");
        a.neighbourhood = text(r, i, "PPD_NEIGHBOR");
        a.cep = text(r, i, "PPD_CEP");
        a.telephone = text(r, i, "PPD_TELEPHONE");
        a.cityId = r.value(i, QStringLiteral("CIT_ID")).toInt();
        a.cityName = text(r, i, "CIT_NAME");
        a.state = text(r, i, "CIT_UF");
        out.append(a);
    }
    return out;
}
