/*
 * Edits one rule of a fiscal figure and leaves the checks, derivations and saving to
 * TDmFiguraFiscal. The controls are bound by field name to the row source of the base form, so
 * entries land in the current row and the handlers ask the dataset or the module for finality and
 * credit, not the controls. Finality decides whether the ECF code shows, and the credit flag
 * decides which CSOSN codes are offered. A company or CFOP comes in either typed and confirmed
 * with Enter, through checkCode, or picked in a dialog, through search. SaveRow and CancelRow are
 * the overrides through which the row is kept or dropped.
 */
#include "registrations/forms/TFrmItemFiguraFiscalProduct.h"

#include "registrations/CityBankRegistrations.h"
#include "registrations/FiscalCodes.h"
#include "registrations/TDmFiguraFiscal.h"
#include "registrations/forms/FieldPanel.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/searchforms/TFrmSearch.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBComboBox.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/DataSource.h"

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Makes a storage where the field holds an entry of `values` in place of the caption shown.
// Entries match captions by position, so both lists need the same length and order: {"F", "D"}
// goes with {"FABRICANTE", "DISTRIBUIDOR"}.
ChoiceStorage valuesOf(const QStringList& values)
{
    ChoiceStorage s;
    s.kind = ChoiceStorage::Values;
    s.values = values;
    return s;
}

// Turns each number into plain decimal text, keeping the order, so that one list can serve as
// captions and as stored values. An empty list gives an empty result.
QStringList numbers(const QList<int>& list)
{
    QStringList out;
    for (int n : list)
        out << QString::number(n);
    return out;
}

// Collects captions and codes in a single pass, so position n in both belongs to the same
// FiscalCode. Items and storage are replaced together; changing only one would pair captions with
// the wrong codes.
void setList(DBComboBox* list, const QList<FiscalCode>& codes)
{
    QStringList captions;
    QStringList values;
    for (const FiscalCode& c : codes) {
        captions << c.caption;
        values << c.code;
    }
    list->setItems(captions);
    list->setStorage(valuesOf(values));
}

} // namespace

