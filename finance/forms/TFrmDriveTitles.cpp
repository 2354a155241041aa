/*
 * Edits one receivable title, the one behind the current search row. On first show FormShow opens
 * it, puts an unpaid title into edit or locks a paid one, and keeps its charges and resend count
 * as a starting point. Bound controls write to cdsAccountReceivable through m_source, while the
 * customer, resend count and anticipated mode are copied by hand in FormShow, customerChanged and
 * btnPostClick. Saving compares the charges with the starting ones, posts the record and sends it
 * with ApplyTitle. The data set belongs to the data module passed in, so the cancel and exit
 * buttons must drop a pending edit before closing.
 */
#include "finance/forms/TFrmDriveTitles.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/search/SearchKinds.h"
#include "core/sql/SqlRoutines.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

TFrmDriveTitles::TFrmDriveTitles(TDmAccReceivable& dm, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_source(new DataSource(this, dm.cdsAccountReceivable))
    , m_lookups(this)
{
    setObjectName(QStringLiteral("FrmDriveTitles"));
    setWindowTitle(QStringLiteral("Manutenção de Titulos"));
    m_source->setObjectName(QStringLiteral("dsDriveAccReceivable"));
    pnDados = new QFrame(this);
    pnDados->setObjectName(QStringLiteral("pnDados"));
    auto* grid = new QGridLayout(pnDados);
    int row = 0;
    // Places a caption and its editor side by side in the current row. Captions at columns 0 and 2
    // share one row, and the row moves on only where the code below increments it.
    const auto labelled = [&](const char* caption, QWidget* w, int column = 0) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), pnDados), row, column);
        grid->addWidget(w, row, column + 1);
    };
    const auto money = [&](const char* name, const char* field) {
        auto* e = new DBCurrencyEdit(pnDados);
        e->setObjectName(QString::fromLatin1(name));
        e->setDataSource(m_source);
        e->setDataField(QString::fromLatin1(field));
        return e;
    };
    const auto edit = [&](const char* name, const char* field, bool readOnly) {
        auto* e = new DBEdit(pnDados);
        e->setObjectName(QString::fromLatin1(name));
        e->setDataSource(m_source);
        e->setDataField(QString::fromLatin1(field));
        e->setFieldReadOnly(readOnly);
        e->setReadOnly(readOnly);
        return e;
    };
    // The lookup matches only people whose PEO_STATUS is 'A'. customerChanged depends on the
    // description staying empty when a code is not accepted.
    CodeRow& customer = m_lookups.add(
        pnDados, grid, row++, {"Cliente", "dbePeop", "btnPeoId", "DBEdit1", "PEO_ID", "Consulta Clientes", skPeople},
        [this](const QString& code) {
            return Description(m_dm.Connection(), QStringLiteral("PEOPLE"), QStringLiteral("PEO_NAME"), QStringLiteral("PEO_ID"),
                               code.toInt(), QStringLiteral(" AND PEO_STATUS = 'A'"));
        },
        QStringLiteral("O campo cliente é inválido!"));
    dbePeop = customer.code;
    btnPeoId = customer.button;
    DBEdit1 = customer.description;
    DBEdit2 = edit("DBEdit2", "ACR_ID", true);
    labelled("Título", DBEdit2);
    dbeNumparc = edit("dbeNumparc", "ACR_NUMBERPARC", false);
    labelled("Parcela", dbeNumparc, 2);
    ++row;
    DBDateEdit2 = new DBDateEdit(pnDados);
    DBDateEdit2->setObjectName(QStringLiteral("DBDateEdit2"));
    DBDateEdit2->setDataSource(m_source);
    DBDateEdit2->setDataField(QStringLiteral("ACR_SYSDATE"));
    DBDateEdit2->setReadOnly(true);
    labelled("Data Compra", DBDateEdit2);
    dtVencimento = new DBDateEdit(pnDados);
    dtVencimento->setObjectName(QStringLiteral("dtVencimento"));
    dtVencimento->setDataSource(m_source);
    dtVencimento->setDataField(QStringLiteral("ACR_DATEVENCTO"));
    labelled("Vencimento", dtVencimento, 2);
    ++row;
    rxdValueJuro = money("rxdValueJuro", "ACR_VALUEJURO");
    labelled("Juro", rxdValueJuro);
    rxdValueMulta = money("rxdValueMulta", "ACR_VALUEMULTA");
    labelled("Multa", rxdValueMulta, 2);
    ++row;
    rxdValueAcrescimo = money("rxdValueAcrescimo", "ACR_VALUEACRESCIMO");
    labelled("Acréscimo", rxdValueAcrescimo);
    rxdValueDiscount = money("rxdValueDiscount", "ACR_VALUEDISCOUNT");
    labelled("Desconto", rxdValueDiscount, 2);
    ++row;
    DBEdit24 = edit("DBEdit24", "TOTAL", true);
    labelled("Valor Total", DBEdit24);
    ++row;
    DBRichEdit1 = new DBMemo(pnDados);
    DBRichEdit1->setObjectName(QStringLiteral("DBRichEdit1"));
    DBRichEdit1->setDataSource(m_source);
    DBRichEdit1->setDataField(QStringLiteral("ACR_NOTE"));
    grid->addWidget(new QLabel(QStringLiteral("Obs"), pnDados), row, 0);
    grid->addWidget(DBRichEdit1, row++, 1, 1, 3);
    dbgDuplicateImp = new DBRadioGroup(QStringLiteral(" Duplicata Impressa ?  "), pnDados);
    dbgDuplicateImp->setObjectName(QStringLiteral("dbgDuplicateImp"));
    dbgDuplicateImp->setItems({QStringLiteral("Sim"), QStringLiteral("Não")}, 2);
    // Maps the buttons by position: the first, "Sim", is stored as S and the second, "Não", as N.
    // Reordering the items means reordering these values.
    dbgDuplicateImp->setStorage({ChoiceStorage::Values, {QStringLiteral("S"), QStringLiteral("N")}});
    dbgDuplicateImp->setDataSource(m_source);
    dbgDuplicateImp->setDataField(QStringLiteral("ACR_PRINTBILLET"));
    grid->addWidget(dbgDuplicateImp, row, 0, 1, 2);
    // Has no data field. FormShow checks a button from ACR_REMDESCTO and btnPostClick writes the
    // choice back, with index 0 standing for "Sim".
    rgDuplicateAntecipada = new DBRadioGroup(QStringLiteral(" Modalidade  Antecipada "), pnDados);
    rgDuplicateAntecipada->setObjectName(QStringLiteral("rgDuplicateAntecipada"));
    rgDuplicateAntecipada->setItems({QStringLiteral("Sim"), QStringLiteral("Não")}, 2);
    grid->addWidget(rgDuplicateAntecipada, row++, 2, 1, 2);
    lblReenvio = new QLabel(QStringLiteral("Reenvio"), pnDados);
    // Not bound either: FormShow fills it from ACR_REENVIO. The spin box clamps to its range, so a
    // stored 120 would show as 99, while m_storedResend keeps 120.
    SeReenvio = new QSpinBox(pnDados);
    SeReenvio->setObjectName(QStringLiteral("SeReenvio"));
    SeReenvio->setRange(0, 99);
    grid->addWidget(lblReenvio, row, 0);
    grid->addWidget(SeReenvio, row++, 1);
    DBEdit3 = edit("DBEdit3", "ACR_LINDIGIT", true);
    // The field is read-only for typing; the event filter adds Delete as the way to empty it.
    DBEdit3->installEventFilter(this);
    grid->addWidget(new QLabel(QStringLiteral("Linha Digitável"), pnDados), row, 0);
    grid->addWidget(DBEdit3, row++, 1, 1, 3);

    btnPost = new BitButton(QStringLiteral("&Gravar"), this);
    btnPost->setObjectName(QStringLiteral("btnPost"));
    btnCancel = new BitButton(QStringLiteral("&Cancelar"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnSair = new BitButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPost);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnSair);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnDados, 1);
    layout->addLayout(buttons);
    ConnectGuarded(btnPost, &QPushButton::clicked, this, &TFrmDriveTitles::btnPostClick);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &TFrmDriveTitles::btnCancelClick);
    connect(btnSair, &QPushButton::clicked, this, [this] {
        // The data set outlives the dialog, so an edit left pending here would still be there for
        // its next user.
        if (m_dm.cdsAccountReceivable->Active())
            m_dm.cdsAccountReceivable->Cancel();
        done(QDialog::Rejected);
    });
    // Enter on a code field runs its lookup and, once a customer name is present, jumps to the
    // interest. Without a name the focus is not moved on from here. Other keys are left to
    // EnterMovesFocus.
    new KeyPreview(this, [this](QKeyEvent* e) {
        if (IsEnterKeyPress(e) && m_lookups.enter(focusWidget())) {
            if (!DBEdit1->text().isEmpty())
                rxdValueJuro->setFocus(Qt::OtherFocusReason);
            return true;
        }
        return EnterMovesFocus(this, e);
    });
    resize(620, 460);
}

