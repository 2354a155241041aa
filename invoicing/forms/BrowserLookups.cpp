/*
 * Keeps a code edit and its description edit in step, and sets the marks in a list's X column.
 * Typed, searched and preset codes all end in DescribeCode, which reads the code back from the
 * edit, so the edit's text has to be set before the call. The marking functions change one row at
 * a time, each between its own Edit and Post.
 */
#include "invoicing/forms/BrowserLookups.h"

#include "core/helpers/TextLayout.h"
#include "core/params/SystemParameters.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/session/Session.h"
#include "invoicing/IssuedDocuments.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/db/DbConnection.h"

#include <QLineEdit>

void DescribeCode(QLineEdit* code, QLineEdit* description, const QString& sql)
{
    description->clear();
    const int id = code->text().trimmed().toInt();
    // Text that is not a number becomes 0 in toInt, so letters, an empty edit, zero and negatives
    // leave the description blank without a query.
    if (id > 0)
        description->setText(
            CurrentSession().connection().queryValue(sql, {{QStringLiteral("ID"), id}}).toString().trimmed());
}

QLineEdit* DescribeFocused(const QWidget* focus, std::initializer_list<CodeLookup> lookups)
{
    for (const CodeLookup& l : lookups)
        if (focus == l.code) {
            DescribeCode(l.code, l.description, QString::fromLatin1(l.sql));
            return l.code;
        }
    return nullptr;
}

bool SearchCode(QWidget* owner, QLineEdit* code, QLineEdit* description, const char* sql, const QString& caption,
                int kind, const QString& keyFilter)
{
    SearchFilters filters;
    filters.KeyFilter = keyFilter;
    const QVariantMap row = RunSearchDialog(owner, caption, kind, filters);
    if (row.isEmpty())
        return false;
    code->setText(row.value(QStringLiteral("Codigo")).toString().trimmed());
    DescribeCode(code, description, QString::fromLatin1(sql));
    return true;
}

void ShowShopCompany(QLineEdit* code, QLineEdit* description)
{
    code->setText(GetSystemParameter(CurrentSession().connection(), QStringLiteral("COMPANY"),
                                     QString::number(CurrentSession().company().id))
                      .trimmed());
    // With an empty parameter DescribeCode, which would clear it, is not reached, so the
    // description keeps what it showed before.
    if (!code->text().isEmpty())
        DescribeCode(code, description, QStringLiteral("SELECT COP_NAME FROM COMPANY WHERE COP_ID = :ID"));
}

bool ToggleRowMark(ClientDataSet& rows)
{
    if (!rows.Active() || rows.IsEmpty())
        return false;
    DataField* x = rows.FieldByName(QStringLiteral("X"));
    rows.Edit();
    x->setAsString(ToggleSelection(x->asString().trimmed()));
    rows.Post();
    return !x->asString().trimmed().isEmpty();
}

void MarkAllRows(ClientDataSet& rows, bool all)
{
    if (!rows.Active() || rows.IsEmpty())
        return;
    DataField* x = rows.FieldByName(QStringLiteral("X"));
    ForEachListRow(rows, [&] {
        rows.Edit();
        // For all, the toggle is given an empty mark instead of the row's own, so a row already
        // marked stays marked rather than being flipped off.
        x->setAsString(ToggleSelection(all ? QString() : x->asString().trimmed()));
        rows.Post();
    });
}
