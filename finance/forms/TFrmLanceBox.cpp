/*
 * Keeps hand-typed cash entries: lists them by date and user with their sums, and lets one be
 * added, changed or removed. A search fills two in-memory sets, entries and sums, which the two
 * grids show. Insert and Edit open the entry page and keep in m_entry what the controls can't be
 * edited for, above all the id that separates a stored entry from a new one. Post lays the
 * controls over a copy of m_entry and hands it to the finance module. Edit and Delete act on the
 * current row of the entry set, so they need a search first.
 */
#include "finance/forms/TFrmLanceBox.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/params/SystemParameters.h"
#include "core/search/SearchKinds.h"
#include "core/session/Session.h"
#include "core/sql/SqlRoutines.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/db/DbConnection.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/ProgramLocale.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

DbConnection& connection()
{
    return CurrentSession().connection();
}

FieldDef def(const char* name, FieldType type, int size = 0)
{
    return FieldDef::of(QString::fromLatin1(name), type, size);
}

// Field names are plain ASCII, but the titles carry accents ("Código"), so only the titles are
// decoded as UTF-8.
QList<DBGridColumn> columns(std::initializer_list<std::pair<const char*, const char*>> list)
{
    QList<DBGridColumn> out;
    for (const auto& [field, title] : list) {
        DBGridColumn c;
        c.fieldName = QString::fromLatin1(field);
        c.title = QString::fromUtf8(title);
        out << c;
    }
    return out;
}

// A company that has a document model.
QString companyName(const QString& code)
{
    // The extra text is appended to the lookup by COP_ID, which is why it begins with AND. A
    // company without a matching TEMPLATENF row is not found, just like an unknown code.
    return Description(connection(), QStringLiteral("COMPANY"), QStringLiteral("COP_NAME"), QStringLiteral("COP_ID"),
                       code.toInt(), QStringLiteral(" AND EXISTS (SELECT 1 FROM TEMPLATENF TNF WHERE TNF.TNF_ID = COMPANY.TNF_ID)"))
        .trimmed();
}

} // namespace

