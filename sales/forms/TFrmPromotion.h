#pragma once
// "Dados Participante": who takes part in the promotion's raffle, asked before the
// coupons of a saved pre-sale are printed. "&Imprimir" closes with OK, "&Sair" and
// Esc with Cancel. Shown modally by the pre-sale screen. UI thread only.

#include <QDialog>

class QLineEdit;
class QPushButton;

class TFrmPromotion final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmPromotion(QWidget* parent = nullptr);

    QLineEdit* edtParticipante;
    QLineEdit* mEdtTelefone;
    QPushButton* btnPromotion;
    QPushButton* btnSair;

    QString participant() const;
    // The digits typed, as the coupon lays them out in the mask.
    QString telephone() const;
};
