/*
 * Builds the company form in code and ties its controls to the module TDmCompany, which holds the
 * records and decides what is allowed. The constructor lays out three tab pages, fills them, and
 * then hooks deriveState to the dataset's state changes, so the module's state settles which pages
 * take input. The overridden handlers run the inherited action first, then bring the first tab
 * forward and derive the state again. Terminal and city actions ask the module for leave before a
 * dialog opens and hand the choice back to it. Document captions follow the person type, both on a
 * click and when a record is shown.
 */
#include "registrations/forms/TFrmCompany.h"

#include "registrations/CompanyLists.h"
#include "registrations/TDmCompany.h"
#include "registrations/forms/PersonTypeView.h"
#include "registrations/forms/TFrmCompParameters.h"
#include "registrations/forms/TFrmCompanyPointSale.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/session/Session.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/EditMask.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBComboBox.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/DataSource.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

// The module is created in the call to the base constructor, so module() can already return it
// when DmCompany is set. The static_cast holds because the object passed up is a TDmCompany;
// DmCompany is a typed view of it, not a second instance.
TFrmCompany::TFrmCompany(QWidget* parent)
    : TFrmRegistration(new TDmCompany(CurrentSession().connection()), parent)
    , DmCompany(static_cast<TDmCompany*>(module()))
{
    setWindowTitle(QStringLiteral("Cadastro de Empresa"));
    auto* area = new QVBoxLayout(pnDados);
    area->setContentsMargins(4, 4, 4, 4);
    pgEmpresa = new QTabWidget(pnDados);
    pgEmpresa->setObjectName(QStringLiteral("pgEmpresa"));
    area->addWidget(pgEmpresa);
    sbEmpresa = new QScrollArea(pgEmpresa);
    sbEmpresa->setObjectName(QStringLiteral("sbEmpresa"));
    sbEmpresa->setFrameShape(QFrame::NoFrame);
    // The page is stretched to the width of the viewport; without this it would keep its own size
    // inside the scroll area.
    sbEmpresa->setWidgetResizable(true);
    tbEmpresa = new QWidget(sbEmpresa);
    tbEmpresa->setObjectName(QStringLiteral("tbEmpresa"));
    sbEmpresa->setWidget(tbEmpresa);
    // A field reached with Tab, Enter or a refused check is scrolled into view.
    connect(qApp, &QApplication::focusChanged, sbEmpresa, [this](QWidget*, QWidget* now) {
        // The signal covers the whole application and now is null when focus leaves it, so both
        // tests are needed before scrolling.
        if (now && tbEmpresa->isAncestorOf(now))
            sbEmpresa->ensureWidgetVisible(now);
    });
    tbPontoVenda = new QWidget(pgEmpresa);
    tbPontoVenda->setObjectName(QStringLiteral("tbPontoVenda"));
    tbContador = new QWidget(pgEmpresa);
    tbContador->setObjectName(QStringLiteral("tbContador"));
    // The tab page is the scroll area, not tbEmpresa inside it. Code that brings this tab forward
    // must therefore pass sbEmpresa to setCurrentWidget.
    pgEmpresa->addTab(sbEmpresa, QStringLiteral("Empresa"));
    pgEmpresa->addTab(tbPontoVenda, QStringLiteral("Ponto de Venda"));
    pgEmpresa->addTab(tbContador, QStringLiteral("Contabilidade"));

    buildCompanyTab();
    // The accountant has a dataset of its own, so its page needs a separate data source from the
    // one behind the company's fields.
    auto* counter = new DataSource(this, DmCompany->cdsContador);
    counter->setObjectName(QStringLiteral("dsContador"));
    buildCounterTab(counter);
    buildOn(nullptr);
    buildTerminalTab(tbPontoVenda);

    btnPicture = addButton(QStringLiteral("btnPicture"), QStringLiteral("&Parâmetros"));
    ConnectGuarded(btnPicture, &QPushButton::clicked, this, &TFrmCompany::btnPictureClick);
    FrmCompParameters = new TFrmCompParameters(DmCompany, this);

    setFirstControl(dbeName);
    // Inserting, editing, saving and cancelling change the dataset's state, and the pages follow
    // from this one place. The direct call after it sets the starting state, for which no signal
    // has arrived.
    connect(DmCompany->dataSet(), &ClientDataSet::stateChanged, this, [this] { deriveState(); });
    deriveState();
    resize(820, 560);
}

TFrmCompany::~TFrmCompany() = default;

