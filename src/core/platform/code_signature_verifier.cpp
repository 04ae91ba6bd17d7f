/*
 * Decides whether a downloaded file may be trusted by its code signature. On Windows it uses
 * WinVerifyTrust and the CryptoAPI; on other systems it gives a verifier that refuses every file.
 * The Windows verify first checks that the signature is valid and chains to a trusted root. It
 * then reads the signer's certificate name from the signature embedded in the file, and requires
 * that name to equal the expected publisher exactly. platform picks the implementation at compile
 * time.
 */
#include "core/platform/code_signature_verifier.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
// clang-format off
#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>
// clang-format on

// Documented for WINTRUST_DATA but missing from some toolchains' headers.
#ifndef WTD_DISABLE_MD2_MD4
#define WTD_DISABLE_MD2_MD4 0x00002000
#endif

#include <QDir>
#include <optional>
#include <string>
#include <vector>
#endif

namespace {

#ifdef Q_OS_WIN

// Shows a status as eight hex digits. The unsigned cast keeps negative codes intact, so -1 prints
// as 0xffffffff.
QString hexCode(long code) {
    return QStringLiteral("0x%1").arg(static_cast<quint32>(code), 8, 16, QLatin1Char('0'));
}

// Signature valid and chained to a trusted root (revocation checked along
// the chain); no UI.
LONG verifyTrust(const std::wstring& file) {
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = file.c_str();

    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    // The verify action leaves state held in data, which the close call below releases whatever
    // the result was.
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    // Revocation is checked for every certificate in the chain except the root, and MD2 and MD4
    // hashes are refused.
    data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT | WTD_DISABLE_MD2_MD4;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // Only this status is returned; the result of the close call is ignored.
    const LONG status = WinVerifyTrust(nullptr, &action, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(nullptr, &action, &data);
    return status;
}

// The simple display name (common name) of the certificate that signed the file.
std::optional<QString> signerName(const std::wstring& file) {
    DWORD encoding = 0;
    DWORD contentType = 0;
    DWORD formatType = 0;
    HCERTSTORE store = nullptr;
    HCRYPTMSG message = nullptr;
    // On success, the call hands back a certificate store and a message handle, and both are
    // closed before returning.
    if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, file.c_str(),
                          CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED, CERT_QUERY_FORMAT_FLAG_BINARY,
                          0, &encoding, &contentType, &formatType, &store, &message, nullptr))
        return std::nullopt;

    std::optional<QString> name;
    DWORD size = 0;
    // The first call, with no buffer, only asks how large the signer information is.
    if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) && size > 0) {
        std::vector<BYTE> buffer(size);
        if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size)) {
            const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(buffer.data());
            CERT_INFO wanted{};
            wanted.Issuer = signer->Issuer;
            wanted.SerialNumber = signer->SerialNumber;
            // The signer's certificate is looked up in the file's own store by issuer and serial
            // number.
            if (PCCERT_CONTEXT certificate = CertFindCertificateInStore(
                    store, encoding, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr)) {
                const DWORD length = CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE,
                                                        0, nullptr, nullptr, 0);
                // The length counts the closing null, so 1 means an empty name. That case leaves
                // no name, and verify then reports that the signer could not be read.
                if (length > 1) {
                    std::wstring text(length, L'\0');
                    CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr,
                                       text.data(), length);
                    // Drops the closing null that was written at the end.
                    text.resize(length - 1);
                    name = QString::fromStdWString(text);
                }
                CertFreeCertificateContext(certificate);
            }
        }
    }
    CertCloseStore(store, 0);
    CryptMsgClose(message);
    return name;
}

class AuthenticodeVerifier : public CodeSignatureVerifier {
public:
    // Checks in order: the trust status, then a readable signer, then the publisher match. The
    // first failure returns its Spanish reason.
    Result verify(const QString& filePath, const QString& publisher) const override {
        const std::wstring file = QDir::toNativeSeparators(filePath).toStdWString();
        const LONG status = verifyTrust(file);
        if (status != ERROR_SUCCESS)
            return {false, QStringLiteral("firma Authenticode no válida o no confiable (%1)")
                               .arg(hexCode(status))};
        const std::optional<QString> signer = signerName(file);
        if (!signer)
            return {false, QStringLiteral("no se pudo leer el firmante del archivo")};
        // An empty expected publisher never matches, so an installation without one trusts no
        // file. The comparison is case-sensitive.
        if (publisher.isEmpty() || *signer != publisher)
            return {
                false,
                QStringLiteral("firmado por \"%1\", se esperaba \"%2\"").arg(*signer, publisher)};
        return {true, {}};
    }
};

#else

class UnavailableVerifier : public CodeSignatureVerifier {
public:
    // Refuses every file, with a reason saying that only Windows is supported.
    Result verify(const QString&, const QString&) const override {
        return {false, QStringLiteral("este sistema no ofrece verificación de firma de código "
                                      "(solo Windows)")};
    }
};

#endif

} // namespace

std::unique_ptr<CodeSignatureVerifier> CodeSignatureVerifier::platform() {
#ifdef Q_OS_WIN
    return std::make_unique<AuthenticodeVerifier>();
#else
    return std::make_unique<UnavailableVerifier>();
#endif
}
