#pragma once
// The log viewer (Ctrl+L in the updater's window, caption "Tivra Updater"): the
// entries' time, severity, title and text in a list, a severity filter, and save and
// print. Shows a copy of the entries taken when it opens. UI thread.

#include "updater/UpdaterLog.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QTableWidget;

class TFrmUpdaterLog final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmUpdaterLog(const QList<UpdaterLogEntry>& entries, QWidget* parent = nullptr);

    QTableWidget* list() const { return m_list; }
    QComboBox* severityFilter() const { return m_filter; }

    // The visible entries into a file of the log's format; false when it failed.
    bool saveTo(const QString& path) const;

public slots:
    void btnSaveClick();
    void btnPrintClick();

private:
    void fill();
    QList<UpdaterLogEntry> visibleEntries() const;

    QList<UpdaterLogEntry> m_entries;
    QTableWidget* m_list = nullptr;
    QComboBox* m_filter = nullptr;
};
