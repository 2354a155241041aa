/*
 * Builds the filter area the report windows share and carries its contents to the printer. The
 * constructor lays the company on row 0 and the period on row 1; derived constructors append their
 * rows below, through one running row counter. On a print click the derived handler reads the
 * controls with FilterValues and passes the result to PrintFixed, which runs PrintFixedReport with
 * callbacks for the cursor, the preview and the notice. The Outcome that comes back is shown with
 * FieldControl as the way from a field's name to its control.
 */
#include "reports/forms/TFrmPadraoReport1.h"

#include "core/conexao/TDmConexao.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/params/SystemParameters.h"
#include "core/session/Session.h"
#include "platform/db/DbConnection.h"
#include "platform/report/Report.h"
#include "platform/report/widgets/ReportOutput.h"
#include "platform/ui/DBDateEdit.h"
#include "reports/FixedReport.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

// The lookups get a lambda, not a copy of the filters, so each call reads the controls as they
// stand, through a derived window's override of FilterValues. It must not run before the date
// edits below exist, because FilterValues dereferences them.
TFrmPadraoReport1::TFrmPadraoReport1(QWidget* parent)
    : TFrmPadrao(parent)
    , m_lookups(this, [this] { return FilterValues(); })
{
    setObjectName(QStringLiteral("FrmPadraoReport1"));
    setBorderIcons(biSystemMenu | biMinimize);
    pnConsulta->hide();
    resize(640, 300);

    m_grid = new QGridLayout(pnDados);
    // Column 5 takes the spare width and the empty row 50 the spare height, which keeps the filter
    // rows together at the top as long as there are fewer than 50.
    m_grid->setColumnStretch(5, 1);
    m_grid->setRowStretch(50, 1);
    // The widget pointers are copied out of the row here, before another field is added, so the
    // window's members do not depend on the reference staying valid as the rows grow.
    const ReportLookupRow& company = [this]() -> const ReportLookupRow& {
        return m_lookups.add(ReportLookups::Company(), LookupControls::Company, pnDados, m_grid, 0);
    }();
    lblEmpresa = company.label;
    lblEmpresa->setObjectName(QStringLiteral("lblEmpresa"));
    // Red: the company is required.
    lblEmpresa->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    edtEmpId = company.code;
    btnIdCompany = company.button;
    edtDescEmp = company.description;

    lblInicial = new QLabel(QStringLiteral("Inicial"), pnDados);
    lblInicial->setObjectName(QStringLiteral("lblInicial"));
    dtEmitionStart = new DBDateEdit(pnDados);
    dtEmitionStart->setObjectName(QStringLiteral("dtEmitionStart"));
    lblFinal = new QLabel(QStringLiteral("Final"), pnDados);
    lblFinal->setObjectName(QStringLiteral("lblFinal"));
    dtEmitionEnd = new DBDateEdit(pnDados);
    dtEmitionEnd->setObjectName(QStringLiteral("dtEmitionEnd"));
    m_grid->addWidget(lblInicial, 1, 0);
    // The start date spans the code and button columns (1 and 2), which leaves 3 and 4 for the end
    // of the period. This fills row 1, hence m_nextRow starts at 2.
    m_grid->addWidget(dtEmitionStart, 1, 1, 1, 2);
    m_grid->addWidget(lblFinal, 1, 3, Qt::AlignRight);
    m_grid->addWidget(dtEmitionEnd, 1, 4);

    sBtnPrint = addButton(QStringLiteral("sBtnPrint"), QStringLiteral("&Imprimir"));
    sBtnPrint->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    // Without focus of its own, the button leaves the focus in the field being edited when it is
    // clicked.
    sBtnPrint->setFocusPolicy(Qt::NoFocus);
    // sBtnPrintClick is virtual, so connecting the base's member still runs the derived window's
    // override.
    ConnectGuarded(sBtnPrint, &QPushButton::clicked, this, &TFrmPadraoReport1::sBtnPrintClick);
}

