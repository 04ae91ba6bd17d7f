#include "core/services/machine_token.h"

#include "core/platform/constant_time.h"
#include "core/platform/deployment.h"

bool MachineToken::validateToken(const std::optional<QString>& authorization) {
    return validateTokenHeader(authorization ? std::optional(authorization->toUtf8())
                                             : std::nullopt);
}

bool MachineToken::validateTokenHeader(const std::optional<QByteArray>& authorization) {
    if (!authorization)
        return false;
    QString token;
    try {
        // Logs the missing value once; without it no machine is let in.
        token = Deployment::require(Deployment::machineLinkToken);
    } catch (const DeploymentError&) {
        return false;
    }
    // The scheme is no secret; only the token's bytes are compared in constant time.
    static constexpr QByteArrayView scheme("Bearer ");
    if (!authorization->startsWith(scheme))
        return false;
    return ConstantTime::equal(authorization->sliced(scheme.size()), token.toUtf8());
}
