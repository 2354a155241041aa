/*
 * Edits a company's parameters in tabs bound to the data sets of TDmCompany, which hold the values
 * and do the checking. The tabs follow the editing state of the company record, while the panel
 * below them stays outside that switch. Lookup codes are searched through lookupSearch and checked
 * on Enter in keyPressed, and both rely on CheckLookup. showParameters is the entry point: it
 * prepares the parameters and the list of companies to clone from, then runs the form modally.
 * Closing neither posts nor cancels anything, so the changes stay in the data sets for the caller.
 */
#include "registrations/forms/TFrmCompParameters.h"

#include "registrations/CompanyLists.h"
#include "registrations/TDmCompany.h"
#include "registrations/forms/FieldPanel.h"
#include "registrations/forms/CompanyLogo.h"

#include "core/base/MessageBox.h"
#include "core/conexao/NfeServiceSettings.h"
#include "core/forms/FormGuard.h"
#include "core/helpers/StateCodes.h"
#include "core/params/SystemParameters.h"
#include "core/searchforms/TFrmSearch.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBComboBox.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBImage.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The proxy of one kind of document: host, port, user and the masked password.
void addProxy(FieldPanel& b, const QString& prefix, const char* column, int row)
{
    // The column part is spliced into each field name: MFE gives COP_MFEPROXY and COP_MFEPORT,
    // while the empty one used by the NFe tab gives COP_PROXY and COP_PORT. The prefix does the
    // same for the control names, as in dbeMfeProxyPort and dbeProxyPort.
    const QString c = QString::fromLatin1(column);
    b.addEdit(QStringLiteral("dbe%1Proxy").arg(prefix), QStringLiteral("Host"), QStringLiteral("COP_%1PROXY").arg(c), row, 0, 2);
    b.addEdit(QStringLiteral("dbe%1ProxyPort").arg(prefix), QStringLiteral("Porta"), QStringLiteral("COP_%1PORT").arg(c), row, 2);
    b.addEdit(QStringLiteral("dbe%1ProxyUser").arg(prefix), QStringLiteral("Usuário"), QStringLiteral("COP_%1USER").arg(c), row, 3);
    b.addSecretEdit(QStringLiteral("dbe%1ProxyPassword").arg(prefix), QStringLiteral("Senha"), QStringLiteral("COP_%1PASSWORD").arg(c),
                    row, 4);
}

} // namespace

