/*
 * Lets a clerk turn an order file into checked records before the order itself is built.
 * LoadOrderFile fills the record list, btnValidateClick compares it with the registered products
 * through m_import, and the import button opens only when that check leaves nothing missing.
 * Validation also tries to register the missing products with a hidden product form. The row that
 * stops this round is kept in m_pendingRow, which decides whether btnProductFormClick has
 * something to open. Loading a file clears the result of the former check, so the order is load,
 * fill in both codes, validate, import.
 */
#include "purchasing/forms/TFrmImportOrderBuy.h"

#include "core/forms/FormGuard.h"
#include "core/forms/FormWindows.h"
#include "core/forms/OutcomeView.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/PanelStatusBar.h"
#include "purchasing/TDmOrderBuy.h"
#include "registrations/ProductService.h"
#include "registrations/forms/FieldPanel.h"
#include "registrations/forms/TFrmProduct.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both must be
// tested for the two keys to act alike.
bool isEnter(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

// An empty or non-numeric text gives 0, because toInt returns 0 when it cannot convert: " 12 "
// gives 12, "12a" gives 0. Callers treat 0 as no code entered.
int codeOf(const QLineEdit* edit)
{
    return edit->text().trimmed().toInt();
}

} // namespace

TFrmImportOrderBuy::TFrmImportOrderBuy(TDmOrderBuy& module, QWidget* parent)
    : QDialog(parent), m_dm(module), m_import(module)
{
    setObjectName(QStringLiteral("FrmImportOrderBuy"));
    setWindowTitle(QStringLiteral("Importa Pedido ( Excel )"));
    setModal(true);
    const auto edit = [this](const char* name, bool readOnly) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        if (readOnly) {
            // Display fields take no focus, so neither Tab nor a mouse click can stop on them.
            e->setReadOnly(true);
            e->setFocusPolicy(Qt::NoFocus);
        }
        return e;
    };
    const auto button = [this](const char* name, const QString& text) {
        auto* b = new BitButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter in an
        // edit would then click one of them. Here Enter has to move the focus instead.
        b->setAutoDefault(false);
        return b;
    };
    edtPath = edit("edtPath", false);
    btnLocalizar = button("btnLocalizar", QStringLiteral("&Localizar"));
    edtTypeOperation = edit("edtTypeOperation", false);
    btnTypeOperation = button("btnTypeOperation", QStringLiteral("..."));
    edtTypeOperationDesc = edit("edtTypeOperationDesc", true);
    edtSupplier = edit("edtSupplier", false);
    btnSupplier = button("btnSupplier", QStringLiteral("..."));
    edtSupplierName = edit("edtSupplierName", true);
    chkEan = new QCheckBox(QStringLiteral("EAN"), this);
    chkEan->setObjectName(QStringLiteral("chkEan"));
    chkEan->setChecked(true);
    btnValidate = button("btnValidate", QStringLiteral("Validar Produto"));
    btnImport = button("btnImport", QStringLiteral("Importar Entrada"));
    // Stays off until btnValidateClick finds no missing product; LoadOrderFile and the start of
    // each validation turn it off again.
    btnImport->setEnabled(false);
    btnProductForm = button("btnProductForm", QStringLiteral("Cadastro Produto"));
    btnProductForm->setVisible(false);
    lblTotal = new QLabel(this);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    lblMissing = new QLabel(this);
    lblMissing->setObjectName(QStringLiteral("lblMissing"));

    auto* head = new QGridLayout;
    head->addWidget(new QLabel(QStringLiteral("Caminho Arquivo"), this), 0, 0);
    head->addWidget(edtPath, 0, 1, 1, 4);
    head->addWidget(btnLocalizar, 0, 5);
    head->addWidget(new QLabel(QStringLiteral("Tipo Operação"), this), 1, 0);
    head->addWidget(edtTypeOperation, 1, 1);
    head->addWidget(btnTypeOperation, 1, 2);
    head->addWidget(edtTypeOperationDesc, 1, 3, 1, 3);
    head->addWidget(new QLabel(QStringLiteral("Fornecedor"), this), 2, 0);
    head->addWidget(edtSupplier, 2, 1);
    head->addWidget(btnSupplier, 2, 2);
    head->addWidget(edtSupplierName, 2, 3, 1, 3);
    // The codes are short, the names take the room.
    for (QLineEdit* code : {edtTypeOperation, edtSupplier})
        code->setMaximumWidth(90);
    for (BitButton* b : {btnTypeOperation, btnSupplier})
        b->setMaximumWidth(40);
    head->setColumnStretch(4, 1);
    // A name shown reads from its start.
    for (QLineEdit* name : {edtTypeOperationDesc, edtSupplierName})
        connect(name, &QLineEdit::textChanged, name, [name] { name->setCursorPosition(0); });
    auto* actions = new QHBoxLayout;
    actions->addWidget(chkEan);
    actions->addWidget(btnValidate);
    actions->addWidget(btnImport);
    actions->addWidget(btnProductForm);
    actions->addStretch(1);
    actions->addWidget(lblTotal);
    actions->addWidget(lblMissing);

    pgcImport = new QTabWidget(this);
    pgcImport->setObjectName(QStringLiteral("pgcImport"));
    tsOrder = AddTabPage(pgcImport, QStringLiteral("tsOrder"), QStringLiteral(" Pedido "));
    tsProducts = AddTabPage(pgcImport, QStringLiteral("tsProducts"), QStringLiteral("Produto(s) Cadastrado(s)"));
    dsImportCsv = new DataSource(this, m_import.cdsImportCsv);
    dsImportCsv->setObjectName(QStringLiteral("dsImportCsv"));
    dsMissing = new DataSource(this, m_import.cdsItemOrderBuy);
    dsMissing->setObjectName(QStringLiteral("dsMissing"));
    dbgOrder = new DBGrid(tsOrder);
    dbgOrder->setObjectName(QStringLiteral("dbgOrder"));
    dbgOrder->setDataSource(dsImportCsv);
    QList<DBGridColumn> records = GridColumns({{"Pedido", "Pedido"},
                                               {"Data", "Data"},
                                               {"Codigo", "Codigo"},
                                               {"Descricao", "Descrição"},
                                               {"EAN", "EAN"},
                                               {"NCM", "NCM"},
                                               {"Quantidade", "Qtde"},
                                               {"Und", "Und"},
                                               {"ValorCompra", "Valor Compra"},
                                               {"ValorVenda", "Valor Venda"},
                                               {"ValorTotal", "Valor Total"},
                                               {"ValorDesconto", "Valor Desconto"}});
    // Indexes follow the column list above: 3 is Descricao and 4 is EAN. Inserting a column before
    // them shifts these widths to the wrong columns.
    records[3].width = 260;
    records[4].width = 120;
    dbgOrder->setColumns(records);
    (new QVBoxLayout(tsOrder))->addWidget(dbgOrder);
    dbgProducts = new DBGrid(tsProducts);
    dbgProducts->setObjectName(QStringLiteral("dbgProducts"));
    dbgProducts->setDataSource(dsMissing);
    QList<DBGridColumn> missing = GridColumns({{"PRD_ID", "Produto"},
                                               {"ODB_EAN", "EAN"},
                                               {"ODB_NCM", "NCM"},
                                               {"ODB_DESCRIPTION", "Descrição"},
                                               {"ODB_QTDE", "Qtde"},
                                               {"ODB_VLRBUY", "Valor Compra"},
                                               {"ODB_VLRUNIT", "Valor Venda"},
                                               {"ODB_VLRTOT", "Valor Total"}});
    // Here 1 is ODB_EAN and 3 is ODB_DESCRIPTION; the positions differ from those of the order
    // grid.
    missing[1].width = 120;
    missing[3].width = 260;
    dbgProducts->setColumns(missing);
    (new QVBoxLayout(tsProducts))->addWidget(dbgProducts);

    StatusBar1 = new PanelStatusBar({260, 260}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addLayout(actions);
    layout->addWidget(pgcImport, 1);
    layout->addWidget(StatusBar1);

    InstallCodeField(edtTypeOperation, Guarded(this, QStringLiteral("edtTypeOperation"), [this] { searchTypeOperation(); }));
    InstallCodeField(edtSupplier, Guarded(this, QStringLiteral("edtSupplier"), [this] { searchSupplier(); }));
    ConnectGuarded(btnLocalizar, &QPushButton::clicked, this, &TFrmImportOrderBuy::btnLocalizarClick);
    ConnectGuarded(btnTypeOperation, &QPushButton::clicked, this, [this] { searchTypeOperation(); });
    ConnectGuarded(btnSupplier, &QPushButton::clicked, this, [this] { searchSupplier(); });
    ConnectGuarded(btnValidate, &QPushButton::clicked, this, &TFrmImportOrderBuy::btnValidateClick);
    ConnectGuarded(btnImport, &QPushButton::clicked, this, [this] { accept(); });
    ConnectGuarded(btnProductForm, &QPushButton::clicked, this, &TFrmImportOrderBuy::btnProductFormClick);
    // editingFinished also fires when the field is left by Tab or mouse, a path that does not go
    // through typeOperationEntered. The description is refreshed there without a message and
    // without holding the focus.
    ConnectGuarded(edtTypeOperation, &QLineEdit::editingFinished, this, [this] {
        edtTypeOperationDesc->setText(m_import.TypeOperationDescription(edtTypeOperation->text()));
    });
    ConnectGuarded(chkEan, &QCheckBox::toggled, this, [this](bool on) { m_import.ByBarcode = on; });
    // The result tells KeyPreview whether the key was consumed. It starts as false, so a
    // keyPressed that does not run to its end leaves the key unconsumed.
    new KeyPreview(this, [this](QKeyEvent* e) {
        bool used = false;
        RunGuarded(this, QStringLiteral("FormKeyDown"), [&] { used = keyPressed(e); });
        return used;
    });
    pgcImport->setCurrentWidget(tsOrder);
    resize(980, 560);
}

