#pragma once
// "CF-e": how a receipt goes out again, reprinted on the receipt printer (the
// default) or previewed. "&Executar" accepts, "&Sair" and Esc cancel. Created per
// use by the reprint; UI thread.

#include <QDialog>

class QPushButton;
class QRadioButton;
class QGroupBox;

class TFrmReprint final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmReprint(QWidget* parent = nullptr);

    QGroupBox* rgType;
    QRadioButton* rbReprint;
    QRadioButton* rbPreview;
    QPushButton* btnExecutar;
    QPushButton* btnSair;

    bool Preview() const;
};