// The numbers after a field name are row, first column and column span on a grid of five columns.
// For example, Nome at 1, 0, 3 fills columns 0 to 2 of row 1, and Fantasia at 1, 3, 2 fills
// columns 3 and 4.
void TFrmCompany::buildCompanyTab()
{
    buildOn(tbEmpresa);
    dbrType = addRadioGroup(QStringLiteral("dbrType"), QStringLiteral(" Tipo "), QStringLiteral("COP_TYPE"),
                            {QStringLiteral("Pessoa Física"), QStringLiteral("Pessoa Jurídica")}, 0, 0, 2);
    // Item 0 is stored as "0" and item 1 as "1". RecordShown tests the stored "1" and dbrTypeClick
    // tests index 1, so the order of texts and values must stay in step with both.
    dbrType->setStorage({ChoiceStorage::Values, {QStringLiteral("0"), QStringLiteral("1")}});
    ConnectGuarded(dbrType, &DBRadioGroup::clicked, this, &TFrmCompany::dbrTypeClick);
    dbeName = addEdit(QStringLiteral("dbeName"), QStringLiteral("Nome"), QStringLiteral("COP_NAME"), 1, 0, 3, DBEdit::CharCase::Upper);
    addEdit(QStringLiteral("dbeFantasy"), QStringLiteral("Fantasia"), QStringLiteral("COP_FANTASY"), 1, 3, 2, DBEdit::CharCase::Upper)
        ->setCharLimit(27);
    addEdit(QStringLiteral("dbeAddress"), QStringLiteral("Endereço"), QStringLiteral("COP_ADDRESS"), 2, 0, 3, DBEdit::CharCase::Upper);
    addEdit(QStringLiteral("dbeNumber"), QStringLiteral("Número"), QStringLiteral("COP_NUMBER"), 2, 3);
    addEdit(QStringLiteral("dbeCompletion"), QStringLiteral("Complemento"), QStringLiteral("COP_COMPLETION"), 2, 4, 1,
            DBEdit::CharCase::Upper);
    addEdit(QStringLiteral("dbeNeighbor"), QStringLiteral("Bairro"), QStringLiteral("COP_NEIGHBOR"), 3, 0, 2, DBEdit::CharCase::Upper);
    addEdit(QStringLiteral("dbeCep"), QStringLiteral("Cep"), QStringLiteral("COP_CEP"), 3, 2)->setEditMask(QString::fromLatin1(MaskCep));
    DBEdit* city = addEdit(QStringLiteral("dbeCityId"), QStringLiteral("Cidade"), QStringLiteral("CIT_ID"), 4, 0);
    BitButton* btnCity = addSearchButton(QStringLiteral("btnCity"), 4, 1);
    addDisplayEdit(QStringLiteral("dbeCityName"), QStringLiteral("CIT_NAME"), 4, 2, 2);
    addDisplayEdit(QStringLiteral("dbeUf"), QStringLiteral("CIT_UF"), 4, 4);
    addLookupField(city, btnCity);
    // Registers the edit under the company's own CIT_ID; the accountant's city is registered under
    // another key in buildCounterTab.
    setFieldControl(QStringLiteral("CIT_ID"), city);
    dbeDoc = addEdit(QStringLiteral("dbeDoc"), QStringLiteral("CPF"), QStringLiteral("COP_DOC"), 5, 0, 2);
    dbeInsEstadual = addEdit(QStringLiteral("dbeInsEstadual"), QStringLiteral("R.G"), QStringLiteral("COP_INSESTADUAL"), 5, 2);
    addEdit(QStringLiteral("dbeInsMunicipal"), QStringLiteral("Insc. Municipal"), QStringLiteral("COP_INSMUNICIPAL"), 5, 3);
    addEdit(QStringLiteral("dbeCnae"), QStringLiteral("CNAE"), QStringLiteral("COP_CNAEFISCAL"), 5, 4)->setCharLimit(7);
    addEdit(QStringLiteral("dbeTelephone1"), QStringLiteral("Telefone"), QStringLiteral("COP_TELEPHONE1"), 6, 0)
        ->setEditMask(QString::fromLatin1(MaskPhone));
    addEdit(QStringLiteral("dbeTelephone2"), QStringLiteral("Telefone Com."), QStringLiteral("COP_TELEPHONE2"), 6, 2)
        ->setEditMask(QString::fromLatin1(MaskPhone));
    addEdit(QStringLiteral("dbeMobile"), QStringLiteral("Telefone Móvel"), QStringLiteral("COP_MOBILE"), 6, 3)
        ->setEditMask(QString::fromLatin1(MaskMobile));
    addEdit(QStringLiteral("dbeSuframa"), QStringLiteral("SUFRAMA"), QStringLiteral("COP_SUFRAMA"), 6, 4);
    // The combo shows the texts but stores the entry of values at the same position, so both lists
    // must keep the same order and length.
    addComboBox(QStringLiteral("dbcRegEst"), QStringLiteral("Regime Estadual"), QStringLiteral("COP_REGEST"),
                StateTaxRegimes().texts, 7, 0, 2)
        ->setStorage({ChoiceStorage::Values, StateTaxRegimes().values});
    addComboBox(QStringLiteral("dbcRegFed"), QStringLiteral("Regime Federal"), QStringLiteral("COP_REGFED"),
                FederalTaxRegimes().texts, 7, 2, 2)
        ->setStorage({ChoiceStorage::Values, FederalTaxRegimes().values});
    addMemo(QStringLiteral("dbmNote"), QStringLiteral("Anotações"), QStringLiteral("COP_NOTE"), 8, 0, 5);
    // Starts in the form for a natural person, which matches the captions CPF and R.G. given
    // above. Both labels are created with those captions and are handed over here to be adapted
    // later.
    ShowPersonType(false, labelFor(dbeDoc), dbeDoc, labelFor(dbeInsEstadual));
}

