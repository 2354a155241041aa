#pragma once
// Test support: the emulated SAT unit's library (built beside the tests) and its
// configuration, reached through the library's own setup function on the same
// loaded copy the client under test opens by path. reset() starts a new unit linked
// to the software house below and signing with a TestPki certificate made in
// `folder`. Not thread-safe; throws TivraError when the library or its setup fails.

#include <QString>

class SatEmulatorControl final
{
public:
    static constexpr const char* kSoftwareHouseCnpj = "16716114000172";
    static constexpr const char* kSignature = "SGR-SAT SISTEMA DE GESTAO E RETAGUARDA DO SAT";
    static constexpr const char* kEmitterCnpj = "11222333000181";
    static constexpr const char* kActivationCode = "12345678";

    explicit SatEmulatorControl(const QString& folder);
    ~SatEmulatorControl();
    SatEmulatorControl(const SatEmulatorControl&) = delete;
    SatEmulatorControl& operator=(const SatEmulatorControl&) = delete;

    // The library's path, for a terminal row's PST_SATPATHDLL.
    static QString libraryPath();
    const QString& certificateAuthorityPem() const { return m_caPath; }

    // A new unit: not activated unless `activated`, linked, signing.
    void reset(bool activated = false);
    // Further setup lines (faults, clock, blocks).
    void setup(const QString& lines);

private:
    void* m_handle = nullptr;
    QString m_folder;
    QString m_pfx;
    QString m_caPath;
};
