// The device key is presented to OpenSSL as an RSA key whose private operation is a
// C_Sign on the device; that needs OpenSSL's RSA method interface, deprecated in 3.0
// but the one way to reach a key that cannot be exported.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "platform/fiscal/Pkcs11Token.h"

#include "platform/fiscal/CertificateStore.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/SigningCertificateImpl.h"

#include <QFile>

#include <p11-kit/pkcs11.h>

#include <openssl/err.h>
#include <openssl/rsa.h>

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <vector>

using namespace fiscal_detail;

// Owns one loaded PKCS#11 library and its function list. Tokens and sessions share it through
// shared_ptr, so it is unloaded when the last of them goes.
struct Pkcs11Token::Module {
    void* library = nullptr;
    CK_FUNCTION_LIST_PTR f = nullptr;
    // Set once this object's own C_Initialize has succeeded; the destructor then owes the library
    // a C_Finalize.
    bool finalize = false;
    QString path;

    ~Module()
    {
        // C_Finalize has to run before dlclose, since f points into the library. A load that
        // failed part way leaves finalize false, so the library is then closed without it.
        if (f && finalize)
            f->C_Finalize(nullptr);
        if (library)
            dlclose(library);
    }
};

namespace {

using Module = Pkcs11Token::Module;

// Joins the failed step and the PKCS#11 return code in hexadecimal: CKR_DEVICE_ERROR ends the
// message with "código 0x30".
[[noreturn]] void DeviceError(const QString& what, CK_RV rv)
{
    throw FiscalError(FiscalErrorKind::CertificateDevice,
                      QStringLiteral("Erro no dispositivo do certificado (%1, código 0x%2)")
                          .arg(what)
                          .arg(qulonglong(rv), 0, 16));
}

// A logged-on session that a device key signs through.
struct Session {
    // Set before the session is opened, because the destructor calls through it; it also keeps the
    // library loaded.
    std::shared_ptr<Module> module;
    // Zero means that no session was opened, and the destructor then makes no call.
    CK_SESSION_HANDLE handle = 0;
    CK_OBJECT_HANDLE key = 0;
    std::mutex lock;