// The order of the steps matters: showCsosnChoices and dbcFinalityClick run near the end because
// they read the current rule and use dbcCsosn, dbcTribEcf and lblTribEcf, which must exist by
// then.
TFrmItemFiguraFiscalProduct::TFrmItemFiguraFiscalProduct(TDmFiguraFiscal* figures, QWidget* parent)
    : TFrmDetailDialog(figures->cdsItemFiguraFiscal, parent)
    , m_figures(figures)
{
    setObjectName(QStringLiteral("FrmItemFiguraFiscalProduct"));
    setWindowTitle(QStringLiteral("Itens da Figura"));
    DataSource* source = rowSource();
    auto* layout = new QVBoxLayout(pnDados);
    auto* top = new QWidget(pnDados);
    layout->addWidget(top);
    FieldPanel head(top, source);
    dbeCompanyId = head.addEdit(QStringLiteral("dbeCompanyId"), QStringLiteral("Empresa"), QStringLiteral("COP_ID"), 0, 0);
    btnCompany = head.addSearchButton(QStringLiteral("btnCompany"), 0, 1);
    dbeCompanyName = head.addEdit(QStringLiteral("dbeCompanyName"), QString(), QStringLiteral("COP_NAME"), 0, 2, 2);
    dbcTypeFigure = head.addComboBox(QStringLiteral("dbcTypeFigure"), QStringLiteral("Tipo da Figura"), QStringLiteral("IFG_TYPEFIGURE"),
                                     {QStringLiteral("FABRICANTE"), QStringLiteral("DISTRIBUIDOR")}, 0, 4);
    dbcTypeFigure->setStorage(valuesOf({QStringLiteral("F"), QStringLiteral("D")}));
    // States are stored as the text shown, so these lists need no separate values.
    ChoiceStorage byText;
    byText.kind = ChoiceStorage::Text;
    dbcUfHome = head.addComboBox(QStringLiteral("dbcUfHome"), QStringLiteral("Origem"), QStringLiteral("IFG_UFHOME"), CityStates(), 1, 0);
    dbcDestination =
        head.addComboBox(QStringLiteral("dbcDestination"), QStringLiteral("Destino"), QStringLiteral("IFG_DESTINATION"), CityStates(), 1, 1);
    for (DBComboBox* state : {dbcUfHome, dbcDestination})
        state->setStorage(byText);
    dbeCfopId = head.addEdit(QStringLiteral("dbeCfopId"), QStringLiteral("CFOP"), QStringLiteral("CFO_ID"), 1, 2);
    btnCfop = head.addSearchButton(QStringLiteral("btnCfop"), 1, 3);
    dbeCfopCode = head.addEdit(QStringLiteral("dbeCfopCode"), QString(), QStringLiteral("CFO_CODE"), 1, 4);
    dbeCfopDescription = head.addEdit(QStringLiteral("dbeCfopDescription"), QString(), QStringLiteral("CFO_DESCRIPTION"), 2, 2, 3);
    // These three only show what belongs to the chosen company or CFOP. NoFocus also keeps them
    // out of the tab order, so the keyboard goes from one real entry to the next.
    for (DBEdit* shown : {dbeCompanyName, dbeCfopCode, dbeCfopDescription}) {
        shown->setFieldReadOnly(true);
        shown->setFocusPolicy(Qt::NoFocus);
    }

    pcItens = new QTabWidget(pnDados);
    pcItens->setObjectName(QStringLiteral("pcItens"));
    layout->addWidget(pcItens, 1);
    tsImposto = new QWidget;
    tsImposto->setObjectName(QStringLiteral("tsImposto"));
    tsDifal = new QWidget;
    tsDifal->setObjectName(QStringLiteral("tsDifal"));
    pcItens->addTab(tsImposto, QStringLiteral("Imposto(s)"));
    pcItens->addTab(tsDifal, QStringLiteral("  Difal   "));

    FieldPanel taxes(tsImposto, source);
    // Made with no items, because setList supplies the captions together with their codes.
    dbcFinality = taxes.addComboBox(QStringLiteral("dbcFinality"), QStringLiteral("Finalidades"), QStringLiteral("IFG_FINALITY"), {}, 0, 0, 2);
    setList(dbcFinality, RuleFinalities());
    dbcOperation = taxes.addComboBox(QStringLiteral("dbcOperation"), QStringLiteral("Operação"), QStringLiteral("IFG_OPERATION"), {}, 0, 2, 3);
    setList(dbcOperation, IcmsSituations());
    dbrCreditFiscal = taxes.addRadioGroup(QStringLiteral("dbrCreditFiscal"), QStringLiteral(" Crédito Fiscal "),
                                          QStringLiteral("IFG_CREDITFISC"), {QStringLiteral("Sim"), QStringLiteral("Não")}, 1, 0);
    dbrCreditFiscal->setStorage(valuesOf({QStringLiteral("S"), QStringLiteral("N")}));
    // Left empty here: the codes on offer depend on the rule's credit flag, and showCsosnChoices
    // fills them in below.
    dbcCsosn = taxes.addComboBox(QStringLiteral("dbcCsosn"), QStringLiteral("Csosn"), QStringLiteral("IFG_CSOSN"), {}, 1, 1);
    // Each entry is control name, label, field, row and column. The gaps in the grid are taken by
    // the controls that follow: cell 3,1 by cbBaseReduction, 3,3 by the margin type, 4,2 by
    // dbcTribEcf and 4,3 by cbSumFrete.
    const QList<std::tuple<const char*, const char*, const char*, int, int>> amounts{
        {"dbeAliquota", "Aliquota", "IFG_ALIQUOTA", 2, 0},       {"dbeSitEntry", "% Credito ST", "IFG_SITENTRY", 2, 1},
        {"dbeRedComm", "% Debito ST", "IFG_REDCOMM", 2, 2},       {"dbeIcmsFont", "Icms Fonte", "IFG_ICMSFONT", 2, 3},
        {"dbeReduction", "Redução", "IFG_REDUCTION", 3, 0},      {"dbeTypeValue", "MVA", "IFG_TYPEVALUE", 3, 2},
        {"dbeIssqnPerc", "% ISSQN", "IFG_ISSQNPERC", 4, 0},      {"dbeServIss", "ISS", "IFG_SERVISS", 4, 1}};
    for (const auto& [name, label, field, row, column] : amounts)
        taxes.addCurrencyEdit(QString::fromLatin1(name), QString::fromUtf8(label), QString::fromLatin1(field), row, column);
    taxes.addCheckBox(QStringLiteral("cbBaseReduction"), QStringLiteral("Base sem Redução"), QStringLiteral("IFG_BASEREDUCTION"),
                      QStringLiteral("S"), QStringLiteral("N"), 3, 1);
    auto* margin = taxes.addRadioGroup(QStringLiteral("dbrTypeMargin"), QStringLiteral("Tipo MVA/IVA"), QStringLiteral("IFG_TYPEMARGIN"),
                                       {QStringLiteral("Fixo"), QStringLiteral("Porcentagem")}, 3, 3);
    margin->setStorage(valuesOf({QStringLiteral("F"), QStringLiteral("P")}));
    // The empty first entry gives the user a way to choose no ECF code.
    dbcTribEcf = taxes.addComboBox(QStringLiteral("dbcTribEcf"), QStringLiteral("Tributação ECF"), QStringLiteral("IFG_TRIBECF"),
                                   QStringList{QString()} + EcfTaxCodes(), 4, 2);
    dbcTribEcf->setStorage(byText);
    // The label is kept so that dbcFinalityClick can hide it along with the combo; otherwise the
    // caption would stand there alone.
    lblTribEcf = taxes.labelFor(dbcTribEcf);
    lblTribEcf->setObjectName(QStringLiteral("lblTribEcf"));
    DBEdit5 = taxes.addEdit(QStringLiteral("DBEdit5"), QStringLiteral("Mensagem"), QStringLiteral("IFG_MESSAGE"), 5, 0, 4,
                            DBEdit::CharCase::Upper);
    DBEdit5->setCharLimit(200);
    taxes.addCheckBox(QStringLiteral("cbSumFrete"), QStringLiteral("Acrescenta Frete BC"), QStringLiteral("IFG_SUMFRETE"),
                      QStringLiteral("S"), QStringLiteral("N"), 4, 3);

    FieldPanel difal(tsDifal, source);
    difal.addCurrencyEdit(QStringLiteral("dbeFcpUfDest"), QStringLiteral("% Icms FCP UF Dest "), QStringLiteral("IFG_DIFICMSFCPUFDST"), 0, 0);
    difal.addCurrencyEdit(QStringLiteral("dbeIcmsUfDest"), QStringLiteral("% Icms UF Dest"), QStringLiteral("IFG_DIFICMSUFDEST"), 0, 1);
    dbIcmsInterestadual = difal.addComboBox(QStringLiteral("dbIcmsInterestadual"), QStringLiteral("% Icms Interestadual"),
                                            QStringLiteral("IFG_ICMSINTEREST"), numbers(InterstateIcmsRates()), 1, 0);
    // Captions and stored values are the same texts here. The rates are fetched twice, so
    // InterstateIcmsRates() has to give the same order on both calls.
    dbIcmsInterestadual->setStorage(valuesOf(numbers(InterstateIcmsRates())));
    dbIcmsPartilha = difal.addComboBox(QStringLiteral("dbIcmsPartilha"), QStringLiteral("% Icms Partilha"),
                                       QStringLiteral("IFG_ICMSPARTILHA"), numbers(IcmsSharingPercents()), 1, 1);
    dbIcmsPartilha->setStorage(valuesOf(numbers(IcmsSharingPercents())));
    dbIcmsPartilha->setToolTip(QStringLiteral("40 % em 2016, 60 % em 2017, 80 % em 2018, 100 % em 2019"));

    // The code fields get the same handlers as the search buttons beside them, so both ways into a
    // search behave alike.
    InstallCodeField(dbeCompanyId, Guarded(this, QStringLiteral("dbeCompanyId"), [this] { btnCompanyClick(); }));
    InstallCodeField(dbeCfopId, Guarded(this, QStringLiteral("dbeCfopId"), [this] { btnCfopClick(); }));
    ConnectGuarded(btnCompany, &QPushButton::clicked, this, &TFrmItemFiguraFiscalProduct::btnCompanyClick);
    ConnectGuarded(btnCfop, &QPushButton::clicked, this, &TFrmItemFiguraFiscalProduct::btnCfopClick);
    // QComboBox::activated fires when the user picks an entry, not when the program changes the
    // index. That is why the state for the row as opened has to be set by direct calls further
    // down.
    ConnectGuarded(dbcFinality, &QComboBox::activated, this, &TFrmItemFiguraFiscalProduct::dbcFinalityClick);
    ConnectGuarded(dbcOperation, &QComboBox::activated, this, &TFrmItemFiguraFiscalProduct::dbcOperationExit);
    ConnectGuarded(dbrCreditFiscal, &DBRadioGroup::clicked, this, &TFrmItemFiguraFiscalProduct::dbrCreditFiscalClick);

    // A rule that exists keeps what it is: its company, states, finality and CFOP.
    if (!figures->IsRuleNew())
        for (QWidget* identity : std::initializer_list<QWidget*>{dbeCompanyId, btnCompany, dbcUfHome, dbcDestination, dbeCfopId, btnCfop,
                                                                 dbcFinality})
            identity->setEnabled(false);
    // Only the choices are set up here. DeriveCsosn is not called, so opening an existing rule
    // does not work out its stored CSOSN afresh.
    showCsosnChoices();
    dbcFinalityClick();
    // The focus then depends on the rule: a new one starts at the company, an existing one at the
    // operation, as its company field has just been disabled and could not take focus.
    pcItens->setCurrentWidget(tsImposto);
    (figures->IsRuleNew() ? static_cast<QWidget*>(dbeCompanyId) : static_cast<QWidget*>(dbcOperation))->setFocus(Qt::OtherFocusReason);
    resize(720, 460);
}

