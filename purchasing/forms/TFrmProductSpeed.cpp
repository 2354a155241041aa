/*
 * Collects four codes and three amounts for a quick product registration and leaves the judging of
 * them to the QuickProductRegistration it is given. Start fills the controls, and Values reads
 * them back both for the caller and for each check made here. A single code is checked by
 * codeEntered, on Enter, after a search or from Start; the whole set is checked by Check when
 * saving. The controls themselves hold the entered values, so their text must be set before a
 * check is run.
 */
#include "purchasing/forms/TFrmProductSpeed.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/helpers/Numbers.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/KeyPreview.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QLineEdit* edit(QWidget* parent, const char* name, bool readOnly = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // Descriptions take no focus, which keeps them out of the Tab order and lets typing go from
    // code to code.
    if (readOnly) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    return e;
}

// Shared by Start and by the amount fields when they are left, so a prefilled amount and a typed
// one look alike.
QString amountText(Money m)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), m);
}

} // namespace

TFrmProductSpeed::TFrmProductSpeed(QuickProductRegistration& quick, QWidget* parent) : QDialog(parent), m_quick(quick)
{
    setObjectName(QStringLiteral("FrmProductSpeed"));
    setWindowTitle(QStringLiteral("Produto Rápido"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    int row = 0;
    // Builds one code line and fills the member pointers through the reference parameters. The row
    // counter is captured by reference and shared with amountRow, so the order of the calls is the
    // order on screen.
    const auto codeRow = [&](const char* caption, QLineEdit*& id, const char* idName, BitButton*& button, const char* buttonName,
                             QLineEdit*& description, const char* descriptionName, QuickProductRegistration::Code code) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        id = edit(this, idName);
        id->setMaximumWidth(80);
        grid->addWidget(id, row, 1);
        button = new BitButton(QString(), this);
        button->setObjectName(QString::fromLatin1(buttonName));
        button->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
        // Clicking the button leaves the focus where it was; search() sets it on the code field
        // when it finishes.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedWidth(28);
        grid->addWidget(button, row, 2);
        description = edit(this, descriptionName, true);
        description->setMinimumWidth(240);
        grid->addWidget(description, row, 3);
        const CodeControls c{code, id, description};
        // The order of m_codes follows the calls below, section, group, subgroup, figure, and
        // Start checks the codes in that order. The handlers capture c by value because this local
        // is gone once the lambda returns.
        m_codes << c;
        InstallCodeField(id, Guarded(this, QString::fromLatin1(idName), [this, c] { search(c); }));
        ConnectGuarded(button, &QPushButton::clicked, this, [this, c] { search(c); });
        ++row;
    };
    codeRow("Seção", edtSessionId, "edtSessionId", btnSession, "btnSession", edtSessionDesc, "edtSessionDesc",
            QuickProductRegistration::Code::Section);
    codeRow("Grupo", edtGroupId, "edtGroupId", btnGroup, "btnGroup", edtGroupDesc, "edtGroupDesc",
            QuickProductRegistration::Code::Group);
    codeRow("Sub Grupo", edtSupGroupId, "edtSupGroupId", btnSubGroup, "btnSubGroup", edtSubDescription, "edtSubDescription",
            QuickProductRegistration::Code::SubGroup);
    codeRow("Figura Fiscal", edtFigId, "edtFigId", btnFigure, "btnFigure", edtFiguraDesc, "edtFiguraDesc",
            QuickProductRegistration::Code::Figure);
    const auto amountRow = [&](const char* caption, QLineEdit*& e, const char* name) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        e = edit(this, name);
        e->setAlignment(Qt::AlignRight);
        e->setMaximumWidth(120);
        grid->addWidget(e, row, 1, 1, 2);
        // Rewrites the amount in the display format once editing ends, with Money() as the
        // fallback value for the parse. Calling setText does not emit editingFinished, so this
        // does not trigger itself.
        connect(e, &QLineEdit::editingFinished, this, [e] { e->setText(amountText(TextToCurrency(e->text(), Money()))); });
        ++row;
    };
    amountRow("Preço Venda", rxEdtPriceSale, "rxEdtPriceSale");
    amountRow("Markup", rxEdtMarkup, "rxEdtMarkup");
    amountRow("Margem", rxEdtMgrLucro, "rxEdtMgrLucro");

    auto* buttons = new QHBoxLayout;
    btnPost = new BitButton(QStringLiteral("&Gravar"), this);
    btnPost->setObjectName(QStringLiteral("btnPost"));
    btnSair = new BitButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    for (BitButton* b : {btnPost, btnSair}) {
        // Keeps Enter from pressing a button through QDialog, since keyPressed uses that key to
        // check a code and move on.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    ConnectGuarded(btnPost, &QPushButton::clicked, this, &TFrmProductSpeed::btnPostClick);
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
    new KeyPreview(this, [this](QKeyEvent* key) {
        // Starts as false, so a handler that fails before giving an answer leaves the key reported
        // as not used.
        bool used = false;
        RunGuarded(this, QStringLiteral("FormKeyDown"), [&] { used = keyPressed(key); });
        return used;
    });
}

void TFrmProductSpeed::Start(const QuickProduct& values)
{
    edtSessionId->setText(values.section);
    edtGroupId->setText(values.group);
    edtSupGroupId->setText(values.subGroup);
    edtFigId->setText(values.figure);
    rxEdtPriceSale->setText(amountText(values.salePrice));
    rxEdtMarkup->setText(amountText(values.markup));
    rxEdtMgrLucro->setText(amountText(values.margin));
    // Runs only after all the texts are set, because codeEntered sends the complete Values() along
    // with the code. Empty codes are skipped and so raise no warning. A refusal does not stop the
    // loop: if group and figure are both refused, two warnings appear and the figure is the last
    // to be given the focus.
    for (const CodeControls& c : m_codes)
        if (!c.edit->text().trimmed().isEmpty())
            codeEntered(c);
}

// Codes are trimmed but not checked, and an amount that cannot be read falls back to Money(), so
// callers get a complete set even from a half-filled form.
QuickProduct TFrmProductSpeed::Values() const
{
    QuickProduct v;
    v.section = edtSessionId->text().trimmed();
    v.group = edtGroupId->text().trimmed();
    v.subGroup = edtSupGroupId->text().trimmed();
    v.figure = edtFigId->text().trimmed();
    v.salePrice = TextToCurrency(rxEdtPriceSale->text(), Money());
    v.markup = TextToCurrency(rxEdtMarkup->text(), Money());
    v.margin = TextToCurrency(rxEdtMgrLucro->text(), Money());
    return v;
}

// Asks the registration about one code, passing the rest of the form with it. Success shows the
// returned description; a refusal warns, puts the focus back on the code and returns false, which
// keyPressed uses to hold the user there.
bool TFrmProductSpeed::codeEntered(const CodeControls& c)
{
    const OutcomeWith<QString> r = m_quick.CodeEntered(c.code, Values());
    if (r.ok()) {
        c.description->setText(r.value);
        return true;
    }
    MsgWarning(r.message);
    // A refused figure keeps whatever description is already shown, while the other three codes
    // lose theirs.
    if (c.code != QuickProductRegistration::Code::Figure)
        c.description->clear();
    c.edit->setFocus(Qt::OtherFocusReason);
    return false;
}

// Returning true means the key is used up and goes no further.
bool TFrmProductSpeed::keyPressed(QKeyEvent* key)
{
    if (key->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    QWidget* focus = QApplication::focusWidget();
    for (const CodeControls& c : m_codes)
        if (focus == c.edit && !c.edit->text().trimmed().isEmpty() && !codeEntered(c))
            return true;
    return EnterMovesFocus(this, key);
}

void TFrmProductSpeed::search(const CodeControls& c)
{
    SearchFilters filters;
    QString caption;
    int kind = 0;
    switch (c.code) {
    case QuickProductRegistration::Code::Section:
        caption = QStringLiteral("Consulta Sessão");
        kind = skSessionProduct;
        break;
    case QuickProductRegistration::Code::Group:
        // A group is searched within its section, so without a section code no dialog opens. The
        // subgroup depends on the group in the same way.
        if (edtSessionId->text().trimmed().isEmpty())
            return;
        caption = QStringLiteral("Consulta Grupo");
        kind = skGroupProduct;
        filters.KeyFilter = edtSessionId->text().trimmed();
        break;
    case QuickProductRegistration::Code::SubGroup:
        if (edtGroupId->text().trimmed().isEmpty())
            return;
        caption = QStringLiteral("Consulta Sub Grupo");
        kind = skSubGroup;
        filters.KeyFilter = edtGroupId->text().trimmed();
        break;
    case QuickProductRegistration::Code::Figure:
        caption = QStringLiteral("Consulta Figura Fiscal");
        kind = skFiguraFiscal;
        break;
    }
    const QVariantMap row = RunSearchDialog(this, caption, kind, filters);
    // An empty row means nothing was chosen, and the code already typed is kept.
    if (!row.isEmpty()) {
        // The text has to be set first, since codeEntered reads the code back from the control.
        c.edit->setText(row.value(QStringLiteral("Codigo")).toString());
        codeEntered(c);
    }
    c.edit->setFocus(Qt::OtherFocusReason);
}

// Tells ShowOutcome which control belongs to the field named in a refusal. GRP_ID, for example,
// leads to the group code, and a name not listed here leads to the sale price, so a control is
// returned for whatever name comes in.
QWidget* TFrmProductSpeed::controlOf(const QString& field) const
{
    if (field == QLatin1String("SSP_ID"))
        return edtSessionId;
    if (field == QLatin1String("GRP_ID"))
        return edtGroupId;
    if (field == QLatin1String("SBG_ID"))
        return edtSupGroupId;
    if (field == QLatin1String("FGA_ID"))
        return edtFigId;
    return rxEdtPriceSale;
}

void TFrmProductSpeed::btnPostClick()
{
    // No record is kept of which codes passed codeEntered, so the full set is checked here.
    // Acceptance just closes the dialog with OK; a refusal is shown and leaves it open with its
    // values.
    const Outcome r = m_quick.Check(Values());
    if (!r.ok()) {
        ShowOutcome(this, r, [this](const QString& field) { return controlOf(field); });
        return;
    }
    accept();
}
