/*
 * Adds the payables filters to the base window and keeps the kinds of title consistent as they are
 * ticked. A tick reaches clTipoClickCheck, which has PayableKinds work out the allowed combination
 * and writes it back to the list. Printing then reads that same list through FilterValues.
 */
#include "reports/forms/TFrmReportAccountPayable.h"

#include "core/forms/FormGuard.h"
#include "core/session/Session.h"
#include "platform/ui/DBRadioGroup.h"
#include "reports/PayableReport.h"
#include "reports/ReportLookupFields.h"

#include <QListWidget>
#include <QRadioButton>

TFrmReportAccountPayable::TFrmReportAccountPayable(QWidget* parent)
    : TFrmPadraoReport1(parent)
    , m_report(std::make_unique<PayableReport>(CurrentSession().connection()))
{
    setObjectName(QStringLiteral("FrmReportAccountPayable"));
    setWindowTitle(QStringLiteral("Contas à Pagar"));
    addLookupField(ReportLookups::Supplier(), LookupControls::Supplier);
    addLookupField(ReportLookups::CostCenter(), LookupControls::CostCenter);
    rgDate = new DBRadioGroup(QStringLiteral(" Data "), filterArea());
    rgDate->setObjectName(QStringLiteral("rgDate"));
    // The items must stand in the order of PayableReport's date values, which serve as button
    // indexes here and are compared with itemIndex in FilterValues.
    rgDate->setItems({kPayableByEmission, kPayableByDueDate, kPayableByPayment}, 3);
    rgDate->button(PayableReport::EmissionDate)->setChecked(true);
    addFilterRow(rgDate);
    clTipo = new QListWidget(filterArea());
    clTipo->setObjectName(QStringLiteral("clTipo"));
    for (const QString& entry : {kPayableToFall, kPayableOverdue, kPayablePaid}) {
        auto* item = new QListWidgetItem(entry, clTipo);
        // The flags leave out ItemIsSelectable, so an entry can be ticked but not selected.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Room for the three entries, the frame and 4 pixels: a row of 18 and a frame of 1 give 54 + 2
    // + 4 = 60. The list must be filled first, as row 0 is measured.
    clTipo->setMaximumHeight(clTipo->sizeHintForRow(0) * 3 + 2 * clTipo->frameWidth() + 4);
    addFilterRow(clTipo);
    // Connected after the list is filled, so the initial unticking does not run the handler.
    ConnectGuarded(clTipo, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        clTipoClickCheck(item->text(), item->checkState() == Qt::Checked);
    });
    resize(640, 360);
}

TFrmReportAccountPayable::~TFrmReportAccountPayable() = default;

void TFrmReportAccountPayable::clTipoClickCheck(const QString& entry, bool checked)
{
    // Writing the states back below emits itemChanged again; the flag stops those nested calls
    // from recalculating from a half-updated list.
    if (m_ticking)
        return;
    // The list already holds the new state when the signal arrives, so the entry and its state are
    // passed too, to tell which tick came last.
    const PayableKinds kinds = PayableKinds::Of(FilterValues().ticked).after(entry, checked);
    const QStringList ticked = kinds.ticked();
    m_ticking = true;
    for (int i = 0; i < clTipo->count(); ++i)
        clTipo->item(i)->setCheckState(ticked.contains(clTipo->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
    m_ticking = false;
}

ReportFilterValues TFrmReportAccountPayable::FilterValues() const
{
    ReportFilterValues f = TFrmPadraoReport1::FilterValues();
    const int option = rgDate->itemIndex();
    // An index other than the two named, a negative one included, falls back to the emission date.
    f.option = option == PayableReport::DueDate || option == PayableReport::PaymentDate ? option : PayableReport::EmissionDate;
    for (int i = 0; i < clTipo->count(); ++i)
        if (clTipo->item(i)->checkState() == Qt::Checked)
            f.ticked << clTipo->item(i)->text();
    return f;
}

QWidget* TFrmReportAccountPayable::FieldControl(const QString& field) const
{
    if (field == kPayableKindsField)
        return clTipo;
    return TFrmPadraoReport1::FieldControl(field);
}

void TFrmReportAccountPayable::sBtnPrintClick()
{
    PrintFixed(*m_report, FilterValues());
}
