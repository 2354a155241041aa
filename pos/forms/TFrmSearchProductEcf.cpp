/*
 * Runs a product search into the data module's cdsSearchProduct and lets the operator pick a row
 * of it. The grid, the two labels under it and the title sorting all work on that one data set, so
 * its current row is the selection: a caller that sees the dialog accepted reads the product
 * there. Enter drives the usual path: in the search field it runs btnSearchClick, which moves the
 * focus to the grid when something was found, and in the grid it runs choose.
 */
#include "pos/forms/TFrmSearchProductEcf.h"

#include "pos/ProductSearch.h"
#include "pos/TDmBasicEcf.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "platform/base/TivraError.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/PanelStatusBar.h"
#include "platform/ui/KeyPreview.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// As a QPointer it turns null by itself once the dialog is destroyed.
QPointer<TFrmSearchProductEcf> FrmSearchProductEcf;

namespace {
// Name of the descending index, and also the mark by which dbgDadosTitleClick knows which order is
// in force.
const QString kDescending = QStringLiteral("Desc");
} // namespace

TFrmSearchProductEcf::TFrmSearchProductEcf(TDmBasicEcf& ecf, QWidget* parent) : QDialog(parent), m_ecf(ecf)
{
    setObjectName(QStringLiteral("FrmSearchProductEcf"));
    setWindowTitle(QStringLiteral("Consulta Preço"));
    edtSeachProduct = new QLineEdit(this);
    edtSeachProduct->setObjectName(QStringLiteral("edtSeachProduct"));
    rgTypeSearch = new DBRadioGroup(QStringLiteral("Tipo de Pesquisa"), this);
    rgTypeSearch->setObjectName(QStringLiteral("rgTypeSearch"));
    rgTypeSearch->setItems({QStringLiteral("Código de Barra"), QStringLiteral("Descrição")}, 2);
    btnSearch = new QPushButton(QStringLiteral(" Pesquisar "), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    // Without this QDialog could treat the button as its default and press it on Enter, on top of
    // the search the event filter starts.
    btnSearch->setAutoDefault(false);
    m_products = new DataSource(this);
    m_products->setDataSet(ecf.cdsSearchProduct);
    dbgDados = new DBGrid(this);
    dbgDados->setObjectName(QStringLiteral("dbgDados"));
    dbgDados->setDataSource(m_products);
    // The grid's own sorting is off, so that a title click is answered by dbgDadosTitleClick
    // alone.
    dbgDados->setSortOnTitleClick(false);
    dbgDados->setColumns({{QStringLiteral("CODIGO"), QStringLiteral("Código")},
                          {QStringLiteral("EAN"), QStringLiteral("EAN")},
                          {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")},
                          {QStringLiteral("EMBALAGEM"), QStringLiteral("Emb")},
                          {QStringLiteral("PRECODEVENDA"), QStringLiteral("Preço de Venda")},
                          {QStringLiteral("ALIQUOTA"), QStringLiteral("Alqta")},
                          {QStringLiteral("OFERTA"), QStringLiteral("Oferta")},
                          {QStringLiteral("VALIDADEOFERTA"), QStringLiteral("Validade Oferta")}});
    lblDescription = new QLabel(this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblPrice = new QLabel(this);
    lblPrice->setObjectName(QStringLiteral("lblPrice"));
    StatusBar1 = new PanelStatusBar({300, 300}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* top = new QHBoxLayout;
    top->addWidget(edtSeachProduct, 1);
    top->addWidget(rgTypeSearch);
    top->addWidget(btnSearch);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblDescription, 1);
    bottom->addWidget(lblPrice);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(dbgDados, 1);
    layout->addLayout(bottom);
    layout->addWidget(StatusBar1);
    resize(780, 420);
    // Description is the starting kind; a caller can set another with SetSearchKind before showing
    // the dialog.
    SetSearchKind(1);
    edtSeachProduct->setFocus();

    // textEdited fires for the user's typing only, so the setText here does not call this handler
    // again. setText puts the cursor at the end, hence the saved position: a letter typed in the
    // middle of a word leaves the cursor right after it.
    connect(edtSeachProduct, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int cursor = edtSeachProduct->cursorPosition();
        edtSeachProduct->setText(text.toUpper());
        edtSeachProduct->setCursorPosition(cursor);
    });
    ConnectGuarded(btnSearch, &QPushButton::clicked, this, &TFrmSearchProductEcf::btnSearchClick);
    ConnectGuarded(dbgDados, &DBGrid::titleClicked, this, &TFrmSearchProductEcf::dbgDadosTitleClick);
    ConnectGuarded(dbgDados, &QAbstractItemView::doubleClicked, this, [this] { choose(); });
    ConnectGuarded(ecf.cdsSearchProduct, &ClientDataSet::scrolled, this, [this] { showCurrent(); });
    // Enter is read where it arrives: the program's key hook has moved the focus by then.
    edtSeachProduct->installEventFilter(this);
    dbgDados->installEventFilter(this);
    FrmSearchProductEcf = this;
}

TFrmSearchProductEcf::~TFrmSearchProductEcf()
{
    // The pointer is cleared only if it still names this dialog, so one opened later keeps its
    // entry.
    if (FrmSearchProductEcf == this)
        FrmSearchProductEcf = nullptr;
}

int TFrmSearchProductEcf::SearchKind() const
{
    // Anything but the first button, including no button checked, counts as description.
    return rgTypeSearch->itemIndex() == 0 ? 0 : 1;
}

void TFrmSearchProductEcf::SetSearchKind(int kind)
{
    rgTypeSearch->button(kind == 0 ? 0 : 1)->setChecked(true);
}

void TFrmSearchProductEcf::btnSearchClick()
{
    ClientDataSet* products = m_ecf.cdsSearchProduct;
    try {
        // The search kind, the text and two values of the terminal's data go in; the rows found
        // end up in cdsSearchProduct, which the grid already shows.
        RunProductSearch(*products, SearchKind() == 0 ? ProductSearchKind::Barcode : ProductSearchKind::Description,
                         edtSeachProduct->text(), m_ecf.Setting("PST_LOCKVALUEUNIT").trimmed() == QLatin1String("S"),
                         m_ecf.CompanyId());
    } catch (const std::exception& e) {
        // The search could not run: said so, and the dialog stays for another one.
        const auto* t = dynamic_cast<const TivraError*>(&e);
        MsgError(QStringLiteral("Erro ao pesquisar produtos: ") + (t ? t->message() : QString::fromUtf8(e.what())));
        return;
    }
    StatusBar1->setPanelText(0, QStringLiteral("%1 produto(s)").arg(products->RecordCount()));
    // Called for an empty result too, so that the labels do not keep the product of the search
    // before.
    showCurrent();
    // With rows found, the next Enter lands in the grid and chooses; with none, the focus stays
    // where it was for another search.
    if (!products->IsEmpty())
        dbgDados->setFocus();
}

void TFrmSearchProductEcf::showCurrent()
{
    ClientDataSet* products = m_ecf.cdsSearchProduct;
    // Before the first search the data set may be closed, so Active is asked before any field is
    // read.
    const bool any = products->Active() && !products->IsEmpty();
    lblDescription->setText(any ? products->FieldByName(QStringLiteral("DESCRICAO"))->asString() : QString());
    lblPrice->setText(any ? products->FieldByName(QStringLiteral("PRECODEVENDA"))->displayText() : QString());
}

void TFrmSearchProductEcf::choose()
{
    ClientDataSet* products = m_ecf.cdsSearchProduct;
    // Without a current row there is nothing to hand over, so Enter or a double click leaves the
    // dialog open.
    if (products->Active() && !products->IsEmpty())
        accept();
}

// The first click on a title orders by it descending, the next one ascending.
void TFrmSearchProductEcf::dbgDadosTitleClick(int column)
{
    ClientDataSet* products = m_ecf.cdsSearchProduct;
    const QString field = dbgDados->columnField(column);
    if (!products->Active() || products->IsEmpty() || field.isEmpty())
        return;
    const DataField* f = products->FindField(field);
    // Only fields of kind Data can be ordered by, and neither blobs nor memos; a click on another
    // column changes nothing.
    if (!f || f->kind() != FieldKind::Data || f->type() == FieldType::Blob || f->type() == FieldType::Memo)
        return;
    // The order in force belongs to the data set, not to a column: a click on DESCRICAO sorts it
    // descending through the index, and a following click on EAN sorts EAN ascending and drops the
    // index.
    if (products->IndexName() != kDescending) {
        products->AddIndex(kDescending, field, IndexOption::Descending);
        products->SetIndexName(kDescending);
    } else {
        // The order is switched to the plain field first, so the index is no longer in use when it
        // is deleted.
        products->SetIndexFieldNames(field);
        products->DeleteIndex(kDescending);
    }
    products->First();
}

bool TFrmSearchProductEcf::eventFilter(QObject* watched, QEvent* event)
{
    if (IsEnterKeyPress(event)) {
        // The filter sits on the grid and the search field only, so whatever is not the grid is
        // the search field.
        RunGuarded(this, QStringLiteral("FormKeyDown"), [&] {
            if (watched == dbgDados)
                choose();
            else
                btnSearchClick();
        });
        // Enter is consumed even when nothing was found or chosen, so it does not reach the widget
        // or the dialog's default handling.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmSearchProductEcf::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    // An Enter that gets this far came from neither filtered widget; with no text yet, it leads
    // back to the search field.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && edtSeachProduct->text().isEmpty())
        edtSeachProduct->setFocus();
    QDialog::keyPressEvent(event);
}
