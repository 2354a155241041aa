/*
 * Shows the records of a fiscal printer file in four stacked grids. A record type is known by its
 * slot, 0 to 3, and the same index serves ecf::ViewedTypes(), m_sets, m_sources and m_grids. The
 * button asks chooseFile for a path, LoadEcfFile parses the file into one content object, and its
 * fill helper writes the records row by row, calling ensure for the slot's dataset.
 */
#include "taxfiles/forms/TFrmImportTxt.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/taxfiles/EcfFile.h"
#include "platform/taxfiles/TaxText.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TFrmImportTxt::TFrmImportTxt(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmImportTxt"));
    setWindowTitle(QStringLiteral("Importa Arquivo Txt"));
    resize(1000, 700);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Arquivo"), this));
    edtFilePath = new QLineEdit(this);
    edtFilePath->setObjectName(QStringLiteral("edtFilePath"));
    top->addWidget(edtFilePath, 1);
    SpeedButton1 = new BitButton(QStringLiteral("..."), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    top->addWidget(SpeedButton1);
    layout->addLayout(top);

    // The slot order differs from the numbers in the names: slot 1 (E12) is DBGrid4, while slots 2
    // and 3 are DBGrid2 and DBGrid3. The loop also stacks the grids in this order.
    const char* names[4] = {"DBGrid1", "DBGrid4", "DBGrid2", "DBGrid3"};
    for (int i = 0; i < 4; ++i) {
        m_grids[i] = new DBGrid(this);
        m_grids[i]->setObjectName(QLatin1String(names[i]));
        m_sources[i] = new DataSource(this);
        m_grids[i]->setDataSource(m_sources[i]);
        // The stretches are 1, 1, 1 and 3, so the coupon items get 3 of 6 parts, half of the spare
        // height.
        layout->addWidget(m_grids[i], i == 3 ? 3 : 1);
    }
    DBGrid1 = m_grids[0];
    DBGrid4 = m_grids[1];
    DBGrid2 = m_grids[2];
    DBGrid3 = m_grids[3];

    chooseFile = [this] { return QFileDialog::getOpenFileName(this, QString(), QString()); };
    ConnectGuarded(SpeedButton1, &QPushButton::clicked, this, &TFrmImportTxt::SpeedButton1Click);
}

TFrmImportTxt::~TFrmImportTxt() = default;

ClientDataSet* TFrmImportTxt::dataSet(const QString& type) const
{
    // A type not in the list gives -1 and so nullptr, the same answer as for a type without lines
    // yet.
    const qsizetype i = ecf::ViewedTypes().indexOf(type);
    return i < 0 ? nullptr : m_sets[i];
}

ClientDataSet* TFrmImportTxt::ensure(int index)
{
    if (!m_sets[index]) {
        // Every column is a string, and the columns stand in ViewFields order, which fill relies
        // on when it writes by position.
        std::vector<FieldDef> fields;
        for (const ecf::ViewField& f : ecf::ViewFields(ecf::ViewedTypes()[index]))
            fields.push_back(FieldDef::of(QString::fromLatin1(f.name), FieldType::String, f.width));
        m_sets[index] = new ClientDataSet(this);
        m_sets[index]->CreateDataSet(fields);
        m_sources[index]->setDataSet(m_sets[index]);
    }
    return m_sets[index];
}

void TFrmImportTxt::SpeedButton1Click()
{
    const QString path = chooseFile();
    if (path.isEmpty())
        return;
    // Set before the load, so the path stays in the box even when the file can't be read.
    edtFilePath->setText(path);
    LoadEcfFile(path);
}

bool TFrmImportTxt::LoadEcfFile(const QString& path)
{
    ecf::EcfContent content;
    try {
        // The file is read whole before a grid is touched, so a TaxFileError leaves the rows of
        // earlier files as they were.
        content = ecf::ReadEcfFile(path);
    } catch (const TaxFileError& e) {
        MsgError(e.message());
        return false;
    }
    // With replace set, an existing row is edited in place: the first file appends the E02 row, a
    // second overwrites it, and the set stays at one row. Without it each call appends.
    const auto fill = [this](int index, const QStringList& values, bool replace) {
        ClientDataSet* set = ensure(index);
        if (replace && !set->IsEmpty()) {
            set->First();
            set->Edit();
        } else {
            set->Append();
        }
        // Value i goes to column i, so a record must not hold more values than its type has
        // columns.
        for (int i = 0; i < values.size(); ++i)
            set->Fields(i)->setAsString(values[i]);
        set->Post();
    };
    if (content.e02)
        fill(0, *content.e02, true);
    for (const QStringList& v : content.e12)
        fill(1, v, false);
    for (const QStringList& v : content.e14)
        fill(2, v, false);
    for (const QStringList& v : content.e15)
        fill(3, v, false);
    return true;
}
