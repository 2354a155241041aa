/*
 * Takes one manual stock adjustment for a fixed product and posts it in the direction the subclass
 * chose. The constructor builds the controls and fills in the defaults, showEvent looks up the
 * company's name, and Enter leads from field to field until the quantity field saves.
 * btnGravarClick gathers the values into one StockAdjustRequest and leaves the checking to
 * PostStockAdjustment; controlOf turns the field of a refusal into the control to focus. A
 * successful save stores the document key in m_saved before the dialog closes, so the opener can
 * read savedDocument() afterwards.
 */
#include "stock/forms/TFrmAdjustStock.h"

#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/params/SystemParameters.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/session/Session.h"
#include "platform/db/DbConnection.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBDateEdit.h"
#include "stock/StockAdjustment.h"
#include "stock/forms/StockFormHelpers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TFrmAdjustStock::TFrmAdjustStock(DbConnection& connection, StockDirection direction, int productId,
                                 const QString& description, QWidget* parent)
    : QDialog(parent)
    , m_db(connection)
    , m_direction(direction)
    , m_productId(productId)
{
    setModal(true);
    resize(560, 260);
    auto* grid = new QGridLayout;
    const auto label = [this, grid](const char* text, int row, int col) {
        grid->addWidget(new QLabel(QString::fromUtf8(text), this), row, col);
    };
    label("Empresa", 0, 0);
    dbeIdCompany = new QLineEdit(this);
    dbeIdCompany->setObjectName(QStringLiteral("dbeIdCompany"));
    // Nine digits keep the code at 999999999 or less, which fits the int that CompanyName converts
    // it to.
    dbeIdCompany->setMaxLength(9);
    InstallCodeField(dbeIdCompany, Guarded(this, QStringLiteral("dbeIdCompany"), [this] { btnIdCompanyClick(); }));
    grid->addWidget(dbeIdCompany, 0, 1);
    btnIdCompany = new BitButton(QStringLiteral("..."), this);
    btnIdCompany->setObjectName(QStringLiteral("btnIdCompany"));
    grid->addWidget(btnIdCompany, 0, 2);
    edtDescCompany = new QLineEdit(this);
    edtDescCompany->setObjectName(QStringLiteral("edtDescCompany"));
    edtDescCompany->setReadOnly(true);
    // Without a focus policy the read-only fields stay out of the tab chain, so focusNextChild on
    // Enter skips them.
    edtDescCompany->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(edtDescCompany, 0, 3);

    label("Data do Ajuste", 1, 0);
    dtAjuste = new DBDateEdit(this);
    dtAjuste->setObjectName(QStringLiteral("dtAjuste"));
    grid->addWidget(dtAjuste, 1, 1);
    label("Tipo de Ajuste", 1, 2);
    dbcTipoAjuste = new QComboBox(this);
    dbcTipoAjuste->setObjectName(QStringLiteral("dbcTipoAjuste"));
    // The request carries the index in this list, not the text, so sorting the combo or inserting
    // an entry would change the kind that is posted.
    dbcTipoAjuste->addItems(StockAdjustKindNames());
    grid->addWidget(dbcTipoAjuste, 1, 3);

    label("Produto", 2, 0);
    // The padding is for display only: product 42 shows as 00042, while the save sends
    // m_productId.
    edtCodProduct = new QLineEdit(QString::number(productId).rightJustified(5, QLatin1Char('0')), this);
    edtCodProduct->setObjectName(QStringLiteral("edtCodProduct"));
    edtCodProduct->setReadOnly(true);
    edtCodProduct->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(edtCodProduct, 2, 1);
    edtDescProduct = new QLineEdit(description, this);
    edtDescProduct->setObjectName(QStringLiteral("edtDescProduct"));
    edtDescProduct->setReadOnly(true);
    edtDescProduct->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(edtDescProduct, 2, 2, 1, 2);
    label("Qtde", 3, 0);
    dbeQtde = new QLineEdit(this);
    dbeQtde->setObjectName(QStringLiteral("dbeQtde"));
    grid->addWidget(dbeQtde, 3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnGravar = new BitButton(QStringLiteral("&Gravar"), this);
    btnGravar->setObjectName(QStringLiteral("btnGravar"));
    btnCancelar = new BitButton(QStringLiteral("&Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnSair = new BitButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    for (BitButton* b : {btnGravar, btnCancelar, btnSair}) {
        // A QPushButton in a QDialog is auto-default unless told otherwise, and would then take
        // Enter itself while focused.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // The new document's defaults: the shop's company, the server's date, "ACERTO".
    dbeIdCompany->setText(StockCountCompany(m_db));
    dtAjuste->setDate(ServerDate(m_db));
    dbcTipoAjuste->setCurrentIndex(0);

    ConnectGuarded(btnGravar, &QPushButton::clicked, this, &TFrmAdjustStock::btnGravarClick);
    ConnectGuarded(btnIdCompany, &QPushButton::clicked, this, &TFrmAdjustStock::btnIdCompanyClick);
    // Both buttons do what Esc does: the dialog closes as rejected and nothing is posted.
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmAdjustStock::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The constructor sets only the company's code, so its name is looked up here. The focus then
    // goes to the quantity, which has no default.
    RunGuarded(this, QStringLiteral("FormShow"), [this] {
        if (!dbeIdCompany->text().trimmed().isEmpty())
            dbeIdCompanyReturn();
        dbeQtde->setFocus(Qt::OtherFocusReason);
    });
}

// Enter is handled here and not passed to QDialog; other keys, Esc included, keep the dialog's
// usual handling.
void TFrmAdjustStock::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    QWidget* focus = focusWidget();
    RunGuarded(this, QStringLiteral("FormKeyDown"), [this, focus] {
        if (focus == dbeIdCompany)
            dbeIdCompanyReturn();
        // This test also runs after the company branch, so Enter on the company shows its name and
        // then moves on, while on the quantity it saves.
        if (focus == dbeQtde)
            btnGravarClick();
        else
            focusNextChild();
    });
}

void TFrmAdjustStock::btnIdCompanyClick()
{
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Empresa"), skCompany);
    // An empty row means nothing was picked, so the code and name already shown stay.
    if (row.isEmpty())
        return;
    dbeIdCompany->setText(row.value(QStringLiteral("Codigo")).toString());
    dbeIdCompanyReturn();
}

void TFrmAdjustStock::dbeIdCompanyReturn()
{
    // An empty or non-numeric code gives an empty name. The name is display only: the save sends
    // the typed code.
    edtDescCompany->setText(CompanyName(m_db, dbeIdCompany->text()));
}

QWidget* TFrmAdjustStock::controlOf(const QString& field) const
{
    if (field == QLatin1String(kAdjustCompanyField))
        return dbeIdCompany;
    if (field == QLatin1String(kAdjustQuantityField))
        return dbeQtde;
    if (field == QLatin1String(kAdjustKindField))
        return dbcTipoAjuste;
    // Any other field has no control in this dialog to focus.
    return nullptr;
}

void TFrmAdjustStock::btnGravarClick()
{
    const SessionUser& user = CurrentSession().user();
    // Company and quantity go as typed text, without conversion here, so a bad value can come back
    // as a refusal instead of silently becoming 0.
    const StockAdjustRequest request{.direction = m_direction,
                                     .companyText = dbeIdCompany->text(),
                                     .date = dtAjuste->value(),
                                     .kind = dbcTipoAjuste->currentIndex(),
                                     .productId = m_productId,
                                     .description = edtDescProduct->text(),
                                     .quantityText = dbeQtde->text(),
                                     .userId = user.id,
                                     .login = user.login};
    const OutcomeWith<int> saved = PostStockAdjustment(m_db, request);
    if (!ShowOutcome(this, saved, [this](const QString& f) { return controlOf(f); }))
        return; // stays open with what was typed
    m_saved = saved.value;
    accept();
}

// The direction passed here is the only part of the request the two subclasses decide; object name
// and title just tell the dialogs apart.
TFrmAdjustStockDebit::TFrmAdjustStockDebit(DbConnection& connection, int productId, const QString& description,
                                           QWidget* parent)
    : TFrmAdjustStock(connection, StockDirection::Debit, productId, description, parent)
{
    setObjectName(QStringLiteral("FrmAdjustStockDebit"));
    setWindowTitle(QStringLiteral("Ajuste de Estoque - Saída"));
}

TFrmAdjustStockCredit::TFrmAdjustStockCredit(DbConnection& connection, int productId, const QString& description,
                                             QWidget* parent)
    : TFrmAdjustStock(connection, StockDirection::Credit, productId, description, parent)
{
    setObjectName(QStringLiteral("FrmAdjustStockCredit"));
    setWindowTitle(QStringLiteral("Ajuste de Estoque - Entrada"));
}
