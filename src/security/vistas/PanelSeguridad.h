#pragma once

#include "security/ChequeoSeguridad.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class Modelo;
class PresentadorHojas;
class QDialog;
class QVBoxLayout;

// The security page: the check's score ring with its verdict, the warnings,
// the points checked with a fix for those it knows, the installed profiles,
// and three deeper tools. It checks once by itself when first shown; a check
// that ends without its answer takes the page out of its waiting state.
class PanelSeguridad : public QWidget
{
    Q_OBJECT
public:
    using Avisar = std::function<void(const QString &)>;

    // `aviso` raises the window's one-line notice.
    PanelSeguridad(Modelo &m, Avisar aviso, QWidget *padre = nullptr);

    // --- View state ------------------------------------------------------------
    const std::optional<ChequeoSeguridad> &chequeo() const { return resultado; }
    // A check started here is waiting for its answer.
    bool cargando() const { return esperandoRespuesta; }
    bool yaMire() const { return primeraHecha; }
    // The first check waits for the running task to end.
    bool esperandoTarea() const { return aguardaTarea; }
    // Why the last check ended without an answer; none after an answer.
    const std::optional<QString> &fallo() const { return motivoFallo; }

    // Starts a check for the selected iPhone; false when none started.
    bool revisar();

    // The fix offered for a point: its button's label, empty when none.
    static QString etiquetaArreglo(const PuntoSeguridad &punto);
    void arreglar(const PuntoSeguridad &punto);
    // Starts the permissions report (fetching the app icons first when there
    // are none); its summary opens the permissions sheet.
    void verPermisos();

    static QString veredicto(qint64 nota);
    static QString textoCodigo();
    static QString textoBuscar();

    // <device folder>/<nombre>, made on the way when it can be.
    QString carpetaSeg(const QString &nombre) const;

    // The configuration profile whose removal is being confirmed: the
    // confirmation shows while it holds a name, and closing it in any way
    // puts it back to none. No control of the page sets it yet.
    const std::optional<QString> &perfilAQuitar() const { return perfil; }
    void ponerPerfilAQuitar(std::optional<QString> nombre);
    // The confirmation while it is open.
    QDialog *confirmacionPerfil() const;
    // "Quitar del iPhone": removes the profile named, and checks again once it is gone.
    void quitarPerfil();

Q_SIGNALS:
    void cambiado();

protected:
    void showEvent(QShowEvent *evento) override;

private:
    void pintar();
    QWidget *bloqueChequeo();
    QWidget *medidor(const ChequeoSeguridad &c);
    QWidget *revisiones(const ChequeoSeguridad &c);
    QWidget *perfiles(const ChequeoSeguridad &c);
    QWidget *herramientas();

    Modelo &m;
    Avisar aviso;
    std::optional<ChequeoSeguridad> resultado;
    bool esperandoRespuesta = false;
    bool primeraHecha = false;
    bool aguardaTarea = false;
    std::optional<QString> motivoFallo;
    std::optional<QString> perfil;
    PresentadorHojas *presentador = nullptr;
    int hojaPerfil = -1;

    QVBoxLayout *pila = nullptr;
    QWidget *bloque = nullptr;
};
