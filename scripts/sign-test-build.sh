#!/usr/bin/env bash
# Packs build-windows/ again as a company that signs its build would: a code-signing certificate of
# a test authority made here (build-windows/signing/), the installer in build-windows/signed/. The
# installer, the program in it and its uninstaller must carry signatures that verify against that
# authority; the end-to-end run installs this installer and checks the installed files.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build-windows/signing
rm -rf "$dir" build-windows/signed
mkdir -p "$dir"
(umask 077 && openssl rand -hex 16 >"$dir/password")
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/ca.key" -out "$dir/ca.pem" -days 2 \
    -subj "/CN=Trelvik Test-Zertifizierungsstelle" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout "$dir/signer.key" -out "$dir/signer.csr" \
    -subj "/O=Trelvik Spedition/CN=Trelvik Spedition" 2>/dev/null
printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=codeSigning" >"$dir/signer.ext"
openssl x509 -req -in "$dir/signer.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
    -days 2 -extfile "$dir/signer.ext" -out "$dir/signer.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$dir/signer.key" -in "$dir/signer.pem" -certfile "$dir/ca.pem" \
    -passout "file:$dir/password" -out "$dir/signer.p12"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! TRELVIK_SIGN_PKCS12="$PWD/$dir/signer.p12" TRELVIK_SIGN_PASSWORD_FILE="$PWD/$dir/password" \
    cpack --config build-windows/CPackConfig.cmake -G NSIS -B "$PWD/build-windows/signed" >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi
installer=$(ls build-windows/signed/trelvik-telemetrie-*-win64-setup.exe)
staged=$(find build-windows/signed/_CPack_Packages -name trelvik-telemetrie.exe | head -n 1)
for file in "$installer" "$staged"; do
    if ! osslsigncode verify -CAfile "$dir/ca.pem" -in "$file" >"$log" 2>&1; then
        echo "Signatur von $file nicht gültig:" >&2
        cat "$log" >&2
        exit 1
    fi
done
echo "Signiert und geprüft: $installer"
