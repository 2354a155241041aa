/*
 * Searches the Z reductions of a period and shows them in a grid, from which one can be opened for
 * adjustment. The constructor builds the filter row and binds the grid to the list that m_map
 * owns, so a search shows up there without any copying of rows. A double click gathers the current
 * row's printer data, loads its reduction and hands both to the adjustment dialog. When that
 * closes with OK, the same search method runs again to refresh the rows and totals.
 */
#include "taxfiles/forms/TFrmMapResume.h"

#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/db/DbConnection.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"
#include "registrations/TDmBasic.h"
#include "taxfiles/ZReductionMap.h"
#include "taxfiles/forms/CompanyCode.h"
#include "taxfiles/forms/TFrmAdjustZ.h"
#include "taxfiles/forms/TitledColumn.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Asks DmBasic() at each call and keeps no reference of its own, so the form works on the
// connection the module has at that moment.
DbConnection& connection()
{
    return DmBasic().connection();
}

// Blocks the caller in a local event loop while the dialog is open. The loop ends on the dialog's
// destroyed signal, so the dialog has to delete itself when it closes; hiding it would leave the
// caller waiting. The result starts as false and turns true on closedWithOk, so any other way of
// closing counts as a cancel.
bool ShowModally(TFrmAdjustZ& dialog)
{
    bool ok = false;
    QObject::connect(&dialog, &TFrmAdjustZ::closedWithOk, &dialog, [&ok] { ok = true; });
    QEventLoop loop;
    QObject::connect(&dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    loop.exec();
    return ok;
}

} // namespace

// The map must be declared before m_source in the class, because members are built in that order
// and m_source takes the map's list. Widgets created with pnDados as parent are deleted with it,
// so the raw pointers own nothing.
TFrmMapResume::TFrmMapResume(QWidget* parent)
    : TFrmPadrao(parent)
    , m_map(std::make_unique<ZReductionMap>(connection()))
    , m_source(new DataSource(this, m_map->list()))
{
    setObjectName(QStringLiteral("FrmMapResume"));
    setWindowTitle(QStringLiteral("Mapa Resumo ECF"));
    resize(1100, 650);

    auto* layout = new QVBoxLayout(pnDados);
    auto* filters = new QHBoxLayout;
    const auto label = [this, filters](const char* text) { filters->addWidget(new QLabel(QString::fromUtf8(text), pnDados)); };
    label(" Venda ");
    label("Inicial");
    dtInicial = new DBDateEdit(pnDados);
    dtInicial->setObjectName(QStringLiteral("dtInicial"));
    filters->addWidget(dtInicial);
    label("Final");
    dtFinal = new DBDateEdit(pnDados);
    dtFinal->setObjectName(QStringLiteral("dtFinal"));
    filters->addWidget(dtFinal);
    label("Empresa");
    edtEmpId = new QLineEdit(pnDados);
    edtEmpId->setObjectName(QStringLiteral("edtEmpId"));
    edtEmpId->setMaxLength(10);
    InstallCodeField(edtEmpId, Guarded(this, QStringLiteral("edtEmpId"), [this] { btnIdCompanyClick(); }));
    filters->addWidget(edtEmpId);
    btnIdCompany = new BitButton(QStringLiteral("..."), pnDados);
    btnIdCompany->setObjectName(QStringLiteral("btnIdCompany"));
    filters->addWidget(btnIdCompany);
    edtDescEmp = new QLineEdit(pnDados);
    edtDescEmp->setObjectName(QStringLiteral("edtDescEmp"));
    edtDescEmp->setReadOnly(true);
    edtDescEmp->setFocusPolicy(Qt::NoFocus);
    filters->addWidget(edtDescEmp, 1);
    label("Terminal");
    edtTerminal = new QLineEdit(pnDados);
    edtTerminal->setObjectName(QStringLiteral("edtTerminal"));
    filters->addWidget(edtTerminal);
    btnPesquisar = new BitButton(QStringLiteral("&Pesquisar"), pnDados);
    btnPesquisar->setObjectName(QStringLiteral("btnPesquisar"));
    filters->addWidget(btnPesquisar);
    layout->addLayout(filters);

    grdMap = new DBGrid(pnDados);
    grdMap->setObjectName(QStringLiteral("grdMap"));
    grdMap->setDataSource(m_source);
    grdMap->setColumns({TitledColumn("DATAMOVIMENTO", "Data Movimento"), TitledColumn("CRZ", "CRZ"), TitledColumn("TERMINAL", "Terminal"),
                        TitledColumn("NUMERODOECF", "Nro ECF"), TitledColumn("DATAECF", "Data Ecf"),
                        TitledColumn("NUMERODESERIE", "Nro Serie"), TitledColumn("NUMERODESERIEMFD", "Nro Serie MFD"),
                        TitledColumn("COO", "COO"), TitledColumn("CRO", "CRO"), TitledColumn("NUMEROLOJA", "Nro Loja"),
                        TitledColumn("VALORVENDABRUTA", "Venda Bruta"), TitledColumn("VALORGRANDETOTAL", "Grande Total"),
                        TitledColumn("VALORVENDALIQUIDA", "Venda Liquida"), TitledColumn("VALORCANCELAMENTO", "Cancelamento"),
                        TitledColumn("VALORDESCONTO", "Desconto"), TitledColumn("STATUS", "Status ")});
    grdMap->setSortOnTitleClick(true);
    layout->addWidget(grdMap, 1);

    // The double click calls this function without testing it, so a replacement must be callable:
    // an empty std::function would throw.
    showAdjustment = ShowModally;
    ConnectGuarded(btnPesquisar, &QPushButton::clicked, this, &TFrmMapResume::btnPesquisarClick);
    ConnectGuarded(btnIdCompany, &QPushButton::clicked, this, &TFrmMapResume::btnIdCompanyClick);
    ConnectGuarded(edtEmpId, &QLineEdit::editingFinished, this, &TFrmMapResume::edtEmpIdReturn);
    ConnectGuarded(edtEmpId, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Emptying the code drops the name at once; editingFinished would come only on Return or
        // when the field loses focus.
        if (text.isEmpty())
            edtDescEmp->clear();
    });
    ConnectGuarded(grdMap, &QAbstractItemView::doubleClicked, this, &TFrmMapResume::grdMapDblClick);
}