TFrmLanceBox::TFrmLanceBox(QWidget* parent) : TFrmPadraoCad1(parent), m_lookups(this)
{
    setObjectName(QStringLiteral("FrmLanceBox"));
    setWindowTitle(QStringLiteral("Lançamento de Caixa"));
    // Entries are picked from the grid and not by typing a code, so the code box inherited from
    // the base form is hidden.
    edtCodigo->hide();
    lblCodigo->hide();
    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Data"), pnDados));
    dtLancto = new DBDateEdit(pnDados);
    dtLancto->setObjectName(QStringLiteral("dtLancto"));
    filters->addWidget(dtLancto);
    filters->addWidget(new QLabel(QStringLiteral("Usuário"), pnDados));
    cbUser = new QComboBox(pnDados);
    cbUser->setObjectName(QStringLiteral("cbUser"));
    filters->addWidget(cbUser, 1);

    pgcLanceBox = new QTabWidget(pnDados);
    pgcLanceBox->setObjectName(QStringLiteral("pgcLanceBox"));
    tbsLacto = new QWidget;
    tbsLacto->setObjectName(QStringLiteral("tbsLacto"));
    auto* grid = new QGridLayout(tbsLacto);
    CodeRow& cop = m_lookups.add(tbsLacto, grid, 0,
                                 {"Empresa", "edtCopId", "btnCopId", "edtCopName", "COP_ID", "Consulta Empresa", skCompany},
                                 companyName, QStringLiteral("O campo Empresa é inválido"));
    edtCopId = cop.code;
    edtCopName = cop.description;
    // textEdited fires for typing but not for setText(), so a half-typed code loses its old name
    // while btnInsertClick() and btnEditClick() can fill the code and name without one wiping the
    // other.
    connect(edtCopId, &QLineEdit::textEdited, edtCopName, &QLineEdit::clear);
    grid->addWidget(new QLabel(QStringLiteral("Usuário"), tbsLacto), 1, 0);
    edtUsuId = new QLineEdit(tbsLacto);
    edtUsuId->setObjectName(QStringLiteral("edtUsuId"));
    edtUsuId->setReadOnly(true);
    edtUsuLogin = new QLineEdit(tbsLacto);
    edtUsuLogin->setObjectName(QStringLiteral("edtUsuLogin"));
    edtUsuLogin->setReadOnly(true);
    grid->addWidget(edtUsuId, 1, 1);
    grid->addWidget(edtUsuLogin, 1, 3, 1, 3);
    CodeRow& pay = m_lookups.add(tbsLacto, grid, 2,
                                 {"Forma de Pagamento", "edtPayId", "btnPayId", "edtPayDesc", "PAY_ID",
                                  "Consulta Forma de Pagamento", skPayment},
                                 [](const QString& code) {
                                     return Description(connection(), QStringLiteral("PAYMENT"),
                                                        QStringLiteral("PAY_DESCRIPTION"), QStringLiteral("PAY_ID"),
                                                        code.toInt())
                                         .trimmed();
                                 },
                                 QStringLiteral("O campo Forma de Pagamento é inválido"));
    edtPayId = pay.code;
    edtPayDesc = pay.description;
    grid->addWidget(new QLabel(QStringLiteral("Valor"), tbsLacto), 3, 0);
    edtValue = new QLineEdit(tbsLacto);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    // The property names the column this control edits, so that a refused save can be traced back
    // from a field name to the control to focus.
    edtValue->setProperty("field", QStringLiteral("LCB_VALUE"));
    edtValue->setAlignment(Qt::AlignRight);
    grid->addWidget(edtValue, 3, 1);
    rgType = new DBRadioGroup(QStringLiteral(" Tipo "), tbsLacto);
    rgType->setObjectName(QStringLiteral("rgType"));
    rgType->setProperty("field", QStringLiteral("LCB_TYPE"));
    // The position of an item is the LCB_TYPE that btnPostClick() stores: Venda 0, Sangria 1,
    // Reforço 2. Reordering the items would change the meaning of rows already saved.
    rgType->setItems({QStringLiteral("Venda"), QStringLiteral("Sangria"), QStringLiteral("Reforço")}, 3);
    grid->addWidget(rgType, 4, 0, 1, 6);
    pgcLanceBox->addTab(tbsLacto, QStringLiteral("Lançamento"));

    tbsDados = new QWidget;
    tbsDados->setObjectName(QStringLiteral("tbsDados"));
    auto* data = new QVBoxLayout(tbsDados);
    cdsEntries = new ClientDataSet(this);
    cdsEntries->setObjectName(QStringLiteral("cdsEntries"));
    // list() rebuilds both sets on each search and sets no format there, so the money format is
    // declared once here.
    cdsEntries->DeclareField(QStringLiteral("LCB_VALUE"))->setDisplayFormat(QStringLiteral(",0.00"));
    cdsSummary = new ClientDataSet(this);
    cdsSummary->setObjectName(QStringLiteral("cdsSummary"));
    cdsSummary->DeclareField(QStringLiteral("LCB_VALUE"))->setDisplayFormat(QStringLiteral(",0.00"));
    dbgLanceBox = new DBGrid(tbsDados);
    dbgLanceBox->setObjectName(QStringLiteral("dbgLanceBox"));
    dbgLanceBox->setDataSource(new DataSource(this, cdsEntries));
    dbgLanceBox->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgLanceBox->setColumns(columns({{"LCB_ID", "Código"}, {"SYS_DATE", "Lançamento"}, {"LCB_VALUE", "Valor"},
                                     {"TIPO", "Tipo"}, {"PAY_ID", "Cód Pgto"}, {"PAY_DESCRIPTION", "Forma de Pagto"},
                                     {"USU_LOGIN", "Usuário"}, {"PST_ID", "Terminal"}, {"COP_NAME", "Empresa"}}));
    dbgSummary = new DBGrid(tbsDados);
    dbgSummary->setObjectName(QStringLiteral("dbgSummary"));
    dbgSummary->setDataSource(new DataSource(this, cdsSummary));
    dbgSummary->setColumns(columns({{"TIPO", "Tipo"}, {"PAY_DESCRIPTION", "Forma de Pagto"}, {"LCB_VALUE", "Valor"}}));
    data->addWidget(dbgLanceBox, 3);
    data->addWidget(dbgSummary, 1);
    pgcLanceBox->addTab(tbsDados, QStringLiteral("Dados"));

    auto* layout = new QVBoxLayout(pnDados);
    layout->addLayout(filters);
    layout->addWidget(pgcLanceBox, 1);
    editing(false);
    resize(860, 520);
}