    ~Session()
    {
        if (handle) {
            module->f->C_Logout(handle);
            module->f->C_CloseSession(handle);
        }
    }
};

// One certificate object as read from a slot; id is the CKA_ID by which open() looks for the
// matching private key.
struct FoundCertificate {
    CK_SLOT_ID slot = 0;
    QByteArray id;
    QByteArray der;
};

// Reads an attribute in two calls: the first, with a null buffer, yields the length, and the
// second fills a buffer of that size. An attribute that is absent or cannot be read comes back as
// an empty array.
QByteArray Attribute(Module& m, CK_SESSION_HANDLE s, CK_OBJECT_HANDLE o, CK_ATTRIBUTE_TYPE type)
{
    CK_ATTRIBUTE a{type, nullptr, 0};
    if (m.f->C_GetAttributeValue(s, o, &a, 1) != CKR_OK || a.ulValueLen == CK_UNAVAILABLE_INFORMATION)
        return {};
    QByteArray out(int(a.ulValueLen), Qt::Uninitialized);
    a.pValue = out.data();
    if (m.f->C_GetAttributeValue(s, o, &a, 1) != CKR_OK)
        return {};
    return out;
}

// Collects handles in batches of 16: 20 matches arrive as 16, then 4, and a third call with n = 0
// ends the loop. A search that cannot start gives an empty list.
std::vector<CK_OBJECT_HANDLE> FindObjects(Module& m, CK_SESSION_HANDLE s, CK_ATTRIBUTE* tmpl, CK_ULONG count)
{
    std::vector<CK_OBJECT_HANDLE> out;
    if (m.f->C_FindObjectsInit(s, tmpl, count) != CKR_OK)
        return out;
    CK_OBJECT_HANDLE batch[16];
    CK_ULONG n = 0;
    while (m.f->C_FindObjects(s, batch, 16, &n) == CKR_OK && n > 0)
        out.insert(out.end(), batch, batch + n);
    // A session runs one search at a time, so this one is closed before another can start on it.
    m.f->C_FindObjectsFinal(s);
    return out;
}

// Walks the slots that hold a device and reads their X.509 certificates without logging on. No
// device gives an empty list; a failing slot list throws.
std::vector<FoundCertificate> Certificates(Module& m)
{
    CK_ULONG count = 0;
    CK_RV rv = m.f->C_GetSlotList(CK_TRUE, nullptr, &count);
    if (rv != CKR_OK)
        DeviceError(QStringLiteral("lista de dispositivos"), rv);
    std::vector<CK_SLOT_ID> slotIds(count);
    if (count && (rv = m.f->C_GetSlotList(CK_TRUE, slotIds.data(), &count)) != CKR_OK)
        DeviceError(QStringLiteral("lista de dispositivos"), rv);
    // The second call writes back how many slots it filled in, which is fewer if a device was
    // removed in between.
    slotIds.resize(count);

    std::vector<FoundCertificate> out;
    for (CK_SLOT_ID slot : slotIds) {
        CK_SESSION_HANDLE s = 0;
        // A device that refuses a session is passed over, so that the others are still read.
        // Without CKF_RW_SESSION the session is read-only.
        if (m.f->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &s) != CKR_OK)
            continue;
        CK_OBJECT_CLASS cls = CKO_CERTIFICATE;
        CK_CERTIFICATE_TYPE type = CKC_X_509;
        CK_ATTRIBUTE tmpl[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_CERTIFICATE_TYPE, &type, sizeof type}};
        for (CK_OBJECT_HANDLE o : FindObjects(m, s, tmpl, 2)) {
            FoundCertificate c{slot, Attribute(m, s, o, CKA_ID), Attribute(m, s, o, CKA_VALUE)};
            if (!c.der.isEmpty())
                out.push_back(std::move(c));
        }
        m.f->C_CloseSession(s);
    }
    return out;
}

// The RSA method whose private operation signs on the device.
int SessionIndex()
{
    // The index is taken once per process. Its free callback deletes the heap-held shared_ptr when
    // OpenSSL frees the RSA key, which drops that key's hold on the session.
    static const int index = RSA_get_ex_new_index(
        0, nullptr, nullptr, nullptr,
        [](void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
            delete static_cast<std::shared_ptr<Session>*>(ptr);
        });
    return index;
}

// With RSA_PKCS1_PADDING the device adds the padding itself: for SHA-256 under a 2048-bit key, 51
// bytes of DigestInfo go in and 256 bytes come out. With RSA_NO_PADDING the input is already a
// full block and is signed raw. Returns the signature's length, or -1.
int DeviceSign(int flen, const unsigned char* from, unsigned char* to, RSA* rsa, int padding)
{
    auto* holder = static_cast<std::shared_ptr<Session>*>(RSA_get_ex_data(rsa, SessionIndex()));
    if (!holder)
        return -1;
    Session& s = **holder;
    CK_MECHANISM mech{padding == RSA_NO_PADDING ? CKM_RSA_X_509 : CKM_RSA_PKCS, nullptr, 0};
    if (padding != RSA_PKCS1_PADDING && padding != RSA_NO_PADDING)
        return -1;
    // C_SignInit and C_Sign form one operation of the session; another thread's C_SignInit must
    // not land between them.
    std::lock_guard<std::mutex> guard(s.lock);
    // Carries the size of the output buffer in and the signature's length out.
    CK_ULONG len = CK_ULONG(RSA_size(rsa));
    if (s.module->f->C_SignInit(s.handle, &mech, s.key) != CKR_OK)
        return -1;
    if (s.module->f->C_Sign(s.handle, const_cast<unsigned char*>(from), CK_ULONG(flen), to, &len) != CKR_OK)
        return -1;
    return int(len);
}

// Replaces the software decrypt, which would compute with the private exponent held in the RSA
// object; decryption with a device key fails instead.
int RefusePrivateDecrypt(int, const unsigned char*, unsigned char*, RSA*, int)
{
    return -1;
}

