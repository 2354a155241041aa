/*
 * Collects one set of changes (price, discount, promotion, tax figure and NCM) meant for several
 * products at once, and hands it over as a BulkPriceChange. The form knows only how many products
 * there are, and the code here uses its connection just to look up figures and to validate. Saving
 * reads the fields through Values(), validates them, and either accepts the dialog or leaves it
 * open with the problem shown. The caller sets the count, runs the dialog and reads Values() once
 * it has been accepted.
 */
#include "purchasing/forms/TFrmUpdatePriceProduct.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/sql/SqlRoutines.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/ProgramLocale.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The position of each text is its PriceChangeKind, because Values() casts the chosen index
// straight to that type. kPriceLabels is read with the same index, so the two lists and the enum
// have to be reordered together.
const QStringList kKinds = {QStringLiteral("Acrescenta em Porcentagem"), QStringLiteral("Subtrai em Porcentagem"),
                            QStringLiteral("Acrescenta em Valor "), QStringLiteral("Subtrai em valor"), QStringLiteral("Valor Fixo ")};
// The label over the price value after each kind.
const QStringList kPriceLabels = {QStringLiteral("Acrescenta em Porcentagem"), QStringLiteral("Subtrai em Porcentagem"),
                                  QStringLiteral("Acrescenta em Valor"), QStringLiteral("Subtrai em Valor"), QStringLiteral("Valor Fixo")};

// Blank or unreadable text gives a default Money instead of an error, so Values() needs no failure
// path for its amounts.
Money amountOf(const QLineEdit* edit)
{
    return ParseAmount(edit->text()).value_or(Money());
}

// Builds the price, discount and promotion fields alike, with the same limit on typing. The parent
// widget owns the result.
DBCurrencyEdit* amountEdit(QWidget* parent, const char* name)
{
    auto* e = new DBCurrencyEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxTyped(14);
    return e;
}

} // namespace