// The data sources are children of the dialog and are deleted by the QObject base, after the
// member m_import is gone. Detaching them first keeps them from holding datasets of an import that
// no longer exists.
TFrmImportOrderBuy::~TFrmImportOrderBuy()
{
    for (DataSource* s : {dsImportCsv, dsMissing})
        s->setDataSet(nullptr);
}

// Zero-based index of the selected record, taken from the one-based RecNo: the third row gives 2.
// A closed or empty list gives 0, the same value as the first row, so the result alone does not
// prove that a record exists.
int TFrmImportOrderBuy::CurrentRecord() const
{
    const ClientDataSet* rows = m_import.cdsImportCsv;
    return rows->Active() && !rows->IsEmpty() ? rows->RecNo() - 1 : 0;
}

int TFrmImportOrderBuy::TypeOperationId() const
{
    return codeOf(edtTypeOperation);
}

int TFrmImportOrderBuy::SupplierId() const
{
    return codeOf(edtSupplier);
}

// Returns true when the key is used up. Enter on a filled code field looks the code up and moves
// on only if it is accepted; a refused one keeps the focus for correction. An empty code field
// falls through to the ordinary Enter movement, so the clerk can pass it and fill it in later.
bool TFrmImportOrderBuy::keyPressed(QKeyEvent* e)
{
    if (!isEnter(e))
        return false;
    QWidget* focus = focusWidget();
    if (focus == edtTypeOperation && !edtTypeOperation->text().trimmed().isEmpty()) {
        if (typeOperationEntered())
            FocusNextControl(this);
        return true;
    }
    if (focus == edtSupplier && !edtSupplier->text().trimmed().isEmpty()) {
        if (supplierEntered())
            FocusNextControl(this);
        return true;
    }
    return EnterMovesFocus(this, e);
}

