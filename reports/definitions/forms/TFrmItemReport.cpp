/*
 * Builds the dialog for one filter row and binds its controls to the filter registration's data
 * set; saving and cancelling are handed on to that registration. The type combo decides whether
 * the return column is shown, and a newly chosen table refills the list that column is picked
 * from. Both lists are the data module's shared catalogue sets, which the opener fills before the
 * dialog is made.
 */
#include "reports/definitions/forms/TFrmItemReport.h"

#include "reports/definitions/ReportDefinitionRegistrations.h"
#include "reports/definitions/TDmReport.h"

#include "core/forms/FormGuard.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/ui/DBComboBox.h"
#include "platform/ui/DBLookupComboBox.h"
#include "platform/ui/DataSource.h"
#include "registrations/RegistrationModule.h"
#include "registrations/forms/FieldPanel.h"

#include <QLabel>

TFrmItemReport::TFrmItemReport(RegistrationModule* filters, TDmReport* reports, QWidget* parent)
    : TFrmDetailDialog(filters->dataSet(), parent)
    , m_filters(filters)
    , m_reports(reports)
{
    setObjectName(QStringLiteral("FrmItemReport"));
    setWindowTitle(QStringLiteral("Filtro"));
    FieldPanel f(pnDados, rowSource());
    dbeName = f.addEdit(QStringLiteral("dbeName"), QStringLiteral("Nome"), QStringLiteral("IPT_NAME"), 0, 0, 2);
    dbeFilter = f.addEdit(QStringLiteral("dbeFilter"), QStringLiteral("Filtro"), QStringLiteral("IPT_FILTER"), 1, 0, 1,
                          DBEdit::CharCase::Upper);
    // The combo shows captions but stores codes; both lists come from ReportFilterTypes(), so they
    // pair by position. PESQUISA, for example, reaches the database as SER.
    ChoiceStorage codes;
    codes.kind = ChoiceStorage::Values;
    codes.values = Codes(ReportFilterTypes());
    dbcDataType = f.addComboBox(QStringLiteral("dbcDataType"), QStringLiteral("Tipo"), QStringLiteral("IPT_DATATYPE"),
                                Captions(ReportFilterTypes()), 1, 1, 1, codes);
    // Key and list field are the same column, so the row stores the very name the list shows, such
    // as PEOPLE.
    const auto lookup = [&](const char* name, const char* field, ClientDataSet* list, const char* column) {
        auto* combo = new DBLookupComboBox(pnDados);
        combo->setObjectName(QString::fromLatin1(name));
        combo->setDataSource(rowSource());
        combo->setDataField(QString::fromLatin1(field));
        combo->setListSource(new DataSource(this, list));
        combo->setKeyField(QString::fromLatin1(column));
        combo->setListField(QString::fromLatin1(column));
        return combo;
    };
    dbltable = lookup("dbltable", "IPT_TABLE", m_reports->cdsTableSystem, "TABLE");
    f.place(dbltable, QStringLiteral("Tabela"), 2, 0, 2);
    dblReturnLockup = lookup("dblReturnLockup", "IPT_FIELD", m_reports->cdsFilterSystem, "FIELD");
    f.place(dblReturnLockup, QStringLiteral("Ret. de Pesquisa"), 3, 0, 2);
    lblReturnLockup = f.labelFor(dblReturnLockup);
    lblReturnLockup->setObjectName(QStringLiteral("lblReturnLockup"));

    ConnectGuarded(dbcDataType, &QComboBox::activated, this, [this](int) { dbcDataTypeChange(); });
    // Qt emits activated for the user's own choice only, so showing an existing row does not run
    // this handler and wipe its return column.
    ConnectGuarded(dbltable, &QComboBox::activated, this, [this](int) { dbltableExit(); });
    // No choice has been made yet, so the visibility for the row's present type is set by hand.
    dbcDataTypeChange();
    dbeName->setFocus(Qt::OtherFocusReason);
    resize(520, 240);
}

void TFrmItemReport::dbcDataTypeChange()
{
    const bool search = m_filters->Text(QStringLiteral("IPT_DATATYPE")).trimmed() == kSearchFilterType;
    lblReturnLockup->setVisible(search);
    dblReturnLockup->setVisible(search);
}

void TFrmItemReport::dbltableExit()
{
    const QString table = m_filters->Text(QStringLiteral("IPT_TABLE")).trimmed();
    if (table.isEmpty())
        return;
    m_reports->ListColumns(table);
    // The old return column belongs to the previous table: going from PRODUCT to SESSIONPRODUCT
    // must not keep PRD_DESCRIPTION. Choosing the same table again clears it too.
    m_filters->Field(QStringLiteral("IPT_FIELD"))->clear();
}

RegistrationResult TFrmItemReport::SaveRow()
{
    return m_filters->Save();
}

void TFrmItemReport::CancelRow()
{
    m_filters->Cancel();
}

void TFrmItemReport::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_Escape) {
        key = 0;
        reject();
        return;
    }
    TFrmDetailDialog::FormKeyDown(key, shift);
}