const RSA_METHOD* DeviceRsaMethod()
{
    // Copied from OpenSSL's own method, so public operations such as verifying still run in
    // software. The copy is made once and is not freed, since keys point to it.
    static RSA_METHOD* method = [] {
        RSA_METHOD* m = RSA_meth_dup(RSA_PKCS1_OpenSSL());
        RSA_meth_set1_name(m, "tivra-pkcs11");
        RSA_meth_set_priv_enc(m, DeviceSign);
        RSA_meth_set_priv_dec(m, RefusePrivateDecrypt);
        return m;
    }();
    return method;
}

// Builds a key from the certificate's public numbers and the device's signing method. The RSA
// object holds a share of the session, so the session lasts at least as long as the key.
EvpPkeyPtr DeviceKey(X509* cert, std::shared_ptr<Session> session)
{
    RSA* pub = EVP_PKEY_get1_RSA(X509_get0_pubkey(cert));
    if (!pub)
        throw FiscalError(FiscalErrorKind::CertificateDevice,
                          QStringLiteral("O certificado do dispositivo não tem chave RSA"));
    // Both numbers are borrowed from pub, so they are duplicated before pub is freed; RSA_set0_key
    // takes over the duplicates.
    const BIGNUM* n = nullptr;
    const BIGNUM* e = nullptr;
    RSA_get0_key(pub, &n, &e, nullptr);
    RSA* rsa = RSA_new();
    RSA_set_method(rsa, DeviceRsaMethod());
    // The private exponent stays on the device; xmlsec only takes a key with one for
    // a private key, so a stand-in is set that the device method never reads.
    RSA_set0_key(rsa, BN_dup(n), BN_dup(e), BN_dup(e));
    RSA_set_flags(rsa, RSA_FLAG_EXT_PKEY);
    RSA_free(pub);
    RSA_set_ex_data(rsa, SessionIndex(), new std::shared_ptr<Session>(std::move(session)));
    EvpPkeyPtr key(EVP_PKEY_new());
    // The EVP_PKEY takes over rsa, and with it the session holder in its ex data.
    EVP_PKEY_assign_RSA(key.get(), rsa);
    return key;
}

} // namespace

namespace {

// One loaded module per path for the whole process: a second C_Initialize of the
// same library would be refused, and its C_Finalize would end the first user's
// sessions.
std::mutex& ModulesLock()
{
    static std::mutex lock;
    return lock;
}

// Weak pointers let a module unload after its last user; an expired entry makes the constructor
// load the library again.
std::map<QString, std::weak_ptr<Module>>& Modules()
{
    static std::map<QString, std::weak_ptr<Module>> modules;
    return modules;
}

} // namespace

// Reuses a module already loaded from this path, else loads one under the lock. The map entry is
// filled in last, so a failed load leaves it empty and a later attempt starts afresh.
Pkcs11Token::Pkcs11Token(const QString& modulePath)
{
    std::lock_guard<std::mutex> guard(ModulesLock());
    if (auto shared = Modules()[modulePath].lock()) {
        m_module = shared;
        return;
    }
    m_module = std::make_shared<Module>();
    m_module->path = modulePath;
    m_module->library = dlopen(QFile::encodeName(modulePath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_module->library)
        throw FiscalError(FiscalErrorKind::CertificateDevice,
                          QStringLiteral("Não foi possível carregar o módulo PKCS#11: %1").arg(modulePath));
    auto getList = reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR)>(dlsym(m_module->library, "C_GetFunctionList"));
    if (!getList || getList(&m_module->f) != CKR_OK || !m_module->f)
        throw FiscalError(FiscalErrorKind::CertificateDevice,
                          QStringLiteral("O arquivo não é um módulo PKCS#11: %1").arg(modulePath));
    CK_C_INITIALIZE_ARGS args{};
    // Tells the module that several threads may call it and that it can use the system's own
    // locks.
    args.flags = CKF_OS_LOCKING_OK;
    const CK_RV rv = m_module->f->C_Initialize(&args);
    if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
        m_module->f = nullptr;
        DeviceError(QStringLiteral("inicialização do módulo"), rv);
    }
    // A module another part of the program initialised is left for it to finalise.
    m_module->finalize = rv == CKR_OK;
    Modules()[modulePath] = m_module;
}