// Must run again whenever the credit flag changes, because CsosnChoices gives its list for that
// flag. Items and storage are set from the same list, so a shown code is also the code stored.
void TFrmItemFiguraFiscalProduct::showCsosnChoices()
{
    const QStringList choices = numbers(CsosnChoices(m_figures->RuleGivesCredit()));
    dbcCsosn->setItems(choices);
    dbcCsosn->setStorage(valuesOf(choices));
}

// Shows or hides the ECF code and its label as a pair. Hiding does not clear IFG_TRIBECF, so a
// value entered earlier stays in the row.
void TFrmItemFiguraFiscalProduct::dbcFinalityClick()
{
    // The finality is compared as text, and trimmed so that padding around the stored code does
    // not spoil the match. An empty finality counts as not being the printer's, which hides the
    // pair.
    const bool printer = m_figures->cdsItemFiguraFiscal->FieldByName(QStringLiteral("IFG_FINALITY"))->asString().trimmed()
        == QString::number(kFinalityFiscalPrinter);
    dbcTribEcf->setVisible(printer);
    lblTribEcf->setVisible(printer);
}

// Runs when an entry is picked, as it is connected to activated and not to a focus change.
void TFrmItemFiguraFiscalProduct::dbcOperationExit()
{
    m_figures->DeriveCsosn();
}

