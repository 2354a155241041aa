#pragma once
// The choice the search dialog's print button asks for: the list on screen ("Tela")
// or a spreadsheet ("Excel"). "&Imprimir" answers OK, "&Sair" cancel. Lives on the
// stack of one press of the print button.

#include <QDialog>

class QGroupBox;
class QPushButton;
class QRadioButton;

class TFrmTypeReport final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmTypeReport(QWidget* parent = nullptr);

    QGroupBox* rgType;
    QRadioButton* rbScreen;
    QRadioButton* rbExcel;
    QPushButton* sBtnPrint;
    QPushButton* btnSair;

    // 0 "Tela", 1 "Excel".
    int itemIndex() const;
    void setItemIndex(int index);
};
