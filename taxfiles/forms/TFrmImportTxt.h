#pragma once
// "Importa Arquivo Txt": the fiscal printer's electronic text file shown in four grids,
// its E02 (the printer and its owner), E12 (Z reductions), E14 (coupons) and E15
// (coupon items) records. Only shows: nothing is stored nor written. Each grid's
// in-memory dataset is made at the first line of its type and lives with the window,
// so a second file adds its E12, E14 and E15 rows and replaces the E02. A file that
// cannot be read is named in an error box and loads nothing. Modal; UI thread.

#include <QDialog>

#include <functional>

class BitButton;
class ClientDataSet;
class DBGrid;
class DataSource;
class QLineEdit;

class TFrmImportTxt final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmImportTxt(QWidget* parent = nullptr);
    ~TFrmImportTxt() override;

    QLineEdit* edtFilePath;
    BitButton* SpeedButton1;
    DBGrid* DBGrid1; // E02
    DBGrid* DBGrid4; // E12
    DBGrid* DBGrid2; // E14
    DBGrid* DBGrid3; // E15

    // The open dialog; tests put a path in its place. An empty answer is a cancel.
    std::function<QString()> chooseFile;

    // The dataset of a record type ("E02", "E12", "E14", "E15"); nullptr before its
    // first line.
    ClientDataSet* dataSet(const QString& type) const;

    // Reads the file and adds its lines to the grids; false (after the error box) when
    // it cannot be read.
    bool LoadEcfFile(const QString& path);

public slots:
    void SpeedButton1Click();

private:
    ClientDataSet* ensure(int index);

    // In the order E02, E12, E14, E15; children of the window.
    ClientDataSet* m_sets[4] = {};
    DataSource* m_sources[4] = {};
    DBGrid* m_grids[4] = {};
};
