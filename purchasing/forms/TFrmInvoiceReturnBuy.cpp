/*
 * Edits one row of the module's cdsInvoiceReturn: a key or coupon number, the ECF number and the
 * document model. The constructor binds the fields to the row, and each show then fits the labels
 * and visible boxes to the stored model. Choosing a model goes through modelClicked, while saving
 * and cancelling are handed to the DriveBuyEntry.
 */
#include "purchasing/forms/TFrmInvoiceReturnBuy.h"

#include "core/base/Outcome.h"
#include "core/forms/FormGuard.h"
#include "platform/ui/ChoiceStorage.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/DataSource.h"
#include "purchasing/DriveBuyEntry.h"
#include "purchasing/TDmDriveBuy.h"

#include <QGridLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QShowEvent>

TFrmInvoiceReturnBuy::TFrmInvoiceReturnBuy(DriveBuyEntry& entry, QWidget* parent)
    : TFrmDetailDialog(entry.module().cdsInvoiceReturn, parent), m_entry(entry)
{
    setObjectName(QStringLiteral("FrmInvoiceReturnBuy"));
    setWindowTitle(QStringLiteral("Chave(s) Devolução"));
    auto* grid = new QGridLayout(pnDados);
    lblKey = new QLabel(QStringLiteral("Chave"), pnDados);
    dbeKey = new DBEdit(pnDados);
    dbeKey->setObjectName(QStringLiteral("dbeKey"));
    dbeKey->setDataSource(rowSource());
    dbeKey->setDataField(QStringLiteral("IVR_KEY"));
    dbeKey->setCharCase(DBEdit::CharCase::Upper);
    dbeKey->setCharLimit(44);
    // Letters are no part of any key or coupon number.
    dbeKey->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^A-Za-z]*")), dbeKey));
    lblEcf = new QLabel(QStringLiteral("Nro ECF"), pnDados);
    dbeEcf = new DBEdit(pnDados);
    dbeEcf->setObjectName(QStringLiteral("dbeEcf"));
    dbeEcf->setDataSource(rowSource());
    dbeEcf->setDataField(QStringLiteral("IVR_ECF"));
    rgModel = new DBRadioGroup(QStringLiteral(" Modelo "), pnDados);
    rgModel->setObjectName(QStringLiteral("rgModel"));
    // The list order is part of the stored data: with Position storage, IVR_MODEL holds 0 for ECF,
    // 1 for NF-e and 2 for SAT. modelClicked tests the same numbers, so reordering the items would
    // change the meaning of saved rows.
    rgModel->setItems({QStringLiteral("ECF"), QStringLiteral("NF-e"), QStringLiteral("SAT")}, 3);
    ChoiceStorage byPosition;
    byPosition.kind = ChoiceStorage::Position;
    rgModel->setStorage(byPosition);
    rgModel->setDataSource(rowSource());
    rgModel->setDataField(QStringLiteral("IVR_MODEL"));
    grid->addWidget(lblKey, 0, 0);
    grid->addWidget(dbeKey, 1, 0, 1, 3);
    grid->addWidget(lblEcf, 2, 0);
    grid->addWidget(dbeEcf, 3, 0);
    grid->addWidget(rgModel, 4, 0, 1, 3);
    ConnectGuarded(rgModel, &DBRadioGroup::clicked, this, &TFrmInvoiceReturnBuy::modelClicked);
    resize(460, 220);
}

void TFrmInvoiceReturnBuy::showEvent(QShowEvent* event)
{
    TFrmDetailDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore after minimizing; they must
    // not reapply the model or move the focus while the user is typing.
    if (event->spontaneous())
        return;
    RunGuarded(this, QStringLiteral("FormShow"), [this] {
        const DataField* model = m_entry.module().cdsInvoiceReturn->FieldByName(QStringLiteral("IVR_MODEL"));
        // A row with no model yet is treated as 1, so the entry is told NF-e, the label reads
        // "Chave" and the ECF box is hidden.
        modelClicked(model->isNull() ? 1 : model->asInteger());
        dbeKey->setFocus(Qt::OtherFocusReason);
    });
}

void TFrmInvoiceReturnBuy::modelClicked(int model)
{
    // The entry is told on opening too, not just on a click, because showEvent calls this method
    // directly.
    m_entry.ReturnModelChosen(model);
    lblEcf->setVisible(model == 0);
    dbeEcf->setVisible(model == 0);
    if (model == 0)
        lblKey->setText(QStringLiteral("Cupom"));
    else if (model == 1)
        lblKey->setText(QStringLiteral("Chave"));
}

RegistrationResult TFrmInvoiceReturnBuy::SaveRow()
{
    return m_entry.SaveReturn();
}

void TFrmInvoiceReturnBuy::CancelRow()
{
    m_entry.CancelReturn();
}
