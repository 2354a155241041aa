/*
 * Fills the registry with the invoicing windows and hands over three callbacks that open dialogs
 * for entry NF-e. The callbacks run later than this registration, so they capture nothing and get
 * the owner, data module, dataset or send function as arguments on each call. Each runs its dialog
 * modally, but they differ in who deletes it.
 */
#include "invoicing/forms/InvoicingForms.h"

#include "invoicing/forms/TFrmDriveSale.h"
#include "invoicing/forms/TFrmDriveService.h"
#include "invoicing/forms/TFrmLetterCorrection.h"
#include "invoicing/forms/TFrmManifest.h"
#include "invoicing/forms/TFrmMotiveCancel.h"
#include "invoicing/forms/TFrmNfeEmitidaEntrada.h"
#include "invoicing/forms/TFrmNfeEmitidaSaida.h"
#include "invoicing/forms/TFrmPrintSale.h"
#include "invoicing/forms/TFrmSaleEcf.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/FormRegistry.h"
#include "purchasing/forms/EntryNfeDialogs.h"

#include <QLabel>

#include <memory>

void RegisterEntryNfeDialogs()
{
    EntryNfeDialogs dialogs;
    dialogs.print = [](QWidget* owner, TDmDriveBuy& dm) {
        // Deletes itself when it closes.
        auto* dialog = new TFrmPrintSale(owner, dm);
        dialog->TypeDocument = QStringLiteral("E");
        dialog->exec();
    };
    dialogs.askText = [](QWidget* owner, const QString& caption, const QString& label) {
        TFrmMotiveCancel dialog(owner);
        if (!caption.isEmpty())
            dialog.setWindowTitle(caption);
        if (!label.isEmpty())
            dialog.lblText->setText(label);
        // Cancelling gives an empty string, so the caller sees a cancel as no text entered.
        return dialog.exec() == QDialog::Accepted ? dialog.reason() : QString();
    };
    dialogs.correctionLetter = [](QWidget* owner, ClientDataSet& letters,
                                  const std::function<bool(const QString&, const QString&)>& send) {
        FrmLetterCorrection = new TFrmLetterCorrection(owner);
        // The unique_ptr deletes the dialog on every way out, also when send throws; a Qt child
        // deleted ahead of its parent removes itself from that parent.
        const std::unique_ptr<TFrmLetterCorrection> dialog(FrmLetterCorrection.data());
        dialog->dsLetterCorretion->setDataSet(&letters);
        if (dialog->exec() != QDialog::Accepted)
            return;
        // The dialog is closed but still alive here, so its texts can be read and, once send
        // returns true, its print handler run.
        if (send(dialog->fields(), dialog->corrections()))
            dialog->btnImprimirClick();
    };
    SetEntryNfeDialogs(std::move(dialogs));
}

void RegisterInvoicingForms()
{
    FormRegistry::add<TFrmDriveSale>();
    FormRegistry::add<TFrmManifest>();
    FormRegistry::add<TFrmNfeEmitidaSaida>();
    FormRegistry::add<TFrmNfeEmitidaEntrada>();
    // The menu opens it by its plain class name.
    FormRegistry::add(QStringLiteral("TFrmSaleEcf"), [] { return static_cast<QWidget*>(new invoicing::TFrmSaleEcf); });
    FormRegistry::add<TFrmDriveService>();
    RegisterEntryNfeDialogs();
}