void TFrmPadraoReport1::addLookupField(const ReportLookupField& field, const ReportLookupControls& controls)
{
    // The order of the calls is the order on screen: the first added field takes row 2, the next
    // row 3, in one sequence with addFilterRow.
    m_lookups.add(field, controls, pnDados, m_grid, m_nextRow++);
}

void TFrmPadraoReport1::addFilterRow(QWidget* control, const QString& caption)
{
    if (!caption.isEmpty())
        m_grid->addWidget(new QLabel(caption, pnDados), m_nextRow, 0);
    // The control spans columns 1 to 5; with no caption, column 0 of its row stays empty.
    m_grid->addWidget(control, m_nextRow++, 1, 1, 5);
}

QWidget* TFrmPadraoReport1::filterArea() const
{
    return pnDados;
}

ReportFilterValues TFrmPadraoReport1::FilterValues() const
{
    ReportFilterValues f;
    f.company = edtEmpId->text();
    f.start = dtEmitionStart->value();
    f.end = dtEmitionEnd->value();
    // The company has its own member and is left out of the codes. The others go in as typed,
    // empty ones included, under their field's name.
    for (const ReportLookupRow& r : m_lookups.rows())
        if (r.code != edtEmpId)
            f.codes.insert(r.field->name, r.code->text());
    return f;
}

QWidget* TFrmPadraoReport1::FieldControl(const QString& field) const
{
    if (field == kStartDateField)
        return dtEmitionStart;
    if (field == kEndDateField)
        return dtEmitionEnd;
    // The company is a lookup row as well, so codeOf finds it like the other fields.
    return m_lookups.codeOf(field);
}

void TFrmPadraoReport1::FormShow()
{
    TFrmPadrao::FormShow();
    DbConnection& connection = CurrentSession().connection();
    // With the connection closed there is no parameter to read, and the company keeps the text it
    // has.
    if (!connection.isOpen())
        return;
    edtEmpId->setText(GetSystemParameter(connection, QStringLiteral("COMPANY"), QString()));
    // A filled company goes through the same check as Enter, which brings its description. The row
    // is there to dereference because the constructor added it.
    if (!edtEmpId->text().trimmed().isEmpty())
        m_lookups.enter(*m_lookups.rowOfCode(edtEmpId));
}

void TFrmPadraoReport1::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // The keypad's Enter carries KeypadModifier, so that bit is masked out: keypad Enter leaves 0
    // and counts, while Shift+Enter leaves the Shift bit and does not.
    const bool enter = (key == Qt::Key_Return || key == Qt::Key_Enter) && !(shift & ~Qt::KeypadModifier);
    if (!enter)
        return; // Escape, like every other key, is the control's
    if (const ReportLookupRow* row = m_lookups.rowOfCode(focusWidget())) {
        // Cleared before the check, so the caller no longer sees an Enter; the return also keeps
        // it from the base, which handles Enter in the other controls.
        key = 0;
        m_lookups.enter(*row);
        return;
    }
    TFrmPadrao::FormKeyDown(key, shift);
}

void TFrmPadraoReport1::sBtnPrintClick()
{
}

namespace {
// The hourglass for as long as a report is being built and previewed.
void busyCursor(bool on)
{
    // Qt stacks override cursors, so each call with true needs one with false, or the hourglass
    // stays.
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}
} // namespace

Outcome TFrmPadraoReport1::PrintFixed(FixedReport& report, const ReportFilterValues& filters)
{
    ReportPrintView view;
    view.busy = busyCursor;
    view.show = [this](const Report& r) {
        ReportPrintSettings settings;
        settings.device = ReportDevice::Screen;
        settings.parent = this;
        PrintReport(r, settings);
    };
    view.notice = [this](const Outcome& notice) { ShowOutcome(this, notice); };
    // Without a connection module the company rows are passed as null.
    const Outcome printed = PrintFixedReport(report, filters, DmConexao ? DmConexao->cdsCompany : nullptr, view);
    ShowOutcome(this, printed, [this](const QString& field) { return FieldControl(field); });
    return printed;
}