// The company is kept as a bare pointer and its data sets are bound here, so it has to outlive the
// form. Controls are created first and wired last, because the wiring takes their pointers.
TFrmCompParameters::TFrmCompParameters(TDmCompany* company, QWidget* parent)
    : QDialog(parent)
    , m_company(company)
{
    setObjectName(QStringLiteral("FrmCompParameters"));
    setWindowTitle(QStringLiteral("Parâmetros"));
    // Three sources for three data sets: the company record serves most tabs and the panel below
    // them, the system parameters serve one grid, and the scale settings have a record of their
    // own.
    auto* source = new DataSource(this, company->cdsCompany);
    source->setObjectName(QStringLiteral("dsCompanyParameters"));
    auto* parameters = new DataSource(this, company->cdsParameters);
    parameters->setObjectName(QStringLiteral("dsParameters"));
    auto* balance = new DataSource(this, company->cdsBalance);
    balance->setObjectName(QStringLiteral("dsBalance"));
    auto* layout = new QVBoxLayout(this);
    pgParameters = new QTabWidget(this);
    pgParameters->setObjectName(QStringLiteral("pgParameters"));
    layout->addWidget(pgParameters, 1);
    const StoredChoices& environments = WebEnvironments();

    // The page is stored in its member and handed to the panel in one expression. The panel also
    // takes the source, so every field added through it is bound to the company record.
    FieldPanel b(tbsNfe = AddTabPage(pgParameters, QStringLiteral("tbsNfe"), QStringLiteral("NFe")), source);
    dbeModDocFiscal = b.addEdit(QStringLiteral("dbeModDocFiscal"), QStringLiteral("Modelo Docto Fiscal"), QStringLiteral("TNF_ID"), 0, 0);
    BitButton* btnModFiscal = b.addSearchButton(QStringLiteral("btnModFiscal"), 0, 1);
    b.addDisplayEdit(QStringLiteral("dbeModDescription"), QStringLiteral("TNF_DESCRIPTION"), 0, 2, 2);
    b.addDisplayEdit(QStringLiteral("dbeModSerie"), QStringLiteral("TNF_SERIE"), 0, 4);
    addProxy(b, QString(), "", 1);
    b.addComboBox(QStringLiteral("dbcWebUf"), QStringLiteral("UF de destino"), QStringLiteral("COP_WEBUF"), StateAbbreviations(), 2, 0);
    // Texts and values are parallel lists: the user sees an entry of texts, and the column stores
    // the entry of values at the same position. The other tabs with an environment choice use the
    // same pair.
    b.addComboBox(QStringLiteral("dbcWebEnviron"), QStringLiteral("Ambiente de destino"), QStringLiteral("COP_WEBENVIRON"),
                  environments.texts, 2, 1)
        ->setStorage({ChoiceStorage::Values, environments.values});
    b.addSpinEdit(QStringLiteral("spnTimeOut"), QStringLiteral("TimeOut"), QStringLiteral("COP_TIMEOUTNFE"), 1000, 999999, 10, 2, 2);
    b.addComboBox(QStringLiteral("dbcVersion"), QStringLiteral("Versão"), QStringLiteral("COP_VERSIONNFE"), NfeLayoutVersions(), 2, 3);
    b.addEdit(QStringLiteral("dbePercIcmsCred"), QStringLiteral("Perc Alqta Aplicavel"), QStringLiteral("COP_PERCICMSCRED"), 2, 4);
    b.addComboBox(QStringLiteral("dbcDanfe"), QStringLiteral("DANFE"), QStringLiteral("COP_DANFE"), DanfeLayouts(), 3, 0);
    b.addComboBox(QStringLiteral("dbcModeEmission"), QStringLiteral("Forma de Emissão"), QStringLiteral("COP_MODEEMISSION"),
                  EmissionForms(), 3, 1);
    ShowOnly(b.addEdit(QStringLiteral("dbeNumberNfe"), QStringLiteral("Nro da NF-E"), QStringLiteral("COP_NUMBERNFE"), 3, 2));
    // A plain combo box, since the company to clone from is no field of the record. showParameters
    // fills it and btnExecuteClick reads it.
    cbCloneCompany = new QComboBox(tbsNfe);
    cbCloneCompany->setObjectName(QStringLiteral("cbCloneCompany"));
    b.place(cbCloneCompany, QStringLiteral("Clonar Figura Fiscal"), 4, 0);
    btnExecute = new BitButton(QStringLiteral("Executar"), tbsNfe);
    btnExecute->setObjectName(QStringLiteral("btnExecute"));
    b.place(btnExecute, QString(), 4, 1);

    // The panel variable is reused for each page. Assigning a new one only redirects the calls
    // that follow; the controls already made stay on their own page.
    b = FieldPanel(tbsMfe = AddTabPage(pgParameters, QStringLiteral("tbsMfe"), QStringLiteral("MFe")), source);
    dbeMfeModDocFiscal = b.addEdit(QStringLiteral("dbeMfeModDocFiscal"), QStringLiteral("Modelo Docto Fiscal"), QStringLiteral("TNF_MFEID"), 0, 0);
    BitButton* btnMfeModFiscal = b.addSearchButton(QStringLiteral("btnMfeModFiscal"), 0, 1);
    // The company record refers to a fiscal document model twice, and the _1 columns show the one
    // of the MFe, apart from TNF_DESCRIPTION and TNF_SERIE on the NFe tab.
    b.addDisplayEdit(QStringLiteral("dbeMfeModDescription"), QStringLiteral("TNF_DESCRIPTION_1"), 0, 2, 2);
    b.addDisplayEdit(QStringLiteral("dbeMfeModSerie"), QStringLiteral("TNF_SERIE_1"), 0, 4);
    addProxy(b, QStringLiteral("Mfe"), "MFE", 1);
    b.addComboBox(QStringLiteral("dbcMfeDanfe"), QStringLiteral("DAMDFE"), QStringLiteral("COP_MFEDANFE"), DanfeLayouts(), 2, 0);
    b.addComboBox(QStringLiteral("dbcMfeModeEmission"), QStringLiteral("Forma de Emissão"), QStringLiteral("COP_MFEMODEEMISSION"),
                  EmissionForms(), 2, 1);
    b.addComboBox(QStringLiteral("dbcMfeWebUf"), QStringLiteral("UF de destino"), QStringLiteral("COP_MFEWEBUF"), StateAbbreviations(), 2, 2);
    b.addComboBox(QStringLiteral("dbcMfeWebEnviron"), QStringLiteral("Ambiente de destino"), QStringLiteral("COP_MFEWEBENVIRON"),
                  environments.texts, 2, 3)
        ->setStorage({ChoiceStorage::Values, environments.values});

    b = FieldPanel(tbsNfse = AddTabPage(pgParameters, QStringLiteral("tbsNfse"), QStringLiteral("NFSe")), source);
    b.addEdit(QStringLiteral("dbeNfseSchemas"), QStringLiteral("Schemas"), QStringLiteral("COP_NFSESCHEMAS"), 0, 0, 5);
    b.addComboBox(QStringLiteral("dbcNfseDanfe"), QStringLiteral("DANFSE"), QStringLiteral("COP_NFSEDANFE"), DanfeLayouts(), 1, 0);
    b.addComboBox(QStringLiteral("dbcNfseModeEmission"), QStringLiteral("Forma de Emissão"), QStringLiteral("COP_NFSEMODEEMISSION"),
                  EmissionForms(), 1, 1);
    addProxy(b, QStringLiteral("Nfse"), "NFSE", 2);
    // The provider is stored as PVC_ID; its number and city beside it are only displayed. This
    // field is one of the four lookups wired at the end of the constructor.
    dbeCitIdProvService = b.addEdit(QStringLiteral("dbeCitIdProvService"), QStringLiteral("Provedor"), QStringLiteral("PVC_ID"), 3, 0);
    BitButton* btnIdCitProvService = b.addSearchButton(QStringLiteral("btnIdCitProvService"), 3, 1);
    b.addDisplayEdit(QStringLiteral("dbeProvNumber"), QStringLiteral("PVC_NUMBER"), 3, 2);
    b.addDisplayEdit(QStringLiteral("dbeProvCity"), QStringLiteral("PROVCITY"), 3, 3, 2);
    b.addComboBox(QStringLiteral("dbcNfseWebEnviron"), QStringLiteral("Ambiente de destino"), QStringLiteral("COP_NFSEWEBENVIRON"),
                  environments.texts, 4, 0)
        ->setStorage({ChoiceStorage::Values, environments.values});

    b = FieldPanel(tbsCfse = AddTabPage(pgParameters, QStringLiteral("tbsCfse"), QStringLiteral("CTe")), source);
    b.addComboBox(QStringLiteral("dbcCfeDanfe"), QStringLiteral("DACTE"), QStringLiteral("COP_CFEDANFE"), DanfeLayouts(), 0, 0);
    b.addComboBox(QStringLiteral("dbcCfeModeEmission"), QStringLiteral("Forma de Emissão"), QStringLiteral("COP_CFEMODEEMISSION"),
                  EmissionForms(), 0, 1);
    addProxy(b, QStringLiteral("Cfe"), "CFE", 1);
    b.addComboBox(QStringLiteral("dbcCfeWebUf"), QStringLiteral("Selecione UF de destino"), QStringLiteral("COP_CFEWEBUF"),
                  StateAbbreviations(), 2, 0);
    b.addComboBox(QStringLiteral("dbcCfeWebEnviron"), QStringLiteral("Selecione o ambiente de destino"), QStringLiteral("COP_CFEWEBENVIRON"),
                  environments.texts, 2, 1)
        ->setStorage({ChoiceStorage::Values, environments.values});

    b = FieldPanel(tbsEmail = AddTabPage(pgParameters, QStringLiteral("tbsEmail"), QStringLiteral("E-Mail")), source);
    b.addEdit(QStringLiteral("dbeEmail"), QStringLiteral("e-mail"), QStringLiteral("COP_EMAIL"), 0, 0, 2, DBEdit::CharCase::Lower);
    b.addEdit(QStringLiteral("dbeUserEmail"), QStringLiteral("Usuário"), QStringLiteral("COP_USEREMAIL"), 1, 0, 2);
    b.addSecretEdit(QStringLiteral("dbePasswordEmail"), QStringLiteral("Password"), QStringLiteral("COP_PASSWORDEMAIL"), 1, 2);
    b.addEdit(QStringLiteral("dbeHomePage"), QStringLiteral("Home Page"), QStringLiteral("COP_HOMEPAGE"), 2, 0, 2, DBEdit::CharCase::Lower);
    b.addEdit(QStringLiteral("dbeHostEmail"), QStringLiteral("SMTP"), QStringLiteral("COP_HOSTEMAIL"), 3, 0, 2);
    b.addEdit(QStringLiteral("dbePortEmail"), QStringLiteral("Porta de Autenticação"), QStringLiteral("COP_PORTEMAIL"), 3, 2);
    // Both switches store a letter, S when checked and N when not.
    b.addCheckBox(QStringLiteral("dbcAuthSecurity"), QStringLiteral("Autenticação SSL"), QStringLiteral("COP_AUTHSECURITY"),
                  QStringLiteral("S"), QStringLiteral("N"), 4, 0);
    b.addCheckBox(QStringLiteral("dbcAuthTsl"), QStringLiteral("Autenticação TSL"), QStringLiteral("COP_AUTHTSL"), QStringLiteral("S"),
                  QStringLiteral("N"), 4, 1);

    b = FieldPanel(tbsLogo = AddTabPage(pgParameters, QStringLiteral("tbsLogo"), QStringLiteral("Logotipo ")), source);
    imgLogo = new DBImage(tbsLogo);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setMinimumSize(240, 140);
    // The image is bound to COP_PICTURE like any other field, so a picture loaded by btnLogoClick
    // goes into the company record.
    imgLogo->setDataSource(source);
    imgLogo->setDataField(QStringLiteral("COP_PICTURE"));
    b.place(imgLogo, QString(), 0, 0, 2);
    auto* btnLogo = new BitButton(QStringLiteral("&Logo Tipo"), tbsLogo);
    btnLogo->setObjectName(QStringLiteral("btnLogo"));
    b.place(btnLogo, QString(), 1, 0);

    // This page is built by hand because a single grid fills it through a box layout, where the
    // other pages place fields in the cells of a FieldPanel.
    auto* parametersPage = new QWidget(pgParameters);
    tbsParameters = parametersPage;
    tbsParameters->setObjectName(QStringLiteral("tbsParameters"));
    pgParameters->addTab(tbsParameters, QStringLiteral("Parametrizações"));
    auto* parametersLayout = new QVBoxLayout(tbsParameters);
    dbgParameters = new DBGrid(tbsParameters);
    dbgParameters->setObjectName(QStringLiteral("dbgParameters"));
    // The grid lists the system parameters, not columns of the company; a value is changed through
    // the dialog that a double click opens.
    dbgParameters->setDataSource(parameters);
    dbgParameters->setColumns({{QStringLiteral("SP_CODE"), QStringLiteral("Parâmetro"), 140},
                               {QStringLiteral("SP_VALUE"), QStringLiteral("Valor"), 200},
                               {QStringLiteral("SP_DESCRIPTION"), QStringLiteral("Resumo"), 300}});
    parametersLayout->addWidget(dbgParameters);

    // This tab is bound to the scale record, so the panel takes the balance source instead of the
    // company's.
    b = FieldPanel(tbsBalance = AddTabPage(pgParameters, QStringLiteral("tbsBalance"), QStringLiteral("Balança")), balance);
    const StoredChoices& formats = ScaleFileFormats();
    // The radio buttons show the texts of the formats, while CBL_TYPE stores the value at the same
    // position.
    b.addRadioGroup(QStringLiteral("dbrBalanceType"), QStringLiteral(" Formato Arquivos "), QStringLiteral("CBL_TYPE"), formats.texts,
                    0, 0, 3)
        ->setStorage({ChoiceStorage::Values, formats.values});
    dbePathExport = b.addEdit(QStringLiteral("dbePathExport"), QStringLiteral("Pasta dos Arquivos Texto"), QStringLiteral("CBL_PATHEXPORT"),
                              1, 0, 2);
    auto* btnPathExport = new BitButton(QStringLiteral("..."), tbsBalance);
    btnPathExport->setObjectName(QStringLiteral("btnPathExport"));
    b.place(btnPathExport, QString(), 1, 2);
    b.addEdit(QStringLiteral("dbeNameFileExport"), QStringLiteral("Nome do Arquivo Texto de Produto"), QStringLiteral("CBL_NAMEFILEXPORT"),
              2, 0, 2);
    b.addEdit(QStringLiteral("dbePrefixBal"), QStringLiteral("Prefixo Balança"), QStringLiteral("CBL_PREFIXBAL"), 3, 0);

    // Below the tabs: what the fiscal set-up reads whatever the document.
    auto* common = new QWidget(this);
    common->setObjectName(QStringLiteral("pnCommon"));
    layout->addWidget(common);
    // These fields belong to the company record as well but lie outside the tab widget, so
    // disabling the tabs does not reach them.
    b = FieldPanel(common, source);
    QGridLayout* commonGrid = b.grid();
    dbeTemNfId = b.addEdit(QStringLiteral("dbeTemNfId"), QStringLiteral("Certificado Digital"), QStringLiteral("CET_ID"), 0, 0);
    BitButton* btnTempNF = b.addSearchButton(QStringLiteral("btnTempNF"), 0, 1);
    b.addDisplayEdit(QStringLiteral("dbeCetPath"), QStringLiteral("CET_PATH"), 0, 2, 3);
    b.addDisplayEdit(QStringLiteral("dbeCetSerie"), QStringLiteral("CET_SERIE"), 0, 5);
    b.addEdit(QStringLiteral("dbePathXml"), QStringLiteral("Caminho XML NF-E"), QStringLiteral("COP_PATHXML"), 1, 0, 6);
    // The five library columns in this row are the ones showSecurityChoice reads; a change in any
    // of them refreshes the label below.
    b.addComboBox(QStringLiteral("dbcSslLib"), QStringLiteral("SSLLib"), QStringLiteral("COP_SSLLIB"), SslLibNames(), 2, 0, 2);
    b.addComboBox(QStringLiteral("dbcCryptLib"), QStringLiteral("CryptLib"), QStringLiteral("COP_CRYPTLIB"), CryptLibNames(), 2, 2);
    b.addComboBox(QStringLiteral("dbcHttpLib"), QStringLiteral("HttpLib"), QStringLiteral("COP_HTTPLIB"), HttpLibNames(), 2, 3);
    b.addComboBox(QStringLiteral("dbcXmlSign"), QStringLiteral("XmlSign"), QStringLiteral("COP_XMLSIGN"), XmlSignNames(), 2, 4);
    b.addComboBox(QStringLiteral("dbcSslType"), QStringLiteral("SSLType"), QStringLiteral("COP_SSLTYPE"), SslTypeNames(), 2, 5);
    // The stored names come from another platform; what they amount to here is said.
    lblSecurityChoice = new QLabel(common);
    lblSecurityChoice->setObjectName(QStringLiteral("lblSecurityChoice"));
    lblSecurityChoice->setWordWrap(true);
    // The label goes straight into the grid, across its six columns and under the fields; a
    // further row of fields has to leave this grid row free.
    commonGrid->addWidget(lblSecurityChoice, 6, 0, 1, 6);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSairParameters = new BitButton(QStringLiteral("&Sair"), this);
    btnSairParameters->setObjectName(QStringLiteral("btnSairParameters"));
    buttons->addWidget(btnSairParameters);
    layout->addLayout(buttons);

    // Each lookup code is paired with its search button. A new lookup needs an entry here and, for
    // the check on Enter, one in keyPressed.
    for (auto [edit, button] : {std::pair{dbeTemNfId, btnTempNF}, std::pair{dbeModDocFiscal, btnModFiscal},
                                std::pair{dbeMfeModDocFiscal, btnMfeModFiscal}, std::pair{dbeCitIdProvService, btnIdCitProvService}}) {
        // Copied to an ordinary variable because a structured binding cannot be captured by a
        // lambda before C++20. The lambdas hold the pointer by value, as they run long after the
        // loop has ended.
        DBEdit* code = edit;
        InstallCodeField(code, Guarded(this, code->objectName(), [this, code] { lookupSearch(code); }));
        ConnectGuarded(button, &QPushButton::clicked, this, [this, code] { lookupSearch(code); });
    }
    ConnectGuarded(btnLogo, &QPushButton::clicked, this, &TFrmCompParameters::btnLogoClick);
    ConnectGuarded(btnPathExport, &QPushButton::clicked, this, &TFrmCompParameters::btnPathExportClick);
    ConnectGuarded(btnExecute, &QPushButton::clicked, this, &TFrmCompParameters::btnExecuteClick);
    ConnectGuarded(dbgParameters, &QTableView::doubleClicked, this, [this] { dbgParametersDblClick(); });
    // Only closes the form. What was typed stays in the company's data sets.
    ConnectGuarded(btnSairParameters, &QPushButton::clicked, this, [this] { accept(); });
    // Disabling a tab also disables the controls on its page, which keeps actions such as cloning
    // out of reach while the company is only being viewed.
    auto enableTabs = [this] {
        const bool editing = m_company->IsEditing();
        for (int i = 0; i < pgParameters->count(); ++i)
            pgParameters->setTabEnabled(i, editing);
    };
    connect(company->cdsCompany, &ClientDataSet::stateChanged, this, enableTabs);
    // The signal tells only of later changes, so the state the record is already in has to be
    // applied once by hand.
    enableTabs();
    // Both signals are needed: one follows a single column as it is edited, the other a change of
    // the data as a whole.
    connect(company->cdsCompany, &ClientDataSet::fieldChanged, this, [this] { showSecurityChoice(); });
    connect(company->cdsCompany, &ClientDataSet::dataChanged, this, [this] { showSecurityChoice(); });
    showSecurityChoice();
    // The guarded lambda returns nothing, so the answer of keyPressed comes out through used.
    // Capturing it by reference works because the wrapper is called on the spot.
    new KeyPreview(this, [this](QKeyEvent* key) {
        bool used = false;
        Guarded(this, QStringLiteral("FormKeyDown"), [&] { used = keyPressed(key); })();
        return used;
    });
    resize(760, 560);
}

