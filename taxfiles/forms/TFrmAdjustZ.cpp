/*
 * Builds an editing window over cdsReadAdZ and cdsReadAdZAlqta and hands the work of its buttons
 * to m_adjustment. Insert, edit, save and inactivate call the adjustment first and the base form's
 * handler only when it succeeded, so the form does not change mode after a refusal. The bound
 * editors work on the datasets, while the ECF date sits in a plain line edit and reaches the
 * adjustment as an argument of Save. Saving and inactivating both end in finish, which closes the
 * window.
 */
#include "taxfiles/forms/TFrmAdjustZ.h"

#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"
#include "registrations/TDmBasic.h"
#include "taxfiles/forms/TFrmTotAlqta.h"
#include "taxfiles/forms/TitledColumn.h"

#include <QGridLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// One editor to build: the dataset column it is bound to and its caption. The caption is read as
// UTF-8 because some captions carry accents.
struct Column {
    const char* field;
    const char* label;
};

// Lays the columns out in rows of `perRow` label-field pairs; money columns get an
// amount editor.
void AddFields(QWidget* page, QGridLayout* grid, DataSource* source, std::initializer_list<Column> columns, bool money,
               int perRow, int firstRow = 0)
{
    int i = 0;
    for (const Column& c : columns) {
        // Each pair takes two grid columns. With perRow 3 and firstRow 1, the item with i = 4 goes
        // to row 1 + 4 / 3 = 2, its label to column (4 % 3) * 2 = 2 and its editor to column 3.
        const int row = firstRow + i / perRow;
        const int col = (i % perRow) * 2;
        grid->addWidget(new QLabel(QString::fromUtf8(c.label), page), row, col);
        QWidget* editor = nullptr;
        if (money) {
            auto* e = new DBCurrencyEdit(page);
            e->setDataSource(source);
            e->setDataField(QString::fromLatin1(c.field));
            editor = e;
        } else {
            auto* e = new DBEdit(page);
            e->setDataSource(source);
            e->setDataField(QString::fromLatin1(c.field));
            editor = e;
        }
        // The object name is derived from the column, so RDZ_COO gives "dbeRDZ_COO"; renaming a
        // column here also renames its widget.
        editor->setObjectName(QStringLiteral("dbe") + QString::fromLatin1(c.field));
        grid->addWidget(editor, row, col + 1);
        ++i;
    }
}

} // namespace

