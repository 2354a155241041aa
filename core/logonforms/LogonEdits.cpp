/*
 * Turns a plain line edit into a password field with the log-on's entry rules.
 */
#include "core/logonforms/LogonEdits.h"

#include "core/logon/PasswordHash.h"
#include "platform/ui/CodeField.h"

#include <QLineEdit>

void MakePasswordEdit(QLineEdit* edit)
{
    MakeUpperCase(edit);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(kPasswordMaxLength);
}