void TFrmItemFiguraFiscalProduct::dbrCreditFiscalClick()
{
    // The list is renewed before the code is derived, so that the new CSOSN meets the choices that
    // belong to the new credit flag.
    showCsosnChoices();
    m_figures->DeriveCsosn();
}

// `field` names both the kind of search to request and the place the picked code goes to; `edit`
// must be the control bound to that same field. The module decides whether a search may open and
// with which caption and filters.
void TFrmItemFiguraFiscalProduct::search(const QString& field, DBEdit* edit)
{
    const RegistrationSearchRequest request = m_figures->RuleSearchRequest(field);
    // The enabled check keeps the company and CFOP of an existing rule fixed, since the
    // constructor disables their edits.
    if (!request.open || !edit->isEnabled())
        return;
    const QVariantMap row = RunSearchDialog(this, request.caption, request.kind, request.filters);
    if (!row.isEmpty())
        m_figures->SetRuleCode(field, row.value(QStringLiteral("Codigo")));
    // The focus goes back to the code field whether or not a row was picked. An empty result
    // leaves the code as it was.
    edit->setFocus(Qt::OtherFocusReason);
}

void TFrmItemFiguraFiscalProduct::btnCompanyClick()
{
    search(QStringLiteral("COP_ID"), dbeCompanyId);
}

