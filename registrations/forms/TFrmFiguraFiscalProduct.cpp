/*
 * Edits a fiscal figure and its list of rules on top of the common registration form. The base
 * class runs the search, insert and edit of the figure, and the overrides here add what the rules
 * need: clearing their sort order and switching the rule buttons with the edit state. The rule
 * buttons ask the TDmFiguraFiscal to start a change and open the rule dialog only if it agrees.
 * The data module is shared by the form, the grid and the dialog.
 */
#include "registrations/forms/TFrmFiguraFiscalProduct.h"

#include "registrations/TDmFiguraFiscal.h"
#include "registrations/forms/TFrmItemFiguraFiscalProduct.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/session/Session.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

// The module is created here and handed to the base class, so the session must already have its
// connection when the form is opened.
TFrmFiguraFiscalProduct::TFrmFiguraFiscalProduct(QWidget* parent)
    : TFrmRegistration(new TDmFiguraFiscal(CurrentSession().connection()), parent)
{
    setWindowTitle(QStringLiteral("Figura Fiscal"));
    dbeDescFigura = addEdit(QStringLiteral("dbeDescFigura"), QStringLiteral("Descrição"), QStringLiteral("FGA_DESCRIPTION"), 0, 0, 4,
                            DBEdit::CharCase::Upper);
    dbeDescFigura->setCharLimit(40);

    // The three rule buttons sit in one frame, so enabling or disabling the frame switches them
    // together.
    pnButton = new QFrame(pnDados);
    pnButton->setObjectName(QStringLiteral("pnButton"));
    auto* buttons = new QHBoxLayout(pnButton);
    btnInserirItem = new QPushButton(QStringLiteral("Incluir"), pnButton);
    btnInserirItem->setObjectName(QStringLiteral("btnInserirItem"));
    BitBtn3 = new QPushButton(QStringLiteral("Alterar"), pnButton);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn4 = new QPushButton(QStringLiteral("Excluir"), pnButton);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    for (QPushButton* b : {btnInserirItem, BitBtn3, BitBtn4})
        buttons->addWidget(b);
    buttons->addStretch(1);
    fields().place(pnButton, QString(), 1, 0, 4);

    DBGrid1 = new DBGrid(pnDados);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    auto* rules = new DataSource(this, DmFiguraFiscal()->cdsItemFiguraFiscal);
    rules->setObjectName(QStringLiteral("dsItemFiguraFiscal"));
    DBGrid1->setDataSource(rules);
    QList<DBGridColumn> columns;
    // The field names are plain ASCII, but titles such as "Redução" have accents, hence fromUtf8
    // for the titles. The order of the pairs is the order of the columns.
    for (const auto& [field, title] : {std::pair{"COP_NAME", "Empresa"}, std::pair{"IFG_UFHOME", "UF Origem"},
                                       std::pair{"IFG_DESTINATION", "UF Destino"}, std::pair{"CFO_CODE", "CFOP"},
                                       std::pair{"IFG_ALIQUOTA", "Aliquota"}, std::pair{"IFG_REDCOMM", "% Debito ST"},
                                       std::pair{"IFG_SITENTRY", "% Credito ST"}, std::pair{"IFG_TYPEVALUE", "MVA"},
                                       std::pair{"IFG_ICMSFONT", "ICMS Fonte"}, std::pair{"IFG_REDUCTION", "Redução"},
                                       std::pair{"IFG_SERVISS", "Serv Iss"}, std::pair{"IFG_FINALITY", "Finalidade"},
                                       std::pair{"IFG_STATUS", "Status"}, std::pair{"IFG_ID", "Id"}}) {
        DBGridColumn c;
        c.fieldName = QString::fromLatin1(field);
        c.title = QString::fromUtf8(title);
        columns << c;
    }
    DBGrid1->setColumns(columns);
    fields().place(DBGrid1, QString(), 2, 0, 4);
    // No figure is being edited yet; RecordShown, btnInsertClick and btnEditClick set the frame
    // later.
    pnButton->setEnabled(false);

    ConnectGuarded(btnInserirItem, &QPushButton::clicked, this, &TFrmFiguraFiscalProduct::btnInserirItemClick);
    ConnectGuarded(BitBtn3, &QPushButton::clicked, this, &TFrmFiguraFiscalProduct::BitBtn3Click);
    ConnectGuarded(BitBtn4, &QPushButton::clicked, this, &TFrmFiguraFiscalProduct::BitBtn4Click);
    setFirstControl(dbeDescFigura);
    resize(900, 520);
}