void TFrmCompany::buildCounterTab(DataSource* counter)
{
    // From here the add helpers work on the accountant's page and dataset. CIT_ID, CIT_NAME and
    // CIT_UF below are therefore the accountant's city, although the company tab uses the same
    // field names.
    buildOn(tbContador, counter);
    addEdit(QStringLiteral("dbeCouName"), QStringLiteral("Nome"), QStringLiteral("COU_NAME"), 0, 0, 3, DBEdit::CharCase::Upper);
    addEdit(QStringLiteral("dbeCouFantasy"), QStringLiteral("Fantasia"), QStringLiteral("COU_FANTASY"), 0, 3, 2,
            DBEdit::CharCase::Upper)
        ->setCharLimit(27);
    addEdit(QStringLiteral("dbeCouAddress"), QStringLiteral("Endereço"), QStringLiteral("COU_ADDRESS"), 1, 0, 3,
            DBEdit::CharCase::Upper);
    addEdit(QStringLiteral("dbeCouNumber"), QStringLiteral("Número"), QStringLiteral("COU_NUMBER"), 1, 3);
    addEdit(QStringLiteral("dbeCouCompletion"), QStringLiteral("Complemento"), QStringLiteral("COU_COMPLETION"), 1, 4, 1,
            DBEdit::CharCase::Upper);
    addEdit(QStringLiteral("dbeCouNeighbor"), QStringLiteral("Bairro"), QStringLiteral("COU_NEIGHBOR"), 2, 0, 2,
            DBEdit::CharCase::Upper);
    addEdit(QStringLiteral("dbeCouCep"), QStringLiteral("Cep"), QStringLiteral("COU_CEP"), 2, 2)
        ->setEditMask(QString::fromLatin1(MaskCep));
    dbeCitContador = addEdit(QStringLiteral("dbeCitContador"), QStringLiteral("Cidade"), QStringLiteral("CIT_ID"), 3, 0);
    BitButton* btnCidContador = addSearchButton(QStringLiteral("btnCidContador"), 3, 1);
    addDisplayEdit(QStringLiteral("dbeCouCityName"), QStringLiteral("CIT_NAME"), 3, 2, 2);
    addDisplayEdit(QStringLiteral("dbeCouUf"), QStringLiteral("CIT_UF"), 3, 4);
    // Unlike the company's city, this field is wired by hand: the code field and the button both
    // lead to btnCidContadorClick, and the typed code is checked in FormKeyDown.
    InstallCodeField(dbeCitContador, Guarded(this, QStringLiteral("dbeCitContador"), [this] { btnCidContadorClick(); }));
    ConnectGuarded(btnCidContador, &QPushButton::clicked, this, &TFrmCompany::btnCidContadorClick);
    // Both datasets have a CIT_ID, so the prefix keeps this entry apart from the one made for the
    // company's city.
    setFieldControl(QStringLiteral("COUNTER.CIT_ID"), dbeCitContador);
    // CNPJ and CPF are two separate fields for the accountant, so their masks are fixed and no
    // person type switches them.
    addEdit(QStringLiteral("dbeCouDoc"), QStringLiteral("CNPJ"), QStringLiteral("COU_DOC"), 4, 0, 2)
        ->setEditMask(QString::fromLatin1(MaskCnpj));
    addEdit(QStringLiteral("dbeCouCpf"), QStringLiteral("CPF"), QStringLiteral("COU_CPF"), 4, 2)
        ->setEditMask(QString::fromLatin1(MaskCpf));
    addEdit(QStringLiteral("dbeCouCrc"), QStringLiteral("CRC"), QStringLiteral("COU_CRC"), 4, 3, 2, DBEdit::CharCase::Upper);
    addEdit(QStringLiteral("dbeCouEmail"), QStringLiteral("E-mail"), QStringLiteral("COU_EMAIL"), 5, 0, 3, DBEdit::CharCase::Lower);
    addEdit(QStringLiteral("dbeCouTelephone1"), QStringLiteral("Telefone"), QStringLiteral("COU_TELEPHONE1"), 6, 0)
        ->setEditMask(QString::fromLatin1(MaskPhone));
    addEdit(QStringLiteral("dbeCouTelephone2"), QStringLiteral("Telefone Com."), QStringLiteral("COU_TELEPHONE2"), 6, 2)
        ->setEditMask(QString::fromLatin1(MaskPhone));
    addEdit(QStringLiteral("dbeCouMobile"), QStringLiteral("Celular"), QStringLiteral("COU_MOBILE"), 6, 3)
        ->setEditMask(QString::fromLatin1(MaskPhone));
}