void TFrmItemFiguraFiscalProduct::btnCfopClick()
{
    search(QStringLiteral("CFO_ID"), dbeCfopId);
}

// Checks the typed code and moves on only if the module accepts it: from the company to the figure
// type, from the CFOP to the finality. Any edit other than dbeCompanyId is treated as the CFOP, so
// a further code field would need its own branch. Returns whether the code was accepted.
bool TFrmItemFiguraFiscalProduct::checkCode(DBEdit* edit)
{
    const RegistrationResult r =
        edit == dbeCompanyId ? m_figures->CheckRuleCompany(edit->text()) : m_figures->CheckRuleCfop(edit->text());
    if (r.kind == RegistrationResult::Refused)
        MsgWarning(r.message);
    else if (r.kind == RegistrationResult::Failed)
        MsgError(r.text());
    // Shared by refusals and failures: once the message is closed, the user is back in the field
    // to correct it.
    if (!r.ok()) {
        edit->setFocus(Qt::OtherFocusReason);
        return false;
    }
    (edit == dbeCompanyId ? static_cast<QWidget*>(dbcTypeFigure) : static_cast<QWidget*>(dbcFinality))->setFocus(Qt::OtherFocusReason);
    return true;
}

// Hands the module's result back unchanged and shows no message itself.
RegistrationResult TFrmItemFiguraFiscalProduct::SaveRow()
{
    return m_figures->SaveRule();
}

void TFrmItemFiguraFiscalProduct::CancelRow()
{
    m_figures->CancelRule();
}

// Handles the keys that have a special meaning in certain controls and passes the rest to the base
// form. Setting `key` to 0 marks it as used up, and each special case returns without calling the
// base.
void TFrmItemFiguraFiscalProduct::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    QWidget* focus = QApplication::focusWidget();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // With an empty code, Enter is not checked here and goes on to the base form. The casts hold
    // because the focus has just been compared with these two DBEdits.
    if (enter && (focus == dbeCompanyId || focus == dbeCfopId) && !static_cast<DBEdit*>(focus)->text().trimmed().isEmpty()) {
        key = 0;
        checkCode(static_cast<DBEdit*>(focus));
        return;
    }
    // The message is the last entry of the tax page, so Enter leads on to the post button without
    // pressing it.
    if (enter && focus == DBEdit5) {
        key = 0;
        btnPost->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Delete takes the DIFAL choice back: the rate is 0 again.
    if (key == Qt::Key_Delete && (focus == dbIcmsInterestadual || focus == dbIcmsPartilha)) {
        key = 0;
        // The zero is written to the field, not to the combo, so the row has to be in insert or
        // edit, as the constructor requires.
        static_cast<DBComboBox*>(focus)->field()->setAsMoney(Money());
        return;
    }
    TFrmDetailDialog::FormKeyDown(key, shift);
}