// The body runs before the base destructors delete the child objects, so grids and data sources
// all still exist here. Unlinking them first means the order of that deletion doesn't matter.
TFrmLanceBox::~TFrmLanceBox()
{
    for (DBGrid* g : {dbgLanceBox, dbgSummary})
        g->setDataSource(nullptr);
}

// Switches only the entry page on or off. The date and user filters and the grids also live in
// pnDados, and Qt disables the children of a disabled parent, so the panel itself is kept enabled.
// Handlers call this after their base version, so that this state is the one that stays.
void TFrmLanceBox::editing(bool on)
{
    pnDados->setEnabled(true);
    tbsLacto->setEnabled(on);
    if (on)
        pgcLanceBox->setCurrentWidget(tbsLacto);
}

void TFrmLanceBox::FormShow()
{
    TFrmPadraoCad1::FormShow();
    if (!connection().isOpen())
        return;
    // Emptied first, so that showing the form again doesn't list the users twice.
    cbUser->clear();
    cbUser->addItem(QStringLiteral("Todos"));
    const DbResult users = connection().query(
        QStringLiteral("SELECT USU_ID, USU_LOGIN FROM USERS WHERE USU_STATUS = 'A' ORDER BY USU_ID"));
    // The id leads the text, as in "7 - ANA", because chosenUser() reads it back from there;
    // changing this layout means changing that method too.
    for (int i = 0; i < users.rowCount(); ++i)
        cbUser->addItem(users.value(i, 0).toString() + QStringLiteral(" - ") + users.value(i, 1).toString().trimmed());
    // The server's date arrives as text and is read as day/month/year, so 05/03/2024 is 5 March.
    dtLancto->setDate(QDate::fromString(DateTimeServer(connection(), QStringLiteral("D")), QStringLiteral("dd/MM/yyyy")));
    FocusControl(dtLancto);
}

// Enter on a code field goes to its lookup before the base form sees it. The keypad's Enter
// carries KeypadModifier, which is masked out so that both keys count; Enter with Shift or Ctrl
// does not. Setting key to 0 marks it as used.
void TFrmLanceBox::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    const bool enter = (key == Qt::Key_Return || key == Qt::Key_Enter) && !(shift & ~Qt::KeypadModifier);
    if (enter && m_lookups.enter(focusWidget())) {
        key = 0;
        return;
    }
    TFrmPadraoCad1::FormKeyDown(key, shift);
}

int TFrmLanceBox::chosenUser() const
{
    if (cbUser->currentIndex() <= 0)
        return 0;
    return cbUser->currentText().section(QLatin1Char('-'), 0, 0).trimmed().toInt();
}

