/*
 * Builds the dialog around one DataSource over cdsImpost that feeds both the entry controls and
 * the grid, so the row chosen in the list is the row the entry page shows. btnEditClick has
 * ProductService open that row, showState switches the buttons and the entry page to match, and
 * btnPostClick has the service check the row before the dialog accepts. Every other way out ends
 * in done, which cancels the row. The service and its dataset are borrowed, so they must outlive
 * the dialog.
 */
#include "registrations/forms/TFrmImpost.h"

#include "registrations/ProductCodes.h"
#include "registrations/ProductService.h"
#include "registrations/TDmProduct.h"
#include "registrations/forms/FieldPanel.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DBComboBox.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QApplication>
#include <QGroupBox>
#include <QTabWidget>
#include <QVBoxLayout>

TFrmImpost::TFrmImpost(ProductService* products, QWidget* parent)
    : TFrmPadraoCad2(parent)
    , m_products(products)
{
    setObjectName(QStringLiteral("FrmImpost"));
    setWindowTitle(QStringLiteral("Imposto"));
    for (BitButton* unused : {btnInsert, btnDelete}) {
        unused->setTag(0);
        unused->setVisible(false);
    }
    auto* source = new DataSource(this, products->data().cdsImpost);
    auto* layout = new QVBoxLayout(pnDados);
    pgImpost = new QTabWidget(pnDados);
    pgImpost->setObjectName(QStringLiteral("pgImpost"));
    layout->addWidget(pgImpost);

    tsDados = new QWidget;
    tsDados->setObjectName(QStringLiteral("tsDados"));
    auto* dataLayout = new QVBoxLayout(tsDados);
    auto* head = new QWidget(tsDados);
    dataLayout->addWidget(head);
    FieldPanel f(head, source);
    // The combo shows captions while the field holds codes. Both lists are made from
    // TaxItemTypes(), so that a caption and its code stand at the same position.
    ChoiceStorage codes;
    codes.kind = ChoiceStorage::Values;
    codes.values = Codes(TaxItemTypes());
    dbcTypeItem = f.addComboBox(QStringLiteral("dbcTypeItem"), QStringLiteral("Tipo do Item"), QStringLiteral("PRI_TYPEITEM"),
                                Captions(TaxItemTypes()), 0, 0, 2, codes);
    f.addDisplayEdit(QStringLiteral("dbeCompanyId"), QStringLiteral("COP_ID"), 1, 0);
    f.addDisplayEdit(QStringLiteral("dbeCompanyName"), QStringLiteral("COP_NAME"), 1, 1, 2);
    f.addDisplayEdit(QStringLiteral("dbeRegFed"), QStringLiteral("COP_REGFED"), 1, 3);
    // One pass per direction: field names end in `direction`, control names in `prefix`. The
    // second pass, for instance, makes dbePisSaida bound to PRI_PISSAIDA. Only the caption has an
    // accented letter and needs fromUtf8.
    for (const auto& [caption, prefix, direction] : {std::tuple{" Entrada ", "Entrada", "ENTRADA"}, {" Saída ", "Saida", "SAIDA"}}) {
        auto* group = new QGroupBox(QString::fromUtf8(caption), tsDados);
        dataLayout->addWidget(group);
        FieldPanel g(group, source);
        const QString side = QString::fromLatin1(direction);
        const QString name = QString::fromLatin1(prefix);
        g.addCurrencyEdit(QStringLiteral("dbePis") + name, QStringLiteral("Alqta Pis"), QStringLiteral("PRI_PIS") + side, 0, 0);
        g.addCurrencyEdit(QStringLiteral("dbeCofins") + name, QStringLiteral("Alqta Cofins"), QStringLiteral("PRI_COFINS") + side, 0, 1);
        g.addEdit(QStringLiteral("dbeCstPis") + name, QStringLiteral("CST Pis"), QStringLiteral("PRI_CSTPIS") + side, 0, 2)->setCharLimit(2);
        g.addEdit(QStringLiteral("dbeCstCofins") + name, QStringLiteral("CST Cofins"), QStringLiteral("PRI_CSTCOFINS") + side, 0, 3)
            ->setCharLimit(2);
    }
    pgImpost->addTab(tsDados, QStringLiteral("Dados"));

    tsConsulta = new QWidget;
    tsConsulta->setObjectName(QStringLiteral("tsConsulta"));
    auto* listLayout = new QVBoxLayout(tsConsulta);
    dbgImpost = new DBGrid(tsConsulta);
    dbgImpost->setObjectName(QStringLiteral("dbgImpost"));
    dbgImpost->setDataSource(source);
    dbgImpost->setColumns(GridColumns({{"COP_NAME", "Empresa"}, {"COP_REGFED", "Regime Federal"}, {"PRI_PISENTRADA", "Alqta Pis Ent."},
          {"PRI_COFINSENTRADA", "Alqta Cofins Ent."}, {"PRI_CSTPISENTRADA", "CST Pis Ent."}, {"PRI_CSTCOFINSENTRADA", "CST Cofins Ent."},
          {"PRI_PISSAIDA", "Alqta Pis Saída"}, {"PRI_COFINSSAIDA", "Alqta Cofins Saída"}, {"PRI_CSTPISSAIDA", "CST Pis Saída"},
          {"PRI_CSTCOFINSSAIDA", "CST Cofins Saída"}}));
    listLayout->addWidget(dbgImpost);
    pgImpost->addTab(tsConsulta, QStringLiteral("Consulta"));

    ConnectGuarded(btnSair, &QPushButton::clicked, this, &TFrmImpost::btnSairClick);
    // The dialog opens on the list with no row in edit, so the buttons are brought in line with
    // that before the first showing.
    pgImpost->setCurrentWidget(tsConsulta);
    showState(false);
    resize(760, 440);
}

