#pragma once

#include <QString>
#include <memory>

// Decides whether a downloaded program may be started: its code signature
// must be valid, chain to a trusted root and name the expected publisher.
class CodeSignatureVerifier {
public:
    struct Result {
        bool trusted = false;
        // Why the file is not trusted; empty when it is.
        QString reason;
    };

    virtual ~CodeSignatureVerifier() = default;
    virtual Result verify(const QString& filePath, const QString& publisher) const = 0;

    // Authenticode on Windows. Elsewhere there is no verification, so no
    // file is ever trusted.
    static std::unique_ptr<CodeSignatureVerifier> platform();
};
