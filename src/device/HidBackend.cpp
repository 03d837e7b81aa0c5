/*
 * Chooses the transport at run time: a non-empty VELQUIN_DEVICE_SIM selects the socket simulator
 * on that socket, otherwise hidapi.
 */
#include "HidBackend.h"

#include <QtGlobal>

#include "HidapiBackend.h"
#include "SocketSimBackend.h"

namespace velquin {

std::unique_ptr<HidBackend> CreateHidBackend(QObject* parent) {
    const QString simSocket = qEnvironmentVariable("VELQUIN_DEVICE_SIM");
    if (!simSocket.isEmpty()) return std::make_unique<TSocketSimBackend>(simSocket, parent);
    return std::make_unique<THidapiBackend>(parent);
}

}  // namespace velquin