void TFrmCompParameters::showSecurityChoice()
{
    const ClientDataSet& c = *m_company->cdsCompany;
    // A data set being inserted into may count as empty although it already has a record to read,
    // so emptiness alone clears the label only outside Insert.
    if (!c.Active() || (c.IsEmpty() && c.State() != DataSetState::Insert)) {
        lblSecurityChoice->clear();
        return;
    }
    SecurityLibraries libraries;
    // The names are trimmed so that padding in a column cannot keep them from being recognised.
    auto text = [&c](const char* field) { return c.FieldByName(QString::fromLatin1(field))->asString().trimmed(); };
    // The order matters, as all five are plain texts: SSL, cryptography, HTTP, XML signature and
    // SSL type.
    libraries.setAll(text("COP_SSLLIB"), text("COP_CRYPTLIB"), text("COP_HTTPLIB"), text("COP_XMLSIGN"), text("COP_SSLTYPE"));
    lblSecurityChoice->setText(MapSecurityLibraries(libraries).description);
}

// Meant to be called for each showing, so it resets what the last one left behind: the label, the
// open tab and the list of companies. It returns only when the form is closed.
void TFrmCompParameters::showParameters()
{
    showSecurityChoice();
    // Runs before the form opens, on the same connection as the company.
    SeedSystemParameters(m_company->connection());
    pgParameters->setCurrentIndex(0);
    // Cleared first, or a second showing would list every company twice. Each entry is the bare
    // number, so company 3 appears as 3, and that text is what btnExecuteClick passes on.
    cbCloneCompany->clear();
    for (int id : m_company->CloneSourceCompanies())
        cbCloneCompany->addItem(QString::number(id));
    exec();
}

