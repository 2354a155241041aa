#pragma once
// What the helper programs of these tests share: an embedded attachment (SYSDBA) to
// `database` held while the Qt event loop runs. `attached` runs once it is held,
// `ended` when the loop has ended; the result is the loop's, or 1 (the engine's
// message on standard error) when the attachment fails.

#include <QCoreApplication>

#include <firebird/Interface.h>

#include <cstdio>
#include <functional>

inline int RunAttached(QCoreApplication& app, const char* database, const std::function<void()>& attached,
                       const std::function<void()>& ended = {})
{
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper status(master->getStatus());
    try {
        IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
        IProvider* provider = master->getDispatcher();
        IAttachment* attachment =
            provider->attachDatabase(&status, database, dpb->getBufferLength(&status), dpb->getBuffer(&status));
        dpb->dispose();
        provider->release();
        attached();
        const int code = app.exec();
        if (ended)
            ended();
        // After a stop signal the engine has already stopped: the attachment is only let go.
        attachment->release();
        return code;
    } catch (const FbException& e) {
        char text[512];
        master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        std::fprintf(stderr, "%s\n", text);
        return 1;
    }
}