// Uses its own layout on the given page instead of the add helpers, because it holds one grid and
// a row of buttons rather than labelled fields.
void TFrmCompany::buildTerminalTab(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    auto* terminals = new DataSource(this, DmCompany->cdsCompayPointSale);
    terminals->setObjectName(QStringLiteral("dsCompayPointSale"));
    dbgPointSale = new DBGrid(page);
    dbgPointSale->setObjectName(QStringLiteral("dbgPointSale"));
    dbgPointSale->setDataSource(terminals);
    dbgPointSale->setColumns({{QStringLiteral("PST_TERMINAL"), QStringLiteral("Terminal"), 60},
                              {QStringLiteral("PST_DESCRIPTION"), QStringLiteral("Descrição"), 200},
                              {QStringLiteral("PST_MODEL"), QStringLiteral("Modelo"), 110},
                              {QStringLiteral("PST_SATMODELPRINT"), QStringLiteral("Impressora"), 110},
                              {QStringLiteral("PST_PORT"), QStringLiteral("Porta"), 90},
                              {QStringLiteral("PST_TYPEEQUIPAMENT"), QStringLiteral("Tipo Equipamento"), 110},
                              {QStringLiteral("PST_KEYHARDDISK"), QStringLiteral("Chave Terminal"), 140}});
    layout->addWidget(dbgPointSale, 1);
    // No single edit stands for the list of terminals, so the module's key for it is tied to the
    // whole grid.
    setFieldControl(TDmCompany::kTerminalsField, dbgPointSale);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    auto make = [&](const char* name, const char* text) {
        auto* b = new BitButton(QString::fromUtf8(text), page);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    btnInsertPdv = make("btnInsertPdv", "Incluir");
    btnEditPdv = make("btnEditPdv", "Alterar");
    // Terminals are not deleted here: a terminal leaves when its row is made inactive.
    btnDeletePdv = make("btnDeletePdv", "Excluir");
    buttons->addStretch(1);
    ConnectGuarded(btnInsertPdv, &QPushButton::clicked, this, &TFrmCompany::btnInsertPdvClick);
    ConnectGuarded(btnEditPdv, &QPushButton::clicked, this, &TFrmCompany::btnEditPdvClick);
}

void TFrmCompany::deriveState()
{
    // A loaded company is browsed with its terminals and parameters in view; its own
    // fields and its accountant are shown and take input only while it is edited. The
    // pages themselves stay selectable: a disabled page would send the form to the
    // next one, away from the company just saved.
    const bool editing = DmCompany->IsEditing();
    // In Qt a disabled parent disables its children, so the panel has to be enabled for the
    // terminal grid to be usable while browsing; the two edit pages are then closed one by one.
    pnDados->setEnabled(true);
    // The inner widget is disabled rather than the scroll area, so a browsed company can still be
    // scrolled.
    tbEmpresa->setEnabled(editing);
    tbContador->setEnabled(editing);
    // The person type can be chosen only for a new company; on an existing one it stays fixed even
    // while the other fields are edited.
    dbrType->setEnabled(DmCompany->IsNew());
    // Repeated on each call, because the handlers below come here after the inherited ones and so
    // have the last word on this button.
    btnDelete->setEnabled(false);
}

void TFrmCompany::RecordShown()
{
    // Trimming lets a padded "1 " count as a company. With no record, or with another value, the
    // captions fall back to those of a natural person.
    const bool company = DmCompany->HasRecord() && DmCompany->Text(QStringLiteral("COP_TYPE")).trimmed() == QLatin1String("1");
    ShowPersonType(company, labelFor(dbeDoc), dbeDoc, labelFor(dbeInsEstadual));
    pgEmpresa->setCurrentWidget(sbEmpresa);
    deriveState();
}

void TFrmCompany::dbrTypeClick()
{
    // Reads the clicked item from the control, so the captions do not depend on the field having
    // been written yet.
    ShowPersonType(dbrType->itemIndex() == 1, labelFor(dbeDoc), dbeDoc, labelFor(dbeInsEstadual));
}

void TFrmCompany::btnInsertClick()
{
    // The order matters: the inherited call starts the insert, the page is then made visible and
    // enabled, and only after that can Nome take the focus, since Qt gives none to a disabled
    // widget.
    TFrmRegistration::btnInsertClick();
    pgEmpresa->setCurrentWidget(sbEmpresa);
    deriveState();
    FocusControl(dbeName);
}

void TFrmCompany::btnEditClick()
{
    TFrmRegistration::btnEditClick();
    pgEmpresa->setCurrentWidget(sbEmpresa);
    // Works from the state the module ended in, so if the edit did not start the pages stay
    // closed.
    deriveState();
    FocusControl(dbeName);
}

void TFrmCompany::btnSearchClick()
{
    // The search runs first so that the state is derived from its outcome; focus is not moved
    // here, unlike after insert and edit.
    TFrmRegistration::btnSearchClick();
    pgEmpresa->setCurrentWidget(sbEmpresa);
    deriveState();
}

void TFrmCompany::edtCodigoKeyDown()
{
    // A code typed by the user ends the same way as a search: first tab in front, state derived
    // again.
    TFrmRegistration::edtCodigoKeyDown();
    pgEmpresa->setCurrentWidget(sbEmpresa);
    deriveState();
}

void TFrmCompany::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // Focus and key are noted before the inherited call, which takes key by reference and may move
    // the focus. Reading them afterwards could miss that Enter was pressed in the accountant's
    // city.
    QWidget* focus = QApplication::focusWidget();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    TFrmRegistration::FormKeyDown(key, shift);
    if (!enter || focus != dbeCitContador)
        return;
    const RegistrationResult r = DmCompany->CheckCounterCity(dbeCitContador->text());
    // The inherited handling may already have left the field, so after a refusal or failure the
    // focus is put back for correction. Other results let the move stand.
    if (r.kind == RegistrationResult::Refused || r.kind == RegistrationResult::Failed) {
        showResult(r);
        dbeCitContador->setFocus(Qt::OtherFocusReason);
    }
}

