/*
 * Turns the rows of the authorities table into entries and answers lookups by state and model or
 * by state code. Rows are checked while they are added, so a finished table holds no state and
 * model twice. The public lookups share one way out when nothing matches: they throw instead of
 * returning a default.
 */
#include "platform/fiscal/ws/AuthorityTable.h"

#include "platform/fiscal/FiscalTable.h"
#include "platform/fiscal/ws/FiscalServiceError.h"

namespace {

// Being noreturn lets the lookups end with this call and no return value after it.
[[noreturn]] void missing(const QString& what)
{
    throw FiscalServiceError(FiscalServiceError::Kind::Configuration, what);
}

// An empty optional cell counts as 0; an empty required one fails in toInt like other text that is
// not a number.
int number(const FiscalTable::Row& r, const char* column, bool optional)
{
    const QString text = r.value(QString::fromLatin1(column));
    if (optional && text.isEmpty())
        return 0;
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        missing(QStringLiteral("Tabela authorities: valor inválido \"%1\" na coluna %2")
                    .arg(text, QString::fromLatin1(column)));
    return v;
}

} // namespace

AuthorityTable AuthorityTable::fromCsv(const QByteArray& csv)
{
    return fromTable(FiscalTable::parse(QStringLiteral("authorities"), csv));
}

AuthorityTable AuthorityTable::fromTable(const FiscalTable& rows)
{
    AuthorityTable t;
    for (const FiscalTable::Row& r : rows.rows()) {
        Entry e;
        e.uf = r.value(QStringLiteral("state"));
        e.cUF = number(r, "cuf", false);
        e.model = number(r, "model", false);
        e.normalAuthority = r.value(QStringLiteral("normal_authority"));
        e.svcAuthority = r.value(QStringLiteral("svc_authority"));
        e.svcTpEmis = number(r, "svc_tp_emis", true);
        e.note = r.value(QStringLiteral("note"));
        if (e.uf.isEmpty() || e.normalAuthority.isEmpty())
            missing(QStringLiteral("Tabela authorities: linha sem estado ou autorizador"));
        // Looks through the rows added so far, so the second of two equal rows is refused; find
        // would otherwise hide it behind the first.
        if (t.find(e.uf, e.model))
            missing(QStringLiteral("Tabela authorities: %1 modelo %2 repetido").arg(e.uf).arg(e.model));
        t.m_entries << e;
    }
    return t;
}

const AuthorityTable& AuthorityTable::builtIn()
{
    // Built on the first call, which concurrent callers wait for; if building throws, the next
    // call tries again.
    static const AuthorityTable table = fromTable(FiscalTable::get(QStringLiteral("authorities")));
    return table;
}

// The pointer leads into m_entries and is valid only while the table lives.
const AuthorityTable::Entry* AuthorityTable::find(const QString& uf, int model) const
{
    for (const Entry& e : m_entries) {
        if (e.uf == uf && e.model == model)
            return &e;
    }
    return nullptr;
}

const AuthorityTable::Entry& AuthorityTable::entry(const QString& uf, int model) const
{
    const Entry* e = find(uf, model);
    if (!e)
        missing(QStringLiteral("UF \"%1\" sem autorizador cadastrado para o modelo %2").arg(uf).arg(model));
    return *e;
}

QString AuthorityTable::authorityFor(const QString& uf, int model, EmissionRoute route) const
{
    const Entry& e = entry(uf, model);
    if (route == EmissionRoute::Normal)
        return e.normalAuthority;
    // Every route other than Normal arrives here and needs a contingency service.
    if (e.svcAuthority.isEmpty())
        missing(model == 65 ? QStringLiteral("NFC-e não é autorizada pela SVC")
                            : QStringLiteral("UF %1 sem SVC cadastrada para o modelo %2").arg(uf).arg(model));
    return e.svcAuthority;
}

int AuthorityTable::cUF(const QString& uf) const
{
    // The first row of the state answers, whatever its model, which relies on a state's rows
    // carrying the same code.
    for (const Entry& e : m_entries) {
        if (e.uf == uf)
            return e.cUF;
    }
    missing(QStringLiteral("UF \"%1\" desconhecida").arg(uf));
}

QString AuthorityTable::uf(int cUF) const
{
    for (const Entry& e : m_entries) {
        if (e.cUF == cUF)
            return e.uf;
    }
    missing(QStringLiteral("Código de UF %1 desconhecido").arg(cUF));
}
