/*
 * Checks typed passwords against USERS and creates the first administrator in a database where
 * nobody could log on. A check reads the candidate rows, verifies them in key order and stops at
 * the first match; if that row still held a scrambled value, it is rewritten as a hash at once.
 * The bootstrap validates its input, confirms that no usable user exists, draws its keys and then
 * writes the user and the menu rights in one transaction. Database errors are logged and turned
 * into a negative answer.
 */
#include "core/logon/UserPasswords.h"

#include "core/base/DayLog.h"
#include "core/logon/PasswordHash.h"
#include "core/logon/UserRights.h"
#include "core/sql/Sequences.h"
#include "platform/db/DbConnection.h"

namespace {

constexpr int kLoginMaxLength = 10;

void logQueryError(const QString& sql, const DbError& e)
{
    WriteLog(QStringLiteral("Erro ao executar query ") + sql + QStringLiteral(" - ") + e.message());
}

// Replaces a scrambled value by a hash. Only the value that matched is replaced, so
// a password changed meanwhile on another machine stays as it was written.
bool upgradeStoredPassword(DbConnection& db, int userId, const QString& oldValue, const QString& typed)
{
    // An empty hash means hashing failed. The scrambled value is then left in place, since writing
    // an empty password would lock the user out; the next successful check tries again.
    const QString hash = HashPassword(typed);
    if (hash.isEmpty())
        return false;
    try {
        return db.execute(QStringLiteral("UPDATE USERS SET USU_PASSWORD = :NEW WHERE USU_ID = :ID AND USU_PASSWORD = :OLD"),
                          {{QStringLiteral("NEW"), hash}, {QStringLiteral("ID"), userId}, {QStringLiteral("OLD"), oldValue}})
            > 0;
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro ao gravar a senha do usuário ") + QString::number(userId) + QStringLiteral(" - ")
                 + e.message());
        return false;
    }
}

// The COALESCE calls settle the NULL cases: a user without a type counts as type 0 and so as able
// to log on, while a NULL or blank password counts as none.
const char* const kLogonUsersWhere = "USU_STATUS = 'A' AND USU_ID <> 888888 AND COALESCE(USU_TYPEUSER, 0) <> 2 "
                                     "AND COALESCE(TRIM(USU_PASSWORD), '') <> ''";

} // namespace

UserPasswordMatch CheckUserPassword(DbConnection& db, const UserPasswordScope& scope, const QString& typed)
{
    UserPasswordMatch match;
    const QString login = scope.login.trimmed();
    // With an empty login and no supervisor restriction the password would be tried against all
    // active users, so that scope is refused before any query.
    if (typed.isEmpty() || (login.isEmpty() && !scope.supervisorsOnly))
        return match;
    QString sql = QStringLiteral("SELECT USU_ID, USU_NAME, USU_LOGIN, USU_PASSWORD, USU_TYPEUSER FROM USERS "
                                 "WHERE USU_STATUS = 'A' AND USU_ID <> 888888");
    QVariantMap params;
    if (!login.isEmpty()) {
        // The login is trimmed but not upper-cased here, whereas CreateFirstAdministrator stores
        // it in upper case.
        sql += QStringLiteral(" AND USU_LOGIN = :LOGIN");
        params.insert(QStringLiteral("LOGIN"), login);
    }
    if (scope.supervisorsOnly)
        sql += QStringLiteral(" AND USU_TYPEUSER = 1");
    // A scope without a login can hold several supervisors with the same password; the fixed order
    // makes the lowest USU_ID win each time.
    sql += QStringLiteral(" ORDER BY USU_ID");
    DbResult rows;
    try {
        rows = db.query(sql, params);
    } catch (const DbError& e) {
        logQueryError(sql, e);
        return match;
    }
    bool hashChecked = false;
    for (int r = 0; r < rows.rowCount() && !match.found; ++r) {
        const QString stored = rows.value(r, 3).toString();
        // Noted before the verification, so a refused hash counts too. One hash among the rows is
        // enough; if they all hold scrambled values the flag stays false and the extra check after
        // the loop is still spent.
        hashChecked = hashChecked || IsPasswordHash(stored);
        bool legacy = false;
        if (!VerifyPassword(typed, stored, &legacy))
            continue;
        match.found = true;
        match.userId = rows.value(r, 0).toInt();
        match.name = rows.value(r, 1).toString();
        match.login = rows.value(r, 2).toString();
        match.userType = rows.value(r, 4).toInt();
        // Only now is the typed text known to be the right password, which is what makes it fit to
        // be hashed and stored. If the rewrite fails, `found` stays true and the user is still
        // accepted.
        if (legacy)
            match.upgraded = upgradeStoredPassword(db, match.userId, stored, typed);
    }
    // Refusing a login that is not there must cost what refusing one that is does,
    // or the time of the answer tells which logins exist.
    if (!hashChecked)
        SpendPasswordCheck(typed);
    return match;
}

