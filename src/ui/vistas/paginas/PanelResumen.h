#pragma once

#include "core/PlanLiberar.h"
#include "ui/Hoja.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class BotonGrande;
class Cerradura;
class ConfirmarLiberar;
class Modelo;
class PresentadorHojas;

// The home page: the seven operations used most as one grid of tiles. It also
// shows the two things the model raises on the way of a backup or a freeing
// of space: the backup-password sheet and the free-space confirmation.
class PanelResumen : public QWidget
{
    Q_OBJECT
public:
    using Avisar = std::function<void(const QString &)>;
    // The backup-password sheet's content. It calls `alCerrar` once, with
    // true for "Activar y hacer la copia" and false for "Cancelar"; the page
    // wraps it in its dialog and hands the answer to the model.
    using HojaClave = std::function<QWidget *(std::function<void(bool aceptada)> alCerrar)>;

    // `avisar` raises the window's one-line notice; `verApps` opens the
    // window's installed-apps sheet; `hojas` are the window's sheets that
    // have a view (a tile whose sheet has none is shown disabled); no
    // `hojaClave` leaves a request for a password waiting for a page that
    // can show it.
    PanelResumen(Modelo &m, Cerradura &cerradura, Avisar avisar, std::function<void()> verApps, QSet<Hoja> hojas,
                 HojaClave hojaClave, QWidget *padre = nullptr);
    ~PanelResumen() override;

    // The free-space dialog's message for a plan, exactly as shown.
    static QString mensajeLiberar(const PlanLiberar &plan);
    static QString pieCifrada() { return QStringLiteral("Cifrada"); }
    static QString pieSinCifrar() { return QStringLiteral("Sin cifrar todavía"); }
    // The selected iPhone has not said whether it encrypts, and no password
    // is kept: nothing is said for it.
    static QString pieSinSaber() { return QStringLiteral("Aún no sé si va cifrada"); }

    // The backup tile's caption follows the secret store in the background;
    // this tells when the last look has come back (tests).
    bool mirandoClave() const { return mirando; }

Q_SIGNALS:
    void claveMirada();

protected:
    void showEvent(QShowEvent *evento) override;

private:
    void construir();
    void alCambiarElModelo();
    void mirarClave();

    Modelo &m;
    Cerradura &cerradura;
    Avisar avisar;
    std::function<void()> verApps;
    QSet<Hoja> hojas;
    HojaClave hojaClave;

    PresentadorHojas *presentador = nullptr;
    ConfirmarLiberar *liberar = nullptr;
    BotonGrande *copia = nullptr;
    bool mirando = false;
    bool otraVez = false;
};
