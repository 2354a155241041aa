/*
 * Opens an embedded or served database straight through the Firebird interfaces and hands out
 * transactions on it, with one status wrapper shared by each call.
 */
#include "bench/support/RawAttachment.h"

using namespace Firebird;

RawAttachment::RawAttachment(const QString& path)
{
    IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
    IProvider* prov = master->getDispatcher();
    // The parameter block and provider are released only after the attach has read them.
    att = prov->attachDatabase(&st, path.toUtf8().constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    prov->release();
    dpb->dispose();
}

RawAttachment::~RawAttachment()
{
    att->detach(&st);
    // Last, because detach still reports through `st`, which wraps this status.
    st0->dispose();
}

ITransaction* RawAttachment::begin()
{
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
    return att->startTransaction(&st, sizeof tpb, tpb);
}