// Keeps the connection for the figure lookups and the validation done later, so it has to stay
// usable while the dialog is open.
TFrmUpdatePriceProduct::TFrmUpdatePriceProduct(DbConnection& db, QWidget* parent)
    : QDialog(parent)
    , m_db(db)
{
    setObjectName(QStringLiteral("FrmUpdatePriceProduct"));
    setWindowTitle(QStringLiteral("Altera Preço Produto(s) - Selecionado"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    layout->addWidget(lblCount);

    rgTpAlteracao = new DBRadioGroup(QStringLiteral(" Alteração de Preço "), this);
    rgTpAlteracao->setObjectName(QStringLiteral("rgTpAlteracao"));
    rgTpAlteracao->setItems(kKinds, 3);
    // Ticked before the clicked handler is connected further down, so lblPrice keeps "Preço de
    // Venda" until the user picks a kind.
    rgTpAlteracao->button(int(PriceChangeKind::Fixed))->setChecked(true);
    layout->addWidget(rgTpAlteracao);
    lblPrice = new QLabel(QStringLiteral("Preço de Venda"), this);
    lblPrice->setObjectName(QStringLiteral("lblPrice"));
    rcVlrProduto = amountEdit(this, "rcVlrProduto");
    auto* price = new QHBoxLayout;
    price->addWidget(lblPrice);
    price->addWidget(rcVlrProduto);
    layout->addLayout(price);

    auto* discount = new QHBoxLayout;
    rgDesconto = new DBRadioGroup(QStringLiteral(" Desconto "), this);
    rgDesconto->setObjectName(QStringLiteral("rgDesconto"));
    rgDesconto->setItems({QStringLiteral("Fixo"), QStringLiteral("Porcentagem")}, 2);
    // The texts above must stay in DiscountChangeKind order, as Values() casts this index too.
    rgDesconto->button(int(DiscountChangeKind::Percent))->setChecked(true);
    rcVlrDesconto = amountEdit(this, "rcVlrDesconto");
    discount->addWidget(rgDesconto);
    discount->addWidget(rcVlrDesconto);
    layout->addLayout(discount);

    auto* offer = new QGroupBox(QStringLiteral(" Oferta "), this);
    auto* offerLayout = new QHBoxLayout(offer);
    offerLayout->addWidget(new QLabel(QStringLiteral("Oferta"), offer));
    rxVlrOferta = amountEdit(offer, "rxVlrOferta");
    offerLayout->addWidget(rxVlrOferta);
    offerLayout->addWidget(new QLabel(QStringLiteral("Validade"), offer));
    dtValidade = new DBDateEdit(offer);
    dtValidade->setObjectName(QStringLiteral("dtValidade"));
    offerLayout->addWidget(dtValidade);
    layout->addWidget(offer);

    auto* figure = new QGroupBox(QStringLiteral(" Figura Fiscal "), this);
    auto* figureLayout = new QHBoxLayout(figure);
    edtIdFigure = new QLineEdit(figure);
    edtIdFigure->setObjectName(QStringLiteral("edtIdFigure"));
    // Nine digits at most keep the code within an int for the toInt() calls: 999999999 still fits.
    edtIdFigure->setMaxLength(9);
    // Gives the code field the same search as the "..." button, run under the guard. The NCM field
    // below is installed without a search.
    InstallCodeField(edtIdFigure, Guarded(this, QStringLiteral("edtIdFigure"), [this] { btnFigureClick(); }));
    btnFigure = new BitButton(QStringLiteral("..."), figure);
    btnFigure->setObjectName(QStringLiteral("btnFigure"));
    btnFigure->setAutoDefault(false);
    edtFigureDesc = new QLineEdit(figure);
    edtFigureDesc->setObjectName(QStringLiteral("edtFigureDesc"));
    edtFigureDesc->setReadOnly(true);
    figureLayout->addWidget(edtIdFigure);
    figureLayout->addWidget(btnFigure);
    figureLayout->addWidget(edtFigureDesc, 1);
    layout->addWidget(figure);

    auto* ncm = new QHBoxLayout;
    ncm->addWidget(new QLabel(QStringLiteral("NCM"), this));
    edtNcm = new QLineEdit(this);
    edtNcm->setObjectName(QStringLiteral("edtNcm"));
    edtNcm->setMaxLength(10);
    InstallCodeField(edtNcm);
    ncm->addWidget(edtNcm);
    layout->addLayout(ncm);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnGravar = new BitButton(QStringLiteral("&Gravar"), this);
    btnGravar->setObjectName(QStringLiteral("btnGravar"));
    btnSair = new BitButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    for (BitButton* b : {btnGravar, btnSair}) {
        // Qt makes buttons in a dialog auto-default, which would let Enter in a field press one of
        // them; here Enter has to move the focus.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    connect(rgTpAlteracao, &DBRadioGroup::clicked, this, [this](int index) {
        // An index outside the list leaves the label as it is. Index 1, for example, shows
        // "Subtrai em Porcentagem".
        if (index >= 0 && index < kPriceLabels.size())
            lblPrice->setText(kPriceLabels[index]);
    });
    ConnectGuarded(btnGravar, &QPushButton::clicked, this, &TFrmUpdatePriceProduct::btnGravarClick);
    ConnectGuarded(btnFigure, &QPushButton::clicked, this, &TFrmUpdatePriceProduct::btnFigureClick);
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
    // Enter moves on, except on a figure typed, which is looked up; Esc cancels as
    // any dialog does.
    new KeyPreview(this, [this](QKeyEvent* key) {
        // A blank figure falls through to the ordinary focus move, since the figure may be left
        // out. After a lookup the key counts as handled whatever the result, because
        // edtIdFigureReturn() has already placed the focus.
        if (IsEnterKeyPress(key) && focusWidget() == edtIdFigure && !edtIdFigure->text().trimmed().isEmpty()) {
            RunGuarded(this, QStringLiteral("edtIdFigure"), [this] { edtIdFigureReturn(); });
            return true;
        }
        return EnterMovesFocus(this, key);
    });
}

// Fills the heading, which stays blank until this is called; 12 gives "12 - Produto(s) a ser
// atualizado o(s) preço(s)".
void TFrmUpdatePriceProduct::setProductCount(int count)
{
    lblCount->setText(QString::number(count) + QStringLiteral(" - Produto(s) a ser atualizado o(s) preço(s)"));
}

// Reads the widgets afresh on each call. Between validation and accept() only the figure's
// description is changed, which is not part of the result, so the caller gets the values that were
// validated.
BulkPriceChange TFrmUpdatePriceProduct::Values() const
{
    BulkPriceChange c;
    // With no button ticked, a negative index such as -1 becomes 0, the first kind, rather than
    // being cast to a value outside the enum.
    c.kind = PriceChangeKind(std::max(rgTpAlteracao->itemIndex(), 0));
    c.price = amountOf(rcVlrProduto);
    c.discountKind = DiscountChangeKind(std::max(rgDesconto->itemIndex(), 0));
    c.discount = amountOf(rcVlrDesconto);
    c.promotionPrice = amountOf(rxVlrOferta);
    c.promotionDate = dtValidade->value();
    c.figure = edtIdFigure->text().trimmed();
    c.ncm = edtNcm->text().trimmed();
    return c;
}

// Looks the typed figure up by its id and takes an empty description as an unknown figure. The
// user is then warned and sent back to the field.
bool TFrmUpdatePriceProduct::edtIdFigureReturn()
{
    const QString description = Description(m_db, QStringLiteral("FIGUREAUDITING"), QStringLiteral("FGA_DESCRIPTION"), QStringLiteral("FGA_ID"),
                                            edtIdFigure->text().trimmed().toInt());
    if (description.isEmpty()) {
        MsgWarning(QStringLiteral("O campo Figura é inválido"));
        edtIdFigure->setFocus(Qt::OtherFocusReason);
        return false;
    }
    edtFigureDesc->setText(description.trimmed());
    // Leaving the code field means the next Enter moves on instead of repeating the lookup.
    edtFigureDesc->setFocus(Qt::OtherFocusReason);
    return true;
}

void TFrmUpdatePriceProduct::btnFigureClick()
{
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Figura Fiscal"), skFiguraFiscal);
    // An empty row means nothing was chosen, so the code already typed stays. Only the code is
    // filled in; with the focus back on it, Enter fetches the description.
    if (!row.isEmpty())
        edtIdFigure->setText(row.value(QStringLiteral("Codigo")).toString());
    edtIdFigure->setFocus(Qt::OtherFocusReason);
}

// Closes the dialog as accepted only when validation passes; otherwise it stays open with the
// entries kept.
void TFrmUpdatePriceProduct::btnGravarClick()
{
    const Outcome checked = ValidateBulkPriceChange(m_db, Values());
    if (!checked.ok()) {
        // Maps the database field named in the outcome to the widget that holds it. A field with
        // no widget listed here gives null.
        ShowOutcome(this, checked, [this](const QString& field) -> QWidget* {
            if (field == QLatin1String("PRD_DTPROMOTION"))
                return dtValidade;
            if (field == QLatin1String("FGA_ID"))
                return edtIdFigure;
            if (field == QLatin1String("PRD_NCM"))
                return edtNcm;
            return nullptr;
        });
        return;
    }
    // Covers a figure that was typed or picked without pressing Enter, whose description has not
    // been fetched yet.
    if (!edtIdFigure->text().trimmed().isEmpty())
        edtFigureDesc->setText(Description(m_db, QStringLiteral("FIGUREAUDITING"), QStringLiteral("FGA_DESCRIPTION"), QStringLiteral("FGA_ID"),
                                           edtIdFigure->text().trimmed().toInt())
                                   .trimmed());
    accept();
}
