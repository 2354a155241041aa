/*
 * Declares how a user is registered: the starting values, the checks and a step before the write
 * that turns the typed password into a hash. The password check and that step both read the typed
 * text through one pointer when they run, not when the declaration is built, so they see whatever
 * SetTypedPassword() stored last.
 */
#include "registrations/TDmUsers.h"

#include "registrations/RegistrationChecks.h"
#include "registrations/TDmBasic.h"

#include "core/logon/PasswordHash.h"
#include "core/search/SearchKinds.h"
#include "platform/dataset/ClientDataSet.h"

#include <stdexcept>

// The lambdas keep `typed` itself, so the string it points to must outlive the declaration and the
// module that runs it.
RegistrationDeclaration UsersRegistration(TDmBasic& basic, const QString* typed)
{
    RegistrationDeclaration d = basic.Registration(basic.sqqUsers, QStringLiteral("Users"), QStringLiteral("USU_ID"), QStringLiteral("USU_ID"),
                                                   {QStringLiteral("Consulta Usuário"), skUsers});
    d.defaults = [](ClientDataSet& cds) {
        cds.FieldByName(QStringLiteral("USU_STATUS"))->setAsString(QStringLiteral("A"));
        cds.FieldByName(QStringLiteral("USU_TYPEUSER"))->setAsInteger(0);
    };
    d.checks = {
        RequireText(QStringLiteral("USU_NAME"), QStringLiteral("O Campo nome deve ser preenchido!")),
        RequireText(QStringLiteral("USU_LOGIN"), QStringLiteral("O Campo login deve ser preenchido!")),
        Rule(QStringLiteral("USU_PASSWORD"),
             [typed](RegistrationModule& m) {
                 // An edit that types nothing keeps the stored password, when there is one.
                 const bool keeps = !m.IsNew() && !m.IsBlank(QStringLiteral("USU_PASSWORD"));
                 // && binds before ?:, so the message is given only when nothing was typed and
                 // there is no stored password to keep, as with a new user.
                 return typed->isEmpty() && !keeps ? QStringLiteral("O campo senha deve ser preenchido!") : QString();
             }),
    };
    d.beforeWrite = [typed](RegistrationModule& m) {
        if (typed->isEmpty())
            return;
        // An empty hash counts as a failure and throws, so it never replaces the stored password.
        const QString hash = HashPassword(*typed);
        if (hash.isEmpty())
            throw std::runtime_error("Não foi possível proteger a senha.");
        m.SetValue(QStringLiteral("USU_PASSWORD"), hash);
    };
    return d;
}

// The base is built before m_typed, so only the address may be used at this point; the text can be
// read once the constructor is done.
TDmUsers::TDmUsers(TDmBasic& basic, QObject* parent)
    : RegistrationModule(UsersRegistration(basic, &m_typed), parent)
{
}
