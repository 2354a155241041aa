/*
 * Builds the window of operation types, a master record with a nested list of items shown in a
 * grid. The constructor binds the fields, the choice lists and the item panel to a
 * TDmTypeOperation module, which the form reaches again through DmTypeOperation(). The panel
 * follows the editing state: it opens on insert or edit and closes after a save. Item rows are
 * started in the module first and only then shown in the dialog.
 */
#include "registrations/forms/TFrmTypeOperation.h"

#include "registrations/TDmTypeOperation.h"
#include "registrations/forms/TFrmItemTypeOperation.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/session/Session.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBComboBox.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/DataSource.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Keeps the order of the list, which codesOf relies on: entry i of the captions and entry i of the
// codes describe the same choice.
QStringList captions(const QList<FiscalCode>& list)
{
    QStringList out;
    for (const FiscalCode& c : list)
        out << c.caption;
    return out;
}

// Makes a combo box store the code of the chosen entry instead of its position. It must be given
// the same list as captions(), or a choice would be saved under another entry's code.
ChoiceStorage codesOf(const QList<FiscalCode>& list)
{
    ChoiceStorage s;
    s.kind = ChoiceStorage::Values;
    for (const FiscalCode& c : list)
        s.values << c.code;
    return s;
}

} // namespace

TFrmTypeOperation::TFrmTypeOperation(QWidget* parent)
    : TFrmRegistration(new TDmTypeOperation(CurrentSession().connection()), parent)
{
    setWindowTitle(QStringLiteral("Tipo de Operação "));
    dbeCompanyId = addEdit(QStringLiteral("dbeCompanyId"), QStringLiteral("Empresa"), QStringLiteral("COP_ID"), 0, 0);
    btnCompany = addSearchButton(QStringLiteral("btnCompany"), 0, 1);
    dbeCompanyName = addEdit(QStringLiteral("dbeCompanyName"), QString(), QStringLiteral("COP_NAME"), 0, 2, 2);
    dbeDescription = addEdit(QStringLiteral("dbeDescription"), QStringLiteral("Descrição"), QStringLiteral("TPT_DESCRIPTION"), 1, 0, 2,
                             DBEdit::CharCase::Upper);
    dbeDescription->setCharLimit(30);
    dbeDescNf = addEdit(QStringLiteral("dbeDescNf"), QStringLiteral("Descrição da NF"), QStringLiteral("TPT_DESCNF"), 1, 2, 2,
                        DBEdit::CharCase::Upper);
    dbeDescNf->setCharLimit(30);
    dbeCostCenterId = addEdit(QStringLiteral("dbeCostCenterId"), QStringLiteral("Centro de Custo"), QStringLiteral("OCC_ID"), 2, 0);
    btnCostCenter = addSearchButton(QStringLiteral("btnCostCenter"), 2, 1);
    dbeCostCenterName = addEdit(QStringLiteral("dbeCostCenterName"), QString(), QStringLiteral("OCC_DESCRIPTION"), 2, 2, 2);
    // Both names are display only, filled through the codes beside them, so they take neither
    // typing nor focus.
    for (DBEdit* shown : {dbeCompanyName, dbeCostCenterName}) {
        shown->setFieldReadOnly(true);
        shown->setFocusPolicy(Qt::NoFocus);
    }
    dbcFieldPrice =
        addComboBox(QStringLiteral("dbcFieldPrice"), QStringLiteral("Preço Usado NF"), QStringLiteral("TPT_FIELDPRICE"), OperationPriceFields(), 3, 0);
    // The price list has no codes of its own: the position is what is stored, so reordering
    // OperationPriceFields would change the meaning of saved records.
    ChoiceStorage byPosition;
    byPosition.kind = ChoiceStorage::Position;
    dbcFieldPrice->setStorage(byPosition);
    dbcTypeOperation = addComboBox(QStringLiteral("dbcTypeOperation"), QStringLiteral("Tipo da Operação"),
                                   QStringLiteral("TPT_TYPEOPERATION"), captions(OperationKinds()), 3, 1, 2);
    dbcTypeOperation->setStorage(codesOf(OperationKinds()));
    dbcFinality = addComboBox(QStringLiteral("dbcFinality"), QStringLiteral("Finalidade"), QStringLiteral("TPT_FINALITY"),
                              captions(OperationFinalities()), 3, 3);
    dbcFinality->setStorage(codesOf(OperationFinalities()));
    // Each row gives the member to fill, the object name, the caption and the field. The member's
    // address is kept because the control does not exist until the loop creates it.
    const QList<std::tuple<DBCheckBox**, const char*, const char*, const char*>> boxes{
        {&cbFinanceiro, "cbFinanceiro", "Financeiro", "TPT_GERFINAN"},
        {&cbLivroFiscal, "cbLivroFiscal", "Livro Fiscal", "TPT_GERBOOKFISC"},
        {&cbContabil, "cbContabil", "Contábil", "TPT_GERCONT"},
        {&cbSintegra, "cbSintegra", "Sintegra", "TPT_GERSINTEG"},
        {&cbEstoque, "cbEstoque", " Estoque", "TPT_GERESTOCK"},
        {&cbPrintMat, "cbPrintMat", "Imp. Ped. de Venda", "TPT_PRINTMAT"}};
    int column = 0;
    // Four boxes to a row, starting at row 4: the fourth (column 3) lands at row 4, column 3, and
    // the fifth (column 4) at row 5, column 0. Captions are read as UTF-8 because of accents such
    // as the one in "Contábil".
    for (const auto& [box, name, caption, field] : boxes) {
        *box = addCheckBox(QString::fromLatin1(name), QString::fromUtf8(caption), QString::fromLatin1(field), QStringLiteral("S"),
                           QStringLiteral("N"), 4 + column / 4, column % 4);
        ++column;
    }
    // Ticked means inactive and stores "I"; unticked stores "A". It sits at row 5, column 3, clear
    // of the six boxes above, which end at column 1; two more boxes in the table would fill that
    // row up to here.
    cbInativo = addCheckBox(QStringLiteral("cbInativo"), QStringLiteral("Inativo"), QStringLiteral("TPT_STATUS"), QStringLiteral("I"),
                            QStringLiteral("A"), 5, 3);
    dbmObs = addMemo(QStringLiteral("dbmObs"), QStringLiteral("Observação"), QStringLiteral("TPT_OBS"), 6, 0, 4);

    pnItem = new QFrame(pnDados);
    pnItem->setObjectName(QStringLiteral("pnItem"));
    auto* itemLayout = new QVBoxLayout(pnItem);
    auto* itemButtons = new QHBoxLayout;
    btnIncluir = new QPushButton(QStringLiteral("Incluir"), pnItem);
    btnIncluir->setObjectName(QStringLiteral("btnIncluir"));
    btnAlterar = new QPushButton(QStringLiteral("Alterar"), pnItem);
    btnAlterar->setObjectName(QStringLiteral("btnAlterar"));
    btnExcluir = new QPushButton(QStringLiteral("Excluir"), pnItem);
    btnExcluir->setObjectName(QStringLiteral("btnExcluir"));
    for (QPushButton* b : {btnIncluir, btnAlterar, btnExcluir})
        itemButtons->addWidget(b);
    itemButtons->addStretch(1);
    itemLayout->addLayout(itemButtons);
    dbgItem = new DBGrid(pnItem);
    dbgItem->setObjectName(QStringLiteral("dbgItem"));
    // The grid shows the module's item dataset directly, so rows added or removed there need no
    // copying into the form.
    auto* items = new DataSource(this, DmTypeOperation()->cdsItemTypeOperation);
    items->setObjectName(QStringLiteral("dsItemTypeOperation"));
    dbgItem->setDataSource(items);
    dbgItem->setColumns({{QStringLiteral("CFO_CODE"), QStringLiteral("CFOP")},
                         {QStringLiteral("CFO_DESCRIPTION"), QStringLiteral("Descrição")},
                         {QStringLiteral("ITP_ST"), QStringLiteral("Sub. Trib")}});
    itemLayout->addWidget(dbgItem);
    fields().place(pnItem, QString(), 7, 0, 4);
    // Closed until a record is inserted or edited.
    pnItem->setEnabled(false);

    addLookupField(dbeCompanyId, btnCompany);
    addLookupField(dbeCostCenterId, btnCostCenter);
    ConnectGuarded(btnIncluir, &QPushButton::clicked, this, &TFrmTypeOperation::btnIncluirClick);
    ConnectGuarded(btnAlterar, &QPushButton::clicked, this, &TFrmTypeOperation::btnAlterarClick);
    ConnectGuarded(btnExcluir, &QPushButton::clicked, this, &TFrmTypeOperation::btnExcluirClick);
    setFirstControl(dbeCompanyId);
    resize(760, 600);
}