// The cast is unchecked. It holds because the constructor gives the base class a TDmFiguraFiscal
// and nothing else.
TDmFiguraFiscal* TFrmFiguraFiscalProduct::DmFiguraFiscal() const
{
    return static_cast<TDmFiguraFiscal*>(module());
}

// Takes the state from the module each time, so the rule buttons follow the record shown and do
// not keep the state of the one before.
void TFrmFiguraFiscalProduct::RecordShown()
{
    pnButton->setEnabled(module()->IsEditing());
}

void TFrmFiguraFiscalProduct::edtCodigoKeyDown()
{
    // The rules of the next figure come in their own order.
    DmFiguraFiscal()->cdsItemFiguraFiscal->SetIndexFieldNames(QString());
    TFrmRegistration::edtCodigoKeyDown();
}

// A figure being edited is cancelled before the search starts, so the search does not run on top
// of an open edit.
void TFrmFiguraFiscalProduct::btnSearchClick()
{
    module()->Cancel();
    TFrmRegistration::btnSearchClick();
}

void TFrmFiguraFiscalProduct::btnInsertClick()
{
    // The sort of the rules is cleared before the base class starts the new figure, as in
    // edtCodigoKeyDown.
    DmFiguraFiscal()->cdsItemFiguraFiscal->SetIndexFieldNames(QString());
    TFrmRegistration::btnInsertClick();
    pnButton->setEnabled(true);
}

void TFrmFiguraFiscalProduct::btnEditClick()
{
    // The base class runs first and the module is then asked for its state, because a click does
    // not by itself prove that editing began. If it did not, the rule buttons stay disabled.
    TFrmRegistration::btnEditClick();
    pnButton->setEnabled(module()->IsEditing());
}

void TFrmFiguraFiscalProduct::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // Enter in the description goes on to the rules.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && QApplication::focusWidget() == dbeDescFigura) {
        // The key is passed by reference; zero marks it as used up. The return keeps the base
        // class from handling the same Enter again.
        key = 0;
        btnInserirItem->setFocus(Qt::OtherFocusReason);
        return;
    }
    TFrmRegistration::FormKeyDown(key, shift);
}

// Must be called only after StartRuleInsert or StartRuleEdit returned true. The dialog gets the
// same module, and its result is not looked at here.
void TFrmFiguraFiscalProduct::runRuleDialog()
{
    TFrmItemFiguraFiscalProduct dialog(DmFiguraFiscal(), this);
    dialog.exec();
}

// A refusal by StartRuleInsert opens no dialog.
void TFrmFiguraFiscalProduct::btnInserirItemClick()
{
    if (DmFiguraFiscal()->StartRuleInsert())
        runRuleDialog();
}

void TFrmFiguraFiscalProduct::BitBtn3Click()
{
    if (DmFiguraFiscal()->StartRuleEdit())
        runRuleDialog();
}

void TFrmFiguraFiscalProduct::BitBtn4Click()
{
    // Checked before the question, so the user is not asked to confirm a deletion when the figure
    // is not in edit or has no rules.
    if (!module()->IsEditing() || DmFiguraFiscal()->cdsItemFiguraFiscal->IsEmpty())
        return;
    if (MsgConfirm(QStringLiteral("Deseja excluir este registro? ")))
        DmFiguraFiscal()->ExcludeRule();
}