void TFrmCompany::btnCidContadorClick()
{
    // The module decides whether the search may open; if not, nothing happens and the focus stays
    // where it is.
    const RegistrationSearchRequest request = DmCompany->CounterCitySearch();
    if (!request.open)
        return;
    const QVariantMap row = RunSearchDialog(this, request.caption, request.kind, request.filters);
    // An empty row means nothing was chosen, and the city already entered is kept.
    if (!row.isEmpty())
        DmCompany->SetCounterCity(row.value(QStringLiteral("Codigo")));
    dbeCitContador->setFocus(Qt::OtherFocusReason);
}

void TFrmCompany::btnPictureClick()
{
    FrmCompParameters->showParameters();
}

void TFrmCompany::runTerminalDialog()
{
    // A new dialog is built for each terminal and lives only during exec. Its result is not
    // needed, because the dialog itself saves or cancels the row through the module.
    TFrmCompanyPointSale dialog(DmCompany, this);
    dialog.exec();
}

void TFrmCompany::btnInsertPdvClick()
{
    // The module must have started the new row before the dialog opens, as the dialog works on the
    // dataset's current row. A refused start opens nothing.
    if (!DmCompany->StartTerminalInsert())
        return;
    runTerminalDialog();
    FocusControl(btnInsertPdv);
}

void TFrmCompany::btnEditPdvClick()
{
    // Same order as for a new terminal, but on the row selected in the grid's dataset.
    if (!DmCompany->StartTerminalEdit())
        return;
    runTerminalDialog();
    FocusControl(btnEditPdv);
}

void TFrmCompany::AfterSave()
{
    // Each notice gets its own message box, in the order the module lists them; an empty list
    // shows nothing. The error flag only picks the kind of box.
    for (const TDmCompany::Notice& n : DmCompany->SaveNotices()) {
        if (n.error)
            MsgError(n.text);
        else
            MsgWarning(n.text);
    }
}
