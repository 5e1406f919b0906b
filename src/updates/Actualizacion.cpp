#include "updates/Actualizacion.h"

#include "platform/Entorno.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

Actualizacion::Actualizacion(QObject *padre)
    : QObject(padre),
      alSalir([] { QCoreApplication::quit(); }),
      lanzador([](const QString &programa, const QStringList &argumentos) {
          return QProcess::startDetached(programa, argumentos);
      })
{
    referencia = fechaDelPrograma().value_or(QDateTime::currentDateTime());
    reloj = new QTimer(this);
    reloj->setInterval(intervaloMs);
    connect(reloj, &QTimer::timeout, this, &Actualizacion::mirar);
    reloj->start();
}

std::optional<QDateTime> Actualizacion::fechaDelPrograma()
{
    const QFileInfo programa(Entorno::ejecutable());
    const QDateTime fecha = programa.exists() ? programa.lastModified() : QDateTime();
    if (!fecha.isValid())
        return std::nullopt;
    return fecha;
}

void Actualizacion::mirar()
{
    if (nueva)
        return;
    const auto fecha = fechaDelPrograma();
    if (fecha && *fecha > referencia.addSecs(2)) {
        nueva = true;
        Q_EMIT cambiado();
    }
}

void Actualizacion::ponerAlSalir(std::function<void()> salir)
{
    alSalir = std::move(salir);
}

void Actualizacion::ponerLanzador(std::function<bool(const QString &, const QStringList &)> lanzar)
{
    lanzador = std::move(lanzar);
}

void Actualizacion::reiniciar()
{
    // The path goes to the shell as an argument, never into the command text,
    // so any name is taken literally. A shell that does not start leaves us
    // quitting all the same.
    lanzador(QStringLiteral("/bin/sh"),
             {QStringLiteral("-c"), QStringLiteral("sleep 0.7; exec \"$0\""), Entorno::ejecutable()});
    alSalir();
}
