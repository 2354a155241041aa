#pragma once
// A status bar of text panels, numbered from 0 left to right, each at least its
// given width (wider when its text needs it); the last takes what is left. Owned by
// its parent.

#include <QList>
#include <QStatusBar>

class QLabel;

class PanelStatusBar final : public QStatusBar
{
public:
    PanelStatusBar(const QList<int>& widths, QWidget* parent = nullptr, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

    int panelCount() const { return int(m_panels.size()); }
    // Out-of-range indexes are ignored / read as empty.
    void setPanelText(int index, const QString& text);
    QString panelText(int index) const;

private:
    QList<QLabel*> m_panels;
};
