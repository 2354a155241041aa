#pragma once
// The inside of SigningCertificate, shared by the PKCS#12 store and the PKCS#11
// token that build one. Private to the fiscal layer.

#include "platform/fiscal/OpenSslSupport.h"
#include "platform/fiscal/SigningCertificate.h"

#include <memory>
#include <vector>

struct SigningCertificate::Impl {
    Kind kind = Kind::A1;
    fiscal_detail::EvpPkeyPtr key;
    fiscal_detail::X509Ptr cert;
    std::vector<fiscal_detail::X509Ptr> chain;
    CertificateInfo info;
    // Keeps a device session open for as long as the key may be used.
    std::shared_ptr<void> keepAlive;
};