// Returns whether the key was used. Keys other than Enter are left to the focused control.
bool TFrmCompParameters::keyPressed(QKeyEvent* key)
{
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // The cast gives null when the focus is nowhere or on another kind of control. Null matches
    // none of the four lookup fields, so the check is skipped and Enter just moves on.
    auto* edit = qobject_cast<DBEdit*>(QApplication::focusWidget());
    // A code that names no row empties its display fields without a word.
    if (edit == dbeTemNfId || edit == dbeModDocFiscal || edit == dbeMfeModDocFiscal || edit == dbeCitIdProvService) {
        // The typed text goes along with the column name, whereas lookupSearch stores the code
        // first and then checks by column alone.
        const RegistrationResult r = m_company->CheckLookup(edit->dataLink()->fieldName(), edit->text());
        if (r.kind == RegistrationResult::Failed)
            MsgError(r.text());
    }
    // The focus moves on whatever the check found, so a wrong code never holds the user in the
    // field.
    return EnterMovesFocus(this, key);
}

// Shared by the search buttons and the code fields; the column bound to the edit decides which
// search is opened.
void TFrmCompParameters::lookupSearch(DBEdit* edit)
{
    const QString field = edit->dataLink()->fieldName();
    const RegistrationSearchRequest request = m_company->LookupSearchRequest(field);
    // The editing test is needed even though the tabs are disabled outside editing, because the
    // certificate field sits below them.
    if (!request.open || !m_company->IsEditing())
        return;
    const QVariantMap row = RunSearchDialog(this, request.caption, request.kind, request.filters);
    if (!row.isEmpty()) {
        // The code has to be stored before the check, which is given only the column name and
        // works from the stored value.
        m_company->SetLookupCode(field, row.value(QStringLiteral("Codigo")));
        m_company->CheckLookup(field);
    }
    // The focus returns to the code after a cancelled search too, with the old code untouched.
    edit->setFocus(Qt::OtherFocusReason);
}

