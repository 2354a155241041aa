/*
 * Wraps the Firebird services API: attach to a manager, start one action, then read its output
 * line by line until the end. Requests are parameter blocks built by Spb, and call runs each one
 * with a fresh status and turns vendor exceptions into FbServiceError. The connection lives in
 * Impl, which releases it on detach or destruction. Starting or reading without an attached
 * service throws.
 */
#include "platform/fbservice/FbService.h"

#include "platform/fbservice/FbServiceError.h"

#include <QFile>

#include <firebird/Interface.h>

#include <vector>

namespace {

using namespace Firebird;

IMaster* master()
{
    return fb_get_master_interface();
}

FbServiceError errorFrom(const IStatus* status)
{
    char buf[2048];
    master()->getUtilInterface()->formatStatus(buf, sizeof buf, const_cast<IStatus*>(status));
    std::vector<std::int64_t> codes;
    const ISC_STATUS* v = status->getErrors();
    // Walk the status vector: gds codes follow isc_arg_gds, arguments are skipped.
    for (int i = 0; v && v[i] != isc_arg_end;) {
        const ISC_STATUS kind = v[i];
        if (kind == isc_arg_gds)
            codes.push_back(v[i + 1]);
        i += (kind == isc_arg_cstring) ? 3 : 2;
    }
    return FbServiceError(QString::fromUtf8(buf).trimmed(), std::move(codes));
}

// Runs a vendor call with a status of its own and turns its failure into our error.
template <typename F>
auto call(F&& f)
{
    IStatus* st = master()->getStatus();
    ThrowStatusWrapper status(st);
    // Disposes the status on every way out. The handler below runs while the guard is still alive,
    // so the error is converted before the status goes.
    struct Dispose {
        IStatus* s;
        ~Dispose() { s->dispose(); }
    } guard{st};
    try {
        return f(&status);
    } catch (const FbException& e) {
        // Only FbException is converted; other exceptions thrown inside f pass through unchanged.
        throw errorFrom(e.getStatus());
    }
}

// An SPB being built; disposed with its owner.
class Spb final
{
public:
    // The builder keeps using the status it was given, so an Spb must not outlive the call that
    // supplied it.
    Spb(ThrowStatusWrapper* st, unsigned kind) : m_st(st), m_b(master()->getUtilInterface()->getXpbBuilder(st, kind, nullptr, 0)) {}
    ~Spb() { m_b->dispose(); }
    Spb(const Spb&) = delete;
    Spb& operator=(const Spb&) = delete;
    IXpbBuilder* operator->() const { return m_b; }
    IXpbBuilder* get() const { return m_b; }
    unsigned length() const { return m_b->getBufferLength(m_st); }
    const unsigned char* buffer() const { return m_b->getBuffer(m_st); }

private:
    ThrowStatusWrapper* m_st;
    IXpbBuilder* m_b;
};

QByteArray pathBytes(const QString& path)
{
    return QFile::encodeName(path);
}

} // namespace

struct FbService::Impl {
    IProvider* provider = nullptr;
    IService* service = nullptr;

    ~Impl() { release(); }
    // Safe to repeat, since each pointer is cleared once given up. The service goes before the
    // provider it was attached through.
    void release() noexcept
    {
        if (service) {
            IStatus* st = master()->getStatus();
            // This wrapper records an error instead of throwing it, which a noexcept function
            // needs.
            CheckStatusWrapper status(st);
            service->detach(&status);
            // A successful detach gives up the interface itself; after a failed one the reference
            // is still held and has to be released here.
            if (status.getState() & IStatus::STATE_ERRORS)
                service->release();
            st->dispose();
            service = nullptr;
        }
        if (provider) {
            provider->release();
            provider = nullptr;
        }
    }
};

FbService::FbService() : d(std::make_unique<Impl>()) {}
FbService::~FbService() = default;
FbService::FbService(FbService&&) noexcept = default;
FbService& FbService::operator=(FbService&&) noexcept = default;

void FbService::attach(const QString& manager, const QString& user, const QString& password, int connectTimeoutSeconds)
{
    // Attaching again drops the earlier connection first, so neither pointer is overwritten while
    // still held.
    detach();
    call([&](ThrowStatusWrapper* st) {
        Spb spb(st, IXpbBuilder::SPB_ATTACH);
        const QByteArray u = user.toUtf8(), p = password.toUtf8();
        // An empty user or password is left out of the block instead of being sent as an empty
        // string.
        if (!u.isEmpty())
            spb->insertString(st, isc_spb_user_name, u.constData());
        if (!p.isEmpty())
            spb->insertString(st, isc_spb_password, p.constData());
        spb->insertInt(st, isc_spb_connect_timeout, connectTimeoutSeconds);
        // Stored before the attach is tried, so that if it throws, the next detach or the
        // destructor still releases the provider.
        d->provider = master()->getDispatcher();
        const QByteArray name = manager.toUtf8();
        d->service = d->provider->attachServiceManager(st, name.constData(), spb.length(), spb.buffer());
        return 0;
    });
}

bool FbService::isAttached() const
{
    // The pointer d is null once the object has been moved from, so it is tested before the
    // service.
    return d && d->service;
}

void FbService::detach() noexcept
{
    if (d)
        d->release();
}