// Changes the screen only, not the dataset, so callers run it after the service has opened, posted
// or cancelled the row. Disabling tsDados disables its child controls too, which keeps the fields
// from being typed into outside an edit.
void TFrmImpost::showState(bool editing)
{
    btnEdit->setEnabled(!editing);
    btnPost->setEnabled(editing);
    btnCancel->setEnabled(editing);
    tsDados->setEnabled(editing);
}

void TFrmImpost::btnEditClick()
{
    // The product itself must be in edit before the tax row is asked for. If either condition
    // fails, the page and the buttons stay as they were.
    if (!m_products->IsEditing() || !m_products->EditTaxRow())
        return;
    // Enabling comes before the focus call below, because Qt ignores setFocus on a disabled
    // widget.
    showState(true);
    pgImpost->setCurrentWidget(tsDados);
    dbcTypeItem->setFocus(Qt::OtherFocusReason);
}

void TFrmImpost::btnPostClick()
{
    // Taking the focus away lets a control that writes its field on leaving do so before the row
    // is checked. Focus outside this dialog is left alone.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    const RegistrationResult r = m_products->PostTaxRow();
    if (r.kind == RegistrationResult::Refused) {
        // The refusal names a field. Its control is looked up under pnDados and focused before the
        // message, so the user returns to the entry to correct.
        FocusOnItsPage(ControlOfField(pnDados, r.field), this);
        MsgWarning(r.message);
        return;
    }
    // accept() reaches done with Accepted, the one result that does not cancel the row.
    showState(false);
    accept();
}

void TFrmImpost::btnCancelClick()
{
    // The row's changes go with the cancel, as in the product's other dialogs.
    m_products->CancelTaxRow();
    // Unlike btnSairClick, this keeps the dialog open and goes back to the list, where another row
    // can be chosen.
    showState(false);
    pgImpost->setCurrentWidget(tsConsulta);
}

void TFrmImpost::btnSairClick()
{
    // No cancel is needed here, since reject() passes through done.
    reject();
}

// QDialog sends accept, reject, Escape and the window's close button through here, so the cancel
// needs only this one place.
void TFrmImpost::done(int result)
{
    // This also runs when no row was opened or btnCancelClick has already dropped it, so
    // CancelTaxRow must accept being called with nothing to cancel.
    if (result != QDialog::Accepted)
        m_products->CancelTaxRow();
    TFrmPadraoCad2::done(result);
}
