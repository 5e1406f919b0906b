#pragma once

#include "tasks/PuntoLocalizador.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class Modelo;
class QVBoxLayout;

// The three protection marks of the selected iPhone.
struct ProteccionIPhone
{
    bool buscar = false;   // «Buscar mi iPhone» is on
    bool codigo = false;   // it has a passcode
    bool copia = false;    // its last backup is less than 30 days old

    bool operator==(const ProteccionIPhone &otra) const = default;
};

// The family-safety page: whether this iPhone is protected (read over the
// cable each time the page is shown), the locator test, and the ways into
// Find My, Screen Time and Family Sharing. Places the desktop cannot open go
// to their web page where there is one; otherwise the page says where the
// setting lives on the iPhone.
class VistaFamilia : public QWidget
{
    Q_OBJECT
public:
    using Avisar = std::function<void(const QString &)>;

    // `aviso` raises the window's one-line notice.
    explicit VistaFamilia(Modelo &m, Avisar aviso = {}, QWidget *padre = nullptr);

    // --- View state ------------------------------------------------------------
    const ProteccionIPhone &protegido() const { return proteccion; }
    const QList<PuntoLocalizador> &testLoc() const { return puntos; }
    bool probandoLoc() const { return probando; }
    // The protection reading started here waits for its answer.
    bool leyendo() const { return leyendoProteccion; }
    // It waits for the running task to end before it starts.
    bool esperandoTarea() const { return aguardaTarea; }
    // Why the last protection reading, or the last locator test, ended without its answer.
    const std::optional<QString> &falloProteccion() const { return motivoProteccion; }
    const std::optional<QString> &falloLocalizador() const { return motivoLocalizador; }

    void comprobar();
    void probar();

    // Last backup under 30 days old.
    static bool copiaAlDia(std::optional<int> dias);
    // The web version of Find My, a setting.
    static QString direccionBuscarWeb();
    static const QString kClaveBuscarWeb;

Q_SIGNALS:
    void cambiado();

protected:
    void showEvent(QShowEvent *evento) override;

private:
    void pintar();
    QWidget *intro();
    QWidget *proteccionBloque();
    QWidget *localizacion();
    QWidget *testLocalizador();
    QWidget *antirrobo();
    QWidget *parental();
    QWidget *aviso();
    QWidget *check(bool bien, const QString &titulo, const QString &texto, const QString &arreglo);
    QWidget *pasoRobo(int numero, const QString &titulo, const QString &texto);
    QWidget *boton(const QString &icono, const QString &titulo, std::function<void()> accion);
    void abrirWeb(const QString &direccion);
    void decir(const QString &texto);

    Modelo &m;
    Avisar avisar;
    ProteccionIPhone proteccion;
    QList<PuntoLocalizador> puntos;
    bool probando = false;
    bool leyendoProteccion = false;
    bool aguardaTarea = false;
    std::optional<QString> motivoProteccion;
    std::optional<QString> motivoLocalizador;

    QVBoxLayout *pila = nullptr;
    QWidget *bloqueProteccion = nullptr;
    QWidget *bloqueTest = nullptr;
};