TFrmAdjustZ::TFrmAdjustZ(DbConnection& connection, TDmBasic& basic, const ZReductionAdjustment::Printer& printer,
                         const QString& ecfDate, QWidget* parent)
    : TFrmPadraoCad1(parent)
    , m_basic(basic)
    , m_adjustment(connection, basic)
    , m_printer(printer)
    , m_reduction(new DataSource(this, basic.cdsReadAdZ))
    , m_rates(new DataSource(this, basic.cdsReadAdZAlqta))
{
    setObjectName(QStringLiteral("FrmAdjustZ"));
    setWindowTitle(QStringLiteral("Ajuste Redução Z"));
    // The reduction comes from the dataset the window is opened over, so the base form's code
    // entry and search are not offered.
    lblCodigo->hide();
    edtCodigo->hide();
    btnSearch->hide();
    resize(900, 600);

    auto* layout = new QVBoxLayout(pnDados);
    auto* header = new QWidget(pnDados);
    header->setObjectName(QStringLiteral("pnHeader"));
    auto* grid = new QGridLayout(header);
    grid->addWidget(new QLabel(QStringLiteral("Data Movto"), header), 0, 0);
    auto* day = new DBDateEdit(header);
    day->setObjectName(QStringLiteral("dbeSYS_DATE"));
    day->setDataSource(m_reduction);
    day->setDataField(QStringLiteral("SYS_DATE"));
    grid->addWidget(day, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Data Ecf"), header), 0, 2);
    edtDataEcf = new QLineEdit(header);
    edtDataEcf->setObjectName(QStringLiteral("edtDataEcf"));
    // With this mask Qt keeps the separators in text(), so an untouched field reads as "//" and
    // not as an empty string. Code that takes the text, such as Save, has to expect that.
    edtDataEcf->setInputMask(QStringLiteral("99/99/9999"));
    // The edit has no data binding, so the property carries the name of the column it stands for.
    edtDataEcf->setProperty("field", QStringLiteral("RDZ_DATEIMP"));
    edtDataEcf->setText(ecfDate);
    grid->addWidget(edtDataEcf, 0, 3);
    chkInativo = new DBCheckBox(QStringLiteral("Inativo"), header);
    chkInativo->setObjectName(QStringLiteral("chkInativo"));
    chkInativo->setDataSource(m_reduction);
    chkInativo->setDataField(QStringLiteral("RDZ_STATUS"));
    // The first value belongs to the ticked box: "I" for inactive, "A" for active.
    chkInativo->setValues(QStringLiteral("I"), QStringLiteral("A"));
    grid->addWidget(chkInativo, 0, 5);
    // Row 0 already holds the two dates and the check box, so the fields start at row 1. Eighteen
    // fields at three pairs a row fill rows 1 to 6.
    AddFields(header, grid, m_reduction,
              {{"RDZ_NUMSERIE", "Nro Série"}, {"RDZ_NUMSERIEMFD", "Serie MFD"}, {"RDZ_NUMECF", "Nro ECF"},
               {"RDZ_NUMLOJA", "Nro Loja"}, {"RDZ_COOINI", "COO Inicial"}, {"RDZ_COOFIM", "COO Final"},
               {"RDZ_COO", "COO"}, {"RDZ_GNF", "GNF"}, {"RDZ_CRO", "CRO"}, {"RDZ_CRZ", "CRZ"}, {"RDZ_CCF", "CCF"},
               {"RDZ_NCN", "NCN"}, {"RDZ_GRG", "GRG"}, {"RDZ_GNFC", "GNFC"}, {"RDZ_CCDC", "CCDC"}, {"RDZ_CFC", "CFC"},
               {"RDZ_CFD", "CFD"}, {"RDZ_CDC", "CDC"}},
              false, 3, 1);
    layout->addWidget(header);

    pgcDados = new QTabWidget(pnDados);
    pgcDados->setObjectName(QStringLiteral("pgcDados"));
    auto* ratesPage = new QWidget(pgcDados);
    auto* ratesLayout = new QVBoxLayout(ratesPage);
    grdAlqta = new DBGrid(ratesPage);
    grdAlqta->setObjectName(QStringLiteral("grdAlqta"));
    grdAlqta->setDataSource(m_rates);
    grdAlqta->setColumns({TitledColumn("RDA_SEQUENCE", "Sequência"), TitledColumn("RDA_INDICE", "Índice"),
                          TitledColumn("RDA_TYPE", "Tipo"), TitledColumn("RDA_ALIQUOTA", "Aliquota"),
                          TitledColumn("RDA_TOTALAQTA", "Total")});
    ratesLayout->addWidget(grdAlqta);
    btnAlterarAlqta = new BitButton(QStringLiteral("Alterar"), ratesPage);
    btnAlterarAlqta->setObjectName(QStringLiteral("btnAlterarAlqta"));
    ratesLayout->addWidget(btnAlterarAlqta);
    pgcDados->addTab(ratesPage, QStringLiteral("Alíquota(s)"));

    // Adds one tab of amount editors, one label-field pair per row, all bound to the same
    // reduction as the header. The captures by reference are fine only because the lambda is used
    // within the constructor.
    const auto moneyPage = [&](const char* title, std::initializer_list<Column> columns) {
        auto* page = new QWidget(pgcDados);
        auto* g = new QGridLayout(page);
        AddFields(page, g, m_reduction, columns, true, 1);
        pgcDados->addTab(page, QString::fromUtf8(title));
    };
    moneyPage("ICMS", {{"RDZ_TOTICMS", "Total ICMS"}, {"RDZ_CANCICMS", "Cancelamento ICMS"}, {"RDZ_DSCTICMS", "Desconto ICMS"},
                       {"RDZ_ACRICMS", "Acrescimo ICMS"}, {"RDZ_STICMS", "Substituicao Tributaria ICMS"},
                       {"RDZ_ISEICMS", "Isento ICMS"}, {"RDZ_NTRICMS", "Nao Tributado ICMS"}});
    moneyPage("ISSQN", {{"RDZ_TOTISSQN", "Total ISSQN"}, {"RDZ_CANCISSQN", "Cancelamento ISSQN"},
                        {"RDZ_DSCTISSQN", "Desconto ISSQN"}, {"RDZ_ACRISSQN", "Acrescimo ISSQN"},
                        {"RDZ_STISSQN", "Substituicao Tributaria ISSQN"}, {"RDZ_ISEISSQN", "Isento ISSQN"},
                        {"RDZ_NTRISSQN", "Nao Tributado ISSQN"}});
    moneyPage("Totais", {{"RDZ_SALETOT", "Valor Grande Total"}, {"RDZ_SALEBRT", "Valor Venda Bruta"},
                         {"RDZ_SALELIQ", "Venda Liquida"}, {"RDZ_SALETRO", "Total Troco"},
                         {"RDZ_TOTOPNF", "Total Operacao Nao Fiscal"}, {"RDZ_CANCOPNF", "Cancelamento OPNF"},
                         {"RDZ_DSCTOPNF", "Desconto OPN"}, {"RDZ_ACROPNF", "Acrescimo OPNF"}});
    // The stretch factor gives the spare height to the tabs and keeps the header at its natural
    // size.
    layout->addWidget(pgcDados, 1);

    ConnectGuarded(btnAlterarAlqta, &QPushButton::clicked, this, &TFrmAdjustZ::btnAlterarAlqtaClick);
}

void TFrmAdjustZ::btnInsertClick()
{
    // The new reduction starts from the printer stored at construction, not from the one of the
    // record on show.
    const Outcome r = m_adjustment.New(m_printer);
    if (!ShowOutcome(this, r))
        return;
    TFrmPadraoCad1::btnInsertClick();
    // The date given to the constructor belongs to the reduction the window was opened on, so it
    // must not carry over to a new one.
    edtDataEcf->clear();
    FocusField(this, QStringLiteral("SYS_DATE"));
}

void TFrmAdjustZ::btnEditClick()
{
    const Outcome r = m_adjustment.Edit();
    // Nothing means there is no reduction to edit and no message to show, so it is sorted out
    // before ShowOutcome.
    if (r.kind == Outcome::Nothing || !ShowOutcome(this, r))
        return;
    TFrmPadraoCad1::btnEditClick();
}

void TFrmAdjustZ::btnAlterarAlqtaClick()
{
    TFrmTotAlqta dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A dialog accepted without an amount counts as a total of zero.
    ShowOutcome(this, m_adjustment.SetRateTotal(dialog.total().value_or(Money())));
}

void TFrmAdjustZ::btnPostClick()
{
    // The ECF date goes along as typed text; checking it is left to the adjustment, whose refusal
    // comes back through ShowOutcome.
    const Outcome r = m_adjustment.Save(edtDataEcf->text());
    if (!ShowOutcome(this, r))
        return; // stays in editing
    TFrmPadraoCad1::btnPostClick();
    finish();
}

void TFrmAdjustZ::btnDeleteClick()
{
    // The lambda may run more than once: each run passes on whether a confirmation has been given
    // so far, and RunConfirmed asks in between. Only a result of Done closes the window, so a
    // declined question leaves it open.
    const Outcome r = RunConfirmed(this, [this](const Confirmations& answers) { return m_adjustment.Inactivate(answers.any()); });
    if (r.kind != Outcome::Done)
        return;
    TFrmPadraoCad1::btnDeleteClick();
    finish();
}

void TFrmAdjustZ::btnCancelClick()
{
    // The adjustment drops its changes before the base form leaves editing mode. The window stays
    // open and m_accepted stays as it was.
    m_adjustment.Cancel();
    TFrmPadraoCad1::btnCancelClick();
}

void TFrmAdjustZ::finish()
{
    // Set before the signal, so that a slot of closedWithOk that asks accepted() already gets
    // true.
    m_accepted = true;
    emit closedWithOk();
    closeForm();
}