// Looks up the typed code and shows its description. The text is replaced before the outcome is
// judged, so after a refusal the field holds what the import returned and not the description of
// the code typed before. False means the message was shown and the focus put back.
bool TFrmImportOrderBuy::typeOperationEntered()
{
    const OutcomeWith<QString> r = m_import.TypeOperationEntered(edtTypeOperation->text());
    edtTypeOperationDesc->setText(r.value);
    if (!ShowOutcome(this, r)) {
        edtTypeOperation->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

bool TFrmImportOrderBuy::supplierEntered()
{
    const OutcomeWith<QString> r = m_import.SupplierEntered(edtSupplier->text());
    edtSupplierName->setText(r.value);
    if (!ShowOutcome(this, r)) {
        edtSupplier->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

void TFrmImportOrderBuy::searchTypeOperation()
{
    SearchFilters filters;
    filters.KeyFilter = QStringLiteral("3");
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Tipo de Operação"), skTypeOperation, filters);
    // An empty row means the search was closed without a choice, and the typed code then stays as
    // it was.
    if (!row.isEmpty()) {
        edtTypeOperation->setText(row.value(QStringLiteral("Codigo")).toString());
        // setText does not emit editingFinished, so the chosen code is run through the same check
        // as a typed one.
        typeOperationEntered();
    }
    edtTypeOperation->setFocus(Qt::OtherFocusReason);
}

void TFrmImportOrderBuy::searchSupplier()
{
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Fornecedores"), skSupplier);
    if (!row.isEmpty()) {
        edtSupplier->setText(row.value(QStringLiteral("Codigo")).toString());
        supplierEntered();
    }
    edtSupplier->setFocus(Qt::OtherFocusReason);
}

// Everything that belongs to the former file is reset before the new one is read: the import
// permission, the product button and m_pendingRow, which indexes the former list of missing
// products. The counts are refreshed before the outcome is examined, so they match the import's
// state after a refused file too.
bool TFrmImportOrderBuy::LoadOrderFile(const QString& path)
{
    edtPath->setText(path);
    btnImport->setEnabled(false);
    btnProductForm->setVisible(false);
    m_pendingRow = -1;
    const Outcome r = m_import.LoadOrderFile(path);
    StatusBar1->setPanelText(0, QStringLiteral("Total de Registro(s):") + QString::number(m_import.RecordCount()));
    StatusBar1->setPanelText(1, QString());
    showCounts();
    pgcImport->setCurrentWidget(tsOrder);
    if (!ShowOutcome(this, r))
        return false;
    edtTypeOperation->setFocus(Qt::OtherFocusReason);
    return true;
}

void TFrmImportOrderBuy::btnLocalizarClick()
{
    QFileDialog dialog(this, QStringLiteral("Arquivo do Pedido"));
    dialog.setObjectName(QStringLiteral("OpenDialogOrder"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Arquivos texto (*.txt *.TXT *.csv *.CSV)"), QStringLiteral("Todos (*)")});
    // A confirmed dialog is also checked for an empty selection, because first() on an empty list
    // is not allowed.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    LoadOrderFile(dialog.selectedFiles().first());
}

// A count of zero hides its label instead of showing a 0. With 12 records and 3 missing both
// labels appear; once the 3 are registered only the total remains.
void TFrmImportOrderBuy::showCounts()
{
    const int records = m_import.RecordCount();
    const int missing = m_import.MissingCount();
    lblTotal->setText(records > 0 ? QStringLiteral(" Total de Produtos: ") + QString::number(records) : QString());
    lblTotal->setVisible(records > 0);
    lblMissing->setText(missing > 0 ? QStringLiteral(" Produtos não Encontrado(s): ") + QString::number(missing) : QString());
    lblMissing->setVisible(missing > 0);
}

// Checks the products, registers what it can and checks again. The import button is switched off
// first and set again only by the last step, so each early return leaves it off. Both codes must
// be above 0 and the file must have records, otherwise nothing is checked.
void TFrmImportOrderBuy::btnValidateClick()
{
    const int type = TypeOperationId();
    const int supplier = SupplierId();
    btnImport->setEnabled(false);
    if (type <= 0 || supplier <= 0 || m_import.RecordCount() == 0)
        return;
    // The box was ticked before its toggled signal was connected, so the initial state reaches the
    // import only through this line.
    m_import.ByBarcode = chkEan->isChecked();
    if (!m_import.CheckProducts(type, supplier).ok())
        return;
    if (m_import.MissingCount() > 0) {
        pgcImport->setCurrentWidget(tsProducts);
        btnProductForm->setVisible(false);
        m_pendingRow = -1;
        // Each missing product is registered once; the first that needs the clerk
        // stops the round, and the check shows what is still missing.
        const int rows = m_import.MissingCount();
        for (int row = 0; row < rows; ++row)
            if (!registerMissing(row))
                break;
        // The pending product is copied by value because the next CheckProducts renews the list,
        // and the row numbers change with it. Its line in the file identifies it afterwards.
        const MissingProduct pending = m_pendingRow >= 0 ? m_import.Missing()[size_t(m_pendingRow)] : MissingProduct();
        m_import.CheckProducts(type, supplier);
        m_pendingRow = -1;
        for (size_t i = 0; i < m_import.Missing().size() && pending.line > 0; ++i)
            if (m_import.Missing()[i].line == pending.line)
                m_pendingRow = int(i);
        // Puts the grid on the pending product; RecNo counts from 1 and m_pendingRow from 0.
        if (m_pendingRow >= 0)
            m_import.cdsItemOrderBuy->SetRecNo(m_pendingRow + 1);
        btnProductForm->setVisible(m_pendingRow >= 0);
    }
    btnImport->setEnabled(m_import.MissingCount() == 0);
    showCounts();
}

// Runs the product form without showing it, so a new product passes through the same insert and
// post handlers as one keyed by hand. True lets the round go on, false ends it. Where the clerk
// has to act, m_pendingRow is set to this row before returning.
bool TFrmImportOrderBuy::registerMissing(int row)
{
    // With a product form already open the round ends before anything is inserted. m_pendingRow is
    // left at -1, so the product button stays hidden.
    if (FindOpenForm(QStringLiteral("TFrmProduct")))
        return false;
    const MissingProduct m = m_import.Missing()[size_t(row)];
    // A row without a code cannot be registered here, but it does not stop the rows after it. The
    // check that follows the round decides whether it still counts as missing.
    if (m.code.isEmpty())
        return true;
    const int supplier = SupplierId();
    // A product the shop has under another bar code is the clerk's to put right.
    if (m_import.ExistingProduct(m, supplier) != 0) {
        m_pendingRow = row;
        return false;
    }
    TFrmProduct form(this);
    form.hide();
    form.btnInsertClick();
    const Outcome filled = m_import.FillNewProduct(form.products(), m, supplier, edtSupplierName->text().trimmed());
    if (!filled.ok()) {
        ShowOutcome(this, filled);
        form.products().Cancel();
        m_pendingRow = row;
        return false;
    }
    form.btnPostClick();
    // The post handler returns nothing, so a form still in edit is the sign that the record was
    // not saved. The insert is cancelled before the form goes out of scope, and the row is left to
    // the clerk.
    if (form.products().IsEditing()) {
        form.products().Cancel();
        m_pendingRow = row;
        return false;
    }
    return true;
}

// Opens the pending product for the clerk: one the shop already has is loaded by its code and put
// in edit, any other starts as a new product filled from the file. The row is checked against the
// current list first, as it is an index into it.
void TFrmImportOrderBuy::btnProductFormClick()
{
    if (m_pendingRow < 0 || m_pendingRow >= m_import.MissingCount())
        return;
    const MissingProduct m = m_import.Missing()[size_t(m_pendingRow)];
    const int supplier = SupplierId();
    // Created without the dialog as parent, because the form stays open after this dialog is
    // closed and destroyed. ShowFormWindow gets the dialog's own parent for the same reason.
    auto* form = new TFrmProduct;
    const int existing = m_import.ExistingProduct(m, supplier);
    if (existing != 0) {
        form->edtCodigo->setText(QString::number(existing));
        form->edtCodigoKeyDown();
        form->btnEditClick();
    } else {
        form->btnInsertClick();
        m_import.FillNewProduct(form->products(), m, supplier, edtSupplierName->text().trimmed());
    }
    ShowFormWindow(form, parentWidget());
    btnProductForm->setVisible(false);
    // The product form is open now: the order is imported once it is closed.
    reject();
}