Pkcs11Token::~Pkcs11Token() = default;

QList<CertificateInfo> Pkcs11Token::listCertificates() const
{
    QList<CertificateInfo> out;
    for (const FoundCertificate& c : Certificates(*m_module))
        if (auto x = FromDer(c.der))
            out << DescribeCertificate(x.get());
    return out;
}

// Reads the devices anew, takes the first certificate with this serial number, logs on and ties
// its private key into a SigningCertificate. A throw after the session has opened releases it
// through ~Session.
SigningCertificate Pkcs11Token::open(const QString& serialNumber, const QString& pin, const QDateTime& now) const
{
    // An input of " 0a1b " becomes "0A1B", the form compared with info.serialNumber.
    const QString wanted = serialNumber.trimmed().toUpper();
    for (const FoundCertificate& c : Certificates(*m_module)) {
        X509Ptr cert = FromDer(c.der);
        if (!cert)
            continue;
        CertificateInfo info = DescribeCertificate(cert.get());
        if (info.serialNumber != wanted)
            continue;
        // Comes before C_Login, so that a certificate refused here costs no PIN attempt.
        CertificateStore::checkUsable(info, now);

        auto session = std::make_shared<Session>();
        session->module = m_module;
        Module& m = *m_module;
        CK_RV rv = m.f->C_OpenSession(c.slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session->handle);
        if (rv != CKR_OK)
            DeviceError(QStringLiteral("abertura de sessão"), rv);
        QByteArray pinBytes = pin.toUtf8();
        rv = m.f->C_Login(session->handle, CKU_USER, reinterpret_cast<unsigned char*>(pinBytes.data()),
                          CK_ULONG(pinBytes.size()));
        // This UTF-8 copy is overwritten before the result is examined, ahead of the branches that
        // throw.
        pinBytes.fill('\0');
        if (rv == CKR_PIN_INCORRECT || rv == CKR_PIN_LEN_RANGE || rv == CKR_PIN_INVALID)
            throw FiscalError(FiscalErrorKind::CertificateWrongPin, QStringLiteral("PIN do certificado inválido"));
        if (rv == CKR_PIN_LOCKED)
            throw FiscalError(FiscalErrorKind::CertificateWrongPin, QStringLiteral("PIN do certificado bloqueado"));
        // PKCS#11 keeps the login state per token, not per session, so another session of this
        // process may have logged on already; that counts as success.
        if (rv != CKR_OK && rv != CKR_USER_ALREADY_LOGGED_IN)
            DeviceError(QStringLiteral("acesso ao dispositivo"), rv);

        // Private objects show up in a search only after login. The CKA_ID is what ties the key to
        // the certificate.
        CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
        QByteArray id = c.id;
        CK_ATTRIBUTE tmpl[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_ID, id.data(), CK_ULONG(id.size())}};
        const auto keys = FindObjects(m, session->handle, tmpl, id.isEmpty() ? 1 : 2);
        if (keys.empty())
            throw FiscalError(FiscalErrorKind::CertificateNotFound,
                              QStringLiteral("Chave privada do certificado %1 não encontrada no dispositivo").arg(wanted));
        session->key = keys.front();

        auto impl = std::make_unique<SigningCertificate::Impl>();
        impl->kind = SigningCertificate::Kind::A3;
        // Reads cert, so it has to run before cert is moved into impl.
        impl->key = DeviceKey(cert.get(), session);
        impl->cert = std::move(cert);
        impl->info = std::move(info);
        // A second hold on the session beside the one in the RSA key; it closes when both are
        // gone.
        impl->keepAlive = session;
        return SigningCertificate(std::move(impl));
    }
    throw FiscalError(FiscalErrorKind::CertificateNotFound,
                      QStringLiteral("Certificado não encontrado: número de série %1").arg(wanted));
}
