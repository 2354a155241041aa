/*
 * Builds the dialog that takes one user by code and shows the login beside it, leaving the lookup
 * and its check to LookupEdits and the keeping or dropping of the row to the user registration.
 */
#include "reports/definitions/forms/TFrmReportxUsers.h"

#include "platform/ui/DBEdit.h"
#include "registrations/RegistrationModule.h"
#include "registrations/forms/FieldPanel.h"

#include <QApplication>

TFrmReportxUsers::TFrmReportxUsers(RegistrationModule* users, QWidget* parent)
    : TFrmDetailDialog(users->dataSet(), parent)
    , m_users(users)
    , m_lookups(this, users)
{
    setObjectName(QStringLiteral("FrmReportxUsers"));
    setWindowTitle(QStringLiteral("Usuários"));
    FieldPanel f(pnDados, rowSource());
    dbeUsuId = f.addEdit(QStringLiteral("dbeUsuId"), QStringLiteral("Usuário"), QStringLiteral("USU_ID"), 0, 0);
    btnSearchUser = f.addSearchButton(QStringLiteral("btnSearchUser"), 0, 1);
    dbeUsuName = ShowOnly(f.addDisplayEdit(QStringLiteral("dbeUsuName"), QStringLiteral("USU_NAME"), 0, 2, 2));
    m_lookups.add(dbeUsuId, btnSearchUser);
    dbeUsuId->setFocus(Qt::OtherFocusReason);
    resize(460, 150);
}

void TFrmReportxUsers::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // Enter in the code box checks the code here instead of going to the base dialog. Focus moves
    // on to the login only after a successful check of a code that is not blank; otherwise it is
    // not moved from here.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && QApplication::focusWidget() == dbeUsuId) {
        key = 0;
        if (m_lookups.check(dbeUsuId) && !dbeUsuId->text().trimmed().isEmpty())
            dbeUsuName->setFocus(Qt::OtherFocusReason);
        return;
    }
    TFrmDetailDialog::FormKeyDown(key, shift);
}

RegistrationResult TFrmReportxUsers::SaveRow()
{
    return m_users->Save();
}

void TFrmReportxUsers::CancelRow()
{
    m_users->Cancel();
}
