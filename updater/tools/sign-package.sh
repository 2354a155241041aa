#!/usr/bin/env bash
# Signs an update package for TivraUpdate: writes PACKAGE.sig beside it, the
# detached signature that the updater checks with the maker's public key
# (TivraUpdater.ini, section ATUALIZADOR, key ChavePublica) before it unpacks
# anything. Publish both files side by side: the updater fetches the package's
# address with ".sig" appended.
#
#   sign-package.sh PRIVATE_KEY.pem PACKAGE.zip
#
# A key pair, once (keep the private key off every shop machine):
#   openssl genpkey -algorithm ed25519 -out maker-private.pem
#   openssl pkey -in maker-private.pem -pubout -out TivraUpdate-public.pem
# Ed25519 keys sign the package's bytes; RSA and EC keys sign its SHA-256 digest
# (openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:3072 -out maker-private.pem).
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 PRIVATE_KEY.pem PACKAGE.zip" >&2
  exit 2
fi
key="$1"
package="$2"
[ -f "$key" ] || { echo "no private key: $key" >&2; exit 1; }
[ -f "$package" ] || { echo "no package: $package" >&2; exit 1; }
if openssl pkey -in "$key" -noout -text 2>/dev/null | head -1 | grep -qi 'ED25519\|ED448'; then
  openssl pkeyutl -sign -inkey "$key" -rawin -in "$package" -out "$package.sig"
else
  openssl dgst -sha256 -sign "$key" -out "$package.sig" "$package"
fi
# A signature that does not check with the key's own public half is never published.
public="$(mktemp)"
trap 'rm -f "$public"' EXIT
openssl pkey -in "$key" -pubout -out "$public"
if openssl pkey -in "$key" -noout -text 2>/dev/null | head -1 | grep -qi 'ED25519\|ED448'; then
  openssl pkeyutl -verify -pubin -inkey "$public" -rawin -in "$package" -sigfile "$package.sig" >/dev/null
else
  openssl dgst -sha256 -verify "$public" -signature "$package.sig" "$package" >/dev/null
fi
echo "$package.sig"
