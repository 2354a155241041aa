#pragma once
// "Tipo de Entrada ": asks, as a new purchase invoice starts, whether the document
// was issued by another party ("Terceiro", chosen when it opens) or is issued by the
// shop itself ("Própria"). "&OK" closes it; the caller reads Kind(). Lives on the
// caller's stack; UI thread.

#include "purchasing/DriveBuyEntry.h"

#include <QDialog>

class BitButton;
class DBRadioGroup;

class TFrmTypeBuy final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmTypeBuy(QWidget* parent = nullptr);

    DBRadioGroup* rgTypeBuy;
    BitButton* btnOk;

    IssuerKind Kind() const;
};
