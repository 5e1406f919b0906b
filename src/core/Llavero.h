#pragma once

#include "platform/AlmacenSecretos.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

// The application's few secrets (each iPhone's backup password, the Telegram
// bot settings) as items of the secret store under the service
// "es.brezal.copia", one per account. Items under the older service
// "es.tordo.zuranos.copia" are still read and moved over when found.
namespace Llavero {

// Whether a store was taken, with the store's own reason when it was not.
using Guardado = AlmacenSecretos::Escritura;

// Why a store was refused, as a sentence for the person ("El llavero del
// sistema ha contestado: «…»."). Empty for a store that was taken.
QString porQueNo(const Guardado &guardado);

// --- Blocking forms: worker threads only. A store that never answers holds
// the caller with it.

// Stores the value for the account in place of what it held. A refused store
// leaves the earlier value.
Guardado guardar(const QString &valor, const QString &para);
// `fallo`, when given, tells a store that did not answer as it should from
// one that holds nothing for the account.
std::optional<QString> leer(const QString &udid, bool *fallo = nullptr);
bool hayClave(const QString &udid);
// Removes the account's items under both services; always true.
bool borrar(const QString &udid);

// Stores one of the person's own passwords (one read from the iPhone, say)
// as an item of its own under the given service and account, with the label
// a keyring browser shows, in place of any item with those two attributes.
// The application's own services are refused: no such item may take the
// place of a backup password.
Guardado guardarAjeno(const QString &servicio, const QString &cuenta, const QString &etiqueta, const QString &valor);

// --- Forms for the GUI thread. The store is asked on a pool of its own, so
// that a keyring that hangs holds neither the window nor the other background
// work; the answer comes back on the GUI thread to `luego`, only while
// `dueno` lives. A store that has not answered within the time-out counts as
// failed (none, false, a store refused for want of an answer) and its late
// answer is dropped.
void leerLuego(QObject *dueno, const QString &udid, std::function<void(std::optional<QString>)> luego);
void guardarLuego(QObject *dueno, const QString &valor, const QString &para, std::function<void(Guardado)> luego);
void borrarLuego(QObject *dueno, const QString &udid, std::function<void()> luego = {});
void guardarAjenoLuego(QObject *dueno, const QString &servicio, const QString &cuenta, const QString &etiqueta,
                       const QString &valor, std::function<void(Guardado)> luego);
// Whether a password is stored for the account. Answered at once from what is
// known since the last store or removal; otherwise asked.
void hayClaveLuego(QObject *dueno, const QString &udid, std::function<void(bool)> luego);
// What is known without asking: none until the store has answered once.
std::optional<bool> hayClaveSabida(const QString &udid);

// Tells when what is known about an account changes, on the GUI thread.
class Avisos : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void cambiado(const QString &cuenta);
};
Avisos &avisos();

// The store the operations use; none goes back to the desktop's Secret
// Service. Also forgets what was known.
void ponerAlmacen(std::shared_ptr<AlmacenSecretos> almacen);
// How long the GUI-thread forms wait for the store (tests).
void ponerPlazo(int milisegundos);
int plazo();
QThreadPool &hilos();

}