void TFrmCompParameters::dbgParametersDblClick()
{
    ClientDataSet& p = *m_company->cdsParameters;
    // The dialog below reads the current parameter row, so the set must be open and hold one, and
    // the company must be in editing.
    if (!m_company->IsEditing() || !p.Active() || p.IsEmpty())
        return;
    QInputDialog input(this);
    input.setObjectName(QStringLiteral("InputParameter"));
    input.setWindowTitle(QStringLiteral("Parâmetro do Sistema"));
    input.setLabelText(p.FieldByName(QStringLiteral("SP_CODE"))->asString().trimmed());
    input.setTextValue(p.FieldByName(QStringLiteral("SP_VALUE"))->asString());
    // An accepted empty text is passed on as the new value; only cancelling leaves the parameter
    // as it was.
    if (input.exec() == QDialog::Accepted)
        m_company->SetParameterValue(input.textValue());
}

// Takes a picture file into the company record, which must be in editing. A cancelled dialog
// changes nothing.
void TFrmCompParameters::btnLogoClick()
{
    if (!m_company->IsEditing())
        return;
    QFileDialog dialog(this, QStringLiteral("Logotipo"));
    dialog.setObjectName(QStringLiteral("OpenDialogLogo"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Imagens (*.bmp *.jpg *.jpeg *.BMP *.JPG *.JPEG)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString error;
    // Whatever the chosen format, the record receives JPEG data, so a bitmap is converted here.
    // Empty data means the file could not be used, and the present logo then stays, because
    // loadPicture is reached only with a result.
    const QByteArray jpeg = LogoFileAsJpeg(dialog.selectedFiles().first(), &error);
    if (jpeg.isEmpty()) {
        MsgWarning(error);
        return;
    }
    imgLogo->loadPicture(jpeg);
}

void TFrmCompParameters::btnPathExportClick()
{
    if (!m_company->IsEditing())
        return;
    QFileDialog dialog(this, QStringLiteral("Selecione uma pasta"));
    dialog.setObjectName(QStringLiteral("SelectFolder"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    // Together with the directory mode this limits the dialog to folders, since the files get
    // their name in a field of its own.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The focus moves to the file name only when the folder was taken over. The control is found
    // by the object name set in the constructor, so renaming it there would leave a null pointer
    // here.
    if (m_company->SetScaleFolder(dialog.selectedFiles().first()))
        findChild<QWidget*>(QStringLiteral("dbeNameFileExport"))->setFocus(Qt::OtherFocusReason);
}

// Does no editing test of its own: the button lies on the NFe tab and is disabled along with it.
// An empty list of companies passes an empty text to CloneFigures.
void TFrmCompParameters::btnExecuteClick()
{
    const RegistrationResult r = m_company->CloneFigures(cbCloneCompany->currentText());
    // Success brings a message as well, so every outcome is reported: a refusal as a warning, a
    // failure as an error and the rest as information.
    if (r.kind == RegistrationResult::Refused)
        MsgWarning(r.message);
    else if (r.kind == RegistrationResult::Failed)
        MsgError(r.text());
    else
        MsgInformation(r.message);
}