// Reads the entries once, rebuilds both sets from them and brings the "Dados" page forward. It
// doesn't check the date, so callers test that dtLancto is valid or have listed with it before.
bool TFrmLanceBox::list()
{
    const QList<finance::CashEntry> entries = finance::ListCashEntries(connection(), dtLancto->value(), chosenUser());
    cdsEntries->Close();
    // LCB_TYPE, USU_ID and COP_ID have no grid column, but btnEditClick() reads them from the
    // current row, so they must stay in the set.
    cdsEntries->CreateDataSet({def("LCB_ID", FieldType::Integer), def("SYS_DATE", FieldType::Date),
                               def("LCB_VALUE", FieldType::Money), def("LCB_TYPE", FieldType::Integer),
                               def("TIPO", FieldType::String, 10), def("PAY_ID", FieldType::Integer),
                               def("PAY_DESCRIPTION", FieldType::String, 50), def("USU_ID", FieldType::Integer),
                               def("USU_LOGIN", FieldType::String, 10), def("PST_ID", FieldType::Integer),
                               def("COP_ID", FieldType::Integer), def("COP_NAME", FieldType::String, 60)});
    for (const finance::CashEntry& e : entries) {
        cdsEntries->Append();
        const auto set = [this](const char* f, const QVariant& v) { cdsEntries->FieldByName(QString::fromLatin1(f))->setValue(v); };
        set("LCB_ID", e.id);
        set("SYS_DATE", e.date);
        cdsEntries->FieldByName(QStringLiteral("LCB_VALUE"))->setAsMoney(e.value);
        set("LCB_TYPE", e.type);
        set("TIPO", finance::CashEntryTypeName(e.type));
        set("PAY_ID", e.paymentId);
        set("PAY_DESCRIPTION", e.payment.trimmed());
        set("USU_ID", e.userId);
        set("USU_LOGIN", e.login.trimmed());
        set("COP_ID", e.companyId);
        set("COP_NAME", e.company.trimmed());
        cdsEntries->Post();
    }
    // Appending leaves the last row current; going back to the first decides which row Edit and
    // Delete act on until the user picks another.
    cdsEntries->First();
    cdsSummary->Close();
    cdsSummary->CreateDataSet({def("TIPO", FieldType::String, 10), def("PAY_DESCRIPTION", FieldType::String, 50),
                               def("LCB_VALUE", FieldType::Money)});
    // Summed from the list already in memory and not by a second query, so the totals match the
    // rows shown above them even if another user saves in between.
    for (const finance::CashEntrySum& s : finance::SummarizeCashEntries(entries)) {
        cdsSummary->Append();
        cdsSummary->FieldByName(QStringLiteral("TIPO"))->setValue(finance::CashEntryTypeName(s.type));
        cdsSummary->FieldByName(QStringLiteral("PAY_DESCRIPTION"))->setValue(s.payment.trimmed());
        cdsSummary->FieldByName(QStringLiteral("LCB_VALUE"))->setAsMoney(s.total);
        cdsSummary->Post();
    }
    cdsSummary->First();
    pgcLanceBox->setCurrentWidget(tbsDados);
    return true;
}

void TFrmLanceBox::btnSearchClick()
{
    TFrmPadraoCad1::btnSearchClick();
    editing(false);
    if (!dtLancto->value().isValid()) {
        MsgWarning(QStringLiteral("A Data deve ser preenchido !"));
        FocusControl(dtLancto);
        return;
    }
    list();
}

// Resets the kept entry as well as the controls. Without that, the id of an entry edited earlier
// would survive and the next insert would be taken for a change to it.
void TFrmLanceBox::clearEntry()
{
    m_entry = finance::CashEntry();
    for (QLineEdit* e : {edtCopId, edtCopName, edtUsuId, edtUsuLogin, edtPayId, edtPayDesc})
        e->clear();
    edtValue->setText(FormatAmount(Money()));
    rgType->button(0)->setChecked(true);
}

void TFrmLanceBox::btnInsertClick()
{
    TFrmPadraoCad1::btnInsertClick();
    editing(true);
    clearEntry();
    const SessionUser& user = CurrentSession().user();
    // Set after clearEntry(), which would wipe it. The user's controls are read-only, and
    // btnPostClick() takes the user from m_entry and not from them.
    m_entry.userId = user.id;
    edtUsuId->setText(QString::number(user.id));
    edtUsuLogin->setText(user.login);
    edtCopId->setText(GetSystemParameter(connection(), QStringLiteral("COMPANY"), QString()).trimmed());
    // Runs the company lookup as if Enter had been pressed on the code, so the default company
    // gets its name and the same check as a typed one.
    if (!edtCopId->text().isEmpty())
        m_lookups.enter(edtCopId);
    FocusControl(edtPayId);
}

