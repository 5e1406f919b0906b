#pragma once

#include "insight/AppDormida.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class Cerradura;
class Modelo;

// What the sleeping-apps sheet shows and keeps while it is open: the list of
// one analysis of one iPhone, the marks, the search and the filter, and the
// apps removed since it opened. The removal of the marked apps runs here too,
// and goes on when the sheet and this state are gone.
class EstadoDormidas : public QObject
{
    Q_OBJECT
public:
    // `udid` is the iPhone whose backup the list was read from.
    EstadoDormidas(QList<AppDormida> apps, bool conTamanos, int sinDato, QString udid, QObject *padre = nullptr);

    const QList<AppDormida> &apps() const { return lista; }
    bool conTamanos() const { return medidas; }
    // As the analysis said it, removals aside; the cards use cuantasSinDato.
    int sinDato() const { return sinRegistro; }
    const QString &udid() const { return deIPhone; }

    const QSet<QString> &marcadas() const { return c.marcadas; }
    const QString &busqueda() const { return c.busqueda; }
    bool soloDormidas() const { return c.soloDormidas; }
    const QSet<QString> &quitadas() const { return c.quitadas; }
    const std::optional<QString> &mensaje() const { return c.mensaje; }
    // A removal run was started here and has not ended (the owner's prompt
    // included): no second one starts meanwhile.
    bool enCurso() const { return c.enCurso; }
    // "Desinstalando n de N…" while an app is being removed, else empty.
    QString textoProgreso() const;

    void ponerBusqueda(const QString &v);
    void ponerSoloDormidas(bool v);
    void ponerMensaje(std::optional<QString> v);
    void marcar(const QString &id, bool marcada);
    // Marks every app in view; marks on apps out of view stay.
    void marcarTodas();
    // Clears every mark, those out of view too.
    void ninguna();

    // The rows: not removed, sleeping while the filter is on, and with the
    // search in their name (case aside, accents and blanks as typed).
    QList<AppDormida> visibles() const;
    // The size of the marked apps, those out of view included.
    qint64 pesoMarcado() const;
    // The figures of the cards: of the apps still on the iPhone, so that a
    // removal shows in them at once.
    int cuantasApps() const;
    int cuantasDormidas() const;
    qint64 pesoDormidas() const;
    int cuantasSinDato() const;

    QString textoMarcadas() const;
    // Empty when every app has a usage record.
    QString textoSinDato() const;
    QString textoVacio() const;
    QString tituloConfirmacion() const;
    QString mensajeConfirmacion() const;
    // The question's two buttons, in the number of the apps marked.
    QString botonDesinstalar() const;
    QString botonDejar() const;
    // What the alert says after a run.
    static QString resumen(int desinstaladas, const QStringList &fallidas);
    // What it says when a run stopped because the selection moved to another
    // iPhone: the model's own sentence when nothing had been tried yet.
    static QString resumenOtroIPhone(int desinstaladas, const QStringList &fallidas);

    // Removes the marked apps from the iPhone the list was read from, one
    // after the other, once the owner has confirmed. Nothing without a
    // selected iPhone or while a run goes on; a refusal in `mensaje` when the
    // selected iPhone is another one, before and during the run (which then
    // stops). Returns at once.
    void desinstalar(Modelo &m, Cerradura &cerradura);
    // An app of the list that a run removed: its row and its mark go.
    void quitada(const QString &id);
    // The run's progress: app `n` of `total` is being removed; none when it ended.
    void ponerProgreso(std::optional<std::pair<int, int>> nDeTotal);
    void ponerEnCurso(bool v);

Q_SIGNALS:
    void cambiado();

private:
    struct Campos
    {
        QSet<QString> marcadas;
        QString busqueda;
        bool soloDormidas = true;
        QSet<QString> quitadas;
        std::optional<QString> mensaje;
        bool enCurso = false;
        std::optional<std::pair<int, int>> progreso;
    };

    template<typename T>
    void cambiar(T &campo, T valor)
    {
        if (campo == valor)
            return;
        campo = std::move(valor);
        Q_EMIT cambiado();
    }

    QList<AppDormida> lista;
    bool medidas;
    int sinRegistro;
    QString deIPhone;
    Campos c;
};