bool NeedsFirstAdministrator(DbConnection& db)
{
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM USERS WHERE ") + QLatin1String(kLogonUsersWhere);
    try {
        return db.queryValue(sql).toLongLong() == 0;
    } catch (const DbError& e) {
        logQueryError(sql, e);
        return false;
    }
}

bool CreateFirstAdministrator(DbConnection& db, const QString& login, const QString& password, QString* error)
{
    // Returns false so that each refusal can be a single return statement; `error` may be null
    // when the caller needs no text.
    auto refuse = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // " maria " becomes "MARIA", and the length limit applies to this trimmed form.
    const QString name = login.trimmed().toUpper();
    if (name.isEmpty())
        return refuse(QStringLiteral("O Campo login deve ser preenchido!"));
    if (name.size() > kLoginMaxLength)
        return refuse(QStringLiteral("O login deve ter no máximo %1 caracteres!").arg(kLoginMaxLength));
    if (password.isEmpty())
        return refuse(QStringLiteral("O campo senha deve ser preenchido!"));
    if (password.size() > kPasswordMaxLength)
        return refuse(QStringLiteral("A senha deve ter no máximo %1 caracteres!").arg(kPasswordMaxLength));
    if (!NeedsFirstAdministrator(db))
        return refuse(QStringLiteral("Já existe um usuário cadastrado; entre com ele."));
    const QString hash = HashPassword(password);
    if (hash.isEmpty())
        return refuse(QStringLiteral("Erro ao gerar a senha"));
    bool ok = false;
    // All keys, the user's and one for each right, are drawn before the transaction begins, so a
    // failed draw refuses while no user or right has been inserted.
    const int id = NextSequence(db, QStringLiteral("USU_ID"), &ok);
    if (!ok || id <= 0)
        return refuse(QStringLiteral("Erro ao grava registro"));
    // Every right of the menu: with the per-user menu on (the default) a user without
    // rights sees no item at all, "Perfil de Usuários" included, and nobody could
    // grant one.
    const QStringList rights = GrantableMenuItems();
    QList<int> rightKeys;
    for (qsizetype i = 0; i < rights.size(); ++i) {
        const int key = NextSequence(db, QStringLiteral("USO_ID"), &ok);
        if (!ok || key <= 0)
            return refuse(QStringLiteral("Erro ao grava registro"));
        // Keys and rights stay in step: rightKeys[i] belongs to rights[i] in the insert loop
        // below.
        rightKeys << key;
    }
    try {
        DbTransaction tx = db.begin();
        // The user goes in before the rights that carry its id. Status 'A', type 1 and a stored
        // hash meet the condition in kLogonUsersWhere, so once this is committed
        // NeedsFirstAdministrator answers false.
        tx.execute(QStringLiteral("INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_PASSWORD, USU_STATUS, USU_TYPEUSER, SYS_DATE) "
                                  "VALUES (:ID, :NAME, :LOGIN, :PASSWORD, 'A', 1, CURRENT_DATE)"),
                   {{QStringLiteral("ID"), id}, {QStringLiteral("NAME"), name}, {QStringLiteral("LOGIN"), name},
                    {QStringLiteral("PASSWORD"), hash}});
        for (qsizetype i = 0; i < rights.size(); ++i)
            tx.execute(QStringLiteral("INSERT INTO USERSXOPTIONS (USO_ID, USU_ID, USO_LONGDESC) VALUES (:USO_ID, :USU_ID, :NAME)"),
                       {{QStringLiteral("USO_ID"), rightKeys[i]}, {QStringLiteral("USU_ID"), id},
                        {QStringLiteral("NAME"), rights[i]}});
        tx.commit();
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro ao gravar o primeiro usuário - ") + e.message());
        return refuse(QStringLiteral("Erro ao grava registro"));
    }
    WriteLog(QStringLiteral("Primeiro usuário criado: ") + name);
    return true;
}