// Copies the current grid row into the controls without asking the database again, so the values
// are those of the last search. Does nothing while no list is loaded or it is empty.
void TFrmLanceBox::btnEditClick()
{
    if (!cdsEntries->Active() || cdsEntries->IsEmpty())
        return;
    TFrmPadraoCad1::btnEditClick();
    editing(true);
    clearEntry();
    const auto field = [this](const char* f) { return cdsEntries->FieldByName(QString::fromLatin1(f)); };
    // Id, date and user are kept apart from the controls: the id makes the save an update, and the
    // other two stay as stored whoever edits the entry.
    m_entry.id = field("LCB_ID")->asInteger();
    m_entry.date = field("SYS_DATE")->asDate();
    m_entry.userId = field("USU_ID")->asInteger();
    edtCopId->setText(field("COP_ID")->asString());
    edtCopName->setText(field("COP_NAME")->asString());
    edtUsuId->setText(field("USU_ID")->asString());
    edtUsuLogin->setText(field("USU_LOGIN")->asString());
    edtPayId->setText(field("PAY_ID")->asString());
    edtPayDesc->setText(field("PAY_DESCRIPTION")->asString());
    edtValue->setText(FormatAmount(field("LCB_VALUE")->asMoney()));
    // Kept within the three buttons, so a stored type of 5 selects button 2 and a negative one
    // button 0 instead of asking for a button that isn't there.
    rgType->button(qBound(0, field("LCB_TYPE")->asInteger(), 2))->setChecked(true);
    FocusControl(edtPayId);
}

void TFrmLanceBox::btnDeleteClick()
{
    // The tests run from left to right, so the question is asked only when there is a row to
    // delete.
    if (!cdsEntries->Active() || cdsEntries->IsEmpty()
        || !MsgConfirm(QStringLiteral("Deseja excluir este Registro? ")))
        return;
    const Outcome r = finance::DeleteCashEntry(connection(), cdsEntries->FieldByName(QStringLiteral("LCB_ID"))->asInteger());
    if (!r.ok())
        ShowOutcome(this, r);
    else
        list();
}

// Saves a copy, so m_entry is unchanged if the save is refused. The base handler and the clearing
// run only after success; until then the typed values stay on screen to be corrected.
void TFrmLanceBox::btnPostClick()
{
    finance::CashEntry e = m_entry;
    e.companyId = edtCopId->text().trimmed().toInt();
    e.paymentId = edtPayId->text().trimmed().toInt();
    // Text that can't be read as an amount becomes a default Money, so it is up to SaveCashEntry()
    // to accept or refuse it.
    e.value = ParseAmount(edtValue->text()).value_or(Money());
    e.type = rgType->itemIndex();
    // A new entry is dated by the filter above the pages. An edited one keeps its own date, even
    // if the filter was changed after the search.
    if (e.id == 0)
        e.date = dtLancto->value();
    const Outcome saved = finance::SaveCashEntry(connection(), e);
    if (!saved.ok()) {
        ShowOutcome(this, saved, [this](const QString& field) -> QWidget* {
            // dtLancto has no "field" property, so its column is matched by hand; other names go
            // to the general search.
            if (field == QLatin1String("SYS_DATE"))
                return dtLancto;
            return FindFieldControl(this, field);
        });
        return;
    }
    TFrmPadraoCad1::btnPostClick();
    editing(false);
    clearEntry();
    // The save has already succeeded here; without a valid filter date only the new listing is
    // skipped.
    if (dtLancto->value().isValid())
        list();
}

void TFrmLanceBox::btnCancelClick()
{
    TFrmPadraoCad1::btnCancelClick();
    editing(false);
    clearEntry();
}