void TFrmDriveTitles::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance on restoring a minimized
    // window. Together with m_shown this loads the title once; a second load would reopen it over
    // the clerk's changes.
    if (!event->spontaneous() && !m_shown) {
        m_shown = true;
        RunGuarded(this, QStringLiteral("FormShow"), [this] { FormShow(); });
    }
}

bool TFrmDriveTitles::eventFilter(QObject* watched, QEvent* event)
{
    // Clearing the digitable line changes what saving does: btnPostClick takes its short path
    // while the line is filled, and the full save once it is empty. The change stays in the data
    // set until the title is posted and applied.
    if (watched == DBEdit3 && event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        ClientDataSet& t = *m_dm.cdsAccountReceivable;
        if (t.Active() && !t.IsEmpty()) {
            // The field can be changed only in edit state, and calling Edit() just when needed
            // leaves an edit in progress alone.
            if (t.State() != DataSetState::Edit)
                t.Edit();
            t.FieldByName(QStringLiteral("ACR_LINDIGIT"))->clear();
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmDriveTitles::FormShow()
{
    // Without a search row no title is opened and the dialog stays as built, which is why the
    // handlers test the data set before using it.
    ClientDataSet& search = *m_dm.cdsSearchAccReceivable;
    if (!search.Active() || search.IsEmpty())
        return;
    const ReceivableRow row = m_dm.CurrentSearchRow();
    m_dm.OpenTitle(row);
    ClientDataSet& t = *m_dm.cdsAccountReceivable;
    // The search row's own title (a title set by instalment label can hold others).
    if (t.RecordCount() > 1 && !t.Locate(QStringLiteral("ACR_ID"), row.id))
        t.Locate(QStringLiteral("ACR_ID"), row.grouped);
    // The resend count and anticipated mode concern billet titles only; for others they are hidden
    // but still filled and still saved.
    lblReenvio->setVisible(row.billet);
    SeReenvio->setVisible(row.billet);
    rgDuplicateAntecipada->setVisible(row.billet);
    const DataField* resend = t.FieldByName(QStringLiteral("ACR_REENVIO"));
    // A null count is read as 0, giving ResendAfterEdit a number to work from.
    m_storedResend = resend->isNull() ? 0 : resend->asInteger();
    SeReenvio->setValue(m_storedResend);
    dbePeop->setText(t.FieldByName(QStringLiteral("PEO_ID"))->asString());
    DBEdit1->setText(t.FieldByName(QStringLiteral("PEO_NAME"))->asString());
    const bool paid = row.paymentDate.isValid();
    if (!paid) {
        t.Edit();
        // The search row spells the mode as SIM, the title as S or N. Unless the search says SIM,
        // the title is set to N; if it does, the title's own value stays.
        if (search.FieldByName(QStringLiteral("ACR_REMDESCTO"))->asString().trimmed() != QLatin1String("SIM"))
            t.FieldByName(QStringLiteral("ACR_REMDESCTO"))->setAsString(QStringLiteral("N"));
        // The interest computed by the search replaces the stored one. It has to be in place
        // before ChargesOf is taken below, or it would later count as a change by the clerk.
        t.FieldByName(QStringLiteral("ACR_VALUEJURO"))->setAsMoney(row.interest);
        rxdValueJuro->setFocus(Qt::OtherFocusReason);
    } else {
        // Disabling the panel locks every control inside it. Cancel and exit sit outside, so a
        // paid title can still be viewed and closed.
        pnDados->setEnabled(false);
        btnPost->setEnabled(false);
    }
    // Taken once the interest is the one the search computed: saving an unchanged
    // title keeps its boleto number.
    OpenValues = ChargesOf(t);
    // Read after the default above is applied, so the button shows the value held in the record.
    const bool anticipated = t.FieldByName(QStringLiteral("ACR_REMDESCTO"))->asString().trimmed() == QLatin1String("S");
    rgDuplicateAntecipada->button(anticipated ? 0 : 1)->setChecked(true);
}

// Returns true when the customer is unchanged or was found, and false when the lookup gives no
// name. A new customer is written to the title, so the data set must already be in edit state.
bool TFrmDriveTitles::customerChanged()
{
    ClientDataSet& t = *m_dm.cdsAccountReceivable;
    const QString code = dbePeop->text().trimmed();
    // An unchanged code skips the lookup, so a title can still be saved when its customer no
    // longer has status 'A'. The comparison is by text: 007 against a stored 7 goes through the
    // lookup and is then stored as 7.
    if (code == t.FieldByName(QStringLiteral("PEO_ID"))->asString().trimmed())
        return true;
    // Run again here because the clerk may have typed a code and pressed save without Enter,
    // leaving the description out of step.
    m_lookups.enter(dbePeop);
    if (DBEdit1->text().trimmed().isEmpty())
        return false;
    t.FieldByName(QStringLiteral("PEO_ID"))->setAsInteger(code.toInt());
    t.FieldByName(QStringLiteral("PEO_NAME"))->setAsString(DBEdit1->text());
    return true;
}

void TFrmDriveTitles::btnPostClick()
{
    ClientDataSet& t = *m_dm.cdsAccountReceivable;
    if (!t.Active() || t.IsEmpty())
        return;
    const bool anticipated = rgDuplicateAntecipada->itemIndex() == 0;
    // A filled digitable line means the boleto has gone to the bank. Only the anticipated mode is
    // then saved, directly through the connection; the other edits are not posted and the dialog
    // stays open.
    if (!t.FieldByName(QStringLiteral("ACR_LINDIGIT"))->asString().trimmed().isEmpty()) {
        const Outcome saved = SaveAnticipatedMode(m_dm.Connection(), t.FieldByName(QStringLiteral("ACR_ID"))->asInteger(), anticipated);
        if (saved.ok())
            MsgWarning(QStringLiteral("Boleto já transmitido para o banco, para reimprimir com uma nova data de vencimento faça "
                                      "pelo o site do banco!"));
        else
            ShowOutcome(this, saved);
        return;
    }
    // Checked before the record is touched, so a missing due date leaves the data set as it was.
    if (!dtVencimento->value().isValid()) {
        MsgWarning(QStringLiteral("A Data de vencimento deve ser preencido!"));
        dtVencimento->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Post() ends the edit state, so a second try after a failed ApplyTitle has to enter it again.
    if (t.State() != DataSetState::Edit)
        t.Edit();
    if (!customerChanged())
        return;
    t.FieldByName(QStringLiteral("ACR_NUMBERPARC"))->setAsString(dbeNumparc->text().trimmed());
    // Must follow the edits to the charges and precede Post(): it weighs the charges at opening
    // against the present ones, along with the stored count and the one in the spin box.
    t.FieldByName(QStringLiteral("ACR_REENVIO"))
        ->setAsInteger(ResendAfterEdit(OpenValues, ChargesOf(t), m_storedResend, SeReenvio->value()));
    t.FieldByName(QStringLiteral("ACR_REMDESCTO"))->setAsString(anticipated ? QStringLiteral("S") : QStringLiteral("N"));
    t.Post();
    // Post() only completes the change in the data set; ApplyTitle sends it on. On failure the
    // dialog stays open with the clerk's values, and accept() is reached only after success.
    if (!m_dm.ApplyTitle()) {
        MsgError(m_dm.LastApplyError());
        return;
    }
    accept();
}

void TFrmDriveTitles::btnCancelClick()
{
    // The data set may not be open, since FormShow returns early without a search row.
    if (m_dm.cdsAccountReceivable->Active())
        m_dm.cdsAccountReceivable->Cancel();
    done(QDialog::Rejected);
}
