#pragma once
// What the updater's tests and benchmark set up: the loopback update service over a
// scratch database of its own (TLS with a certificate of a scratch authority, or
// plain HTTP), the maker's signing key, packages written entry by entry and signed
// with the project's signing tool, an installed program folder, and a view that
// records what the run showed. Test thread only; failures end the test program.

#include "updater/UpdateRun.h"
#include "updater/UpdateView.h"
#include "updater/UpdaterConfig.h"
#include "updater/UpdaterSwitches.h"
#include "updater/service/UpdateService.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct PackageFile {
    QByteArray name;
    QByteArray data;
    int mode = 0644; // Unix permissions; 0 writes no Unix attributes
    bool link = false; // a symbolic link whose target is `data`
};

// Writes a zip with the entries as given (names unchecked), `store` without compression.
void WritePackage(const QString& path, const QList<PackageFile>& files, bool store = false);

// Files below a folder, relative and sorted, with their contents.
QMap<QString, QByteArray> ReadTree(const QString& folder);

class UpdaterTestbed final
{
public:
    // Everything lives below `folder` (created); `tls`: the service and the packages
    // over https with a scratch authority.
    explicit UpdaterTestbed(const QString& folder, bool tls = true);
    ~UpdaterTestbed();

    UpdateService& service() { return *m_service; }
    QString folder() const { return m_folder; }
    QString packageFolder() const { return m_folder + QStringLiteral("/pacotes"); }
    QString programFolder() const { return m_folder + QStringLiteral("/programa"); }
    QString tempFolder() const { return m_folder + QStringLiteral("/trabalho"); }
    QString caFile() const { return m_folder + QStringLiteral("/ca.pem"); }
    QString publicKey() const { return m_folder + QStringLiteral("/fabricante-publica.pem"); }
    QString privateKey() const { return m_folder + QStringLiteral("/fabricante-privada.pem"); }

    // A package in the service's folder, signed with the maker's key (or another).
    QString addPackage(const QString& fileName, const QList<PackageFile>& files, bool sign = true, bool store = false);
    // Signs with the project's tool; false when it failed.
    bool sign(const QString& packagePath, const QString& privateKeyPath);
    // A second key pair, not the maker's.
    QString strangerKey();

    // The customer with `document` must run this version of TIVRA from `url`.
    void requireVersion(const QString& document, int major, int minor, int release, int build, const QString& url,
                        bool active = true);

    // The installed program: files (relative name -> contents), the main one executable.
    void install(const QMap<QString, QByteArray>& files);

    UpdaterSwitches switches(const QString& document = QStringLiteral("11222333000181"),
                             const QString& currentVersion = QStringLiteral("1.4.5.0")) const;
    UpdaterConfig config() const;
    static constexpr const char* kUser = "loja-atualiza";
    static constexpr const char* kPassword = "s3nh@-do-servico";

private:
    QString m_folder;
    QString m_database;
    std::unique_ptr<UpdateService> m_service;
    int m_nextVersion = 100;
    int m_nextCustomer = 1;
    QMap<QString, int> m_customers;
};

// Keeps everything a run showed, in order, and answers its questions from a script.
class RecordingView final : public UpdateView
{
public:
    QStringList texts;
    QMap<int, QString> captions;
    QMap<int, UpdateStepState> states;
    QStringList questions;
    QStringList copyErrors;
    bool barShown = false;
    qint64 barMaximum = 0;
    qint64 barPosition = 0;
    QList<bool> answers;         // Yes/No, in order; No when empty
    std::function<void()> onAsk; // runs before each answer

    void progressText(const QString& text) override { texts << text; }
    void stepState(int step, UpdateStepState state) override { states[step] = state; }
    void stepCaption(int step, const QString& caption) override { captions[step] = caption; }
    void showProgressBar() override { barShown = true; }
    void progressBar(qint64 maximum, qint64 position) override
    {
        barMaximum = maximum;
        barPosition = position;
        if (onProgress)
            onProgress();
    }
    std::function<void()> onProgress;
    bool askRetry(const QString& question) override
    {
        questions << question;
        if (onAsk)
            onAsk();
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    void showCopyError(const QString& text) override { copyErrors << text; }
};