// Defined here, where ZReductionMap is a complete type: the unique_ptr needs that to delete it,
// and the header only declares the class.
TFrmMapResume::~TFrmMapResume() = default;

void TFrmMapResume::btnPesquisarClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A blank or non-numeric company becomes 0, as toInt gives on failure, so " 12 " searches
    // company 12 and an empty field passes 0.
    const Outcome r = m_map->Search(dtInicial->value(), dtFinal->value(), edtEmpId->text().trimmed().toInt(),
                                    edtTerminal->text().trimmed());
    QApplication::restoreOverrideCursor();
    // Translates the field named by a refused search into the control that holds it. Names not
    // listed give nullptr, meaning no control on this form.
    const FieldControls controls = [this](const QString& field) -> QWidget* {
        if (field == QLatin1String("START_DATE"))
            return dtInicial;
        if (field == QLatin1String("END_DATE"))
            return dtFinal;
        if (field == QLatin1String("TERMINAL"))
            return edtTerminal;
        return nullptr;
    };
    // The totals are written only after a search that went through; otherwise the panel keeps its
    // earlier text.
    if (ShowOutcome(this, r, controls))
        StatusBar1->setPanelText(1, m_map->TotalsText());
}

void TFrmMapResume::btnIdCompanyClick()
{
    SearchCompany(this, connection(), edtEmpId, edtDescEmp);
}

void TFrmMapResume::edtEmpIdReturn()
{
    ShowCompanyName(connection(), edtEmpId, edtDescEmp);
}

// Copies what the dialog needs out of the current row first, because the search that may follow
// replaces the rows it came from.
void TFrmMapResume::grdMapDblClick()
{
    ClientDataSet* list = m_map->list();
    ZReductionAdjustment::Printer printer;
    QString ecfDate;
    // The active state is tested first, so a list that was never opened is treated like an empty
    // one.
    const bool rows = list->Active() && !list->IsEmpty();
    ZReductionAdjustment adjustment(connection(), DmBasic());
    if (rows) {
        const auto text = [list](const char* f) { return list->FieldByName(QLatin1String(f))->asString(); };
        printer.terminal = list->FieldByName(QStringLiteral("TERMINAL"))->asInteger();
        printer.ecfNumber = text("NUMERODOECF");
        printer.serial = text("NUMERODESERIE");
        printer.serialMfd = text("NUMERODESERIEMFD");
        printer.storeNumber = text("NUMEROLOJA");
        ecfDate = text("DATAECF");
        // The reduction is found by the row's movement date and terminal together, the same
        // terminal that goes into printer.
        adjustment.Load(list->FieldByName(QStringLiteral("DATAMOVIMENTO"))->asDate(), printer.terminal);
    } else {
        // With no row to adjust, the dataset is closed so that a reduction loaded by an earlier
        // double click is not still open for the dialog.
        DmBasic().cdsReadAdZ->Close();
    }
    auto* dialog = new TFrmAdjustZ(connection(), DmBasic(), printer, ecfDate);
    // The pointer turns null when the dialog deletes itself, which makes the delete below harmless
    // after a normal close.
    QPointer<TFrmAdjustZ> alive(dialog);
    const bool ok = showAdjustment(*dialog);
    delete alive.data(); // still open when the steps that showed it did not close it
    // Searches with what the filters hold now, which may differ from the values that produced the
    // list.
    if (ok)
        btnPesquisarClick();
}
