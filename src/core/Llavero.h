#pragma once

#include <QString>

#include <memory>
#include <optional>

class AlmacenSecretos;

// The application's few secrets (each iPhone's backup password, the Telegram
// bot settings) as items of the secret store under the service
// "es.brezal.copia", one per account. Items under the older service
// "es.tordo.zuranos.copia" are still read and moved over when found.
// Synchronous; may be called from any thread.
namespace Llavero {

// Stores the value for the account in place of what it held. True when the
// new value was stored; a refused store leaves the earlier value.
bool guardar(const QString &valor, const QString &para);
std::optional<QString> leer(const QString &udid);
bool hayClave(const QString &udid);
// Removes the account's items under both services; always true.
bool borrar(const QString &udid);

// The store the operations use; none goes back to the desktop's Secret Service.
void ponerAlmacen(std::shared_ptr<AlmacenSecretos> almacen);

}
