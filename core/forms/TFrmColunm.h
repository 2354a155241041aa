#pragma once
// The column chooser of the browser grids: a check list of the grid's titles in which
// a ticked column is a hidden one. It has no cancel: closing it in any way, Esc
// included, answers OK, and the caller saves the list as ticked. The caller creates
// it, fills cbColumn (LoadGridColumns), shows it modally, saves (SaveGrid), applies
// (ApplyGridColumns) and frees it.

#include "platform/ui/PanelStatusBar.h"

#include <QDialog>

class QListWidget;

class TFrmColunm final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmColunm(QWidget* parent = nullptr);

    QListWidget* cbColumn;
    PanelStatusBar* StatusBar1;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
};
