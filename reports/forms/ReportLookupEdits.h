#pragma once
// The lookup fields of a report's filter window, built from the table of
// ReportLookupFields.h on controls the window names (LookupControls): a label, a code
// edit (digits only), a search button and a read-only description. F9 in the code and
// the button open the field's search (one search dialog at a time, the marking one
// for the fields that say so; the chosen "Codigo" comes into the code); Enter checks
// the code (LookUpCode) and shows the description or the field's warning; leaving
// an emptied code clears the description. A value member of its window, over
// controls the window owns; UI thread only.

#include "reports/ReportFilters.h"
#include "reports/ReportLookupFields.h"

#include <QList>

#include <functional>
#include <memory>

class BitButton;
class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;

// The controls of one lookup field: its code edit, its search button and its
// read-only description; the label is "lbl" and the edit's name past its prefix.
struct ReportLookupControls {
    QString edit;
    QString button;
    QString description;
};

// The controls the report windows lay each field of the table on, by the field's
// entry in ReportLookups.
namespace LookupControls {
inline const ReportLookupControls Company{QStringLiteral("edtEmpId"), QStringLiteral("btnIdCompany"), QStringLiteral("edtDescEmp")};
inline const ReportLookupControls TypeOperation{QStringLiteral("edtCodTypeOperation"), QStringLiteral("btnTypeOperation"),
                                                QStringLiteral("edtDescTypeOperation")};
inline const ReportLookupControls Salesman{QStringLiteral("edtCodVend"), QStringLiteral("btnVend"), QStringLiteral("edtDescVend")};
inline const ReportLookupControls Customer{QStringLiteral("edtCodPeople"), QStringLiteral("btnPeople"),
                                           QStringLiteral("edtDescPeople")};
inline const ReportLookupControls Cfop{QStringLiteral("edtCodigoCfop"), QStringLiteral("btnCfop"), QStringLiteral("edtDescCfop")};
inline const ReportLookupControls Section{QStringLiteral("edtIdSession"), QStringLiteral("btnSession"),
                                          QStringLiteral("edtDescSession")};
inline const ReportLookupControls Group{QStringLiteral("edtIdGroup"), QStringLiteral("btnGroup"), QStringLiteral("edtDescGroup")};
inline const ReportLookupControls SubGroup{QStringLiteral("edtIdSubGroup"), QStringLiteral("btnSubGroup"),
                                           QStringLiteral("edtDescSubGroup")};
inline const ReportLookupControls Product{QStringLiteral("edtIdProduct"), QStringLiteral("btnProduct"),
                                          QStringLiteral("edtDescProduct")};
inline const ReportLookupControls Supplier{QStringLiteral("edtCodigo"), QStringLiteral("btnSupplier"),
                                           QStringLiteral("edtDescSupplier")};
inline const ReportLookupControls PurchasedProduct{QStringLiteral("edtProdId"), QStringLiteral("btnProdId"),
                                                   QStringLiteral("edtDescProd")};
inline const ReportLookupControls ValidatedSupplier{QStringLiteral("edtIdSupplier"), QStringLiteral("BitBtn1"),
                                                    QStringLiteral("edtNameSupplier")};
inline const ReportLookupControls CostCenter{QStringLiteral("edtIdCostCenter"), QStringLiteral("btnCostCenter"),
                                             QStringLiteral("edtDescCostCenter")};
} // namespace LookupControls

struct ReportLookupRow {
    const ReportLookupField* field = nullptr;
    QLabel* label = nullptr;
    QLineEdit* code = nullptr;
    BitButton* button = nullptr;
    QLineEdit* description = nullptr;
};

class ReportLookupEdits final
{
public:
    // `window` shows the boxes and owns the dialogs; `values` reads the window's
    // filters as they stand (the codes of the other fields the searches depend on).
    ReportLookupEdits(QWidget* window, std::function<ReportFilterValues()> values);
    // Leaves the controls' signals unheard: the window deletes its controls after its
    // members, and a code edit that loses the focus then must not reach the rows.
    ~ReportLookupEdits();
    ReportLookupEdits(const ReportLookupEdits&) = delete;
    ReportLookupEdits& operator=(const ReportLookupEdits&) = delete;

    // The field's controls, named by `controls`, children of `parent`, laid on `grid`
    // at `row`: the label in column 0, the code in 1, the button in 2, the
    // description from 3 on.
    const ReportLookupRow& add(const ReportLookupField& field, const ReportLookupControls& controls, QWidget* parent,
                               QGridLayout* grid, int row);
    const QList<ReportLookupRow>& rows() const { return m_rows; }
    // The row whose code edit is `control`; null for any other control.
    const ReportLookupRow* rowOfCode(const QWidget* control) const;
    // The code edit of the field named `field`; null when no row has that field.
    QWidget* codeOf(const QString& field) const;

    void search(const ReportLookupRow& row);
    void enter(const ReportLookupRow& row);
    void left(const ReportLookupRow& row);

private:
    QWidget* m_window;
    std::function<ReportFilterValues()> m_values;
    QList<ReportLookupRow> m_rows;
};
