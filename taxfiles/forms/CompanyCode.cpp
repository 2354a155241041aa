/*
 * Turns a typed company code into a name by a lookup in COMPANY; a search result fills the code
 * and then goes through that same lookup.
 */
#include "taxfiles/forms/CompanyCode.h"

#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "platform/db/DbConnection.h"

#include <QLineEdit>

void ShowCompanyName(DbConnection& connection, QLineEdit* code, QLineEdit* name)
{
    const QString text = code->text().trimmed();
    if (text.isEmpty()) {
        name->clear();
        return;
    }
    // Text that is no number becomes 0 in toInt, so the query then looks for COP_ID 0.
    const QVariant found = connection.queryValue(QStringLiteral("SELECT COP_NAME FROM COMPANY WHERE COP_ID = :COP_ID"),
                                                 {{QStringLiteral("COP_ID"), text.toInt()}});
    name->setText(found.isValid() ? found.toString().trimmed() : QString());
}

void SearchCompany(QWidget* form, DbConnection& connection, QLineEdit* code, QLineEdit* name)
{
    const QVariantMap row = RunSearchDialog(form, QStringLiteral("Consulta Empresa"), skCompany);
    // Without a chosen row both fields keep what they held.
    if (row.isEmpty())
        return;
    code->setText(row.value(QStringLiteral("COP_ID")).toString());
    ShowCompanyName(connection, code, name);
}