void FbService::startBackup(const QString& databasePath, const QString& backupFile, bool verbose)
{
    start([&](ThrowStatusWrapper* st, IXpbBuilder* spb) {
        // The action tag has to come first, as it decides how the items after it are read.
        spb->insertTag(st, isc_action_svc_backup);
        spb->insertString(st, isc_spb_dbname, pathBytes(databasePath).constData());
        spb->insertString(st, isc_spb_bkp_file, pathBytes(backupFile).constData());
        if (verbose)
            spb->insertTag(st, isc_spb_verbose);
    });
}

void FbService::startRestore(const QString& backupFile, const QString& databasePath, bool replace, bool verbose)
{
    start([&](ThrowStatusWrapper* st, IXpbBuilder* spb) {
        spb->insertTag(st, isc_action_svc_restore);
        spb->insertString(st, isc_spb_bkp_file, pathBytes(backupFile).constData());
        spb->insertString(st, isc_spb_dbname, pathBytes(databasePath).constData());
        // Without replace the create option is sent, and the engine then refuses a database that
        // already exists.
        spb->insertInt(st, isc_spb_options, replace ? isc_spb_res_replace : isc_spb_res_create);
        if (verbose)
            spb->insertTag(st, isc_spb_verbose);
    });
}

void FbService::startShutdown(const QString& databasePath, int graceSeconds)
{
    // Shutdown is a change of database properties, not an action of its own. Full mode keeps every
    // connection out, and those still open after graceSeconds are forced off.
    start([&](ThrowStatusWrapper* st, IXpbBuilder* spb) {
        spb->insertTag(st, isc_action_svc_properties);
        spb->insertString(st, isc_spb_dbname, pathBytes(databasePath).constData());
        const unsigned char mode = isc_spb_prp_sm_full;
        spb->insertBytes(st, isc_spb_prp_shutdown_mode, &mode, 1);
        spb->insertInt(st, isc_spb_prp_force_shutdown, graceSeconds);
    });
}

void FbService::startOnline(const QString& databasePath)
{
    start([&](ThrowStatusWrapper* st, IXpbBuilder* spb) {
        spb->insertTag(st, isc_action_svc_properties);
        spb->insertString(st, isc_spb_dbname, pathBytes(databasePath).constData());
        // Undoes startShutdown: normal mode lets ordinary connections in again. The mode is a
        // single byte, hence insertBytes and not insertInt.
        const unsigned char mode = isc_spb_prp_sm_normal;
        spb->insertBytes(st, isc_spb_prp_online_mode, &mode, 1);
    });
}

// The common path of all actions: fill adds the items to an empty start block, which is then sent.
// It returns once the manager has accepted the action, so the outcome has to be read through
// nextLine.
void FbService::start(const std::function<void(Firebird::ThrowStatusWrapper*, Firebird::IXpbBuilder*)>& fill)
{
    if (!isAttached())
        throw FbServiceError(QStringLiteral("services manager not attached"));
    call([&](ThrowStatusWrapper* st) {
        Spb spb(st, IXpbBuilder::SPB_START);
        fill(st, spb.get());
        d->service->start(st, spb.length(), spb.buffer());
        return 0;
    });
}

FbService::Read FbService::nextLine(QString* line, int timeoutSeconds)
{
    if (!isAttached())
        throw FbServiceError(QStringLiteral("services manager not attached"));
    return call([&](ThrowStatusWrapper* st) {
        // Zero or a negative timeout becomes one second; a negative number cast to unsigned would
        // turn into a huge wait.
        const unsigned t = unsigned(timeoutSeconds > 0 ? timeoutSeconds : 1);
        // The item is a tag, a two-byte length of 4 and the seconds, low byte first whatever the
        // machine's own order: 300 goes out as 0x2c, 0x01, 0, 0.
        const unsigned char send[] = {isc_info_svc_timeout, 4, 0, (unsigned char)(t & 0xff), (unsigned char)((t >> 8) & 0xff),
                                      (unsigned char)((t >> 16) & 0xff), (unsigned char)((t >> 24) & 0xff)};
        const unsigned char receive[] = {isc_info_svc_line};
        unsigned char buffer[4096];
        d->service->query(st, sizeof send, send, sizeof receive, receive, sizeof buffer, buffer);
        if (buffer[0] != isc_info_svc_line)
            throw FbServiceError(QStringLiteral("unexpected answer of the services manager"));
        // The length is two bytes, low byte first, so 0x10, 0x01 means 272. The text starts at
        // offset 3 and a flag byte follows it.
        const unsigned length = buffer[1] | (unsigned(buffer[2]) << 8);
        if (length + 3 > sizeof buffer)
            throw FbServiceError(QStringLiteral("unexpected answer of the services manager"));
        const unsigned char flag = buffer[3 + length];
        // Text is returned before the flag is looked at, so a line that arrives with a timeout is
        // not lost. A null line pointer drops the text but still consumes it.
        if (length > 0) {
            if (line)
                *line = QString::fromUtf8(reinterpret_cast<const char*>(buffer + 3), int(length));
            return Read::Line;
        }
        // No text: either the wait ran out, or nothing is ready yet, or the action
        // finished and its output is all read.
        if (flag == isc_info_svc_timeout || flag == isc_info_data_not_ready)
            return Read::Waiting;
        return Read::End;
    });
}
