#pragma once
// The choice of one certificate ("Selecione Ceriticado"): a grid of the certificates
// that carry a CNPJ, with serial number, subject, CNPJ, validity and issuer. A double
// click or OK answers the current row's serial number; Esc cancels. With no such
// certificate the grid shows one empty row, whose choice is an empty serial number.
// Created on the stack by the certificate form. UI thread only.

#include <QDialog>
#include <QStringList>

class QTableWidget;

class TFrmSelectCertify final : public QDialog
{
    Q_OBJECT

public:
    // `rows` as CertificateChoiceRows makes them.
    explicit TFrmSelectCertify(const QList<QStringList>& rows, QWidget* parent = nullptr);

    // The chosen serial number: column 0 of the current row; empty unless accepted.
    QString selected() const;

    QTableWidget* StringGrid1;
};