TDmTypeOperation* TFrmTypeOperation::DmTypeOperation() const
{
    // The cast holds because the constructor gives the base a TDmTypeOperation and nothing else.
    return static_cast<TDmTypeOperation*>(module());
}

// Changes only the controls here, and skips a new record so that its lists may stay unchosen.
void TFrmTypeOperation::showLists()
{
    // A stored value beyond its list shows the list's first entry.
    if (!module()->HasRecord() || module()->IsNew())
        return;
    for (DBComboBox* list : {dbcFieldPrice, dbcTypeOperation, dbcFinality})
        if (list->currentIndex() < 0)
            list->setCurrentIndex(0);
}

void TFrmTypeOperation::RecordShown()
{
    // Covers the ways a record comes into view, so the panel cannot stay open on one that is
    // merely being browsed.
    pnItem->setEnabled(module()->IsEditing());
    showLists();
}

void TFrmTypeOperation::btnInsertClick()
{
    TFrmRegistration::btnInsertClick();
    pnItem->setEnabled(true);
}

void TFrmTypeOperation::btnEditClick()
{
    TFrmRegistration::btnEditClick();
    // Without an edit under way the lists, the panel and the focus are left alone.
    if (!module()->IsEditing())
        return;
    // Comes after the base call, since it needs the record in editing.
    DmTypeOperation()->SetListsFromRecord();
    pnItem->setEnabled(true);
    dbeDescription->setFocus(Qt::OtherFocusReason);
}

void TFrmTypeOperation::AfterSave()
{
    pnItem->setEnabled(false);
    // Run again because the record is no longer new, so the fallback to the first entry now
    // applies.
    showLists();
}

// The dialog is modal and works on this form's module, so the caller must have started the item's
// insert or edit before it opens.
void TFrmTypeOperation::runItemDialog()
{
    TFrmItemTypeOperation dialog(DmTypeOperation(), this);
    dialog.exec();
}

void TFrmTypeOperation::btnIncluirClick()
{
    // When the module refuses to start the row, no dialog opens.
    if (DmTypeOperation()->StartItemInsert())
        runItemDialog();
}

void TFrmTypeOperation::btnAlterarClick()
{
    if (DmTypeOperation()->StartItemEdit())
        runItemDialog();
}

void TFrmTypeOperation::btnExcluirClick()
{
    // Checked before the question, so the user is not asked about a row that does not exist or
    // cannot be changed now.
    if (DmTypeOperation()->cdsItemTypeOperation->IsEmpty() || !module()->IsEditing())
        return;
    if (MsgConfirm(QStringLiteral("Deseja excluir este registro? ")))
        DmTypeOperation()->ExcludeItem();
}
